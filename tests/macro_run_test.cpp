// The step limit's cycle rule against a run that keeps every configuration,
// and the block-step engines against the direct one on every kind of store.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "machine/headless_run.h"
#include "machine/machine_run.h"
#include "machine/strip.h"
#include "machines.h"

namespace tmsim {
namespace {

using namespace test;

// What only a damaged file gives: characters no slot holds on the tape, and
// entries whose next state lies beyond the table.
void damage(std::mt19937& rng, MachineStore& store) {
  std::uniform_int_distribution<int> cell(1, TAPE_CELLS), pct(0, 99);
  for (int i = 0; i < 3; ++i) store.Tape[cell(rng)] = pct(rng) < 50 ? 'x' : static_cast<uint8_t>(200 + pct(rng));
  for (int i = 0; i < 2; ++i) store.entry(pct(rng) % 2, pct(rng) % 20).Next = static_cast<uint8_t>(100 + pct(rng));
}

// A run keeping every configuration: the first step whose configuration was
// seen before, or the run's end, within `limit`.
struct Oracle {
  RunOutcome outcome = RunOutcome::StepLimit;
  uint64_t steps = 0, cycleStart = 0, cycleLength = 0;

  // What a shorter limit makes of it.
  Oracle within(uint64_t limit) const {
    if (steps <= limit) return *this;
    return Oracle{RunOutcome::StepLimit, limit, 0, 0};
  }
};

Oracle oracle(const MachineStore& program, int16_t head, uint64_t limit) {
  MachineStore store = program;
  RunEngine engine(store, head);
  Oracle o;
  if (engine.ended()) {
    o.outcome = outcomeOf(engine.end());
    return o;
  }
  std::vector<TapeCells> tapes{store.Tape};
  std::vector<RunPosition> positions{engine.position()};
  std::unordered_multimap<uint64_t, size_t> seen{{tapeHash(store.Tape), 0}};
  while (engine.steps() < limit) {
    engine.step();
    o.steps = engine.steps();
    if (engine.ended()) {
      o.outcome = outcomeOf(engine.end());
      return o;
    }
    const uint64_t hash = tapeHash(store.Tape);
    const auto [from, to] = seen.equal_range(hash);
    for (auto it = from; it != to; ++it) {
      const RunPosition& p = positions[it->second];
      if (p.state == engine.position().state && p.headCell == engine.position().headCell &&
          tapes[it->second] == store.Tape) {
        o.outcome = RunOutcome::Cycle;
        o.cycleStart = it->second;
        o.cycleLength = engine.steps() - it->second;
        return o;
      }
    }
    seen.emplace(hash, tapes.size());
    tapes.push_back(store.Tape);
    positions.push_back(engine.position());
  }
  return o;
}

TEST(StepLimit, ARepeatWithinTheLimitIsTheCycleALaterOneIsNot) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> states(1, 6), symbols(2, 3), cell(2, 60), limits(1, 700);
  int cycles = 0, cutShort = 0;
  for (int i = 0; i < 1500; ++i) {
    const int16_t head = static_cast<int16_t>(cell(rng));
    const MachineStore program = randomProgram(rng, states(rng), symbols(rng), head);
    const Oracle full = oracle(program, head, 1500);
    std::vector<uint64_t> tried = {static_cast<uint64_t>(limits(rng))};
    if (full.outcome == RunOutcome::Cycle) {
      tried.push_back(full.steps);
      tried.push_back(full.steps - 1);
      tried.push_back(full.cycleStart);
    }
    for (uint64_t limit : tried) {
      if (limit == 0) continue;
      const Oracle want = full.within(limit);
      const RunResult r = runHeadless(program, head, RunLimits{limit, true, EngineChoice::Direct});
      ASSERT_EQ(outcomeWord(r.outcome), outcomeWord(want.outcome)) << i << " limit " << limit;
      EXPECT_EQ(r.steps, want.steps) << i << " limit " << limit;
      EXPECT_EQ(r.cycleStart, want.cycleStart) << i;
      EXPECT_EQ(r.cycleLength, want.cycleLength) << i;
      cycles += want.outcome == RunOutcome::Cycle;
      cutShort += full.outcome == RunOutcome::Cycle && want.outcome == RunOutcome::StepLimit;
      if (want.outcome == RunOutcome::StepLimit) {
        // The configuration at the limit, not where the search went on to.
        MachineStore replay = program;
        RunEngine engine(replay, head);
        engine.run(limit);
        EXPECT_EQ(r.state, engine.position().state) << i;
        EXPECT_EQ(r.headCell, engine.position().headCell) << i;
        EXPECT_EQ(r.tape, replay.Tape) << i;
      }
    }
  }
  EXPECT_GT(cycles, 100);
  EXPECT_GT(cutShort, 80);
}

TEST(StepLimit, PingPongRepeatsAfterTwoSteps) {
  MachineStore store = blankStore("_");
  store.entry(0, 0) = TableEntry{'_', 1, 'R'};
  store.entry(0, 1) = TableEntry{'_', 0, 'L'};
  for (EngineChoice engine : {EngineChoice::Direct, EngineChoice::Macro, EngineChoice::Auto}) {
    EXPECT_EQ(runHeadless(store, 10, RunLimits{1, true, engine}).outcome, RunOutcome::StepLimit);
    const RunResult r = runHeadless(store, 10, RunLimits{2, true, engine});
    EXPECT_EQ(r.outcome, RunOutcome::Cycle);
    EXPECT_EQ(r.cycleStart, 0u);
    EXPECT_EQ(r.cycleLength, 2u);
  }
}

// A result in every field the engines must agree on.
std::string describe(const RunResult& r) {
  std::string tape;
  for (int c = 1; c <= TAPE_CELLS; ++c) tape += static_cast<char>(r.tape[c]);
  return std::string(outcomeWord(r.outcome)) + " steps " + std::to_string(r.steps) + " state " +
         std::to_string(r.state) + " head " + std::to_string(r.headCell) + " offset " + std::to_string(r.tapeOffset) +
         " cycle " + std::to_string(r.cycleStart) + "+" + std::to_string(r.cycleLength) + " tape " +
         std::to_string(std::hash<std::string>{}(tape));
}

RunResult expectEnginesAgree(const MachineStore& program, const RunPosition& start, uint64_t limit, bool cycleCheck,
                             const std::string& what) {
  const RunResult direct = runHeadless(program, start, RunLimits{limit, cycleCheck, EngineChoice::Direct});
  for (EngineChoice engine : {EngineChoice::Macro, EngineChoice::Auto}) {
    const RunResult other = runHeadless(program, start, RunLimits{limit, cycleCheck, engine});
    EXPECT_EQ(describe(other), describe(direct)) << what << " " << engineWord(engine) << " limit " << limit;
    EXPECT_TRUE(other.tape == direct.tape) << what;
  }
  return direct;
}

// The strip as the editor leaves it, or anywhere a file may put it.
int16_t randomOffset(std::mt19937& rng, int16_t head) {
  const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
  if (pick < 6) return static_cast<int16_t>(head - std::uniform_int_distribution<int>(1, STRIP_CELLS)(rng));
  if (pick < 8) return head > 40 ? static_cast<int16_t>(head - 40) : int16_t{0};
  return static_cast<int16_t>(std::uniform_int_distribution<int>(-2000, 2000)(rng));
}

TEST(MacroRun, AgreesWithDirectOnRandomAndDamagedStores) {
  std::mt19937 rng(2121);
  std::uniform_int_distribution<int> states(1, 20), symbols(2, 4), cell(1, TAPE_CELLS), pct(0, 99);
  std::uniform_int_distribution<uint64_t> limits(1, 300'000);
  int cycles = 0, long_ = 0;
  for (int i = 0; i < 2000; ++i) {
    const int16_t head = static_cast<int16_t>(cell(rng));
    MachineStore program;
    const int kind = pct(rng);
    if (kind < 15) {
      program = randomStore(rng);
    } else {
      program = randomProgram(rng, states(rng), symbols(rng), head, kind % 3 == 0 ? 3 : 0);
      if (kind < 35) damage(rng, program);
    }
    const RunPosition start{0, head, randomOffset(rng, head)};
    const uint64_t limit = limits(rng);
    expectEnginesAgree(program, start, limit, true, "store " + std::to_string(i));
    if (i % 4 == 0) expectEnginesAgree(program, start, limit, false, "store " + std::to_string(i));
    // At and one below the second occurrence of a repeat.
    const RunResult direct = runHeadless(program, start, RunLimits{limit, true, EngineChoice::Direct});
    long_ += direct.steps > 10'000;
    if (direct.outcome == RunOutcome::Cycle) {
      ++cycles;
      expectEnginesAgree(program, start, direct.steps, true, "at the repeat " + std::to_string(i));
      expectEnginesAgree(program, start, direct.steps - 1, true, "before the repeat " + std::to_string(i));
      // The configuration at the limit comes back at every phase of the cycle,
      // at block borders too.
      for (uint64_t j : {uint64_t{1}, uint64_t{2}, direct.cycleLength / 2, direct.cycleLength - 1}) {
        expectEnginesAgree(program, start, direct.steps + j, true, "past the repeat " + std::to_string(i));
      }
    }
  }
  EXPECT_GT(cycles, 100);
  EXPECT_GT(long_, 10);
}

// Random programs that run long: the ones where auto hands over to block
// steps and, when they do not pay, back.
TEST(MacroRun, AgreesWithDirectOnLongRandomRuns) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> states(2, 7), symbols(2, 3);
  std::uniform_int_distribution<uint64_t> limits(1, 1'000'000);
  int found = 0, limited = 0;
  for (int i = 0; found < 40; ++i) {
    const MachineStore program = randomProgram(rng, states(rng), symbols(rng), 500, 0);
    const RunPosition start{0, 500, 460};
    const RunResult direct = runHeadless(program, start, RunLimits{1'000'000, true, EngineChoice::Direct});
    if (direct.steps < 100'000) continue;
    ++found;
    const std::string what = "long program " + std::to_string(i);
    expectEnginesAgree(program, start, 1'000'000, true, what);
    expectEnginesAgree(program, start, 1'000'000, false, what);
    expectEnginesAgree(program, start, limits(rng), true, what);
    limited += direct.outcome == RunOutcome::StepLimit;
    if (direct.outcome == RunOutcome::Cycle) {
      expectEnginesAgree(program, start, direct.steps, true, what + " at the repeat");
      expectEnginesAgree(program, start, direct.steps - 1, true, what + " before the repeat");
    }
  }
  EXPECT_GT(limited, 3);
}

// Long regular runs: a counter, a bouncer between two walls that moves them
// apart, a sweep that grows its block, each past the switch to block steps.

// Walls '#' in slot 1 at `left` and `right`, the head just right of the left
// one: state 0 runs right, state 1 left, each turning at a wall, and writes
// over the symbols of slots 0 and 2 as `writes` says (state 0's, then 1's).
MachineStore betweenWalls(const std::string& alphabet, int16_t left, int16_t right, const std::string& writes) {
  MachineStore store = blankStore(alphabet);
  store.Tape[left] = '#';
  store.Tape[right] = '#';
  store.entry(0, 0) = TableEntry{static_cast<uint8_t>(writes[0]), 0, 'R'};
  store.entry(2, 0) = TableEntry{static_cast<uint8_t>(writes[1]), 0, 'R'};
  store.entry(1, 0) = TableEntry{'#', 1, 'L'};
  store.entry(0, 1) = TableEntry{static_cast<uint8_t>(writes[2]), 1, 'L'};
  store.entry(2, 1) = TableEntry{static_cast<uint8_t>(writes[3]), 1, 'L'};
  store.entry(1, 1) = TableEntry{'#', 0, 'R'};
  store.StartPosition = static_cast<int16_t>(left + 1);
  return store;
}

// Each wall hit leaves a mark just inside it, so that the walls move apart.
MachineStore bouncer(int16_t left, int16_t right) { return betweenWalls("_#1", left, right, "__1_"); }

MachineStore sweep(int16_t start) {
  MachineStore store = blankStore("_1");
  // Right over the ones, add one; left over them, add one: the block grows
  // by two a sweep until it meets an end of the tape.
  store.entry(1, 0) = TableEntry{'1', 0, 'R'};
  store.entry(0, 0) = TableEntry{'1', 1, 'L'};
  store.entry(1, 1) = TableEntry{'1', 1, 'L'};
  store.entry(0, 1) = TableEntry{'1', 0, 'R'};
  store.StartPosition = start;
  return store;
}

TEST(MacroRun, AgreesWithDirectOnLongRegularRuns) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(100, 900);
  for (int i = 0; i < 12; ++i) {
    MachineStore counter;
    counterMachine(counter, 14 + i % 6);
    const int16_t s = counter.StartPosition;
    expectEnginesAgree(counter, RunPosition{0, s, 0}, 0, true, "counter");
    expectEnginesAgree(counter, RunPosition{0, s, 0}, std::uniform_int_distribution<uint64_t>(1, 2'000'000)(rng), true,
                       "counter cut");
    const int16_t l = static_cast<int16_t>(cell(rng));
    const MachineStore b = bouncer(l, static_cast<int16_t>(std::min(999, l + 30 + i * 7)));
    const RunPosition bs{0, b.StartPosition, randomOffset(rng, b.StartPosition)};
    EXPECT_EQ(expectEnginesAgree(b, bs, 3'000'000, true, "bouncer").outcome, RunOutcome::Cycle);
    const MachineStore w = sweep(static_cast<int16_t>(cell(rng)));
    expectEnginesAgree(w, RunPosition{0, w.StartPosition, randomOffset(rng, w.StartPosition)}, 0, true, "sweep");
  }
}

// Between two walls, right and left, flipping every cell crossed: all-0
// blocks become all-1 blocks and back, and each round trip gives the tape back.
MachineStore flipper(int16_t left, int16_t right) { return betweenWalls("0#1", left, right, "1010"); }

// Runs of equal blocks the head crosses in one state, many blocks a step:
// cut at limits that fall inside such a run (most steps lie in one), at the
// repeat and one step before, and at every phase past it.
TEST(MacroRun, AgreesWithDirectAcrossRunsOfEqualBlocks) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> bits(5, 9), wall(300, TAPE_CELLS), cell(1, 300);
  for (int i = 0; i < 10; ++i) {
    std::vector<std::pair<MachineStore, std::string>> runs;
    MachineStore counter;
    sweepingCounterMachine(counter, bits(rng), static_cast<int16_t>(wall(rng)));
    runs.emplace_back(counter, "sweeping counter");
    // Its carry out of the top digit starts it again: one long cycle.
    counter.entry(0, 1) = TableEntry{'_', 0, 'R'};
    runs.emplace_back(counter, "wrapping sweeping counter");
    const int16_t left = static_cast<int16_t>(cell(rng));
    MachineStore f = flipper(left, static_cast<int16_t>(wall(rng)));
    // A few cells already flipped, so that not every run of blocks is whole.
    for (int k = 0; k < i % 4; ++k) f.Tape[std::uniform_int_distribution<int>(left + 1, left + 200)(rng)] = '1';
    runs.emplace_back(f, "flipper");
    runs.emplace_back(sweep(static_cast<int16_t>(wall(rng) - 1)), "growing sweep");
    for (const auto& [program, what] : runs) {
      const RunPosition start{0, program.StartPosition, randomOffset(rng, program.StartPosition)};
      // Each ends, or repeats, well within the limit: a fault shows as a difference, not a hang.
      const RunResult whole = expectEnginesAgree(program, start, 20'000'000, true, what);
      ASSERT_NE(whole.outcome, RunOutcome::StepLimit) << what;
      const uint64_t total = whole.steps;
      for (int k = 0; k < 6; ++k) {
        const uint64_t limit = std::uniform_int_distribution<uint64_t>(1, total)(rng);
        expectEnginesAgree(program, start, limit, true, what + " cut");
        expectEnginesAgree(program, start, limit, false, what + " cut");
      }
      if (whole.outcome == RunOutcome::Cycle) {
        for (uint64_t j : {uint64_t{0}, uint64_t{1}, uint64_t{33}, whole.cycleLength / 2}) {
          expectEnginesAgree(program, start, total - 1 + j, true, what + " about its repeat");
        }
      }
    }
  }
}

