#include "machine/step.h"

namespace tmsim {

Stepper::Stepper(MachineStore& store) : store_(store) {
  slotOf_.fill(NO_SLOT);
  for (int slot = SYMBOL_COUNT - 1; slot >= 0; --slot) slotOf_[store.Alphabet[slot]] = static_cast<uint8_t>(slot);
}

StepTrace Stepper::lookup(const RunPosition& pos) const {
  const uint8_t symbol = store_.Tape[pos.headCell];
  const uint8_t slot = slotOf_[symbol];
  if (slot == NO_SLOT || pos.state >= STATE_COUNT) return StepTrace{pos.state, symbol, nullptr};
  return StepTrace{pos.state, symbol, &store_.TuringTable[slot][pos.state]};
}

}  // namespace tmsim
