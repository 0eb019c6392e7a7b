// The program entry: the real terminal, an empty machine, the command loop.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "console/curses_terminal.h"
#include "editor/editor.h"

// Runs the editor loop on a curses terminal and maps failures to exit codes: a ConsoleError
// returns its own code, another std::exception returns 1.
int main() {
  using namespace tmsim;
  std::set_terminate([] {
    restoreTerminalInEmergency();
    std::fputs("tmsim: interner Fehler\n", stderr);
    std::abort();
  });
  try {
    // The terminal is a local of the try block, so unwinding destroys it before a handler prints
    // to stderr.
    CursesTerminal terminal;
    Console console(terminal);
    Random random = Random::fromTimeOfDay();
    MachineStore store;
    resetMachine(store);
    EditorContext ctx{console, store, random};
    editorLoop(ctx);
    console.present();
    terminal.close(&console.screen());
    return 0;
  } catch (const ConsoleError& e) {
    std::fprintf(stderr, "tmsim: Laufzeitfehler %d: %s\n", e.code(), e.what());
    return e.code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tmsim: interner Fehler: %s\n", e.what());
    return 1;
  }
}