// The watch itself, below the cycle search that would find a missed repeat
// again later: from a configuration taken anywhere, most often inside a run
// of blocks, each engine comes back to it on the very same step.
TEST(MacroRun, AWatchedConfigurationInARunOfBlocksIsMetOnItsStep) {
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> wall(400, TAPE_CELLS), cell(1, 300);
  for (int i = 0; i < 24; ++i) {
    MachineStore program;
    if (i % 2 == 0) {
      sweepingCounterMachine(program, 4 + i % 5, static_cast<int16_t>(wall(rng)));
      program.entry(0, 1) = TableEntry{'_', 0, 'R'};
    } else {
      program = flipper(static_cast<int16_t>(cell(rng)), static_cast<int16_t>(wall(rng)));
    }
    const RunPosition start{0, program.StartPosition, randomOffset(rng, program.StartPosition)};
    const uint64_t from = std::uniform_int_distribution<uint64_t>(1, 300'000)(rng);
    std::string want;
    for (EngineChoice engine : {EngineChoice::Direct, EngineChoice::Macro, EngineChoice::Auto}) {
      MachineRun run(program, start, engine);
      run.runTo(from, nullptr);
      const Snapshot watch = run.snapshot();
      const bool met = run.runTo(from + 20'000'000, &watch);
      const Snapshot at = run.snapshot();
      const std::string got = std::to_string(met) + " steps " + std::to_string(at.steps) + " state " +
                              std::to_string(at.pos.state) + " head " + std::to_string(at.pos.headCell) + " offset " +
                              std::to_string(at.pos.tapeOffset) + " tape " + std::to_string(at.hash);
      if (engine == EngineChoice::Direct) {
        EXPECT_TRUE(met) << i;
        want = got;
      } else {
        EXPECT_EQ(got, want) << i << " " << engineWord(engine) << " from " << from;
        EXPECT_TRUE(run.same(watch)) << i;
      }
    }
  }
}

// 2^(n+2) - 2 steps: n + 1 to reach the end, 2t + 2 for each increment over t
// trailing ones, n + 1 for the last carry into cell 1.
void expectCounterSteps(int from, int to) {
  for (int n = from; n <= to; ++n) {
    MachineStore counter;
    counterMachine(counter, n);
    const RunResult r = runHeadless(counter, counter.StartPosition, RunLimits{0, true, EngineChoice::Auto});
    EXPECT_EQ(r.outcome, RunOutcome::EntryMissing) << n;
    EXPECT_EQ(r.steps, (uint64_t{1} << (n + 2)) - 2) << n;
    EXPECT_EQ(usedTape(counter, r.tape), std::string(static_cast<size_t>(n), '0')) << n;
    if (n >= 20) {
      EXPECT_EQ(r.engine, EngineChoice::Macro) << n;
    }
  }
}

// Unoptimised and sanitized, a step costs tens of times more.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr int LONGEST_COUNTER = 30;
#else
constexpr int LONGEST_COUNTER = 40;
#endif

TEST(MacroRun, CounterStepsFollowTheirClosedForm) {
  expectCounterSteps(1, std::min(36, LONGEST_COUNTER));
  EXPECT_GT(macroMemoPeakBytes(), 0u);
  EXPECT_LE(macroMemoPeakBytes(), macroMemoCapBytes());
}

// A counter whose carry out of the top digit goes back to the start: the
// first configuration comes back after 2^(n+2) - 2 steps.
TEST(MacroRun, AWrappingCounterIsOneLongCycle) {
  for (int n : {4, 12, 19, 26, 30}) {
    MachineStore counter;
    counterMachine(counter, n);
    counter.entry(0, 1) = TableEntry{'_', 0, 'R'};
    const RunPosition start{0, counter.StartPosition, 0};
    if (n < 20) expectEnginesAgree(counter, start, 0, true, "wrapping counter");
    const RunResult r = runHeadless(counter, start, RunLimits{0, true, EngineChoice::Auto});
    EXPECT_EQ(outcomeWord(r.outcome), "cycle") << n;
    EXPECT_EQ(r.cycleStart, 0u) << n;
    EXPECT_EQ(r.cycleLength, (uint64_t{1} << (n + 2)) - 2) << n;
    // Cut one step before the repeat, it is a step limit, at the limit's step.
    const RunResult cut = runHeadless(counter, start, RunLimits{r.steps - 1, true, EngineChoice::Auto});
    EXPECT_EQ(outcomeWord(cut.outcome), "step-limit") << n;
    EXPECT_EQ(cut.steps, r.steps - 1) << n;
    EXPECT_EQ(cut.headCell, 1) << n;
  }
}

// A shift register whose feedback is a primitive polynomial: every round
// gives the next of its 2^n - 1 nonzero values, so the first configuration
// comes back after that many rounds of 2n + 2 steps, and none before; cut
// there and about the repeat, the engines agree.
TEST(MacroRun, AnLfsrIsOneLongCycle) {
  const struct { int bits, tap; } registers[] = {{5, 2}, {9, 4}, {15, 1}, {17, 3}};
  for (const auto& reg : registers) {
    // Some seconds unoptimised or sanitized: the smaller ones hold for it there.
    if (LONGEST_COUNTER < 40 && reg.bits > 15) continue;
    MachineStore lfsr;
    lfsrMachine(lfsr, reg.bits, reg.tap);
    const RunPosition start{0, lfsr.StartPosition, 0};
    const RunResult r = expectEnginesAgree(lfsr, start, 0, true, "lfsr " + std::to_string(reg.bits));
    EXPECT_EQ(outcomeWord(r.outcome), "cycle") << reg.bits;
    EXPECT_EQ(r.cycleStart, 0u) << reg.bits;
    EXPECT_EQ(r.cycleLength, ((uint64_t{1} << reg.bits) - 1) * static_cast<uint64_t>(2 * reg.bits + 2)) << reg.bits;
    for (uint64_t limit : {r.steps - 1, r.steps / 3, DEFAULT_MAX_STEPS, uint64_t{1'000'000}}) {
      expectEnginesAgree(lfsr, start, limit, true, "lfsr " + std::to_string(reg.bits) + " cut");
    }
  }
}

// A character on the tape at the start that no entry writes, gone after the
// first step: the seek for the cycle's start goes back to it with block steps.
// Here it makes the counter one digit longer, one step later.
TEST(MacroRun, ACharacterOnlyTheStartHadIsKeptExactly) {
  for (int n : {17, 19}) {
    MachineStore counter;
    counterMachine(counter, n);
    counter.Alphabet[3] = 'Z';
    rebuildSymbolSet(counter);
    counter.entry(0, 1) = TableEntry{'_', 0, 'R'};
    counter.entry(3, 0) = TableEntry{'0', 0, 'N'};
    counter.Tape[n + 2] = 'Z';
    const RunResult r =
        expectEnginesAgree(counter, RunPosition{0, counter.StartPosition, 0}, 0, true, "counter with a Z");
    EXPECT_EQ(outcomeWord(r.outcome), "cycle") << n;
    EXPECT_EQ(r.cycleLength, (uint64_t{1} << (n + 3)) - 2) << n;
  }
}

// A memo that may not grow, or not be made at all, starts afresh or is left
// out: slower, never different.
TEST(MacroRun, AMemoAtItsCapGivesTheSameResults) {
  const uint64_t cap = macroMemoCapBytes();
  for (uint64_t small : {uint64_t{0}, uint64_t{200'000}}) {
    setMacroMemoCapBytes(small);
    std::mt19937 rng(99);
    for (int i = 0; i < 6; ++i) {
      MachineStore counter;
      counterMachine(counter, 17 + i % 3);
      expectEnginesAgree(counter, RunPosition{0, counter.StartPosition, 0}, 0, true, "counter");
      const MachineStore b = bouncer(static_cast<int16_t>(100 + 50 * i), static_cast<int16_t>(400 + 90 * i));
      expectEnginesAgree(b, RunPosition{0, b.StartPosition, randomOffset(rng, b.StartPosition)}, 2'000'000, true,
                         "bouncer");
    }
    // Without a memo every block step is stepped: a repeat can fall on the
    // step that leaves a block, at any limit past it.
    const MachineStore b = bouncer(100, 135);
    const RunPosition start{0, b.StartPosition, 60};
    const RunResult cycle = runHeadless(b, start, RunLimits{0, true, EngineChoice::Direct});
    ASSERT_EQ(cycle.outcome, RunOutcome::Cycle);
    for (uint64_t j = 0; j <= cycle.cycleLength; ++j) {
      expectEnginesAgree(b, start, cycle.steps - 1 + j, true, "bouncer past its repeat");
    }
  }
  setMacroMemoCapBytes(cap);
}

// About 10 s: 4.4 * 10^12 steps at n = 40.
TEST(MacroRunSoak, LongCounterStepsFollowTheirClosedForm) { expectCounterSteps(37, LONGEST_COUNTER); }

}  // namespace
}  // namespace tmsim
