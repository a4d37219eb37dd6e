/*
 * Makes the interface's component types known to the shared registry by name, and hooks canvas
 * drawing into the scene renderer.
 */
#include "engine/ui/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FitInsideParent.h"
#include "engine/ui/Image.h"
#include "engine/ui/LandscapeRect.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {

void RegisterKinds() {
  auto& r = data::ComponentRegistry::Instance();
  // RectTransform, Image and Text return these same strings from KindName(), so a rename has to
  // change both places.
  r.Add<RectTransform>("RectTransform");
  r.Add<LandscapeRect>("LandscapeRect");
  r.Add<Canvas>("Canvas");
  r.Add<Graphic>("Graphic");
  // The second type argument names the base class whose fields Image shares.
  r.Add<Image, Graphic>("Image");
  r.Add<RawImage, Graphic>("RawImage");
  r.Add<Text, Graphic>("Text");
  r.Add<Button>("Button");
  r.Add<CanvasGroup>("CanvasGroup");
  r.Add<EventSystem>("EventSystem");
  r.Add<FitInsideParent>("FitInsideParent");
  render::SceneRenderer::AddOverlayPass("ui.canvases", 100, [](render::OverlayContext& c) { Canvas::DrawAll(c); });
}

}  // namespace engine::ui
