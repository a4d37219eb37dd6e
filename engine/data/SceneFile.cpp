/*
 * Builds scene objects from JSON and hands them to a scene, or to a parent object, only once the
 * whole description has proved valid. A FileBuilder lives for one load: BuildObject recurses
 * through children and templates, BuildComponents creates components and reads their fields, and
 * work that needs finished objects is deferred. RunFixups then runs that work, and RunFileChecks
 * inspects the result, in that order. The current scope, shared through _scope, decides what a
 * reference means at each point. Errors travel as DataError exceptions and become one escaped
 * message at the public functions.
 */
#include "engine/data/SceneFile.h"

#include <filesystem>
#include <map>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"

namespace engine::data {
namespace {

// What one load may build. A level of the game has a few hundred objects; the limits keep a file
// of templates that include each other many times over from taking the machine down.
constexpr int kMaxNesting = 64;             // objects inside objects, templates counted
constexpr int kMaxTemplateDepth = 16;       // templates inside templates
constexpr size_t kMaxObjects = 20000;       // objects built by one file, templates expanded
constexpr size_t kMaxComponents = 50000;    // components built by one file, templates expanded
constexpr size_t kMaxTemplateBytes = 32u << 20;  // template text expanded by one file
constexpr float kMinScale = 0.001f, kMaxScale = 1000.0f;  // each axis of an object's scale

// A file's text shown in a message: escaped and cut short.
std::string Shown(const std::string& text) { return Log::Escape(text, 80); }

// Reads and parses an outside JSON file; throws a DataError at `pointer` naming `what`.
json ReadJsonFile(const std::filesystem::path& file, size_t maxBytes, const std::string& what, const std::string& pointer) {
  std::string text, error;
  if (!Assets::ReadText(file, maxBytes, text, error)) throw DataError(pointer, what + " " + error);
  json doc;
  if (!ParseJsonLimited(text, doc, error)) throw DataError(pointer, what + " is " + error);
  return doc;
}

// Ids of one file, or of one template instance ("~" is its root).
struct Scope {
  // Null marks the file scope, which is how ResolveObject knows where top-object names may be
  // used.
  Scope* outer = nullptr;
  // Stays null in the file scope, so "~" finds nothing there. In a template's scope it is set only
  // after the template's objects are built.
  SceneObject* root = nullptr;
  // Pointers here do not own their objects; the unique_ptr being passed up the build does.
  std::unordered_map<std::string, SceneObject*> ids;
  std::vector<SceneObject*> roots;  // file scope: the file's top objects, for names
};

SceneObject* FollowPath(SceneObject* from, std::string_view rest) {
  // An empty path is the object itself, which lets "~" and a ":Kind" key reach the root without a
  // child lookup.
  if (rest.empty()) return from;
  Transform* t = from->GetTransform().Find(rest);
  return t ? &t->Owner() : nullptr;
}

// Make a new builder for each load. A throw leaves _scope and _templateDepth as they were at that
// moment, so a builder is not used again after a failed build.
class FileBuilder : public LoadContext, public BuiltFile {
 public:
  explicit FileBuilder(std::string file) : _file(std::move(file)) {}

  // Tries "~" first, then ids from the innermost scope outwards, then names of the file's top
  // objects. In "door/hinge" the head "door" is looked up and "hinge" is followed from it. The
  // first match for the head decides: if its child path leads nowhere the result is null, and
  // outer scopes are not tried.
  SceneObject* ResolveObject(const std::string& ref) override {
    std::string_view text = ref;
    if (text == "~" || text.starts_with("~/")) {
      if (!_scope || !_scope->root) return nullptr;
      // Both "~" and "~/" mean the root itself; "~/arm" follows "arm" from it.
      return FollowPath(_scope->root, text.size() > 2 ? text.substr(2) : std::string_view{});
    }
    auto slash = text.find('/');
    std::string head(text.substr(0, slash));
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
    for (Scope* s = _scope; s; s = s->outer) {
      auto it = s->ids.find(head);
      if (it != s->ids.end()) return FollowPath(it->second, rest);
    }
    // Top objects of the file may be named by their names too.
    for (Scope* s = _scope; s; s = s->outer)
      if (!s->outer)
        for (SceneObject* r : s->roots)
          if (r->Name() == head) return FollowPath(r, rest);
    return nullptr;
  }

