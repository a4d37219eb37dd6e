#pragma once
// A counter that would count a text from a start value to an end value in steps. The template
// keeps it as a placeholder: stepping does nothing yet and the game creates none.

#include <string>

#include "engine/core/Ref.h"

namespace engine::ui {
class Text;
}

namespace game::util {

class CounterAnimationWithStep {
 public:
  CounterAnimationWithStep(int start, int end, int time, engine::ui::Text* text);

  // Does nothing.
  void UpdateStep();

  int StartValue() const { return _start; }
  int EndValue() const { return _end; }
  int Step() const { return _time; }

 private:
  int _start;
  int _end;
  int _time;
  std::string _builder;
  engine::Ref<engine::ui::Text> _text;
};

}  // namespace game::util
