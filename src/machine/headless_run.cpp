#include "machine/headless_run.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

namespace tmsim {
namespace {

RunResult resultOf(const Snapshot& at, RunOutcome outcome, EngineChoice engine) {
  RunResult r;
  r.outcome = outcome;
  r.steps = at.steps;
  r.state = at.pos.state;
  r.headCell = at.pos.headCell;
  r.tapeOffset = at.pos.tapeOffset;
  r.tape = at.tape;
  r.engine = engine;
  return r;
}

RunResult resultOf(const MachineRun& run, RunOutcome outcome) {
  RunResult r;
  r.outcome = outcome;
  r.steps = run.steps();
  r.state = run.position().state;
  r.headCell = run.position().headCell;
  r.tapeOffset = run.position().tapeOffset;
  r.tape = run.tape();
  r.engine = run.engineNow();
  return r;
}

bool sameConfiguration(const MachineRun& a, const MachineRun& b) {
  return a.position().state == b.position().state && a.position().headCell == b.position().headCell &&
         a.tape() == b.tape();
}

// A configuration that comes back `length` steps later first does so after
// `start` steps, start <= upper; the cycle result then. Step by step with two
// runs `length` apart.
std::unique_ptr<RunResult> seekInStep(const MachineStore& program, const RunPosition& start, uint64_t length,
                                      uint64_t upper) {
  auto first = std::make_unique<MachineRun>(program, start, EngineChoice::Direct);
  auto second = std::make_unique<MachineRun>(program, start, EngineChoice::Direct);
  second->runTo(length, nullptr);
  for (uint64_t t = 0;; ++t) {
    if (sameConfiguration(*first, *second)) break;
    if (t == upper) return nullptr;
    first->runTo(t + 1, nullptr);
    second->runTo(t + 1 + length, nullptr);
  }
  auto r = std::make_unique<RunResult>(resultOf(*second, RunOutcome::Cycle));
  r->cycleStart = first->steps();
  r->cycleLength = length;
  return r;
}

// The same by halving: whether the configuration after t steps comes back
// after t + length turns once and for all, and block steps reach any t fast.
std::unique_ptr<RunResult> seekByHalving(const MachineRun& main, const Snapshot& initial, uint64_t length,
                                         uint64_t upper, bool upperRepeats) {
  auto base = std::make_unique<MachineRun>(main, initial);
  auto repeatsAt = [&](uint64_t t) {
    MachineRun probe(*base, base->snapshot());
    probe.runTo(t, nullptr);
    auto at = std::make_unique<Snapshot>(probe.snapshot());
    probe.runTo(t + length, nullptr);
    return std::make_pair(probe.same(*at) && !probe.ended(), std::move(at));
  };
  if (!upperRepeats && !repeatsAt(upper).first) return nullptr;
  uint64_t from = 0, to = upper;  // no repeat before `from`, one at `to`
  while (from < to) {
    const uint64_t mid = from + (to - from) / 2;
    auto [repeats, at] = repeatsAt(mid);
    if (repeats) {
      to = mid;
    } else {
      from = mid + 1;
      base = std::make_unique<MachineRun>(main, *at);
      base->runTo(from, nullptr);
    }
  }
  MachineRun end(*base, base->snapshot());
  end.runTo(from + length, nullptr);
  auto r = std::make_unique<RunResult>(resultOf(end, RunOutcome::Cycle));
  r->cycleStart = from;
  r->cycleLength = length;
  r->engine = main.engineNow();
  return r;
}

// Below this many steps in step, the seek never halves: a few milliseconds.
constexpr uint64_t HALVING_PAYS = uint64_t{1} << 23;

std::unique_ptr<RunResult> seekCycle(const MachineStore& program, const RunPosition& start, const MachineRun& main,
                                     const Snapshot& initial, uint64_t length, uint64_t upper, bool upperRepeats) {
  // In step two runs go over the stretch before the cycle and the cycle once;
  // halving runs the cycle's length again for each halving, and sets up
  // runs and snapshots for each. That pays only where block steps take the
  // cycle now (a run that fell back to direct steps would go round it at
  // direct speed every time), and for more than a few million steps.
  const bool shortSeek = upper <= HALVING_PAYS && length <= HALVING_PAYS && 2 * upper + length <= HALVING_PAYS;
  const uint64_t halvings = static_cast<uint64_t>(std::bit_width(upper)) + 1;
  const bool inDirect = main.engineNow() == EngineChoice::Direct;
  if (!main.usedMacro() || shortSeek || (inDirect && upper / halvings <= length)) {
    return seekInStep(program, start, length, upper);
  }
  return seekByHalving(main, initial, length, upper, upperRepeats);
}

constexpr uint64_t FIRST_ROUND = 64;

// Brent's method up to the limit: a configuration saved, watched for twice
// the steps of the round before, from 64 on (a short run then saves no
// snapshot at all). A repeat found there lies within the limit. Past it,
// the configuration at the limit is in any cycle that began within it, and
// comes back within another limit's steps.
// A round watched to its end without a match: the first repeat lies past the
// saved step or is longer than the round (else it would have come up), so
// every step up to the smaller of them is part of the result.

RunResult watchForCycles(MachineRun& run, const RunPosition& start, uint64_t limit, RunBuffers& buffers,
                         const RunProgress& progress) {
  const MachineStore& program = run.program();
  const Snapshot& initial = buffers.initial;
  run.snapshotInto(buffers.initial);
  // The first round watches the start itself: no copy of it is needed.
  const Snapshot* saved = &initial;
  uint64_t power = FIRST_ROUND, length = 0, upper = 0;
  bool found = false;
  while (!run.ended()) {
    if (run.runTo(std::min(limit, saved->steps + power), saved)) {
      found = true;
      length = run.steps() - saved->steps;
      upper = saved->steps;
      break;
    }
    if (run.ended() || run.steps() >= limit) break;
    if (progress) progress(std::min(saved->steps, power));
    run.snapshotInto(buffers.saved);
    saved = &buffers.saved;
    power = std::min(power * 2, STEP_CAP);
  }
  if (run.ended()) return resultOf(run, outcomeOf(run.end()));
  if (found) return *seekCycle(program, start, run, initial, length, upper, true);
  if (limit >= STEP_CAP) return resultOf(run, RunOutcome::StepLimit);
  run.snapshotInto(buffers.saved);
  saved = &buffers.saved;
  if (!run.runTo(2 * limit, saved)) return resultOf(*saved, RunOutcome::StepLimit, run.engineNow());
  length = run.steps() - limit;
  auto cycle = seekCycle(program, start, run, initial, length, limit - length, false);
  if (cycle == nullptr) return resultOf(*saved, RunOutcome::StepLimit, run.engineNow());
  return *cycle;
}

}  // namespace

RunOutcome outcomeOf(StepEnd end) {
  switch (end) {
    case StepEnd::EntryMissing: return RunOutcome::EntryMissing;
    case StepEnd::TapeEnd: return RunOutcome::TapeEnd;
    case StepEnd::EndlessLoop: return RunOutcome::EndlessLoop;
    case StepEnd::None: break;
  }
  return RunOutcome::StepLimit;
}

namespace {
constexpr std::array<std::string_view, 5> OUTCOME_WORDS = {"endless-loop", "missing-entry", "tape-end", "cycle",
                                                           "step-limit"};
constexpr std::array<std::string_view, 3> ENGINE_WORDS = {"direct", "macro", "auto"};

template <typename Enum, size_t N>
bool fromWord(const std::array<std::string_view, N>& words, std::string_view word, Enum& value) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word) {
      value = static_cast<Enum>(i);
      return true;
    }
  }
  return false;
}
}  // namespace

