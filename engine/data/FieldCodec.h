#pragma once
// Reading authored values from JSON into typed fields. Supported field types:
//   bool, int, unsigned, float, double, std::string
//   enums (a number, or a name when the enum has RP_ENUM_NAMES)
//   glm::vec2/vec3/vec4 (arrays; a vec4 also reads "#rrggbb" or "#rrggbbaa" colours)
//   glm::quat ([x, y, z] Euler degrees, or [x, y, z, w])
//   LayerMask (a number, or a list of layer names)
//   Ref<SceneObject>, Ref<Transform>, Ref<SomeComponent>: {"$ref": "id/child/path"} or null;
//     inside an object template "~" is the template's root ("~/Rope/Head")
//   std::vector<T> of any of these (a JSON array)
//   std::shared_ptr<const Asset>: the path of a JSON asset (Asset::Describe lists its fields),
//     or the asset's fields inline

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/JsonFile.h"
#include "engine/core/Layers.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/data/DataError.h"
#include "engine/data/EnumNames.h"

namespace engine::data {

using json = nlohmann::json;

struct LayerMask {
  unsigned value = 0xFFFFFFFFu;
  bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
};

// What a field reader may ask of the file being loaded.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // The object a reference names, or nullptr when it names none.
  virtual SceneObject* ResolveObject(const std::string& ref) = 0;
  // Runs after every object of the file exists (references are resolved then).
  virtual void Defer(std::function<void()> fixup) = 0;
  // Loads (once per path) a JSON asset built by `make`.
  virtual std::shared_ptr<const void> LoadAsset(const std::string& path, std::type_index type,
                                                const std::function<std::shared_ptr<void>(const json&, LoadContext&)>& make,
                                                const std::string& pointer) = 0;
};

std::string TypeName(const json& v);
// A key as one JSON-pointer segment ("~" -> "~0", "/" -> "~1").
std::string EscapePointer(const std::string& key);

template <class T, class = void>
struct FieldCodec;

namespace detail {
template <class V>
std::string NumberText(V v) {
  std::ostringstream s;
  s << +v;
  return s.str();
}

// A JSON number as the integer type T, or an error naming T's range. Never wraps around.
template <class T>
T WholeNumber(const json& v, const std::string& p) {
  if (!v.is_number_integer()) throw DataError(p, "expected a whole number, found " + ShowJson(v));
  bool fits;
  if (v.is_number_unsigned()) {
    fits = v.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<T>::max());
  } else {
    const long long n = v.get<long long>();
    if constexpr (std::is_unsigned_v<T>) {
      fits = n >= 0 && static_cast<unsigned long long>(n) <= static_cast<unsigned long long>(std::numeric_limits<T>::max());
    } else {
      fits = n >= static_cast<long long>(std::numeric_limits<T>::min()) &&
             n <= static_cast<long long>(std::numeric_limits<T>::max());
    }
  }
  if (!fits)
    throw DataError(p, "the whole number " + v.dump() + " is outside what this field holds (" +
                           NumberText(std::numeric_limits<T>::min()) + " to " + NumberText(std::numeric_limits<T>::max()) + ")");
  return v.get<T>();
}

// A JSON number as the floating type T, checked after narrowing: 1e300 is no float.
template <class T>
T RealNumber(const json& v, const std::string& p) {
  if (!v.is_number()) throw DataError(p, "expected a number, found " + ShowJson(v));
  const double d = v.get<double>();
  // Checked before narrowing so the cast itself never overflows.
  const T x = std::abs(d) <= static_cast<double>(std::numeric_limits<T>::max()) ? static_cast<T>(d)
                                                                                : std::numeric_limits<T>::infinity();
  if (!std::isfinite(x))
    throw DataError(p, "the number " + v.dump() + " is too large for this field (at most " +
                           NumberText(std::numeric_limits<T>::max()) + ")");
  return x;
}
}  // namespace detail

struct FieldInfo {
  std::string name;
  // Reads the JSON value into the field of `owner` (a pointer to the owning object).
  std::function<void(void* owner, const json& value, LoadContext& ctx, const std::string& pointer)> read;
};

template <class Owner>
class FieldBuilder {
 public:
  explicit FieldBuilder(FieldInfo& info) : _info(info) {}
  // Rejects authored values outside [min, max] with a message naming the field. A vector
  // field (a list of numbers) has each of its numbers checked.
  template <class V>
  FieldBuilder& Range(V min, V max) {
    auto inner = _info.read;
    _info.read = [inner, min, max](void* owner, const json& value, LoadContext& ctx, const std::string& ptr) {
      if (value.is_array())
        for (size_t i = 0; i < value.size(); ++i) CheckRange(value[i], min, max, ptr + "/" + std::to_string(i));
      else
        CheckRange(value, min, max, ptr);
      inner(owner, value, ctx, ptr);
    };
    return *this;
  }
  // Rejects authored values below `min`, with no upper bound beyond what the field holds (a
  // float field is finite already).
  template <class V>
  FieldBuilder& AtLeast(V min) {
    auto inner = _info.read;
    _info.read = [inner, min](void* owner, const json& value, LoadContext& ctx, const std::string& ptr) {
      if (value.is_number() && !(value.get<double>() >= static_cast<double>(min)))
        throw DataError(ptr, "value " + value.dump() + " is below the least allowed, " + detail::NumberText(min));
      inner(owner, value, ctx, ptr);
    };
    return *this;
  }

