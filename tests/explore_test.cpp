// The run explorer: its history against the direct run at every step, forward
// and back, its screen on random machines and keys, its golden screens.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "cli/commands.h"
#include "display/views.h"
#include "editor/explore_screen.h"
#include "machine/program_file.h"
#include "machine/run_engine.h"
#include "machine/run_history.h"
#include "machines.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;

// The direct run, every configuration kept: what the explorer must show.
struct DirectRun {
  // One configuration between two steps. It holds a full copy of the tape, so memory grows with
  // the step count and callers keep their limits to a few thousand steps.
  struct Config {
    RunPosition pos;
    TapeCells tape;
    std::string pending;  // the trace line of the step about to be done
  };
  // configs[i] is the configuration after i steps, with the start at index 0, so it is one longer
  // than taken. directRun pushes the start before anything else, which keeps last() from wrapping
  // below zero.
  std::vector<Config> configs;
  std::vector<std::string> taken;  // taken[i]: the trace line of step i + 1
  // True when the machine itself came to an end, false when only the limit stopped it.
  // expectScreenAt picks the trace line to expect by it.
  bool ended = false;
  uint64_t last() const { return configs.size() - 1; }
};

// Runs the plain engine and copies out position and tape after each step. A limit of 0 records
// just the start here, whereas RunHistory and runHeadless take 0 as no limit, so callers pass at
// least 1.
DirectRun directRun(const MachineStore& program, const RunPosition& start, uint64_t limit) {
  DirectRun run;
  // The engine works on this copy in place, so store->Tape is the current tape whenever a
  // configuration is pushed.
  auto store = std::make_unique<MachineStore>(program);
  RunEngine engine(*store, start.headCell, start.tapeOffset);
  const bool onTape = TapeCells::holds(start.headCell);
  // With the head off the tape there is no step ahead to describe, so the line stays empty.
  run.configs.push_back({engine.position(), store->Tape, onTape ? traceText(engine.pending()) : ""});
  while (!engine.ended() && engine.steps() < limit) {
    engine.step();
    run.taken.push_back(traceText(engine.lastTrace()));
    // After the last step nothing is pending. The text of that step is still to be found in taken.
    run.configs.push_back({engine.position(), store->Tape, engine.ended() ? "" : traceText(engine.pending())});
  }
  run.ended = engine.ended();
  return run;
}

// A few states over a few symbols, now and then a missing entry or a symbol
// no slot holds, a stretch of input and a head anywhere on the tape.
MachineStore randomMachine(std::mt19937& rng, RunPosition& start) {
  // n must be above zero. Taking the remainder of the raw mt19937 output gives the same machines
  // with any standard library, which the standard distributions do not promise. Adding or removing
  // a draw changes everything generated after it.
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  MachineStore store;
  resetMachine(store);
  const int symbols = 2 + below(2), states = 1 + below(6);
  for (int s = 0; s < symbols; ++s) store.Alphabet[static_cast<size_t>(s)] = static_cast<uint8_t>("_1A"[s]);
  rebuildSymbolSet(store);
  store.Tape.fill('_');
  for (int q = 0; q < states; ++q) {
    for (int s = 0; s < symbols; ++s) {
      // About one entry in 23 writes 'Z', which is in no alphabet slot, so a head that comes back
      // to that cell reads a symbol without an entry. In the moves, L and R have three chances in
      // eight each, N has one, and '-' has one and gives the missing entry.
      const uint8_t write = below(23) == 0 ? uint8_t{'Z'} : store.Alphabet[static_cast<size_t>(below(symbols))];
      store.entry(s, q) =
          TableEntry{write, static_cast<uint8_t>(below(states)), static_cast<uint8_t>("LRLRLRN-"[below(8)])};
    }
  }
  // One machine in four starts on cells 1 to 3, where a few moves to the left already run off the
  // tape.
  const int head = below(4) == 0 ? 1 + below(3) : 1 + below(TAPE_CELLS);
  for (int i = 0; i < below(30); ++i) {
    const int cell = head - 10 + i;
    // The stretch begins ten cells left of the head and may reach past the tape. With the head on
    // cell 2, i = 0 gives cell -8, which is skipped, and i = 9 gives cell 1, the first one
    // written.
    if (TapeCells::holds(cell)) store.Tape[cell] = store.Alphabet[static_cast<size_t>(below(symbols))];
  }
  // The head goes out through start and not through the store's StartPosition. The direct run and
  // the explorer must both begin from this position, because the tape offset is compared too.
  start = RunPosition{0, static_cast<int16_t>(head), startOffset(head)};
  return store;
}

