// Block steps: the head's block taken whole from the memo, or stepped inside
// and learnt; a run of equal blocks crossed in one state taken as a chain.
#include <algorithm>

#include "machine/machine_run.h"
#include "machine/strip.h"

namespace tmsim {
namespace {

// A block the head stays in for this long is too big to come back often:
// halve it, down to the smallest. Shorter would halve blocks that a long but
// returning stay needs; longer leaves a run stepping inside for longer.
constexpr uint64_t LONGEST_MISS = uint64_t{1} << 20;
// The strip's clamp before the first step: wider than any offset, so that
// the first step's clamp is the whole of it.
constexpr int16_t OPEN_LOW = -30000, OPEN_HIGH = 30000;
// The work of a block step from the memo, in direct steps: about its time.
constexpr uint64_t KNOWN_STEP_WORK = 8;
static_assert(MIN_STEPS_PER_MOVE >= 2, "a single step must never be a block step");

int16_t clampTo(int value, int low, int high) { return static_cast<int16_t>(std::clamp(value, low, high)); }

// Inside a block the strip's rule is a clamp to the head's last 79 cells, and
// clamps compose to a clamp: a block step carries its effect as one interval.
void composeClamp(int16_t& low, int16_t& high, int head) {
  low = clampTo(low, head - STRIP_CELLS, head - 1);
  high = clampTo(high, head - STRIP_CELLS, head - 1);
}

bool sameCells(const TapeCells& a, const TapeCells& b, int first, int last) {
  for (int cell = first; cell <= last; ++cell) {
    if (a[cell] != b[cell]) return false;
  }
  return true;
}

}  // namespace

void MachineRun::packAll(const Snapshot* watch) {
  const BlockLayout& l = shared_->layout;
  packed_.resize(static_cast<size_t>(l.blocks));
  for (int b = 0; b < l.blocks; ++b) packed_[static_cast<size_t>(b)] = l.pack(store_->Tape, b);
  generation_ = l.generation;
  enteredAt_ = steps_;
  watch_ = nullptr;
  useWatch(watch);
}

void MachineRun::useWatch(const Snapshot* watch) {
  if (watch == watch_ && (watch == nullptr || (watch->steps == watchSteps_ && watch->hash == watchHash_))) return;
  watch_ = watch;
  if (watch == nullptr) return;
  watchSteps_ = watch->steps;
  watchHash_ = watch->hash;
  watchPacked_.resize(packed_.size());
  differing_ = 0;
  for (size_t b = 0; b < packed_.size(); ++b) {
    watchPacked_[b] = shared_->layout.pack(watch->tape, static_cast<int>(b));
    differing_ += packed_[b] != watchPacked_[b];
  }
}

void MachineRun::repack(int block) {
  const size_t b = static_cast<size_t>(block);
  const uint64_t content = shared_->layout.pack(store_->Tape, block);
  if (watch_ != nullptr) differing_ += (content != watchPacked_[b]) - (packed_[b] != watchPacked_[b]);
  packed_[b] = content;
}

bool MachineRun::closeToWatch(int block) const {
  const size_t b = static_cast<size_t>(block);
  return watch_ != nullptr && differing_ - (packed_[b] != watchPacked_[b]) == 0 &&
         shared_->layout.blockOf[static_cast<size_t>(watch_->pos.headCell)] == block;
}

MachineRun::Stop MachineRun::stepInside(int block, uint64_t target, const Snapshot* watch, int16_t* low,
                                        int16_t* high) {
  const BlockLayout& l = shared_->layout;
  const int first = l.first[static_cast<size_t>(block)], last = l.last[static_cast<size_t>(block)];
  RunPosition pos = pos_;
  uint64_t steps = steps_;
  TapeCells& tape = store_->Tape;
  Stop stop = Stop::Target;
  while (steps < target) {
    ++steps;
    const StepEnd end = stepper_.step(pos);
    if (end != StepEnd::None) {
      end_ = end;
      stop = Stop::Ended;
      break;
    }
    if (low != nullptr) composeClamp(*low, *high, pos.headCell);
    if (pos.headCell < first || pos.headCell > last) {
      stop = Stop::Left;
      break;
    }
    if (watch != nullptr && pos.state == watch->pos.state && pos.headCell == watch->pos.headCell &&
        sameCells(tape, watch->tape, first, last)) {
      stop = Stop::Matched;
      break;
    }
  }
  charge(steps - steps_);
  pos_ = pos;
  steps_ = steps;
  repack(block);
  return stop;
}

// Each block as the loop below would take it, without the look-up: the same
// stops before a block the watched configuration may lie in (so also just
// after a block step that ends on it), at the target and at the end blocks.
bool MachineRun::chain(int block, uint64_t content, const BlockStep& step, uint64_t target) {
  const BlockLayout& l = shared_->layout;
  const int dir = step.toRight ? 1 : -1;
  std::array<uint8_t, 64> cells{};
  const bool writes = step.after != content;
  if (writes) l.unpack(step.after, cells.data(), l.size);
  uint64_t crossed = 0;
  for (int next = block + dir; next > 0 && next < l.blocks - 1; next += dir) {
    const size_t b = static_cast<size_t>(next);
    if (packed_[b] != content || step.steps > target - steps_) break;
    if (watch_ != nullptr) {
      const int was = packed_[b] != watchPacked_[b];
      if (differing_ == was && l.blockOf[static_cast<size_t>(watch_->pos.headCell)] == next) break;
      differing_ += (step.after != watchPacked_[b]) - was;
    }
    const int first = l.first[b];
    if (writes) {
      packed_[b] = step.after;
      std::copy_n(cells.begin(), l.size, &store_->Tape[first]);
    }
    pos_.headCell = static_cast<int16_t>(step.toRight ? l.last[b] + 1 : first - 1);
    pos_.tapeOffset = clampTo(pos_.tapeOffset, first + step.low, first + step.high);
    steps_ += step.steps;
    crossed += step.steps;
    charge(1);
  }
  windowHitSteps_ += crossed;
  enteredAt_ = steps_;
  return atWatch();
}

// A block step from the memo; on through the next blocks when they take the
// same step.
bool MachineRun::takeKnown(int block, const BlockKey& key, const BlockStep& step, uint64_t target) {
  const BlockLayout& l = shared_->layout;
  const size_t b = static_cast<size_t>(block);
  const int first = l.first[b], last = l.last[b];
  if (watch_ != nullptr) differing_ += (step.after != watchPacked_[b]) - (key.content != watchPacked_[b]);
  packed_[b] = step.after;
  l.unpack(store_->Tape, block, step.after);
  pos_.state = step.nextState;
  pos_.headCell = static_cast<int16_t>(step.toRight ? last + 1 : first - 1);
  pos_.tapeOffset = clampTo(pos_.tapeOffset, first + step.low, first + step.high);
  steps_ += step.steps;
  windowHitSteps_ += step.steps;
  enteredAt_ = steps_;
  charge(KNOWN_STEP_WORK);
  if (atWatch()) return true;
  // Through to the far side in the state it came in with: the next blocks of
  // the same content take the same step.
  return step.nextState == key.state && step.toRight != key.fromRight && key.kind == BlockKind::Inner &&
         chain(block, key.content, step, target);
}

// Stepped inside from an edge the memo does not know; learnt when the head
// leaves. A short stay is as quick to step as to look up, and keeps the memo small.
MachineRun::Stop MachineRun::stepUnknown(int block, const BlockKey& key, uint64_t until, const Snapshot* inside) {
  int16_t low = OPEN_LOW, high = OPEN_HIGH;
  const Stop stop = stepInside(block, until, inside, &low, &high);
  const int first = shared_->layout.first[static_cast<size_t>(block)];
  const int last = shared_->layout.last[static_cast<size_t>(block)];
  if (stop == Stop::Left && steps_ - enteredAt_ >= MIN_STEPS_PER_MOVE) {
    shared_->memo.insert(
        key, BlockStep{packed_[static_cast<size_t>(block)], steps_ - enteredAt_, pos_.state, pos_.headCell > last,
                       static_cast<int16_t>(low - first), static_cast<int16_t>(high - first)});
  }
  return stop;
}

void MachineRun::shrinkBlocks() {
  const Snapshot* watch = watch_;
  shared_->layout.size /= 2;
  shared_->place();
  packAll(watch);
}

// One block step: Left and Target go on, Matched and Ended stop the run.
MachineRun::Stop MachineRun::blockStep(uint64_t target) {
  const BlockLayout& l = shared_->layout;
  const int head = pos_.headCell;
  const int block = l.blockOf[static_cast<size_t>(head)];
  const int first = l.first[static_cast<size_t>(block)], last = l.last[static_cast<size_t>(block)];
  const bool close = closeToWatch(block);
  const Snapshot* inside = close ? watch_ : nullptr;
  const bool shrinkable = l.size > SMALLEST_BLOCK;
  // In-block steps pause now and then to see whether the head stays too long.
  // A stay that could be learnt goes on past the work allowed, up to that
  // pause: one cut short would be stepped again every time.
  const uint64_t pause = target - steps_ > LONGEST_MISS ? steps_ + LONGEST_MISS : target;
  const uint64_t until = shrinkable ? pause : std::max(pause, withinWork(target));
  Stop stop;
  if (head == first || head == last) {
    const BlockKey key{packed_[static_cast<size_t>(block)], pos_.state, head == last, l.kind(block)};
    const BlockStep* known = shared_->memo.find(key);
    if (known != nullptr && !close && known->steps <= target - steps_) {
      return takeKnown(block, key, *known, target) ? Stop::Matched : Stop::Left;
    }
    enteredAt_ = steps_;
    stop = known == nullptr ? stepUnknown(block, key, until, inside)
                            : stepInside(block, withinWork(until), inside, nullptr, nullptr);
  } else {
    stop = stepInside(block, withinWork(until), inside, nullptr, nullptr);
  }
  if (stop == Stop::Left) enteredAt_ = steps_;
  if (stop == Stop::Target && shrinkable && steps_ - enteredAt_ >= LONGEST_MISS) {
    shrinkBlocks();
    return Stop::Left;
  }
  if (stop == Stop::Matched || (stop == Stop::Left && atWatch())) return Stop::Matched;
  return stop;
}

bool MachineRun::runMacro(uint64_t target, const Snapshot* watch) {
  if (generation_ != shared_->layout.generation) packAll(watch);
  useWatch(watch);
  while (steps_ < target && work_ > 0) {
    if (!windowPays()) return false;
    const Stop stop = blockStep(target);
    if (stop == Stop::Matched) return true;
    if (stop == Stop::Ended) return false;
  }
  return false;
}

}  // namespace tmsim