  // The scope is saved with the fixup because _scope will have moved on by the time it runs, and
  // the same text can name different objects in different scopes.
  void Defer(std::function<void()> fixup) override { _fixups.push_back({_scope, std::move(fixup)}); }

  std::shared_ptr<const void> LoadAsset(const std::string& path, std::type_index type,
                                        const std::function<std::shared_ptr<void>(const json&, LoadContext&)>& make,
                                        const std::string& pointer) override {
    std::filesystem::path file;
    std::string error;
    if (!Assets::Resolve(path, file, error)) throw DataError(pointer, "asset file \"" + Shown(path) + "\": " + error);
    // The cache is keyed by the resolved file and the asset type, not by the path as written. An
    // asset is stored only after make returns, so a failed one is not cached.
    std::string key = file.string();
    if (auto cached = Assets::Cached(key, type)) return cached;
    json doc = ReadJsonFile(file, FileLimits::kAsset, "asset file \"" + Shown(path) + "\"", pointer);
    std::shared_ptr<void> asset;
    // The error is rethrown at the place that refers to the asset, with the asset's own pointer
    // moved into the message, since a pointer into the asset would mean nothing in the scene file.
    try {
      asset = make(doc, *this);
    } catch (const DataError& e) {
      throw DataError(pointer, "in asset \"" + Shown(path) + "\": " + (e.Pointer().empty() ? "/" : e.Pointer()) + ": " +
                                   e.Reason());
    }
    Assets::Store(key, type, asset);
    return asset;
  }

