#pragma once
// Level reports as progression events of the analytics service; the level number goes out as
// a "0000" progression string (7 -> "0007", 12345 -> "12345", -7 -> "-0007").

#include "game/services/IAnalytics.h"

namespace game::services {

class AnalyticsSdkProvider : public IAnalytics {
 public:
  // The first provider of the run starts the analytics service.
  AnalyticsSdkProvider();

  void CustomEvent(const std::string& id) override;
  void LevelStart(int index) override;
  void LevelFinish(int index) override;
  void FailLevel(int level) override;
  void Restart(int level) override;

  static std::string ProgressionString(int level);
  static bool WasInit() { return _wasInit; }
  // Forgets the start-up, as at the start of a run (tests and tools that play several runs).
  static void ResetRun() { _wasInit = false; }

 private:
  static inline bool _wasInit = false;
};

}  // namespace game::services
