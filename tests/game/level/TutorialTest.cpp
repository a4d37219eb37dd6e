/*
 * Plays the tutorial hand through simulated frames and queued input, checking where it is on
 * screen, whether it is active, how wide its ring is and what the settings store. The start signal
 * brings up a drag demonstration from the head to the limb; the first press ends it; attaching a
 * rope brings up a hold demonstration at the winch; the press that ends that one stores the flag.
 * Later tests use the cursor directly, or through a separate showcase object that follows the
 * pointer. Expected times are sums of the animation steps, so a changed duration means changing
 * the waits too.
 */
#include "engine/data/SceneFile.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/framework/GamePause.h"
#include "game/level/Cursor.h"
#include "game/level/CursorHandler.h"
#include "game/level/TutorialPoints.h"
#include "game/level/TutorialUi.h"
#include "tests/game/level/LevelFixture.h"

using namespace leveltest;

namespace {

// The tutorial's canvas in screen pixels, with the hand hidden as the level authors it.
constexpr const char* kTutorialCanvas = R"({"name": "Tutorial", "components": [
    {"kind": "Canvas", "ScaleMode": "ConstantPixelSize"},
    {"kind": "TutorialUi", "_cursor": {"$ref": "hand"}}],
  "children": [{"id": "hand", "name": "Hand", "active": false, "components": [
      {"kind": "RectTransform", "SizeDelta": [120, 120]},
      {"kind": "Cursor", "_hand": {"$ref": "hand/Picture"}, "_ring": {"$ref": "hand/Ring"}}],
    "children": [
      {"name": "Ring", "components": [{"kind": "RectTransform", "SizeDelta": [80, 80]}, {"kind": "Image"}]},
      {"name": "Picture", "components": [{"kind": "RectTransform"}, {"kind": "Image"}]}]}]})";

// Build must run before the pointers below are used. The tutorial points stay null in a level
// built without teaching.
class TutorialTest : public LevelFixture {
 protected:
  game::level::TutorialPoints* points = nullptr;
  engine::SceneObject* hand = nullptr;
  game::level::Cursor* cursor = nullptr;
  engine::SceneObject* winch = nullptr;
  engine::SceneObject* head = nullptr;
  engine::SceneObject* limb = nullptr;

  // A level, with or without tutorial points; the tutorial's canvas comes with the level.
  void Build(bool teaching, float idleAgain = 0.0f) {
    // The system object comes first, then the targets and the canvas, and Begin runs the start-up
    // frame once all of them exist.
    MakeSystem();
    winch = engine::SceneObject::Create("Winch");
    // The three targets stand at different places, so the hand's position on screen tells which of
    // them it is pointing at.
    winch->GetTransform().SetPosition({2, 3, 0});
    head = engine::SceneObject::Create("Head");
    head->GetTransform().SetPosition({2, 2, 0});
    limb = engine::SceneObject::Create("Limb");
    limb->GetTransform().SetPosition({0, 1, 0});
    if (teaching) {
      points = engine::SceneObject::Create("TutorialPoints")->AddComponent<game::level::TutorialPoints>();
      points->ButtonPoint = &winch->GetTransform();
      points->StartPoint = &head->GetTransform();
      points->EndPointPoint = &limb->GetTransform();
    }
    std::string error;
    std::string text = kTutorialCanvas;
    if (idleAgain > 0.0f) {
      const std::string authored = R"("_cursor": {"$ref": "hand"})";
      // Adds the idle time after the cursor reference by searching for that exact piece of text.
      // If the spacing in the canvas text changes, the search finds nothing and the replace call
      // throws.
      text.replace(text.find(authored), authored.size(), authored + ", \"_idleAgain\": " + std::to_string(idleAgain));
    }
    auto* canvas = engine::data::InstantiateText(text, nullptr, &error);
    // Fatal assertions need a function that returns void, which is why Build reports nothing to
    // its caller.
    ASSERT_NE(canvas, nullptr) << error;
    engine::Transform* handAt = canvas->GetTransform().Find("Hand");
    ASSERT_NE(handAt, nullptr);
    hand = &handAt->Owner();
    cursor = hand->GetComponent<game::level::Cursor>();
    // The pose check is left out: with no characters here it would win the level on the start
    // signal.
    Begin(false);
  }

