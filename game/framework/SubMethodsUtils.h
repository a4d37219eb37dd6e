#pragma once
// Discovery of a component's tagged handlers (methods tagged Sub in its kind tables).
//
// For a component of kind K: the non-public methods K declares itself, and the protected ones
// of its base kinds (a base's private methods are not seen; public methods never count); a
// method counts only when it bears the tag itself, an untagged override hides the base's
// tagged one; methods without a parameter are left out. The rest, base kinds first and each in
// its declared order, become handlers bound to the component; any of them that cannot be bound
// fails the whole discovery with an engine::Error naming the method.

#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "game/framework/Handler.h"
#include "game/framework/InjectionTable.h"

namespace game::framework {

class SubMethodsUtils {
 public:
  // New handlers for `to`'s tagged methods, in discovery order.
  static std::vector<AnyHandler> GetActions(engine::Component& to);

  // Binds `method` on `target` (the kind's object `owner` of that component) as a handler of
  // its first parameter's signal type; throws when the method has another shape.
  static AnyHandler CreateDelegateByParameter(const SubEntry& method, void* owner, engine::Component& target,
                                              const engine::data::KindInfo& kind);

  // The typed binder, for a signal type S and a member M of C.
  template <class S, auto M, class C>
  static Handler<S> CreateDelegate(C* target) {
    return Handler<S>::template Bind<M>(target);
  }
};

}  // namespace game::framework
