/*
 * Keeps the shadow quality in one process-wide atomic, High until set, so threads can read and
 * write it without a lock; ShadowMapSize depends only on its argument, not on the stored setting.
 */
#include "engine/render/QualitySettings.h"

#include <atomic>

namespace engine::render {

namespace {
std::atomic<ShadowQuality> gShadows{ShadowQuality::High};
}

ShadowQuality QualitySettings::Shadows() { return gShadows.load(); }
void QualitySettings::SetShadows(ShadowQuality quality) { gShadows.store(quality); }

int QualitySettings::ShadowMapSize(ShadowQuality quality) {
  switch (quality) {
    case ShadowQuality::Off: return 0;
    case ShadowQuality::Low: return 1024;
    case ShadowQuality::High: return 2048;
  }
  return 0;
}

}  // namespace engine::render
