/*
 * Plays key sequences into the run screen and checks the trace line (row 3), the ending messages
 * (rows 5 and 6), the tape strip (row 24) and the head marker (row 25), along with the head, tape
 * and step count left behind. The hand-made machines go through load into an Editor and runOn
 * returns the screen they end on. framedRun instead takes a program, a distance between keyboard
 * looks and an engine, so that one run can be compared frame by frame with another. Step counts
 * and final tapes are also checked against a bare Stepper or RunEngine working on its own store.
 * Screens are read back from the backend, so keepScreens(true) has to come before the run.
 */
#include <gtest/gtest.h>

#include <random>

#include "display/views.h"
#include "editor/run_screen.h"
#include "machine/run_engine.h"
#include "machine/step.h"
#include "machine/strip.h"
#include "machines.h"
#include "messages.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;

// Runs the machine on keys, then Enter; keeps the screen shown while the run
// waited for that Enter.
struct RunResult {
  Screen end;
  EditorState state;
  TapeCells tapeBefore;
};

// Uses the editor's own backend, console and state, so a test can set the head and tape first and
// look at the store afterwards. The last screen kept is the one with the ending on it.
RunResult runOn(Editor& ed, const Keys& keys) {
  RunResult r;
  // Must be copied before the run, as it is what the store's tape and its backup are compared with
  // afterwards.
  r.tapeBefore = ed.store.Tape;
  ed.backend.keepScreens(true);
  runOnKeys(ed.backend, ed.console, ed.store, ed.state, keys);
  r.end = ed.backend.screens().back();
  r.state = ed.state;
  return r;
}

// An entry whose move is neither R, L nor N, such as '-' or 'Q', ends the line at "und laufe" with
// no direction. A null entry ends it right after the symbol, since there is no step to describe.
TEST(Run, TraceLines) {
  const TableEntry right{'0', 1, 'R'}, left{'1', 12, 'L'}, none{'#', 5, 'N'}, missing{'1', 3, '-'}, odd{'x', 0, 'Q'};
  const struct {
    StepTrace trace;
    const char* line;
  } cases[] = {
      {{0, '1', &right}, "Zustand:  0, Zeichen: 1  =>  Zustand:  1, Schreibe ein: 0, und laufe nach rechts"},
      {{7, '0', &left}, "Zustand:  7, Zeichen: 0  =>  Zustand: 12, Schreibe ein: 1, und laufe nach links"},
      {{42, '#', &none}, "Zustand: 42, Zeichen: #  =>  Zustand:  5, Schreibe ein: #, und laufe gar nicht"},
      {{3, ' ', &missing}, "Zustand:  3, Zeichen:    =>  Zustand:  3, Schreibe ein: 1, und laufe"},
      {{3, '_', &odd}, "Zustand:  3, Zeichen: _  =>  Zustand:  0, Schreibe ein: x, und laufe"},
      {{150, 'x', nullptr}, "Zustand: 150, Zeichen: x"},
  };
  // Each line is drawn over older text, so leftovers of that text would show in row 3. The empty
  // row 4 shows that even the line of 80 columns does not spill over.
  for (const auto& c : cases) {
    HeadlessBackend backend;
    Console console(backend, ConsoleTiming::eager());
    console.moveTo(1, 3);
    console.writeText("old text to be cleared");
    drawTraceLine(console, c.trace);
    EXPECT_EQ(screenText(console.screen(), 3), c.line);
    EXPECT_EQ(screenText(console.screen(), 4), "");
  }
  // State 0, symbol 1, Write 0, Next 1, Move R: the line fills all 80 columns.
  EXPECT_EQ(std::string(cases[0].line).size(), 80u);
}

// Slots count from 0 in the order of the alphabet: with "_1", slot 0 is the blank '_' and slot 1
// is '1'. The defaults put the head on cell 1 with the strip unscrolled.
struct Machine {
  std::string alphabet;
  std::vector<std::tuple<int, int, TableEntry>> entries;  // slot, state, entry
  std::string tape;                                       // from cell 1
  int16_t head = 1, offset = 0;
};

