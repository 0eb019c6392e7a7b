// Why a run that never halted ended as it did: a proof that it repeats itself
// shifted (so it would not end on an unbounded tape either), the cycle the
// run found, or an estimate of a counter or a bouncer from the steps at which
// it reached new outermost cells. Computed from a finished run by a direct
// replay, so that the engines stay as fast as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/headless_run.h"
#include "machine/store.h"

namespace tmsim {

enum class ExplanationKind : uint8_t { None, ShiftedRepeat, Cycle, Counter, Bouncer };

struct Explanation {
  ExplanationKind kind = ExplanationKind::None;
  // Shifted repeat: from step `from`, every `period` steps the same
  // configuration moved by `shift` cells (negative: to the left). Cycle: its
  // start and length.
  uint64_t from = 0, period = 0;
  int shift = 0;
  // Counter and bouncer (estimates): the last steps at which the run reached
  // a new outermost cell, and how they grow (a factor, or a second difference).
  std::vector<uint64_t> records;
  double growth = 0;
  std::string text;  // German, code page 437; empty for kind None

  bool estimate() const { return kind == ExplanationKind::Counter || kind == ExplanationKind::Bouncer; }
};

// Past this many steps the replay stops; a longer run keeps what it has seen.
inline constexpr uint64_t EXPLAIN_REPLAY_CAP = 50'000'000;

// `result` is the run of `program` (its tape as the run began) from state 0
// at `headCell`.
Explanation explainEnding(const MachineStore& program, int16_t headCell, const RunResult& result);

// The word JSON uses: "shifted-repeat", "cycle", "counter", "bouncer"; empty for None.
const char* explanationWord(ExplanationKind kind);

}  // namespace tmsim
