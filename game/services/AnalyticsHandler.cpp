/*
 * Forwards each level event to all held providers; once a failure has gone out, further ones are
 * dropped until a start, finish or restart clears the shared flag.
 */
#include "game/services/AnalyticsHandler.h"

#include "game/services/AnalyticsSdkProvider.h"

namespace game::services {

AnalyticsHandler::AnalyticsHandler() { _providers.push_back(std::make_unique<AnalyticsSdkProvider>()); }

AnalyticsHandler::~AnalyticsHandler() = default;

void AnalyticsHandler::LevelStart(int index) {
  for (auto& p : _providers) p->LevelStart(index);
  _wasSentFail = false;
}

void AnalyticsHandler::LevelFinish(int index) {
  for (auto& p : _providers) p->LevelFinish(index);
  _wasSentFail = false;
}

void AnalyticsHandler::Restart(int index) {
  for (auto& p : _providers) p->Restart(index);
  _wasSentFail = false;
}

void AnalyticsHandler::CustomEvent(const std::string& id) {
  for (auto& p : _providers) p->CustomEvent(id);
}

void AnalyticsHandler::LevelFail(int index) {
  // The index plays no part here: LevelFail(3) then LevelFail(4) with no reset between them sends
  // only 3.
  if (_wasSentFail) return;
  for (auto& p : _providers) p->FailLevel(index);
  _wasSentFail = true;
}

}  // namespace game::services
