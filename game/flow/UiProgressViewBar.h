#pragma once
// A level progress bar: the fill's width is the bar's full width times the progress, with the
// current and the next level's numbers at its ends. The full width is measured when the bar is
// created (or, if its fill was not set by then, at its first update). Values outside 0 to 1
// are shown as they are.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"

namespace engine::ui {
class RectTransform;
class Text;
}  // namespace engine::ui

namespace game::flow {

struct UiProgressData {
  bool IsActiveView = false;
  float ProgressProc = 0.0f;  // fill, 0 to 1
  int32_t CurrentLevel = 0;
  int32_t NextLevel = 0;
};

class UiProgressViewBar : public engine::Component {
 public:
  void UpdateData(const UiProgressData& data);
  float TotalBarLength() const { return _totalBarLength; }

  const char* KindName() const override { return "UiProgressViewBar"; }
  static void Describe(engine::data::Kind<UiProgressViewBar>& k);

 protected:
  void Awake() override;

 private:
  void Measure();

  engine::Ref<engine::ui::Text> _currentLevelText;
  engine::Ref<engine::ui::Text> _nextLevelText;
  engine::Ref<engine::ui::RectTransform> _bar;
  float _totalBarLength = 0.0f;
  bool _measured = false;
};

}  // namespace game::flow