  // Steps run in a fixed order: template or empty object, name, id, object keys, components, sets,
  // children. Later steps override what the template set. The caller owns the result, and ptr is
  // used only for error messages and component places.
  std::unique_ptr<SceneObject> BuildObject(const json& desc, const std::string& ptr, Scope& scope, int depth) {
    if (depth > kMaxNesting)
      throw DataError(ptr, "objects are nested more than " + std::to_string(kMaxNesting) +
                               " levels deep (templates including themselves?)");
    if (!desc.is_object()) throw DataError(ptr, "expected an object description, found " + TypeName(desc));
    // A template copy is the one object its template's root builds: counted there, once, as the
    // same object written inline would be.
    if (!desc.contains("template") && ++_objects > kMaxObjects)
      throw DataError(ptr, "the file builds more than " + std::to_string(kMaxObjects) +
                               " objects (templates expanded); split it or use fewer copies");
    static const char* kKeys[] = {"id", "name", "template", "active", "tag", "layer", "position", "rotation",
                                  "scale", "components", "children", "set"};
    // Unknown keys are refused so that a misspelt key is reported instead of being silently
    // ignored.
    for (auto& [key, value] : desc.items()) {
      bool known = false;
      for (const char* k : kKeys) known = known || key == k;
      if (!known) throw DataError(ptr + "/" + EscapePointer(key), "unknown object key \"" + Shown(key) + "\"");
    }
    std::unique_ptr<SceneObject> obj;
    Scope* instanceScope = nullptr;
    if (desc.contains("template")) {
      if (!desc["template"].is_string()) throw DataError(ptr + "/template", "expected a template name");
      std::string name = desc["template"].get<std::string>();
      // Fixups keep raw pointers to scopes until the end of the load, so scopes are owned by the
      // builder. Each sits in its own allocation and does not move when the vector grows.
      auto& scopeStore = _scopes.emplace_back(std::make_unique<Scope>());
      instanceScope = scopeStore.get();
      // Linked before the build, so that a name the template does not define can be looked up in
      // the scopes around it.
      instanceScope->outer = &scope;
      obj = BuildTemplate(name, ptr + "/template", *instanceScope, depth);
    } else {
      obj = std::make_unique<SceneObject>("Object");
    }
    // A template instance may leave out the name and keep the one its template gave it.
    if (desc.contains("name")) {
      if (!desc["name"].is_string()) throw DataError(ptr + "/name", "expected a string");
      obj->SetName(desc["name"].get<std::string>());
    } else if (!desc.contains("template")) {
      throw DataError(ptr, "an object needs a \"name\"");
    }
    if (desc.contains("id")) {
      if (!desc["id"].is_string() || desc["id"].get<std::string>().empty())
        throw DataError(ptr + "/id", "expected a non-empty string");
      std::string id = desc["id"].get<std::string>();
      // Ids must be unique within one scope only. Two copies of a template can both contain the id
      // "handle", because each copy has its own scope.
      if (scope.ids.count(id)) throw DataError(ptr + "/id", "id \"" + Shown(id) + "\" is used twice in this file");
      // An instance's id goes into the surrounding scope, not its own, so that its neighbours can
      // refer to it.
      scope.ids[id] = obj.get();
    }
    ApplyObjectKeys(*obj, desc, ptr);
    // Components added to an instance resolve references from inside it: "~" is the instance root,
    // and the template's ids come before outer ones.
    Scope& inner = instanceScope ? *instanceScope : scope;
    if (desc.contains("components")) BuildComponents(*obj, desc["components"], ptr + "/components", inner);
    // Sets come after the added components, which they can therefore change, and before the added
    // children, which their paths cannot reach.
    if (desc.contains("set")) {
      if (!instanceScope) throw DataError(ptr + "/set", "\"set\" only applies to template instances");
      ApplySets(*obj, desc["set"], ptr + "/set", *instanceScope);
    }
    // Children written beside an instance belong to the surrounding file, so they use its scope
    // and not the template's.
    if (desc.contains("children")) {
      const json& children = desc["children"];
      if (!children.is_array()) throw DataError(ptr + "/children", "expected a list of objects");
      for (size_t i = 0; i < children.size(); ++i)
        obj->AddChild(BuildObject(children[i], ptr + "/children/" + std::to_string(i), scope, depth + 1));
    }
    return obj;
  }

