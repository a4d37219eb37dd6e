/*
 * Lets tests check the order of lifecycle calls across components: recorders sharing one CallLog
 * append "id.call" strings to the same vector, so the order of entries is the order of calls.
 */
#pragma once
// A component that records every lifecycle call it receives into a shared log.

#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine::test {

struct CallLog {
  std::vector<std::string> calls;
  void Add(const std::string& who, const char* what) { calls.push_back(who + "." + what); }
};

class Recorder : public Component {
 public:
  Recorder(CallLog& log, std::string id, bool fixed = false) : _log(log), _id(std::move(id)), _fixed(fixed) {}
  void Awake() override { _log.Add(_id, "Awake"); }
  void OnEnable() override { _log.Add(_id, "OnEnable"); }
  void Start() override { _log.Add(_id, "Start"); }
  void FixedUpdate() override {
    // Logged only on request, so fixed steps don't add entries to other traces.
    if (_fixed) _log.Add(_id, "FixedUpdate");
  }
  void Update() override { _log.Add(_id, "Update"); }
  void LateUpdate() override { _log.Add(_id, "LateUpdate"); }
  void OnDisable() override { _log.Add(_id, "OnDisable"); }
  void OnDestroy() override { _log.Add(_id, "OnDestroy"); }

 private:
  // Held by reference, so the log must outlive the last lifecycle call, OnDestroy included.
  CallLog& _log;
  std::string _id;
  bool _fixed;
};

}  // namespace engine::test
