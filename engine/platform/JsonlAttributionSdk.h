#pragma once
// The shipped install-attribution service: every call becomes a line of attribution.jsonl.
// The app token is a secret of the build: the record only says whether one was given.

#include "engine/core/Ref.h"
#include "engine/platform/IAttributionSdk.h"

namespace engine::platform {

class JsonlAttributionSdk : public IAttributionSdk {
 public:
  static constexpr const char* kFile = "attribution.jsonl";

  void HostCreated(AttributionHost& host) override;
  void Start(const AttributionConfig& config) override;
  bool IsStarted() const override { return _started; }

 private:
  Ref<AttributionHost> _host;
  bool _started = false;
};

}  // namespace engine::platform