void load(Editor& ed, const Machine& m) {
  ed.defineAlphabet(m.alphabet);
  for (const auto& [slot, state, e] : m.entries) ed.store.entry(slot, state) = e;
  setTape(ed.store, 1, m.tape);
  ed.state.headCell = m.head;
  ed.state.tapeOffset = m.offset;
}

// In "missing entry" the head blanks cells 1 and 2 in fast mode, then finds '_' in state 0 without
// an entry and stops on cell 3. At either tape end the symbol is still written, but the head stays
// on its cell. "Esc in single step" shows that the step on display is carried out before the run
// stops: the strip reads "1__" and the head is on 2. The unknown move Q leaves the head where it
// is and the run goes on.
TEST(Run, Outcomes) {
  const struct {
    const char* name;
    Machine machine;
    Keys keys;
    // With both endings at once the second message follows straight after the first: row 5 takes
    // MISSING and ten characters of ABORTED, row 6 the rest.
    std::string row5, row6;
    std::string strip;  // row 24 at the end, trailing blanks cut
    int16_t head;
  } cases[] = {
      {"missing entry", {"_1", {{2 - 1, 0, {'_', 0, 'R'}}}, "11"}, SPACE, MISSING, "", "___", 3},
      {"left end", {"_1", {{1, 0, {'0', 0, 'L'}}}, "1"}, text("s"), TAPE_END, "", "0__", 1},
      {"right end",
       {"_1", {{0, 0, {'1', 0, 'R'}}}, "", 1000, 921},
       text("S"),
       TAPE_END,
       "",
       std::string(78, '_') + "1",
       1000},
      {"endless loop", {"_1", {{1, 0, {'1', 0, 'N'}}}, "1"}, SPACE, ENDLESS, "", "1__", 1},
      {"Esc in single step", {"_", {{0, 0, {'1', 0, 'R'}}}, ""}, ESC, ABORTED, "", "1__", 2},
      {"Esc in fast mode", {"_", {{0, 0, {'1', 0, 'R'}}}, ""}, SPACE + ESC, ABORTED, "", "11_", 3},
      {"Esc in the step of a missing entry",
       {"_", {}, ""},
       ESC,
       std::string(MISSING) + std::string(ABORTED).substr(0, 10),
       std::string(ABORTED).substr(10),
       "___",
       1},
      {"odd move goes on", {"_1", {{0, 0, {'1', 1, 'Q'}}, {1, 1, {'1', 1, 'N'}}}, ""}, SPACE, ENDLESS, "", "1__", 1},
      {"Del steps like S", {"_1", {{1, 0, {'0', 0, 'L'}}}, "1"}, text("x") + DEL, TAPE_END, "", "0__", 1},
  };
  for (const auto& c : cases) {
    Editor ed;
    load(ed, c.machine);
    const RunResult r = runOn(ed, c.keys);
    EXPECT_EQ(screenText(r.end, 1), RUN_LEGEND) << c.name;
    EXPECT_EQ(screenText(r.end, 5), c.row5) << c.name;
    EXPECT_EQ(screenText(r.end, 6), c.row6) << c.name;
    EXPECT_EQ(screenText(r.end, 7), "         <ENTER> um zur Programmeingabe zu gelangen") << c.name;
    EXPECT_EQ(screenText(r.end, 24).substr(0, c.strip.size()), c.strip) << c.name;
    EXPECT_EQ(r.state.headCell, c.head) << c.name;
    // The strip on the end screen shows what the run wrote, while the store has its old tape back
    // by the time the run returns.
    EXPECT_EQ(ed.store.Tape, r.tapeBefore) << c.name;
    EXPECT_EQ(ed.store.TapeBackup, r.tapeBefore) << c.name;
  }
}

