/*
 * Runs callbacks after a delay or a frame as tasks hosted by this component. Both kinds of wait
 * end in the same guarded invocation, which keeps a throwing callback from ending in the task.
 */
#include "game/framework/WaitSystem.h"

#include <exception>

#include "engine/core/Log.h"

namespace game::framework {

engine::TaskHandle WaitSystem::WaitRoutine(float seconds, Callback callBack) {
  return StartTask(DelayTask(seconds, std::move(callBack)));
}

engine::TaskHandle WaitSystem::WaitFrameRoutine(Callback callBack) { return StartTask(FrameTask(std::move(callBack))); }

void WaitSystem::StopRoutine(const engine::TaskHandle& handle) {
  engine::TaskHandle h = handle;
  h.Stop();
}

engine::TaskHandle WaitSystem::SwitchRoutine(const engine::TaskHandle& handle, const std::function<engine::Task()>& routine) {
  StopRoutine(handle);
  if (!routine) return {};
  return StartTask(routine());
}

// Taking the callback by value keeps it in the coroutine's frame across the wait.
engine::Task WaitSystem::DelayTask(float seconds, Callback callBack) {
  co_await engine::WaitSeconds(seconds);
  ValidateAndInvokeCallBack(callBack);
}

engine::Task WaitSystem::FrameTask(Callback callBack) {
  co_await engine::NextFrame();
  ValidateAndInvokeCallBack(callBack);
}

// A callback that was never given is an error thrown outside the try, while one whose receiver is
// gone is skipped silently.
void WaitSystem::ValidateAndInvokeCallBack(const Callback& callBack) {
  if (!callBack.Given()) throw engine::Error("WaitSystem was given no callback");
  if (!callBack.HasReceiver()) return;
  try {
    callBack.Invoke();
  } catch (const std::exception& e) {
    // The error's own trace is preferred.
    const auto* err = dynamic_cast<const engine::Error*>(&e);
    engine::Log::Error(err && !err->Trace().empty() ? err->Trace() : engine::StackTrace(2));
  } catch (...) {
    engine::Log::Error(engine::StackTrace(2));
  }
}

}  // namespace game::framework
