/*
 * Keeps the constructor's values for the getters, with `time` coming back from Step(); the text is
 * only held.
 */
#include "game/util/CounterAnimationWithStep.h"

#include "engine/ui/Text.h"

namespace game::util {

CounterAnimationWithStep::CounterAnimationWithStep(int start, int end, int time, engine::ui::Text* text)
    : _start(start), _end(end), _time(time), _text(text) {}

void CounterAnimationWithStep::UpdateStep() {}

}  // namespace game::util
