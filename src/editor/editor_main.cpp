#include "editor/editor_main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "console/curses_terminal.h"
#include "console/shown_text.h"
#include "editor/editor.h"

namespace tmsim {

int runEditor(MachineStore& store) {
  std::set_terminate([] {
    restoreTerminalInEmergency();
    std::fputs("tmsim: interner Fehler\n", stderr);
    std::abort();
  });
  try {
    CursesTerminal terminal;
    const Screen last = runProgram(terminal, store);
    terminal.close(&last);
    return 0;
  } catch (const ConsoleError& e) {
    if (e.code() == ERROR_BAD_SETTING) {
      std::fprintf(stderr, "tmsim: %s\n", e.what());
    } else {
      std::fprintf(stderr, "tmsim: Laufzeitfehler %d: %s\n", e.code(), e.what());
    }
    return e.code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tmsim: interner Fehler: %s\n", shownText(e.what()).c_str());
    return 1;
  }
}

}  // namespace tmsim