// The tape still holds '1' in cell 1 although the trace line is up, because a step in single-step
// mode is shown first and carried out by the next key.
TEST(Run, StartsInSingleStepAndShowsTheFirstStepBeforeAnyKey) {
  Editor ed;
  load(ed, {"_1", {{1, 0, {'0', 1, 'R'}}}, "1"});
  ed.start();
  // Set again after start(), so that the golden does not depend on where start() puts the head.
  ed.state.headCell = 1;
  ed.pressUntilWaiting(text("R"));
  expectGolden("run_first_step", ed.console.screen());
  EXPECT_EQ(ed.store.Tape[1], '1');
}

// The first two keys blank cells 1 and 2, the third carries out the step without an entry on cell
// 3.
TEST(Run, EndScreenInFull) {
  Editor ed;
  load(ed, {"_1", {{1, 0, {'_', 0, 'R'}}}, "11"});
  const RunResult r = runOn(ed, text("sss"));
  expectGolden("run_missing_entry_end", r.end);
}

// The head's column is headCell - tapeOffset and has to stay within 1 to 79. Moving right from
// cell 79 at offset 0 would give column 80, so the offset becomes 1; moving left from cell 41 at
// offset 40 would give column 0, so it becomes 39. On cell 1000 the tape ends and nothing scrolls.
TEST(Run, StripScrollsAtBothEdges) {
  const struct {
    int16_t head, offset;
    char move;
    int16_t headAfter, offsetAfter;
  } cases[] = {
      {79, 0, 'R', 80, 1},   {78, 0, 'R', 79, 0},         {41, 40, 'L', 40, 39},
      {42, 40, 'L', 41, 40}, {1000, 921, 'R', 1000, 921},
  };
  for (const auto& c : cases) {
    Editor ed;
    // State 1 rewrites '_' without moving, so the second step ends the run as an endless loop and
    // leaves head and strip as the first step put them.
    load(ed, {"_1", {{0, 0, {'_', 1, static_cast<uint8_t>(c.move)}}, {0, 1, {'_', 1, 'N'}}}, "", c.head, c.offset});
    const RunResult r = runOn(ed, text("ss"));
    EXPECT_EQ(r.state.headCell, c.headAfter) << c.head << c.move;
    EXPECT_EQ(r.state.tapeOffset, c.offsetAfter) << c.head << c.move;
    const std::string marker = screenText(r.end, 25);
    // find counts from 0 and screen columns from 1, hence the added one.
    EXPECT_EQ(static_cast<int>(marker.find('^')) + 1, c.headAfter - c.offsetAfter) << c.head << c.move;
  }
}

// The run leaves cell 100 and writes '1' on it, yet the editor gets back the head, the blank cell
// and the offset 100 - 40 = 60, which shows the head in column 40.
TEST(Run, HeadGoesBackToTheStartPositionAfterwards) {
  Editor ed;
  load(ed, {"_1", {{0, 0, {'1', 0, 'R'}}}, ""});
  ed.store.StartPosition = 100;
  ed.start();
  ASSERT_TRUE(ed.press(text("r") + SPACE + ESC + ENTER));
  EXPECT_EQ(ed.state.headCell, 100);
  EXPECT_EQ(ed.state.tapeOffset, 60);
  EXPECT_EQ(ed.store.Tape[100], '_');
  expectGolden("run_back_in_editor", ed.console.screen());
}

// No key comes before the Enter, so the ending must appear without one being read. The trace line
// stays empty, as there is no cell to read a symbol from, and the head keeps even its impossible
// value.
TEST(Run, HeadOffTheTapeEndsAtOnce) {
  for (int16_t head : {int16_t{0}, int16_t{-3}, int16_t{1001}, int16_t{32767}}) {
    Editor ed;
    load(ed, {"_", {{0, 0, {'_', 0, 'R'}}}, "", head, 0});
    const RunResult r = runOn(ed, {});
    EXPECT_EQ(screenText(r.end, 3), "") << head;
    EXPECT_EQ(screenText(r.end, 5), TAPE_END) << head;
    EXPECT_EQ(r.state.headCell, head);
  }
}