  // Projects a world object to pixels, so that it can be compared directly with the hand, whose
  // canvas already works in pixels.
  glm::vec2 Screen(engine::SceneObject* o) { return glm::vec2(camera->WorldToScreenPoint(o->GetTransform().Position())); }
  glm::vec2 HandAt() { return glm::vec2(hand->GetTransform().Position()); }
  // Press and release go into separate frames, so the button is seen held for one frame. The call
  // takes two frames in all.
  void Press() {
    engine.GetInput().QueuePress({10, 10});
    Frames(1);
    engine.GetInput().QueueRelease({10, 10});
    Frames(1);
  }
  // Tells a flag that was never written (no value) from one stored as 0.
  std::optional<int> Stored() {
    if (!engine.GetSettings().HasKey("Tutorial")) return std::nullopt;
    return engine.GetSettings().GetInt("Tutorial");
  }
  // Nothing shows through a whole level, and the flag stays as it was.
  void PlayWithoutTutorial(std::optional<int> flag) {
    StartLevel();
    Frames(2);
    // The attachment would bring up the second demonstration, and the press below would store the
    // flag, so all the tutorial's triggers are tried here.
    Bus().Fire(game::framework::OnAttachRope{});
    Frames(2);
    EXPECT_FALSE(hand->ActiveSelf());
    Press();
    EXPECT_EQ(Stored(), flag);
  }
};

TEST_F(TutorialTest, ShowsBothMovesAndStoresTheFlagAfterTheHold) {
  Build(true);
  EXPECT_FALSE(hand->ActiveSelf());
  StartLevel();
  Frames(1);
  EXPECT_TRUE(hand->ActiveSelf());
  EXPECT_NEAR(glm::distance(HandAt(), Screen(head)), 0.0f, 0.5f);
  // A pause of 0.2 s, a press of 0.5 s, a drag of 2 s and 0.1 s to spare.
  Seconds(0.2f + 0.5f + 2.0f + 0.1f);  // pressed, dragged to the limb
  EXPECT_NEAR(glm::distance(HandAt(), Screen(limb)), 0.0f, 0.5f);

  Press();  // the first press ends the drag demonstration
  EXPECT_FALSE(hand->ActiveSelf());
  // Longer than one whole run of the demonstration, so a loop left running would show itself.
  Seconds(4.0f);
  EXPECT_FALSE(hand->ActiveSelf()) << "the drag demonstration does not come back";
  EXPECT_EQ(Stored(), std::nullopt);

  Bus().Fire(game::framework::OnAttachRope{});
  EXPECT_EQ(Stored(), std::nullopt) << "the attachment itself stores nothing";
  Frames(2);
  EXPECT_TRUE(hand->ActiveSelf());
  EXPECT_NEAR(glm::distance(HandAt(), Screen(winch)), 0.0f, 0.5f);

  Press();
  EXPECT_FALSE(hand->ActiveSelf());
  EXPECT_EQ(Stored(), 1);
  Seconds(4.0f);
  EXPECT_FALSE(hand->ActiveSelf()) << "the hold demonstration does not come back either";
}

// Set to come back: after a few seconds without a press, and when the settings panel closes,
// until the first rope is on.
TEST_F(TutorialTest, TheDragDemonstrationComesBackUntilTheFirstRopeIsOn) {
  // The idle time of 5 s is counted from the press: the hand must be hidden at about 4.5 s and
  // back at about 5.1 s, starting again from the head.
  Build(true, 5.0f);
  StartLevel();
  Frames(1);
  Press();
  EXPECT_FALSE(hand->ActiveSelf());
  Seconds(4.5f);
  EXPECT_FALSE(hand->ActiveSelf()) << "not before the idle time";
  Seconds(0.6f);
  EXPECT_TRUE(hand->ActiveSelf());
  EXPECT_NEAR(glm::distance(HandAt(), Screen(head)), 0.0f, 0.5f);

  Press();  // the menu button
  auto* pause = system->AddComponent<game::framework::GamePause>();
  pause->Set(game::framework::GamePause::Settings, true);
  Frames(2);
  EXPECT_FALSE(hand->ActiveSelf());
  // Only a few frames have passed since the last press, so the hand's return can come only from
  // the panel closing and not from the idle time.
  pause->Set(game::framework::GamePause::Settings, false);
  Frames(2);
  EXPECT_TRUE(hand->ActiveSelf()) << "the panel closed";

  Press();
  Bus().Fire(game::framework::OnAttachRope{});
  Frames(2);
  Press();
  // Longer than the 5 s idle time, which would have brought the drag back had the rope not been
  // attached.
  Seconds(6.0f);
  EXPECT_FALSE(hand->ActiveSelf()) << "a rope is on: the drag has been done";
}

