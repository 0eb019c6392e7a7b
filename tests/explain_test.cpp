// Explained endings: every shifted repeat the explanation proves holds on a
// longer tape in a simulation of its own, and the estimates name counters and
// bouncers without changing the verdict.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "course/similar.h"
#include "course/spacetime.h"
#include "machine/explain.h"
#include "machine/headless_run.h"
#include "machines.h"

namespace tmsim {
namespace {

using namespace test;

MachineStore machine(const std::string& alphabet, const std::vector<Entry>& entries, int16_t start,
                     const std::vector<std::pair<int, uint8_t>>& cells = {}) {
  MachineStore store = machineOf(alphabet, entries);
  for (const auto& [cell, symbol] : cells) store.Tape[cell] = symbol;
  store.StartPosition = start;
  return store;
}

// The same machine on a tape three times as long, cell c of the store at
// index c - 1 + TAPE_CELLS, the rest blank; written apart from the engines.
struct LongRun {
  enum class End { None, Halt, Edge };
  std::vector<uint8_t> cells;
  int head;
  int state = 0;

  LongRun(const MachineStore& s, int start) : cells(3 * TAPE_CELLS, s.blank()), head(start - 1 + TAPE_CELLS) {
    for (int c = 1; c <= TAPE_CELLS; ++c) cells[static_cast<size_t>(c - 1 + TAPE_CELLS)] = s.Tape[c];
  }

