#pragma once
// One analytics destination of the level reports.

#include <string>

namespace game::services {

class IAnalytics {
 public:
  virtual ~IAnalytics() = default;
  virtual void CustomEvent(const std::string& id) = 0;
  virtual void LevelStart(int index) = 0;
  virtual void LevelFinish(int index) = 0;
  virtual void FailLevel(int level) = 0;
  virtual void Restart(int level) = 0;
};

}  // namespace game::services
