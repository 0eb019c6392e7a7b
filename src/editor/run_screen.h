// R in the command loop: the machine runs from state 0, step by step or at
// full speed, on a screen of its own; the tape is restored afterwards.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "editor/editor_state.h"
#include "machine/machine_run.h"
#include "machine/step.h"
#include "machine/store.h"

namespace tmsim {

inline constexpr std::string_view RUN_LEGEND = "<S>: Einzelschritt  <SPACE>: Schnelldurchlauf  <ESC>: Abbruch";

// How a run ended, for those who look: the editor does not.
struct RunReport {
  StepEnd end = StepEnd::None;
  bool aborted = false;
  uint64_t steps = 0;
  RunPosition position;
  TapeCells tape;  // as the last step left it, before the restore
};

// The steps as `engine` takes them; the screens are the same whichever it is.
RunReport runMachine(Console& console, MachineStore& store, EditorState& state,
                     EngineChoice engine = EngineChoice::Auto);
// The steps of the run going on now, for the page beside the screen; -1 when
// none goes on.
int64_t runStepsNow();
// The run going on now as it started: its own copy of the program (the tape
// as at R) and where it began; a serial tells one run from the next. No
// program when none goes on.
struct RunStart {
  const MachineStore* program = nullptr;
  RunPosition start;
  uint64_t serial = 0;
};
RunStart runStartNow();
void drawTraceLine(Console& console, const StepTrace& trace);

}  // namespace tmsim
