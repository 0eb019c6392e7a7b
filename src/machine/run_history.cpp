#include "machine/run_history.h"

#include <algorithm>
#include <chrono>

#include "machine/headless_run.h"

namespace tmsim {
namespace {

// Forward by this many steps or fewer, the steps are simply taken.
constexpr uint64_t NEAR_STEPS = uint64_t{1} << 16;
// A replay longer than this from a checkpoint takes block steps.
constexpr uint64_t DIRECT_REPLAY = uint64_t{1} << 20;
// Undo records kept behind the step shown, for the space-time view; fewer
// make a step back replay instead.
constexpr size_t KEEP_BEHIND = 16;
constexpr uint64_t NOT_FOUND = ~uint64_t{0};
// A backward search looks at this many steps between two looks at the keys.
constexpr uint64_t BACK_SLICE = uint64_t{1} << 22;

}  // namespace

bool filterMatches(const StepFilter& filter, const Stepper& stepper, const RunPosition& pos, const TapeCells& tape) {
  if (!TapeCells::holds(pos.headCell)) return false;
  switch (filter.kind) {
    case StepFilter::Kind::Nothing: return false;
    case StepFilter::Kind::State: return pos.state == filter.state;
    case StepFilter::Kind::StateSymbol: return pos.state == filter.state && tape[pos.headCell] == filter.symbol;
    case StepFilter::Kind::StateChange: {
      const StepTrace trace = stepper.lookup(pos);
      return trace.entry != nullptr && trace.entry->Next != pos.state;
    }
  }
  return false;
}

RunHistory::RunHistory(const MachineStore& program, const RunPosition& start, uint64_t maxSteps, HistoryLimits limits)
    : program_(program),
      slots_(readSlots(program)),
      start_(start),
      limit_(maxSteps == 0 ? STEP_CAP : std::min(maxSteps, STEP_CAP)),
      work_(std::make_unique<MachineStore>(program)),
      stepper_(*work_),
      scratch_(std::make_unique<MachineStore>(program)),
      pos_(start) {
  maxCheckpoints_ = std::max<size_t>(2, limits.checkpointBytes / sizeof(Snapshot));
  // Reserved once: a growing vector would pass the budget while it moves.
  checkpoints_.reserve(maxCheckpoints_ + 1);
  undo_.resize(std::max<size_t>(limits.undoSteps, 2 * KEEP_BEHIND));
  addCheckpoint(Snapshot{0, start, tapeHash(work_->Tape), work_->Tape});
  if (!TapeCells::holds(start.headCell)) noteEnd(StepEnd::TapeEnd, 0);
}

RunHistory::~RunHistory() = default;

StepTrace RunHistory::pending() const {
  if (!TapeCells::holds(pos_.headCell)) return StepTrace{pos_.state, NO_SYMBOL, nullptr};
  return stepper_.lookup(pos_);
}

StepTrace RunHistory::lastTaken() const {
  if (undoCount_ == 0) return pending();
  const Undo& undo = undo_[(undoEnd_ + undo_.size() - 1) % undo_.size()];
  const uint8_t slot = slots_[undo.symbol];
  if (slot == NO_SLOT || undo.state >= STATE_COUNT) return StepTrace{undo.state, undo.symbol, nullptr};
  return StepTrace{undo.state, undo.symbol, &work_->TuringTable[slot][undo.state]};
}

bool RunHistory::stepOnce() {
  if (atLast()) return false;
  const Undo undo{pos_.headCell, pos_.tapeOffset, pos_.state, work_->Tape[pos_.headCell]};
  const StepEnd end = stepper_.step(pos_);
  ++step_;
  undo_[undoEnd_] = undo;
  undoEnd_ = (undoEnd_ + 1) % undo_.size();
  undoCount_ = std::min(undoCount_ + 1, undo_.size());
  if (step_ > frontier_) {
    frontier_ = step_;
    if (step_ - checkpoints_.back().steps >= spacing_) {
      addCheckpoint(Snapshot{step_, pos_, tapeHash(work_->Tape), work_->Tape});
    }
  }
  if (end != StepEnd::None) noteEnd(end, step_);
  return true;
}

void RunHistory::noteEnd(StepEnd end, uint64_t at) {
  if (endKnown()) return;
  end_ = end;
  endStep_ = at;
}

void RunHistory::addCheckpoint(const Snapshot& at) {
  checkpoints_.push_back(at);
  if (checkpoints_.size() <= maxCheckpoints_) return;
  // Every other one goes, and the steps between them double.
  const size_t kept = (checkpoints_.size() + 1) / 2;
  for (size_t i = 1; i < kept; ++i) checkpoints_[i] = checkpoints_[2 * i];
  checkpoints_.resize(kept);
  spacing_ *= 2;
}

void RunHistory::undoOne() {
  undoEnd_ = (undoEnd_ + undo_.size() - 1) % undo_.size();
  --undoCount_;
  const Undo& undo = undo_[undoEnd_];
  work_->Tape[undo.headCell] = undo.symbol;
  pos_ = RunPosition{undo.state, undo.headCell, undo.tapeOffset};
  --step_;
}

bool RunHistory::undoTo(uint64_t target) {
  const uint64_t back = step_ - target;
  if (back > undoCount_) return false;
  const bool toStart = undoCount_ == step_;
  if (!toStart && undoCount_ - back < KEEP_BEHIND) return false;
  while (step_ > target) undoOne();
  return true;
}

bool RunHistory::goTo(uint64_t target) {
  target = std::min(target, lastStep());
  if (target == step_) return true;
  if (target < step_ && undoTo(target)) return true;
  if (target > step_ && target - step_ <= NEAR_STEPS) {
    while (step_ < target && stepOnce()) {
    }
    return true;
  }
  // Land a stretch of undo records before the target, so that the steps
  // back from there are at hand.
  const uint64_t landing = target - std::min<uint64_t>(target, undo_.size() - 1);
  if (landing > frontier_) {
    extendFrontier();
    return false;
  }
  loadAt(landing);
  while (step_ < target && stepOnce()) {
  }
  return true;
}

MachineRun& RunHistory::fastRunner() {
  if (!fast_) fast_ = std::make_unique<MachineRun>(program_, start_, EngineChoice::Auto);
  return *fast_;
}

void RunHistory::setFrom(const MachineRun& run) {
  work_->Tape = run.tape();
  pos_ = run.position();
  step_ = run.steps();
}

const Snapshot& RunHistory::checkpointBefore(uint64_t step) const {
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), step,
                                      [](uint64_t s, const Snapshot& c) { return s < c.steps; });
  return *(after - 1);
}

