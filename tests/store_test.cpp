/*
 * Checks the operations that change or read a MachineStore: reset, the symbol set, renaming and
 * deleting symbols, and the search for reachable states. Every test begins with resetStore, sets
 * up alphabet, table or tape directly or through renameSymbol and the helpers, then compares the
 * fields after the call. The symbol set is derived from the alphabet, so tests call
 * rebuildSymbolSet after an alphabet change before they look at it.
 */
#include <gtest/gtest.h>

#include "machine/store.h"
#include "support.h"

namespace tmsim {
namespace {

using test::setEntry;
using test::setTape;

// The alphabet and start position get other values first, so that the reset has something to clear
// there.
MachineStore resetStore() {
  MachineStore store;
  store.Alphabet.fill('x');
  store.StartPosition = 7;
  resetMachine(store);
  return store;
}

TEST(Store, ResetEmptiesEverything) {
  const MachineStore store = resetStore();
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    EXPECT_EQ(store.Alphabet[slot], NO_SYMBOL);
    for (int q = 0; q < STATE_COUNT; ++q) EXPECT_EQ(store.entry(slot, q), (TableEntry{' ', 0, '-'}));
  }
  // Tape cells are numbered from 1, and TAPE_CELLS is itself a cell.
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    EXPECT_EQ(store.Tape[cell], NO_SYMBOL);
    EXPECT_EQ(store.TapeBackup[cell], NO_SYMBOL);
  }
  EXPECT_EQ(store.StartPosition, 0);
  EXPECT_TRUE(store.SymbolSet.none());
}

TEST(Store, SymbolSetHoldsTheCharactersOfTheNonEmptySlots) {
  // The cases cover gaps between used slots, an empty alphabet, one character in two slots, which
  // is a single member, and a byte above 127.
  const struct {
    std::string alphabet;  // slot 0 first; blanks are free slots
    std::string members;
  } cases[] = {{"01", "01"}, {"   0             1", "01"}, {"", ""}, {"AA", "A"}, {"\xB3#", "\xB3#"}};
  for (const auto& c : cases) {
    MachineStore store = resetStore();
    for (size_t i = 0; i < c.alphabet.size(); ++i) store.Alphabet[i] = static_cast<uint8_t>(c.alphabet[i]);
    rebuildSymbolSet(store);
    CharSet expected;
    // Where char is signed, \xB3 is negative; without the cast it would become a bit number far
    // out of range.
    for (char m : c.members) expected.set(static_cast<uint8_t>(m));
    EXPECT_EQ(store.SymbolSet, expected) << '"' << c.alphabet << '"';
  }
}

// The first symbol named in an empty store takes over every tape cell and every Write field, while
// Move stays NO_ENTRY. Naming a second one leaves all that as it is, and the backup tape is not
// filled either time.
TEST(Store, FirstSymbolFillsTapeAndWriteFieldsLaterOnesDoNot) {
  MachineStore store = resetStore();
  renameSymbol(store, 0, '0');
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) ASSERT_EQ(store.Tape[cell], '0');
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    for (int q = 0; q < STATE_COUNT; ++q) ASSERT_EQ(store.entry(slot, q).Write, '0');
  }
  EXPECT_EQ(store.entry(5, 5).Move, NO_ENTRY);  // filled, still undefined
  renameSymbol(store, 1, '1');
  EXPECT_EQ(store.Tape[500], '0');
  EXPECT_EQ(store.entry(3, 3).Write, '0');
  EXPECT_EQ(store.TapeBackup[1], NO_SYMBOL);
}

TEST(Store, RenameCarriesTheSymbolThroughTableAndTapeButNotTheBackup) {
  MachineStore store = resetStore();
  renameSymbol(store, 0, '0');
  // Slots 1 and 2 are still free: symbols need not fill the slots in order.
  renameSymbol(store, 3, '1');
  setEntry(store, 3, 10, '1', 4, 'R');
  setEntry(store, 0, 11, '0', 5, '-');
  setTape(store, 20, "0110");
  // Copied before the rename, so cell 20 must show B on the tape and still 0 in the backup.
  store.TapeBackup = store.Tape;
  renameSymbol(store, 0, 'B');
  EXPECT_EQ(store.Alphabet[0], 'B');
  EXPECT_EQ(store.Tape[20], 'B');
  EXPECT_EQ(store.Tape[21], '1');
  EXPECT_EQ(store.Tape[999], 'B');
  EXPECT_EQ(store.TapeBackup[20], '0');
  EXPECT_EQ(store.entry(0, 11), (TableEntry{'B', 5, '-'}));
  EXPECT_EQ(store.entry(3, 10), (TableEntry{'1', 4, 'R'}));
  rebuildSymbolSet(store);
  EXPECT_TRUE(store.isSymbol('B'));
  EXPECT_FALSE(store.isSymbol('0'));
}

