#pragma once
// The component registry: every component kind that scene files can author is registered once,
// with its name, its base kind, a factory and its authored fields. It stands in for run-time
// reflection; the game's framework adds its own per-kind tables (injected fields, handlers)
// through the extras.
//
// Beside each class:
//   static void Describe(engine::data::Kind<RopeHead>& k) {
//     k.Field("RopeHeadSpeed", &RopeHead::RopeHeadSpeed).Range(0.0f, 100.0f);
//     k.Field("_rope", &RopeHead::_rope);
//   }
// and in the module's registration function:
//   registry.Add<RopeHead, InjectedMono>("RopeHead");

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/data/FieldCodec.h"

namespace engine::data {

struct KindInfo {
  std::string name;
  std::type_index type = typeid(void);
  const KindInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> factory;  // empty for abstract kinds
  std::function<bool(const Component&)> isInstance;    // the component is this kind or derived
  std::function<void*(Component&)> upcast;             // Component* -> this kind's object
  std::vector<FieldInfo> fields;                       // this kind's own fields, in order
  std::unordered_map<std::string, std::any> extras;    // tables other layers keep per kind

  // This kind's fields and every base kind's, base first; nullptr when the name is unknown.
  const FieldInfo* FindField(std::string_view fieldName) const;
  bool IsA(const KindInfo& other) const;
};

// What a whole-file check sees: every component one file (or one template copy made at run time)
// built, once every object exists and every reference is resolved, before any of them runs.
class BuiltFile {
 public:
  virtual ~BuiltFile() = default;
  // Every component the file built, in the order it built them.
  virtual const std::vector<Component*>& Components() const = 0;
  // Where the file wrote a component ("/objects/3/components/0"); for a component of a template
  // copy, the place of the copy ("/objects/5/template").
  virtual const std::string& PointerOf(const Component& c) const = 0;
};

// Refuses a file by throwing a DataError at the place to blame. Checks are for what no single
// field shows: how much work the file's components add up to, whether its parts fit together.
using FileCheck = std::function<void(const BuiltFile&)>;

template <class T>
class Kind : public Fields<T> {
 public:
  explicit Kind(KindInfo& info) : Fields<T>(info.fields), _info(info) {}
  KindInfo& Info() { return _info; }

 private:
  KindInfo& _info;
};

class ComponentRegistry {
 public:
  // Kinds are facts of the program, the same for every scene: one registry per process.
  static ComponentRegistry& Instance();

  // Registers T under `name` with base kind Base (Component for engine kinds). T::Describe, when
  // present, adds its fields. Registering a name twice keeps the first registration.
  template <class T, class Base = Component>
  KindInfo& Add(const std::string& name) {
    if (auto* existing = Find(name)) return const_cast<KindInfo&>(*existing);
    auto info = std::make_unique<KindInfo>();
    info->name = name;
    info->type = typeid(T);
    if constexpr (!std::is_same_v<Base, Component>) {
      info->base = Find(std::type_index(typeid(Base)));
    }
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
      info->factory = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    }
    info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    info->upcast = [](Component& c) -> void* { return static_cast<void*>(dynamic_cast<T*>(&c)); };
    if constexpr (requires(Kind<T>& k) { T::Describe(k); }) {
      Kind<T> k(*info);
      T::Describe(k);
    }
    KindInfo& ref = *info;
    _byName.emplace(name, info.get());
    _byType.emplace(std::type_index(typeid(T)), info.get());
    _kinds.push_back(std::move(info));
    return ref;
  }

  const KindInfo* Find(std::string_view name) const;
  const KindInfo* Find(std::type_index type) const;
  // The registered kind of this component's exact class, or nullptr.
  const KindInfo* KindOf(const Component& c) const { return Find(std::type_index(typeid(c))); }
  const std::vector<std::unique_ptr<KindInfo>>& Kinds() const { return _kinds; }

  // A check every loaded file must pass; registering a name twice keeps the first.
  void AddFileCheck(const std::string& name, FileCheck check);
  const std::vector<std::pair<std::string, FileCheck>>& FileChecks() const { return _fileChecks; }

 private:
  std::vector<std::pair<std::string, FileCheck>> _fileChecks;
  std::vector<std::unique_ptr<KindInfo>> _kinds;
  std::unordered_map<std::string, KindInfo*> _byName;
  std::unordered_map<std::type_index, KindInfo*> _byType;
};

}  // namespace engine::data