// Compares position, tape, pending trace and the rows of past steps with the recorded run. The
// ASSERT lines leave only this function, so the caller has to look at HasFailure itself before
// going on.
void expectAt(const RunHistory& h, const DirectRun& run, uint64_t step, const std::string& where) {
  ASSERT_EQ(h.step(), step) << where;
  const DirectRun::Config& c = run.configs[step];
  EXPECT_EQ(h.position().state, c.pos.state) << where;
  EXPECT_EQ(h.position().headCell, c.pos.headCell) << where;
  EXPECT_EQ(h.position().tapeOffset, c.pos.tapeOffset) << where;
  EXPECT_TRUE(h.store().Tape == c.tape) << where;
  if (h.hasPending()) {
    EXPECT_EQ(traceText(h.pending()), c.pending) << where;
  }
  // Rows come newest first: past[0] is the current configuration and past[k] the one k steps
  // earlier. Near the start there are fewer, so at step 2 at most three rows exist.
  const std::vector<PastStep> past = h.recent(EXPLORE_PAST_ROWS, c.pos.tapeOffset);
  ASSERT_EQ(past.size(), std::min<uint64_t>(step + 1, EXPLORE_PAST_ROWS)) << where;
  for (size_t k = 0; k < past.size(); ++k) {
    const DirectRun::Config& then = run.configs[step - k];
    EXPECT_EQ(past[k].headCell, then.pos.headCell) << where << " row " << k;
    // Old tapes are cut with the current offset, not the one they had at the time, so that the
    // same cell stands in the same column in all rows.
    EXPECT_TRUE(past[k].row == stripRow(then.tape, c.pos.tapeOffset)) << where << " row " << k;
  }
}

// The step a search from `from` must land on: the first (last) later
// (earlier) one that matches, else the run's last step (its start).
uint64_t expectedSearch(const MachineStore& program, const DirectRun& run, const StepFilter& f, uint64_t from,
                        bool forward) {
  // A reference search by brute force: it asks the filter about one recorded configuration after
  // the other, without checkpoints or replay. The step `from` itself is left out, so a search that
  // starts on a match moves on to the next one.
  auto store = std::make_unique<MachineStore>(program);
  Stepper stepper(*store);
  auto matches = [&](uint64_t m) {
    store->Tape = run.configs[m].tape;
    // The filter sees a single configuration, so a change of state can only be judged by the step
    // ahead of it. The last configuration has no such step in this run, even where merely the
    // limit cut it off, and must not count.
    if (f.kind == StepFilter::Kind::StateChange && m == run.last()) return false;
    return filterMatches(f, stepper, run.configs[m].pos, store->Tape);
  };
  if (forward) {
    for (uint64_t m = from + 1; m <= run.last(); ++m)
      if (matches(m)) return m;
    return run.last();
  }
  // The decrement sits in the condition because m is unsigned. From 3 it looks at 2, 1 and 0; from
  // 0 it looks at nothing and the start is the answer.
  for (uint64_t m = from; m-- > 0;)
    if (matches(m)) return m;
  return 0;
}

// Small budgets, so that checkpoints thin out and undo records run short.
constexpr HistoryLimits TIGHT{8 * sizeof(Snapshot), 40};