  // Each copy is built afresh from the parsed template, with two caches to avoid repeated work:
  // name to path, and path to document. Two names that resolve to one path share a document.
  std::unique_ptr<SceneObject> BuildTemplate(const std::string& name, const std::string& ptr, Scope& scope, int depth) {
    const std::string shown = Shown(name);
    std::string error;
    auto resolved = _templatePaths.find(name);
    if (resolved == _templatePaths.end()) {
      std::filesystem::path found;
      // "door" is looked up as "templates/door.json", while a name already ending in ".json" is
      // used as it stands.
      if (!Assets::Resolve(name.ends_with(".json") ? name : "templates/" + name + ".json", found, error))
        throw DataError(ptr, "object template \"" + shown + "\": " + error);
      resolved = _templatePaths.emplace(name, std::move(found)).first;
    }
    // A reference is held here because nested templates may add entries to the map. Rehashing an
    // unordered_map invalidates iterators but not references to its elements.
    const std::filesystem::path& file = resolved->second;
    // Set only for the outermost template, so components from nested templates are also reported
    // at the place the loaded file itself wrote, such as "/objects/5/template".
    if (_templateDepth == 0) _copyPointer = ptr;
    // Depths 0 to 15 pass, so sixteen templates may be nested and the seventeenth is refused.
    if (_templateDepth >= kMaxTemplateDepth)
      throw DataError(ptr, "object template \"" + shown + "\" is more than " + std::to_string(kMaxTemplateDepth) +
                               " templates deep (templates including themselves?)");
    auto cached = _templates.find(file.string());
    if (cached == _templates.end()) {
      std::string text;
      if (!Assets::ReadText(file, FileLimits::kTemplate, text, error)) {
        if (!std::filesystem::exists(file)) error = "not found";
        throw DataError(ptr, "object template \"" + shown + "\" " + error + " (" + Shown(file.string()) + ")");
      }
      json doc;
      if (!ParseJsonLimited(text, doc, error)) throw DataError(ptr, "object template \"" + shown + "\" is " + error);
      cached = _templates.emplace(file.string(), Template{std::move(doc), text.size()}).first;
    }
    // Every copy counts its template's size: many copies of a large template are refused early.
    _templateBytes += cached->second.bytes;
    // The total grows for cached templates too. A 64 KB template can be expanded 512 times (512 *
    // 65536 = 33554432 bytes), and the next copy is refused.
    if (_templateBytes > kMaxTemplateBytes)
      throw DataError(ptr, "the file's templates expand to more than " + std::to_string(kMaxTemplateBytes >> 20) +
                               " MB of object descriptions; use fewer copies");
    try {
      Scope* saved = _scope;
      _scope = &scope;
      ++_templateDepth;
      // Pointers restart at "" because they now describe the template's own document; the catch
      // below adds the outer place. The document reference stays good through nested template
      // loads, though the iterator may not.
      auto obj = BuildObject(cached->second.doc, "", scope, depth + 1);
      --_templateDepth;
      // Until this line "~" resolves to null in this scope, so references inside the template that
      // use it have to be deferred.
      scope.root = obj.get();
      _scope = saved;
      return obj;
    } catch (const DataError& e) {
      // Each template level wraps the error once more. The message reads from the outer template
      // to the inner one, and the exception's pointer ends up in the loaded file.
      throw DataError(ptr, "in object template \"" + shown + "\" (" + Shown(file.string()) + "): " +
                               (e.Pointer().empty() ? "/" : e.Pointer()) + ": " + e.Reason());
    }
  }

  // Only keys that are present change anything, so an instance keeps its template's values for the
  // rest. ApplySets also uses this for "Transform" entries, after limiting the keys.
  void ApplyObjectKeys(SceneObject& obj, const json& desc, const std::string& ptr) {
    Transform& t = obj.GetTransform();
    if (desc.contains("active")) {
      if (!desc["active"].is_boolean()) throw DataError(ptr + "/active", "expected true or false");
      obj.SetActive(desc["active"].get<bool>());
    }
    if (desc.contains("tag")) {
      if (!desc["tag"].is_string()) throw DataError(ptr + "/tag", "expected a string");
      obj.SetTag(desc["tag"].get<std::string>());
    }
    if (desc.contains("layer")) {
      const json& l = desc["layer"];
      // Starts at -1 so that a value of the wrong type, or a negative number, falls through to the
      // error below. Numbers are compared at full width before narrowing: 4294967296 would
      // otherwise become layer 0 where int has 32 bits.
      int layer = -1;
      if (l.is_string()) layer = Layers::NameToLayer(l.get<std::string>());
      else if (l.is_number_unsigned() && l.get<unsigned long long>() < static_cast<unsigned long long>(Layers::kCount))
        layer = static_cast<int>(l.get<unsigned long long>());
      if (layer < 0 || layer >= Layers::kCount)
        throw DataError(ptr + "/layer", "unknown layer " + ShowJson(l) + " (a layer name or a number from 0 to " +
                                            std::to_string(Layers::kCount - 1) + ")");
      obj.SetLayer(layer);
    }
    if (desc.contains("position")) {
      glm::vec3 p;
      FieldCodec<glm::vec3>::Read(p, desc["position"], *this, ptr + "/position");
      t.SetLocalPosition(p);
    }
    if (desc.contains("rotation")) {
      glm::quat q;
      FieldCodec<glm::quat>::Read(q, desc["rotation"], *this, ptr + "/rotation");
      t.SetLocalRotation(q);
    }
    if (desc.contains("scale")) {
      // The range test below is a negated "inside" test, so a NaN, for which both comparisons are
      // false, is refused as well.
      glm::vec3 s;
      FieldCodec<glm::vec3>::Read(s, desc["scale"], *this, ptr + "/scale");
      // No mirrored, flattened or boundless objects: colliders and ropes take their size from it.
      for (int i = 0; i < 3; ++i)
        if (!(s[i] >= kMinScale && s[i] <= kMaxScale))
          throw DataError(ptr + "/scale/" + std::to_string(i), "value " + desc["scale"][static_cast<size_t>(i)].dump() +
                                                                 " is outside the range [0.001, 1000]");
      t.SetLocalScale(s);
    }
  }

