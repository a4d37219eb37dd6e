/*
 * Looks up component kinds and turns JSON objects into field writes. Lookups by name or type
 * return null when nothing is registered, while malformed JSON is reported by throwing a DataError
 * that carries a JSON pointer to the place to blame. ReadFields matches keys against one flat
 * field list; FindField also walks up the base kinds.
 */
#include "engine/data/Registry.h"

#include <cstdio>

namespace engine::data {

// The kind's own fields are searched before its base's, so a redeclared name hides the base field.
// The result points into a fields vector and is good only while that vector does not grow.
const FieldInfo* KindInfo::FindField(std::string_view fieldName) const {
  for (const KindInfo* k = this; k; k = k->base)
    for (auto& f : k->fields)
      if (f.name == fieldName) return &f;
  return nullptr;
}

bool KindInfo::IsA(const KindInfo& other) const {
  for (const KindInfo* k = this; k; k = k->base)
    if (k == &other) return true;
  return false;
}

ComponentRegistry& ComponentRegistry::Instance() {
  static ComponentRegistry registry;
  return registry;
}

const KindInfo* ComponentRegistry::Find(std::string_view name) const {
  auto it = _byName.find(std::string(name));
  return it == _byName.end() ? nullptr : it->second;
}

const KindInfo* ComponentRegistry::Find(std::type_index type) const {
  auto it = _byType.find(type);
  return it == _byType.end() ? nullptr : it->second;
}

void ComponentRegistry::AddFileCheck(const std::string& name, FileCheck check) {
  // The first check under a name wins, and checks stay in the order they were added.
  for (auto& [existing, fn] : _fileChecks)
    if (existing == name) return;
  _fileChecks.emplace_back(name, std::move(check));
}

std::string TypeName(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "a value";
  }
}

// Works in one pass, so the "~" it writes is not escaped again: "a/b~c" becomes "a~1b~0c".
std::string EscapePointer(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

void ReadFields(void* owner, const std::vector<FieldInfo>& fields, const json& object, LoadContext& ctx,
                const std::string& pointer, const std::vector<std::string>& ignoredKeys) {
  if (!object.is_object()) throw DataError(pointer.empty() ? "/" : pointer, "expected an object, found " + TypeName(object));
  for (auto& [key, value] : object.items()) {
    bool ignored = false;
    for (auto& k : ignoredKeys) ignored = ignored || k == key;
    if (ignored) continue;
    const FieldInfo* field = nullptr;
    // There is no early exit, so the last field of a given name wins.
    for (auto& f : fields)
      if (f.name == key) field = &f;
    if (!field) throw DataError(pointer + "/" + EscapePointer(key), "unknown field \"" + key + "\"");
    field->read(owner, value, ctx, pointer + "/" + EscapePointer(key));
  }
}

namespace detail {

glm::vec4 ParseColor(const std::string& text, const std::string& p) {
  auto bad = [&] { return DataError(p, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + text + "\""); };
  if (text.size() != 7 && text.size() != 9) throw bad();
  if (text[0] != '#') throw bad();
  // Alpha starts at 1 and is replaced only by the nine-character form. "#ff8000" gives (1,
  // 128/255, 0, 1).
  glm::vec4 c(1.0f);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    unsigned v = 0;
    for (size_t j = 1 + i; j < 3 + i; ++j) {
      char ch = text[j];
      v <<= 4;
      if (ch >= '0' && ch <= '9') v |= static_cast<unsigned>(ch - '0');
      else if (ch >= 'a' && ch <= 'f') v |= static_cast<unsigned>(ch - 'a' + 10);
      else if (ch >= 'A' && ch <= 'F') v |= static_cast<unsigned>(ch - 'A' + 10);
      else throw bad();
    }
    c[static_cast<int>(i / 2)] = static_cast<float>(v) / 255.0f;
  }
  return c;
}

// False means an explicit null and leaves out untouched; true means out holds a non-empty
// reference.
bool RefText(const json& v, const std::string& p, std::string& out) {
  if (v.is_null()) return false;
  if (!v.is_object() || !v.contains("$ref") || !v["$ref"].is_string() || v.size() != 1)
    throw DataError(p, "expected a reference {\"$ref\": \"id/child\"} or null, found " + TypeName(v));
  out = v["$ref"].get<std::string>();
  if (out.empty()) throw DataError(p, "a reference cannot be empty");
  return true;
}

}  // namespace detail
}  // namespace engine::data
