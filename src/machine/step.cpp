#include "machine/step.h"

namespace tmsim {

Stepper::Stepper(MachineStore& store) : store_(store) {
  slotOf_.fill(NO_SLOT);
  for (int slot = SYMBOL_COUNT - 1; slot >= 0; --slot) slotOf_[store.Alphabet[slot]] = static_cast<uint8_t>(slot);
}

}  // namespace tmsim