// In all three cases the trace line stops after the symbol, and the tape and head stay as the step
// before left them. State 150 is reached by an ordinary step, so that step's '1' is on the strip
// and the head is on cell 2.
TEST(Run, NothingToLookUpEndsWithoutCarryingTheStepOut) {
  {
    SCOPED_TRACE("a symbol no slot holds");
    Editor ed;
    load(ed, {"01", {}, "x"});
    const RunResult r = runOn(ed, text("s"));
    EXPECT_EQ(screenText(r.end, 3), "Zustand:  0, Zeichen: x");
    EXPECT_EQ(screenText(r.end, 5), MISSING);
    EXPECT_EQ(screenText(r.end, 24).substr(0, 1), "x");
  }
  {
    SCOPED_TRACE("a state beyond the table, reached normally");
    Editor ed;
    load(ed, {"_", {{0, 0, {'1', 150, 'R'}}}, ""});
    const RunResult r = runOn(ed, text("ss"));
    EXPECT_EQ(screenText(r.end, 3), "Zustand: 150, Zeichen: _");
    EXPECT_EQ(screenText(r.end, 5), MISSING);
    EXPECT_EQ(screenText(r.end, 24).substr(0, 3), "1__");
    EXPECT_EQ(r.state.headCell, 2);
  }
  {
    SCOPED_TRACE("a blank when all 21 slots hold symbols");
    Editor ed;
    load(ed, {"ABCDEFGHIJKLMNOPQRSTU", {{0, 0, {' ', 0, 'R'}}}, ""});
    // Fills the whole tape, cell 1 included, so the 'A' has to be placed afterwards. The first
    // step blanks it and moves on to a space, which none of the 21 slots holds.
    ed.store.Tape.fill(' ');
    ed.store.Tape[1] = 'A';
    const RunResult r = runOn(ed, SPACE);
    EXPECT_EQ(screenText(r.end, 3), "Zustand:  0, Zeichen:");
    EXPECT_EQ(screenText(r.end, 5), MISSING);
  }
}

// What the screen shows at any frame of a fast run must be what drawing after
// every step would show then.
TEST(Run, FastModeFramesMatchStepByStepDrawing) {
  auto frames = [](int framesEvery) {
    Editor ed;
    counterMachine(ed.store);
    // All digits but the last six start as '1', which leaves the counter little to count: every
    // screen of the run is kept in memory.
    for (int cell = COUNTER_FIRST_DIGIT; cell < COUNTER_FIRST_DIGIT + COUNTER_BITS - 6; ++cell)
      ed.store.Tape[cell] = '1';
    ed.state.headCell = COUNTER_FIRST_DIGIT;
    ConsoleTiming timing = ConsoleTiming::eager();
    int calls = 0;
    // A clock that moves only when asked. Integer division keeps it at 0 for the first framesEvery
    // calls, then at 1, and so on; with an interval of 1 ns and framesEvery 7, a frame falls due
    // on every seventh call.
    timing.now = [&] { return std::chrono::nanoseconds(calls++ / framesEvery); };
    timing.frameInterval = std::chrono::nanoseconds(1);
    Console console(ed.backend, timing);
    ed.backend.keepScreens(true);
    runOnKeys(ed.backend, console, ed.store, ed.state, SPACE);
    std::vector<std::string> shown;
    for (const Screen& s : ed.backend.screens()) shown.push_back(s.text());
    return shown;
  };
  const std::vector<std::string> everyStep = frames(1);
  const std::vector<std::string> sparse = frames(7);
  ASSERT_GT(everyStep.size(), 100u);
  ASSERT_GT(sparse.size(), 10u);
  EXPECT_LT(sparse.size(), everyStep.size());
  // Only asks that each frame occurs somewhere in the step-by-step run, as the two runs do not
  // share frame numbers. The last frames must be equal.
  for (const std::string& frame : sparse) {
    EXPECT_NE(std::find(everyStep.begin(), everyStep.end(), frame), everyStep.end()) << frame;
  }
  EXPECT_EQ(sparse.back(), everyStep.back());
}