// Drives one history with random operations and keeps `expected`, the step the recorded run says
// it must be on. Since each operation starts where the last one ended, checkpoints and undo
// records are used in mixed orders that single jumps would not reach.
TEST(RunHistory, EveryStepEqualsTheDirectRunForwardAndBack) {
  std::mt19937 rng(29);
  for (int machine = 0; machine < 60; ++machine) {
    RunPosition start;
    const MachineStore program = randomMachine(rng, start);
    const uint64_t limit = 1 + rng() % 3000;
    const DirectRun run = directRun(program, start, limit);
    // Even machines get the tight budgets and odd ones the defaults, so both replay from sparse
    // checkpoints and the roomy case are covered.
    RunHistory h(program, start, limit, machine % 2 == 0 ? TIGHT : HistoryLimits{});
    uint64_t expected = 0;
    for (int op = 0; op < 120; ++op) {
      const std::string where = "machine " + std::to_string(machine) + " op " + std::to_string(op);
      const int kind = static_cast<int>(rng() % 6);
      if (kind == 0) {
        h.forward();
        expected = std::min(expected + 1, run.last());
      } else if (kind == 1) {
        h.back();
        expected = expected == 0 ? 0 : expected - 1;
      } else if (kind <= 3) {
        // Targets go up to 49 past the last step, and such a jump must stop on the last step.
        const uint64_t target = rng() % (run.last() + 50);
        // goTo works in stretches and returns false until it has arrived, so it is called again
        // with the same target.
        while (!h.goTo(target)) {
        }
        expected = std::min(target, run.last());
      } else {
        const bool forward = kind == 4;
        StepFilter f{rng() % 2 ? StepFilter::Kind::StateChange : StepFilter::Kind::State,
                     static_cast<uint8_t>(rng() % 3)};
        expected = expectedSearch(program, run, f, expected, forward);
        // Searches can pause as well. A backward search begins below the current step, and `top`
        // is kept outside the loop so that its calls share it.
        uint64_t top = h.step();
        SearchStop stop = SearchStop::Paused;
        while (stop == SearchStop::Paused) stop = forward ? h.searchForward(f, 97) : h.searchBackward(f, top);
        // A forward search without a match ends up on the last step by itself. A backward one
        // reports the boundary and leaves the move to its caller, so the history is sent to the
        // start here to meet the expected 0.
        if (stop == SearchStop::Boundary && !forward) h.goTo(0);
      }
      expectAt(h, run, expected, where);
      // After one mismatch the history and `expected` have parted, and further operations would
      // only report the same failure again.
      if (::testing::Test::HasFailure()) return;
    }
    // The end is known only once the history has advanced as far as the last step, and only if the
    // machine ended there. A run cut off by the limit leaves it unknown.
    EXPECT_EQ(h.endKnown(), run.ended && h.frontier() == run.last());
  }
}

TEST(RunHistory, CheckpointsStayWithinTheBudgetOnALongRun) {
  MachineStore program;
  counterMachine(program, 20);
  // Room for 64 snapshots in bytes, which is where the bound of 64 checkpoints below comes from.
  const HistoryLimits limits{64 * sizeof(Snapshot), 1024};
  RunHistory h(program, RunPosition{0, COUNTER_FIRST_DIGIT, 0}, 0, limits);
  // The largest 64-bit number serves as "to the end", because a target past the run stops at its
  // last step. The budget is checked at each pause, while the run is still growing, and not just
  // afterwards.
  while (!h.goTo(~uint64_t{0})) {
    EXPECT_LE(h.checkpoints(), 64u);
  }
  ASSERT_TRUE(h.endKnown());
  EXPECT_EQ(h.end(), StepEnd::EntryMissing);
  const uint64_t last = h.step();
  const RunResult direct = runHeadless(program, COUNTER_FIRST_DIGIT, RunLimits{0, false, EngineChoice::Direct});
  EXPECT_EQ(last, direct.steps);
  // A step back from the end and a jump into the middle replay from checkpoints.
  h.back();
  EXPECT_EQ(h.step(), last - 1);
  // A run limited to last - 1 steps stops in exactly the configuration that one step back must
  // restore.
  const RunResult before = runHeadless(program, COUNTER_FIRST_DIGIT, RunLimits{last - 1, false, EngineChoice::Direct});
  EXPECT_TRUE(h.store().Tape == before.tape);
  EXPECT_EQ(h.position().headCell, before.headCell);
  while (!h.goTo(last / 3)) {
  }
  const RunResult middle = runHeadless(program, COUNTER_FIRST_DIGIT, RunLimits{last / 3, false, EngineChoice::Direct});
  EXPECT_TRUE(h.store().Tape == middle.tape);
  EXPECT_EQ(h.position().state, middle.state);
  EXPECT_LE(h.checkpoints(), 64u);
}

