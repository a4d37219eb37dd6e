/*
 * Adds the framework's component kinds to the registry, each under a string name, then declares
 * two services as injection sources. The two camera kinds, like their headers, are compiled in
 * only when RP_FRAMEWORK_HAS_VIEW is set.
 */
#include "game/framework/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "game/framework/GamePause.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/SingleMono.h"
#include "game/framework/State.h"
#include "game/framework/StateMachine.h"
#include "game/framework/TimeServiceMono.h"
#include "game/framework/WaitSystem.h"
#if RP_FRAMEWORK_HAS_VIEW
#include "game/framework/CameraHandler.h"
#include "game/framework/InjectCameraInCanvas.h"
#endif

namespace game::framework {

void RegisterKinds() {
  auto& registry = engine::data::ComponentRegistry::Instance();
  registry.Add<InjectedMono>("InjectedMono");
  // The second type argument names the base kind: SingleMono extends InjectedMono.
  registry.Add<SingleMono, InjectedMono>("SingleMono");
  registry.Add<MonoDI>("MonoDI");
  registry.Add<WaitSystem>("WaitSystem");
  registry.Add<GamePause>("GamePause");
  registry.Add<State>("State");
  registry.Add<StateMachine>("StateMachine");
  registry.Add<TimeServiceMono>("TimeServiceMono");
#if RP_FRAMEWORK_HAS_VIEW
  registry.Add<CameraHandler, SingleMono>("CameraHandler");
  registry.Add<InjectCameraInCanvas, InjectedMono>("InjectCameraInCanvas");
#endif
  // Services other layers take through InDeclared fields.
  RegisterInjectionSource<WaitSystem>();
  // SignalBus is an engine Object, not a component, so it has no kind above; MonoDI owns it as a
  // member.
  RegisterInjectionSource<SignalBus>();
}

}  // namespace game::framework
