/*
 * Reads the alphabet into a slot map once, when a stepper is constructed.
 */
#include "machine/step.h"

namespace tmsim {

Stepper::Stepper(MachineStore& store) : store_(store), slotOf_(readSlots(store)) {}

}  // namespace tmsim
