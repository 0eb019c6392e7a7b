// A whole run without a screen, as the command line needs it: to its end, to a
// step limit, or to the first configuration that comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "machine/machine_run.h"
#include "machine/run_engine.h"
#include "machine/store.h"
#include "machine/strip.h"

namespace tmsim {

enum class RunOutcome : uint8_t { EndlessLoop, EntryMissing, TapeEnd, Cycle, StepLimit };

inline constexpr uint64_t DEFAULT_MAX_STEPS = 10'000'000;

// A run that would pass it ends at the step limit, whatever the limit says.
inline constexpr uint64_t STEP_CAP = uint64_t{1} << 63;

struct RunLimits {
  uint64_t maxSteps = DEFAULT_MAX_STEPS;  // 0: no limit
  bool cycleCheck = true;
  EngineChoice engine = EngineChoice::Auto;
};

struct RunResult {
  RunOutcome outcome = RunOutcome::StepLimit;
  // For a cycle: the steps up to the first repeat, cycleStart + cycleLength.
  uint64_t steps = 0;
  uint8_t state = 0;
  int16_t headCell = 0;
  int16_t tapeOffset = 0;  // the strip as the run screen would show it at the end
  TapeCells tape;
  uint64_t cycleStart = 0;                     // the configuration after this many steps comes back
  uint64_t cycleLength = 0;                    // this many steps later
  EngineChoice engine = EngineChoice::Direct;  // the one that took the last steps
};

// Runs `program` from state 0 at `headCell` on a copy of it, the strip starting
// where the editor starts it for that head.
RunResult runHeadless(const MachineStore& program, int16_t headCell, const RunLimits& limits = {});
// The same from a position with its strip.
RunResult runHeadless(const MachineStore& program, const RunPosition& start, const RunLimits& limits);
// The same, telling as it goes how many steps the result will hold at least
// (a trace can print them before the run ends): each call a larger number.
using RunProgress = std::function<void(uint64_t atLeast)>;
RunResult runHeadless(const MachineStore& program, const RunPosition& start, const RunLimits& limits,
                      const RunProgress& progress);

// A run and the snapshots of its cycle check, kept by a caller that makes
// many runs of one program (run_context.h).
struct RunBuffers {
  std::unique_ptr<MachineRun> run;
  Snapshot initial, saved;
};
// The same on the buffers' run, restarted at `start`: every call gives what
// a run made anew gives.
RunResult runHeadless(RunBuffers& buffers, const RunPosition& start, const RunLimits& limits,
                      const RunProgress& progress = nullptr);

// With a step limit N, a configuration whose first and second occurrence lie
// within N steps is the cycle; a later second occurrence leaves the step
// limit. Deciding may take the search to step 2N: at most 3N steps of work
// in step; with block steps the cycle's start is found by halving, which runs
// the cycle's length again for each halving.

RunOutcome outcomeOf(StepEnd end);
// The words the JSON reports and the case files use.
std::string_view outcomeWord(RunOutcome outcome);
bool outcomeFromWord(std::string_view word, RunOutcome& outcome);
std::string_view engineWord(EngineChoice engine);
bool engineFromWord(std::string_view word, EngineChoice& engine);

// The cells from the first to the last that does not hold the slot-0 symbol.
std::string usedTape(const MachineStore& store, const TapeCells& tape);

}  // namespace tmsim
