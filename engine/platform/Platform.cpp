/*
 * Holds one slot per outside service and hands out references to what the slots hold. A getter
 * fills an empty slot with the shipped implementation; a Set call or Reset replaces the content
 * and destroys the old service. A reference from a getter is therefore valid only until the next
 * Set for that service or the next Reset.
 */
#include "engine/platform/Platform.h"

#include "engine/platform/JsonlAnalyticsSdk.h"
#include "engine/platform/JsonlAttributionSdk.h"
#include "engine/platform/JsonlHaptics.h"
#include "engine/platform/JsonlSocialSdk.h"
#include "engine/platform/SystemBrowser.h"

namespace engine::platform {
namespace {

struct Services {
  std::unique_ptr<IAnalyticsSdk> analytics;
  std::unique_ptr<ISocialSdk> social;
  std::unique_ptr<IAttributionSdk> attribution;
  std::unique_ptr<IHaptics> haptics;
  std::unique_ptr<IBrowser> browser;
};

// Built on the first call, so it is ready whenever it is first needed.
Services& Current() {
  static Services services;
  return services;
}

template <class Interface, class Shipped>
Interface& Ensure(std::unique_ptr<Interface>& slot) {
  // A slot set to null gets the shipped service at the next request.
  if (!slot) slot = std::make_unique<Shipped>();
  return *slot;
}

}  // namespace

IAnalyticsSdk& Platform::Analytics() { return Ensure<IAnalyticsSdk, JsonlAnalyticsSdk>(Current().analytics); }
ISocialSdk& Platform::Social() { return Ensure<ISocialSdk, JsonlSocialSdk>(Current().social); }
IAttributionSdk& Platform::Attribution() {
  return Ensure<IAttributionSdk, JsonlAttributionSdk>(Current().attribution);
}
IHaptics& Platform::Haptics() { return Ensure<IHaptics, JsonlHaptics>(Current().haptics); }
IBrowser& Platform::Browser() { return Ensure<IBrowser, SystemBrowser>(Current().browser); }

void Platform::SetAnalytics(std::unique_ptr<IAnalyticsSdk> sdk) { Current().analytics = std::move(sdk); }
void Platform::SetSocial(std::unique_ptr<ISocialSdk> sdk) { Current().social = std::move(sdk); }
void Platform::SetAttribution(std::unique_ptr<IAttributionSdk> sdk) { Current().attribution = std::move(sdk); }
void Platform::SetHaptics(std::unique_ptr<IHaptics> haptics) { Current().haptics = std::move(haptics); }
void Platform::SetBrowser(std::unique_ptr<IBrowser> browser) { Current().browser = std::move(browser); }

// Empties all five slots; shipped services are made again only when asked for.
void Platform::Reset() { Current() = Services{}; }

}  // namespace engine::platform
