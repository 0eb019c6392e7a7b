// The run's words (its endings and the trace line) and the plain step loop on
// a store in place, from state 0 at a head cell until an ending condition
// holds. Runs that may take block steps are MachineRun (machine_run.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/step.h"
#include "machine/store.h"

namespace tmsim {

inline constexpr std::string_view MESSAGE_ENTRY_MISSING =
    "Es ist ein Fehler aufgetreten! (Turingtabelleneintrag existiert nicht)";
inline constexpr std::string_view MESSAGE_TAPE_END =
    "Es ist ein Fehler aufgetreten! (Unser Band ist leider nur endlich)";
inline constexpr std::string_view MESSAGE_ENDLESS_LOOP = "Das Programm ist erfolgreich in eine Endlosschleife geraten!";
inline constexpr std::string_view MESSAGE_ABORTED = "Das Programm wurde vom Benutzer abgebrochen!";

// The message a run shows for its ending; empty while it goes on.
std::string_view endMessage(StepEnd end);

// The trace line of a step, in the words the run screen shows.
std::string traceText(const StepTrace& trace);

class RunEngine {
 public:
  // Backs the tape up; a head off the tape has no cell to read, so such a run
  // has ended before its first step.
  RunEngine(MachineStore& store, int16_t headCell, int16_t tapeOffset = 0);

  bool ended() const { return end_ != StepEnd::None; }
  StepEnd end() const { return end_; }
  // Every step taken, the one that met the ending included.
  uint64_t steps() const { return steps_; }
  const RunPosition& position() const { return pos_; }

  // The step that comes next, without taking it.
  StepTrace pending() const { return stepper_.lookup(pos_); }
  // The step taken last.
  const StepTrace& lastTrace() const { return stepper_.lastTrace(); }

  StepEnd step() {
    run(1);
    return end_;
  }
  // Up to `limit` steps, fewer when the run ends; returns how many it took.
  uint64_t run(uint64_t limit) {
    return runWatched(limit, [](const RunPosition&, int16_t, uint8_t) { return false; });
  }
  // The same, and after every step that did not end the run
  // `watch(position, cellWritten, symbolBefore)`; a true answer stops the run
  // there without ending it.
  template <typename Watch>
  uint64_t runWatched(uint64_t limit, Watch&& watch) {
    // An ended run takes no step: its head may be off the tape.
    if (ended()) return 0;
    // A local position: the tape writes could alias a member, which would keep
    // it out of registers.
    RunPosition pos = pos_;
    StepEnd end = StepEnd::None;
    uint64_t taken = 0;
    while (taken < limit) {
      ++taken;
      const int16_t cell = pos.headCell;
      const uint8_t before = store_.Tape[cell];
      if ((end = stepper_.step(pos)) != StepEnd::None) break;
      if (watch(pos, cell, before)) break;
    }
    pos_ = pos;
    end_ = end;
    steps_ += taken;
    return taken;
  }

  // Puts the tape back as it was when the run began.
  void restoreTape() { store_.Tape = store_.TapeBackup; }

 private:
  MachineStore& store_;
  Stepper stepper_;
  RunPosition pos_;
  StepEnd end_ = StepEnd::None;
  uint64_t steps_ = 0;
};

}  // namespace tmsim
