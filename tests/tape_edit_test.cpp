/*
 * Drives tape mode through real key presses: head and strip offset are set in the state, Tab
 * enters the mode, the keys follow, and Tab or Esc leaves it. Afterwards the head, offset, tape
 * and start position are compared, in some tests the whole screen too. The search for the start
 * position is also called directly, on tapes filled by hand.
 */
#include <gtest/gtest.h>

#include "support.h"

namespace tmsim {
namespace {

using namespace test;

// The strip column is head minus offset, and 1 to 79 count as inside. Left from 41 at offset 40
// ends in column 0, so the offset drops to 39; page down from 982 at offset 912 ends in column 80,
// so it rises by the page step to 922. Head 0 cannot move left, yet its column 0 still scrolls the
// strip to -1.
TEST(TapeEditor, HeadAndStripMoves) {
  const struct {
    const char* name;
    int16_t head, offset;
    Keys key;
    int16_t headAfter, offsetAfter;
  } cases[] = {
      {"left", 50, 10, LEFT, 49, 10},
      {"left at cell 1 stays", 1, 0, LEFT, 1, 0},
      {"left off column 1 scrolls", 41, 40, LEFT, 40, 39},
      {"right", 50, 10, RIGHT, 51, 10},
      {"right at cell 1000 stays", 1000, 921, RIGHT, 1000, 921},
      {"right off column 79 scrolls", 79, 0, RIGHT, 80, 1},
      {"page up", 500, 450, PGUP, 490, 450},
      {"page up at cell 10 stays", 10, 0, PGUP, 10, 0},
      {"page up at cell 11 reaches 1", 11, 0, PGUP, 1, 0},
      {"page up below the strip: offset below 0", 11, 1, PGUP, 1, -9},
      {"page down", 500, 450, PGDN, 510, 450},
      {"page down at cell 990 stays", 990, 921, PGDN, 990, 921},
      {"page down at 989 reaches 999", 989, 921, PGDN, 999, 921},
      {"page down past the strip: offset above 921", 982, 912, PGDN, 992, 922},
      {"entered with head 0: right", 0, 0, RIGHT, 1, 0},
      {"entered with head 0: page down", 0, 0, PGDN, 10, 0},
      {"entered with head 0: left scrolls anyway", 0, 0, LEFT, 0, -1},
      {"entered with head 0: page up scrolls anyway", 0, 0, PGUP, 0, -10},
      {"other extended keys do nothing", 50, 10, ext(71) + ext(79) + ext(72) + ext(80), 50, 10},
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.defineAlphabet("01");
    ed.state.headCell = c.head;
    ed.state.tapeOffset = c.offset;
    // The second Tab leaves tape mode; without it the mode would wait for another key and press
    // would throw.
    ASSERT_TRUE(ed.press(TAB + c.key + TAB)) << c.name;
    EXPECT_EQ(ed.state.headCell, c.headAfter) << c.name;
    EXPECT_EQ(ed.state.tapeOffset, c.offsetAfter) << c.name;
  }
}

// Cells that took no symbol are expected to hold the slot-0 symbol, or a blank under the empty
// alphabet. In the last row 101 goes to cells 1 to 3, which leaves the head on 4.
TEST(TapeEditor, Typing) {
  const struct {
    const char* name;
    std::string alphabet;
    int16_t head, offset;
    Keys keys;
    int cell;        // where to look
    uint8_t symbol;  // what it holds afterwards
    int16_t headAfter, offsetAfter;
  } cases[] = {
      {"a symbol is stored and the head steps", "_01", 5, 0, text("1"), 5, '1', 6, 0},
      {"at cell 1000 the head stays", "_01", 1000, 921, text("0"), 1000, '0', 1000, 921},
      {"at column 79 the strip scrolls", "_01", 79, 0, text("1"), 79, '1', 80, 1},
      {"lower case is not upper-cased", "_A", 5, 0, text("a"), 5, '_', 5, 0},
      {"upper case is a symbol", "_A", 5, 0, text("A"), 5, 'A', 6, 0},
      {"an empty alphabet writes nothing", "", 5, 0, text("01A "), 5, ' ', 5, 0},
      {"other keys write nothing", "_01", 5, 0, ENTER + SPACE + text("2x") + Keys{8}, 5, '_', 5, 0},
      {"a head off the tape stores nothing", "_01", 0, 0, text("1"), 1, '_', 0, 0},
      {"several in a row", "_01", 1, 0, text("101"), 3, '1', 4, 0},
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.defineAlphabet(c.alphabet);
    ed.state.headCell = c.head;
    ed.state.tapeOffset = c.offset;
    // Copied after the alphabet is defined, so that the comparison covers just what the keys did.
    const TapeCells backup = ed.store.TapeBackup;
    ASSERT_TRUE(ed.press(TAB + c.keys + TAB)) << c.name;
    EXPECT_EQ(ed.store.Tape[c.cell], c.symbol) << c.name;
    EXPECT_EQ(ed.state.headCell, c.headAfter) << c.name;
    EXPECT_EQ(ed.state.tapeOffset, c.offsetAfter) << c.name;
    EXPECT_EQ(ed.store.TapeBackup, backup) << c.name;
  }
}

// The lowest cell wins, whatever order a row lists them in: 12 before 30. A symbol in cell 1000
// alone gives 40, the same as an all-blank tape.
TEST(TapeEditor, FindStartPosition) {
  const struct {
    const char* name;
    char slot0;
    std::vector<std::pair<int, char>> cells;  // on a tape of the slot-0 symbol
    int16_t start;
  } cases[] = {
      {"first cell that is not the blank", '0', {{30, '1'}, {12, '1'}}, 12},
      {"all blank gives 40", '0', {}, 40},
      {"cell 1000 does not count", '0', {{1000, '1'}}, 40},
      {"cell 999 does", '0', {{999, '1'}, {1000, '1'}}, 999},
      {"cell 1", '_', {{1, '1'}}, 1},
      {"a free slot 0: the first non-empty cell", ' ', {{7, '1'}}, 7},
  };
  for (const auto& c : cases) {
    MachineStore store;
    resetMachine(store);
    store.Alphabet[0] = static_cast<uint8_t>(c.slot0);
    store.Alphabet[1] = '1';
    store.Tape.fill(static_cast<uint8_t>(c.slot0));
    for (const auto& [cell, symbol] : c.cells) store.Tape[cell] = static_cast<uint8_t>(symbol);
    findStartPosition(store);
    EXPECT_EQ(store.StartPosition, c.start) << c.name;
  }
}

TEST(TapeEditor, HelpPanelAndInverseTapeRowThenBack) {
  Editor ed;
  ed.start();
  ed.defineAlphabet("_01");
  ed.state.cursorRow = 2;
  ed.pressUntilWaiting(TAB + RIGHT + text("10"));
  expectGolden("tape_mode", ed.console.screen());
  EXPECT_EQ(ed.state.cursorRow, TAPE_MODE_ROW);

  Editor back;
  back.start();
  back.defineAlphabet("_01");
  back.state.cursorRow = 2;
  // From head 0, Right goes to cell 1, then 1 and 0 are stored in cells 1 and 2 and the head ends
  // on 3. Cell 1 is the first that does not hold _, hence start position 1.
  ASSERT_TRUE(back.press(TAB + RIGHT + text("10") + TAB));
  expectGolden("tape_mode_left", back.console.screen());
  EXPECT_EQ(back.state.cursorRow, 2);
  EXPECT_EQ(back.store.StartPosition, 1);
  EXPECT_EQ(back.state.headCell, 3);  // the next run starts where the head was left
}

TEST(TapeEditor, EscLeavesAndEndsTheProgramAfterRecomputingTheStart) {
  Editor ed;
  ed.start();
  ed.defineAlphabet("_01");
  // Esc makes the pass return false, so press returns without its closing draw; the golden is the
  // screen that leaving the program produced.
  EXPECT_FALSE(ed.press(TAB + repeat(RIGHT, 5) + text("1") + ESC));
  EXPECT_EQ(ed.state.lastKey, 27);
  EXPECT_EQ(ed.store.StartPosition, 5);
  EXPECT_EQ(ed.state.cursorRow, 0);
  expectGolden("tape_mode_esc", ed.console.screen());
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// The end-to-end test presses the same keys.
TEST(TapeEditor, EndToEndScript) {
  const Keys typing = script("tape_typing");
  {
    // The exception leaves this editor in mid-command, so the Esc case plays the whole script
    // again on a fresh one.
    Editor ed;
    ed.start();
    ed.pressUntilWaiting(typing);
    expectGolden("tape_e2e_typing", ed.console.screen());
  }
  Editor ed;
  ed.start();
  EXPECT_FALSE(ed.press(typing + ESC));
  EXPECT_EQ(ed.store.StartPosition, 5);
  expectGolden("tape_e2e_esc", ed.console.screen());
}

}  // namespace
}  // namespace tmsim
