// The entry to blame for a failing case, checked against a replay written
// apart from the engines, and the entries no case used, exact on small tables.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "cli/commands.h"
#include "course/diagnose.h"
#include "course/glyphs.h"
#include "course/grading.h"
#include "machines.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace course;
using namespace test;

// Who last changed each cell, step by step as the run screen goes.
struct Replayed {
  // Cells count from 1, so index 0 is unused. A step of 0 means that no step changed the cell.
  std::vector<uint64_t> changedAt = std::vector<uint64_t>(TAPE_CELLS + 1, 0);
  std::vector<EntryRef> changedBy = std::vector<EntryRef>(TAPE_CELLS + 1);
  TapeCells tape;
};

// Takes the store by value, so the tape it writes on is its own. It follows the table one step at
// a time and shares no code with the engines it is compared to.
Replayed replay(MachineStore s, uint64_t steps) {
  Replayed r;
  int head = s.StartPosition, state = 0;
  for (uint64_t t = 1; t <= steps; ++t) {
    const uint8_t symbol = s.Tape[head];
    int slot = 0;
    while (slot < SYMBOL_COUNT && s.Alphabet[static_cast<size_t>(slot)] != symbol) ++slot;
    if (slot == SYMBOL_COUNT || state >= STATE_COUNT) break;
    const TableEntry e = s.entry(slot, state);
    // Writing the symbol that is already there is no change, so the cell keeps its earlier writer.
    if (e.Write != symbol) {
      r.changedAt[static_cast<size_t>(head)] = t;
      r.changedBy[static_cast<size_t>(head)] = EntryRef{static_cast<uint8_t>(state), symbol};
    }
    s.Tape[head] = e.Write;
    // An entry that stays, keeps its state and writes what it read would repeat forever. Like a
    // missing entry or a move off the tape, it ends the replay, but only after its write was made
    // and counted.
    const bool loops = e.Move == 'N' && e.Next == state && e.Write == symbol;
    const int moved = head + (e.Move == 'L' ? -1 : e.Move == 'R' ? 1 : 0);
    state = e.Next;
    if (!e.defined() || loops || !TapeCells::holds(moved)) break;
    head = moved;
  }
  r.tape = s.Tape;
  return r;
}

Plan planOf(const std::vector<std::string>& inputs, int margin, uint64_t maxSteps) {
  Plan plan;
  plan.limits.maxSteps = maxSteps;
  for (const std::string& input : inputs) plan.trials.push_back(Trial{1, input, margin, 1, false, {}});
  return plan;
}

// Runs every trial for real, then marks them all as failed, so that the diagnosis takes up each
// one whatever its result.
FileVerdict failing(const Plan& plan, const MachineStore& program) {
  FileVerdict v;
  for (const Trial& t : plan.trials) v.got.push_back(runTrial(program, t.input, t.margin, plan.limits));
  v.passed.assign(v.got.size(), 0);
  return v;
}

TEST(Blame, TheFirstDifferingCellAndItsLastWriterAgreeWithAReplay) {
  std::mt19937 rng(27);
  std::uniform_int_distribution<int> states(1, 4), letter(0, 1), length(0, 5);
  int blamedSteps = 0;
  for (int round = 0; round < 400; ++round) {
    const MachineStore program = randomProgram(rng, states(rng), 3, 1);
    std::string input;
    for (int n = length(rng); n > 0; --n) input += "1A"[letter(rng)];
    Plan plan = planOf({input}, 20, 3000);
    FileVerdict v = failing(plan, program);
    if (!v.got[0].ran) continue;
    // The expected tape: the one got with one more cell at a random place.
    std::string expected = v.got[0].text;
    // One extra symbol makes the texts differ in length, so there is a first difference in every
    // round: "1A" may become "1BA", which differs at index 1. The end is a possible place too.
    expected.insert(std::uniform_int_distribution<size_t>(0, expected.size())(rng), 1, 'B');
    // The outcome is copied from the run, so only the tape can be blamed.
    plan.trials[0].expected = Result{true, v.got[0].outcome, 0, 0, 0, expected, {}};
    const std::vector<Diagnosis> d = diagnoseFailures(plan, program, nullptr, v, 1);
    ASSERT_EQ(d.size(), 1u);
    ASSERT_TRUE(d[0].blame.has_value());
    MachineStore placedStore = program;
    std::string why;
    // The margin must be the plan's 20, or the cells of the replay would not line up with those of
    // the run.
    ASSERT_TRUE(placeTape(placedStore, input, 20, why));
    const Replayed r = replay(placedStore, v.got[0].steps);
    const int first = firstUsedCell(r.tape, program.blank());
    size_t same = 0;
    while (same < v.got[0].text.size() && expected[same] == v.got[0].text[same]) ++same;
    // A blank tape has no first used cell; then 21 counts, the cell after the margin. With a first
    // cell of 21 and one equal symbol the answer is 22. The cap keeps a difference past the end on
    // the last cell.
    const int cell = std::min((first != 0 ? first : 21) + static_cast<int>(same), TAPE_CELLS);
    const Blame& b = *d[0].blame;
    ASSERT_EQ(b.cell, cell) << "round " << round;
    ASSERT_EQ(b.step.value_or(0), r.changedAt[static_cast<size_t>(cell)]) << "round " << round;
    if (b.step) {
      EXPECT_EQ(b.entry, r.changedBy[static_cast<size_t>(cell)]);
      ++blamedSteps;
    }
  }
  // Guards against a test that passes because hardly any round had a step to blame.
  EXPECT_GT(blamedSteps, 50);
}

