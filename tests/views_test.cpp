/*
 * Draws the table and the tape strip from a store and editor state that are set directly, without
 * any key presses, and checks what lands on the headless console. Texts and colours of single
 * cells are checked where the layout can be worked out by hand, and golden files cover whole
 * screens. Each case starts from a freshly reset store.
 */
#include <gtest/gtest.h>

#include "display/views.h"
#include "support.h"

namespace tmsim {
namespace {

using test::setEntry;

struct Views {
  // The console is built on the backend, and members are initialised in the order declared, so the
  // backend must come first.
  HeadlessBackend backend;
  Console console{backend, ConsoleTiming::eager()};
  MachineStore store;
  EditorState state;
  Views() { resetMachine(store); }
  void draw() {
    drawTableView(console, store, state);
    drawTapeView(console, store, state);
  }
  std::string row(int r) const { return test::screenText(console.screen(), r); }
};

// A small table: #, 0, 1 in slots 0-2 and four entries.
void exampleStore(MachineStore& store) {
  store.Alphabet[0] = '#';
  store.Alphabet[1] = '0';
  store.Alphabet[2] = '1';
  rebuildSymbolSet(store);
  setEntry(store, 0, 0, '1', 1, 'R');
  setEntry(store, 1, 0, '0', 0, 'L');
  setEntry(store, 1, 1, '1', 99, 'R');
  setEntry(store, 2, 1, '#', 12, 'N');
}

TEST(TableView, WorkedExampleRowsAndHighlight) {
  Views v;
  exampleStore(v.store);
  v.state.cursorCol = 1;
  v.state.cursorRow = 0;
  v.draw();
  const char* rows[] = {
      "───────────┼──────────┼──────────┼──────────┼──────────┤",
      "           │ Write: 1 │ Write: 0 │          │          │",
      "Zustand:  0│ Next:  1 │ Next:  0 │          │          │",
      "           │ Move:  R │ Move:  L │          │          │",
      "───────────┼──────────┼──────────┼──────────┼──────────┤",
      "           │          │ Write: 1 │ Write: # │          │",
      "Zustand:  1│          │ Next: 99 │ Next: 12 │          │",
      "           │          │ Move:  R │ Move:  N │          │",
  };
  // Only as many UTF-8 bytes as the expected row has are compared; what stands further right is
  // left to the golden.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(v.row(2 + i).substr(0, std::string(rows[i]).size()), rows[i]) << "row " << 2 + i;
  const Screen& s = v.console.screen();
  for (int r = 1; r <= 18; ++r) {
    for (int c = 1; c <= 56; ++c) {
      // The label takes columns 1 to 11 and its bar column 12; each slot then takes ten cells and
      // a bar. So slot 1 covers columns 24 to 33, and state 0 covers rows 3 to 5, between the
      // rules in rows 2 and 6.
      const bool inverse = r >= 3 && r <= 5 && c >= 24 && c <= 33;
      EXPECT_EQ(s.at(c, r).bg == COLOR_LIGHT_GREY, inverse) << c << "," << r;
    }
  }
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), 1);
  test::expectGolden("table_example", s);
}

TEST(TableView, WindowAtTheLastSlotsAndStates) {
  Views v;
  for (int slot = 17; slot <= 20; ++slot) v.store.Alphabet[slot] = static_cast<uint8_t>('A' + slot - 17);
  setEntry(v.store, 20, 99, 'D', 98, 'L');
  setEntry(v.store, 17, 96, 'A', 7, 'N');
  // The window holds four slots and four states, here 17 to 20 and 96 to 99, so the cursor set
  // below is on its last entry.
  v.state.firstCol = 17;
  v.state.firstRow = 96;
  v.state.cursorCol = 20;
  v.state.cursorRow = 99;
  v.draw();
  test::expectGolden("table_window_17_96", v.console.screen());
  // One further: slot 21 and state 100 do not exist and show empty.
  v.state.firstCol = 18;
  v.state.firstRow = 97;
  v.state.cursorRow = HEADER_ROW;
  v.state.cursorCol = 18;
  // Drawn over the first window, so anything left of that would show in the golden.
  v.draw();
  test::expectGolden("table_window_18_97", v.console.screen());
}

