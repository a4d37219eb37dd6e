#pragma once
// Level reports as app events of the social network: each report logs "fb_mobile_spent_credits"
// with value 1 and then an event named after the report, both with {"level": n}. Not created
// in this game; kept ready for a build that wants the social network's reports.

#include "game/services/IAnalytics.h"

namespace game::services {

class QuorvelProviderV2 : public IAnalytics {
 public:
  // Starts the social network when it has not been started yet.
  QuorvelProviderV2();

  void CustomEvent(const std::string& id) override;
  void LevelStart(int index) override;
  void LevelFinish(int index) override;
  void FailLevel(int level) override;
  void Restart(int level) override;
  void ShowAd() {}

 private:
  void LogLevelImp(const std::string& type, int level);
};

}  // namespace game::services
