/*
 * Runs key scripts through the two in-place editors that Enter opens: the entry editor on a state
 * row, the symbol editor on the header row. The entry editor goes through Write, Next and the move
 * in that order, and the scripts show which keys each phase takes, passes over or keeps the old
 * value on. Scripts that finish go through press and are checked in the store; those that stop
 * halfway use pressUntilWaiting, so the screen and cursor can be checked while the editor waits
 * for a key.
 */
#include <gtest/gtest.h>

#include "support.h"

namespace tmsim {
namespace {

using namespace test;

struct EntryCase {
  const char* name;
  std::string alphabet;
  TableEntry before;
  Keys keys;  // after the Enter that starts the editor
  TableEntry after;
};

// In the first case '1' sets Write and moves on, two Downs raise Next from 0 to 2, Enter accepts
// it and R ends the edit. Extended keys count by their second code, so Up gives H, Insert R and
// Del S where a letter is expected, while in the Next phase Up and H both lower the number.
TEST(EntryEditor, KeyScripts) {
  // A cleared entry has a blank Write, Next 0 and move '-'; the cases that keep a phase rely on
  // these values.
  const TableEntry cleared{};
  const EntryCase cases[] = {
      {"plain definition", "01", cleared, text("1") + DOWN + DOWN + ENTER + text("R"), {'1', 2, 'R'}},
      {"Enter keeps every phase", "01", {'0', 7, 'L'}, ENTER + ENTER + ENTER, {'0', 7, 'L'}},
      {"Up is H, Insert is R", "HS", {'S', 4, 'N'}, UP + ENTER + INS, {'H', 4, 'R'}},
      {"Del is S", "HS", {'H', 4, 'N'}, DEL + ENTER + ENTER, {'S', 4, 'N'}},
      {"lower case is upper-cased", "A1", cleared, text("a") + ENTER + text("l"), {'A', 0, 'L'}},
      {"x is passed over, n moves none", "A1", cleared, ENTER + ENTER + text("xn"), {' ', 0, 'N'}},
      {"Esc and x are passed over",
       "01",
       cleared,
       Keys{27} + text("x0") + ENTER + Keys{27} + text("xr"),
       {'0', 0, 'R'}},
      {"Next stops at 0", "01", {'0', 0, 'L'}, ENTER + UP + LEFT + ENTER + ENTER, {'0', 0, 'L'}},
      {"Next stops at 99", "01", {'0', 98, 'L'}, ENTER + DOWN + RIGHT + DOWN + ENTER + ENTER, {'0', 99, 'L'}},
      {"H lowers, h does nothing, P raises", "01", {'0', 10, 'L'}, ENTER + text("HHhP") + ENTER + ENTER, {'0', 9, 'L'}},
      {"Next above 99 can only be lowered",
       "01",
       {'0', 150, 'L'},
       ENTER + DOWN + DOWN + ENTER + ENTER,
       {'0', 150, 'L'}},
      {"Next above 99 lowered", "01", {'0', 150, 'L'}, ENTER + UP + ENTER + ENTER, {'0', 149, 'L'}},
      {"empty alphabet: Write takes only Enter", "", cleared, text("1A#") + ENTER + ENTER + text("L"), {' ', 0, 'L'}},
      {"left undefined keeps Write and Next", "01", cleared, text("1") + DOWN + ENTER + ENTER, {'1', 1, '-'}},
  };
  for (const EntryCase& c : cases) {
    Editor ed;
    ed.defineAlphabet(c.alphabet);
    ed.store.entry(0, 0) = c.before;
    ASSERT_TRUE(ed.press(ENTER + c.keys)) << c.name;
    EXPECT_EQ(ed.store.entry(0, 0), c.after) << c.name;
    // The last key reads as Enter even when the script ended on a letter such as R.
    EXPECT_EQ(ed.state.lastKey, 13) << c.name;
    EXPECT_EQ(ed.console.screen().fg(), COLOR_LIGHT_GREY) << c.name;
  }
}

// Next falls from 100 to 99, one digit shorter. The nine cells read hold "Next: 100" before, so
// the blank expected at the end shows that the old last digit was overwritten.
TEST(EntryEditor, LoweringAThreeDigitNextLeavesNoStaleDigit) {
  Editor ed;
  ed.defineAlphabet("01");
  ed.store.entry(0, 0) = TableEntry{'0', 100, 'L'};
  ed.pressUntilWaiting(ENTER + ENTER + UP);
  std::string cell;
  for (int col = 14; col <= 22; ++col) cell += static_cast<char>(ed.console.screen().at(col, 4).ch);
  EXPECT_EQ(cell, "Next: 99 ");
}

TEST(EntryEditor, EditsTheCellUnderTheCursorInPlace) {
  // The same keys twice: once stopped in the Next phase, once carried on to the end. Down raises
  // Next from 7 to 8.
  for (bool finish : {false, true}) {
    Editor ed;
    ed.start();
    ed.defineAlphabet("01");
    ed.store.entry(1, 1) = TableEntry{'0', 7, 'R'};
    ed.state.cursorRow = 1;
    ed.state.cursorCol = 1;
    const Keys toNextPhase = ENTER + text("1") + DOWN;
    if (!finish) {
      ed.pressUntilWaiting(toNextPhase);
      // Waiting in the Next phase, the cursor on the number's second place.
      expectGolden("edit_entry_next_phase", ed.console.screen());
      EXPECT_EQ(ed.console.screen().col(), 32);
      EXPECT_EQ(ed.console.screen().row(), 8);
    } else {
      ASSERT_TRUE(ed.press(toNextPhase + ENTER + text("L")));
      expectGolden("edit_entry_done", ed.console.screen());
      EXPECT_EQ(ed.store.entry(1, 1), (TableEntry{'1', 8, 'L'}));
    }
  }
}

struct SymbolCase {
  const char* name;
  std::string alphabet;
  int slot;
  Keys keys;
  uint8_t after;
};

// A key is taken if it is a valid symbol that no other slot holds; others are passed over and the
// editor waits on. For "01?#" in slot 2, 0 and 1 belong to other slots and ? is not accepted, so #
// is stored. A blank is accepted only while the slot is free.
TEST(SymbolEditor, KeyScripts) {
  const SymbolCase cases[] = {
      {"a free slot takes a new symbol", "01", 2, text("2"), '2'},
      {"lower case is upper-cased", "01", 2, text("a"), 'A'},
      {"symbols of other slots are passed over", "01", 2, text("01?") + text("#"), '#'},
      {"Enter keeps the symbol", "01", 1, ENTER, '1'},
      {"its own symbol is accepted", "01", 1, text("1"), '1'},
      {"a blank keeps a free slot free", "01", 5, text(" "), ' '},
      {"a slot cannot be emptied here", "01", 0, text(" *"), '*'},
      {"extended keys count by their second code", "01", 3, UP, 'H'},
  };
  for (const SymbolCase& c : cases) {
    Editor ed;
    ed.defineAlphabet(c.alphabet);
    ed.state.cursorRow = HEADER_ROW;
    ed.state.cursorCol = static_cast<int16_t>(c.slot);
    ASSERT_TRUE(ed.press(ENTER + c.keys)) << c.name;
    EXPECT_EQ(ed.store.Alphabet[c.slot], c.after) << c.name;
    // The blank marks a free slot, so it must not become a member of the symbol set.
    EXPECT_EQ(ed.store.isSymbol(c.after), c.after != ' ') << c.name;
  }
}

TEST(SymbolEditor, ForeignSymbolCanTakeAnyFreeMember) {
  Editor ed;
  ed.store.Alphabet[0] = 'a';  // as only a loaded file can leave it
  ed.store.Alphabet[1] = 'B';
  // The slots were written directly, so the set has to be rebuilt to agree with them.
  rebuildSymbolSet(ed.store);
  ed.state.cursorRow = HEADER_ROW;
  ASSERT_TRUE(ed.press(ENTER + ENTER));
  EXPECT_EQ(ed.store.Alphabet[0], 'a');
  // b is upper-cased to B, which slot 1 holds, and is passed over; c becomes C and replaces the
  // lower-case a.
  ASSERT_TRUE(ed.press(ENTER + text("bc")));
  EXPECT_EQ(ed.store.Alphabet[0], 'C');
}

// The first symbol replaces the blank in the whole tape and in the entries, checked up to the last
// slot and state. A second symbol leaves the tape as it is. Renaming '1' to X then changes the
// tape and the entry's Write, but not the backup.
TEST(SymbolEditor, FirstSymbolFillsTheTapeAndRenameCarriesThrough) {
  Editor ed;
  ed.start();
  ASSERT_TRUE(ed.press(UP + ENTER + text("0")));
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) ASSERT_EQ(ed.store.Tape[cell], '0');
  EXPECT_EQ(ed.store.entry(20, 99).Write, '0');
  ASSERT_TRUE(ed.press(RIGHT + ENTER + text("1")));
  EXPECT_EQ(ed.store.Tape[1], '0');
  setTape(ed.store, 5, "11");
  setEntry(ed.store, 1, 3, '1', 2, 'R');
  // Copied before the rename, so a '1' left in the backup shows that the rename did not reach it.
  ed.store.TapeBackup = ed.store.Tape;
  ASSERT_TRUE(ed.press(ENTER + text("x")));
  EXPECT_EQ(ed.store.Alphabet[1], 'X');
  EXPECT_EQ(ed.store.Tape[5], 'X');
  EXPECT_EQ(ed.store.Tape[6], 'X');
  EXPECT_EQ(ed.store.TapeBackup[5], '1');
  EXPECT_EQ(ed.store.entry(1, 3), (TableEntry{'X', 2, 'R'}));
  EXPECT_TRUE(ed.store.isSymbol('X'));
  EXPECT_FALSE(ed.store.isSymbol('1'));
}

TEST(SymbolEditor, WaitsOnTheSymbolInInverse) {
  Editor ed;
  ed.start();
  ed.defineAlphabet("01");
  ed.state.cursorRow = HEADER_ROW;
  ed.state.cursorCol = 2;
  // Slot 2 is free here, and the editor is left waiting before any symbol is typed.
  ed.pressUntilWaiting(ENTER);
  expectGolden("edit_symbol_waiting", ed.console.screen());
  EXPECT_EQ(ed.console.screen().col(), 40);
  EXPECT_EQ(ed.console.screen().row(), 1);
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// The end-to-end test presses the same keys and compares with the same golden.
TEST(EntryEditor, TwoSymbolsAndAnEntryFromTheStart) {
  Editor ed;
  ed.start();
  ASSERT_TRUE(ed.press(script("small_program")));
  // entry takes the slot first and the state second: this is symbol '1' read in state 0.
  EXPECT_EQ(ed.store.entry(1, 0), (TableEntry{'1', 1, 'R'}));
  expectGolden("entry_defined", ed.console.screen());
}

}  // namespace
}  // namespace tmsim
