// The run without a screen: the same steps as the run screen, cycles found
// exactly, limits kept.
#include <gtest/gtest.h>

#include "editor/run_screen.h"
#include "machine/headless_run.h"
#include "machines.h"
#include "messages.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;

MachineStore machine(const std::string& alphabet, const std::vector<Entry>& entries, const std::string& tape = "",
                     int16_t start = 1) {
  MachineStore store = machineOf(alphabet, entries);
  setTape(store, 1, tape);
  store.StartPosition = start;
  return store;
}

// The 4-state busy beaver; its halting state H (4) loops on what it reads.
MachineStore busyBeaver4() {
  return machine("_1",
                 {{0, 0, {'1', 1, 'R'}},
                  {1, 0, {'1', 1, 'L'}},
                  {0, 1, {'1', 0, 'L'}},
                  {1, 1, {'_', 2, 'L'}},
                  {0, 2, {'1', 4, 'R'}},
                  {1, 2, {'1', 3, 'L'}},
                  {0, 3, {'1', 3, 'R'}},
                  {1, 3, {'_', 0, 'R'}},
                  {0, 4, {'_', 4, 'N'}},
                  {1, 4, {'1', 4, 'N'}}},
                 "", 500);
}

TEST(HeadlessRun, OutcomesStepsAndCycles) {
  // A state chain that writes k ones, then a pair of states that bounce.
  auto lateBounce = [](int k) {
    std::vector<Entry> entries;
    for (int s = 0; s < k; ++s) entries.push_back({0, s, {'1', static_cast<uint8_t>(s + 1), 'R'}});
    entries.push_back({0, k, {'_', static_cast<uint8_t>(k + 1), 'R'}});
    entries.push_back({0, k + 1, {'_', static_cast<uint8_t>(k), 'L'}});
    return machine("_1", entries, "", 10);
  };
  const struct {
    const char* name;
    MachineStore store;
    uint64_t maxSteps;
    RunOutcome outcome;
    uint64_t steps;
    std::string tape;
    uint64_t cycleStart, cycleLength;
  } cases[] = {
      {"busy beaver", busyBeaver4(), 0, RunOutcome::EndlessLoop, 108, "1_111111111111", 0, 0},
      // The step of a missing entry is carried out: it writes the blank Write.
      {"missing entry", machine("_1", {{1, 0, {'1', 0, 'R'}}}, "11"), 0, RunOutcome::EntryMissing, 3, "11 ", 0, 0},
      {"left end", machine("_1", {{1, 0, {'1', 0, 'L'}}}, "1"), 0, RunOutcome::TapeEnd, 1, "1", 0, 0},
      {"head off the tape", machine("_", {}, "", 0), 0, RunOutcome::TapeEnd, 0, "", 0, 0},
      {"back and forth", machine("_", {{0, 0, {'_', 1, 'R'}}, {0, 1, {'_', 0, 'L'}}}), 0, RunOutcome::Cycle, 2, "", 0,
       2},
      {"a cell that flips", machine("_1", {{0, 0, {'1', 0, 'N'}}, {1, 0, {'_', 0, 'N'}}}), 0, RunOutcome::Cycle, 2, "",
       0, 2},
      {"a cycle that starts late", lateBounce(37), 0, RunOutcome::Cycle, 39, std::string(37, '1'), 37, 2},
      {"a long cycle", machine("_1", {{0, 0, {'1', 0, 'R'}}, {1, 0, {'_', 0, 'R'}}}, "", 1), 0, RunOutcome::TapeEnd,
       1000, std::string(1000, '1'), 0, 0},
      {"step limit", machine("_", {{0, 0, {'_', 0, 'R'}}}, "", 1), 500, RunOutcome::StepLimit, 500, "", 0, 0},
  };
  for (const auto& c : cases) {
    for (bool cycleCheck : {true, false}) {
      if (!cycleCheck && c.outcome == RunOutcome::Cycle) continue;
      const RunResult r = runHeadless(c.store, c.store.StartPosition, RunLimits{c.maxSteps, cycleCheck});
      EXPECT_EQ(outcomeWord(r.outcome), outcomeWord(c.outcome)) << c.name;
      EXPECT_EQ(r.steps, c.steps) << c.name;
      EXPECT_EQ(usedTape(c.store, r.tape), c.tape) << c.name;
      EXPECT_EQ(r.cycleStart, c.cycleStart) << c.name;
      EXPECT_EQ(r.cycleLength, c.cycleLength) << c.name;
    }
  }
}

// Small machines with every entry defined: most of them run off the tape or
// fall into a cycle, some only after a while.
MachineStore randomCycler(std::mt19937& rng) {
  std::uniform_int_distribution<int> states(1, 5), bit(0, 1), move(0, 2);
  const int n = states(rng);
  std::vector<Entry> entries;
  for (int s = 0; s < n; ++s) {
    for (int slot = 0; slot < 2; ++slot) {
      const uint8_t next = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, n - 1)(rng));
      entries.push_back(
          {slot, s, {static_cast<uint8_t>("_1"[bit(rng)]), next, static_cast<uint8_t>("LRN"[move(rng)])}});
    }
  }
  return machine("_1", entries, "", 500);
}

