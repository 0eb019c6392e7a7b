// A terminal for tests: key codes come from a script, screens are kept.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/keys.h"

namespace tmsim {

// Thrown when the program waits for a key that the script does not have.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("key script exhausted: the program waits for a key") {}
};

class HeadlessBackend : public Backend {
 public:
  // Keys that only a waiting read gets: polling sees no key before a hold.
  static constexpr int HOLD = -1;

  HeadlessBackend() = default;
  explicit HeadlessBackend(std::initializer_list<int> script) { type(script); }

  void type(std::initializer_list<int> codes) { script_.insert(script_.end(), codes); }
  void type(const std::vector<int>& codes) { script_.insert(script_.end(), codes.begin(), codes.end()); }
  // Ordinary characters, one code each.
  void typeText(const std::string& text);
  void hold() { script_.push_back(HOLD); }
  bool scriptEmpty() const { return script_.empty(); }

  void present(const Screen& screen) override;
  void poll(KeyQueue& keys) override;
  void wait(KeyQueue& keys) override;

  int presentCount() const { return presentCount_; }
  // Every screen presented, when asked for; for checks on what a user saw.
  void keepScreens(bool keep) { keepScreens_ = keep; }
  const std::vector<Screen>& screens() const { return screens_; }

 private:
  std::deque<int> script_;
  int presentCount_ = 0;
  bool keepScreens_ = false;
  std::vector<Screen> screens_;
};

}  // namespace tmsim
