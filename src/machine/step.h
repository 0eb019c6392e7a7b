// One transition of the machine on the store, apart from any screen or key, so
// that it can be tested and measured alone.
#pragma once

#include <array>
#include <cstdint>

#include "machine/store.h"
#include "machine/strip.h"

namespace tmsim {

struct RunPosition {
  uint8_t state = 0;
  int16_t headCell = 1;    // must lie in 1..TAPE_CELLS
  int16_t tapeOffset = 0;  // the strip follows the head by one cell at a time
};

// What a step read and which entry it took; no entry when there was none to look up.
struct StepTrace {
  uint8_t state = 0;
  uint8_t symbol = NO_SYMBOL;
  const TableEntry* entry = nullptr;
};

enum class StepEnd : uint8_t { None, EntryMissing, TapeEnd, EndlessLoop };

class Stepper {
 public:
  // The alphabet must not change while the stepper is in use.
  explicit Stepper(MachineStore& store);

  // The step that `step` would take next, without taking it: the symbol under
  // the head and its entry, none when there is nothing to look up.
  StepTrace lookup(const RunPosition& pos) const {
    const uint8_t symbol = store_.Tape[pos.headCell];
    const uint8_t slot = slotOf_[symbol];
    if (slot == NO_SLOT || pos.state >= STATE_COUNT) return StepTrace{pos.state, symbol, nullptr};
    return StepTrace{pos.state, symbol, &store_.TuringTable[slot][pos.state]};
  }

  // Find the slot, look up, write, move and scroll, take the next state.
  // A symbol no slot holds or a state beyond the table is not carried out.
  StepEnd step(RunPosition& pos) {
    last_ = lookup(pos);
    if (last_.entry == nullptr) return StepEnd::EntryMissing;
    const TableEntry& e = *last_.entry;
    const uint8_t symbol = last_.symbol;
    StepEnd end = StepEnd::None;
    if (!e.defined()) {
      end = StepEnd::EntryMissing;
    } else if (e.Move == MOVE_NONE && e.Next == pos.state && e.Write == symbol) {
      end = StepEnd::EndlessLoop;
    }
    // A missing entry is still carried out (Write, Next, no move): the run's
    // last screen shows what that step wrote, as the trace line announced it.
    store_.Tape[pos.headCell] = e.Write;
    if (e.Move == MOVE_LEFT) {
      if (pos.headCell > 1) {
        --pos.headCell;
      } else {
        end = StepEnd::TapeEnd;
      }
      pos.tapeOffset = followLeft(pos.headCell, pos.tapeOffset);
    } else if (e.Move == MOVE_RIGHT) {
      if (pos.headCell < TAPE_CELLS) {
        ++pos.headCell;
      } else {
        end = StepEnd::TapeEnd;
      }
      pos.tapeOffset = followRight(pos.headCell, pos.tapeOffset);
    }
    pos.state = e.Next;
    return end;
  }

  const StepTrace& lastTrace() const { return last_; }
  void clearTrace() { last_ = StepTrace{}; }
  // The last step of a copy that stepped in its place.
  void takeTrace(const Stepper& copy) { last_ = copy.last_; }

 private:
  MachineStore& store_;
  SlotMap slotOf_;
  StepTrace last_;
};

}  // namespace tmsim
