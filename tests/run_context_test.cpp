// A context kept over many runs gives what a run made anew gives, whatever
// the runs before it left: their tapes, states, snapshots and cycles.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/run_context.h"
#include "machines.h"

namespace tmsim {
namespace {

void expectSame(const RunResult& got, const RunResult& fresh, const std::string& what) {
  EXPECT_EQ(got.outcome, fresh.outcome) << what;
  EXPECT_EQ(got.steps, fresh.steps) << what;
  EXPECT_EQ(got.state, fresh.state) << what;
  EXPECT_EQ(got.headCell, fresh.headCell) << what;
  EXPECT_EQ(got.tapeOffset, fresh.tapeOffset) << what;
  EXPECT_TRUE(got.tape == fresh.tape) << what;
  EXPECT_EQ(got.cycleStart, fresh.cycleStart) << what;
  EXPECT_EQ(got.cycleLength, fresh.cycleLength) << what;
  EXPECT_EQ(got.engine, fresh.engine) << what;
}

// A few cells of random symbols around the start, on the program's own tape.
void scatter(std::mt19937& rng, MachineStore& store, int symbols, int16_t start) {
  std::uniform_int_distribution<int> symbol(0, symbols - 1), spread(-6, 6);
  for (int i = 0; i < 8; ++i) {
    const int cell = start + spread(rng);
    if (TapeCells::holds(cell)) store.Tape[cell] = store.Alphabet[static_cast<size_t>(symbol(rng))];
  }
}

// Runs of several programs, interleaved and in a row, on tapes that differ
// from run to run; the limits and engines change too, so that one run ends
// early, the next finds a cycle, the next hits its limit.
TEST(RunContext, ManyRunsGiveWhatFreshRunsGive) {
  std::mt19937 rng(41);
  std::vector<MachineStore> programs;
  for (int states : {2, 5, 20}) {
    for (int symbols : {2, 3}) programs.push_back(test::randomProgram(rng, states, symbols, 500, 5));
  }
  // Two that come back to where they were: a counter that wraps round,
  // and a program that sweeps between two walls for good.
  MachineStore counter;
  test::counterMachine(counter, 6);
  counter.entry(0, 1) = TableEntry{'_', 0, 'R'};
  programs.push_back(counter);
  programs.push_back(test::machineOf(
      "_1", {{0, 0, {'_', 0, 'R'}}, {1, 0, {'1', 1, 'L'}}, {0, 1, {'_', 1, 'L'}}, {1, 1, {'1', 0, 'R'}}}));
  programs.back().Tape[470] = programs.back().Tape[530] = '1';
  const RunLimits limits[] = {{1'000, true, EngineChoice::Direct},
                              {50, true, EngineChoice::Auto},
                              {100'000, true, EngineChoice::Auto},
                              {3'000, false, EngineChoice::Direct},
                              {5'000'000, true, EngineChoice::Macro}};
  std::uniform_int_distribution<size_t> pick(0, programs.size() - 1);
  std::uniform_int_distribution<int> head(480, 520);
  // Every other run names its program, as grading does, so that both ways of
  // knowing the program held are taken between all the others.
  std::vector<uint64_t> ids;
  for (size_t p = 0; p < programs.size(); ++p) ids.push_back(RunContext::programId());
  RunContext context;
  int cycles = 0, ends = 0, atLimit = 0;
  for (int i = 0; i < 600; ++i) {
    // Now and then the same program again, on another tape.
    const size_t p = i % 3 == 2 ? pick(rng) : static_cast<size_t>(i) % programs.size();
    MachineStore program = programs[p];
    const bool isCounter = p == programs.size() - 2;
    const auto start = static_cast<int16_t>(isCounter ? test::COUNTER_FIRST_DIGIT : head(rng));
    if (!isCounter) scatter(rng, program, program.Alphabet[2] == NO_SYMBOL ? 2 : 3, start);
    const RunLimits& limit = limits[static_cast<size_t>(i) % std::size(limits)];
    const RunPosition at{0, start, startOffset(start)};
    const RunResult fresh = runHeadless(program, at, limit);
    context.load(program, i % 2 == 0 ? ids[p] : 0);
    expectSame(context.run(at, limit), fresh, "run " + std::to_string(i) + ", program " + std::to_string(p));
    cycles += fresh.outcome == RunOutcome::Cycle;
    atLimit += fresh.outcome == RunOutcome::StepLimit;
    ends += fresh.outcome != RunOutcome::Cycle && fresh.outcome != RunOutcome::StepLimit;
  }
  // Every kind of end came up, or the comparison proved less than it says.
  EXPECT_GT(cycles, 20);
  EXPECT_GT(atLimit, 20);
  EXPECT_GT(ends, 20);
}

// The program at the same address, changed in one entry between runs: the
// context must run the new table, not the one it copied before, whether the
// program comes unnamed or under a new name.
TEST(RunContext, AProgramChangedInPlaceIsTakenAgain) {
  MachineStore program = test::blankStore("_1");
  program.entry(0, 0) = TableEntry{'1', 0, 'R'};
  program.entry(1, 0) = TableEntry{'1', 1, 'L'};
  program.Tape[505] = '1';
  const RunPosition at{0, 500, startOffset(500)};
  RunContext context;
  const struct {
    TableEntry entry;
    RunOutcome outcome;
  } changes[] = {{{'1', 0, 'N'}, RunOutcome::EntryMissing},
                 {{'1', 1, 'N'}, RunOutcome::EndlessLoop},
                 {{'1', 0, 'R'}, RunOutcome::Cycle},
                 {{'1', 1, 'N'}, RunOutcome::EndlessLoop}};
  for (const bool named : {false, true}) {
    for (const auto& c : changes) {
      program.entry(1, 1) = c.entry;
      context.load(program, named ? RunContext::programId() : 0);
      const RunResult got = context.run(at, RunLimits{});
      const std::string what = std::string(named ? "named, " : "") + "entry " + static_cast<char>(c.entry.Write);
      EXPECT_EQ(got.outcome, c.outcome) << what;
      expectSame(got, runHeadless(program, at, RunLimits{}), what);
    }
  }
}

// A tape placed in the store load returns is the one the run starts from,
// and the next load brings back the program's own.
TEST(RunContext, ARunStartsFromTheTapePlacedForIt) {
  MachineStore counter;
  test::counterMachine(counter, 4);
  const RunPosition at{0, test::COUNTER_FIRST_DIGIT, startOffset(test::COUNTER_FIRST_DIGIT)};
  RunContext context;
  for (const char* digits : {"0110", "1111", "0000"}) {
    MachineStore& store = context.load(counter);
    MachineStore placed = counter;
    for (int i = 0; i < 4; ++i)
      store.Tape[test::COUNTER_FIRST_DIGIT + i] = placed.Tape[test::COUNTER_FIRST_DIGIT + i] =
          static_cast<uint8_t>(digits[i]);
    expectSame(context.run(at, RunLimits{}), runHeadless(placed, at, RunLimits{}), digits);
  }
  context.load(counter);
  expectSame(context.run(at, RunLimits{}), runHeadless(counter, at, RunLimits{}), "own tape");
}

}  // namespace
}  // namespace tmsim
