// The console the program talks to: the virtual screen, the keyboard, and when
// to show the screen on the terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"

namespace tmsim {

struct ConsoleTiming {
  using Clock = std::function<std::chrono::nanoseconds()>;
  // keyPressed() stands for one machine step in fast mode; only every so many
  // calls does it look at the clock, and the run skips the calls in between.
  int callsPerClockCheck = 512;
  std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(1);
  std::chrono::nanoseconds frameInterval = std::chrono::milliseconds(16);
  Clock now = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
  // For the terminal and the page: a keyPressed() call then stands for a
  // unit of work rather than a step (block steps take many steps for little),
  // and the calls between clock checks grow and shrink so that the clock is
  // looked at about this often. 0: callsPerClockCheck, fixed.
  std::chrono::nanoseconds clockCheckInterval{0};

  static ConsoleTiming live() {
    ConsoleTiming timing;
    timing.clockCheckInterval = std::chrono::microseconds(200);
    return timing;
  }

  // For tests and fuzzers: every keyPressed() looks at the keys and every step
  // is a frame, so that a script of keys gives the same run each time.
  static ConsoleTiming eager() {
    ConsoleTiming timing;
    timing.callsPerClockCheck = 1;
    timing.pollInterval = timing.frameInterval = std::chrono::nanoseconds(0);
    return timing;
  }
};

class Console {
 public:
  explicit Console(Backend& backend, ConsoleTiming timing = {});

  // Screen operations, as the teletype of the PC did them.
  void clearScreen() { screen_.clear(); }
  void clearToEndOfLine() { screen_.clearToEndOfLine(); }
  void moveTo(int col, int row) { screen_.moveTo(col, row); }
  void setColors(uint8_t fg, uint8_t bg) { screen_.setColors(fg, bg); }
  void normalColors() { screen_.setColors(COLOR_LIGHT_GREY, COLOR_BLACK); }
  void inverseColors() { screen_.setColors(COLOR_BLACK, COLOR_LIGHT_GREY); }
  void writeChar(uint8_t ch) { screen_.writeChar(ch); }
  void writeText(std::string_view text) { screen_.writeText(text); }
  void writeInt(int value, int width) { screen_.writeInt(value, width); }
  void lineEnd() { screen_.lineEnd(); }
  const Screen& screen() const { return screen_; }

  // Is a key code waiting? Cheap enough to call once per machine step.
  bool keyPressed() {
    if (!keys_.empty()) return true;
    if (--untilClockCheck_ > 0) return false;
    return checkClock();
  }
  // How many keyPressed() calls from now would say no without looking at the
  // keyboard or the clock; a caller may run that many steps and then
  // skipPolls() them.
  unsigned quietPolls() const { return keys_.empty() ? static_cast<unsigned>(untilClockCheck_ - 1) : 0; }
  void skipPolls(unsigned calls) { untilClockCheck_ -= static_cast<int>(calls); }
  // Whether those calls stand for work (live timing) or for steps.
  bool pollsCountWork() const { return timing_.clockCheckInterval.count() > 0; }
  // True when the terminal is due a new picture of a screen that is changing
  // without the program waiting (the fast run); present() clears it.
  bool frameDue() const { return frameDue_; }
  // Takes the next key code, showing the screen and waiting when none is there.
  uint8_t readKey();
  // Shows the screen on the terminal now, if it changed since last time.
  void present();

  // Typed text with echo, ended by Enter; Backspace edits. At most 255 kept.
  std::string readLine();
  // A whole number with echo: optional sign and digits, ended by Enter;
  // blanks and an Enter without digits are passed over. Held within 16 bits.
  int16_t readInt();

 private:
  bool checkClock();
  void adaptCalls(std::chrono::nanoseconds now);

  Backend& backend_;
  ConsoleTiming timing_;
  Screen screen_;
  KeyQueue keys_;
  int untilClockCheck_ = 1;
  int callsPerClockCheck_ = 1;
  std::chrono::nanoseconds lastClockCheck_{};
  bool frameDue_ = false;
  uint64_t presentedVersion_ = ~uint64_t{0};
  std::chrono::nanoseconds lastPoll_{};
  std::chrono::nanoseconds lastPresent_{};
};

}  // namespace tmsim