// Deleting A from slot 2 clears an entry for either of two reasons: it lies in that column, or it
// writes A from another one. Of the cells 0A1A, the second and fourth become empty and the others
// stay; backup and start position are kept.
TEST(Store, DeleteClearsTheColumnTheWritersAndTheCells) {
  MachineStore store = resetStore();
  for (int slot = 0; slot < 3; ++slot) renameSymbol(store, slot, static_cast<uint8_t>("01A"[slot]));
  setEntry(store, 2, 0, '0', 1, 'R');  // in the deleted column
  setEntry(store, 0, 1, 'A', 2, 'L');  // writes the deleted symbol
  setEntry(store, 1, 1, '1', 3, 'N');  // untouched
  setTape(store, 1, "0A1A");
  store.TapeBackup = store.Tape;
  store.StartPosition = 3;
  deleteSymbol(store, 2);
  EXPECT_EQ(store.Alphabet[2], NO_SYMBOL);
  EXPECT_EQ(store.entry(2, 0), TableEntry{});
  EXPECT_EQ(store.entry(0, 1), TableEntry{});
  EXPECT_EQ(store.entry(1, 1), (TableEntry{'1', 3, 'N'}));
  EXPECT_EQ(store.Tape[2], NO_SYMBOL);
  EXPECT_EQ(store.Tape[4], NO_SYMBOL);
  EXPECT_EQ(store.Tape[3], '1');
  EXPECT_EQ(store.TapeBackup[2], 'A');
  EXPECT_EQ(store.StartPosition, 3);
}

// Slot 6 holds no symbol, so the entries that write a blank count as its writers: state 4 loses
// its entry in column 0, while state 5 keeps the one writing 0. The entry in column 6 goes
// although it writes 0.
TEST(Store, DeletingAFreeSlotClearsItsColumnAndEveryBlankWriter) {
  MachineStore store = resetStore();
  renameSymbol(store, 0, '0');
  setEntry(store, 0, 4, ' ', 9, 'R');
  setEntry(store, 0, 5, '0', 9, 'R');
  setEntry(store, 6, 5, '0', 9, 'L');
  deleteSymbol(store, 6);
  EXPECT_EQ(store.entry(0, 4), TableEntry{});
  EXPECT_EQ(store.entry(0, 5), (TableEntry{'0', 9, 'R'}));
  EXPECT_EQ(store.entry(6, 5), TableEntry{});
  EXPECT_EQ(store.Tape[1], '0');
}

// A character is read through its lowest slot only: the later slot's entries
// are never taken, so they neither lead anywhere nor count as reached.
TEST(Store, ReachableStatesFollowOnlyTheSlotEachCharacterIsReadThrough) {
  MachineStore store = resetStore();
  store.Alphabet[0] = '0';
  store.Alphabet[1] = '1';
  store.Alphabet[2] = '0';  // a second slot of 0: shadowed by slot 0
  rebuildSymbolSet(store);
  const SlotMap slots = readSlots(store);
  EXPECT_EQ(slots['0'], 0);
  EXPECT_EQ(slots['1'], 1);
  EXPECT_EQ(slots['x'], NO_SLOT);
  EXPECT_EQ(slots[' '], 3);  // the first free slot holds the space

  store.entry(0, 0) = TableEntry{'1', 1, MOVE_RIGHT};
  store.entry(1, 1) = TableEntry{'1', 2, '-'};  // no entry: Next is not followed
  store.entry(1, 3) = TableEntry{'0', 4, MOVE_NONE};
  store.entry(2, 1) = TableEntry{'0', 5, MOVE_LEFT};  // shadowed
  store.entry(0, 1) = TableEntry{'0', 3, MOVE_LEFT};
  // State 0 leads to 1 through slot 0, 1 to 3 through slot 0, and 3 to 4 through slot 1. State 2
  // is named only by an entry without a move, and 5 only through the shadowed slot, so neither is
  // reached.
  const StateSet reached = reachableStates(store);
  std::string got;
  for (int q = 0; q < STATE_COUNT; ++q) {
    if (reached.test(static_cast<size_t>(q))) got += std::to_string(q) + " ";
  }
  EXPECT_EQ(got, "0 1 3 4 ");
}

}  // namespace
}  // namespace tmsim
