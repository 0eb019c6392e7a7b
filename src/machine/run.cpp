/*
 * Runs the machine on the console, one step per key or freely, until a step reports an ending or
 * Esc is pressed. runMachine backs up the tape and lets Run work directly on the store; each
 * redraw copies head and offset into the editor state, which the tape view draws from. Afterwards
 * the outcome stays up until Enter, and then the tape is put back, while the editor state keeps
 * the final head position.
 */
#include "machine/run.h"

#include "display/views.h"

namespace tmsim {
namespace {

// Both fields can be set at once, when Esc is pressed at a single step and that step also meets an
// ending.
struct Outcome {
  StepEnd end = StepEnd::None;
  bool aborted = false;
};

bool isStepKey(uint8_t code) { return code == CODE_ESC || code == CODE_SPACE || code == 'S' || code == 's'; }

const char* moveWord(uint8_t move) {
  switch (move) {
    case MOVE_LEFT: return "nach links";
    case MOVE_RIGHT: return "nach rechts";
    case MOVE_NONE: return "gar nicht";
    default: return "";
  }
}

class Run {
 public:
  Run(Console& console, MachineStore& store, EditorState& state)
      : console_(console), store_(store), state_(state), stepper_(store),
        pos_{0, state.headCell, state.tapeOffset} {}

  Outcome steps() {
    Outcome outcome;
    bool singleStep = true;
    uint8_t runKey = 0;
    for (;;) {
      if (singleStep) {
        // Shows the step about to be taken, found without moving. After the step only the strip is
        // redrawn, as the next turn writes a new trace line.
        drawTraceLine(console_, stepper_.lookup(pos_));
        do {
          runKey = console_.readKey();
        } while (!isStepKey(runKey));
        if (runKey == CODE_SPACE) singleStep = false;
        // The key only releases the step already announced, so it is taken even for Esc. Space
        // takes it too and runs freely from the next turn on.
        outcome.end = stepper_.step(pos_);
        showStrip();
      } else {
        // Here the step comes first and the key is merely polled, so the run doesn't wait. Without
        // a new key runKey keeps its old value, which can't be Esc because Esc leaves the loop in
        // the same turn.
        outcome.end = stepper_.step(pos_);
        if (console_.keyPressed()) {
          runKey = console_.readKey();
          if (upcase(runKey) == 'S') singleStep = true;
        }
        // The screen only needs to be current when someone can look at it.
        if (singleStep || runKey == CODE_ESC || outcome.end != StepEnd::None) {
          // The position has already moved on, so showStep draws the trace the stepper kept, not a
          // fresh lookup.
          showStep();
        } else if (console_.frameDue()) {
          showStep();
          console_.present();
        }
      }
      if (runKey == CODE_ESC || outcome.end != StepEnd::None) break;
    }
    outcome.aborted = runKey == CODE_ESC;
    return outcome;
  }

 private:
  void showStrip() {
    state_.headCell = pos_.headCell;
    state_.tapeOffset = pos_.tapeOffset;
    drawTapeView(console_, store_, state_);
  }
  void showStep() {
    drawTraceLine(console_, stepper_.lastTrace());
    showStrip();
  }

  Console& console_;
  MachineStore& store_;
  EditorState& state_;
  Stepper stepper_;
  RunPosition pos_;
};

void showOutcome(Console& console, const Outcome& outcome) {
  console.moveTo(1, 5);
  switch (outcome.end) {
    case StepEnd::EntryMissing:
      console.writeText("Es ist ein Fehler aufgetreten! (Turingtabelleneintrag existiert nicht)");
      break;
    case StepEnd::TapeEnd: console.writeText("Es ist ein Fehler aufgetreten! (Unser Band ist leider nur endlich)"); break;
    case StepEnd::EndlessLoop: console.writeText("Das Programm ist erfolgreich in eine Endlosschleife geraten!"); break;
    case StepEnd::None: break;
  }
  // No cursor move in between: if the run was aborted on its ending step, this text follows the
  // ending's message.
  if (outcome.aborted) console.writeText("Das Programm wurde vom Benutzer abgebrochen!");
  console.moveTo(10, 7);
  console.writeText("<ENTER> um zur Programmeingabe zu gelangen");
}

}  // namespace

void drawTraceLine(Console& console, const StepTrace& trace) {
  // Row 4 too: a three-digit state runs the line past column 80.
  console.moveTo(1, 4);
  console.clearToEndOfLine();
  console.moveTo(1, 3);
  console.clearToEndOfLine();
  console.moveTo(1, 3);
  console.writeText("Zustand: ");
  console.writeInt(trace.state, 2);
  console.writeText(", Zeichen: ");
  console.writeChar(trace.symbol);
  // Without a table entry there is nothing to announce, and the line stops after the symbol read.
  if (trace.entry == nullptr) return;
  console.writeText("  =>  Zustand: ");
  console.writeInt(trace.entry->Next, 2);
  console.writeText(", Schreibe ein: ");
  console.writeChar(trace.entry->Write);
  console.writeText(", und laufe ");
  console.writeText(moveWord(trace.entry->Move));
}

void runMachine(Console& console, MachineStore& store, EditorState& state) {
  // Steps write into store.Tape itself, so the copy must be made before the first one.
  store.TapeBackup = store.Tape;
  console.clearScreen();
  drawTapeView(console, store, state);
  console.moveTo(1, 1);
  console.clearToEndOfLine();
  console.writeText(RUN_LEGEND);

  // A head off the tape has no cell to read: the run ends before its first step.
  Outcome outcome{StepEnd::TapeEnd, false};
  if (TapeCells::holds(state.headCell)) outcome = Run(console, store, state).steps();

  showOutcome(console, outcome);
  while (console.readKey() != CODE_ENTER) {
  }
  store.Tape = store.TapeBackup;
}

}  // namespace tmsim
