// What a report says about a failing trial beyond its verdict: why the run
// ended as it did, and the entry to blame; and which entries no trial used.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/explain.h"

namespace tmsim::course {

// A table entry by its state and the symbol it reads.
struct EntryRef {
  uint8_t state = 0;
  uint8_t symbol = 0;
  friend bool operator==(const EntryRef&, const EntryRef&) = default;
};

struct Blame {
  int cell = 0;                  // the first cell that differs; 0 for an ending that differs
  std::optional<uint64_t> step;  // the step (counted from 1) that wrote it, or where the run went astray
  EntryRef entry;                // the entry of that step; only with a step
  bool againstModel = false;     // the step is where the run left the model's
};

struct Diagnosis {
  size_t trial = 0;
  Explanation explanation;
  std::optional<Blame> blame;
};

}  // namespace tmsim::course