  template <class V>
  static void CheckRange(const json& value, V min, V max, const std::string& ptr) {
    // Compared in the range's own type, the way the field stores it: a float field's minimum
    // 0.001f is reached by the authored 0.001.
    bool outside = false;
    if constexpr (std::is_floating_point_v<V>) {
      if (value.is_number()) {
        const double d = value.get<double>();
        outside = !(std::abs(d) <= static_cast<double>(std::numeric_limits<V>::max()));
        if (!outside) {
          const V v = static_cast<V>(d);
          outside = !(v >= min && v <= max);
        }
      }
    } else if (value.is_number_integer()) {
      // long double holds every 64-bit integer exactly.
      const long double v = value.is_number_unsigned() ? static_cast<long double>(value.get<unsigned long long>())
                                                       : static_cast<long double>(value.get<long long>());
      outside = v < static_cast<long double>(min) || v > static_cast<long double>(max);
    }
    if (outside)
      throw DataError(ptr, "value " + value.dump() + " is outside the range [" + detail::NumberText(min) + ", " +
                               detail::NumberText(max) + "]");
  }

 private:
  FieldInfo& _info;
};

// Field table of a plain record (tuning assets, target poses).
template <class Owner>
class Fields {
 public:
  explicit Fields(std::vector<FieldInfo>& out) : _out(out) {}
  template <class V>
  FieldBuilder<Owner> Field(std::string name, V Owner::*member) {
    _out.push_back({std::move(name), [member](void* owner, const json& value, LoadContext& ctx, const std::string& ptr) {
                      FieldCodec<V>::Read(static_cast<Owner*>(owner)->*member, value, ctx, ptr);
                    }});
    return FieldBuilder<Owner>(_out.back());
  }

 private:
  std::vector<FieldInfo>& _out;
};


// Reads a record's fields from a JSON object; unknown keys are errors.
void ReadFields(void* owner, const std::vector<FieldInfo>& fields, const json& object, LoadContext& ctx,
                const std::string& pointer, const std::vector<std::string>& ignoredKeys = {});

template <>
struct FieldCodec<bool> {
  static void Read(bool& out, const json& v, LoadContext&, const std::string& p) {
    if (!v.is_boolean()) throw DataError(p, "expected true or false, found " + TypeName(v));
    out = v.get<bool>();
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static void Read(T& out, const json& v, LoadContext&, const std::string& p) {
    if (!v.is_number()) throw DataError(p, "expected a number, found " + TypeName(v));
    if constexpr (std::is_integral_v<T>) {
      out = detail::WholeNumber<T>(v, p);
    } else {
      out = detail::RealNumber<T>(v, p);
    }
  }
};

template <>
struct FieldCodec<std::string> {
  static void Read(std::string& out, const json& v, LoadContext&, const std::string& p) {
    if (!v.is_string()) throw DataError(p, "expected a string, found " + TypeName(v));
    out = v.get<std::string>();
  }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Read(E& out, const json& v, LoadContext&, const std::string& p) {
    if (v.is_number_integer()) {
      using U = std::underlying_type_t<E>;
      const U n = detail::WholeNumber<U>(v, p);
      if constexpr (requires { EnumNamesOf(E{}); }) {
        const long long i = static_cast<long long>(n);
        if (i < 0 || i >= static_cast<long long>(EnumNamesOf(E{}).size()))
          throw DataError(p, "value " + v.dump() + " is not one of the " + std::to_string(EnumNamesOf(E{}).size()) +
                                 " values of this kind");
      }
      out = static_cast<E>(n);
      return;
    }
    if constexpr (requires { EnumNamesOf(E{}); }) {
      if (v.is_string()) {
        const auto& names = EnumNamesOf(E{});
        for (size_t i = 0; i < names.size(); ++i)
          if (names[i] == v.get<std::string>()) {
            out = static_cast<E>(i);
            return;
          }
        std::string all;
        for (auto& n : names) all += (all.empty() ? "" : ", ") + n;
        throw DataError(p, "unknown value " + ShowJson(v) + " (expected one of " + all + ")");
      }
    }
    throw DataError(p, "expected a whole number or a value name, found " + TypeName(v));
  }
};

namespace detail {
inline float Number(const json& v, const std::string& p) {
  if (!v.is_number()) throw DataError(p, "expected a finite number, found " + TypeName(v));
  return RealNumber<float>(v, p);
}
template <int N>
void ReadArray(float* out, const json& v, const std::string& p) {
  if (!v.is_array() || v.size() != N)
    throw DataError(p, "expected a list of " + std::to_string(N) + " numbers, found " + TypeName(v));
  for (int i = 0; i < N; ++i) out[i] = Number(v[static_cast<size_t>(i)], p + "/" + std::to_string(i));
}
glm::vec4 ParseColor(const std::string& text, const std::string& p);
}  // namespace detail

template <>
struct FieldCodec<glm::vec2> {
  static void Read(glm::vec2& out, const json& v, LoadContext&, const std::string& p) { detail::ReadArray<2>(&out.x, v, p); }
};
template <>
struct FieldCodec<glm::vec3> {
  static void Read(glm::vec3& out, const json& v, LoadContext&, const std::string& p) { detail::ReadArray<3>(&out.x, v, p); }
};
template <>
struct FieldCodec<glm::vec4> {
  static void Read(glm::vec4& out, const json& v, LoadContext&, const std::string& p) {
    if (v.is_string()) {
      out = detail::ParseColor(v.get<std::string>(), p);
      return;
    }
    if (v.is_array() && v.size() == 3) {
      detail::ReadArray<3>(&out.x, v, p);
      out.w = 1.0f;
      return;
    }
    detail::ReadArray<4>(&out.x, v, p);
  }
};
template <>
struct FieldCodec<glm::quat> {
  static void Read(glm::quat& out, const json& v, LoadContext&, const std::string& p) {
    if (v.is_array() && v.size() == 3) {
      glm::vec3 e;
      detail::ReadArray<3>(&e.x, v, p);
      out = EulerToQuat(e);
      return;
    }
    float q[4];
    detail::ReadArray<4>(q, v, p);
    glm::quat r(q[3], q[0], q[1], q[2]);
    if (glm::length(r) < 1e-6f) throw DataError(p, "a rotation quaternion cannot be zero");
    out = glm::normalize(r);
  }
};
template <>
struct FieldCodec<LayerMask> {
  static void Read(LayerMask& out, const json& v, LoadContext&, const std::string& p) {
    if (v.is_number_integer()) {
      out.value = detail::WholeNumber<unsigned>(v, p);
      return;
    }
    if (!v.is_array()) throw DataError(p, "expected a list of layer names, found " + TypeName(v));
    out.value = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_string()) throw DataError(p + "/" + std::to_string(i), "expected a layer name");
      int l = Layers::NameToLayer(v[i].get<std::string>());
      if (l < 0) throw DataError(p + "/" + std::to_string(i), "unknown layer " + ShowJson(v[i]));
      out.value |= 1u << l;
    }
  }
};

