// A run that can take many steps at once: direct steps, or block steps from
// the memo (block_memo.h) over the tape in blocks (block_layout.h), and the
// policy between them. Every stop — a step count, the run's end, a
// configuration seen before — lands on the very step the plain step loop
// stops on, with the same tape, head, state and strip.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/block_layout.h"
#include "machine/step.h"
#include "machine/store.h"

namespace tmsim {

// Direct: one step at a time. Macro: block steps wherever they can be taken.
// Auto: direct first, block steps once the run is long and they pay, back to
// direct while they do not.
enum class EngineChoice : uint8_t { Direct, Macro, Auto };

// A configuration, with the step count and strip it was reached with.
struct Snapshot {
  uint64_t steps = 0;
  RunPosition pos;
  uint64_t hash = 0;  // of the tape, see tapeHash
  TapeCells tape;

  bool sameConfiguration(const Snapshot& other) const {
    return hash == other.hash && pos.state == other.pos.state && pos.headCell == other.pos.headCell &&
           tape == other.tape;
  }
};

// A sum over the cells, so that a step changes it by one term: a key per cell.
uint64_t tapeHash(const TapeCells& tape);
const std::array<uint64_t, TAPE_CELLS + 1>& cellKeys();

// One run in direct and block steps, as the engine choice says. The policy
// between them is here (machine_run.cpp); the direct loop and the block steps
// have files of their own.
class MachineRun {
 public:
  // Backs nothing up: the run works on its own copy of the program, whose
  // start it reads again later; `program` must outlive it.
  MachineRun(const MachineStore& program, const RunPosition& start, EngineChoice engine);
  // Goes on from a snapshot `other` took, with its blocks and memo.
  MachineRun(const MachineRun& other, const Snapshot& at);
  ~MachineRun();
  // From `start` again on the program's own tape, as a run made anew would
  // be, keeping its copy of the program: many short runs copy it once.
  void restart(const RunPosition& start, EngineChoice engine);
  MachineRun(const MachineRun&) = delete;
  MachineRun& operator=(const MachineRun&) = delete;

  // The program it was made on, with the tape it starts from.
  const MachineStore& program() const { return *program_; }
  uint64_t steps() const { return steps_; }
  const RunPosition& position() const { return pos_; }
  bool ended() const { return end_ != StepEnd::None; }
  StepEnd end() const { return end_; }
  const TapeCells& tape() const { return store_->Tape; }
  // The engine taking the steps now; whether block steps were ever taken.
  EngineChoice engineNow() const { return inMacro_ ? EngineChoice::Macro : EngineChoice::Direct; }
  bool usedMacro() const { return usedMacro_; }

  // Runs on until `target` steps in all, the run's end, or — with a watch —
  // the first step after which the configuration is the watch's; true then.
  // Also stops, on a step of its own, when the work allowed is used up.
  bool runTo(uint64_t target, const Snapshot* watch);
  // One step, always taken by the step itself (a block step takes at least
  // MIN_STEPS_PER_MOVE): lastTrace() is then the one the run screen shows.
  StepEnd step() {
    runTo(steps_ + 1, nullptr);
    return end_;
  }
  // The step that comes next, without taking it; the step the step itself
  // took last (after step(), or of a run that ended).
  StepTrace pending() const { return stepper_.lookup(pos_); }
  const StepTrace& lastTrace() const { return stepper_.lastTrace(); }

  // Work in units of about a direct step's time (a block step from the memo
  // costs a few, each block of a chain one), so that a caller can bound the
  // time of a batch, whatever the steps it gives. Unbounded at first.
  void allowWork(uint64_t units) { work_ = units; }
  uint64_t workLeft() const { return work_; }
  Snapshot snapshot() const;
  // The same into a snapshot kept, without a new one.
  void snapshotInto(Snapshot& s) const;
  bool same(const Snapshot& s) const;

 private:
  enum class Stop : uint8_t { Left, Ended, Target, Matched };

  // direct_steps.cpp
  bool runDirect(uint64_t target, const Snapshot* watch, bool sample);
  template <bool WATCH, bool SAMPLE>
  bool stepDirect(uint64_t target, const Snapshot* watch);

  // machine_run.cpp: when to take which.
  uint64_t directStretch(uint64_t target, const Snapshot* watch, bool& sample);
  bool enterMacro(const Snapshot* watch);
  void leaveMacro();
  bool windowPays();

  // block_steps.cpp
  bool runMacro(uint64_t target, const Snapshot* watch);
  Stop blockStep(uint64_t target);
  bool takeKnown(int block, const BlockKey& key, const BlockStep& step, uint64_t target);
  Stop stepUnknown(int block, const BlockKey& key, uint64_t until, const Snapshot* inside);
  Stop stepInside(int block, uint64_t target, const Snapshot* watch, int16_t* low, int16_t* high);
  bool chain(int block, uint64_t content, const BlockStep& step, uint64_t target);
  void shrinkBlocks();
  void packAll(const Snapshot* watch);
  void useWatch(const Snapshot* watch);
  void repack(int block);
  // Only when every block but this one is as in the watch can the watched
  // configuration come up inside a block step here.
  bool closeToWatch(int block) const;
  // Just after a block step: is this the watched configuration?
  bool atWatch() const {
    return watch_ != nullptr && differing_ == 0 && pos_.state == watch_->pos.state &&
           pos_.headCell == watch_->pos.headCell;
  }
  uint64_t hashNow() const;

  const MachineStore* program_;
  std::unique_ptr<MachineStore> store_;
  Stepper stepper_;
  RunPosition pos_;
  StepEnd end_ = StepEnd::None;
  uint64_t steps_ = 0;
  uint64_t hash_ = 0;  // kept up while direct and watching
  bool hashFresh_ = true;
  EngineChoice engine_;
  std::shared_ptr<BlockShared> shared_;
  bool inMacro_ = false;
  bool usedMacro_ = false;
  uint64_t directUntil_ = 0;  // the step count to try block steps (again) at
  uint64_t retry_ = 0;
  // While in blocks: each block's content, and how many differ from the watch's.
  std::vector<uint64_t> packed_;
  std::vector<uint64_t> watchPacked_;
  const Snapshot* watch_ = nullptr;
  uint64_t watchSteps_ = 0, watchHash_ = 0;
  int differing_ = 0;
  uint64_t generation_ = 0;
  uint64_t enteredAt_ = 0;  // the step count the head came into its block at
  uint64_t work_ = UINT64_MAX;
  void charge(uint64_t units) { work_ = work_ > units ? work_ - units : 0; }
  // The step count `target` or the one where the work allowed ends, if sooner.
  uint64_t withinWork(uint64_t target) const { return target - steps_ > work_ ? steps_ + work_ : target; }
  // Auto: how the current stretch of block steps goes.
  uint64_t windowMoves_ = 0, windowHitSteps_ = 0;
};

}  // namespace tmsim
