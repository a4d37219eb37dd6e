/*
 * Walks the component's kind chain from the root down and works in two passes. The first collects
 * the visible table entries, and the second drops overridden or unsuitable ones and binds the
 * rest. Untagged and parameterless entries survive the first pass because they can still hide a
 * base's entry.
 */
#include "game/framework/SubMethodsUtils.h"

#include <string>

#include "engine/core/Log.h"

namespace game::framework {

AnyHandler SubMethodsUtils::CreateDelegateByParameter(const SubEntry& method, void* owner, engine::Component& target,
                                                      const engine::data::KindInfo& kind) {
  if (!method.bind)
    throw engine::Error("Sub handler " + kind.name + "::" + method.name + " cannot be bound: " + method.problem);
  return method.bind(owner, target);
}

std::vector<AnyHandler> SubMethodsUtils::GetActions(engine::Component& to) {
  struct Candidate {
    const engine::data::KindInfo* kind;
    const SubEntry* entry;
    size_t depth;  // index in the chain, root kind 0
  };
  std::vector<const engine::data::KindInfo*> chain = KindChain(to);
  std::vector<Candidate> seen;
  for (size_t d = 0; d < chain.size(); ++d) {
    const InjectionTable* table = TableOf(*chain[d]);
    if (!table) continue;
    const bool own = d + 1 == chain.size();
    for (const SubEntry& e : table->handlers) {
      if (e.access == Access::Public) continue;
      if (!own && e.access == Access::Private) continue;
      seen.push_back({chain[d], &e, d});
    }
  }
  // A method declared again further down (tagged or not) overrides the base's.
  std::vector<AnyHandler> out;
  for (size_t i = 0; i < seen.size(); ++i) {
    bool overridden = false;
    // Only names are compared, not parameters. With a tagged protected Foo at depth 0 and an
    // untagged Foo at depth 2, the first is overridden and the second fails the tag test below, so
    // neither is bound.
    for (size_t j = 0; j < seen.size() && !overridden; ++j)
      overridden = seen[j].depth > seen[i].depth && seen[j].entry->name == seen[i].entry->name;
    const SubEntry& e = *seen[i].entry;
    if (overridden || !e.tagged || e.parameterCount < 1) continue;
    // The binder expects the declaring kind's object, hence the upcast.
    out.push_back(CreateDelegateByParameter(e, seen[i].kind->upcast(to), to, *seen[i].kind));
  }
  return out;
}

}  // namespace game::framework
