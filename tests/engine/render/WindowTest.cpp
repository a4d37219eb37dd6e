/*
 * Feeds SDL events to a real window and checks what reaches the engine's Input. Each test queues
 * events with Push, runs one frame with Step, then reads the state. The button-down and button-up
 * flags belong to a single frame, so they are checked right after the Step that took in the event.
 * The fixture gives every test its own engine, window and data folder, and skips the test where no
 * GL context can be made.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/render/Window.h"

using namespace engine;
using namespace engine::render;

namespace {

class WindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before the window opens, since SDL picks its video driver when video starts. The
    // final 1 overrides a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The process id keeps test processes running at the same time out of each other's folders,
    // and clearing it first removes leftovers that could pass for a new screenshot.
    dataDir = std::filesystem::temp_directory_path() / ("rp_window_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    EngineConfig c;
    c.headless = false;
    c.dataDir = dataDir.string();
    engine = std::make_unique<Engine>(c);
    engine->Scenes().CreateScene("t");
    WindowConfig wc;
    wc.size = {200, 400};
    wc.hidden = true;
    std::string error;
    // Skipping here keeps the test body from running, but TearDown still runs, so Close is also
    // called on a window that did not open.
    if (!window.Open(*engine, wc, error)) GTEST_SKIP() << "no GL context here: " << error;
  }
  void TearDown() override {
    // The window was opened on this engine, so it closes while the engine still exists. The data
    // folder goes last, once nothing can write to it.
    window.Close();
    engine.reset();
    std::filesystem::remove_all(dataDir);
  }
  // SDL copies the event into its queue, so pointing at the by-value parameter is fine and callers
  // can reuse their event.
  void Push(SDL_Event e) { SDL_PushEvent(&e); }
  void Step() {
    engine->Frame(window.BeginFrame());
    window.EndFrame();
  }

  std::filesystem::path dataDir;
  std::unique_ptr<Engine> engine;
  Window window;
};

}  // namespace

TEST_F(WindowInput, MouseAndFirstFingerBecomeThePrimaryPointerWithTheOriginBottomLeft) {
  EXPECT_EQ(engine->ScreenSize(), glm::ivec2(200, 400));
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 30;
  Push(e);
  Step();
  Input& in = engine->GetInput();
  EXPECT_TRUE(in.GetMouseButtonDown());
  // SDL counts y from the top and Input from the bottom: 400 - 30 = 370.
  EXPECT_EQ(in.MousePosition(), glm::vec2(10, 370));
  e.type = SDL_MOUSEBUTTONUP;
  Push(e);
  Step();
  EXPECT_TRUE(in.GetMouseButtonUp());

  // The first finger drives the pointer; a second finger is ignored until the first lifts.
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 7;
  // Finger positions are fractions of the window, measured from the top left: 0.25 * 200 = 50
  // across, and 400 - 0.25 * 400 = 300 up.
  f.tfinger.x = 0.25f;
  f.tfinger.y = 0.25f;
  Push(f);
  SDL_Event g = f;
  g.tfinger.fingerId = 8;
  // Were this finger followed, the pointer would land at x = 180 instead of 50.
  g.tfinger.x = 0.9f;
  Push(g);
  Step();
  EXPECT_TRUE(in.GetMouseButtonDown());
  EXPECT_EQ(in.MousePosition(), glm::vec2(50, 300));
  // The second finger lifts before the first one moves in the same frame, so the move to 0.5 * 200
  // = 100 also shows that the first finger still drives the pointer.
  g.type = SDL_FINGERUP;
  Push(g);
  f.type = SDL_FINGERMOTION;
  f.tfinger.x = 0.5f;
  Push(f);
  Step();
  EXPECT_TRUE(in.GetMouseButton());
  EXPECT_FALSE(in.GetMouseButtonUp()) << "the second finger lifting does not release the pointer";
  EXPECT_EQ(in.MousePosition(), glm::vec2(100, 300));
  f.type = SDL_FINGERUP;
  Push(f);
  Step();
  EXPECT_TRUE(in.GetMouseButtonUp());
}

TEST_F(WindowInput, KeysReachInputF12SavesAScreenshotAndClosingQuits) {
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_F12;
  Push(k);
  Step();
  EXPECT_TRUE(engine->GetInput().GetKeyDown(SDLK_F12));
  bool found = false;
  // Looks for a .png whose name starts with "screenshot-"; rfind with position 0 matches only at
  // the start.
  for (auto& entry : std::filesystem::directory_iterator(dataDir))
    found |= entry.path().extension() == ".png" && entry.path().filename().string().rfind("screenshot-", 0) == 0;
  EXPECT_TRUE(found) << "F12 writes a screenshot into the data folder";
  k.key.keysym.sym = SDLK_F1;
  Push(k);
  Step();
  EXPECT_TRUE(window.showFrameRate);

  // Checked before the quit event, so that neither key press can be what asked to quit.
  EXPECT_FALSE(engine->QuitRequested());
  SDL_Event q{};
  q.type = SDL_QUIT;
  Push(q);
  Step();
  EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(WindowInput, GoingAwayReleasesThePointerWithoutAClickAndComingBackIsReported) {
  // A shown window (the offscreen driver has no display either way) follows focus and visibility.
  window.Close();
  WindowConfig wc;
  wc.size = {200, 400};
  std::string error;
  if (!window.Open(*engine, wc, error)) GTEST_SKIP() << "no GL context here: " << error;
  // Takes in the events that opening a shown window queues, so they do not mix with the first
  // case.
  Step();
  struct Case {
    Uint8 away, back;
  };
  for (Case c : {Case{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                 Case{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                 Case{SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}}) {
    SCOPED_TRACE(static_cast<int>(c.away));
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 20;
    press.button.y = 20;
    Push(press);
    Step();
    const Input& in = engine->GetInput();
    ASSERT_TRUE(in.GetMouseButton());
    SDL_Event away{};
    away.type = SDL_WINDOWEVENT;
    away.window.event = c.away;
    Push(away);
    // No button-up event was pushed, so the release seen below comes from going away alone. It
    // arrives in the same frame as FocusLostThisFrame, which is how a reader tells it from a real
    // click.
    Step();
    EXPECT_FALSE(in.HasFocus());
    EXPECT_TRUE(in.GetMouseButtonUp()) << "the held pointer is let go";
    EXPECT_TRUE(in.FocusLostThisFrame()) << "so that no button takes it for a click";
    EXPECT_FALSE(in.GetMouseButton());
    // A frame without events: focus must stay lost until a return event comes.
    Step();
    EXPECT_FALSE(in.HasFocus()) << "still away";
    SDL_Event back{};
    back.type = SDL_WINDOWEVENT;
    back.window.event = c.back;
    Push(back);
    Step();
    EXPECT_TRUE(in.HasFocus());
    // Each case ends focused with the pointer up, which is the state the next case starts from.
    EXPECT_FALSE(in.GetMouseButton()) << "coming back presses nothing";
  }
}