  // Creates the components in list order. Each one is attached to the object before its fields are
  // read, so readers work on a component that already has its owner.
  void BuildComponents(SceneObject& obj, const json& list, const std::string& ptr, Scope& scope) {
    if (!list.is_array()) throw DataError(ptr, "expected a list of components");
    for (size_t i = 0; i < list.size(); ++i) {
      std::string cptr = ptr + "/" + std::to_string(i);
      const json& c = list[i];
      if (!c.is_object() || !c.contains("kind") || !c["kind"].is_string())
        throw DataError(cptr, "a component needs a \"kind\"");
      std::string kindName = c["kind"].get<std::string>();
      const KindInfo* kind = ComponentRegistry::Instance().Find(kindName);
      if (!kind) throw DataError(cptr + "/kind", "unknown component kind \"" + Shown(kindName) + "\"");
      // A kind has no factory when its class is abstract or has no default constructor.
      if (!kind->factory) throw DataError(cptr + "/kind", "component kind \"" + kindName + "\" cannot be created by itself");
      // The count runs over the whole load, template copies included: component 50000 is accepted
      // and the next one refused.
      if (++_components > kMaxComponents)
        throw DataError(cptr, "the file builds more than " + std::to_string(kMaxComponents) +
                                  " components (templates expanded); split it or use fewer copies");
      Component* comp = obj.AddComponent(kind->factory());
      _built.push_back(comp);
      // Inside a template, cptr is relative to the template's document, so the place of the
      // outermost copy is recorded instead. Components an instance adds in the loaded file are
      // built at depth 0 and keep their own pointer.
      _builtAt.emplace(comp, _templateDepth > 0 ? _copyPointer : cptr);
      if (c.contains("enabled")) {
        if (!c["enabled"].is_boolean()) throw DataError(cptr + "/enabled", "expected true or false");
        comp->SetEnabled(c["enabled"].get<bool>());
      }
      // "kind" and "enabled" are handled above and would otherwise be refused as unknown fields.
      ReadComponentFields(*comp, *kind, c, cptr, scope, {"kind", "enabled"});
    }
  }

  // Sets _scope for the duration of the reads, so that references resolved or deferred by a field
  // reader use the scope the fields were written in.
  void ReadComponentFields(Component& comp, const KindInfo& kind, const json& fields, const std::string& ptr, Scope& scope,
                           const std::vector<std::string>& ignored) {
    if (!fields.is_object()) throw DataError(ptr, "expected the component's fields as an object");
    Scope* saved = _scope;
    _scope = &scope;
    for (auto& [key, value] : fields.items()) {
      bool skip = false;
      for (auto& k : ignored) skip = skip || k == key;
      if (skip) continue;
      const FieldInfo* field = kind.FindField(key);
      if (!field) throw DataError(ptr + "/" + EscapePointer(key), "unknown field \"" + Shown(key) + "\" of " + kind.name);
      // Each kind's reader expects a pointer to its own class.
      void* owner = nullptr;
      // Finds the kind that declares the field and uses that kind's upcast. A void pointer keeps
      // no type, and a base part may lie at a different address from the whole object, so passing
      // the derived pointer could write to the wrong place.
      for (const KindInfo* k = &kind; k; k = k->base)
        for (auto& f : k->fields)
          if (&f == field) owner = k->upcast(comp);
      field->read(owner, value, *this, ptr + "/" + EscapePointer(key));
    }
    _scope = saved;
  }