// An entry is ten cells wide and three rows high, 30 in all; the header over a slot is one row of
// ten.
TEST(TableView, HighlightCases) {
  const struct {
    const char* name;
    int16_t row, col;
    int inverseCells;
  } cases[] = {
      {"header over a free slot", HEADER_ROW, 2, 10},
      {"undefined entry", 3, 3, 30},
      {"tape mode", TAPE_MODE_ROW, 0, 0},
      {"cursor outside the window", 50, 10, 0},
  };
  for (const auto& c : cases) {
    Views v;
    v.state.cursorRow = c.row;
    v.state.cursorCol = c.col;
    drawTableView(v.console, v.store, v.state);
    const std::string mask = v.console.screen().inverseMask();
    EXPECT_EQ(std::count(mask.begin(), mask.end(), '#'), c.inverseCells) << c.name;
  }
}

// A third digit takes the blank that otherwise ends the cell: ` Next: 123` and ` Next:  5 ` are
// both ten wide, so the bars stay in place.
TEST(TableView, ThreeDigitNextKeepsTheLineAt56Columns) {
  Views v;
  v.store.Alphabet[0] = '0';
  setEntry(v.store, 0, 0, '0', 123, 'R');
  setEntry(v.store, 1, 0, ' ', 5, 'Q');  // blank Write and an odd move are shown as stored
  v.draw();
  EXPECT_EQ(v.row(4), "Zustand:  0│ Next: 123│ Next:  5 │          │          │");
  EXPECT_TRUE(v.row(3).starts_with("           │ Write: 0 │ Write:   │")) << v.row(3);
  EXPECT_TRUE(v.row(5).starts_with("           │ Move:  R │ Move:  Q │")) << v.row(5);
}

// Column 1 shows the cell after the offset: cell 1 at offset 0, and a blank at -1, since cell 0 is
// off the tape. At 921 cell 1000 is in column 79, and at 500 head 540 is in column 40.
TEST(TapeView, StripPositions) {
  const struct {
    const char* golden;
    int16_t offset, head, cursorRow;
  } cases[] = {
      {"strip_offset_0", 0, 0, 0},
      {"strip_offset_minus_1", -1, 0, 0},
      {"strip_offset_921", 921, 1000, 0},
      {"strip_tape_mode", 500, 540, TAPE_MODE_ROW},
  };
  for (const auto& c : cases) {
    Views v;
    v.store.Alphabet[0] = '_';
    for (int cell = 1; cell <= TAPE_CELLS; ++cell) v.store.Tape[cell] = static_cast<uint8_t>("_01"[cell % 3]);
    v.state.tapeOffset = c.offset;
    v.state.headCell = c.head;
    v.state.cursorRow = c.cursorRow;
    drawTapeView(v.console, v.store, v.state);
    SCOPED_TRACE(c.golden);
    test::expectGolden(c.golden, v.console.screen());
    EXPECT_EQ(v.console.screen().col(), 1);
    EXPECT_EQ(v.console.screen().row(), 1);
  }
}

// The marker stands in column head minus offset if that is 1 to 79, even for a head off the tape:
// head 0 at offset -1 is marked in column 1.
TEST(TapeView, HeadMarkerOnlyInsideTheStrip) {
  const struct {
    int16_t offset, head;
    int markerCol;  // 0: none
  } cases[] = {{0, 0, 0}, {-1, 0, 1}, {0, 79, 79}, {0, 80, 0}, {100, 100, 0}, {100, 101, 1}, {921, 1000, 79}};
  for (const auto& c : cases) {
    Views v;
    v.state.tapeOffset = c.offset;
    v.state.headCell = c.head;
    drawTapeView(v.console, v.store, v.state);
    const std::string marker = v.row(25);
    const size_t at = marker.find('^');
    EXPECT_EQ(at == std::string::npos ? 0 : static_cast<int>(at) + 1, c.markerCol) << c.offset << "/" << c.head;
    // Column 80 stays blank even for head 80 at offset 0, where the difference points right at it.
    EXPECT_EQ(v.console.screen().at(80, 25).ch, ' ');
  }
}

}  // namespace
}  // namespace tmsim