TEST(HeadlessRun, ACycleIsWhereTheConfigurationComesBack) {
  std::mt19937 rng(11);
  int cycles = 0, late = 0;
  for (int i = 0; i < 3000; ++i) {
    MachineStore store = randomCycler(rng);
    const RunResult r = runHeadless(store, 500, RunLimits{200'000, true});
    if (r.outcome != RunOutcome::Cycle) continue;
    ++cycles;
    // Replaying the steps: the configuration after cycleStart steps and after
    // cycleStart + cycleLength steps is the same, and no earlier pair is.
    MachineStore replay = store;
    RunEngine engine(replay, 500);
    engine.run(r.cycleStart);
    const RunPosition at = engine.position();
    const TapeCells tape = replay.Tape;
    engine.run(r.cycleLength);
    ASSERT_FALSE(engine.ended()) << i;
    EXPECT_EQ(engine.position().state, at.state) << i;
    EXPECT_EQ(engine.position().headCell, at.headCell) << i;
    EXPECT_EQ(replay.Tape, tape) << i;
    EXPECT_EQ(r.steps, r.cycleStart + r.cycleLength) << i;
    if (r.cycleStart > 0) {
      ++late;
      MachineStore before = store;
      RunEngine earlier(before, 500);
      earlier.run(r.cycleStart - 1);
      const RunPosition p = earlier.position();
      const TapeCells t = before.Tape;
      earlier.run(r.cycleLength);
      EXPECT_FALSE(p.state == earlier.position().state && p.headCell == earlier.position().headCell && t == before.Tape)
          << i;
    }
  }
  std::printf("%d cycles, %d starting late\n", cycles, late);
  EXPECT_GT(cycles, 100);
  EXPECT_GT(late, 20);
}

// The run screen, in steps or at full speed, and the headless run take the
// same steps: Esc after a number of steps stands for the step limit.
TEST(HeadlessRun, AgreesWithTheRunScreen) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> cell(1, TAPE_CELLS), steps(1, 400);
  for (int i = 0; i < 600; ++i) {
    const MachineStore program = randomStore(rng);
    const int16_t head = static_cast<int16_t>(cell(rng));
    const int n = steps(rng);
    const RunResult headless = runHeadless(program, head, RunLimits{static_cast<uint64_t>(n) + 2, false});
    for (bool fast : {true, false}) {
      MachineStore store = program;
      HeadlessBackend backend;
      Console console(backend, ConsoleTiming::eager());
      EditorState state;
      state.headCell = head;
      state.tapeOffset = startOffset(head);
      // Fast: each poll takes one code, so Esc is read in step n + 2.
      const RunReport screen = runOnKeys(backend, console, store, state,
                                         (fast ? SPACE + repeat(text("x"), n) : repeat(text("s"), n + 1)) + ESC);
      const bool limit = headless.outcome == RunOutcome::StepLimit;
      EXPECT_EQ(screen.aborted, limit || screen.steps == static_cast<uint64_t>(n) + 2) << i << fast;
      EXPECT_EQ(limit, screen.end == StepEnd::None) << i << fast;
      if (!limit) {
        EXPECT_EQ(outcomeOf(screen.end), headless.outcome) << i << fast;
      }
      EXPECT_EQ(screen.steps, headless.steps) << i << fast;
      EXPECT_EQ(screen.position.state, headless.state) << i << fast;
      EXPECT_EQ(screen.position.headCell, headless.headCell) << i << fast;
      EXPECT_EQ(screen.position.tapeOffset, headless.tapeOffset) << i << fast;
      EXPECT_EQ(screen.tape, headless.tape) << i << fast;
    }
  }
}

TEST(HeadlessRun, TraceWordsAndEndMessages) {
  EXPECT_EQ(endMessage(StepEnd::None), "");
  EXPECT_EQ(endMessage(StepEnd::EndlessLoop), ENDLESS);
  EXPECT_EQ(endMessage(StepEnd::EntryMissing), MISSING);
  EXPECT_EQ(endMessage(StepEnd::TapeEnd), TAPE_END);
  // The words are what reports and case files hold: each against its text.
  const struct {
    RunOutcome outcome;
    const char* word;
  } words[] = {
      {RunOutcome::EndlessLoop, "endless-loop"}, {RunOutcome::EntryMissing, "missing-entry"},
      {RunOutcome::TapeEnd, "tape-end"},         {RunOutcome::Cycle, "cycle"},
      {RunOutcome::StepLimit, "step-limit"},
  };
  for (const auto& w : words) {
    EXPECT_EQ(outcomeWord(w.outcome), w.word);
    RunOutcome back{};
    ASSERT_TRUE(outcomeFromWord(w.word, back)) << w.word;
    EXPECT_EQ(back, w.outcome) << w.word;
  }
  RunOutcome none{};
  EXPECT_FALSE(outcomeFromWord("halt", none));
}

}  // namespace
}  // namespace tmsim