bool RunHistory::extendFrontier() {
  const Snapshot& last = checkpoints_.back();
  // A runner left behind the last checkpoint goes on from there, with its memo.
  if (fastRunner().steps() < last.steps) fast_ = std::make_unique<MachineRun>(*fast_, last);
  MachineRun& run = *fast_;
  // Block steps cross stretches of very different lengths in the same time:
  // the stretch grows while it is done fast and shrinks while it is slow.
  const auto begun = std::chrono::steady_clock::now();
  run.runTo(frontier_ + std::min(stretch_, limit_ - frontier_), nullptr);
  const auto took = std::chrono::steady_clock::now() - begun;
  if (took < std::chrono::milliseconds(4)) {
    stretch_ = std::min(stretch_ * 2, STEP_CAP);
  } else if (took > std::chrono::milliseconds(16)) {
    stretch_ = std::max(stretch_ / 2, spacing_);
  }
  if (run.steps() > frontier_) frontier_ = run.steps();
  if (run.steps() > checkpoints_.back().steps) addCheckpoint(run.snapshot());
  if (run.ended()) noteEnd(run.end(), run.steps());
  return true;
}

// The configuration at `step`, from the checkpoint before it.
void RunHistory::loadAt(uint64_t step) {
  const Snapshot& from = checkpointBefore(step);
  if (step - from.steps > DIRECT_REPLAY) {
    MachineRun run(fastRunner(), from);
    run.runTo(step, nullptr);
    setFrom(run);
  } else {
    work_->Tape = from.tape;
    pos_ = from.pos;
    step_ = from.steps;
    while (step_ < step && stepOnce()) {
    }
  }
  undoCount_ = 0;
  undoEnd_ = 0;
}

SearchStop RunHistory::searchForward(const StepFilter& filter, uint64_t work) {
  for (uint64_t i = 0; i < work; ++i) {
    if (!stepOnce()) return SearchStop::Boundary;
    // The last step has no step after it that could change the state.
    if (filter.kind == StepFilter::Kind::StateChange && atLast()) return SearchStop::Boundary;
    if (filterMatches(filter, stepper_, pos_, work_->Tape)) return SearchStop::Found;
  }
  return atLast() ? SearchStop::Boundary : SearchStop::Paused;
}

SearchStop RunHistory::searchBackward(const StepFilter& filter, uint64_t& scanTop) {
  scanTop = std::min(scanTop, step_);
  if (scanTop == 0) return SearchStop::Boundary;
  // At most BACK_SLICE steps are looked at; block steps lead to their first.
  const Snapshot& before = checkpointBefore(scanTop - 1);
  const uint64_t first = std::max(before.steps, scanTop > BACK_SLICE ? scanTop - BACK_SLICE : 0);
  RunPosition pos = before.pos;
  scratch_->Tape = before.tape;
  if (first > before.steps) {
    MachineRun run(fastRunner(), before);
    run.runTo(first, nullptr);
    scratch_->Tape = run.tape();
    pos = run.position();
  }
  Stepper stepper(*scratch_);
  uint64_t found = NOT_FOUND;
  for (uint64_t s = first; s < scanTop; ++s) {
    if (filterMatches(filter, stepper, pos, scratch_->Tape)) found = s;
    if (s + 1 < scanTop) stepper.step(pos);
  }
  scanTop = first;
  if (found != NOT_FOUND) {
    while (!goTo(found)) {
    }
    return SearchStop::Found;
  }
  return scanTop == 0 ? SearchStop::Boundary : SearchStop::Paused;
}

std::vector<PastStep> RunHistory::recent(int count, int16_t offset) const {
  std::vector<PastStep> rows;
  TapeCells tape = work_->Tape;
  RunPosition pos = pos_;
  size_t at = undoEnd_;
  for (int k = 0; k < count; ++k) {
    rows.push_back(PastStep{step_ - static_cast<uint64_t>(k), pos.headCell, stripRow(tape, offset)});
    if (static_cast<size_t>(k) >= undoCount_ || step_ == static_cast<uint64_t>(k)) break;
    at = (at + undo_.size() - 1) % undo_.size();
    const Undo& undo = undo_[at];
    tape[undo.headCell] = undo.symbol;
    pos = RunPosition{undo.state, undo.headCell, undo.tapeOffset};
  }
  return rows;
}

uint64_t RunHistory::bytes() const {
  // The checkpoints' room is reserved whole, but only what they fill is touched.
  return checkpoints_.size() * sizeof(Snapshot) + undo_.size() * sizeof(Undo) + (fast_ ? 3 : 2) * sizeof(MachineStore);
}

}  // namespace tmsim
