#pragma once
// The scene's delayed-callback service, a plain component on the system object. Every frame
// task it starts is hosted by the wait service, not by the component that asked: it ends when
// stopped through the service, when it finishes, or when the wait service goes with its scene;
// destroying the requesting component does not cancel it. Callbacks never run inside the call
// that schedules them; a failing callback is logged (its stack trace alone) and the service
// goes on.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "game/framework/Callback.h"

namespace game::framework {

class WaitSystem : public engine::Component {
 public:
  // Calls `callBack` once `seconds` of scaled game time have passed (0: the next frame).
  engine::TaskHandle WaitRoutine(float seconds, Callback callBack);
  // Calls `callBack` in the next frame.
  engine::TaskHandle WaitFrameRoutine(Callback callBack);
  // Stops the task, if a handle is given.
  void StopRoutine(const engine::TaskHandle& handle);
  // Stops the task of `handle` (if any), then starts `routine()` on the wait service and
  // returns its handle. The routine is passed as a factory because a frame task runs to its
  // first wait as soon as it is made, and the old task must be stopped before that.
  engine::TaskHandle SwitchRoutine(const engine::TaskHandle& handle, const std::function<engine::Task()>& routine);

  const char* KindName() const override { return "WaitSystem"; }

 private:
  engine::Task DelayTask(float seconds, Callback callBack);
  engine::Task FrameTask(Callback callBack);
  static void ValidateAndInvokeCallBack(const Callback& callBack);
};

}  // namespace game::framework