TEST(RunHistory, AHeadOffTheTapeHasEndedBeforeItsFirstStep) {
  MachineStore program;
  counterMachine(program, 4);
  // The tape has cells 1 to 1000, so these are the two cells just outside it and one further off.
  // All moves and searches must leave such a history on step 0.
  for (int16_t head : {int16_t{0}, int16_t{1001}, int16_t{-5}}) {
    RunHistory h(program, RunPosition{0, head, 0}, 100);
    EXPECT_TRUE(h.atLast());
    EXPECT_EQ(h.end(), StepEnd::TapeEnd);
    h.forward();
    h.back();
    uint64_t top = 0;
    EXPECT_EQ(h.searchForward(StepFilter{StepFilter::Kind::State, 0}, 10), SearchStop::Boundary);
    EXPECT_EQ(h.searchBackward(StepFilter{StepFilter::Kind::State, 0}, top), SearchStop::Boundary);
    EXPECT_EQ(h.step(), 0u);
    EXPECT_EQ(h.pending().entry, nullptr);
  }
}

// An explorer on a headless console, key by key.
struct ExplorerOnKeys {
  // The order of the members matters: the console refers to the backend and the explorer to the
  // console, and members are destroyed in reverse order.
  HeadlessBackend backend;
  Console console{backend, ConsoleTiming::eager()};
  std::unique_ptr<Explorer> explorer;

  ExplorerOnKeys(const MachineStore& program, const RunPosition& start, uint64_t limit, HistoryLimits limits = {}) {
    ExploreSetup setup;
    setup.maxSteps = limit;
    setup.limits = limits;
    explorer = std::make_unique<Explorer>(console, program, start, setup);
  }
  // The keys of one pass, then the screen the next pass shows; false after Esc.
  bool press(const Keys& keys) {
    // The keys must make up a whole command, such as g40 with ENTER. If a prompt runs out of them,
    // pass() throws ScriptExhausted and the draw below is not reached.
    backend.type(keys);
    const bool goesOn = explorer->pass();
    explorer->draw();
    return goesOn;
  }
  const Screen& screen() const { return console.screen(); }
};

// Rows of the screen as the direct run's configuration at `step` gives them.
void expectScreenAt(const Screen& screen, const MachineStore& program, const DirectRun& run, uint64_t step,
                    const std::string& where) {
  const DirectRun::Config& c = run.configs[step];
  ASSERT_EQ(screenText(screen, EXPLORE_STEP_ROW),
            "Schritte: " + std::to_string(step) + "  Zustand: " + std::to_string(c.pos.state))
      << where;
  // Where the machine ended, the screen shows the step that was taken last; where only the limit
  // stopped it, the step that would come next. The check for step > 0 keeps taken[step - 1] inside
  // the list.
  const bool endedHere = run.ended && step == run.last() && step > 0;
  const std::string trace = endedHere ? run.taken[step - 1] : c.pending;
  // The screen text comes without trailing spaces, so the trace loses them too. For an empty trace
  // find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty string.
  EXPECT_EQ(screenText(screen, 3), trace.substr(0, trace.find_last_not_of(' ') + 1)) << where;
  EXPECT_EQ(screenText(screen, 4), "") << where;
  HeadlessBackend strip;
  Console expected(strip);
  auto store = std::make_unique<MachineStore>(program);
  store->Tape = c.tape;
  ViewState view;
  view.headCell = c.pos.headCell;
  view.tapeOffset = c.pos.tapeOffset;
  // The expected strip is drawn on a second console from the recorded tape and position, then
  // compared cell by cell with the explorer's screen.
  drawTapeView(expected, *store, view);
  for (int row = STRIP_RULER_ROW; row <= STRIP_HEAD_ROW; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      EXPECT_TRUE(screen.at(col, row) == expected.screen().at(col, row)) << where << " at " << col << "," << row;
    }
  }
  // The current configuration is in the lowest row and older ones go upwards, k steps back being k
  // rows higher. At step 2 the rows for k = 0, 1 and 2 are filled and those above must be empty.
  const int lowest = EXPLORE_FIRST_PAST_ROW + EXPLORE_PAST_ROWS - 1;
  for (uint64_t k = 0; k < EXPLORE_PAST_ROWS; ++k) {
    const int row = lowest - static_cast<int>(k);
    if (k > step) {
      EXPECT_EQ(screenText(screen, row), "") << where << " row " << row;
      continue;
    }
    const DirectRun::Config& then = run.configs[step - k];
    const StripRow cells = stripRow(then.tape, c.pos.tapeOffset);
    const int headCol = stripColumn(then.pos.headCell, c.pos.tapeOffset);
    for (int col = 1; col <= STRIP_CELLS; ++col) {
      const Cell& cell = screen.at(col, row);
      EXPECT_EQ(cell.ch, cells[static_cast<size_t>(col - 1)]) << where << " at " << col << "," << row;
      // This checks both ways: the head's column must be light grey, and no other column may be.
      // If the head of that time lies outside the strip as it stands now, the whole row must be
      // without grey.
      EXPECT_EQ(cell.bg == COLOR_LIGHT_GREY, col == headCol) << where << " at " << col << "," << row;
    }
  }
}