  // Changes components that the template already built; it does not create any. Fields not named
  // in the entry keep the template's values.
  void ApplySets(SceneObject& root, const json& sets, const std::string& ptr, Scope& scope) {
    if (!sets.is_object()) throw DataError(ptr, "expected an object of \"path:Kind\" keys");
    for (auto& [key, value] : sets.items()) {
      std::string kptr = ptr + "/" + EscapePointer(key);
      // The last colon separates the kind, so a path may contain colons itself: "a:b:Rope" means
      // path "a:b" and kind "Rope". ":Rope" has an empty path and means the root.
      auto colon = key.rfind(':');
      if (colon == std::string::npos) throw DataError(kptr, "expected a key \"child/path:Kind\" (\":Kind\" for the root)");
      if (!value.is_object()) throw DataError(kptr, "expected the component's fields as an object, found " + TypeName(value));
      std::string path = key.substr(0, colon), kindName = key.substr(colon + 1);
      SceneObject* target = FollowPath(&root, path);
      if (!target) throw DataError(kptr, "the template has no object \"" + Shown(path) + "\"");
      if (kindName == "Transform") {
        // A template's child placed by the instance: position, rotation and scale only.
        if (!value.is_object()) throw DataError(kptr, "expected an object of transform keys");
        // Checked here because ApplyObjectKeys would also accept "active", "tag" and "layer".
        for (auto& [tkey, tvalue] : value.items())
          if (tkey != "position" && tkey != "rotation" && tkey != "scale")
            throw DataError(kptr + "/" + EscapePointer(tkey), "a Transform takes position, rotation and scale only");
        ApplyObjectKeys(*target, value, kptr);
        continue;
      }
      const KindInfo* kind = ComponentRegistry::Instance().Find(kindName);
      if (!kind) throw DataError(kptr, "unknown component kind \"" + Shown(kindName) + "\"");
      Component* comp = nullptr;
      // Naming a base kind also matches a derived component, and the first match in the object's
      // order wins. The fields are then read as the named kind, so fields declared only by the
      // derived kind are refused.
      for (auto& c : target->Components())
        if (kind->isInstance(*c)) {
          comp = c.get();
          break;
        }
      if (!comp) throw DataError(kptr, "object \"" + Shown(path.empty() ? root.Name() : path) + "\" has no " + kindName);
      if (value.contains("enabled")) {
        if (!value["enabled"].is_boolean()) throw DataError(kptr + "/enabled", "expected true or false");
        comp->SetEnabled(value["enabled"].get<bool>());
      }
      // Overrides are authored in the outer file: its references resolve there ("~" still
      // names the instance root).
      // The override scope looks ids up in the outer file through its chain (no copy of them).
      auto& stored = _scopes.emplace_back(std::make_unique<Scope>());
      // Linking to the scope outside the instance skips the template's own ids. If both the
      // template and the file define "door", a set means the file's one, whereas a component added
      // to the instance would get the template's.
      stored->outer = scope.outer;
      stored->root = scope.root ? scope.root : &root;
      ReadComponentFields(*comp, *kind, value, kptr, *stored, {"enabled"});
    }
  }

  // Runs once all objects are built, so a reference may point to an object written later in the
  // file. Each fixup sees the scope it was deferred in.
  void RunFixups() {
    for (size_t i = 0; i < _fixups.size(); ++i) {
      Scope* saved = _scope;
      _scope = _fixups[i].first;
      _fixups[i].second();
      _scope = saved;
    }
    _fixups.clear();
  }

