/*
 * Runs the settings panel inside a real engine and checks each switch from its stored value to
 * what the player sees, hears or feels. The fixture owns a temporary data folder and an engine on
 * it; a test loads one embedded scene, acts by clicks, handler calls or bus signals, then reads
 * the stored settings, the active flags of the controls and the recorded platform events. Engine
 * and scene must exist before a click, a signal or a handler call. Tests of persistence destroy
 * the engine and build another on the same folder, so that only what was stored there can carry a
 * choice over.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/SceneFile.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "engine/ui/RegisterKinds.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/services/HapticHandler.h"
#include "game/services/RegisterKinds.h"
#include "game/services/SettingsHandler.h"
#include "game/services/SoundHandler.h"
#include "game/util/AccessibilitySettings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "tests/engine/platform/TempDataDir.h"

using namespace game::services;
using engine::platform::EventRecorder;

namespace {

// A level screen with the settings panel in the middle (300 x 300 pixels on a 540 x 960 screen).
const char* kScene = R"({"name": "settings", "objects": [
  {"id": "system", "name": "System", "components": [
    {"kind": "MonoDI"}, {"kind": "WaitSystem"}, {"kind": "AnalyticsHandler"}, {"kind": "MoneySystem"}]},
  {"id": "canvas", "name": "Canvas", "components": [{"kind": "RectTransform"}, {"kind": "Canvas"}, {"kind": "EventSystem"}],
   "children": [
    {"name": "PlayRoot", "components": [{"kind": "RectTransform"}]},
    {"name": "View", "components": [{"kind": "RectTransform", "SizeDelta": [600, 600]}, {"kind": "Image"}], "children": [
      {"name": "HapticOn", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100]}, {"kind": "Image"}]},
      {"name": "HapticOff", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100]}, {"kind": "Image"}]},
      {"name": "SoundOn", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100], "AnchoredPosition": [0, -200]},
        {"kind": "Image"}, {"kind": "Button"}]},
      {"name": "SoundOff", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100], "AnchoredPosition": [0, -200]},
        {"kind": "Image"}, {"kind": "Button"}]},
      {"name": "MusicOn", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100], "AnchoredPosition": [-200, 200]},
        {"kind": "Image"}, {"kind": "Button"}]},
      {"name": "MusicOff", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100], "AnchoredPosition": [-200, 200]},
        {"kind": "Image"}, {"kind": "Button"}]},
      {"name": "TextStep", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100], "AnchoredPosition": [0, 200]},
        {"kind": "Image"}, {"kind": "Button"}], "children": [
        {"name": "Caption", "components": [{"kind": "RectTransform"}, {"kind": "Text", "Text": "?"}]}]},
      {"name": "MotionOn", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100], "AnchoredPosition": [200, 200]},
        {"kind": "Image"}, {"kind": "Button"}]},
      {"name": "MotionOff", "components": [{"kind": "RectTransform", "SizeDelta": [200, 100], "AnchoredPosition": [200, 200]},
        {"kind": "Image"}, {"kind": "Button"}]}]}]},
  {"name": "Settings", "components": [{"kind": "SettingsHandler",
    "_url": "https://example.org/privacy",
    "_view": {"$ref": "canvas/View"}, "_root": {"$ref": "canvas/PlayRoot"},
    "_hapticOn": {"$ref": "canvas/View/HapticOn"}, "_hapticOff": {"$ref": "canvas/View/HapticOff"},
    "_soundOn": {"$ref": "canvas/View/SoundOn"}, "_soundOff": {"$ref": "canvas/View/SoundOff"},
    "_musicOn": {"$ref": "canvas/View/MusicOn"}, "_musicOff": {"$ref": "canvas/View/MusicOff"},
    "_motionOn": {"$ref": "canvas/View/MotionOn"}, "_motionOff": {"$ref": "canvas/View/MotionOff"},
    "_textSizeButton": {"$ref": "canvas/View/TextStep"}, "_textSizeText": {"$ref": "canvas/View/TextStep/Caption"}}]}]})";

// Pixel positions on the 540 x 960 screen at an interface size of 100 %, where a canvas unit is
// half a pixel. The 600-unit panel then spans x 120 to 420 and y 330 to 630, and this point is its
// centre.
const glm::vec2 kOnPanel{270.0f, 480.0f};
const glm::vec2 kPanelEdge{400.0f, 600.0f};
// Left of x = 120 and below y = 330, so clear of the panel.
const glm::vec2 kOutside{20.0f, 20.0f};
// The sound controls sit 200 units below the centre: 480 - 200 * 0.5 = 380. This holds at 100 %
// only; a test that changes the interface size must work the position out anew, as TopRow does.
const glm::vec2 kSoundSwitch{270.0f, 380.0f};  // below the haptics switch
// The top row of the panel (music, text size, reduced motion) 200 canvas units above its centre
// and 200 to either side, in pixels at an interface size of `percent`.
glm::vec2 TopRow(int column, int percent) {
  // Pixels per canvas unit: 0.5 at 100 %, 0.625 at 125 %, 0.75 at 150 %. TopRow(-1, 150) is
  // therefore (270 - 150, 480 + 150) = (120, 630).
  const float pixels = 0.5f * static_cast<float>(percent) / 100.0f;  // 540 x 960 against 1080 x 1920
  return {270.0f + 200.0f * pixels * static_cast<float>(column), 480.0f + 200.0f * pixels};
}
const std::filesystem::path kSounds = std::filesystem::path(ROPEPOSE_SOURCE_DIR) / "assets" / "sounds";

// Each test gets a new fixture, so stored settings and recorded events start from an empty folder.
// Only a test that rebuilds the engine itself sees what an earlier run left.
class SettingsTest : public ::testing::Test {
 protected:
  // The kinds must be registered before Load, because the scene text names its components by kind.
  SettingsTest() : engine(std::make_unique<engine::Engine>(engine::EngineConfig{dir.Path()})) {
    engine::ui::RegisterKinds();
    RegisterKinds();
    engine::platform::Platform::Reset();
  }
  // The body runs before the members are destroyed, so the platform is reset while the engine and
  // its folder still exist.
  ~SettingsTest() override { engine::platform::Platform::Reset(); }

  // Puts the embedded scene in place and refreshes `settings`; it may be called again on the same
  // engine or on a new one. A failed ASSERT here leaves only this helper, and the calling test
  // goes on.
  void Load() {
    engine->Scenes().SetBuildList({"settings"});
    // The requested name is ignored: whatever the build list asks for, the loader parses kScene.
    engine->Scenes().SetLoader([](engine::Scene& scene, const std::string&, std::string& error) {
      return engine::data::LoadSceneText(scene, kScene, "settings.json", error);
    });
    // This only asks for the scene; LoadPendingScene does the loading, and one frame runs before
    // anything looks at the result.
    engine->Scenes().LoadScene(0);
    ASSERT_TRUE(engine->LoadPendingScene());
    Step();
    settings = engine->Scenes().GetActiveScene()->FindFirst<SettingsHandler>();
    ASSERT_NE(settings, nullptr);
  }
  void Step() { engine->Frame(1.0f / 60); }
  // Reads the object's own flag, not that of its parents. A control can therefore count as shown
  // while the panel around it is closed, which lets the tests check the switches without opening
  // the view.
  bool Shown(const char* path) { return engine->Scenes().GetActiveScene()->Find(path)->ActiveSelf(); }
  // The total recorded in the data folder so far, not the number since the last call. Tests that
  // pulse more than once compare against an earlier count.
  size_t Pulses() { return EventRecorder::ReadAll("haptics.jsonl").size(); }
  // Press and release go into separate frames, so the interface sees a button held down and then
  // let go, as from a real finger.
  void Click(glm::vec2 p) {
    engine->GetInput().QueuePress(p);
    Step();
    engine->GetInput().QueueRelease(p);
    Step();
  }
  // Valid only after Load, as the MonoDI is a component of the scene's System object.
  game::framework::SignalBus& Bus() { return game::framework::MonoDI::Instance()->Bus(); }

  // Declared before the engine on purpose: members are built in this order and destroyed in
  // reverse, so the folder is there for the engine's whole life.
  platformtest::TempDataDir dir;
  std::unique_ptr<engine::Engine> engine;
  // Belongs to the loaded scene, not to the fixture. It must not be used between engine.reset()
  // and the next Load.
  SettingsHandler* settings = nullptr;
};

// The stored number is the reverse of the switch: exactly 1 means off, while 0, a missing key and
// any other number mean on.
TEST_F(SettingsTest, StoredSwitchTable) {
  struct Case {
    std::optional<int> stored;
    bool on;
  } cases[] = {{std::nullopt, true}, {0, true}, {1, false}, {2, true}, {-1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
    for (const char* key : {"Haptic", "Sound", "Music"}) {
      // Deleting the key keeps the "absent" row true to its name wherever it stands in the table,
      // since all rows share one engine and one store.
      if (c.stored) engine->GetSettings().SetInt(key, *c.stored);
      else engine->GetSettings().DeleteKey(key);
    }
    Load();
    // Earlier rows have already left pulses in the same folder, so only the difference counts.
    size_t before = Pulses();
    EXPECT_EQ(SettingsHandler::IsHaptic(), c.on);
    EXPECT_EQ(Shown("Canvas/View/HapticOff"), c.on);  // the control that switches haptics off
    EXPECT_EQ(Shown("Canvas/View/HapticOn"), !c.on);
    HapticHandler::SmallHaptic();
    EXPECT_EQ(Pulses() - before, c.on ? 1u : 0u);
    EXPECT_EQ(SettingsHandler::IsSound(), c.on);
    EXPECT_EQ(Shown("Canvas/View/SoundOff"), c.on);
    EXPECT_EQ(Shown("Canvas/View/SoundOn"), !c.on);
    EXPECT_EQ(SettingsHandler::IsMusic(), c.on);
    EXPECT_EQ(Shown("Canvas/View/MusicOff"), c.on);
    EXPECT_EQ(Shown("Canvas/View/MusicOn"), !c.on);
  }
}

// The interface size as stored: a step is read as it is, anything else (an edited or damaged
// store) goes to the nearest step in range, which is stored, with a warning.
TEST_F(SettingsTest, StoredTextSizeIsReadOntoItsSteps) {
  struct Case {
    std::optional<int> stored;
    int read;
    // Nearest step by distance: 130 is 5 from 125 and 20 from 150, so it reads 125; 140 is 10 from
    // 150 and 15 from 125, so it reads 150; 112 is 12 from 100 and 13 from 125, so it reads 100.
    // Values beyond either end stop at 100 or 150.
    bool warned;
  } cases[] = {{std::nullopt, 100, false}, {100, 100, false}, {125, 125, false}, {150, 150, false}, {130, 125, true},
               {140, 150, true},           {1000, 150, true}, {-7, 100, true},   {0, 100, true},    {112, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
    if (c.stored) engine->GetSettings().SetInt("TextSize", *c.stored);
    else engine->GetSettings().DeleteKey("TextSize");
    // Made before Load so that a warning given while loading is caught, and made anew for each row
    // so that one row's warning can't satisfy the next.
    engine::LogCapture log;
    Load();
    EXPECT_EQ(game::util::AccessibilitySettings::TextSize(), c.read);
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "TextSize"), c.warned);
    // The corrected value must replace the damaged one in the store. An absent key has nothing to
    // correct, so that row isn't checked here.
    if (c.stored) EXPECT_EQ(engine->GetSettings().GetInt("TextSize"), c.read);
    EXPECT_FLOAT_EQ(engine::ui::Canvas::InterfaceScale(), c.read / 100.0f);
    EXPECT_EQ(engine->Scenes().GetActiveScene()->Find("Canvas/View/TextStep/Caption")->GetComponent<engine::ui::Text>()->GetText(),
              std::to_string(c.read) + " %");
  }
}

// Music, interface size and reduced motion switched through their controls on the panel, and
// read back by a later run on the same data folder. Each click lands where the control is at the
// interface size of that moment: the panel is laid out again at every size.
TEST_F(SettingsTest, MusicTextSizeAndReducedMotionAreStoredAndReadBack) {
  using game::util::AccessibilitySettings;
  Load();
  settings->OpenView();
  EXPECT_EQ(AccessibilitySettings::TextSize(), 100);
  EXPECT_TRUE(SettingsHandler::IsMusic());
  EXPECT_FALSE(AccessibilitySettings::IsReducedMotion());
  EXPECT_TRUE(Shown("Canvas/View/MotionOn"));

  // Each click moves one step on, 100 to 125 to 150, and the next click has to aim with the new
  // size.
  Click(TopRow(0, 100));
  EXPECT_EQ(engine->GetSettings().GetInt("TextSize"), 125);
  EXPECT_FLOAT_EQ(engine::ui::Canvas::InterfaceScale(), 1.25f);
  Click(TopRow(0, 125));
  EXPECT_EQ(engine->GetSettings().GetInt("TextSize"), 150);
  // At 150 % the button is centred on y = 630 and is 75 pixels high, so its lower edge is at
  // 592.5. The old position, y = 580, misses it but still lies on the panel, which stays open.
  Click(TopRow(0, 100));  // where the button was at 100 %: it has moved out from the centre
  EXPECT_EQ(engine->GetSettings().GetInt("TextSize"), 150);
  Click(TopRow(-1, 150));  // music off
  Click(TopRow(1, 150));   // reduced motion on
  // The two keys run opposite ways: 1 under "Music" means off, 1 under "ReducedMotion" means on.
  EXPECT_EQ(engine->GetSettings().GetInt("Music"), 1);
  EXPECT_EQ(engine->GetSettings().GetInt("ReducedMotion"), 1);
  EXPECT_TRUE(settings->IsOpen());

  // The old engine goes first; assigning straight away would build the second one while the first
  // still lived.
  engine.reset();
  engine = std::make_unique<engine::Engine>(engine::EngineConfig{dir.Path()});
  Load();
  settings->OpenView();
  EXPECT_EQ(AccessibilitySettings::TextSize(), 150);
  EXPECT_FLOAT_EQ(engine::ui::Canvas::InterfaceScale(), 1.5f);
  EXPECT_FALSE(SettingsHandler::IsMusic());
  EXPECT_TRUE(Shown("Canvas/View/MusicOn"));
  EXPECT_TRUE(AccessibilitySettings::IsReducedMotion());
  EXPECT_TRUE(Shown("Canvas/View/MotionOff"));
  EXPECT_FALSE(Shown("Canvas/View/MotionOn"));
  EXPECT_EQ(engine->Scenes().GetActiveScene()->Find("Canvas/View/TextStep/Caption")->GetComponent<engine::ui::Text>()->GetText(),
            "150 %");

  // From 150 the step wraps to 100, so the two clicks after it aim with 100 %.
  Click(TopRow(0, 150));  // round to the smallest again
  Click(TopRow(-1, 100));
  Click(TopRow(1, 100));
  EXPECT_EQ(engine->GetSettings().GetInt("TextSize"), 100);
  EXPECT_EQ(engine->GetSettings().GetInt("Music"), 0);
  EXPECT_EQ(engine->GetSettings().GetInt("ReducedMotion"), 0);
  EXPECT_TRUE(SettingsHandler::IsHaptic() && SettingsHandler::IsSound()) << "the other switches are apart";
}

// The sound switch through its controls on the panel, heard on SDL's dummy audio device.
TEST_F(SettingsTest, SoundSwitchSilencesTheGameAndOutlivesTheRun) {
  // Must come before the device is opened, since SDL chooses its driver when audio starts.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Local to the test rather than part of the engine, so it lives on across engine.reset() and can
  // be asked about both runs.
  engine::audio::AudioDevice audio;
  std::string error;
  ASSERT_TRUE(audio.Open(kSounds, error)) << error;
  Load();
  settings->OpenView();
  EXPECT_TRUE(SoundHandler::Play(SoundHandler::Tap));
  int hum = SoundHandler::StartWinchLoop();
  EXPECT_GE(hum, 0);

  Click(kSoundSwitch);  // "off"
  EXPECT_EQ(engine->GetSettings().GetInt("Sound"), 1);
  EXPECT_TRUE(Shown("Canvas/View/SoundOn"));
  EXPECT_FALSE(Shown("Canvas/View/SoundOff"));
  EXPECT_EQ(audio.PlayingChannels(), 0) << "switching off silences what was playing";
  EXPECT_FALSE(audio.IsLooping(hum));
  EXPECT_FALSE(SoundHandler::Play(SoundHandler::Tap));
  // -1 stands for no channel: with sound off the loop isn't started at all.
  EXPECT_EQ(SoundHandler::StartWinchLoop(), -1);

  engine.reset();  // a later run on the same data folder
  engine = std::make_unique<engine::Engine>(engine::EngineConfig{dir.Path()});
  Load();
  settings->OpenView();
  EXPECT_FALSE(SettingsHandler::IsSound());
  EXPECT_TRUE(Shown("Canvas/View/SoundOn"));
  // Comparing the count shows that the refused call started nothing, beyond merely returning
  // false.
  std::int64_t before = audio.StartedCount();
  EXPECT_FALSE(SoundHandler::Play(SoundHandler::Win));
  EXPECT_EQ(audio.StartedCount(), before);

  Click(kSoundSwitch);  // "on"
  EXPECT_EQ(engine->GetSettings().GetInt("Sound"), 0);
  EXPECT_TRUE(Shown("Canvas/View/SoundOff"));
  EXPECT_TRUE(SoundHandler::Play(SoundHandler::Win));
  // Exactly one more than before the click, so neither the refused call nor the press on the
  // switch started a sound of its own.
  EXPECT_EQ(audio.StartedCount(), before + 1);
  EXPECT_EQ(SettingsHandler::IsHaptic(), true) << "the two switches are apart";

  // The music has its own switch: sound off leaves it playing, its own switch stops it.
  SoundHandler::UpdateMusic();
  EXPECT_TRUE(audio.IsMusicPlaying());
  settings->OnDisableSound();
  EXPECT_TRUE(audio.IsMusicPlaying());
  settings->OnDisableMusic();
  EXPECT_FALSE(audio.IsMusicPlaying());
  // A further update must not bring the music back while its switch is off.
  SoundHandler::UpdateMusic();
  EXPECT_FALSE(audio.IsMusicPlaying());
  settings->OnEnableMusic();
  // Nothing updates the music in between, so the handler itself brings it back, and does so with
  // the sound switch still off.
  EXPECT_EQ(audio.Music(), SoundHandler::Music);
  unsetenv("SDL_AUDIODRIVER");
}

TEST_F(SettingsTest, SwitchIsStoredAndOutlivesTheRun) {
  Load();
  settings->OnDisableHaptic();
  EXPECT_EQ(engine->GetSettings().GetInt("Haptic"), 1);
  EXPECT_TRUE(Shown("Canvas/View/HapticOn"));
  EXPECT_FALSE(Shown("Canvas/View/HapticOff"));
  HapticHandler::SmallHaptic();
  // The folder is new to this test, so the total itself must be 0; it is still 0 after the second
  // run below and becomes 1 only once haptics are on again.
  EXPECT_EQ(Pulses(), 0u);

  engine.reset();  // a later run on the same data folder
  engine = std::make_unique<engine::Engine>(engine::EngineConfig{dir.Path()});
  Load();
  EXPECT_FALSE(SettingsHandler::IsHaptic());
  EXPECT_TRUE(Shown("Canvas/View/HapticOn"));
  HapticHandler::SmallHaptic();
  EXPECT_EQ(Pulses(), 0u);

  settings->OnEnableHaptic();
  EXPECT_EQ(engine->GetSettings().GetInt("Haptic"), 0);
  EXPECT_TRUE(Shown("Canvas/View/HapticOff"));
  HapticHandler::SmallHaptic();
  EXPECT_EQ(Pulses(), 1u);
}

TEST_F(SettingsTest, PanelClosesOnAReleaseOutsideTheInterface) {
  Load();
  EXPECT_FALSE(Shown("Canvas/View"));
  settings->OpenView();
  EXPECT_TRUE(settings->IsOpen());
  EXPECT_TRUE(Shown("Canvas/View"));

  Click(kOnPanel);  // over the panel's haptics control
  EXPECT_TRUE(settings->IsOpen());
  Click(kPanelEdge);  // over the panel itself
  EXPECT_TRUE(settings->IsOpen());

  // The panel closes on the release, so press and release are queued by hand here to look at the
  // state between them.
  engine->GetInput().QueuePress(kOutside);  // a press alone changes nothing
  Step();
  EXPECT_TRUE(settings->IsOpen());
  engine->GetInput().QueueRelease(kOutside);
  Step();
  EXPECT_FALSE(settings->IsOpen());
  EXPECT_FALSE(Shown("Canvas/View"));

  settings->OpenView();
  settings->OpenView();  // the settings button toggles
  EXPECT_FALSE(settings->IsOpen());
  Click(kOutside);  // closed: a release is no business of the panel
  EXPECT_FALSE(settings->IsOpen());
}

// No frame is run after a signal: the root must change within Fire itself. Both a won and a lost
// finish have to hide it.
TEST_F(SettingsTest, RootIsShownOnlyDuringPlay) {
  Load();
  EXPECT_FALSE(Shown("Canvas/PlayRoot"));
  Bus().Fire(game::framework::OnStartLevel{});
  EXPECT_TRUE(Shown("Canvas/PlayRoot"));
  Bus().Fire(game::framework::FinishSignal{true, 22, true});
  EXPECT_FALSE(Shown("Canvas/PlayRoot"));
  Bus().Fire(game::framework::OnStartLevel{});
  Bus().Fire(game::framework::FinishSignal{false, 0, false});
  EXPECT_FALSE(Shown("Canvas/PlayRoot"));
}

TEST_F(SettingsTest, PrivacyLinkOpensTheConfiguredAddressElseTheAuthoredOne) {
  Load();
  settings->OpenPrivacyPolicy();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next call. That call must pick it up without a reload, which shows that the address is looked
  // up when the link is opened.
  std::ofstream(dir.Path() + "/platform.json") << R"({"privacyPolicyUrl": "https://ropepose.example/privacy"})";
  settings->OpenPrivacyPolicy();
  auto lines = EventRecorder::ReadAll("browser.jsonl");
  // Stops the test if a record is missing, because the lines below index both.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["url"], "https://example.org/privacy");
  EXPECT_EQ(lines[0]["accepted"], true);
  EXPECT_EQ(lines[1]["url"], "https://ropepose.example/privacy");
}

}  // namespace