// A random key of the explorer, and the step the direct run says it leads to.
Keys randomKey(std::mt19937& rng, const MachineStore& program, const DirectRun& run, uint64_t& step) {
  const uint64_t last = run.last();
  // Searched states run from 0 to 3 although a machine may have fewer, so some searches find
  // nothing and go to the end or the start of the run.
  const int states = 4;
  switch (rng() % 14) {
    case 0: step = std::min(step + 1, last); return RIGHT;
    case 1: step = std::min(step + 1, last); return text("s");
    case 2:
    case 3: step = step == 0 ? 0 : step - 1; return LEFT;
    case 4: step = std::min(step + 100, last); return PGDN;
    // Taking away at most `step` itself keeps the unsigned number from wrapping: from step 30 a
    // page up gives 0.
    case 5: step -= std::min<uint64_t>(step, 100); return PGUP;
    case 6: step = 0; return ext(SCAN_HOME);
    case 7: step = last; return ext(SCAN_END);
    case 8: {
      const uint64_t target = rng() % (last + 30);
      step = std::min(target, last);
      return text("g" + std::to_string(target)) + ENTER;
    }
    case 9:
    case 10: {
      const bool forward = rng() % 2 == 0;
      StepFilter f{StepFilter::Kind::StateChange};
      step = expectedSearch(program, run, f, step, forward);
      // A search for a change of state has two keys in each direction, and either must lead to the
      // same step.
      return rng() % 2 ? (forward ? ext(116) : ext(115)) : text(forward ? "." : ",");
    }
    case 11:
    case 12: {
      const bool forward = rng() % 2 == 0;
      StepFilter f{StepFilter::Kind::State, static_cast<uint8_t>(rng() % states)};
      std::string answer = std::to_string(f.state);
      if (rng() % 2) {
        f.kind = StepFilter::Kind::StateSymbol;
        // Slots 0 and 1 exist in every random machine, since each has at least two symbols. State
        // 2 with symbol 1 is typed as "2 1".
        f.symbol = program.Alphabet[rng() % 2];
        answer += std::string(" ") + static_cast<char>(f.symbol);
      }
      step = expectedSearch(program, run, f, step, forward);
      return text(std::string(forward ? "b" : "v") + answer) + ENTER;
    }
    // With no further key waiting, playing goes on to the last step within one pass.
    default: step = last; return SPACE;
  }
}

TEST(Explorer, EveryScreenShowsTheDirectRunAtItsStep) {
  std::mt19937 rng(2929);
  for (int machine = 0; machine < 40; ++machine) {
    RunPosition start;
    const MachineStore program = randomMachine(rng, start);
    const uint64_t limit = 1 + rng() % 1500;
    const DirectRun run = directRun(program, start, limit);
    ExplorerOnKeys ex(program, start, limit, machine % 2 == 0 ? TIGHT : HistoryLimits{});
    ex.explorer->draw();
    uint64_t step = 0;
    // The first screen is checked before any key, since later screens could hide a wrong start.
    expectScreenAt(ex.screen(), program, run, 0, "machine " + std::to_string(machine) + " at the start");
    for (int k = 0; k < 60 && !::testing::Test::HasFailure(); ++k) {
      const Keys keys = randomKey(rng, program, run, step);
      ASSERT_TRUE(ex.press(keys));
      expectScreenAt(ex.screen(), program, run, step,
                     "machine " + std::to_string(machine) + " key " + std::to_string(k));
    }
    if (::testing::Test::HasFailure()) return;
    EXPECT_FALSE(ex.press(ESC));
  }
}

