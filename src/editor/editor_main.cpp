/*
 * Runs the editor or the run explorer on the real terminal and turns the outcome into an exit
 * code. Both hand withTerminal a body that works on the terminal and returns its last screen,
 * which is passed on when the terminal is closed. An exception becomes a message on stderr and
 * decides the exit code.
 */
#include "editor/editor_main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/curses_terminal.h"
#include "console/shown_text.h"
#include "editor/editor.h"
#include "editor/explore_screen.h"
#include "machine/explain.h"
#include "machine/headless_run.h"

namespace tmsim {

namespace {

// The terminal taken around `body`, given back whatever happens.
template <typename Body>
int withTerminal(Body&& body) {
  std::set_terminate([] {
    restoreTerminalInEmergency();
    std::fputs("tmsim: interner Fehler\n", stderr);
    // A terminate handler must not return, hence the abort.
    std::abort();
  });
  try {
    // Declared inside the try block, so it is destroyed before a handler prints its message.
    CursesTerminal terminal;
    const Screen last = body(terminal);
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

}  // namespace

int runEditor(MachineStore& store) {
  return withTerminal([&](Backend& backend) { return runProgram(backend, store); });
}

namespace {

// Why the run ends, worked out once when the explorer first reaches its end.
// Without the cycle check the headless run ends as the explorer's does.
std::function<std::string(const RunHistory&)> endingExplainer(const MachineStore& program, int16_t head,
                                                              uint64_t maxSteps) {
  // drawStatus asks for the text at each drawing of the run's end, so it is kept after the first
  // time. The shared pointer lets copies of the function use the same text. program is held by
  // reference and must outlive them.
  auto text = std::make_shared<std::optional<std::string>>();
  return [&program, head, maxSteps, text](const RunHistory&) {
    if (!*text) {
      const RunResult run = runHeadless(program, head, RunLimits{maxSteps, false});
      *text = explainEnding(program, head, run).text;
    }
    return **text;
  };
}

}  // namespace

int runExplorer(const MachineStore& program, uint64_t maxSteps) {
  return withTerminal([&](Backend& backend) {
    Console console(backend);
    setMacroMemoCapBytes(EXPLORE_MEMO_BYTES);
    ExploreSetup setup;
    setup.maxSteps = maxSteps;
    const int16_t head = program.StartPosition;
    setup.explainEnding = endingExplainer(program, head, maxSteps);
    // The run begins in state 0, with the strip placed as moveHeadToStart places it.
    exploreRun(console, program, RunPosition{0, head, startOffset(head)}, setup);
    console.present();
    return console.screen();
  });
}

}  // namespace tmsim
