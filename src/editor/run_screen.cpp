#include "editor/run_screen.h"

#include "display/views.h"
#include "machine/run_engine.h"

namespace tmsim {
namespace {

// The run screen's rows; the tape strip keeps its own below.
constexpr int LEGEND_ROW = 1;
constexpr int TRACE_ROW = 3;
constexpr int OUTCOME_ROW = 5;
constexpr int PROMPT_ROW = 7;
constexpr int PROMPT_COL = 10;

bool isStepKey(uint8_t code) { return code == CODE_ESC || code == CODE_SPACE || code == 'S' || code == 's'; }

// The keys and the screen around the run engine.
class RunScreen {
 public:
  RunScreen(Console& console, MachineStore& store, EditorState& state, RunEngine& engine)
      : console_(console), store_(store), state_(state), engine_(engine) {}

  // Returns whether Esc ended the run.
  bool steps() {
    bool singleStep = true;
    uint8_t runKey = 0;
    while (!engine_.ended()) {
      if (singleStep) {
        drawTraceLine(console_, engine_.pending());
        do {
          runKey = console_.readKey();
        } while (!isStepKey(runKey));
        if (runKey == CODE_SPACE) singleStep = false;
        engine_.step();
        showStrip();
      } else {
        // Steps after which the keyboard would not be looked at anyway run in
        // one batch, without a look at the keys or the clock in between.
        if (const unsigned quiet = console_.quietPolls(); quiet > 0) {
          console_.skipPolls(static_cast<unsigned>(engine_.run(quiet)));
          if (engine_.ended()) {
            showStep();
            break;
          }
        }
        engine_.step();
        if (console_.keyPressed()) {
          runKey = console_.readKey();
          if (upcase(runKey) == 'S') singleStep = true;
        }
        // The screen only needs to be current when someone can look at it.
        if (singleStep || runKey == CODE_ESC || engine_.ended()) {
          showStep();
        } else if (console_.frameDue()) {
          showStep();
          console_.present();
        }
      }
      if (runKey == CODE_ESC) break;
    }
    return runKey == CODE_ESC;
  }

 private:
  void showStrip() {
    state_.headCell = engine_.position().headCell;
    state_.tapeOffset = engine_.position().tapeOffset;
    drawTapeView(console_, store_, state_);
  }
  void showStep() {
    drawTraceLine(console_, engine_.lastTrace());
    showStrip();
  }

  Console& console_;
  MachineStore& store_;
  EditorState& state_;
  RunEngine& engine_;
};

const RunEngine* runningEngine = nullptr;
// Set while the run goes on, however it ends.
struct Running {
  explicit Running(const RunEngine& engine) { runningEngine = &engine; }
  ~Running() { runningEngine = nullptr; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

void showOutcome(Console& console, StepEnd end, bool aborted) {
  console.moveTo(1, OUTCOME_ROW);
  console.writeText(endMessage(end));
  if (aborted) console.writeText(MESSAGE_ABORTED);
  console.moveTo(PROMPT_COL, PROMPT_ROW);
  console.writeText("<ENTER> um zur Programmeingabe zu gelangen");
}

}  // namespace

void drawTraceLine(Console& console, const StepTrace& trace) {
  // The row below too: a three-digit state runs the line past column 80.
  console.moveTo(1, TRACE_ROW + 1);
  console.clearToEndOfLine();
  console.moveTo(1, TRACE_ROW);
  console.clearToEndOfLine();
  console.moveTo(1, TRACE_ROW);
  console.writeText(traceText(trace));
}

int64_t runStepsNow() { return runningEngine == nullptr ? -1 : static_cast<int64_t>(runningEngine->steps()); }

RunReport runMachine(Console& console, MachineStore& store, EditorState& state) {
  RunEngine engine(store, state.headCell, state.tapeOffset);
  const Running running(engine);
  console.clearScreen();
  drawTapeView(console, store, state);
  console.moveTo(1, LEGEND_ROW);
  console.clearToEndOfLine();
  console.writeText(RUN_LEGEND);

  const bool aborted = RunScreen(console, store, state, engine).steps();

  showOutcome(console, engine.end(), aborted);
  while (console.readKey() != CODE_ENTER) {
  }
  const RunReport report{engine.end(), aborted, engine.steps(), engine.position(), store.Tape};
  engine.restoreTape();
  return report;
}

}  // namespace tmsim