  // Runs every registered whole-file check over what the file built.
  void RunFileChecks() {
    // Checks run in registration order, and the first one that throws ends the load.
    for (auto& [name, check] : ComponentRegistry::Instance().FileChecks()) check(*this);
  }
  const std::vector<Component*>& Components() const override { return _built; }
  const std::string& PointerOf(const Component& c) const override {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNowhere = "/";
    auto it = _builtAt.find(&c);
    return it == _builtAt.end() ? kNowhere : it->second;
  }

  Scope& FileScope() { return _fileScope; }
  void SetScope(Scope* s) { _scope = s; }

 private:
  std::string _file;
  Scope _fileScope;
  // Points into this same object, so a builder must stay where it was made.
  Scope* _scope = &_fileScope;
  std::vector<std::unique_ptr<Scope>> _scopes;
  std::vector<std::pair<Scope*, std::function<void()>>> _fixups;
  struct Template {
    json doc;
    size_t bytes;
  };
  std::unordered_map<std::string, Template> _templates;  // parsed once per file load
  std::unordered_map<std::string, std::filesystem::path> _templatePaths;  // template name -> file
  std::vector<Component*> _built;
  std::unordered_map<const Component*, std::string> _builtAt;
  std::string _copyPointer;  // the outermost template copy being built
  // Totals for the whole load; they do not go down when a template or object is finished.
  size_t _objects = 0, _components = 0, _templateBytes = 0;
  int _templateDepth = 0;
};

// One line: file, pointer and reason, with anything the file wrote escaped.
std::string Where(const std::string& file, const DataError& e) {
  // The whole line is escaped once and limited to 2000 characters of text, since the reason can
  // quote keys and values from the file.
  return Log::Escape(file + ": " + (e.Pointer().empty() ? "/" : e.Pointer()) + ": " + e.Reason(), 2000);
}

std::string Unexpected(const std::string& file, const std::exception& e) {
  return Log::Escape(file + ": /: cannot be loaded: " + e.what(), 2000);
}

}  // namespace

// All or nothing: the objects stay in a local list until fixups and checks have passed, so a
// failed load adds nothing to the scene. The error text is written only on failure.
bool LoadSceneText(Scene& scene, const std::string& text, const std::string& fileName, std::string& error) {
  json doc;
  std::string reason, where;
  if (!ParseJsonLimited(text, doc, reason, kMaxJsonDepth, &where)) {
    error = Log::Escape(fileName, 500) + ": " + where + ": " + reason;
    return false;
  }
  FileBuilder builder(fileName);
  std::vector<std::unique_ptr<SceneObject>> roots;
  try {
    if (!doc.is_object()) throw DataError("/", "a scene file is an object with \"objects\"");
    for (auto& [key, value] : doc.items())
      // "idea" is the level designer's note on what the level teaches: read by people, not the game.
      if (key != "name" && key != "objects" && key != "idea")
        throw DataError("/" + EscapePointer(key), "unknown scene key \"" + Shown(key) + "\"");
    if (doc.contains("name") && !doc["name"].is_string()) throw DataError("/name", "expected a string");
    if (doc.contains("idea") && !doc["idea"].is_string()) throw DataError("/idea", "expected a string");
    if (!doc.contains("objects") || !doc["objects"].is_array()) throw DataError("/objects", "expected a list of objects");
    const json& objects = doc["objects"];
    for (size_t i = 0; i < objects.size(); ++i) {
      // Top objects are listed for lookup by name only after each is built, so a name further down
      // the file can be found only by a fixup.
      roots.push_back(builder.BuildObject(objects[i], "/objects/" + std::to_string(i), builder.FileScope(), 0));
      builder.FileScope().roots.push_back(roots.back().get());
    }
    // Fixups come first because the checks expect references to be resolved already.
    builder.RunFixups();
    builder.RunFileChecks();
  } catch (const DataError& e) {
    error = Where(fileName, e);
    return false;
  } catch (const std::exception& e) {
    // A reader that missed a check: still one message, never a crash.
    error = Unexpected(fileName, e);
    return false;
  }
  for (auto& r : roots) scene.AddRoot(std::move(r));
  return true;
}

// An absolute path is read as given; only a relative one goes through asset resolution. Messages
// quote the path as the caller wrote it.
bool LoadSceneFile(Scene& scene, const std::string& path, std::string& error) {
  // Paths from the build list are already absolute and checked; a relative one is an asset path.
  std::filesystem::path file = path;
  std::string reason;
  if (!file.is_absolute() && !Assets::Resolve(path, file, reason)) {
    error = Log::Escape(path, 500) + ": /: " + reason;
    return false;
  }
  std::string text;
  if (!Assets::ReadText(file, FileLimits::kScene, text, reason)) {
    error = Log::Escape(path, 500) + ": /: " + reason;
    return false;
  }
  return LoadSceneText(scene, text, path, error);
}

namespace {
// Gives the object an owner: the parent if there is one, else the active scene. With no active
// scene, a new one named "Untitled" is created to hold it.
SceneObject* Place(std::unique_ptr<SceneObject> root, Transform* parent) {
  if (parent) return parent->Owner().AddChild(std::move(root));
  Engine& e = Engine::Get();
  Scene* scene = e.Scenes().GetActiveScene();
  if (!scene) scene = &e.Scenes().CreateScene("Untitled");
  return scene->AddRoot(std::move(root));
}

// The run-time counterpart of LoadSceneText for a single object. It is placed only after fixups
// and checks succeed, so a failure leaves nothing behind in the scene. Failures are logged, copied
// to error when that is not null, and returned as null.
SceneObject* InstantiateJson(const json& desc, const std::string& fileName, Transform* parent, std::string* error) {
  FileBuilder builder(fileName);
  std::unique_ptr<SceneObject> root;
  try {
    root = builder.BuildObject(desc, "", builder.FileScope(), 0);
    // Listed as a top object so that references can find it by its name.
    builder.FileScope().roots.push_back(root.get());
    builder.RunFixups();
    builder.RunFileChecks();
  } catch (const DataError& e) {
    std::string msg = Where(fileName, e);
    Log::Error("Instantiate failed: " + msg);
    if (error) *error = msg;
    return nullptr;
  } catch (const std::exception& e) {
    std::string msg = Unexpected(fileName, e);
    Log::Error("Instantiate failed: " + msg);
    if (error) *error = msg;
    return nullptr;
  }
  return Place(std::move(root), parent);
}
}  // namespace

SceneObject* Instantiate(const std::string& templateName, Transform* parent, std::string* error) {
  // The double braces make a JSON object with one key, because a list of pairs that start with a
  // string becomes an object. The copy thus takes the same path as one written in a file, and its
  // components are reported at "/template".
  json desc = {{"template", templateName}};
  return InstantiateJson(desc, "template " + Log::Escape(templateName, 80), parent, error);
}

// The text describes one object, not a whole scene. It needs a "name" unless it uses a template,
// and it may carry components, children and sets.
SceneObject* InstantiateText(const std::string& objectJson, Transform* parent, std::string* error) {
  json desc;
  std::string reason;
  if (!ParseJsonLimited(objectJson, desc, reason)) {
    std::string msg = "object: /: " + reason;
    Log::Error("Instantiate failed: " + msg);
    if (error) *error = msg;
    return nullptr;
  }
  return InstantiateJson(desc, "object", parent, error);
}

// Only installs the callback. Component kinds are looked up while a file loads, so they must be
// registered before the first load and not necessarily before this call.
void InstallSceneLoader() {
  Engine::Get().Scenes().SetLoader([](Scene& scene, const std::string& path, std::string& error) {
    return LoadSceneFile(scene, path, error);
  });
}

}  // namespace engine::data
