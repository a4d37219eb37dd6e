/*
 * Records each light-impact pulse as one line through EventRecorder.
 */
#include "engine/platform/JsonlHaptics.h"

#include "engine/platform/EventRecorder.h"

namespace engine::platform {

void JsonlHaptics::LightImpact() { EventRecorder::Append(kFile, {{"call", "light_impact"}}); }

}  // namespace engine::platform