std::string_view outcomeWord(RunOutcome outcome) { return OUTCOME_WORDS[static_cast<size_t>(outcome)]; }
bool outcomeFromWord(std::string_view word, RunOutcome& outcome) { return fromWord(OUTCOME_WORDS, word, outcome); }
std::string_view engineWord(EngineChoice engine) { return ENGINE_WORDS[static_cast<size_t>(engine)]; }
bool engineFromWord(std::string_view word, EngineChoice& engine) { return fromWord(ENGINE_WORDS, word, engine); }

RunResult runHeadless(const MachineStore& program, int16_t headCell, const RunLimits& limits) {
  return runHeadless(program, RunPosition{0, headCell, startOffset(headCell)}, limits);
}

RunResult runHeadless(const MachineStore& program, const RunPosition& start, const RunLimits& limits) {
  return runHeadless(program, start, limits, nullptr);
}

RunResult runHeadless(const MachineStore& program, const RunPosition& start, const RunLimits& limits,
                      const RunProgress& progress) {
  RunBuffers buffers;
  buffers.run = std::make_unique<MachineRun>(program, start, limits.engine);
  return runHeadless(buffers, start, limits, progress);
}

RunResult runHeadless(RunBuffers& buffers, const RunPosition& start, const RunLimits& limits,
                      const RunProgress& progress) {
  MachineRun& run = *buffers.run;
  run.restart(start, limits.engine);
  const uint64_t limit = limits.maxSteps == 0 ? STEP_CAP : std::min(limits.maxSteps, STEP_CAP);
  if (limits.cycleCheck) return watchForCycles(run, start, limit, buffers, progress);
  run.runTo(limit, nullptr);
  return resultOf(run, run.ended() ? outcomeOf(run.end()) : RunOutcome::StepLimit);
}

std::string usedTape(const MachineStore& store, const TapeCells& tape) {
  std::string cells;
  const int first = firstUsedCell(tape, store.blank());
  if (first == 0) return cells;
  for (int cell = first, last = lastUsedCell(tape, store.blank()); cell <= last; ++cell) {
    cells += static_cast<char>(tape[cell]);
  }
  return cells;
}

}  // namespace tmsim