// Reads ones to the right and writes a one on the first blank; the student's
// variant goes on into state 2, which has no entry.
MachineStore onesMachine(bool student) {
  // The alphabet gives the slots: 0 is the blank, 1 the one. An entry is addressed by slot and
  // then state.
  MachineStore s = blankStore("_1");
  s.entry(1, 0) = TableEntry{'1', 0, 'R'};
  s.entry(0, 0) = TableEntry{'1', static_cast<uint8_t>(student ? 2 : 1), 'N'};
  s.entry(1, 1) = TableEntry{'1', 1, 'N'};
  // No entry, but it writes back what it reads, so both tapes stay "111".
  s.entry(1, 2) = TableEntry{'1', 0, NO_ENTRY};
  return s;
}

TEST(Blame, AnEndingThatDiffersBlamesTheLastStepOrWhereTheRunLeftTheModel) {
  const MachineStore student = onesMachine(true);
  // The same failure is diagnosed with and without a model. Both tapes read "111", so no cell is
  // to blame and the cell stays 0.
  for (const bool against : {false, true}) {
    SCOPED_TRACE(against ? "against" : "cases");
    Plan plan = planOf({"11"}, 5, 1000);
    plan.trials[0].expected = Result{true, RunOutcome::EndlessLoop, 4, 0, 0, "111", {}};
    if (against) plan.model = std::make_shared<MachineStore>(onesMachine(false));
    const FileVerdict v = failing(plan, student);
    ASSERT_EQ(v.got[0].outcome, RunOutcome::EntryMissing);
    ASSERT_EQ(v.got[0].text, "111");
    const std::vector<Diagnosis> d = diagnoseFailures(plan, student, nullptr, v, 1);
    ASSERT_TRUE(d.at(0).blame.has_value());
    const Blame& b = *d[0].blame;
    EXPECT_EQ(b.cell, 0);
    EXPECT_EQ(b.againstModel, against);
    // The model goes into state 1 at step 3, the student into 2; without a
    // model the blame is the fourth step, that met no entry.
    EXPECT_EQ(b.step, against ? 3u : 4u);
    EXPECT_EQ(b.entry, (against ? EntryRef{0, '_'} : EntryRef{2, '1'}));
    EXPECT_NE(blameLine(b).find(against ? "Musterprogramm" : "endet"), std::string::npos);
  }
}

// Ones to the right, then the success loop in state 1; an A leads through state 2.
MachineStore coverageMachine() {
  MachineStore s = blankStore("_1A");
  s.entry(1, 0) = TableEntry{'1', 0, 'R'};
  s.entry(0, 0) = TableEntry{'_', 1, 'N'};
  s.entry(0, 1) = TableEntry{'_', 1, 'N'};
  s.entry(2, 0) = TableEntry{'A', 2, 'R'};
  s.entry(0, 2) = TableEntry{'_', 1, 'N'};
  // No other entry leads to state 5, so this one is unused in every row below.
  s.entry(1, 5) = TableEntry{'1', 5, 'R'};
  return s;
}

// An entry counts as used if any case met it. "A" goes through states 0, 2 and 1 and leaves the
// entries for a blank and a one in state 0 unused; together with "1" only the one in state 5 is
// left. The lists are ordered by state, then by the alphabet.
TEST(Coverage, ListsExactlyTheDefinedEntriesNoCaseUsed) {
  const MachineStore program = coverageMachine();
  const struct {
    std::vector<std::string> inputs;
    std::vector<EntryRef> unused;
  } cases[] = {
      {{"1", "11"}, {{0, 'A'}, {2, '_'}, {5, '1'}}},
      {{"A"}, {{0, '_'}, {0, '1'}, {5, '1'}}},
      {{"1A"}, {{0, '_'}, {5, '1'}}},
      {{"1", "A"}, {{5, '1'}}},
  };
  for (const auto& c : cases) {
    const Plan plan = planOf(c.inputs, 3, 1000);
    const FileVerdict v = failing(plan, program);
    // The last argument tells how many steps each case took, here from the runs made just before.
    const std::vector<EntryRef> unused =
        unusedEntries(program, plan, nullptr, 2, [&](size_t i) { return v.got[i].steps; });
    EXPECT_EQ(unused, c.unused) << entriesText(unused);
  }
}

TEST(Coverage, TheCommandLineListsTheUnusedEntriesOnlyWhenAsked) {
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(testDataPath(".."));
  const auto call = [](const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::commandLine(args, out, err, [](MachineStore&) { return 99; });
    return out.str();
  };
  const std::vector<std::string> args = {"check", "--cases", "examples/binary_increment.cases",
                                         "examples/binary_increment", "--json"};
  std::vector<std::string> asked = args;
  asked.push_back("--coverage");
  const nlohmann::json with = nlohmann::json::parse(call(asked)), without = nlohmann::json::parse(call(args));
  // Put back before the first assertion, since a failing ASSERT returns at once and would leave
  // later tests in the source tree.
  std::filesystem::current_path(old);
  ASSERT_TRUE(with["files"][0]["unused"].is_array());
  EXPECT_FALSE(without["files"][0].contains("unused"));
}

}  // namespace
}  // namespace tmsim
