/*
 * Walks a component's kind chain and lets the accessors stored in each kind's table write the
 * fields, so the loop itself needs no field types.
 */
#include "game/framework/GeneralInstaller.h"

#include "game/framework/InjectedMono.h"
#include "game/framework/InjectionTable.h"

namespace game::framework {

void GeneralInstaller::Inject(InjectedMono& to, const std::vector<engine::Ref<engine::Object>>& injection) const {
  for (const engine::data::KindInfo* kind : KindChain(to)) {
    const InjectionTable* table = TableOf(*kind);
    if (!table) continue;
    // The accessors cast this address back to the kind's own class, so it must point at that base
    // part of the component.
    void* owner = kind->upcast(to);
    for (const InjectedField& field : table->fields) {
      if (field.tags.empty()) continue;
      switch (field.tags.front()) {
        case Tag::In:
          if (!field.storeExact) break;
          for (const auto& source : injection) {
            engine::Object* o = source.Get();
            // The first match ends the source loop, so the order of `injection` decides between
            // two sources of the same type.
            if (o && field.storeExact(owner, *o)) break;
          }
          break;
        case Tag::Get:
          if (!to.IsDestroyed() && field.get) field.get(owner, to.GetSceneObject());
          break;
        case Tag::GetChild:
          if (!to.IsDestroyed() && field.getChild) field.getChild(owner, to.GetSceneObject());
          break;
        case Tag::Find:
          if (!to.IsDestroyed() && field.find) field.find(owner);
          break;
      }
    }
  }
}

}  // namespace game::framework
