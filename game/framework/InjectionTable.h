#pragma once
// Per-kind tables of injected fields and tagged signal handlers: what the container reads
// instead of run-time reflection. A component kind writes its table in its Describe, beside
// the class, next to its authored fields:
//
//   static void Describe(engine::data::Kind<RopeHead>& k) {
//     k.Field("MinDistance", &RopeHead::MinDistance);                    // authored
//     game::framework::Injection(k)
//         .Get("_rope", &RopeHead::_rope)                                // own object
//         .GetChild("_renderers", &RopeHead::_renderers)                 // array: std::vector<Ref<X>>
//         .In("_camera", &RopeHead::_camera)                             // a service, exact type
//         .Tagged("_both", &RopeHead::_both, {Tag::In, Tag::Get})        // first tag acts
//         .Sub<&RopeHead::OnFinish>("OnFinish");                         // private handler
//   }
//
// The table is stored in the kind's KindInfo::extras; a kind's tables and its base kinds'
// tables are walked base first, so the four In fields of InjectedMono come first everywhere.
//
// Fields: single fields are engine::Ref<X>, array fields std::vector<engine::Ref<X>> (the only
// collection the tags support). Get, GetChild and Find need X to be a component kind.
//
// Exact-type matching of In fields. A source matches when its dynamic type is exactly X.
// In(...) needs X complete at the Describe. A field whose type lives in a higher layer (the
// framework's InjectedMono takes SceneProgression and SystemConfigs) is declared with
// InDeclared(...) on a forward-declared X: it is keyed by typeid(X*), which needs no complete
// type, and matched through the injection source types, where each such X records, at a
// place where it is complete, its exact type and how a Ref<X> is stored. A kind records
// itself there by describing an Injection table (as every injected kind does), or with
// RegisterInjectionSource<X>() in its module's registration function. An X never recorded
// matches no source: the field keeps its value.
//
// Handlers: Sub<&C::M>(name, access) declares a method tagged Sub. The access is written
// down because C++ cannot ask for it: only non-public methods are handlers; a base kind's
// private handlers are not seen by derived kinds, its protected ones are; Overrides(name)
// declares an untagged override, which hides the base's tagged method of that name. Methods
// without a parameter are skipped; a method with another shape (more parameters, a result,
// a parameter that is not a signal taken by value or const reference) is recorded as such
// and makes the component's registration fail with a logged error.

#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/data/Registry.h"
#include "game/framework/Handler.h"
#include "game/framework/TypeHelperExtensions.h"

