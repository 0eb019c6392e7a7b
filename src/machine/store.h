// The machine program and its input: alphabet, transition table, tape, backup,
// start position and the symbol set derived from the alphabet.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace tmsim {

inline constexpr int SYMBOL_COUNT = 21;
inline constexpr int STATE_COUNT = 100;
inline constexpr int TAPE_CELLS = 1000;
inline constexpr uint8_t NO_SYMBOL = ' ';
inline constexpr uint8_t NO_ENTRY = '-';
inline constexpr uint8_t MOVE_LEFT = 'L';
inline constexpr uint8_t MOVE_RIGHT = 'R';
inline constexpr uint8_t MOVE_NONE = 'N';

using CharSet = std::bitset<256>;

// The characters that can become alphabet symbols: # * + - 0..9 = A..Z _
const CharSet& symbolChars();

struct TableEntry {
  uint8_t Write = NO_SYMBOL;
  uint8_t Next = 0;
  uint8_t Move = NO_ENTRY;
  // An entry with the no-entry mark may still hold a Write and a Next.
  bool defined() const { return Move != NO_ENTRY; }
  friend bool operator==(const TableEntry&, const TableEntry&) = default;
};

// Cells 1..TAPE_CELLS; there is no cell 0.
class TapeCells {
 public:
  uint8_t& operator[](int cell) { return cells_[static_cast<size_t>(cell - 1)]; }
  uint8_t operator[](int cell) const { return cells_[static_cast<size_t>(cell - 1)]; }
  static bool holds(int cell) { return cell >= 1 && cell <= TAPE_CELLS; }
  void fill(uint8_t symbol) { cells_.fill(symbol); }
  // Cell 1 first, all TAPE_CELLS of them in a row.
  const uint8_t* data() const { return cells_.data(); }
  friend bool operator==(const TapeCells&, const TapeCells&) = default;

 private:
  std::array<uint8_t, TAPE_CELLS> cells_{};
};

// Whether the 64 cells from `cell` on all hold `symbol`: a tape is mostly
// blank, and this loop becomes a few vector instructions.
inline bool sixtyFourOf(const TapeCells& tape, int cell, uint8_t symbol) {
  const uint8_t* cells = tape.data() + (cell - 1);
  uint8_t differ = 0;
  for (int i = 0; i < 64; ++i) differ |= static_cast<uint8_t>(cells[i] ^ symbol);
  return differ == 0;
}

// The first (last) cell in 1..`last` that does not hold `blank`; 0 when all do.
int firstUsedCell(const TapeCells& tape, uint8_t blank, int last = TAPE_CELLS);
int lastUsedCell(const TapeCells& tape, uint8_t blank);

struct MachineStore {
  std::array<uint8_t, SYMBOL_COUNT> Alphabet{};
  // Indexed by symbol slot, then by state.
  std::array<std::array<TableEntry, STATE_COUNT>, SYMBOL_COUNT> TuringTable{};
  TapeCells Tape;
  TapeCells TapeBackup;
  int16_t StartPosition = 0;
  CharSet SymbolSet;

  TableEntry& entry(int slot, int state) { return TuringTable[static_cast<size_t>(slot)][static_cast<size_t>(state)]; }
  const TableEntry& entry(int slot, int state) const {
    return TuringTable[static_cast<size_t>(slot)][static_cast<size_t>(state)];
  }
  bool isSymbol(uint8_t ch) const { return SymbolSet.test(ch); }
  // The tape's blank: the symbol of slot 0 (a space while slot 0 is free).
  uint8_t blank() const { return Alphabet[0]; }
};

// The slot a step reads each character through: the lowest slot that holds it,
// NO_SLOT for a character no slot holds. Entries of a later slot with the same
// character are never taken.
inline constexpr uint8_t NO_SLOT = 0xFF;
using SlotMap = std::array<uint8_t, 256>;
SlotMap readSlots(const MachineStore& store);

// The states a run from state 0 can be in: state 0 and every Next of a defined
// entry that a reachable state reads through its slot.
using StateSet = std::bitset<STATE_COUNT>;
StateSet reachableStates(const MachineStore& store);

void clearEntry(TableEntry& entry);
void rebuildSymbolSet(MachineStore& store);
void resetMachine(MachineStore& store);

// Gives slot `slot` the symbol `symbol`, carrying the change into every Write
// field and every tape cell that held the old symbol.
void renameSymbol(MachineStore& store, int slot, uint8_t symbol);
// Empties slot `slot`: its column, every entry that writes its symbol, and its
// cells on the tape are cleared.
void deleteSymbol(MachineStore& store, int slot);
// Where a blank tape starts: its head then stands in the middle of the strip.
inline constexpr int16_t BLANK_TAPE_START = 40;

// The first cell that does not hold the blank becomes the start position; on a
// blank tape, BLANK_TAPE_START.
void findStartPosition(MachineStore& store);

}  // namespace tmsim
