#include "engine/rope/RopeSolver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/core/Log.h"

namespace engine::rope {
namespace {

// The cursor segment stays between these fractions of the resolution. The band is wider than one
// segment so that a length hovering at a boundary does not add and remove a particle every call.
constexpr float kSplitAbove = 1.6f;
constexpr float kMergeBelow = 0.4f;
constexpr float kTinyLength = 1e-4f;
constexpr float kTinyDistance = 1e-6f;
// The longest move of a particle in one pass of the chain solve, in segments.
constexpr float kChainStepLimit = 0.25f;
// Substeps are never shorter than this: below it a float position no longer holds the few
// nanometres gravity moves a particle in one substep, and a swinging body gains a false pull.
constexpr float kShortestSubstep = 1.0f / 960.0f;
// Without a tether, the chain solve weighs no particle less than a fraction of the heaviest one
// (see SolveChain): 1/30 at substeps of 1/120 s, less for shorter substeps, which bend the chain less.
float ChainMassSpread(float h) {
  return std::clamp(30.0f * std::pow(1.0f / (120.0f * h), 1.37f), 10.0f, 1e6f);
}

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

RopeSolver::RopeSolver(const RopeSettings& settings) : _settings(settings) {
  _settings.Resolution = std::max(_settings.Resolution, 1e-3f);
  _settings.MinLength = std::max(_settings.MinLength, kTinyLength);
  _settings.ParticleMass = std::max(_settings.ParticleMass, 1e-6f);
  _settings.Compliance = std::max(_settings.Compliance, 0.0f);
  _settings.Substeps = std::max(_settings.Substeps, 1);
  _settings.Iterations = std::max(_settings.Iterations, 1);
  _settings.Damping = std::max(_settings.Damping, 0.0f);
  _settings.MaxSpeed = std::max(_settings.MaxSpeed, 1e-3f);
  _settings.MaxParticles = std::max(_settings.MaxParticles, 2);
  _settings.Radius = std::isfinite(_settings.Radius) ? std::max(_settings.Radius, 0.0f) : 0.0f;
  _settings.Friction = std::isfinite(_settings.Friction) ? std::max(_settings.Friction, 0.0f) : 0.0f;
  _inverseParticleMass = 1.0f / _settings.ParticleMass;
  _restLength = _settings.MinLength;
}

float RopeSolver::ShortestLength() const { return _settings.MinLength; }

void RopeSolver::Build(const glm::vec3& first, const glm::vec3& last, float restLength, float cursor) {
  if (!std::isfinite(restLength)) {
    Log::Warning("RopeSolver: Build was given a non-finite rest length; the rope is built at its shortest length");
    restLength = ShortestLength();
  }
  if (!std::isfinite(cursor)) cursor = 0.0f;
  const float res = _settings.Resolution;
  _restLength = std::max(restLength, ShortestLength());
  _cursor = std::clamp(cursor, 0.0f, 1.0f);
  _growTowardLast = _cursor <= 0.5f;

  const int maxSegments = _settings.MaxParticles - 1;
  const int segments = std::clamp(static_cast<int>(std::lround(_restLength / res)), 1, maxSegments);
  const int count = segments + 1;
  int capacity = _settings.Capacity > 0 ? _settings.Capacity : 2 * count;
  capacity = std::clamp(std::max(capacity, 16), count, std::max(count, _settings.MaxParticles));
  const int cursorElement = std::clamp(static_cast<int>(std::floor(_cursor * static_cast<float>(segments))), 0, segments - 1);

  // Room for the rope to grow to a few hundred particles without asking the heap mid-level.
  const size_t reserve = static_cast<size_t>(std::max(capacity, std::min(256, _settings.MaxParticles)));
  for (auto* v : {&_x, &_prev, &_v, &_scratch.x, &_scratch.prev, &_scratch.v, &_scratch.path, &_scratch.pathVelocity})
    v->reserve(reserve);
  for (auto* v : {&_invMass, &_restToNext, &_tether, &_lambda, &_relaxExtra, &_scratch.invMass, &_scratch.along,
                  &_scratch.rest})
    v->reserve(reserve);
  for (auto* v : {&_active, &_attached, &_scratch.active, &_scratch.attached}) v->reserve(reserve);
  for (auto* v : {&_chain, &_scratch.oldChain, &_scratch.remap}) v->reserve(reserve);
  for (auto* v : {&_diag, &_upper, &_rhs, &_dLambda, &_weight}) v->reserve(reserve);
  for (auto* v : {&_normal, &_move}) v->reserve(reserve);
  _obstacles.reserve(32);
  _contacts.reserve(16 * reserve);  // every particle near a dozen or so obstacles at once
  _elements.reserve(reserve);
  _output.reserve(reserve);
  _x.assign(capacity, glm::vec3(0.0f));
  _prev.assign(capacity, glm::vec3(0.0f));
  _v.assign(capacity, glm::vec3(0.0f));
  _invMass.assign(capacity, 0.0f);
  _active.assign(capacity, 0);
  _restToNext.assign(capacity, res);
  _tether.assign(capacity, 0.0f);
  _lambda.assign(capacity, 0.0f);
  _attached.assign(capacity, 0);
  _relaxExtra.assign(capacity, 0.0f);
  _relaxLeft = 0.0f;
  _relaxFactor = 0.0f;
  ReserveScratch(capacity);
  _attachments.clear();
  _attachments.reserve(4);
  _tetherAnchor = -1;
  _chain.reserve(capacity);
  _elements.reserve(capacity);

  _gapBegin = cursorElement + 1;
  _gapEnd = capacity - (count - 1 - cursorElement);
  for (int j = 0; j < count; ++j) {
    const int slot = j < _gapBegin ? j : _gapEnd + (j - _gapBegin);
    const glm::vec3 p = glm::mix(first, last, static_cast<float>(j) / static_cast<float>(segments));
    _x[slot] = p;
    _prev[slot] = p;
    _invMass[slot] = _inverseParticleMass;
    _active[slot] = 1;
  }
  _segments = segments;
  _steppedRestLength = _restLength;
  _restToNext[CursorSlot()] = std::max(VariableRest(), kTinyLength);
  RebuildChain();
  RefreshElements();
}

float RopeSolver::VariableRest() const {
  return _restLength - static_cast<float>(_segments - 1) * _settings.Resolution;
}

void RopeSolver::RebuildChain() {
  _chain.clear();
  const int slots = ParticleSlots();
  for (int s = 0; s < _gapBegin; ++s) _chain.push_back(s);
  for (int s = _gapEnd; s < slots; ++s) _chain.push_back(s);
}

void RopeSolver::Relayout(int capacity, int cursorElement) {
  // The chain may be stale while the length is being applied; the gap and the segment count are not.
  const int slots = ParticleSlots();
  const int count = _segments + 1;
  Scratch& sc = _scratch;
  std::vector<int>& oldChain = sc.oldChain;
  oldChain.clear();
  for (int s = 0; s < _gapBegin; ++s) oldChain.push_back(s);
  for (int s = _gapEnd; s < slots; ++s) oldChain.push_back(s);

  std::vector<glm::vec3>&x = sc.x, &prev = sc.prev, &v = sc.v;
  x.assign(capacity, glm::vec3(0.0f));
  prev.assign(capacity, glm::vec3(0.0f));
  v.assign(capacity, glm::vec3(0.0f));
  std::vector<float>& invMass = sc.invMass;
  invMass.assign(capacity, 0.0f);
  std::vector<std::uint8_t>&active = sc.active, &attached = sc.attached;
  active.assign(capacity, 0);
  attached.assign(capacity, 0);
  std::vector<int>& remap = sc.remap;
  remap.assign(slots, -1);
  const int gapBegin = cursorElement + 1;
  const int gapEnd = capacity - (count - 1 - cursorElement);
  for (int j = 0; j < count; ++j) {
    const int from = oldChain[j];
    const int to = j < gapBegin ? j : gapEnd + (j - gapBegin);
    remap[from] = to;
    x[to] = _x[from];
    prev[to] = _prev[from];
    v[to] = _v[from];
    invMass[to] = _invMass[from];
    active[to] = 1;
    attached[to] = _attached[from];
  }
  _x.swap(x);
  _prev.swap(prev);
  _v.swap(v);
  _invMass.swap(invMass);
  _active.swap(active);
  _attached.swap(attached);
  _restToNext.assign(capacity, _settings.Resolution);
  _tether.assign(capacity, 0.0f);
  _lambda.assign(capacity, 0.0f);
  _relaxExtra.assign(capacity, 0.0f);
  _relaxLeft = 0.0f;
  _relaxFactor = 0.0f;
  ReserveScratch(capacity);
  _chain.reserve(capacity);
  _elements.reserve(capacity);
  for (Attachment& a : _attachments) a.Particle = remap[a.Particle];
  _tetherAnchor = _tetherAnchor >= 0 ? remap[_tetherAnchor] : -1;
  _gapBegin = gapBegin;
  _gapEnd = gapEnd;
  _restToNext[CursorSlot()] = std::max(VariableRest(), kTinyLength);
}

bool RopeSolver::InsertAtCursor() {
  const int count = _segments + 1;
  if (count + 1 > _settings.MaxParticles) {
    if (!_warnedMaxParticles) {
      Log::Warning("RopeSolver: the rope reached its " + std::to_string(_settings.MaxParticles) +
                   " particles; longer rope stretches the segment at the cursor");
      _warnedMaxParticles = true;
    }
    return false;
  }
  if (_gapBegin == _gapEnd) {
    const int capacity = std::min(std::max(2 * ParticleSlots(), count + 1), std::max(_settings.MaxParticles, count + 1));
    Relayout(capacity, _gapBegin - 1);
  }
  const float res = _settings.Resolution;
  const int a = CursorSlot();
  const int b = _gapEnd;
  const float variable = std::max(_restLength - static_cast<float>(_segments) * res, kTinyLength);
  int p;
  float t;
  if (_growTowardLast) {
    p = --_gapEnd;
    _restToNext[p] = res;
    t = variable / (variable + res);
  } else {
    p = _gapBegin++;
    _restToNext[a] = res;
    t = res / (variable + res);
  }
  _x[p] = glm::mix(_x[a], _x[b], t);
  _prev[p] = glm::mix(_prev[a], _prev[b], t);
  _v[p] = glm::mix(_v[a], _v[b], t);
  _invMass[p] = _inverseParticleMass;
  _active[p] = 1;
  _attached[p] = 0;
  _relaxExtra[p] = 0.0f;
  ++_segments;
  return true;
}

bool RopeSolver::RemoveAtCursor() {
  const int last = ParticleSlots() - 1;
  const int a = CursorSlot();
  const int b = _gapEnd;
  const bool canA = a != 0 && !_attached[a];
  const bool canB = b != last && !_attached[b];
  auto removeB = [&] {
    _active[b] = 0;
    _invMass[b] = 0.0f;
    ++_gapEnd;
  };
  auto removeA = [&] {
    _active[a] = 0;
    _invMass[a] = 0.0f;
    --_gapBegin;
  };
  if (_growTowardLast) {
    if (canB) removeB();
    else if (canA) removeA();
    else return false;
  } else {
    if (canA) removeA();
    else if (canB) removeB();
    else return false;
  }
  --_segments;
  return true;
}

void RopeSolver::ApplyLength() {
  if (!Built()) return;
  const float res = _settings.Resolution;
  bool changed = false;
  for (;;) {
    const float variable = VariableRest();
    if (variable > kSplitAbove * res) {
      if (!InsertAtCursor()) break;
      changed = true;
      continue;
    }
    if (_segments > 1 && variable < kMergeBelow * res) {
      if (!RemoveAtCursor()) break;
      changed = true;
      continue;
    }
    break;
  }
  _restToNext[CursorSlot()] = std::max(VariableRest(), kTinyLength);
  if (changed) RebuildChain();
}

void RopeSolver::ChangeLength(float newLength) {
  if (!std::isfinite(newLength)) {
    Log::Warning("RopeSolver: ChangeLength refused a non-finite length; the rest length stays " +
                 std::to_string(_restLength));
    return;
  }
  _restLength = std::max(newLength, ShortestLength());
  ApplyLength();
}

void RopeSolver::SetCursor(float cursor) {
  if (!std::isfinite(cursor)) return;
  _cursor = std::clamp(cursor, 0.0f, 1.0f);
  _growTowardLast = _cursor <= 0.5f;
  if (!Built()) return;
  const int element = std::clamp(static_cast<int>(std::floor(_cursor * static_cast<float>(_segments))), 0, _segments - 1);
  if (element == CursorSlot()) return;
  Relayout(ParticleSlots(), element);
  RebuildChain();
}

void RopeSolver::RefreshElements() {
  _elements.clear();
  for (std::size_t k = 0; k + 1 < _chain.size(); ++k) {
    const int a = _chain[k];
    _elements.push_back({a, _chain[k + 1], _restToNext[a]});
  }
}

float RopeSolver::CurrentLength() const {
  float length = 0.0f;
  for (std::size_t k = 0; k + 1 < _chain.size(); ++k) length += glm::distance(_x[_chain[k]], _x[_chain[k + 1]]);
  return length;
}

const std::vector<glm::vec4>& RopeSolver::ParticlePositions() const {
  _output.resize(_x.size());
  for (std::size_t i = 0; i < _x.size(); ++i) _output[i] = glm::vec4(_x[i], _active[i] ? _invMass[i] : 0.0f);
  return _output;
}

bool RopeSolver::ValidParticle(int particle) const { return particle >= 0 && particle < ParticleSlots(); }

bool RopeSolver::ParticleActive(int index) const { return ValidParticle(index) && _active[index] != 0; }

int RopeSolver::EndParticle(RopeEnd end) const {
  if (!Built()) return -1;
  return end == RopeEnd::First ? _chain.front() : _chain.back();
}

glm::vec3 RopeSolver::Position(int particle) const { return ValidParticle(particle) ? _x[particle] : glm::vec3(0.0f); }
glm::vec3 RopeSolver::Velocity(int particle) const { return ValidParticle(particle) ? _v[particle] : glm::vec3(0.0f); }
float RopeSolver::InverseMass(int particle) const { return ValidParticle(particle) ? _invMass[particle] : 0.0f; }

void RopeSolver::SetPosition(int particle, const glm::vec3& position) {
  if (!ParticleActive(particle) || !Finite(position)) return;
  _x[particle] = position;
  _prev[particle] = position;
}

RopeSolver::Attachment* RopeSolver::FindAttachment(int particle) {
  for (Attachment& a : _attachments)
    if (a.Particle == particle) return &a;
  return nullptr;
}

const RopeSolver::Attachment* RopeSolver::FindAttachment(int particle) const {
  for (const Attachment& a : _attachments)
    if (a.Particle == particle) return &a;
  return nullptr;
}

bool RopeSolver::IsAttached(int particle) const { return ValidParticle(particle) && _attached[particle] != 0; }

void RopeSolver::Pin(int particle, const glm::vec3& target) {
  if (!ParticleActive(particle)) {
    Log::Warning("RopeSolver: Pin names particle " + std::to_string(particle) + ", which is not part of the rope");
    return;
  }
  if (!Finite(target)) {
    Log::Warning("RopeSolver: Pin of particle " + std::to_string(particle) + " refused a non-finite target");
    return;
  }
  Attachment* a = FindAttachment(particle);
  if (a == nullptr) {
    _attachments.push_back({});
    a = &_attachments.back();
    a->Particle = particle;
    a->Start = _x[particle];
  }
  a->Kind = AttachKind::Pin;
  a->Target = target;
  _attached[particle] = 1;
  _invMass[particle] = 0.0f;
}

void RopeSolver::CoupleBody(int particle, const BodyState& state) {
  if (!ParticleActive(particle)) {
    Log::Warning("RopeSolver: CoupleBody names particle " + std::to_string(particle) + ", which is not part of the rope");
    return;
  }
  if (!Finite(state.Position) || !Finite(state.Velocity) || !std::isfinite(state.InverseMass)) {
    Log::Warning("RopeSolver: CoupleBody of particle " + std::to_string(particle) + " refused a non-finite body state");
    return;
  }
  Attachment* a = FindAttachment(particle);
  if (a == nullptr) {
    _attachments.push_back({});
    a = &_attachments.back();
    a->Particle = particle;
  }
  a->Kind = AttachKind::Body;
  a->Body = state;
  a->Body.InverseMass = std::max(state.InverseMass, 0.0f);
  _attached[particle] = 1;
  _invMass[particle] = a->Body.InverseMass;
}

void RopeSolver::Release(int particle) {
  auto it = std::find_if(_attachments.begin(), _attachments.end(), [&](const Attachment& a) { return a.Particle == particle; });
  if (it == _attachments.end()) return;
  _attachments.erase(it);
  _attached[particle] = 0;
  _invMass[particle] = _inverseParticleMass;
  if (_tetherAnchor == particle) _tetherAnchor = -1;
}

BodyFeedback RopeSolver::Feedback(int particle) const {
  const Attachment* a = FindAttachment(particle);
  return a != nullptr && a->Kind == AttachKind::Body ? a->Result : BodyFeedback{};
}

void RopeSolver::PrepareAttachments(float dt) {
  for (Attachment& a : _attachments) {
    const int p = a.Particle;
    a.Result = {};
    if (a.Kind == AttachKind::Pin || a.Body.InverseMass == 0.0f) {
      // A pin, or a kinematic body: the end travels from where the rope has it to where the holder
      // will be at the end of the step.
      a.Start = _x[p];
      if (a.Kind == AttachKind::Body) a.Target = a.Body.Position + a.Body.Velocity * dt;
      _invMass[p] = 0.0f;
    } else {
      _x[p] = a.Body.Position;
      _prev[p] = a.Body.Position;
      _v[p] = a.Body.Velocity;
      _invMass[p] = a.Body.InverseMass;
    }
  }

  // A tether anchor is a kinematic end while the other end is free to hang from it.
  _tetherAnchor = -1;
  if (!_settings.Tethers || _chain.size() < 2) return;
  const int first = _chain.front();
  const int last = _chain.back();
  const bool firstHeld = _attached[first] && _invMass[first] == 0.0f;
  const bool lastHeld = _attached[last] && _invMass[last] == 0.0f;
  if (firstHeld == lastHeld) return;
  _tetherAnchor = firstHeld ? first : last;
}

void RopeSolver::ComputeTethers() {
  if (_tetherAnchor < 0) return;
  const int n = static_cast<int>(_chain.size());
  float along = 0.0f;
  if (_tetherAnchor == _chain.front()) {
    for (int k = 0; k < n; ++k) {
      _tether[_chain[k]] = along;
      along += SegmentRest(_chain[k]);
    }
  } else {
    for (int k = n - 1; k >= 0; --k) {
      _tether[_chain[k]] = along;
      if (k > 0) along += SegmentRest(_chain[k - 1]);
    }
  }
}

void RopeSolver::Predict(int substep, int substeps, float h) {
  const glm::vec3 gravityStep = _settings.Gravity * h;
  const float damping = 1.0f / (1.0f + _settings.Damping * h);
  for (int i : _chain) {
    _prev[i] = _x[i];
    _lambda[i] = 0.0f;
    if (_attached[i] || _invMass[i] == 0.0f) continue;
    _v[i] = (_v[i] + gravityStep) * damping;
    _x[i] += _v[i] * h;
  }
  const float along = static_cast<float>(substep + 1) / static_cast<float>(substeps);
  for (Attachment& a : _attachments) {
    const int p = a.Particle;
    if (a.Kind == AttachKind::Pin || a.Body.InverseMass == 0.0f) {
      _x[p] = glm::mix(a.Start, a.Target, along);
      continue;
    }
    // The body flies freely through the substep as a particle of its own mass.
    if (a.Body.UseGravity) _v[p] += gravityStep;
    _x[p] += _v[p] * h;
  }
}

void RopeSolver::SolveDistances(float h, bool forward) {
  const float alphaTilde = _settings.Compliance / (h * h);
  const int elements = static_cast<int>(_chain.size()) - 1;
  if (elements < 1) return;
  // One segment's projection. The particle shared with the next segment of the sweep stays in a
  // register (`carried`) instead of a round trip through memory; the arithmetic is the same.
  auto project = [&](int a, int b, glm::vec3& xa, glm::vec3& xb) {
    const float wa = _invMass[a];
    const float wb = _invMass[b];
    const float w = wa + wb;
    if (w == 0.0f) return;
    const glm::vec3 delta = xa - xb;
    const float d = glm::length(delta);
    // Coincident particles have no direction; push them apart along up so the rope can untangle.
    const glm::vec3 dir = d > kTinyDistance ? delta / d : glm::vec3(0.0f, 1.0f, 0.0f);
    const float c = d - SegmentRest(a);
    const float dLambda = (-c - alphaTilde * _lambda[a]) / (w + alphaTilde);
    _lambda[a] += dLambda;
    xa += (wa * dLambda) * dir;
    xb -= (wb * dLambda) * dir;
  };
  if (forward) {
    glm::vec3 carried = _x[_chain[0]];
    for (int k = 0; k < elements; ++k) {
      const int a = _chain[k];
      const int b = _chain[k + 1];
      glm::vec3 xb = _x[b];
      project(a, b, carried, xb);
      _x[a] = carried;
      carried = xb;
    }
    _x[_chain[elements]] = carried;
  } else {
    glm::vec3 carried = _x[_chain[elements]];
    for (int k = elements - 1; k >= 0; --k) {
      const int a = _chain[k];
      const int b = _chain[k + 1];
      glm::vec3 xa = _x[a];
      project(a, b, xa, carried);
      _x[b] = carried;
      carried = xa;
    }
    _x[_chain[0]] = carried;
  }
}

void RopeSolver::SolveTethers() {
  if (_tetherAnchor < 0) return;
  const glm::vec3 anchor = _x[_tetherAnchor];
  for (int i : _chain) {
    if (_invMass[i] == 0.0f) continue;
    const glm::vec3 delta = _x[i] - anchor;
    const float d = glm::length(delta);
    const float limit = _tether[i];
    if (d > limit && d > kTinyDistance) _x[i] = anchor + delta * (limit / d);
  }
}

void RopeSolver::UpdateVelocities(float h) {
  const float inverseH = 1.0f / h;
  const float maxSpeed = _settings.MaxSpeed;
  for (int i : _chain) {
    glm::vec3 v = (_x[i] - _prev[i]) * inverseH;
    const float speed = glm::length(v);
    if (speed > maxSpeed && _invMass[i] != 0.0f) {
      v *= maxSpeed / speed;
      _x[i] = _prev[i] + v * h;
    }
    _v[i] = v;
  }
}

void RopeSolver::FinishAttachments(float dt) {
  for (Attachment& a : _attachments) {
    if (a.Kind != AttachKind::Body) continue;
    const int p = a.Particle;
    if (a.Body.InverseMass > 0.0f) {
      // The body's own semi-implicit step from (x − v1·dt, v1 − g·dt) lands on (x1, v1).
      const glm::vec3 gravity = a.Body.UseGravity ? _settings.Gravity : glm::vec3(0.0f);
      const glm::vec3 endVelocity = _v[p];
      a.Result.Impulse = (endVelocity - gravity * dt - a.Body.Velocity) / a.Body.InverseMass;
      a.Result.PositionCorrection = _x[p] - endVelocity * dt - a.Body.Position;
    }
    // Without a fresh state next step, the rope carries the body on from where it left it.
    a.Body.Position = _x[p];
    a.Body.Velocity = _v[p];
  }
}

void RopeSolver::GuardFinite() {
  const int n = static_cast<int>(_chain.size());
  for (int k = 0; k < n; ++k) {
    const int i = _chain[k];
    if (Finite(_x[i]) && Finite(_v[i])) continue;
    if (!_warnedNonFinite) {
      Log::Warning("RopeSolver: a rope particle left the finite range and was put back");
      _warnedNonFinite = true;
    }
    glm::vec3 fallback(0.0f);
    if (Finite(_prev[i])) fallback = _prev[i];
    else if (k > 0 && Finite(_x[_chain[k - 1]])) fallback = _x[_chain[k - 1]];
    _x[i] = fallback;
    _prev[i] = fallback;
    _v[i] = glm::vec3(0.0f);
  }
}

void RopeSolver::Step(float dt) {
  if (!Built() || !std::isfinite(dt) || dt <= 0.0f) return;
  if (!Finite(_settings.Gravity)) _settings.Gravity = glm::vec3(0.0f);
  const int substeps = std::clamp(static_cast<int>(dt / kShortestSubstep + 1e-3f), 1, _settings.Substeps);
  const float h = dt / static_cast<float>(substeps);
  PrepareAttachments(dt);
  const bool chainSolve = _settings.ChainSolve;
  // A length change since the last step is eased in over the substeps: taken in all at once it
  // would fling whatever hangs on the rope at the change divided by one substep.
  const int cursorSlot = CursorSlot();
  const float cursorRest = std::max(VariableRest(), kTinyLength);
  const float pendingChange = _restLength - _steppedRestLength;
  GatherContacts(dt);
  bool forward = true;
  for (int s = 0; s < substeps; ++s) {
    const float along = static_cast<float>(s + 1) / static_cast<float>(substeps);
    _restToNext[cursorSlot] = std::max(cursorRest - pendingChange * (1.0f - along), kTinyLength);
    if (_relaxLeft > 0.0f) {
      _relaxLeft = std::max(_relaxLeft - h, 0.0f);
      _relaxFactor = _relaxTotal > 0.0f ? _relaxLeft / _relaxTotal : 0.0f;
    } else {
      _relaxFactor = 0.0f;
    }
    ComputeTethers();
    Predict(s, substeps, h);
    const bool sweep = !chainSolve || HeldTaut();
    for (int it = 0; it < _settings.Iterations; ++it) {
      if (sweep) {
        SolveDistances(h, forward);
        forward = !forward;
      } else {
        SolveChain(h);
      }
    }
    SolveTethers();
    SolveContacts();
    UpdateVelocities(h);
  }
  _restToNext[cursorSlot] = cursorRest;
  _steppedRestLength = _restLength;
  FinishAttachments(dt);
  GuardFinite();
}

// ---- chain solve

void RopeSolver::ReserveScratch(int capacity) {
  _diag.resize(capacity);
  _upper.resize(capacity);
  _rhs.resize(capacity);
  _dLambda.resize(capacity);
  _normal.resize(capacity);
  _move.resize(capacity);
  _weight.resize(capacity);
}

bool RopeSolver::HeldTaut() const {
  // Both ends held and about as far apart as the rope is long: the rope lies (nearly) straight, and
  // past its length it has no solution; the sweeps stretch it evenly instead.
  if (_chain.size() < 2) return false;
  const int first = _chain.front();
  const int last = _chain.back();
  if (_invMass[first] != 0.0f || _invMass[last] != 0.0f) return false;
  float rest = 0.0f;
  for (std::size_t k = 0; k + 1 < _chain.size(); ++k) rest += SegmentRest(_chain[k]);
  return glm::distance(_x[first], _x[last]) >= 0.98f * rest;
}

void RopeSolver::SolveChain(float h) {
  // One Newton step on all segments at once. Segment e joins chain positions e and e+1 along the unit
  // vector n_e; with C_e its stretch, the multipliers solve the tridiagonal system
  //   (w_e + w_e+1 + α̃) Δλ_e − w_e (n_e−1·n_e) Δλ_e−1 − w_e+1 (n_e·n_e+1) Δλ_e+1 = −C_e − α̃ λ_e
  // and particle k moves by w_k (Δλ_k n_k − Δλ_k−1 n_k−1).
  const float alphaTilde = _settings.Compliance / (h * h);
  const int n = static_cast<int>(_chain.size());
  const int m = n - 1;
  if (m < 1) return;
  // The solve weighs particles by inverse mass. With a heavy body on a light chain the exact weights
  // make the linearised step prefer sideways moves of light particles that shorten a bent chain on
  // paper only. A tether holds such a body already; without one no particle may weigh less than a
  // fraction of the heaviest (ChainMassSpread): the correction still lands on the constraints, only
  // its split between rope and body leans toward the body.
  float heaviest = 1e30f;
  for (int i : _chain)
    if (_invMass[i] > 0.0f) heaviest = std::min(heaviest, _invMass[i]);
  const float cap = _tetherAnchor >= 0 ? 1e30f : ChainMassSpread(h) * heaviest;
  for (int k = 0; k < n; ++k) _weight[k] = std::min(_invMass[_chain[k]], cap);
  for (int e = 0; e < m; ++e) {
    const int a = _chain[e];
    const int b = _chain[e + 1];
    const glm::vec3 delta = _x[a] - _x[b];
    const float d = glm::length(delta);
    _normal[e] = d > kTinyDistance ? delta / d : glm::vec3(0.0f, 1.0f, 0.0f);
    const float w = _weight[e] + _weight[e + 1];
    if (w == 0.0f) {
      _diag[e] = 1.0f;
      _rhs[e] = 0.0f;
    } else {
      // A trace of regularisation keeps a chain folded exactly straight solvable.
      _diag[e] = w * (1.0f + 1e-5f) + alphaTilde;
      _rhs[e] = -(d - SegmentRest(a)) - alphaTilde * _lambda[a];
    }
  }
  for (int e = 0; e + 1 < m; ++e) _upper[e] = -_weight[e + 1] * glm::dot(_normal[e], _normal[e + 1]);
  // Thomas algorithm; the system is symmetric positive definite, so no pivoting is needed.
  // _upper becomes c'_e and _rhs d'_e in place.
  float pivot = _diag[0];
  _upper[0] = m > 1 ? _upper[0] / pivot : 0.0f;
  _rhs[0] /= pivot;
  for (int e = 1; e < m; ++e) {
    const float c = e + 1 < m ? _upper[e] : 0.0f;
    const float below = -_weight[e] * glm::dot(_normal[e - 1], _normal[e]);
    pivot = _diag[e] - below * _upper[e - 1];
    if (!(std::abs(pivot) > 1e-20f)) pivot = 1e-20f;
    _upper[e] = c / pivot;
    _rhs[e] = (_rhs[e] - below * _rhs[e - 1]) / pivot;
  }
  _dLambda[m - 1] = _rhs[m - 1];
  for (int e = m - 2; e >= 0; --e) _dLambda[e] = _rhs[e] - _upper[e] * _dLambda[e + 1];
  // The linearised step is exact for small moves. A kinked light chain under a heavy load can ask
  // for large sideways moves that the linearisation gets wrong; the step is then shortened as a
  // whole (same direction), so that no particle moves more than a fraction of a segment.
  float largest = 0.0f;
  for (int k = 0; k < n; ++k) {
    const float w = _weight[k];
    glm::vec3 move(0.0f);
    if (w != 0.0f) {
      if (k < m) move += _dLambda[k] * _normal[k];
      if (k > 0) move -= _dLambda[k - 1] * _normal[k - 1];
      move *= w;
    }
    _move[k] = move;
    largest = std::max(largest, glm::dot(move, move));
  }
  const float limit = kChainStepLimit * _settings.Resolution;
  const float scale = largest > limit * limit ? limit / std::sqrt(largest) : 1.0f;
  for (int k = 0; k < n; ++k) {
    const int i = _chain[k];
    if (k < m) _lambda[i] += scale * _dLambda[k];
    _x[i] += scale * _move[k];
  }
}

// ---- obstacles

namespace {

// Signed distance from p to the obstacle's surface and the outward normal there.
float ObstacleDistance(const RopeObstacle& o, const glm::vec3& p, glm::vec3& normal) {
  switch (o.Kind) {
    case RopeObstacle::Shape::Sphere:
    case RopeObstacle::Shape::Capsule: {
      glm::vec3 c = o.A;
      if (o.Kind == RopeObstacle::Shape::Capsule) {
        const glm::vec3 ab = o.B - o.A;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 0.0f ? std::clamp(glm::dot(p - o.A, ab) / len2, 0.0f, 1.0f) : 0.0f;
        c = o.A + ab * t;
      }
      const glm::vec3 d = p - c;
      const float len = glm::length(d);
      normal = len > kTinyDistance ? d / len : glm::vec3(0.0f, 1.0f, 0.0f);
      return len - o.Radius;
    }
    case RopeObstacle::Shape::Box: {
      const glm::vec3 local = glm::transpose(o.Axes) * (p - o.A);
      const glm::vec3 q = glm::clamp(local, -o.HalfExtents, o.HalfExtents);
      const glm::vec3 out = local - q;
      const float outside = glm::length(out);
      if (outside > 0.0f) {
        normal = o.Axes * (out / outside);
        return outside;
      }
      // Inside: leave through the nearest face.
      int axis = 0;
      float best = o.HalfExtents.x - std::abs(local.x);
      for (int i = 1; i < 3; ++i) {
        const float room = o.HalfExtents[i] - std::abs(local[i]);
        if (room < best) {
          best = room;
          axis = i;
        }
      }
      normal = o.Axes[axis] * (local[axis] < 0.0f ? -1.0f : 1.0f);
      return -best;
    }
  }
  return 1e30f;
}

// The obstacle's box in solver space, grown by `margin`.
void ObstacleBox(const RopeObstacle& o, float margin, glm::vec3& lo, glm::vec3& hi) {
  switch (o.Kind) {
    case RopeObstacle::Shape::Sphere:
      lo = o.A - glm::vec3(o.Radius + margin);
      hi = o.A + glm::vec3(o.Radius + margin);
      return;
    case RopeObstacle::Shape::Capsule:
      lo = glm::min(o.A, o.B) - glm::vec3(o.Radius + margin);
      hi = glm::max(o.A, o.B) + glm::vec3(o.Radius + margin);
      return;
    case RopeObstacle::Shape::Box: {
      const glm::vec3 reach = glm::abs(o.Axes[0]) * o.HalfExtents.x + glm::abs(o.Axes[1]) * o.HalfExtents.y +
                              glm::abs(o.Axes[2]) * o.HalfExtents.z;
      lo = o.A - reach - glm::vec3(margin);
      hi = o.A + reach + glm::vec3(margin);
      return;
    }
  }
}

bool ObstacleFinite(const RopeObstacle& o) {
  return Finite(o.A) && Finite(o.B) && std::isfinite(o.Radius) && Finite(o.HalfExtents) && Finite(o.Axes[0]) &&
         Finite(o.Axes[1]) && Finite(o.Axes[2]);
}

}  // namespace

void RopeSolver::SetObstacles(const std::vector<RopeObstacle>& obstacles) {
  _obstacles.clear();
  // Room for the obstacles a rope meets, taken at the first call (even with none yet), so that a rope
  // coming near colliders later in the level asks nothing of the heap.
  const std::size_t room = std::max<std::size_t>(obstacles.size(), 128);
  if (_obstacles.capacity() < room) _obstacles.reserve(room);
  for (const RopeObstacle& o : obstacles) {
    if (!ObstacleFinite(o)) continue;
    _obstacles.push_back(o);
    _obstacles.back().Radius = std::max(o.Radius, 0.0f);
    _obstacles.back().HalfExtents = glm::max(o.HalfExtents, glm::vec3(0.0f));
  }
  if (_contacts.capacity() < 4 * room) _contacts.reserve(4 * room);
}

void RopeSolver::GatherContacts(float dt) {
  _contacts.clear();
  if (_obstacles.empty() || _chain.empty()) return;
  // Everything a particle can reach in this step: its speed, gravity, and the rope's own give.
  float fastest = 0.0f;
  for (int i : _chain) fastest = std::max(fastest, glm::length(_v[i]));
  const float margin = _settings.Radius + (fastest + glm::length(_settings.Gravity) * dt) * dt + 0.5f * _settings.Resolution;
  const int n = static_cast<int>(_chain.size());
  for (int o = 0; o < static_cast<int>(_obstacles.size()); ++o) {
    const RopeObstacle& obstacle = _obstacles[o];
    glm::vec3 lo(0.0f), hi(0.0f);
    ObstacleBox(obstacle, margin, lo, hi);
    // A held end that starts inside this obstacle (a cuff on a wrist) lets the few particles it
    // takes to leave the obstacle through it.
    int skipFirst = -1;  // chain positions up to here are let through
    int skipLast = n;    // and from here on
    for (int k : {0, n - 1}) {
      const int i = _chain[k];
      glm::vec3 normal;
      const float depth = _settings.Radius - ObstacleDistance(obstacle, _x[i], normal);
      if (!_attached[i] || depth <= 0.0f) continue;
      const int count = static_cast<int>(std::ceil((depth + _settings.Radius) / _settings.Resolution)) + 1;
      if (k == 0) skipFirst = count;
      else skipLast = n - 1 - count;
    }
    for (int k = 0; k < n; ++k) {
      const int i = _chain[k];
      if (_attached[i] || _invMass[i] == 0.0f || k <= skipFirst || k >= skipLast) continue;
      const glm::vec3& x = _x[i];
      if (x.x < lo.x || x.y < lo.y || x.z < lo.z || x.x > hi.x || x.y > hi.y || x.z > hi.z) continue;
      _contacts.emplace_back(i, o);
    }
  }
}

void RopeSolver::SolveContacts() {
  const float radius = _settings.Radius;
  const float friction = _settings.Friction;
  for (const auto& [i, o] : _contacts) {
    glm::vec3 normal;
    const float distance = ObstacleDistance(_obstacles[o], _x[i], normal);
    const float depth = radius - distance;
    if (depth <= 0.0f) continue;
    _x[i] += normal * depth;
    // Coulomb friction on this substep's slide: it stops when the push out was large enough.
    const glm::vec3 slide = _x[i] - _prev[i];
    const glm::vec3 tangent = slide - glm::dot(slide, normal) * normal;
    const float along = glm::length(tangent);
    const float grip = friction * depth;
    if (along <= grip) _x[i] -= tangent;
    else if (along > 0.0f) _x[i] -= tangent * (grip / along);
  }
}

void RopeSolver::PushOut() {
  if (!Built() || _obstacles.empty()) return;
  GatherContacts(0.0f);
  for (const auto& [i, o] : _contacts) {
    glm::vec3 normal;
    const float depth = _settings.Radius - ObstacleDistance(_obstacles[o], _x[i], normal);
    if (depth <= 0.0f) continue;
    _x[i] += normal * depth;
    _prev[i] += normal * depth;
  }
  _contacts.clear();
}

// ---- ends and strain

void RopeSolver::PlaceEnd(RopeEnd end, const glm::vec3& position) {
  if (!Built() || !Finite(position)) return;
  const int p = EndParticle(end);
  if (!_attached[p]) return;
  const glm::vec3 delta = position - _x[p];
  const int other = EndParticle(end == RopeEnd::First ? RopeEnd::Last : RopeEnd::First);
  const bool otherHeld = other != p && _attached[other] && _invMass[other] == 0.0f;
  const int n = static_cast<int>(_chain.size());
  float total = 0.0f;
  for (int k = 0; k + 1 < n; ++k) total += SegmentRest(_chain[k]);
  float along = 0.0f;
  for (int j = 0; j < n; ++j) {
    const int k = end == RopeEnd::First ? j : n - 1 - j;
    const int i = _chain[k];
    const float weight = otherHeld ? std::max(0.0f, 1.0f - along / std::max(total, kTinyLength)) : 1.0f;
    if (i != other || !otherHeld) {
      _x[i] += delta * weight;
      _prev[i] += delta * weight;
    }
    if (j + 1 < n) along += SegmentRest(end == RopeEnd::First ? _chain[k] : _chain[k - 1]);
  }
  if (Attachment* a = FindAttachment(p)) {
    a->Start = _x[p];
    if (a->Kind == AttachKind::Pin) a->Target = position;
    else a->Body.Position = position;
  }
}

void RopeSolver::RelaxStrain(float seconds) {
  if (!Built() || !std::isfinite(seconds) || seconds <= 0.0f) return;
  for (std::size_t k = 0; k + 1 < _chain.size(); ++k) {
    const int a = _chain[k];
    const float d = glm::distance(_x[a], _x[_chain[k + 1]]);
    _relaxExtra[a] = std::max(d - _restToNext[a], 0.0f);
  }
  _relaxTotal = seconds;
  _relaxLeft = seconds;
  _relaxFactor = 1.0f;
}

}  // namespace engine::rope
