/*
 * Reports the component to the current attribution service when it awakes.
 */
#include "engine/platform/AttributionHost.h"

#include "engine/platform/Platform.h"

namespace engine::platform {

void AttributionHost::Awake() { Platform::Attribution().HostCreated(*this); }

}  // namespace engine::platform
