/*
 * Looks up what injection needs at run time: a kind's table, a component's chain of kinds, and the
 * recorded source type behind a forward-declared field.
 */
#include "game/framework/InjectionTable.h"

#include <any>
#include <unordered_map>

#include "game/framework/InjectedMono.h"
#include "game/framework/SingleMono.h"

namespace game::framework {

const char* TagName(Tag tag) {
  switch (tag) {
    case Tag::In: return "In";
    case Tag::Get: return "Get";
    case Tag::GetChild: return "GetChild";
    case Tag::Find: return "Find";
  }
  return "?";
}

const InjectionTable* TableOf(const engine::data::KindInfo& kind) {
  auto it = kind.extras.find(kInjectionTableKey);
  if (it == kind.extras.end()) return nullptr;
  // The pointer form of any_cast gives nullptr on a type mismatch instead of throwing, so callers
  // have one case to check.
  return std::any_cast<InjectionTable>(&it->second);
}

std::vector<const engine::data::KindInfo*> KindChain(const engine::Component& c) {
  auto& registry = engine::data::ComponentRegistry::Instance();
  const engine::data::KindInfo* kind = registry.KindOf(c);
  if (!kind) {
    // SingleMono is tested first, so a component that passes both casts gets the SingleMono kind.
    if (dynamic_cast<const SingleMono*>(&c)) kind = registry.Find(std::type_index(typeid(SingleMono)));
    else if (dynamic_cast<const InjectedMono*>(&c)) kind = registry.Find(std::type_index(typeid(InjectedMono)));
  }
  std::vector<const engine::data::KindInfo*> chain;
  // The walk goes from derived to base; inserting at the front turns it round, so the root kind
  // ends up first.
  for (; kind; kind = kind->base) chain.insert(chain.begin(), kind);
  return chain;
}

namespace {
std::unordered_map<std::type_index, InjectionSourceType>& SourceTypes() {
  // Built on first use, so kinds may register in any order, even during static initialisation.
  static std::unordered_map<std::type_index, InjectionSourceType> types;
  return types;
}
}  // namespace

void InjectionSourceTypes::Add(std::type_index pointerKey, InjectionSourceType type) {
  // emplace keeps an existing entry, so recording the same type again changes nothing.
  SourceTypes().emplace(pointerKey, type);
}

const InjectionSourceType* InjectionSourceTypes::Find(std::type_index pointerKey) {
  auto& types = SourceTypes();
  auto it = types.find(pointerKey);
  return it == types.end() ? nullptr : &it->second;
}

}  // namespace game::framework
