#pragma once
// The outside services of the run: analytics, the social network, install attribution, haptics
// and the system browser. Each starts as the shipped implementation, which records every call
// as a JSON line in the user data folder; a real SDK, or a test's recorder, is installed with
// the matching Set call. Main thread only.

#include <memory>

#include "engine/platform/IAnalyticsSdk.h"
#include "engine/platform/IAttributionSdk.h"
#include "engine/platform/IBrowser.h"
#include "engine/platform/IHaptics.h"
#include "engine/platform/ISocialSdk.h"

namespace engine::platform {

class Platform {
 public:
  static IAnalyticsSdk& Analytics();
  static ISocialSdk& Social();
  static IAttributionSdk& Attribution();
  static IHaptics& Haptics();
  static IBrowser& Browser();

  static void SetAnalytics(std::unique_ptr<IAnalyticsSdk> sdk);
  static void SetSocial(std::unique_ptr<ISocialSdk> sdk);
  static void SetAttribution(std::unique_ptr<IAttributionSdk> sdk);
  static void SetHaptics(std::unique_ptr<IHaptics> haptics);
  static void SetBrowser(std::unique_ptr<IBrowser> browser);

  // Back to fresh shipped implementations, as at the start of a run (tests and tools that play
  // several runs in one process).
  static void Reset();
};

}  // namespace engine::platform
