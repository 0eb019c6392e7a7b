// The direct loop: one step at a time, with the tape's hash kept up only while
// a configuration is watched, and where the head crosses only while sampled.
#include "machine/machine_run.h"

namespace tmsim {

bool MachineRun::runDirect(uint64_t target, const Snapshot* watch, bool sample) {
  if (watch == nullptr)
    return sample ? stepDirect<false, true>(target, nullptr) : stepDirect<false, false>(target, nullptr);
  if (!hashFresh_) hash_ = tapeHash(store_->Tape);
  hashFresh_ = true;
  return sample ? stepDirect<true, true>(target, watch) : stepDirect<true, false>(target, watch);
}

// Without a watch the step is the bare loop's.
template <bool WATCH, bool SAMPLE>
bool MachineRun::stepDirect(uint64_t target, const Snapshot* watch) {
  // Locals, the step's own included, so that the tape writes (which may
  // alias any byte of memory) do not keep them out of registers.
  Stepper stepper = stepper_;
  RunPosition pos = pos_;
  uint64_t steps = steps_, hash = hash_;
  TapeCells& tape = store_->Tape;
  const auto& keys = cellKeys();
  // The watch's fields too: read through its pointer they would be loaded
  // again after every tape write.
  const uint64_t watchHash = WATCH ? watch->hash : 0;
  const uint8_t watchState = WATCH ? watch->pos.state : 0;
  const int16_t watchHead = WATCH ? watch->pos.headCell : 0;
  bool matched = false;
  while (steps < target) {
    ++steps;
    const int16_t cell = pos.headCell;
    const uint8_t before = tape[cell];
    const StepEnd end = stepper.step(pos);
    if constexpr (WATCH) hash += (static_cast<uint64_t>(tape[cell]) - before) * keys[static_cast<size_t>(cell)];
    if (end != StepEnd::None) {
      end_ = end;
      break;
    }
    if constexpr (SAMPLE) {
      if (pos.headCell != cell) ++shared_->layout.crossings[static_cast<size_t>(std::min(cell, pos.headCell))];
    }
    if constexpr (WATCH) {
      if (hash == watchHash && pos.state == watchState && pos.headCell == watchHead && tape == watch->tape) {
        matched = true;
        break;
      }
    }
  }
  stepper_.takeTrace(stepper);
  pos_ = pos;
  steps_ = steps;
  hash_ = hash;
  hashFresh_ = WATCH;
  return matched;
}

}  // namespace tmsim