namespace game::framework {

enum class Tag { In, Get, GetChild, Find };
enum class Access { Private, Protected, Public };

const char* TagName(Tag tag);

struct InjectedField {
  std::string name;
  std::vector<Tag> tags;  // as written on the field; only the first one acts
  bool isArray = false;
  std::type_index target = typeid(void);  // typeid(X*) of the Ref<X> or its elements
  // In: stores `source` and answers true when its exact type is the field's type.
  std::function<bool(void* owner, engine::Object& source)> storeExact;
  // Get / GetChild from the own scene object; Find over the loaded scenes.
  std::function<void(void* owner, engine::SceneObject& own)> get;
  std::function<void(void* owner, engine::SceneObject& own)> getChild;
  std::function<void(void* owner)> find;
};

struct SubEntry {
  std::string name;
  Access access = Access::Private;
  bool tagged = true;       // false: an untagged override declared with Overrides
  int parameterCount = 0;
  std::string problem;      // why the method cannot be a handler; empty when it can
  // Binds the method on the kind's object (`owner`) of component `receiver`.
  AnyHandler (*bind)(void* owner, engine::Component& receiver) = nullptr;
};

struct InjectionTable {
  std::vector<InjectedField> fields;
  std::vector<SubEntry> handlers;
};

inline constexpr const char* kInjectionTableKey = "game.framework.InjectionTable";

// The kind's own table, or nullptr.
const InjectionTable* TableOf(const engine::data::KindInfo& kind);
// The registered kinds of a component from the root kind down to its exact kind. An injected
// component of an unregistered class falls back to its nearest framework kind.
std::vector<const engine::data::KindInfo*> KindChain(const engine::Component& c);

// The exact types that may fill InDeclared fields (a table of program types, like the registry).
struct InjectionSourceType {
  std::type_index exact = typeid(void);
  void (*assign)(void* field, engine::Object& source) = nullptr;
};
class InjectionSourceTypes {
 public:
  static void Add(std::type_index pointerKey, InjectionSourceType type);
  static const InjectionSourceType* Find(std::type_index pointerKey);
};

template <class X>
void RegisterInjectionSource() {
  static_assert(std::is_base_of_v<engine::Object, X>, "Injection sources are components or the signal bus");
  InjectionSourceTypes::Add(typeid(X*), {typeid(X), [](void* field, engine::Object& source) {
                                           *static_cast<engine::Ref<X>*>(field) = engine::Ref<X>(dynamic_cast<X*>(&source));
                                         }});
}

namespace detail {
template <class V>
struct RefTarget;
template <class X>
struct RefTarget<engine::Ref<X>> {
  using type = X;
};

// Every active component of X in the loaded scenes, scene order then hierarchy order.
template <class X>
std::vector<X*> FindInLoadedScenes() {
  std::vector<X*> out;
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) return out;
  for (auto& scene : engine->Scenes().LoadedScenes()) {
    auto found = scene->FindAll<X>(false);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}
}  // namespace detail

template <class C>
class Injection {
 public:
  explicit Injection(engine::data::Kind<C>& kind) : _kind(kind.Info()) {
    RegisterInjectionSource<C>();
    auto& slot = _kind.extras[kInjectionTableKey];
    if (!slot.has_value()) slot = InjectionTable{};
  }

  template <class V>
  Injection& In(std::string name, V C::*member) {
    return Tagged(std::move(name), member, {Tag::In});
  }
  template <class V>
  Injection& Get(std::string name, V C::*member) {
    return Tagged(std::move(name), member, {Tag::Get});
  }
  template <class V>
  Injection& GetChild(std::string name, V C::*member) {
    return Tagged(std::move(name), member, {Tag::GetChild});
  }
  template <class V>
  Injection& Find(std::string name, V C::*member) {
    return Tagged(std::move(name), member, {Tag::Find});
  }

  // A field with several tags, in the order they are written.
  template <class V>
  Injection& Tagged(std::string name, V C::*member, std::initializer_list<Tag> tags) {
    constexpr bool isArray = TypeHelperExtensions::IsArray<V>;
    using Element = std::conditional_t<isArray, TypeHelperExtensions::GetEnumeratedType<V>, V>;
    using X = typename detail::RefTarget<Element>::type;
    static_assert(sizeof(X) > 0, "In needs the field's type complete here; use InDeclared for a forward-declared one");
    static_assert(std::is_base_of_v<engine::Object, X>, "Injected fields hold Refs to components or the signal bus");

    InjectedField f;
    f.name = std::move(name);
    f.tags = tags;
    f.isArray = isArray;
    f.target = typeid(X*);
    if constexpr (!isArray) {
      // Arrays never match an In source.
      f.storeExact = [member](void* owner, engine::Object& source) {
        if (typeid(source) != typeid(X)) return false;
        static_cast<C*>(owner)->*member = engine::Ref<X>(dynamic_cast<X*>(&source));
        return true;
      };
    }
    if constexpr (std::is_base_of_v<engine::Component, X>) {
      f.get = [member](void* owner, engine::SceneObject& own) {
        if constexpr (isArray) {
          V list;
          for (X* x : own.GetComponents<X>()) list.push_back(engine::Ref<X>(x));
          static_cast<C*>(owner)->*member = std::move(list);
        } else {
          static_cast<C*>(owner)->*member = engine::Ref<X>(own.GetComponent<X>());
        }
      };
      f.getChild = [member](void* owner, engine::SceneObject& own) {
        if constexpr (isArray) {
          V list;
          for (X* x : own.GetComponentsInChildren<X>(false)) list.push_back(engine::Ref<X>(x));
          static_cast<C*>(owner)->*member = std::move(list);
        } else {
          // A single field looks on inactive descendants too.
          static_cast<C*>(owner)->*member = engine::Ref<X>(own.GetComponentInChildren<X>(true));
        }
      };
      f.find = [member](void* owner) {
        auto found = detail::FindInLoadedScenes<X>();
        if constexpr (isArray) {
          V list;
          for (X* x : found) list.push_back(engine::Ref<X>(x));
          static_cast<C*>(owner)->*member = std::move(list);
        } else {
          static_cast<C*>(owner)->*member = engine::Ref<X>(found.empty() ? nullptr : found.front());
        }
      };
    } else {
      for (Tag t : tags)
        if (t != Tag::In) throw std::logic_error("Field " + f.name + ": Get, GetChild and Find need a component type");
    }
    Table().fields.push_back(std::move(f));
    return *this;
  }

