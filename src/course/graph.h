// The transition table drawn for other tools: the state graph in Graphviz DOT
// and the whole table as aligned plain text. Both UTF-8, labels German.
#pragma once

#include <string>

#include "machine/store.h"

namespace tmsim::course {

// One node per state that has an entry or is reached; an arrow from an unseen
// node marks state 0, a double circle a state with an entry of the success
// loop; one edge per source and target, one label line "read/write,move" per entry.
std::string formatDot(const MachineStore& store);
// States with an entry down, used slots across; each cell "W,NN,M" or empty.
std::string formatTable(const MachineStore& store);

}  // namespace tmsim::course
