#pragma once
// A text element in DejaVu Sans: size in canvas units, nine-way alignment inside its
// rectangle, colour, bold or regular, lines wrapped at the rectangle's width (or left to run
// over it), or kept whole and drawn smaller when they would not fit it (shrinkToFit: a title
// in a slot that narrows on a tall phone or at a large interface size).

#include <string>

#include "engine/ui/Graphic.h"

namespace engine::ui {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
RP_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft",
              "LowerCenter", "LowerRight")
enum class FontStyle { Normal, Bold };
RP_ENUM_NAMES(FontStyle, "Normal", "Bold")

class Text : public Graphic {
 public:
  std::string text;
  float fontSize = 40.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  FontStyle fontStyle = FontStyle::Normal;
  bool wrap = true;
  float lineSpacing = 1.0f;
  bool shrinkToFit = false;  // no wrapping: the size drops until every line fits the rectangle

  const std::string& GetText() const { return text; }
  void SetText(std::string value) { text = std::move(value); }

  void Draw(render::OverlayContext& context) override;
  static void Describe(data::Kind<Text>& k);
  const char* KindName() const override { return "Text"; }
};

}  // namespace engine::ui
