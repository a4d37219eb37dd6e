/*
 * Plays particle bursts through a real engine and checks their number, lifetime, motion, colour
 * and repeatability. The fixture puts one emitter at (1, 2, 3); its tests set fields, call Play,
 * step frames and read Particles(). The seed tests build their own engines so that each run starts
 * from a known generator state, and the last test authors an emitter in scene text.
 */
#include "engine/anim/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/RegisterKinds.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/SceneFile.h"

namespace engine::anim {
namespace {

constexpr float kDt = 1.0f / 60.0f;

class ParticleTest : public ::testing::Test {
 protected:
  ParticleTest() : scene(engine.Scenes().CreateScene("t")) {
    emitterObject = SceneObject::Create("WinParticles", nullptr, &scene);
    emitterObject->GetTransform().SetPosition({1, 2, 3});
    emitter = emitterObject->AddComponent<ParticleSystem>();
  }
  void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }

  // Must stay declared before scene: members are initialised in declaration order, and scene is a
  // reference obtained from this engine.
  Engine engine;
  Scene& scene;
  SceneObject* emitterObject;
  ParticleSystem* emitter;
};

TEST_F(ParticleTest, BurstEmitsItsCountAndDiesAfterItsLifetime) {
  emitter->Count = 40;
  emitter->Lifetime = 1.0f;
  EXPECT_FALSE(emitter->IsPlaying());
  emitter->Play();
  EXPECT_TRUE(emitter->IsPlaying());
  // The burst exists as soon as Play returns, before any frame has run, with every particle still
  // at the emitter's position.
  ASSERT_EQ(emitter->Particles().size(), 40u);
  for (auto& p : emitter->Particles()) EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
  // After 59/60 s the whole burst is still alive. The 60th frame reaches the 1 s lifetime, which
  // removes it and ends playing.
  Frames(59);
  EXPECT_EQ(emitter->Particles().size(), 40u);
  EXPECT_TRUE(emitter->IsPlaying());
  Frames(1);
  EXPECT_TRUE(emitter->Particles().empty());
  EXPECT_FALSE(emitter->IsPlaying());

  // A second Play emits a new burst; MaxParticles caps what lives at once.
  emitter->MaxParticles = 50;
  // Two bursts of 40 would make 80, but the cap holds the total at 50.
  emitter->Play();
  emitter->Play();
  EXPECT_EQ(emitter->Particles().size(), 50u);
  // Passing true also removes the living particles, so the list is empty without another frame.
  emitter->Stop(true);
  EXPECT_TRUE(emitter->Particles().empty());
  EXPECT_FALSE(emitter->IsPlaying());
}

TEST_F(ParticleTest, ParticlesFallUnderGravityAndFadeToTheEndColour) {
  emitter->Count = 5;
  emitter->Lifetime = 2.0f;
  // With no launch speed only gravity acts, so x must stay at 1 whatever the direction and spread.
  emitter->StartSpeed = 0.0f;
  emitter->GravityModifier = 1.0f;
  emitter->StartColor = {1, 0, 0, 1};
  emitter->EndColor = {0, 0, 1, 0};
  emitter->StartSize = 0.2f;
  emitter->EndSize = 0.0f;
  emitter->Play();
  Frames(60);  // one second
  ASSERT_EQ(emitter->Particles().size(), 5u);
  for (auto& p : emitter->Particles()) {
    // Dropped from rest: about g t^2 / 2 below the emitter (semi-implicit steps fall a bit more).
    EXPECT_NEAR(p.position.y, 2.0f - 0.5f * ParticleSystem::kGravity, 0.1f);
    // Sixty steps of kGravity / 60 add up to kGravity in any stepping order, so the speed gets a
    // much tighter tolerance than the position.
    EXPECT_NEAR(p.velocity.y, -ParticleSystem::kGravity, 1e-3f);
    EXPECT_NEAR(p.position.x, 1.0f, 1e-6f);
    // At 1 s of a 2 s lifetime everything is halfway: red goes from 1 to 0.5, blue from 0 to 0.5
    // and size from 0.2 to 0.1.
    EXPECT_NEAR(p.color.r, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.b, 0.5f, 1e-3f);
    EXPECT_NEAR(p.size, 0.1f, 1e-3f);
  }

  // Gravity modifier 0: the particles keep their launch velocity, inside the spread cone.
  emitter->Stop(true);
  // The clearing stop above is needed: the five fallen particles have a second left to live and
  // would fail the checks below.
  emitter->GravityModifier = 0.0f;
  emitter->StartSpeed = 3.0f;
  emitter->SpreadAngle = 20.0f;
  emitter->Direction = {0, 0, 1};
  emitterObject->GetTransform().SetEulerAngles({0, 90, 0});  // local +z is world +x
  emitter->Play();
  Frames(30);
  for (auto& p : emitter->Particles()) {
    glm::vec3 d = p.position - glm::vec3(1, 2, 3);
    // 3 units per second for 30 frames, or 0.5 s, is 1.5 units in whichever direction the particle
    // left. This needs a default speed variation of zero.
    EXPECT_NEAR(glm::length(d), 1.5f, 1e-3f);
    // The x of the unit offset is the cosine of its angle to world +x, the axis of the cone.
    EXPECT_LE(glm::degrees(std::acos(glm::normalize(d).x)), 20.0f + 1e-2f);
  }
}

TEST_F(ParticleTest, DisabledEmitterHoldsItsParticlesStill) {
  emitter->Count = 3;
  emitter->Play();
  Frames(5);
  // A copy, not a reference, so it keeps the old position while the particle moves on.
  auto before = emitter->Particles()[0].position;
  emitter->SetEnabled(false);
  Frames(5);
  EXPECT_EQ(emitter->Particles()[0].position, before);
  emitter->SetEnabled(true);
  Frames(1);
  // Moving again at once shows that the particles were held, not dead.
  EXPECT_NE(emitter->Particles()[0].position, before);
}

std::vector<glm::vec3> RunBurst(uint64_t seed) {
  EngineConfig config;
  config.seed = seed;
  Engine engine(config);
  auto& scene = engine.Scenes().CreateScene("t");
  auto* ps = SceneObject::Create("P", nullptr, &scene)->AddComponent<ParticleSystem>();
  ps->Count = 8;
  // Spread and speed variation let the random draws show in the positions; without them different
  // seeds could give equal results.
  ps->SpreadAngle = 60.0f;
  ps->SpeedVariation = 0.5f;
  ps->Play();
  // Particles start at the same point, so the runs can be told apart only after some frames.
  for (int i = 0; i < 10; ++i) engine.Frame(kDt);
  std::vector<glm::vec3> out;
  for (auto& p : ps->Particles()) out.push_back(p.position);
  return out;
}

TEST(ParticleSeedTest, SameSeedSameParticlesAndTheGameSequenceIsLeftAlone) {
  EXPECT_EQ(RunBurst(7), RunBurst(7));
  EXPECT_NE(RunBurst(7), RunBurst(8));

  // Emitting many particles takes one draw from the engine's generator, however many there are.
  auto nextAfter = [](int count) {
    // A new engine for each call starts both counts from the same generator state. One draw per
    // particle would leave the generator at different places after 1 and 500.
    Engine engine;
    auto& scene = engine.Scenes().CreateScene("t");
    auto* ps = SceneObject::Create("P", nullptr, &scene)->AddComponent<ParticleSystem>();
    ps->Count = count;
    ps->Play();
    return engine.GetRandom().Next();
  };
  EXPECT_EQ(nextAfter(1), nextAfter(500));
}

TEST(ParticleAuthoringTest, PlayOnAwakeFromASceneFile) {
  Engine engine;
  RegisterKinds();
  engine.Scenes().CreateScene("t");
  std::string error;
  SceneObject* o = data::InstantiateText(R"({"name": "Confetti", "position": [0, 1, 0], "components": [
      {"kind": "ParticleSystem", "Count": 12, "Lifetime": 0.5, "StartColor": "#ff0000", "EndColor": "#0000ff00",
       "PlayOnAwake": true}]})",
                                         nullptr, &error);
  ASSERT_NE(o, nullptr) << error;
  auto* ps = o->GetComponent<ParticleSystem>();
  EXPECT_TRUE(ps->IsPlaying());
  // No frame has run yet, so the burst was emitted while the object was being built.
  EXPECT_EQ(ps->Particles().size(), 12u);
  // A colour with six digits gets full alpha; EndColor gives its alpha in the last two digits.
  EXPECT_EQ(ps->StartColor, glm::vec4(1, 0, 0, 1));

  std::string message;
  LogCapture log;
  EXPECT_EQ(data::InstantiateText(R"({"name": "Bad", "components": [{"kind": "ParticleSystem", "Lifetime": -1}]})",
                                  nullptr, &message),
            nullptr);
  EXPECT_NE(message.find("/Lifetime"), std::string::npos) << message;
}

}  // namespace
}  // namespace engine::anim