  // An In field of a forward-declared type X, matched through the injection source types.
  template <class X>
  Injection& InDeclared(std::string name, engine::Ref<X> C::*member) {
    InjectedField f;
    f.name = std::move(name);
    f.tags = {Tag::In};
    f.target = typeid(X*);
    f.storeExact = [member](void* owner, engine::Object& source) {
      const InjectionSourceType* type = InjectionSourceTypes::Find(typeid(X*));
      if (!type || typeid(source) != type->exact) return false;
      type->assign(&(static_cast<C*>(owner)->*member), source);
      return true;
    };
    Table().fields.push_back(std::move(f));
    return *this;
  }

  // A method tagged Sub. M is &C::Method (C's own, or inherited).
  template <auto M>
  Injection& Sub(std::string name, Access access = Access::Private) {
    using Tr = framework::detail::MemberTraits<decltype(M)>;
    static_assert(Tr::isMember, "Sub tags member functions: Sub<&Class::Method>(\"Method\")");
    SubEntry e;
    e.name = std::move(name);
    e.access = access;
    e.parameterCount = Tr::arity;
    if constexpr (framework::detail::IsHandlerShape<decltype(M)>()) {
      using S = framework::detail::SignalParameter<decltype(M)>;
      using Owner = typename Tr::Class;
      e.bind = [](void* owner, engine::Component& receiver) {
        AnyHandler h;
        h.handlerType = typeid(Handler<S>);
        h.receiver = static_cast<void*>(static_cast<Owner*>(static_cast<C*>(owner)));
        h.life = receiver.Life();
        h.call = &framework::detail::CallMember<Owner, M, S>;
        h.run = &framework::detail::RunMember<Owner, M, S>;
        return h;
      };
    } else if constexpr (Tr::arity != 1) {
      e.problem = "it takes " + std::to_string(Tr::arity) + " parameters, a handler takes exactly one signal";
    } else if constexpr (!std::is_void_v<typename Tr::Result>) {
      e.problem = "it returns a value, a handler returns nothing";
    } else {
      e.problem = "its parameter is not a signal record taken by value or by const reference";
    }
    Table().handlers.push_back(std::move(e));
    return *this;
  }

  // An untagged override of a base kind's tagged method: that method is no handler here.
  Injection& Overrides(std::string name) {
    SubEntry e;
    e.name = std::move(name);
    e.tagged = false;
    Table().handlers.push_back(std::move(e));
    return *this;
  }

 private:
  InjectionTable& Table() { return *std::any_cast<InjectionTable>(&_kind.extras[kInjectionTableKey]); }
  engine::data::KindInfo& _kind;
};

template <class C>
Injection(engine::data::Kind<C>&) -> Injection<C>;

}  // namespace game::framework
