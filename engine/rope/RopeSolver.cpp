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
  for (auto* v : {&_x, &_prev, &_v, &_scratch.x, &_scratch.prev, &_scratch.v}) v->reserve(reserve);
  for (auto* v : {&_invMass, &_restToNext, &_tether, &_lambda, &_scratch.invMass}) v->reserve(reserve);
  for (auto* v : {&_active, &_attached, &_scratch.active, &_scratch.attached}) v->reserve(reserve);
  for (auto* v : {&_chain, &_scratch.oldChain, &_scratch.remap}) v->reserve(reserve);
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
  (void)dt;
  for (Attachment& a : _attachments) {
    const int p = a.Particle;
    if (a.Kind == AttachKind::Pin) {
      a.Start = _x[p];
      _invMass[p] = 0.0f;
    } else {
      _x[p] = a.Body.Position;
      _prev[p] = a.Body.Position;
      _v[p] = a.Body.Velocity;
      _invMass[p] = a.Body.InverseMass;
      a.FreePosition = a.Body.Position;
      a.FreeVelocity = a.Body.Velocity;
      a.Result = {};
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
      along += _restToNext[_chain[k]];
    }
  } else {
    for (int k = n - 1; k >= 0; --k) {
      _tether[_chain[k]] = along;
      if (k > 0) along += _restToNext[_chain[k - 1]];
    }
  }
}

void RopeSolver::Predict(int substep, float h) {
  const glm::vec3 gravityStep = _settings.Gravity * h;
  const float damping = 1.0f / (1.0f + _settings.Damping * h);
  for (int i : _chain) {
    _prev[i] = _x[i];
    _lambda[i] = 0.0f;
    if (_attached[i] || _invMass[i] == 0.0f) continue;
    _v[i] = (_v[i] + gravityStep) * damping;
    _x[i] += _v[i] * h;
  }
  const float along = static_cast<float>(substep + 1) / static_cast<float>(_settings.Substeps);
  for (Attachment& a : _attachments) {
    const int p = a.Particle;
    if (a.Kind == AttachKind::Pin) {
      _x[p] = glm::mix(a.Start, a.Target, along);
      continue;
    }
    const float elapsed = static_cast<float>(substep + 1) * h;
    if (a.Body.InverseMass == 0.0f) {
      _x[p] = a.Body.Position + a.Body.Velocity * elapsed;
      continue;
    }
    const glm::vec3 g = a.Body.UseGravity ? gravityStep : glm::vec3(0.0f);
    _v[p] += g;
    _x[p] += _v[p] * h;
    a.FreeVelocity += g;
    a.FreePosition += a.FreeVelocity * h;
  }
}

void RopeSolver::SolveDistances(float h, bool forward) {
  const float alphaTilde = _settings.Compliance / (h * h);
  const int elements = static_cast<int>(_chain.size()) - 1;
  for (int e = 0; e < elements; ++e) {
    const int k = forward ? e : elements - 1 - e;
    const int a = _chain[k];
    const int b = _chain[k + 1];
    const float wa = _invMass[a];
    const float wb = _invMass[b];
    const float w = wa + wb;
    if (w == 0.0f) continue;
    const glm::vec3 delta = _x[a] - _x[b];
    const float d = glm::length(delta);
    // Coincident particles have no direction; push them apart along up so the rope can untangle.
    const glm::vec3 dir = d > kTinyDistance ? delta / d : glm::vec3(0.0f, 1.0f, 0.0f);
    const float c = d - _restToNext[a];
    const float dLambda = (-c - alphaTilde * _lambda[a]) / (w + alphaTilde);
    _lambda[a] += dLambda;
    _x[a] += (wa * dLambda) * dir;
    _x[b] -= (wb * dLambda) * dir;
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
      const glm::vec3 gravity = a.Body.UseGravity ? _settings.Gravity : glm::vec3(0.0f);
      const glm::vec3 meanVelocity = (_x[p] - a.Body.Position) / dt;
      a.Result.Impulse = (meanVelocity - (a.Body.Velocity + gravity * dt)) / a.Body.InverseMass;
      a.Result.PositionCorrection = _x[p] - a.FreePosition;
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
  const float h = dt / static_cast<float>(_settings.Substeps);
  PrepareAttachments(dt);
  // A length change since the last step is eased in over the substeps: taken in all at once it
  // would fling whatever hangs on the rope at the change divided by one substep.
  const int cursorSlot = CursorSlot();
  const float cursorRest = std::max(VariableRest(), kTinyLength);
  const float pendingChange = _restLength - _steppedRestLength;
  bool forward = true;
  for (int s = 0; s < _settings.Substeps; ++s) {
    const float along = static_cast<float>(s + 1) / static_cast<float>(_settings.Substeps);
    _restToNext[cursorSlot] = std::max(cursorRest - pendingChange * (1.0f - along), kTinyLength);
    ComputeTethers();
    Predict(s, h);
    for (int it = 0; it < _settings.Iterations; ++it) {
      SolveDistances(h, forward);
      forward = !forward;
    }
    SolveTethers();
    UpdateVelocities(h);
  }
  _restToNext[cursorSlot] = cursorRest;
  _steppedRestLength = _restLength;
  FinishAttachments(dt);
  GuardFinite();
}

}  // namespace engine::rope
