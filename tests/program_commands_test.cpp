/*
 * Drives the editor with scripted keys and checks the commands that empty, save, load or randomise
 * the whole machine. A script holds the command key, then j or n for the question, then a name or
 * count closed by ENTER; ed.press takes such a dialogue, while ed.pressUntilWaiting stops at an
 * open question. Results are read back from ed.store, ed.state and the prompt line of the screen.
 * Tests that name files run in the InScratchDir fixture, because the names are relative to the
 * current directory. The RandomProgram tests also call makeRandomProgram directly and rely on the
 * fixed seed of the editor's generator.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "machine/program_file.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Row 10 from column 57.
std::string promptLine(const Editor& ed) { return screenText(ed.console.screen(), 10, 57); }

// Writes straight into the store, without keys. With the alphabet "_01", slot 0 holds '_', slot 1
// '0' and slot 2 '1'; the tape text lies in cells 3 to 6, so Tape[3] is '0' as long as the machine
// is kept.
void someProgram(Editor& ed) {
  ed.defineAlphabet("_01");
  setEntry(ed.store, 1, 0, '1', 1, 'R');
  setEntry(ed.store, 2, 4, '0', 7, 'L');
  setTape(ed.store, 3, "0110");
  ed.store.StartPosition = 3;
}

TEST(Prompts, YesNoTakesOnlyJAndN) {
  const struct {
    Keys keys;
    uint8_t answer;
  } cases[] = {{text("j"), 'J'},
               {text("J"), 'J'},
               {text("n"), 'N'},
               {text("N"), 'N'},
               {ENTER + ESC + text("Yyx ") + UP + text("j"), 'J'},
               {DEL + text("n"), 'N'}};
  // In the fifth case ENTER, ESC, Y, y, x, the blank and UP all have to be passed over before j
  // counts. The empty script at the end shows that the answer came from the last key and not from
  // an earlier one.
  for (const auto& c : cases) {
    Editor ed;
    ed.backend.type(c.keys);
    EXPECT_EQ(askYesNo(ed.console, ed.state, "Wirklich?"), c.answer);
    EXPECT_EQ(ed.state.lastKey, c.answer);
    EXPECT_TRUE(ed.backend.scriptEmpty());
  }
}

TEST_F(InScratchDir, NewEmptiesTheMachineAndKeepsTheCursor) {
  Editor ed;
  ed.start();
  someProgram(ed);
  // Values other than 0 tell a kept cursor from a reset one, and a reset head from an untouched
  // one.
  ed.state.cursorRow = 5;
  ed.state.firstRow = 4;
  ed.state.headCell = 6;
  // The first n opens the question, x is ignored, and the second n declines.
  ASSERT_TRUE(ed.press(text("n") + text("x") + text("n")));
  EXPECT_EQ(ed.store.Tape[3], '0');  // "n" answered no
  ASSERT_TRUE(ed.press(text("N") + text("j")));
  EXPECT_TRUE(ed.store.SymbolSet.none());
  EXPECT_EQ(ed.store.Tape[3], NO_SYMBOL);
  EXPECT_EQ(ed.store.entry(1, 0), TableEntry{});
  EXPECT_EQ(ed.state.headCell, 0);
  EXPECT_EQ(ed.state.tapeOffset, 0);
  EXPECT_EQ(ed.state.cursorRow, 5);
  EXPECT_EQ(ed.state.firstRow, 4);
  EXPECT_EQ(promptLine(ed), "");
}

TEST_F(InScratchDir, SaveNewLoadGivesTheProgramBack) {
  Editor ed;
  ed.start();
  someProgram(ed);
  // 9 differs from the start position 3, so the checks can tell a head left alone by the save from
  // one put on the start position by the load.
  ed.state.headCell = 9;
  ASSERT_TRUE(ed.press(text("s") + text("j") + text("prog") + ENTER));
  EXPECT_EQ(ed.state.headCell, 9);  // a save does not move the head
  EXPECT_EQ(promptLine(ed), "");
  ASSERT_TRUE(fs::exists("prog.tur"));
  const std::string saved = formatProgram(ed.store);
  ASSERT_TRUE(ed.press(text("n") + text("j")));
  ASSERT_TRUE(ed.press(text("L") + text("J") + text("prog") + ENTER));
  EXPECT_EQ(formatProgram(ed.store), saved);
  EXPECT_EQ(ed.state.headCell, 3);
  EXPECT_EQ(promptLine(ed), "");
}

TEST_F(InScratchDir, EmptyNamesDoNothing) {
  Editor ed;
  ed.start();
  someProgram(ed);
  const std::string before = formatProgram(ed.store);
  // ENTER right after j gives an empty name. The load must leave the machine as it is, and the
  // save must not create a file called just ".tur".
  ASSERT_TRUE(ed.press(text("l") + text("j") + ENTER));
  EXPECT_EQ(formatProgram(ed.store), before);
  ASSERT_TRUE(ed.press(text("s") + text("j") + ENTER));
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
  EXPECT_EQ(promptLine(ed), "");
}

TEST_F(InScratchDir, FailedLoadKeepsTheMachineAndSaysSo) {
  // Names get ".tur" appended, so typing "dir" finds this directory: something that exists but
  // cannot be read as a program.
  fs::create_directory("dir.tur");
  for (const std::string name : {"missing", "dir"}) {
    Editor ed;
    ed.start();
    someProgram(ed);
    // A successful load moves the head to the start position, 3; 8 shows that the failed one
    // stopped before that step.
    ed.state.headCell = 8;
    ed.state.tapeOffset = 2;
    const std::string before = formatProgram(ed.store);
    ASSERT_TRUE(ed.press(text("l") + text("j") + text(name) + ENTER)) << name;
    EXPECT_EQ(formatProgram(ed.store), before) << name;
    EXPECT_EQ(ed.state.headCell, 8) << name;
    EXPECT_EQ(ed.state.tapeOffset, 2) << name;
    EXPECT_EQ(promptLine(ed), "Laden fehlgeschlagen") << name;
    // The message stays until a later command clears the line.
    ASSERT_TRUE(ed.press(DOWN + RIGHT));
    EXPECT_EQ(promptLine(ed), "Laden fehlgeschlagen");
    // Declining New clears the line without changing the machine.
    ASSERT_TRUE(ed.press(text("n") + text("n")));
    EXPECT_EQ(promptLine(ed), "");
  }
}

TEST_F(InScratchDir, FailedSaveSaysSoAndTheWorkStays) {
  Editor ed;
  ed.start();
  someProgram(ed);
  const std::string before = formatProgram(ed.store);
  ASSERT_TRUE(ed.press(text("s") + text("j") + text("no/such/dir/prog") + ENTER));
  EXPECT_EQ(promptLine(ed), "Speichern fehlgeschlagen");
  EXPECT_EQ(formatProgram(ed.store), before);
  expectGolden("save_failed", ed.console.screen());
}

// Our failure message is cleared before the next question; text the commands
// leave themselves (Z's count) still shows through as before.
TEST_F(InScratchDir, AQuestionAfterAFailureStandsAlone) {
  const struct {
    Keys before;
    Keys key;
    std::string line;
  } cases[] = {
      {text("sj/kein/ordner") + ENTER, text("l"), "Wirklich laden?"},
      {text("lj/kein/ordner") + ENTER, text("s"), "Wirklich speichern?"},
      {text("sj/kein/ordner") + ENTER, text("n"), "Wirklich Neues Prgm?"},
      {text("sj/kein/ordner") + ENTER, text("z"), "Wirklich Zufall?"},
      {text("sj/kein/ordner") + ENTER + DOWN + text("z") + text("n"), text("l"), "Wirklich laden??"},
      {text("zj12") + ENTER, text("l"), "Wirklich laden?e: 12"},
      {text("sj/kein/ordner") + ENTER + text("zj12") + ENTER, text("s"), "Wirklich speichern?2"},
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.start();
    someProgram(ed);
    ASSERT_TRUE(ed.press(c.before));
    // No answer follows the command key, so the question is still on the line when it is compared.
    ed.pressUntilWaiting(c.key);
    EXPECT_EQ(promptLine(ed), c.line);
  }
}

TEST_F(InScratchDir, FileNamesWithUmlauts) {
  Editor ed;
  ed.start();
  someProgram(ed);
  // \x94 and \341 are ö and ß in code page 437. The ß is written in octal because a hex escape
  // would take the following e as another digit.
  ASSERT_TRUE(ed.press(text("s") + text("j") + text("Gr\x94\341e") + ENTER));
  EXPECT_TRUE(fs::exists("Größe.tur"));
}

TEST(RandomProgram, Sizes) {
  {
    SCOPED_TRACE("n = 0 or below clears everything");
    for (int n : {0, -5}) {
      Editor ed;
      someProgram(ed);
      makeRandomProgram(ed.store, ed.random, n);
      for (int s = 0; s < SYMBOL_COUNT; ++s) {
        for (int q = 0; q < STATE_COUNT; ++q) ASSERT_EQ(ed.store.entry(s, q), TableEntry{});
      }
    }
  }
  {
    SCOPED_TRACE("n = 3 with 0 and 1 in slots 0 and 1");
    Editor ed;
    ed.defineAlphabet("01");
    makeRandomProgram(ed.store, ed.random, 3);
    for (int s = 0; s < SYMBOL_COUNT; ++s) {
      for (int q = 0; q < STATE_COUNT; ++q) {
        const TableEntry& e = ed.store.entry(s, q);
        // Two used slots times states 0 to 2 make six filled entries; the others must be empty.
        if (s < 2 && q < 3) {
          EXPECT_TRUE(e.Write == '0' || e.Write == '1');
          EXPECT_LT(e.Next, 3);
          EXPECT_NE(std::string("LRN").find(static_cast<char>(e.Move)), std::string::npos);
        } else {
          EXPECT_EQ(e, TableEntry{}) << s << "/" << q;
        }
      }
    }
  }
  {
    SCOPED_TRACE("n = 150 fills every state, with Next beyond 99");
    Editor ed;
    // Slots 1 and 3 are used, 0 and 2 blank. Next is drawn below n and not below the number of
    // states, so 150 lets it name states the table does not have.
    ed.defineAlphabet(" A B");
    makeRandomProgram(ed.store, ed.random, 150);
    int high = 0;
    for (int q = 0; q < STATE_COUNT; ++q) {
      for (int s : {1, 3}) {
        const TableEntry& e = ed.store.entry(s, q);
        EXPECT_TRUE(e.Write == 'A' || e.Write == 'B');
        EXPECT_LT(e.Next, 150);
        high += e.Next >= 100;
      }
      EXPECT_EQ(ed.store.entry(0, q), TableEntry{});
    }
    EXPECT_GT(high, 0);
  }
}

// The draws come in a fixed order: per filled entry a slot until a used one,
// then Next, then Move; states outside, slots inside.
TEST(RandomProgram, DrawOrderIsFixed) {
  Editor ed;
  ed.defineAlphabet("_ 1 #");
  makeRandomProgram(ed.store, ed.random, 7);
  // The seed must equal that of the editor's generator, and nothing may draw from that one before
  // makeRandomProgram: one extra draw would shift the later values.
  Random replay(12345);
  for (int q = 0; q < STATE_COUNT; ++q) {
    for (int s = 0; s < SYMBOL_COUNT; ++s) {
      // Entries that stay empty use no draw, so the replay skips them without touching its
      // generator.
      if (ed.store.Alphabet[s] == NO_SYMBOL || q >= 7) continue;
      int slot;
      // Rejected slots are draws too. Slots 0, 2 and 4 are used here, so a 1 is thrown away and
      // another slot drawn.
      do {
        slot = replay.random(SYMBOL_COUNT);
      } while (ed.store.Alphabet[slot] == NO_SYMBOL);
      const int next = replay.random(7);
      const char move = "NLR"[replay.random(3)];
      ASSERT_EQ(ed.store.entry(s, q),
                (TableEntry{ed.store.Alphabet[slot], static_cast<uint8_t>(next), static_cast<uint8_t>(move)}))
          << s << "/" << q;
    }
  }
}

TEST(RandomProgram, CommandLeavesItsTextOnTheLine) {
  Editor ed;
  ed.start();
  ed.defineAlphabet("01");
  ed.state.headCell = 7;
  ASSERT_TRUE(ed.press(text("z") + text("n")));
  EXPECT_EQ(promptLine(ed), "Wirklich Zufall?");
  EXPECT_EQ(ed.store.entry(0, 0), (TableEntry{'0', 0, '-'}));
  // x and ENTER do not finish the count; the prompt goes on until 3 and ENTER. State 2 is then the
  // last filled one and state 3 the first empty one.
  ASSERT_TRUE(ed.press(text("Z") + text("j") + text("x") + ENTER + text("3") + ENTER));
  EXPECT_EQ(promptLine(ed), "Wieviel Zust\xC3\xA4nde: 3");
  EXPECT_NE(ed.store.entry(1, 2).Move, NO_ENTRY);
  EXPECT_EQ(ed.store.entry(1, 3).Move, NO_ENTRY);
  EXPECT_EQ(ed.state.headCell, 7);
  expectGolden("random_3", ed.console.screen());
  // A following load writes its question over it; the old text's tail stays
  // until the answer clears the line.
  ed.pressUntilWaiting(text("l"));
  EXPECT_EQ(promptLine(ed), "Wirklich laden?e: 3");
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// The end-to-end files test saves, starts anew and loads with the same keys,
// and waits for these screens.
TEST_F(InScratchDir, SaveNewLoadFromTheKeysOfTheEndToEndTest) {
  Editor ed;
  ed.start();
  ASSERT_TRUE(ed.press(script("small_program") + text("sj") + text("m\x84rz") + ENTER));
  expectGolden("entry_defined", ed.console.screen());
  ASSERT_TRUE(ed.press(text("nj")));
  expectGolden("small_program_new", ed.console.screen());
  // Comparing with the screen taken after the save shows that the load restores what is visible.
  // \x84 is ä in code page 437.
  ASSERT_TRUE(ed.press(text("lj") + text("m\x84rz") + ENTER));
  expectGolden("entry_defined", ed.console.screen());
}

}  // namespace
}  // namespace tmsim