// With the keyboard looked at only every CHECK_EVERY steps, the fast run takes
// the steps in between as one batch. Its frames fall exactly on the looks,
// each the screen that drawing after every step shows then, and a key is read
// at exactly the step of its look.
TEST(Run, BatchedFastRunShowsExactStepsAtEveryFrame) {
  constexpr int CHECK_EVERY = 37, BITS = 7;
  auto timing = [](int callsPerClockCheck) {
    ConsoleTiming t = ConsoleTiming::eager();
    t.callsPerClockCheck = callsPerClockCheck;
    return t;
  };
  auto run = [&](int callsPerClockCheck, const Keys& keys, RunReport& report) {
    Editor ed;
    counterMachine(ed.store, BITS);
    ed.state.headCell = COUNTER_FIRST_DIGIT;
    Console console(ed.backend, timing(callsPerClockCheck));
    ed.backend.keepScreens(true);
    report = runOnKeys(ed.backend, console, ed.store, ed.state, keys);
    return ed.backend.screens();
  };
  MachineStore bare;
  counterMachine(bare, BITS);
  Stepper stepper(bare);
  RunPosition pos{0, COUNTER_FIRST_DIGIT, 0};
  // Starts at 1 because the step that ends the run counts too, while the loop adds only those that
  // return None.
  uint64_t steps = 1;
  while (stepper.step(pos) == StepEnd::None) ++steps;

  RunReport eager, batched;
  // Eager: the screen before the first step, then after steps 2, 3, ... and the end.
  const std::vector<Screen> every = run(1, SPACE, eager);
  const std::vector<Screen> frames = run(CHECK_EVERY, SPACE, batched);
  ASSERT_EQ(eager.steps, steps);
  EXPECT_EQ(batched.steps, steps);
  EXPECT_EQ(batched.end, StepEnd::EntryMissing);
  ASSERT_EQ(every.size(), steps);
  // The first look is after step 2, every further one CHECK_EVERY steps later.
  const uint64_t looks = (steps - 1 - 2) / CHECK_EVERY + 1;
  ASSERT_EQ(frames.size(), 1 + looks + 1);
  auto cells = [](const Screen& s) { return s.text() + s.inverseMask(); };
  EXPECT_EQ(cells(frames.front()), cells(every.front()));
  for (uint64_t j = 0; j < looks; ++j) {
    // The eager run has no screen for step 1, so the one after step n is at index n - 1: for j = 1
    // that is step 39 at every[38].
    const uint64_t shown = 2 + j * CHECK_EVERY;
    EXPECT_EQ(cells(frames[1 + j]), cells(every[shown - 1])) << "frame after step " << shown;
  }
  EXPECT_EQ(cells(frames.back()), cells(every.back()));

  // Two ignored keys, then Esc: each read at a look, the run ends at the third.
  RunReport aborted;
  run(CHECK_EVERY, SPACE + text("xx") + ESC, aborted);
  EXPECT_TRUE(aborted.aborted);
  // The three keys after the space are read at steps 2, 39 and 76, so the run stops at 2 + 2 * 37
  // = 76.
  EXPECT_EQ(aborted.steps, 2u + 2 * CHECK_EVERY);
}

