#pragma once
// Told how long the game was away (closed or suspended) once it runs again.

namespace game::framework {

class IMissingHandler {
 public:
  virtual ~IMissingHandler() = default;
  virtual void OnMissing(double secondMissing) = 0;
};

}  // namespace game::framework