// The 16-digit counter of the command-line tests, from its start position.
struct CounterExplorer : ExplorerOnKeys {
  static const MachineStore& program() {
    static const MachineStore store = [] {
      MachineStore s;
      resetMachine(s);
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
      // returns the store.
      EXPECT_EQ(loadProgram(s, testDataPath("cli/counter")), LoadResult::Loaded);
      return s;
    }();
    return store;
  }
  explicit CounterExplorer(uint64_t limit = DEFAULT_MAX_STEPS)
      : ExplorerOnKeys(program(), RunPosition{0, program().StartPosition, startOffset(program().StartPosition)},
                       limit) {}
};

TEST(Explorer, GoldenScreens) {
  CounterExplorer ex;
  ex.explorer->draw();
  expectGolden("explore_start", ex.screen());
  ex.press(text("g40") + ENTER);
  expectGolden("explore_step_40", ex.screen());
  ex.press(ext(SCAN_END));
  expectGolden("explore_end", ex.screen());
  // Going home must give the very same screen as the fresh start, with no rows or notes left over
  // from the way to the end.
  ex.press(ext(SCAN_HOME));
  expectGolden("explore_start", ex.screen());
  CounterExplorer limited(50);
  limited.press(ext(SCAN_END));
  expectGolden("explore_step_limit", limited.screen());
  // A prompt waits with what was typed so far.
  limited.backend.type(text("b1 "));
  // Without ENTER the prompt runs out of keys and throws. The screen is compared as the prompt
  // left it, so draw() is not called in between.
  EXPECT_THROW(limited.explorer->pass(), ScriptExhausted);
  expectGolden("explore_prompt", limited.screen());
}

// The screens the page's explorer shows too, on an example it ships.
TEST(Explorer, GoldenScreensOfAnExample) {
  MachineStore program;
  resetMachine(program);
  ASSERT_EQ(loadProgram(program, testDataPath("../examples/binary_increment")), LoadResult::Loaded);
  const int16_t head = program.StartPosition;
  ExplorerOnKeys ex(program, RunPosition{0, head, startOffset(head)}, DEFAULT_MAX_STEPS);
  ex.explorer->draw();
  expectGolden("explore_increment_start", ex.screen());
  ex.press(ext(SCAN_END));
  expectGolden("explore_increment_end", ex.screen());
}

TEST(Explorer, LegendFitsItsRowAndBadAnswersAreSaid) {
  EXPECT_LE(EXPLORE_LEGEND.size(), static_cast<size_t>(SCREEN_COLS));
  CounterExplorer ex;
  const struct {
    Keys keys;
    const char* note;
  } cases[] = {
      {text("gx") + ENTER, "Keine Schrittzahl: x"},
      {text("g") + ENTER, "Keine Schrittzahl:"},
      {text("g99999999999999999999999") + ENTER, "Keine Schrittzahl: 99999999999999999999999"},
      {text("b100") + ENTER, "Zustand 0 bis 99, dahinter wahlweise ein Leerzeichen und ein Zeichen"},
      {text("v1 ab") + ENTER, "Zustand 0 bis 99, dahinter wahlweise ein Leerzeichen und ein Zeichen"},
      {text("g12") + ESC, ""},
  };
  // One explorer takes all cases in turn, so each note must also replace the one before. The last
  // case shows that Esc inside a prompt closes only the prompt: press() still returns true and the
  // note is empty.
  for (const auto& c : cases) {
    ASSERT_TRUE(ex.press(c.keys));
    EXPECT_EQ(screenText(ex.screen(), EXPLORE_NOTE_ROW), c.note);
    EXPECT_EQ(ex.explorer->history().step(), 0u);
  }
  // Backspace takes back what was typed.
  ASSERT_TRUE(ex.press(text("g17\b3") + ENTER));
  // Typed 17, backspace leaves 1, then 3 makes it 13.
  EXPECT_EQ(ex.explorer->history().step(), 13u);
}

