/*
 * Drives the command loop with scripted keys and checks cursor, window, machine store and screen
 * afterwards. Most tests set up an Editor, put its state or store where the case needs it, send
 * keys through press and compare the result, on screens by golden files. press returns false once
 * Esc has ended the loop, so the other scripts assert true to show that it still runs. The head
 * placement test calls moveHeadToStart directly, without an Editor.
 */
#include <gtest/gtest.h>

#include "support.h"

namespace tmsim {
namespace {

using namespace test;

struct CursorCase {
  const char* name;
  EditorState from;
  Keys keys;
  int16_t row, col, firstRow, firstCol;
};

EditorState at(int16_t row, int16_t col, int16_t firstRow, int16_t firstCol) {
  EditorState s;
  s.cursorRow = row;
  s.cursorCol = col;
  s.firstRow = firstRow;
  s.firstCol = firstCol;
  return s;
}

// The window shows four states and four symbols. Down from row 3 with firstRow 0 gives row 4 and
// firstRow 1, and the far corner, row 99 and column 20, is reached with the window at 96 and 17.
// Row -1 is the header, which leaves firstRow at 0.
TEST(CommandLoop, CursorKeys) {
  const CursorCase cases[] = {
      {"up from state 0 to the header", at(0, 0, 0, 0), UP, -1, 0, 0, 0},
      {"up on the header stays", at(-1, 0, 0, 0), UP + UP, -1, 0, 0, 0},
      {"down from the header to state 0", at(-1, 2, 0, 0), DOWN, 0, 2, 0, 0},
      {"down past the window scrolls", at(3, 0, 0, 0), DOWN, 4, 0, 1, 0},
      {"down at 99 stays", at(99, 0, 96, 0), DOWN, 99, 0, 96, 0},
      {"up above the window scrolls", at(10, 0, 10, 0), UP, 9, 0, 9, 0},
      {"right at 20 stays", at(0, 20, 0, 17), RIGHT, 0, 20, 0, 17},
      {"right past the window scrolls", at(0, 3, 0, 0), RIGHT, 0, 4, 0, 1},
      {"left at 0 stays", at(0, 0, 0, 0), LEFT, 0, 0, 0, 0},
      {"left before the window scrolls", at(0, 5, 0, 5), LEFT, 0, 4, 0, 4},
      {"plain H K M P do nothing", at(5, 5, 4, 4), text("HKMP"), 5, 5, 4, 4},
      {"other extended codes do nothing", at(5, 5, 4, 4), ext(71) + ext(79) + ext(59) + ext(200), 5, 5, 4, 4},
      {"to the end of the table", at(0, 0, 0, 0), repeat(DOWN, 120) + repeat(RIGHT, 30), 99, 20, 96, 17},
      {"and back to the header", at(99, 20, 96, 17), repeat(UP, 120) + repeat(LEFT, 30), -1, 0, 0, 0},
  };
  for (const CursorCase& c : cases) {
    // A fresh editor for each case, so no window position or key carries over.
    Editor ed;
    ed.state = c.from;
    ASSERT_TRUE(ed.press(c.keys)) << c.name;
    EXPECT_EQ(ed.state.cursorRow, c.row) << c.name;
    EXPECT_EQ(ed.state.cursorCol, c.col) << c.name;
    EXPECT_EQ(ed.state.firstRow, c.firstRow) << c.name;
    EXPECT_EQ(ed.state.firstCol, c.firstCol) << c.name;
  }
}

TEST(CommandLoop, StartScreenAndEscEnd) {
  Editor ed;
  ed.start();
  EXPECT_FALSE(ed.press(ESC));
  expectGolden("start", ed.console.screen());
  EXPECT_EQ(ed.state.headCell, 0);
  EXPECT_EQ(ed.state.tapeOffset, 0);
}

TEST(CommandLoop, UnboundKeysOnlyRedraw) {
  Editor ed;
  ed.start();
  ed.defineAlphabet("01");
  const MachineStore before = ed.store;
  ASSERT_TRUE(ed.press(SPACE + Keys{8} + ext(59) + ext(71) + text("xy?")));
  EXPECT_EQ(ed.store.Tape, before.Tape);
  EXPECT_EQ(ed.store.TuringTable, before.TuringTable);
  EXPECT_EQ(ed.state.cursorRow, 0);
}

// The cursor column picks the symbol slot and the row the state: at(2, 1) is entry(1, 2). The
// neighbour in state 3 shows that the rest of the column is kept.
TEST(CommandLoop, DelOnAStateRowClearsOnlyThatEntry) {
  Editor ed;
  ed.defineAlphabet("01");
  setEntry(ed.store, 1, 2, '0', 3, 'R');
  setEntry(ed.store, 1, 3, '1', 4, 'L');
  ed.state = at(2, 1, 0, 0);
  ASSERT_TRUE(ed.press(DEL));
  EXPECT_EQ(ed.store.entry(1, 2), TableEntry{});
  EXPECT_EQ(ed.store.entry(1, 3), (TableEntry{'1', 4, 'L'}));
}

// Three entries tell the rules apart: (0, 0) goes because it writes the deleted A, (1, 7) because
// it stands in A's column, and (2, 7) stays since it does neither. The later slots do not move up,
// so '1' is still in slot 2.
TEST(CommandLoop, DelOnTheHeaderDeletesTheSymbolAndTheSetFollows) {
  Editor ed;
  ed.defineAlphabet("0A1");
  setEntry(ed.store, 0, 0, 'A', 1, 'R');
  setEntry(ed.store, 1, 7, '0', 1, 'R');
  setEntry(ed.store, 2, 7, '1', 1, 'N');
  setTape(ed.store, 1, "0A1A");
  // The backup is filled while the tape still holds A, so the check below can show that deleting
  // leaves it alone.
  ed.store.TapeBackup = ed.store.Tape;
  ed.state = at(HEADER_ROW, 1, 0, 0);
  ASSERT_TRUE(ed.press(DEL));
  EXPECT_EQ(ed.store.Alphabet[1], NO_SYMBOL);
  EXPECT_EQ(ed.store.entry(0, 0), TableEntry{});
  EXPECT_EQ(ed.store.entry(1, 7), TableEntry{});
  EXPECT_EQ(ed.store.entry(2, 7), (TableEntry{'1', 1, 'N'}));
  EXPECT_EQ(ed.store.Tape[2], NO_SYMBOL);
  EXPECT_EQ(ed.store.TapeBackup[2], 'A');
  EXPECT_FALSE(ed.store.isSymbol('A'));
  EXPECT_TRUE(ed.store.isSymbol('1'));
}

// The offset is start - 40, but not below 0: 41 gives 1, 500 gives 460, and 40 or -5 give 0. The
// head takes the start position unchanged, even a negative one.
TEST(CommandLoop, MoveHeadToStartPlacesTheStripByThe40ColumnRule) {
  const struct {
    int16_t start, head, offset;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {40, 40, 0}, {41, 41, 1}, {500, 500, 460}, {1000, 1000, 960}, {-5, -5, 0}};
  for (const auto& c : cases) {
    MachineStore store;
    resetMachine(store);
    store.StartPosition = c.start;
    EditorState state;
    moveHeadToStart(store, state);
    EXPECT_EQ(state.headCell, c.head) << c.start;
    EXPECT_EQ(state.tapeOffset, c.offset) << c.start;
  }
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

TEST(CommandLoop, HighlightFollowsTheCursor) {
  Editor ed;
  ed.start();
  ASSERT_TRUE(ed.press(DOWN + RIGHT));
  expectGolden("start_cursor_1_1", ed.console.screen());
  // Goes on from cell (1, 1): two Ups pass state 0 and end on the header, with the column still 1.
  ASSERT_TRUE(ed.press(UP + UP));
  expectGolden("start_cursor_header_1", ed.console.screen());
}

}  // namespace
}  // namespace tmsim
