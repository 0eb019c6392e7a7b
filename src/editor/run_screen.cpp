#include "editor/run_screen.h"

#include <memory>

#include "display/views.h"
#include "machine/machine_run.h"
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

// The keys and the screen around the run. The run takes its steps on its own
// copy of the machine, directly or in blocks; the strip shows its tape.
class RunScreen {
 public:
  RunScreen(Console& console, MachineStore& store, EditorState& state, MachineRun& run)
      : console_(console), store_(store), state_(state), run_(run) {}

  // Returns whether Esc ended the run.
  bool steps() {
    bool singleStep = true;
    uint8_t runKey = 0;
    while (!run_.ended()) {
      if (singleStep) {
        drawTraceLine(console_, run_.pending());
        do {
          runKey = console_.readKey();
        } while (!isStepKey(runKey));
        if (runKey == CODE_SPACE) singleStep = false;
        run_.step();
        showStrip();
      } else if (!fastSteps(singleStep, runKey)) {
        break;
      }
      if (runKey == CODE_ESC) break;
    }
    return runKey == CODE_ESC;
  }

 private:
  // Steps after which the keyboard would not be looked at anyway run in one
  // batch, without a look at the keys or the clock in between; then one step
  // of the step's own, whose trace line the frame shows. False when the run
  // ended in the batch.
  bool fastSteps(bool& singleStep, uint8_t& runKey) {
    if (const unsigned quiet = console_.quietPolls(); quiet > 0) {
      console_.skipPolls(batch(quiet));
      if (run_.ended()) {
        showStep();
        return false;
      }
    }
    run_.step();
    if (console_.keyPressed()) {
      runKey = console_.readKey();
      if (upcase(runKey) == 'S') singleStep = true;
    }
    // The screen only needs to be current when someone can look at it.
    if (singleStep || runKey == CODE_ESC || run_.ended()) {
      showStep();
    } else if (console_.frameDue()) {
      showStep();
      console_.present();
    }
    return true;
  }

  // `polls` steps, or steps of that much work where the console counts work;
  // returns the polls used.
  unsigned batch(unsigned polls) {
    if (!console_.pollsCountWork()) {
      const uint64_t before = run_.steps();
      run_.runTo(before + polls, nullptr);
      return static_cast<unsigned>(run_.steps() - before);
    }
    run_.allowWork(polls);
    run_.runTo(UINT64_MAX, nullptr);
    const auto used = static_cast<unsigned>(polls - run_.workLeft());
    run_.allowWork(UINT64_MAX);
    return used;
  }

  void showStrip() {
    store_.Tape = run_.tape();
    state_.headCell = run_.position().headCell;
    state_.tapeOffset = run_.position().tapeOffset;
    drawTapeView(console_, store_, state_);
  }
  void showStep() {
    drawTraceLine(console_, run_.lastTrace());
    showStrip();
  }

  Console& console_;
  MachineStore& store_;
  EditorState& state_;
  MachineRun& run_;
};

const MachineRun* runningRun = nullptr;
RunStart runningStart;
// Set while the run goes on, however it ends.
struct Running {
  Running(const MachineRun& run, const MachineStore& program, const RunPosition& start) {
    runningRun = &run;
    runningStart = RunStart{&program, start, runningStart.serial + 1};
  }
  ~Running() {
    runningRun = nullptr;
    runningStart.program = nullptr;
  }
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

int64_t runStepsNow() { return runningRun == nullptr ? -1 : static_cast<int64_t>(runningRun->steps()); }
RunStart runStartNow() { return runningStart; }

RunReport runMachine(Console& console, MachineStore& store, EditorState& state, EngineChoice engine) {
  store.TapeBackup = store.Tape;
  // The run reads its program again while it goes on; the strip's frames
  // are drawn from the store's tape.
  const auto program = std::make_unique<MachineStore>(store);
  const RunPosition start{0, state.headCell, state.tapeOffset};
  MachineRun run(*program, start, engine);
  const Running running(run, *program, start);
  console.clearScreen();
  drawTapeView(console, store, state);
  console.moveTo(1, LEGEND_ROW);
  console.clearToEndOfLine();
  console.writeText(RUN_LEGEND);

  const bool aborted = RunScreen(console, store, state, run).steps();

  showOutcome(console, run.end(), aborted);
  while (console.readKey() != CODE_ENTER) {
  }
  const RunReport report{run.end(), aborted, run.steps(), run.position(), run.tape()};
  store.Tape = store.TapeBackup;
  return report;
}

}  // namespace tmsim
