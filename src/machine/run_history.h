// One run that can be visited at any step, forward and back, in bounded
// memory: checkpoints of the configuration, every other one dropped and the
// spacing doubled when the budget is full; undo records of the steps just
// taken; and a replay from the nearest checkpoint for everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/machine_run.h"
#include "machine/step.h"
#include "machine/store.h"
#include "machine/strip.h"

namespace tmsim {

struct HistoryLimits {
  uint64_t checkpointBytes = uint64_t{48} << 20;
  // Steps that can be undone without a replay.
  uint32_t undoSteps = 1u << 15;
};

// What a search looks for in a configuration: a state, a state with the
// symbol under the head, or a pending step that changes the state.
struct StepFilter {
  enum class Kind : uint8_t { Nothing, State, StateSymbol, StateChange };
  Kind kind = Kind::Nothing;
  uint8_t state = 0;
  uint8_t symbol = 0;
};
bool filterMatches(const StepFilter& filter, const Stepper& stepper, const RunPosition& pos, const TapeCells& tape);

// Found: the history stands there. Paused: a slice of work is done, call again.
// Boundary: none before the run's last step (forward) or its start (backward).
enum class SearchStop : uint8_t { Found, Paused, Boundary };

// One step shown in a space-time view: its strip and head.
struct PastStep {
  uint64_t step = 0;
  int16_t headCell = 0;
  StripRow row{};
};

class RunHistory {
 public:
  // `maxSteps` 0: no limit. `program` must outlive the history.
  RunHistory(const MachineStore& program, const RunPosition& start, uint64_t maxSteps, HistoryLimits limits = {});
  ~RunHistory();
  RunHistory(const RunHistory&) = delete;
  RunHistory& operator=(const RunHistory&) = delete;

  uint64_t step() const { return step_; }
  const RunPosition& position() const { return pos_; }
  // The program with the tape as it is at this step.
  const MachineStore& store() const { return *work_; }
  // The step about to be done; none at the run's last step.
  bool hasPending() const { return !atLast(); }
  StepTrace pending() const;
  // The step that led here; at step 0 the pending one.
  StepTrace lastTaken() const;

  uint64_t limit() const { return limit_; }
  // Once the run was seen to end: its ending and its step count.
  bool endKnown() const { return end_ != StepEnd::None; }
  StepEnd end() const { return end_; }
  // The last step there is: the ending's, or the limit while none is known.
  uint64_t lastStep() const { return endKnown() ? endStep_ : limit_; }
  bool atLast() const { return step_ == lastStep(); }
  // The furthest step visited; every checkpoint lies at or before it.
  uint64_t frontier() const { return frontier_; }

  // One slice of the way to `target` (the last step when beyond); true once
  // the history stands there.
  bool goTo(uint64_t target);
  void forward() { goTo(step_ + 1); }
  void back() {
    if (step_ > 0) goTo(step_ - 1);
  }
  // At most `work` steps on towards the next step after this one that matches.
  SearchStop searchForward(const StepFilter& filter, uint64_t work);
  // One stretch between checkpoints below `scanTop` (this step at first),
  // which it lowers: the latest earlier step that matches.
  SearchStop searchBackward(const StepFilter& filter, uint64_t& scanTop);

  // This step and up to `count` - 1 before it, this one first, their strips
  // taken from `offset` on.
  std::vector<PastStep> recent(int count, int16_t offset) const;

  uint64_t spacing() const { return spacing_; }
  size_t checkpoints() const { return checkpoints_.size(); }
  // What the history fills on the heap, the block engine's memo aside.
  uint64_t bytes() const;

 private:
  struct Undo {
    int16_t headCell;
    int16_t tapeOffset;
    uint8_t state;
    uint8_t symbol;  // the cell under the head held it before the step
  };

  bool stepOnce();
  void noteEnd(StepEnd end, uint64_t at);
  void addCheckpoint(const Snapshot& at);
  void undoOne();
  bool undoTo(uint64_t target);
  bool extendFrontier();
  void loadAt(uint64_t step);
  const Snapshot& checkpointBefore(uint64_t step) const;
  MachineRun& fastRunner();
  void setFrom(const MachineRun& run);

  const MachineStore& program_;
  SlotMap slots_;
  RunPosition start_;
  uint64_t limit_;
  std::unique_ptr<MachineStore> work_;
  Stepper stepper_;
  std::unique_ptr<MachineStore> scratch_;
  RunPosition pos_;
  uint64_t step_ = 0;
  uint64_t frontier_ = 0;
  StepEnd end_ = StepEnd::None;
  uint64_t endStep_ = 0;

  std::vector<Snapshot> checkpoints_;  // by step, the first at step 0
  size_t maxCheckpoints_;
  uint64_t spacing_ = 64;   // at least so many steps between two checkpoints
  uint64_t stretch_ = 64;   // the steps block steps take at a time
  std::vector<Undo> undo_;  // a ring; the newest at undoEnd_ - 1
  size_t undoEnd_ = 0;
  size_t undoCount_ = 0;
  std::unique_ptr<MachineRun> fast_;  // on the run's path, at or before the frontier
};

}  // namespace tmsim
