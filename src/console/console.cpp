#include "console/console.h"

#include <algorithm>

namespace tmsim {

namespace {

// Live timing's calls between clock checks stay within these.
constexpr int FEWEST_CALLS = 64, MOST_CALLS = 1 << 24;

}  // namespace

Console::Console(Backend& backend, ConsoleTiming timing) : backend_(backend), timing_(std::move(timing)) {
  lastPoll_ = lastPresent_ = lastClockCheck_ = timing_.now();
  callsPerClockCheck_ = std::max(1, timing_.callsPerClockCheck);
}

// Doubles or halves the calls, so that the clock checks come about as often
// as the timing says, whatever a call costs now.
void Console::adaptCalls(std::chrono::nanoseconds now) {
  const auto since = now - lastClockCheck_;
  lastClockCheck_ = now;
  if (since < timing_.clockCheckInterval / 2) {
    callsPerClockCheck_ = std::min(MOST_CALLS, callsPerClockCheck_ * 2);
  } else if (since > timing_.clockCheckInterval * 2) {
    callsPerClockCheck_ = std::max(FEWEST_CALLS, callsPerClockCheck_ / 2);
  }
}

bool Console::checkClock() {
  const auto now = timing_.now();
  if (pollsCountWork()) adaptCalls(now);
  untilClockCheck_ = callsPerClockCheck_;
  if (now - lastPoll_ >= timing_.pollInterval) {
    lastPoll_ = now;
    backend_.poll(keys_);
  }
  if (now - lastPresent_ >= timing_.frameInterval) frameDue_ = true;
  return !keys_.empty();
}

void Console::present() {
  frameDue_ = false;
  lastPresent_ = timing_.now();
  if (screen_.version() == presentedVersion_) return;
  presentedVersion_ = screen_.version();
  backend_.present(screen_);
  // The time the terminal took is no work of the run's.
  lastClockCheck_ = timing_.now();
}

uint8_t Console::readKey() {
  if (keys_.empty()) {
    present();
    backend_.wait(keys_);
  }
  return keys_.pop();
}

namespace {

// Extended keys mean nothing to the line prompts; their second code is no character.
uint8_t readPlainKey(Console& console) {
  for (;;) {
    const uint8_t code = console.readKey();
    if (code != CODE_EXTENDED) return code;
    console.readKey();
  }
}

void rubOut(Console& console) {
  const Screen& s = console.screen();
  int col = s.col() - 1;
  int row = s.row();
  if (col < 1) {
    col = SCREEN_COLS;
    --row;
  }
  console.moveTo(col, row);
  console.writeChar(' ');
  console.moveTo(col, row);
}

}  // namespace

std::string Console::readLine() {
  std::string line;
  for (;;) {
    const uint8_t code = readPlainKey(*this);
    if (code == CODE_ENTER) return line;
    if (code == CODE_BACKSPACE) {
      if (!line.empty()) {
        line.pop_back();
        rubOut(*this);
      }
    } else if (code >= 32 && code != 127 && line.size() < 255) {
      line += static_cast<char>(code);
      writeChar(code);
    }
  }
}

int16_t Console::readInt() {
  std::string text;  // sign and digits as typed
  for (;;) {
    const uint8_t code = readPlainKey(*this);
    const bool hasDigits = text.find_first_of("0123456789") != std::string::npos;
    if (code == CODE_ENTER && hasDigits) break;
    if (code == CODE_BACKSPACE) {
      if (!text.empty()) {
        text.pop_back();
        rubOut(*this);
      }
      continue;
    }
    const bool sign = (code == '+' || code == '-') && text.empty();
    const bool digit = code >= '0' && code <= '9' && text.size() < 6;
    if (sign || digit) {
      text += static_cast<char>(code);
      writeChar(code);
    }
  }
  long value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = std::min(value * 10 + (c - '0'), 100000L);
  }
  if (text[0] == '-') value = -value;
  return static_cast<int16_t>(std::clamp(value, -32768L, 32767L));
}

}  // namespace tmsim