namespace detail {
// Parses {"$ref": "..."} (or null); returns false for null.
bool RefText(const json& v, const std::string& p, std::string& out);
}  // namespace detail

template <class T>
struct FieldCodec<Ref<T>> {
  static void Read(Ref<T>& out, const json& v, LoadContext& ctx, const std::string& p) {
    std::string text;
    if (!detail::RefText(v, p, text)) {
      out = nullptr;
      return;
    }
    ctx.Defer([&out, &ctx, text, p] {
      SceneObject* o = ctx.ResolveObject(text);
      if (!o) throw DataError(p, "reference \"" + text + "\" names no object of this file");
      if constexpr (std::is_same_v<T, SceneObject>) {
        out = Ref<SceneObject>(o);
      } else if constexpr (std::is_same_v<T, Transform>) {
        out = Ref<Transform>(&o->GetTransform());
      } else {
        T* c = o->GetComponent<T>();
        if (!c) throw DataError(p, "object \"" + text + "\" has no component of the referenced kind");
        out = Ref<T>(c);
      }
    });
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void Read(std::vector<T>& out, const json& v, LoadContext& ctx, const std::string& p) {
    if (!v.is_array()) throw DataError(p, "expected a list, found " + TypeName(v));
    // Elements must not move once references are pending on them.
    out.clear();
    out.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) FieldCodec<T>::Read(out[i], v[i], ctx, p + "/" + std::to_string(i));
  }
};

template <class A>
struct FieldCodec<std::shared_ptr<const A>, std::enable_if_t<std::is_class_v<A>>> {
  static std::shared_ptr<void> Make(const json& doc, LoadContext& ctx, const std::string& p) {
    auto asset = std::make_shared<A>();
    std::vector<FieldInfo> fields;
    Fields<A> f(fields);
    A::Describe(f);
    ReadFields(asset.get(), fields, doc, ctx, p);
    if constexpr (requires(A & a) { a.Validate(p); }) asset->Validate(p);
    // An asset that reads more than its own file (a picture) reads it now, with the scene.
    if constexpr (requires(A & a) { a.LoadDependencies(); }) asset->LoadDependencies();
    return asset;
  }
  static void Read(std::shared_ptr<const A>& out, const json& v, LoadContext& ctx, const std::string& p) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    if (v.is_object()) {
      out = std::static_pointer_cast<const A>(Make(v, ctx, p));
      return;
    }
    if (!v.is_string()) throw DataError(p, "expected the path of an asset file, found " + TypeName(v));
    auto made = ctx.LoadAsset(v.get<std::string>(), typeid(A),
                              [](const json& doc, LoadContext& c) { return Make(doc, c, ""); }, p);
    out = std::static_pointer_cast<const A>(made);
  }
};

}  // namespace engine::data
