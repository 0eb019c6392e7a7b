// What a terminal must provide to the console: show a screen, deliver key codes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "console/screen.h"

namespace tmsim {

class KeyQueue;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void present(const Screen& screen) = 0;
  // Appends the PC key codes that are ready now; never waits.
  virtual void poll(KeyQueue& keys) = 0;
  // Waits until at least one key code has been appended.
  virtual void wait(KeyQueue& keys) = 0;
};

// A console write or keyboard read that failed; ends the program with a run-time error.
class ConsoleError : public std::runtime_error {
 public:
  ConsoleError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

inline constexpr int ERROR_CONSOLE_READ = 104;
inline constexpr int ERROR_CONSOLE_WRITE = 105;
// A setting from the environment (ESCDELAY) that is no value it may have: the
// exit code of a wrong call, since it is no run-time error.
inline constexpr int ERROR_BAD_SETTING = 2;

}  // namespace tmsim
