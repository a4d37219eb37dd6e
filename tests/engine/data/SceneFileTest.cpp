/*
 * Checks how JSON text becomes scene objects. A few small component kinds and one asset type
 * describe their fields, the fixture registers the kinds, and the tests pass text or template
 * names to the loading functions and then inspect the objects or the error string. Awake calls are
 * written through a static pointer into a list owned by the fixture, which lets a test tell a
 * staged scene from a live one. The kinds and the asset root must be set up before anything is
 * loaded, so the fixture's constructor does both.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneFile.h"

using namespace engine;
using namespace engine::data;

namespace {

enum class Side { Left, Right };
// The strings follow the order of the enumerators. They are what a file writes for Hand, and the
// error for a bad value lists them.
RP_ENUM_NAMES(Side, "Left", "Right")

struct SpinTuning {
  // The default of 1 differs from the 3 expected from tuning/spin.json, so an asset that was
  // created but never filled would be noticed.
  int Turns = 1;
  std::string Name;
  static void Describe(Fields<SpinTuning>& f) {
    f.Field("Turns", &SpinTuning::Turns).Range(0, 10);
    f.Field("Name", &SpinTuning::Name);
  }
};

class Marker : public Component {
 public:
  std::string Label;
  std::vector<std::string>* awakeLog = nullptr;
  // Static because the loader creates the markers itself, leaving a test no moment to hand each
  // one a log before Awake. Null means nothing is recorded.
  static std::vector<std::string>* sLog;
  static void Describe(Kind<Marker>& k) { k.Field("Label", &Marker::Label); }

 protected:
  void Awake() override {
    // The label is part of the entry, so a hook that ran before the fields were filled would log
    // "Awake " with nothing after it.
    if (sLog) sLog->push_back("Awake " + Label);
  }
};
std::vector<std::string>* Marker::sLog = nullptr;

// Carries one field for each form of value under test: ranged number, enum, colour, single
// references, a list of references, a shared asset and a layer mask.
class Spinner : public Component {
 public:
  float Speed = 1.0f;
  Side Hand = Side::Left;
  glm::vec4 Tint{1.0f};
  Ref<Transform> Target;
  Ref<Marker> Mark;
  std::vector<Ref<SceneObject>> Others;
  std::shared_ptr<const SpinTuning> Tuning;
  LayerMask Mask;
  static void Describe(Kind<Spinner>& k) {
    // The tests use both sides of this range: 3 and 4.5 load, while 9 and -1 are refused.
    k.Field("Speed", &Spinner::Speed).Range(0.0f, 5.0f);
    k.Field("Hand", &Spinner::Hand);
    k.Field("Tint", &Spinner::Tint);
    k.Field("Target", &Spinner::Target);
    k.Field("Mark", &Spinner::Mark);
    k.Field("Others", &Spinner::Others);
    k.Field("Tuning", &Spinner::Tuning);
    k.Field("Mask", &Spinner::Mask);
  }
};

// Describes just its own field. Speed, Hand and the others reach it through the base kind named at
// registration.
class FastSpinner : public Spinner {
 public:
  bool Loud = false;
  static void Describe(Kind<FastSpinner>& k) { k.Field("Loud", &FastSpinner::Loud); }
};

struct DataFixture : ::testing::Test {
  std::vector<std::string> awakes;
  Engine engine;
  DataFixture() {
    // The registry is a single instance, while this constructor runs anew for each test, so Add
    // has to accept kinds that are already registered.
    auto& r = ComponentRegistry::Instance();
    r.Add<Marker>("Marker");
    r.Add<Spinner>("Spinner");
    r.Add<FastSpinner, Spinner>("FastSpinner");
    Assets::SetRoot(TEST_ASSETS);
    Marker::sLog = &awakes;
  }
  // The log lives in this fixture, so the static must not outlast it. The body runs before the
  // members are destroyed, so an Awake during their teardown would find null.
  ~DataFixture() override { Marker::sLog = nullptr; }

  // Loads into a staged scene, the way the scene manager does before making it live.
  bool Load(const std::string& text, std::string& error, Scene*& out) {
    // The vector owns the scene and out only borrows it. Scenes sit behind unique_ptr, so earlier
    // pointers stay valid when the vector grows.
    staged.push_back(std::make_unique<Scene>("t", 1));
    // Set before loading, so the caller can look into the scene after a failed load too.
    out = staged.back().get();
    // The file name is just a label for error messages; the content comes from text.
    return LoadSceneText(*out, text, "level.json", error);
  }
  // Declared after engine and therefore destroyed before it, so staged scenes go while the engine
  // still exists.
  std::vector<std::unique_ptr<Scene>> staged;
};

}  // namespace

TEST_F(DataFixture, BuildsObjectsFieldsReferencesAndTemplates) {
  const char* text = R"({
    "name": "Test", "idea": "a note for the designer, ignored",
    "objects": [
      {"id": "a", "name": "A", "position": [1, 2, 3], "rotation": [0, 90, 0], "layer": "Katushka",
       "components": [{"kind": "FastSpinner", "Speed": 4.5, "Hand": "Right", "Tint": "#ff000080", "Loud": true,
                       "Target": {"$ref": "b/Inner"}, "Mark": {"$ref": "b/Inner"},
                       "Others": [{"$ref": "a"}, {"$ref": "w1/Head"}, null],
                       "Tuning": "tuning/spin.json", "Mask": ["Katushka", "RopeHead"]}]},
      {"id": "b", "name": "B", "active": false, "children": [
        {"name": "Inner", "components": [{"kind": "Marker", "Label": "inner"}]}]},
      {"id": "w1", "template": "Winch", "name": "Winch One", "position": [5, 0, 0],
       "set": {":Spinner": {"Speed": 3}, "Head:Marker": {"Label": "first head"}}}
    ]})";
  std::string error;
  Scene* scene = nullptr;
  ASSERT_TRUE(Load(text, error, scene)) << error;
  SceneObject* a = scene->Find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Layer(), Layers::NameToLayer("Katushka"));
  // A turn of 90 degrees about y takes +z to +x, hence a forward x of 1.
  EXPECT_NEAR(a->GetTransform().Forward().x, 1.0f, 1e-5f);
  auto* s = a->GetComponent<FastSpinner>();
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->Speed, 4.5f);
  EXPECT_TRUE(s->Loud);
  EXPECT_EQ(s->Hand, Side::Right);
  // The last two hex digits of the colour are alpha: 80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(s->Tint.a, 128.0f / 255.0f, 1e-6f);
  // Target and Mark hold the same reference text; the type of the field decides whether it yields
  // the object's transform or its Marker.
  EXPECT_EQ(s->Target.Get(), &scene->Find("B/Inner")->GetTransform());
  EXPECT_EQ(s->Mark.Get(), scene->Find("B/Inner")->GetComponent<Marker>());
  // The null entry keeps its place as an empty reference, so the list has three elements, not two.
  ASSERT_EQ(s->Others.size(), 3u);
  EXPECT_EQ(s->Others[0].Get(), a);
  // References start from an id ("w1/Head") while Find goes by names ("Winch One/Head"); both must
  // arrive at the same object inside the template.
  EXPECT_EQ(s->Others[1].Get(), scene->Find("Winch One/Head"));
  EXPECT_FALSE(s->Others[2]);
  ASSERT_TRUE(s->Tuning);
  EXPECT_EQ(s->Tuning->Turns, 3);
  EXPECT_EQ(s->Mask.value, (1u << 6) | (1u << 7));

  SceneObject* w = scene->Find("Winch One");
  ASSERT_NE(w, nullptr);
  // In "set", the part before the colon is a path inside the template. An empty path, as in
  // ":Spinner", means the template's root object.
  EXPECT_FLOAT_EQ(w->GetComponent<Spinner>()->Speed, 3.0f);
  EXPECT_EQ(w->GetComponent<Spinner>()->Target.Get(), &scene->Find("Winch One/Head")->GetTransform());
  EXPECT_EQ(scene->Find("Winch One/Head")->GetComponent<Marker>()->Label, "first head");
  EXPECT_FALSE(scene->Find("B")->ActiveSelf());
  // Staged, not live: no creation hooks yet.
  EXPECT_TRUE(awakes.empty());
}

TEST_F(DataFixture, RejectsBadFilesWholeWithFilePointerAndReason) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"kind": "Nope"}]}]})",
       "level.json: /objects/0/components/0/kind: unknown component kind \"Nope\""},
      {R"({"objects": [{"name": "A", "components": [{"kind": "Spinner", "Sped": 1}]}]})",
       "level.json: /objects/0/components/0/Sped: unknown field \"Sped\" of Spinner"},
      {R"({"objects": [{"name": "A", "components": [{"kind": "Spinner", "Speed": 9}]}]})",
       "level.json: /objects/0/components/0/Speed: value 9 is outside the range"},
      {R"({"objects": [{"name": "A", "components": [{"kind": "Spinner", "Speed": "fast"}]}]})",
       "/objects/0/components/0/Speed: expected a number, found a string"},
      {R"({"objects": [{"name": "A", "components": [{"kind": "Spinner", "Target": {"$ref": "ghost"}}]}]})",
       "/objects/0/components/0/Target: reference \"ghost\" names no object of this file"},
      {R"({"objects": [{"name": "A", "components": [{"kind": "Spinner", "Mark": {"$ref": "A"}}]}]})",
       "/objects/0/components/0/Mark: object \"A\" has no component of the referenced kind"},
      {R"({"objects": [{"name": "A", "components": [{"kind": "Spinner", "Hand": "Middle"}]}]})",
       "/objects/0/components/0/Hand: unknown value \"Middle\" (expected one of Left, Right)"},
      {R"({"objects": [{"name": "A", "components": [{"kind": "Spinner", "Tuning": "tuning/missing.json"}]}]})",
       "/objects/0/components/0/Tuning: asset file \"tuning/missing.json\" cannot be read"},
      {R"({"objects": [{"template": "Missing"}]})", "/objects/0/template: object template \"Missing\" not found"},
      {R"({"objects": [{"template": "Winch", "set": {"Head:Spinner": {}}}]})",
       "/objects/0/set/Head:Spinner: object \"Head\" has no Spinner"},
      {R"({"objects": [{"id": "x", "name": "A"}, {"id": "x", "name": "B"}]})",
       "/objects/1/id: id \"x\" is used twice in this file"},
      {R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})", "/objects/0/positon: unknown object key"},
      {R"({"objects": [{"name": "A", "position": [0, 0]}]})", "/objects/0/position: expected a list of 3 numbers"},
      {R"({"objects": [{"name": "A"}], "extra": 1})", "level.json: /extra: unknown scene key"},
      {R"({"idea": 3, "objects": [{"name": "A"}]})", "level.json: /idea: expected a string"},
      {R"({"objects": [)", "level.json: /: not valid JSON"},
  };
  // EXPECT is used in this loop, so one failing case does not hide the rest.
  for (const Case& c : cases) {
    std::string error;
    Scene* scene = nullptr;
    EXPECT_FALSE(Load(c.text, error, scene)) << c.text;
    // Matched as a substring, which is why some expected messages leave out the file name or the
    // end of the text.
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error << "\nwanted: " << c.message;
    // Matters most where an earlier object was fine, as with the repeated id: object A must not
    // remain after B is refused.
    EXPECT_TRUE(scene->Roots().empty()) << "nothing half-loaded stays: " << c.text;
  }
}

TEST_F(DataFixture, ErrorsInsideATemplateNameTheTemplateFile) {
  std::string error;
  Scene* scene = nullptr;
  EXPECT_FALSE(Load(R"({"objects": [{"template": "Winch", "set": {":Spinner": {"Speed": -1}}}]})", error, scene));
  // A bad override is reported at its place under "set" in the level text, since that is where the
  // author wrote the -1.
  EXPECT_NE(error.find("/objects/0/set/:Spinner/Speed: value -1 is outside the range"), std::string::npos) << error;
}

TEST_F(DataFixture, InstantiateRunsCreationHooksInsideTheCall) {
  engine.Scenes().CreateScene("live");
  auto* parent = SceneObject::Create("Parent");
  SceneObject* w = Instantiate("Winch", &parent->GetTransform());
  ASSERT_NE(w, nullptr);
  // No frame has been stepped yet, so the hook must have run before Instantiate returned.
  EXPECT_EQ(awakes, (std::vector<std::string>{"Awake head"}));
  EXPECT_EQ(w->GetTransform().Parent(), &parent->GetTransform());
  EXPECT_EQ(w->GetComponent<Spinner>()->Target.Get(), w->GetTransform().Find("Head"));

  LogCapture capture;
  std::string error;
  EXPECT_EQ(InstantiateText(R"({"name": "X", "components": [{"kind": "Marker", "Label": 5}]})", nullptr, &error), nullptr);
  EXPECT_NE(error.find("/components/0/Label: expected a string"), std::string::npos) << error;
  // Still the one entry from the Winch: the marker in the refused text never woke.
  EXPECT_EQ(awakes.size(), 1u);
}

TEST_F(DataFixture, LoadedSceneWakesWhenActivated) {
  engine.Scenes().SetLoader([](Scene& scene, const std::string&, std::string& error) {
    return LoadSceneText(scene, R"({"objects": [{"name": "M", "components": [{"kind": "Marker", "Label": "m"}]},
                                                {"name": "Off", "active": false, "components": [{"kind": "Marker", "Label": "off"}]}]})",
                         "s.json", error);
  });
  engine.Scenes().SetBuildList({"s.json"});
  // The test takes LoadScene as a request; the scene is expected to be live once LoadPendingScene
  // has returned true.
  engine.Scenes().LoadScene(0);
  ASSERT_TRUE(engine.LoadPendingScene());
  // The marker on the inactive object "Off" must not wake, so a single entry is left.
  EXPECT_EQ(awakes, (std::vector<std::string>{"Awake m"}));
}
