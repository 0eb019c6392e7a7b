/*
 * Keeps a machine's alphabet, transition table and tape in step with one another when a symbol is
 * renamed or deleted, and answers questions about them. A character leads through the slot map to
 * its table column, and from there a state picks the entry. Edits work in place and leave the
 * derived symbol set alone; of the functions here, only a full reset also rebuilds it.
 */
#include "machine/store.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace tmsim {

const CharSet& symbolChars() {
  static const CharSet chars = [] {
    CharSet set;
    for (char c : std::string_view("#*+-0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ_")) set.set(static_cast<uint8_t>(c));
    return set;
  }();
  return chars;
}

SlotMap readSlots(const MachineStore& store) {
  SlotMap slots;
  slots.fill(NO_SLOT);
  // Runs downwards so that the lowest slot is written last and wins: a character in slots 2 and 5
  // maps to 2.
  for (int slot = SYMBOL_COUNT - 1; slot >= 0; --slot) slots[store.Alphabet[slot]] = static_cast<uint8_t>(slot);
  return slots;
}

StateSet reachableStates(const MachineStore& store) {
  const SlotMap slots = readSlots(store);
  StateSet reached;
  std::vector<int> todo{0};
  reached.set(0);
  while (!todo.empty()) {
    const int state = todo.back();
    todo.pop_back();
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      if (slots[store.Alphabet[slot]] != slot) continue;
      const TableEntry& e = store.entry(slot, state);
      // A Next of 100 or more has no bit in the set, and `test` would throw on it, so the range
      // check comes first.
      if (!e.defined() || e.Next >= STATE_COUNT || reached.test(e.Next)) continue;
      // Marked when pushed, not when popped: each state enters the list once, so cycles in the
      // table still end.
      reached.set(e.Next);
      todo.push_back(e.Next);
    }
  }
  return reached;
}

void clearEntry(TableEntry& entry) { entry = TableEntry{NO_SYMBOL, 0, NO_ENTRY}; }

void rebuildSymbolSet(MachineStore& store) {
  store.SymbolSet.reset();
  for (uint8_t symbol : store.Alphabet) store.SymbolSet.set(symbol);
  // Free slots hold the space, which the loop above has just added.
  store.SymbolSet.reset(NO_SYMBOL);
}

void resetMachine(MachineStore& store) {
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    store.Alphabet[slot] = NO_SYMBOL;
    for (int state = 0; state < STATE_COUNT; ++state) clearEntry(store.entry(slot, state));
  }
  store.Tape.fill(NO_SYMBOL);
  store.TapeBackup.fill(NO_SYMBOL);
  store.StartPosition = 0;
  rebuildSymbolSet(store);
}

void renameSymbol(MachineStore& store, int slot, uint8_t symbol) {
  const uint8_t old = store.Alphabet[slot];
  for (auto& column : store.TuringTable) {
    for (TableEntry& e : column) {
      if (e.Write == old) e.Write = symbol;
    }
  }
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    if (store.Tape[cell] == old) store.Tape[cell] = symbol;
  }
  store.Alphabet[slot] = symbol;
}

void deleteSymbol(MachineStore& store, int slot) {
  const uint8_t old = store.Alphabet[slot];
  for (int k = 0; k < SYMBOL_COUNT; ++k) {
    for (int state = 0; state < STATE_COUNT; ++state) {
      TableEntry& e = store.entry(k, state);
      // An entry in another column loses its Next and Move too, so a step that reads it ends with
      // EntryMissing.
      if (k == slot || e.Write == old) clearEntry(e);
    }
  }
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    if (store.Tape[cell] == old) store.Tape[cell] = NO_SYMBOL;
  }
  store.Alphabet[slot] = NO_SYMBOL;
}

namespace {

// Eight cells from `cell` on as one word: a run of blanks is passed over a
// word at a time (a grading run asks this of every tape it ends with).
uint64_t eightCells(const TapeCells& tape, int cell) {
  uint64_t word;
  std::memcpy(&word, tape.data() + (cell - 1), sizeof word);
  return word;
}

// The multiplication copies the byte into all eight places without a carry: 0x20 gives
// 0x2020202020202020. With equal bytes, byte order does not matter.
uint64_t eightOf(uint8_t symbol) { return 0x0101010101010101u * symbol; }

}  // namespace

int firstUsedCell(const TapeCells& tape, uint8_t blank, int last) {
  // With `last` 999 and only blanks, blocks of 64 lead to cell 961, words to 993, and 993 to 999
  // are read singly, so nothing past `last` is looked at.
  int cell = 1;
  while (cell + 63 <= last && sixtyFourOf(tape, cell, blank)) cell += 64;
  while (cell + 7 <= last && eightCells(tape, cell) == eightOf(blank)) cell += 8;
  for (; cell <= last; ++cell) {
    if (tape[cell] != blank) return cell;
  }
  return 0;
}

int lastUsedCell(const TapeCells& tape, uint8_t blank) {
  // The mirror image: on a blank tape, 15 blocks lead from 1000 to 40 and five words to 0.
  int cell = TAPE_CELLS;
  while (cell >= 64 && sixtyFourOf(tape, cell - 63, blank)) cell -= 64;
  while (cell >= 8 && eightCells(tape, cell - 7) == eightOf(blank)) cell -= 8;
  for (; cell >= 1; --cell) {
    if (tape[cell] != blank) return cell;
  }
  return 0;
}

void findStartPosition(MachineStore& store) {
  // Not up to cell 1000: a symbol there alone leaves the start at BLANK_TAPE_START,
  // and the "Stelle" of files saved so relies on it.
  const int first = firstUsedCell(store.Tape, store.blank(), TAPE_CELLS - 1);
  store.StartPosition = first != 0 ? static_cast<int16_t>(first) : BLANK_TAPE_START;
}

}  // namespace tmsim
