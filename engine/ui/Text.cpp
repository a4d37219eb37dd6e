/*
 * Draws a text element into the overlay's draw list. The font size is turned into pixels by the
 * transform's vertical scale, reduced if the text must shrink, and the text is then cut into lines
 * that are aligned one by one in the element's screen box. Lines are pointers into the string,
 * which must stay unchanged until drawing ends.
 */
#include "engine/ui/Text.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "engine/ui/RectTransform.h"

namespace engine::ui {

void Text::Draw(render::OverlayContext& context) {
  auto* rect = GetRectTransform();
  glm::vec4 c = DrawColor();
  if (!rect || text.empty() || c.a <= 0.0f || !context.fontFor) return;
  Rect box = rect->WorldRect();
  float scale = std::abs(GetTransform().LossyScale().y);
  float pixels = fontSize * scale;
  if (pixels < 1.0f) return;
  ImFont* font = context.fontFor(pixels, fontStyle == FontStyle::Bold);
  if (!font) return;
  if (shrinkToFit) {
    // Measured at the full size, each line between newlines, then drawn at the size that fits.
    float widest = 0.0f;
    int count = 0;
    // The `<=` counts the empty line after a trailing newline, so "A\n" is two lines, as in the
    // breaking loop below.
    for (const char *p = text.c_str(), *end = p + text.size(); p <= end; ++count) {
      const char* nl = p;
      while (nl < end && *nl != '\n') ++nl;
      widest = std::max(widest, font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, p, nl).x);
      p = nl + 1;
    }
    float fit = 1.0f;
    if (widest > box.Width() && widest > 0.0f) fit = std::max(box.Width(), 0.0f) / widest;
    const float tall = pixels * lineSpacing * static_cast<float>(count);
    if (tall > box.Height() && tall > 0.0f) fit = std::min(fit, std::max(box.Height(), 0.0f) / tall);
    if (fit < 1.0f) {
      pixels *= fit;
      if (pixels < 1.0f) return;
      font = context.fontFor(pixels, fontStyle == FontStyle::Bold);
      if (!font) return;
    }
  }
  const bool wrapLines = wrap && !shrinkToFit;

  // Break into lines: at newlines, and at the box width when wrapping.
  struct Line {
    const char* begin;
    const char* end;
    float width;
  };
  std::vector<Line> lines;
  const char* s = text.c_str();
  const char* end = s + text.size();
  float fontScale = pixels / font->FontSize;
  float wrapWidth = wrapLines ? std::max(1.0f, box.Width()) : FLT_MAX;
  while (s <= end) {
    const char* nl = s;
    while (nl < end && *nl != '\n') ++nl;
    const char* p = s;
    // Runs at least once, so an empty line still gets an entry and keeps its height.
    do {
      const char* lineEnd = nl;
      if (wrapLines) {
        lineEnd = font->CalcWordWrapPositionA(fontScale, p, nl, wrapWidth);
        // Without this step p would stay where it is and the loop would never end.
        if (lineEnd == p && p < nl) ++lineEnd;  // a single glyph wider than the box
      }
      float w = font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, p, lineEnd).x;
      lines.push_back({p, lineEnd, w});
      p = lineEnd;
      while (p < nl && *p == ' ') ++p;
    } while (p < nl);
    s = nl + 1;
  }
  float lineHeight = pixels * lineSpacing;
  float total = lineHeight * static_cast<float>(lines.size());
  // Relies on the order of TextAnchor: MiddleRight is 5, giving h = 2 (right) and v = 1 (middle).
  int h = static_cast<int>(alignment) % 3, v = static_cast<int>(alignment) / 3;  // 0 left/upper
  float H = context.screenSize.y;
  float top = H - box.max.y;  // draw-list y of the box's top edge
  float y = v == 0 ? top : v == 1 ? top + (box.Height() - total) * 0.5f : top + box.Height() - total;
  // The added half rounds to nearest when the cast truncates: 0.5 becomes 128.
  glm::vec4 v255 = glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
  ImU32 col = IM_COL32(static_cast<int>(v255.r), static_cast<int>(v255.g), static_cast<int>(v255.b), static_cast<int>(v255.a));
  for (auto& line : lines) {
    float x = h == 0 ? box.min.x : h == 1 ? box.min.x + (box.Width() - line.width) * 0.5f : box.max.x - line.width;
    // Extra line spacing is split above and below the glyphs: 40 pixels at spacing 1.5 leaves 10
    // on each side.
    context.drawList->AddText(font, pixels, ImVec2(x, y + (lineHeight - pixels) * 0.5f), col, line.begin, line.end);
    y += lineHeight;
  }
}

void Text::Describe(data::Kind<Text>& k) {
  k.Field("Text", &Text::text);
  k.Field("FontSize", &Text::fontSize).Range(0.0f, 1000.0f);
  k.Field("Alignment", &Text::alignment);
  k.Field("FontStyle", &Text::fontStyle);
  k.Field("Wrap", &Text::wrap);
  k.Field("LineSpacing", &Text::lineSpacing).Range(0.1f, 10.0f);
  k.Field("ShrinkToFit", &Text::shrinkToFit);
}

}  // namespace engine::ui
