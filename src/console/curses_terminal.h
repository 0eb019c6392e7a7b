// The real terminal, over ncursesw. Only the program entry makes one.
#pragma once

#include <array>
#include <memory>

#include "console/backend.h"
#include "console/screen.h"

namespace tmsim {

class CursesTerminal : public Backend {
 public:
  // Takes over the terminal; throws ConsoleError when there is none to take.
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void present(const Screen& screen) override;
  void poll(KeyQueue& keys) override;
  void wait(KeyQueue& keys) override;

  // Gives the terminal back; with `last`, prints it so the drawing stays visible.
  void close(const Screen* last);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Puts the terminal back from a signal handler or a crash: async-signal-safe.
void restoreTerminalInEmergency();

}  // namespace tmsim
