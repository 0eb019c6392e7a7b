// How far apart two machines are once their numbering is taken away: states
// renumbered breadth first from state 0, symbols in the order of first use
// (the blank first), then the entries that differ counted; states no run
// from state 0 reaches do not count. A renumbered copy is distance 0; a
// lightly edited one stays close.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/store.h"

namespace tmsim::course {

// A table in canonical numbering: one packed entry per (state, symbol), 0
// for an entry that is not defined.
struct CanonicalTable {
  std::array<uint64_t, STATE_COUNT * SYMBOL_COUNT> entries{};
  int states = 0;  // the canonical states that have a defined entry, 0..states-1
};

CanonicalTable canonicalTable(const MachineStore& store);
// The number of (state, symbol) places in which the two tables differ.
int tableDistance(const CanonicalTable& a, const CanonicalTable& b);

struct SimilarPair {
  size_t a = 0, b = 0;  // indexes of the tables, a < b
  int distance = 0;
};
// Every pair, closest first (then by a, then by b).
std::vector<SimilarPair> rankPairs(const std::vector<CanonicalTable>& tables);

}  // namespace tmsim::course