TEST_F(TutorialTest, TheHoldDemonstrationPressesAfterItsPauseAndHoldsForTwoSeconds) {
  Build(true);
  StartLevel();
  Frames(1);
  Press();
  Bus().Fire(game::framework::OnAttachRope{});
  auto ring = [this] { return cursor->Ring()->sizeDelta.x; };
  // Ring widths over the first loop: at rest until the press 0.6 s in, wide while the press is
  // held for 2 s, back at rest after the release.
  struct Sample {
    float at;  // seconds since the attachment
    float width;
  };
  float now = 0.0f;
  // The press begins at 0.6 s and takes 0.5 s to widen the ring, so it is full at 1.1 s. The
  // release comes at 2.6 s, so 2.55 s is still wide and 3.15 s is at rest again.
  for (const Sample& s : {Sample{0.55f, 80.0f}, Sample{1.1f, 120.0f}, Sample{2.55f, 120.0f}, Sample{3.15f, 80.0f}}) {
    // Sample times count from the attachment, so only the gap since the previous sample is played:
    // 0.55 s, 0.55 s, 1.45 s and 0.6 s.
    Seconds(s.at - now);
    now = s.at;
    EXPECT_NEAR(ring(), s.width, 0.5f) << s.at << " s after the attachment";
  }
}

TEST_F(TutorialTest, APressDuringTheDragStopsTheHandWhereItIsAndRestsItsRing) {
  Build(true);
  StartLevel();
  Seconds(0.2f + 0.3f);  // the shown press is widening the ring
  EXPECT_GT(cursor->Ring()->sizeDelta.x, 81.0f);
  // Now 1.7 s in: 0.7 s of pause and press, then 1 s of the 2 s drag.
  Seconds(0.2f + 1.0f);  // half-way through the drag
  const glm::vec2 stoppedAt = HandAt();
  Press();
  EXPECT_FALSE(hand->ActiveSelf());
  EXPECT_NEAR(cursor->Ring()->sizeDelta.x, 80.0f, 1e-3f);
  EXPECT_NEAR(cursor->RingImage()->color.a, 1.0f, 1e-3f);
  // The drag had about 1 s left, so a tween still running would have reached the limb by now.
  Seconds(1.5f);
  // The small allowance covers the hand's movement in the frame in which the press arrives.
  EXPECT_LT(glm::distance(HandAt(), stoppedAt), 2.0f) << "the drag tween is killed, not completed or left running";
  EXPECT_GT(glm::distance(HandAt(), Screen(limb)), 5.0f);
}

TEST_F(TutorialTest, StaysOffOnceSeen) {
  // Stored before the level is built, so the tutorial finds the flag from its first frame on.
  engine.GetSettings().SetInt("Tutorial", 1);
  Build(true);
  PlayWithoutTutorial(1);
}

TEST_F(TutorialTest, StaysOffInLevelsWithoutTutorialPoints) {
  Build(false);
  // The flag must stay unset, so that playing such a level does not use up the tutorial for a
  // later one.
  PlayWithoutTutorial(std::nullopt);
}

