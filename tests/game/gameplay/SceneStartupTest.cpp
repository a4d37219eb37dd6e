// A level-like scene file with a framework-only system object: what its components receive and the
// order in which they start.

#include <gmock/gmock.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/framework/WaitSystem.h"
#include "game/gameplay/RegisterConfigKinds.h"
#include "game/gameplay/SystemConfigs.h"

namespace game::gameplay {
namespace {

using ::testing::ElementsAre;
using namespace game::framework;

// Holds the running test's local vector. While it is null, Note drops its text, so a probe can run
// its steps with no recorder in place.
std::vector<std::string>* gLines = nullptr;
void Note(const std::string& s) {
  if (gLines) gLines->push_back(s);
}

class ScoreService : public engine::Component {};
class CuffPart : public engine::Component {};

// Writes one line per start step, its object's name plus ".1", ".2" or ".3", so that a single list
// shows how the steps of several objects interleave.
class SceneProbe : public InjectedMono {
 public:
  engine::Ref<ScoreService> _score;
  engine::Ref<CuffPart> _cuff;
  std::vector<engine::Ref<CuffPart>> _cuffs;
  std::vector<engine::Ref<SceneProbe>> _all;
  float delayAtStart = -1.0f;

  // The lookups differ in reach, as the test below checks: the single GetChild accepts a part on
  // an inactive child, while the vector form leaves it out, and Find gathers only the two probes
  // on active objects. Sub ties OnFinish to the bus without a call in any start step.
  static void Describe(engine::data::Kind<SceneProbe>& k) {
    Injection(k)
        .In("_score", &SceneProbe::_score)
        .GetChild("_cuff", &SceneProbe::_cuff)
        .GetChild("_cuffs", &SceneProbe::_cuffs)
        .Find("_all", &SceneProbe::_all)
        .Sub<&SceneProbe::OnFinish>("OnFinish");
  }
  void OnSyncStart() override {
    Note(Name() + ".1");
    // Read at the moment of use, through the holder.
    delayAtStart = InjectedMono::SystemConfigs->GeneralConfigs->CheckPositionDelay;
  }
  void OnSyncAfterStart() override { Note(Name() + ".2"); }
  // The part before the wait runs in the same pass as the step before it, so "Left.3" comes ahead
  // of "Right.2". Only ".3end" is put off, by 0.05 s, which is about three frames of 1/60 s.
  engine::Task OnSyncLastCallRoutine() override {
    Note(Name() + ".3");
    co_await engine::WaitSeconds(0.05);
    Note(Name() + ".3end");
  }

 private:
  void OnFinish(const FinishSignal& s) { Note(Name() + (s.IsWin ? " won" : " lost")); }
};

TEST(SceneStartupTest, SceneFileComponentsAreInjectedAndStartInCreationOrder) {
  std::vector<std::string> lines;
  gLines = &lines;
  engine::Engine engine;
  RegisterConfigKinds();
  auto& registry = engine::data::ComponentRegistry::Instance();
  registry.Add<ScoreService>("ScoreService");
  registry.Add<CuffPart>("CuffPart");
  registry.Add<SceneProbe, InjectedMono>("SceneProbe");
  // The test scenes' folder stands in for the assets folder: its templates are found there.
  engine::data::Assets::SetRoot(ROPEPOSE_SOURCE_DIR "/tests/scenes");
  engine::data::InstallSceneLoader();
  engine.Scenes().SetBuildList({ROPEPOSE_SOURCE_DIR "/tests/scenes/framework_startup.json"});
  engine.Scenes().LoadScene(0);
  // Brings the queued scene in without running a frame, which is what lets the checks below see
  // filled fields while no start step has been noted.
  ASSERT_TRUE(engine.LoadPendingScene());

  engine::Scene* scene = engine.Scenes().GetActiveScene();
  auto* left = scene->Find("Left")->GetComponent<SceneProbe>();
  auto* right = scene->Find("Right")->GetComponent<SceneProbe>();
  auto* dormant = scene->Find("Dormant")->GetComponent<SceneProbe>();
  engine::SceneObject* system = scene->Find("System");
  ASSERT_TRUE(left && right && dormant && system);
  MonoDI* di = system->GetComponent<MonoDI>();
  ASSERT_EQ(MonoDI::Instance(), di);

  // Fields are in place at creation, before any step.
  EXPECT_TRUE(lines.empty());
  for (SceneProbe* p : {left, right}) {
    EXPECT_EQ(p->SignalBus.Get(), &di->Bus());
    EXPECT_EQ(p->WaitSystem.Get(), system->GetComponent<framework::WaitSystem>());
    EXPECT_EQ(p->InjectedMono::SystemConfigs.Get(), system->GetComponent<SystemConfigs>());
    EXPECT_EQ(p->_score.Get(), scene->Find("System/Services")->GetComponent<ScoreService>());
    EXPECT_EQ(p->_all.size(), 2u);  // the dormant probe is on an inactive object
  }
  EXPECT_EQ(left->_cuff.Get(), scene->Find("Left/Cuff")->GetComponent<CuffPart>());  // inactive child, single field
  EXPECT_TRUE(left->_cuffs.empty());                                                   // but not in the array
  EXPECT_EQ(right->_cuff.Get(), right->GetComponent<CuffPart>());
  EXPECT_EQ(dormant->SignalBus.Get(), nullptr);  // never created: not registered

  for (int i = 0; i < 10; ++i) engine.Frame(1.0f / 60.0f);
  // Step 1 finishes for both probes before step 2 begins for either, so step 2 may rely on what
  // another object set up in step 1. Ten frames last about 0.17 s, enough for both 0.05 s waits to
  // end.
  EXPECT_THAT(lines, ElementsAre("Left.1", "Right.1", "Left.2", "Left.3", "Right.2", "Right.3", "Left.3end", "Right.3end"));
  EXPECT_EQ(left->delayAtStart, 2.5f);
  EXPECT_EQ(system->GetComponent<SystemConfigs>()->GeneralConfigs->MaxRopeStrain, 2.0f);
  EXPECT_EQ(system->GetComponent<SystemConfigs>()->AnimationConfigs->ClickSpeed, 3.0f);

  lines.clear();
  di->Bus().Fire(FinishSignal(true, 22, true));
  // Fire calls its subscribers before it returns, so no frame is needed here. The dormant probe
  // adds no line.
  EXPECT_THAT(lines, ElementsAre("Left won", "Right won"));
  // The vector is local to this test, so the global must let go of it before it is destroyed.
  gLines = nullptr;
}

}  // namespace
}  // namespace game::gameplay
