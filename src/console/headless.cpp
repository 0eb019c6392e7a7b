#include "console/headless.h"

namespace tmsim {

void HeadlessBackend::typeText(const std::string& text) {
  for (char c : text) script_.push_back(static_cast<uint8_t>(c));
}

void HeadlessBackend::present(const Screen& screen) {
  ++presentCount_;
  if (keepScreens_) screens_.push_back(screen);
}

// One code per look, as a typist delivers them; a long script never floods the queue.
void HeadlessBackend::poll(KeyQueue& keys) {
  if (!script_.empty() && script_.front() != HOLD) {
    keys.push(static_cast<uint8_t>(script_.front()));
    script_.pop_front();
  }
}

void HeadlessBackend::wait(KeyQueue& keys) {
  while (!script_.empty() && script_.front() == HOLD) script_.pop_front();
  if (script_.empty()) throw ScriptExhausted();
  keys.push(static_cast<uint8_t>(script_.front()));
  script_.pop_front();
}

}  // namespace tmsim