TEST_F(TutorialTest, TheRingWidensOnPressAndRestsOnReset) {
  Build(true);
  // The level is not started, so no demonstration drives the cursor and the calls below act on it
  // alone.
  hand->SetActive(true);
  auto* ring = cursor->Ring();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(cursor->StartRing(), glm::vec2(80, 80));

  cursor->ClickDown();
  Seconds(0.5f);
  EXPECT_NEAR(ring->sizeDelta.x, 120.0f, 1e-3f);
  EXPECT_NEAR(cursor->RingImage()->color.a, 0.2f, 1e-3f);

  cursor->ClickUp();
  Seconds(0.1f);  // a release part way: the ring is on its way back
  EXPECT_LT(ring->sizeDelta.x, 120.0f);
  EXPECT_GT(ring->sizeDelta.x, 80.0f);
  // Pressing again while the ring is still shrinking leaves an unfinished animation for the reset
  // to stop.
  cursor->ClickDown();
  Seconds(0.1f);
  cursor->ResetClick();
  Frames(2);
  EXPECT_NEAR(ring->sizeDelta.x, 80.0f, 1e-3f);
  EXPECT_NEAR(cursor->RingImage()->color.a, 1.0f, 1e-3f);
  Seconds(0.5f);  // the killed press animation does not come back
  EXPECT_NEAR(ring->sizeDelta.x, 80.0f, 1e-3f);
}

TEST_F(TutorialTest, TheShowcaseHandFollowsThePointerAndHidesOnSpace) {
  Build(false);
  hand->SetActive(true);
  std::string error;
  ASSERT_NE(engine::data::InstantiateText(R"({"name": "Showcase", "components": [{"kind": "CursorHandler", "_cursor": {"$ref": "hand"}}],
      "children": [{"id": "hand", "name": "Hand", "components": [{"kind": "RectTransform"},
        {"kind": "Cursor", "_ring": {"$ref": "hand/Ring"}}],
        "children": [{"name": "Ring", "components": [{"kind": "RectTransform", "SizeDelta": [80, 80]}, {"kind": "Image"}]}]}]})",
                                          nullptr, &error),
            nullptr)
      << error;
  // Looked up by its path, because the tutorial's canvas has an object named Hand as well.
  engine::SceneObject* showcase = engine.Scenes().GetActiveScene()->Find("Showcase/Hand");
  ASSERT_NE(showcase, nullptr);
  auto* ring = showcase->GetComponent<game::level::Cursor>()->Ring();
  auto key = [&](engine::InputEvent::Type type) { engine.GetInput().Queue({type, {}, game::level::CursorHandler::kSpaceKey}); };

  engine.GetInput().QueuePress({200, 300});
  Frames(1);
  EXPECT_EQ(glm::vec2(showcase->GetTransform().Position()), glm::vec2(200, 300));
  Seconds(0.5f);
  EXPECT_NEAR(ring->sizeDelta.x, 120.0f, 1e-3f);  // the press shows on the ring
  // Released at another place than the press, to show that the hand follows the pointer on release
  // too.
  engine.GetInput().QueueRelease({220, 310});
  Frames(1);
  EXPECT_EQ(glm::vec2(showcase->GetTransform().Position()), glm::vec2(220, 310));

  key(engine::InputEvent::Type::KeyDown);
  Seconds(0.15f);
  const float halfway = showcase->GetTransform().LocalScale().x;
  EXPECT_LT(halfway, 1.0f);
  // Letting go of the key part way must cancel the hiding as well as the shrinking, so the hand is
  // still active afterwards.
  key(engine::InputEvent::Type::KeyUp);  // before the shrink ends: it grows back from here
  Seconds(0.4f);
  EXPECT_TRUE(showcase->ActiveSelf());
  EXPECT_NEAR(showcase->GetTransform().LocalScale().x, 1.0f, 1e-4f);
  key(engine::InputEvent::Type::KeyDown);
  // This time the shrink runs to its end, and only then is the object switched off.
  Seconds(0.4f);
  EXPECT_FALSE(showcase->ActiveSelf());
}

}  // namespace

TEST_F(TutorialTest, TheDragHintOutlivesAStartTapThatFallsIntoOneFrame) {
  Build(true);
  // The tap that starts the level: its press and release in one frame, the start in that frame.
  engine.GetInput().QueuePress({10, 10});
  engine.GetInput().QueueRelease({10, 10});
  Frames(1);
  // Fired before another frame runs, so the tap is as recent as it can be when the tutorial
  // begins. Press would not do here, as it spreads the tap over two frames.
  StartLevel();
  Frames(2);
  EXPECT_TRUE(hand->ActiveSelf()) << "the start tap is not the player's first press";
  Press();
  EXPECT_FALSE(hand->ActiveSelf()) << "the next press still ends the demonstration";
}