  End step(const MachineStore& s) {
    const uint8_t symbol = cells[static_cast<size_t>(head)];
    int slot = 0;
    while (slot < SYMBOL_COUNT && s.Alphabet[static_cast<size_t>(slot)] != symbol) ++slot;
    if (slot == SYMBOL_COUNT || state >= STATE_COUNT) return End::Halt;
    const TableEntry& e = s.entry(slot, state);
    if (!e.defined() || (e.Move == 'N' && e.Next == state && e.Write == symbol)) return End::Halt;
    cells[static_cast<size_t>(head)] = e.Write;
    head += e.Move == 'L' ? -1 : e.Move == 'R' ? 1 : 0;
    state = e.Next;
    return head < 0 || head >= static_cast<int>(cells.size()) ? End::Edge : End::None;
  }
};

// From the stated step on, every period brings back the state with the head
// moved by the shift, and nothing ends the run until it leaves the long tape.
void expectRepeatsOnLongTape(const MachineStore& s, const Explanation& e) {
  LongRun run(s, s.StartPosition);
  for (uint64_t t = 0; t < e.from; ++t) ASSERT_EQ(run.step(s), LongRun::End::None) << "step " << t;
  const int state = run.state, head = run.head;
  for (int k = 1;; ++k) {
    for (uint64_t t = 0; t < e.period; ++t) {
      const LongRun::End end = run.step(s);
      if (end == LongRun::End::Edge) return;
      ASSERT_EQ(end, LongRun::End::None) << "period " << k << ", step " << t;
    }
    ASSERT_EQ(run.state, state) << "period " << k;
    ASSERT_EQ(run.head, head + k * e.shift) << "period " << k;
  }
}

// Whether from the stated step every `p` steps bring back the state and the
// cells next to the head, moved by shift * p / period, until the run leaves
// the long tape.
bool repeatsEvery(const MachineStore& s, const Explanation& e, uint64_t p) {
  if ((static_cast<int64_t>(e.shift) * static_cast<int64_t>(p)) % static_cast<int64_t>(e.period) != 0) return false;
  const int shift = static_cast<int>(e.shift * static_cast<int64_t>(p) / static_cast<int64_t>(e.period));
  LongRun run(s, s.StartPosition);
  for (uint64_t t = 0; t < e.from; ++t) run.step(s);
  const int state = run.state, head = run.head;
  const auto near = [&] {
    const auto at = run.cells.begin() + run.head;
    return run.head >= 3 && run.head + 3 < static_cast<int>(run.cells.size()) ? std::vector<uint8_t>(at - 3, at + 4)
                                                                              : std::vector<uint8_t>();
  };
  const std::vector<uint8_t> cells = near();
  for (int k = 1;; ++k) {
    for (uint64_t t = 0; t < p; ++t) {
      const LongRun::End end = run.step(s);
      if (end == LongRun::End::Edge) return true;
      if (end == LongRun::End::Halt) return false;
    }
    if (run.state != state || run.head != head + k * shift || near() != cells) return false;
  }
}

// No proper divisor of the period is a period already.
void expectSmallestPeriod(const MachineStore& s, const Explanation& e) {
  for (uint64_t p = 1; p < e.period; ++p) {
    if (e.period % p == 0) {
      EXPECT_FALSE(repeatsEvery(s, e, p)) << "period " << e.period << " has " << p;
    }
  }
}

struct Shifted {
  const char* name;
  MachineStore store;
  uint64_t maxSteps;
  RunOutcome outcome;
  uint64_t from, period;
  int shift;
};

TEST(Explain, ProvesShiftedRepeats) {
  const Shifted cases[] = {
      {"right over blanks", machine("_", {{0, 0, {'_', 0, 'R'}}}, 500), 0, RunOutcome::TapeEnd, 0, 1, 1},
      {"left over blanks", machine("_", {{0, 0, {'_', 0, 'L'}}}, 500), 0, RunOutcome::TapeEnd, 0, 1, -1},
      {"two states writing", machine("_AB", {{0, 0, {'A', 1, 'R'}}, {0, 1, {'B', 0, 'R'}}}, 500), 0,
       RunOutcome::TapeEnd, 0, 2, 2},
      {"past an input", machine("_1", {{0, 0, {'_', 0, 'R'}}, {1, 0, {'1', 0, 'R'}}}, 1, {{900, '1'}}), 0,
       RunOutcome::TapeEnd, 900, 1, 1},
      {"a step back each time",
       machine("_1", {{0, 0, {'1', 1, 'R'}}, {0, 1, {'_', 2, 'L'}}, {1, 2, {'1', 3, 'R'}}, {0, 3, {'_', 0, 'R'}}}, 300),
       0, RunOutcome::TapeEnd, 0, 4, 2},
      {"step limit", machine("_", {{0, 0, {'_', 0, 'R'}}}, 500), 100, RunOutcome::StepLimit, 0, 1, 1},
  };
  for (const Shifted& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = runHeadless(c.store, c.store.StartPosition, RunLimits{c.maxSteps, true, EngineChoice::Auto});
    ASSERT_EQ(r.outcome, c.outcome);
    const Explanation e = explainEnding(c.store, c.store.StartPosition, r);
    ASSERT_EQ(e.kind, ExplanationKind::ShiftedRepeat);
    EXPECT_EQ(e.from, c.from);
    EXPECT_EQ(e.period, c.period);
    EXPECT_EQ(e.shift, c.shift);
    EXPECT_FALSE(e.estimate());
    EXPECT_EQ(e.text.rfind(c.outcome == RunOutcome::TapeEnd ? "Endet auch auf unendlichem Band nie: ab Schritt "
                                                            : "Endet nie: ab Schritt ",
                           0),
              0u)
        << e.text;
    expectRepeatsOnLongTape(c.store, e);
    expectSmallestPeriod(c.store, e);
  }
}

// A counter that grows to the left: each new digit comes when the number doubles.
MachineStore growingCounter() {
  return machine("_01",
                 {{0, 0, {'1', 1, 'R'}},
                  {1, 0, {'1', 1, 'R'}},
                  {2, 0, {'0', 0, 'L'}},
                  {1, 1, {'0', 1, 'R'}},
                  {2, 1, {'1', 1, 'R'}},
                  {0, 1, {'_', 0, 'L'}}},
                 900);
}

// Sweeps between a wall and the end of its ones, one more one each time.
MachineStore sweeper() {
  return machine("_1#", {{0, 0, {'1', 1, 'L'}}, {1, 0, {'1', 0, 'R'}}, {1, 1, {'1', 1, 'L'}}, {2, 1, {'#', 0, 'R'}}}, 2,
                 {{1, '#'}});
}

TEST(Explain, EstimatesCountersAndBouncers) {
  const struct {
    const char* name;
    MachineStore store;
    ExplanationKind kind;
    double low, high;  // the growth it rests on
  } cases[] = {
      {"counter", growingCounter(), ExplanationKind::Counter, 1.8, 2.2},
      {"bouncer", sweeper(), ExplanationKind::Bouncer, 1.5, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = runHeadless(c.store, c.store.StartPosition, RunLimits{200'000, true, EngineChoice::Auto});
    ASSERT_EQ(r.outcome, RunOutcome::StepLimit);
    const Explanation e = explainEnding(c.store, c.store.StartPosition, r);
    ASSERT_EQ(e.kind, c.kind) << e.text;
    EXPECT_TRUE(e.estimate());
    EXPECT_GE(e.growth, c.low);
    EXPECT_LE(e.growth, c.high);
    ASSERT_GE(e.records.size(), 2u);
    EXPECT_LE(e.records.back(), r.steps);
    EXPECT_NE(e.text.find("Sch\x84tzung"), std::string::npos);
  }
}

TEST(Explain, KeepsTheCycleAndLeavesHaltsAlone) {
  const MachineStore bounce = machine("_", {{0, 0, {'_', 1, 'R'}}, {0, 1, {'_', 0, 'L'}}}, 40);
  const RunResult cycle = runHeadless(bounce, bounce.StartPosition);
  ASSERT_EQ(cycle.outcome, RunOutcome::Cycle);
  const Explanation e = explainEnding(bounce, bounce.StartPosition, cycle);
  EXPECT_EQ(e.kind, ExplanationKind::Cycle);
  EXPECT_EQ(e.from, cycle.cycleStart);
  EXPECT_EQ(e.period, cycle.cycleLength);

  const MachineStore halts = machine("_1", {{0, 0, {'1', 0, 'R'}}, {1, 0, {'1', 0, 'N'}}}, 40, {{45, '1'}});
  const RunResult loop = runHeadless(halts, halts.StartPosition);
  ASSERT_EQ(loop.outcome, RunOutcome::EndlessLoop);
  EXPECT_EQ(explainEnding(halts, halts.StartPosition, loop).kind, ExplanationKind::None);
}

// Random machines that leave the tape: every proof holds on the long tape, so
// none that ends there is called endless. TMSIM_EXPLAIN_SAMPLES sets how many
// tape ends to look at and prints the share proved and the time it took.
TEST(Explain, RandomShiftedRepeatsHoldOnALongerTape) {
  const char* asked = std::getenv("TMSIM_EXPLAIN_SAMPLES");
  const int samples = asked != nullptr ? std::atoi(asked) : 1500;
  std::mt19937 rng(2027);
  std::uniform_int_distribution<int> states(1, 5), symbols(1, 3), cell(1, TAPE_CELLS), pct(0, 99);
  int tapeEnds = 0, proved = 0, stepLimits = 0;
  std::chrono::nanoseconds running{0}, explaining{0};
  while (tapeEnds < samples) {
    MachineStore s = randomProgram(rng, states(rng), symbols(rng), static_cast<int16_t>(cell(rng)));
    for (int i = 0; i < 4; ++i) {
      if (pct(rng) < 50) s.Tape[cell(rng)] = s.Alphabet[static_cast<size_t>(symbols(rng) % 2)];
    }
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult r = runHeadless(s, s.StartPosition, RunLimits{20'000, true, EngineChoice::Direct});
    const auto t1 = std::chrono::steady_clock::now();
    const Explanation e = explainEnding(s, s.StartPosition, r);
    const auto t2 = std::chrono::steady_clock::now();
    if (r.outcome == RunOutcome::TapeEnd) {
      ++tapeEnds;
      running += t1 - t0;
      explaining += t2 - t1;
      proved += e.kind == ExplanationKind::ShiftedRepeat;
    }
    stepLimits += r.outcome == RunOutcome::StepLimit && e.kind == ExplanationKind::ShiftedRepeat;
    if (e.kind != ExplanationKind::ShiftedRepeat) continue;
    ASSERT_TRUE(r.outcome == RunOutcome::TapeEnd || r.outcome == RunOutcome::StepLimit);
    ASSERT_NE(e.shift, 0);
    ASSERT_LT(e.from + e.period, r.steps);
    expectRepeatsOnLongTape(s, e);
    expectSmallestPeriod(s, e);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(proved, 0);
  if (asked != nullptr) {
    std::printf(
        "%d of %d tape ends proved shifted repeats (%d step limits too); run %.2f us, explanation %.2f us "
        "per tape end\n",
        proved, tapeEnds, stepLimits, static_cast<double>(running.count()) / 1000.0 / tapeEnds,
        static_cast<double>(explaining.count()) / 1000.0 / tapeEnds);
  }
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// Any bytes a hostile file can leave: the explanation, the canonical table
// and the picture stay on the tape and say something sound or nothing.
TEST(Explain, HostileStoresComeToNoHarm) {
  std::mt19937 rng(666);
  std::uniform_int_distribution<int> cell(1, TAPE_CELLS);
  const auto dir = std::filesystem::temp_directory_path() / ("tmsim_hostile_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (int i = 0; i < 300; ++i) {
    MachineStore s = test::randomStore(rng);
    s.StartPosition = static_cast<int16_t>(i % 8 == 0 ? -5 : cell(rng));
    const RunResult r = runHeadless(s, s.StartPosition, RunLimits{3000, true, EngineChoice::Auto});
    const Explanation e = explainEnding(s, s.StartPosition, r);
    if (e.kind == ExplanationKind::ShiftedRepeat) expectRepeatsOnLongTape(s, e);
    EXPECT_GE(course::canonicalTable(s).states, 0);
    if (i % 4 != 0) continue;
    std::string error;
    const bool drawn = course::writeSpacetime(s, s.StartPosition, r, (dir / "h.png").string(), 50, error);
    EXPECT_EQ(drawn, TapeCells::holds(s.StartPosition)) << error;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tmsim