TEST(Run, LongCounterProgramEndsRight) {
  Editor ed;
  counterMachine(ed.store);
  ed.state.headCell = COUNTER_FIRST_DIGIT;
  ConsoleTiming timing;  // real timing, as the program has it
  Console console(ed.backend, timing);
  ed.backend.keepScreens(true);
  const TapeCells before = ed.store.Tape;
  runOnKeys(ed.backend, console, ed.store, ed.state, SPACE);
  const Screen& end = ed.backend.screens().back();
  EXPECT_EQ(screenText(end, 5), MISSING);
  EXPECT_EQ(screenText(end, 3), "Zustand:  1, Zeichen: _  =>  Zustand:  0, Schreibe ein: _, und laufe");
  // Row 24 shows cells 1 to 79: the blank left of the digits, the digits all back to 0 after the
  // overflow, then blanks.
  EXPECT_EQ(screenText(end, 24), "_" + std::string(COUNTER_BITS, '0') + std::string(79 - 1 - COUNTER_BITS, '_'));
  EXPECT_EQ(ed.state.headCell, 1);
  EXPECT_EQ(ed.store.Tape, before);

  // The bare step loop agrees on the number of steps and the tape.
  MachineStore bare;
  counterMachine(bare);
  Stepper stepper(bare);
  RunPosition pos{0, COUNTER_FIRST_DIGIT, 0};
  long steps = 1;
  while (stepper.step(pos) == StepEnd::None) ++steps;
  EXPECT_GT(steps, 10'000'000);
  EXPECT_EQ(pos.headCell, 1);
  for (int cell = COUNTER_FIRST_DIGIT; cell < COUNTER_FIRST_DIGIT + COUNTER_BITS; ++cell)
    EXPECT_EQ(bare.Tape[cell], '0');
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// The end-to-end run test presses the same keys and compares with these goldens.
TEST(Run, EndToEndScript) {
  // Pressed twice: first only until the run waits for its Enter, to catch the end screen, then in
  // a new editor right through to the editor screen.
  const Keys program = script("run_program");
  {
    Editor ed;
    ed.start();
    ed.pressUntilWaiting(program + text("r") + text("ss") + SPACE);
    expectGolden("run_e2e_end", ed.console.screen());
  }
  Editor ed;
  ed.start();
  ASSERT_TRUE(ed.press(program + text("r") + text("ss") + SPACE + HOLD + ENTER));
  expectGolden("run_e2e_back", ed.console.screen());
  EXPECT_EQ(ed.store.Tape[3], '1');
  EXPECT_EQ(ed.state.headCell, 1);
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

using namespace test;

// A fast run with the keyboard looked at every `checkEvery` steps, each look
// a frame, taken by `engine`: every screen presented and the report.
struct FramedRun {
  std::vector<Screen> screens;
  RunReport report;
};

FramedRun framedRun(const MachineStore& program, int16_t head, unsigned checkEvery, const Keys& keys,
                    EngineChoice engine) {
  HeadlessBackend backend;
  ConsoleTiming timing = ConsoleTiming::eager();
  timing.callsPerClockCheck = static_cast<int>(checkEvery);
  Console console(backend, timing);
  // The run works on a copy, so callers can give the same program to several engines and each
  // starts from the same tape.
  MachineStore store = program;
  EditorState state;
  state.headCell = head;
  state.tapeOffset = startOffset(head);
  backend.keepScreens(true);
  backend.type(keys);
  backend.hold();
  backend.type(ENTER);
  FramedRun r;
  r.report = runMachine(console, store, state, engine);
  r.screens = backend.screens();
  return r;
}

// A wrapping counter repeats its first configuration every 2^18 - 2 steps: the
// run screen has no ending for that, so it runs on, in block steps, until Esc,
// with the trace line and strip of the very step the Esc was read at.
TEST(Run, ACyclingMachineRunsUntilEsc) {
  // Looks fall on steps 2, 1,500,009 and 3,000,016, and Esc is read at the third. That is past
  // eleven rounds of 262,142 steps and in the middle of the twelfth, so a wrong count within the
  // cycle would show.
  constexpr unsigned CHECK_EVERY = 1'500'007;
  MachineStore counter;
  counterMachine(counter, 16);
  // At the blank left of the digits state 1 now turns back to state 0, where the plain counter has
  // no entry and ends.
  counter.entry(0, 1) = TableEntry{'_', 0, 'R'};
  const FramedRun r =
      framedRun(counter, COUNTER_FIRST_DIGIT, CHECK_EVERY, SPACE + text("xx") + ESC, EngineChoice::Auto);
  EXPECT_TRUE(r.report.aborted);
  EXPECT_EQ(r.report.end, StepEnd::None);
  EXPECT_EQ(r.report.steps, 2u + 2 * CHECK_EVERY);
  expectGolden("run_cycle_esc", r.screens.back());

  MachineStore bare = counter;
  RunEngine direct(bare, COUNTER_FIRST_DIGIT, startOffset(COUNTER_FIRST_DIGIT));
  // Takes exactly the reported number of steps and writes on bare's tape, which then has to match
  // the tape in the report.
  direct.run(r.report.steps);
  EXPECT_EQ(r.report.tape, bare.Tape);
  EXPECT_EQ(r.report.position.headCell, direct.position().headCell);
  EXPECT_EQ(r.report.position.tapeOffset, direct.position().tapeOffset);
  EXPECT_EQ(r.report.position.state, direct.position().state);
}

// Random machines, looks every so many steps and random keys in fast and
// single-step mode: block steps (forced or as auto takes them) present the
// very screens direct steps present, frame for frame, and end alike.
TEST(Run, BlockStepsPresentTheFramesDirectStepsPresent) {
  // The fixed seed gives the same 40 machines each time: counters that end, sweeping counters,
  // counters that wrap and random programs, in turn.
  std::mt19937 rng(26);
  std::uniform_int_distribution<int> pct(0, 99), bits(12, 19), cell(1, TAPE_CELLS);
  const Keys choices[] = {text("x"), text("s"), text("S"), SPACE, SPACE};
  for (int i = 0; i < 40; ++i) {
    MachineStore program;
    int16_t head = COUNTER_FIRST_DIGIT;
    if (i % 4 == 0) {
      counterMachine(program, bits(rng));
    } else if (i % 4 == 1) {
      sweepingCounterMachine(program, bits(rng) - 6);
    } else if (i % 4 == 2) {
      counterMachine(program, bits(rng));
      program.entry(0, 1) = TableEntry{'_', 0, 'R'};
    } else {
      head = static_cast<int16_t>(cell(rng));
      program = randomProgram(rng, 20, 2 + i % 3, head, 1);
    }
    // About a third of the machines get looks 1 to 100 steps apart, the others 20,000 to 317,000,
    // so batches range from single steps to very long ones.
    const unsigned checkEvery =
        pct(rng) < 30 ? static_cast<unsigned>(1 + pct(rng)) : static_cast<unsigned>(20'000 + 3'000 * pct(rng));
    Keys keys = SPACE;
    for (int k = pct(rng) % 6; k > 0; --k) keys = keys + choices[static_cast<size_t>(pct(rng)) % 5];
    // Esc ends the run in either mode, which the wrapping counters need, as they have no ending of
    // their own.
    keys = keys + SPACE + ESC;
    const FramedRun direct = framedRun(program, head, checkEvery, keys, EngineChoice::Direct);
    for (EngineChoice engine : {EngineChoice::Auto, EngineChoice::Macro}) {
      const FramedRun blocks = framedRun(program, head, checkEvery, keys, engine);
      // Has to stop the test on a mismatch, because the loop below indexes both lists with the
      // same f.
      ASSERT_EQ(blocks.screens.size(), direct.screens.size()) << i << " every " << checkEvery;
      for (size_t f = 0; f < direct.screens.size(); ++f) {
        ASSERT_EQ(blocks.screens[f].text() + blocks.screens[f].inverseMask(),
                  direct.screens[f].text() + direct.screens[f].inverseMask())
            << i << " frame " << f << " every " << checkEvery;
      }
      EXPECT_EQ(blocks.report.steps, direct.report.steps) << i;
      EXPECT_EQ(blocks.report.end, direct.report.end) << i;
      EXPECT_EQ(blocks.report.aborted, direct.report.aborted) << i;
      EXPECT_EQ(blocks.report.tape, direct.report.tape) << i;
    }
  }
}

}  // namespace
}  // namespace tmsim
