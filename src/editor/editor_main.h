// The editor as a whole program: the real terminal around the command loop.
#pragma once

#include "machine/store.h"

namespace tmsim {

// Takes the terminal, runs the command loop on `store` until Esc and gives the
// terminal back; returns the process's exit code.
int runEditor(MachineStore& store);

}  // namespace tmsim
