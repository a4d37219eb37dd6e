#pragma once
// Registers the user-interface kinds (Canvas, RectTransform, Image, RawImage, Text, Button,
// CanvasGroup, EventSystem) and the interface's overlay drawing pass. Safe to call more than once.

namespace engine::ui {

void RegisterKinds();

}  // namespace engine::ui
