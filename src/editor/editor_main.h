// The editor as a whole program: the real terminal around the command loop.
#pragma once

#include <cstdint>

#include "machine/store.h"

namespace tmsim {

// Takes the terminal, runs the command loop on `store` until Esc and gives the
// terminal back; returns the process's exit code.
int runEditor(MachineStore& store);
// The same for the run explorer on `program` from its start position.
int runExplorer(const MachineStore& program, uint64_t maxSteps);

}  // namespace tmsim