TEST(Explorer, EscCancelsASearchAndTheExplorerStays) {
  // Backward from the end, looking for a state the counter never takes: the
  // search runs stretch after stretch until Esc.
  CounterExplorer ex(0);
  ASSERT_TRUE(ex.press(ext(SCAN_END)));
  const uint64_t end = ex.explorer->history().step();
  ASSERT_GT(end, 100000u);
  // Esc is typed ahead, so it is already waiting while the search runs. Cancelling must leave the
  // explorer on the step where the search began.
  ex.backend.type(text("v7") + ENTER + ESC);
  ASSERT_TRUE(ex.explorer->pass());
  ex.explorer->draw();
  EXPECT_EQ(ex.explorer->history().step(), end);
  EXPECT_EQ(screenText(ex.screen(), EXPLORE_NOTE_ROW), "Suche abgebrochen");
  // Space plays until a key; the key stops it and is taken.
  ASSERT_TRUE(ex.press(ext(SCAN_HOME)));
  ex.backend.type(SPACE + text("x"));
  ASSERT_TRUE(ex.explorer->pass());
  EXPECT_GT(ex.explorer->history().step(), 0u);
  EXPECT_LT(ex.explorer->history().step(), end);
  // The x that stopped the playing is used up by that and must not be left for the next pass.
  EXPECT_TRUE(ex.backend.scriptEmpty());
  EXPECT_FALSE(ex.press(ESC));
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

using namespace test;

// What `tmsim explore` hands the explorer, and what it refuses before.
TEST(ExploreCommand, HandsTheProgramAsRunReadsItOrSaysWhyNot) {
  struct Seen {
    bool started = false;
    int16_t start = 0;
    uint64_t maxSteps = 0;
    std::string tape;
  };
  const std::string counter = testDataPath("cli/counter");
  const struct {
    std::vector<std::string> args;
    int code;
    int16_t start;
    uint64_t maxSteps;
    std::string tape;  // the used cells handed over
    std::string err;
  } cases[] = {
      {{"explore", counter}, 0, 2, DEFAULT_MAX_STEPS, "0000000000000000", ""},
      {{"explore", counter, "--max-steps", "0", "--start", "5"}, 0, 5, 0, "0000000000000000", ""},
      {{"explore", counter, "--tape", "0110", "--margin", "3"}, 0, 4, DEFAULT_MAX_STEPS, "0110", ""},
      {{"explore", counter, "--start", "1001"}, 2, 0, 0, "", "tmsim: --start: \"1001\" ist keine Zahl von 1 bis 1000"},
      {{"explore", counter, "--max-steps", "-1"}, 2, 0, 0, "", "tmsim: --max-steps: \"-1\" ist keine Zahl von 0 bis"},
      {{"explore", counter, "--tape", "0x"}, 2, 0, 0, "", "tmsim: "},
      {{"explore", counter + "_missing"}, 2, 0, 0, "", "tmsim: "},
      {{"explore"}, 2, 0, 0, "", "tmsim: DATEI fehlt"},
  };
  for (const auto& c : cases) {
    Seen seen;
    // Stands in for the real explorer and notes what it was handed. It captures `seen` by
    // reference, which lives for one round of the loop only, so the starter is cleared right after
    // the command.
    cli::setExplorerStarter([&](const MachineStore& program, uint64_t maxSteps) {
      seen = Seen{true, program.StartPosition, maxSteps, usedTape(program, program.Tape)};
      return 0;
    });
    std::ostringstream out, err;
    // The last argument returns 99, a code that no case expects, so a command that went that way
    // would show in the comparison.
    const int code = cli::commandLine(c.args, out, err, [](MachineStore&) { return 99; });
    cli::setExplorerStarter({});
    const std::string what = c.args.size() > 2 ? c.args[2] : c.args.back();
    EXPECT_EQ(code, c.code) << what << ": " << err.str();
    EXPECT_EQ(seen.started, c.code == 0) << what;
    // Searching backwards from position 0 can match only at the very beginning, so c.err is
    // compared as a prefix and the rest of a message may vary.
    EXPECT_EQ(err.str().rfind(c.err, 0), 0u) << what << ": " << err.str();
    if (c.code != 0) continue;
    // In the case with a margin of 3, three cells stay free before the input, so the start is cell
    // 4.
    EXPECT_EQ(seen.start, c.start) << what;
    EXPECT_EQ(seen.maxSteps, c.maxSteps) << what;
    EXPECT_EQ(seen.tape, c.tape) << what;
  }
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

using namespace test;

// Any key codes at all, typed into prompts and searches alike: the explorer
// stays on a step of the run, and its screen shows that step.
TEST(Explorer, RandomKeyCodesKeepItOnTheRun) {
  std::mt19937 rng(4242);
  for (int machine = 0; machine < 12; ++machine) {
    RunPosition start;
    const MachineStore program = randomMachine(rng, start);
    const uint64_t limit = 1 + rng() % 2000;
    const DirectRun run = directRun(program, start, limit);
    ExplorerOnKeys ex(program, start, limit, TIGHT);
    for (int k = 0; k < 200; ++k) {
      // At least a quarter of the first codes are 0, far more than an even draw from 256 values
      // would give.
      const int code = static_cast<int>(rng() % 4 == 0 ? 0 : rng() % 256);
      // Esc can leave the explorer and so end the round for this machine; seven of eight drawn
      // here are dropped to keep the runs long.
      if (code == CODE_ESC && rng() % 8 != 0) continue;
      ex.backend.type({code, static_cast<int>(rng() % 256)});
      // Closes a prompt that the random key may have opened, so that the input is taken as an
      // answer.
      ex.backend.type(ENTER);
      try {
        if (!ex.explorer->pass()) break;
      } catch (const ScriptExhausted&) {
        continue;  // a prompt still waits; the next keys go to it
      }
      ex.explorer->draw();
      const uint64_t step = ex.explorer->history().step();
      // Here the step is read from the explorer and not predicted, so this bound must hold before
      // expectScreenAt uses it as an index into the recorded run.
      ASSERT_LE(step, run.last());
      expectScreenAt(ex.screen(), program, run, step, "machine " + std::to_string(machine));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

using namespace test;

// A terminal that notes, at every wait for a key, what the page would read.
struct NotingBackend : HeadlessBackend {
  std::vector<int64_t> steps;
  std::vector<bool> loopWaits;
  void wait(KeyQueue& keys) override {
    // Both notes are taken before the base class waits, so they show the state in which the page
    // would find the program at that moment.
    steps.push_back(runStepsNow());
    loopWaits.push_back(commandLoopWaiting() != nullptr);
    HeadlessBackend::wait(keys);
  }
};

// What the page shows beside the screen: the run's steps while it goes on, and
// whether the command loop waits, where the explorer may open.
TEST(PageNotes, RunStepsAndTheCommandLoopsWait) {
  NotingBackend backend;
  Console console(backend, ConsoleTiming::eager());
  MachineStore store;
  counterMachine(store, 4);
  Random random(1);
  EditorContext ctx{console, store, random};
  EditorState state;
  startEditor(ctx, state);
  // Seven keys meet seven waits. The first and the last are in the command loop, where the step
  // count is -1 and the loop is noted as waiting; the five between belong to the run, which counts
  // from 0 to 4.
  backend.type(text("rsss") + ESC + ENTER + ESC);
  editorLoop(ctx);
  EXPECT_EQ(backend.steps, (std::vector<int64_t>{-1, 0, 1, 2, 3, 4, -1}));
  EXPECT_EQ(backend.loopWaits, (std::vector<bool>{true, false, false, false, false, false, true}));
  // Once the editor loop has returned, both must be back at their idle values, or the page would
  // go on showing a run or a waiting loop that no longer exists.
  EXPECT_EQ(runStepsNow(), -1);
  EXPECT_EQ(commandLoopWaiting(), nullptr);
}

}  // namespace
}  // namespace tmsim
