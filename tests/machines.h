// Small machines shared by the run tests and the benchmarks.
#pragma once

#include "machine/store.h"

namespace tmsim::test {

inline constexpr int COUNTER_BITS = 24;
inline constexpr int COUNTER_FIRST_DIGIT = 2;

// A binary counter over `bits` digits in cells 2 and up, all 0 at first. State
// 0 runs right to the end of the number, state 1 carries to the left; when the
// carry reaches the blank in cell 1 the run ends on the missing entry, with
// every digit 0 again. 24 bits take about 67 million steps. Starts, like a
// program the editor made, at its first digit.
inline void counterMachine(MachineStore& store, int bits = COUNTER_BITS) {
  resetMachine(store);
  store.Alphabet[0] = '_';
  store.Alphabet[1] = '0';
  store.Alphabet[2] = '1';
  rebuildSymbolSet(store);
  store.Tape.fill('_');
  for (int cell = COUNTER_FIRST_DIGIT; cell < COUNTER_FIRST_DIGIT + bits; ++cell) store.Tape[cell] = '0';
  store.StartPosition = COUNTER_FIRST_DIGIT;
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    for (int state = 0; state < STATE_COUNT; ++state) store.entry(slot, state).Write = '_';
  }
  store.entry(1, 0) = TableEntry{'0', 0, 'R'};
  store.entry(2, 0) = TableEntry{'1', 0, 'R'};
  store.entry(0, 0) = TableEntry{'_', 1, 'L'};
  store.entry(2, 1) = TableEntry{'0', 1, 'L'};
  store.entry(1, 1) = TableEntry{'1', 0, 'R'};
}

// The counter with a wall far to its right: each increment runs out over the
// blanks to the wall and back, so that almost every step crosses a long run
// of equal cells in one state.
inline void sweepingCounterMachine(MachineStore& store, int bits, int16_t wall = TAPE_CELLS - 1) {
  counterMachine(store, bits);
  store.Alphabet[3] = '#';
  rebuildSymbolSet(store);
  store.Tape[wall] = '#';
  store.entry(0, 0) = TableEntry{'_', 0, 'R'};
  store.entry(3, 0) = TableEntry{'#', 2, 'L'};
  store.entry(0, 2) = TableEntry{'_', 2, 'L'};
  store.entry(2, 2) = TableEntry{'0', 1, 'L'};
  store.entry(1, 2) = TableEntry{'1', 0, 'R'};
}

}  // namespace tmsim::test

#include <random>
#include <string>
#include <vector>

namespace tmsim::test {

// A store as a hostile file can leave it: any bytes in alphabet, Write and Move,
// Next up to 255, any start position.
inline MachineStore randomStore(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255), pct(0, 99), state(0, 120);
  const std::string symbols = " _01AB#x";
  auto symbol = [&] {
    return pct(rng) < 90 ? static_cast<uint8_t>(symbols[static_cast<size_t>(pct(rng)) % symbols.size()])
                         : static_cast<uint8_t>(byte(rng));
  };
  MachineStore store;
  resetMachine(store);
  for (uint8_t& a : store.Alphabet) a = pct(rng) < 40 ? symbol() : NO_SYMBOL;
  rebuildSymbolSet(store);
  const std::string moves = "LRN-LRNLRNQ";
  for (auto& column : store.TuringTable) {
    for (TableEntry& e : column) {
      e.Write = symbol();
      e.Next = static_cast<uint8_t>(pct(rng) < 90 ? state(rng) : byte(rng));
      e.Move = static_cast<uint8_t>(moves[static_cast<size_t>(pct(rng)) % moves.size()]);
    }
  }
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) store.Tape[cell] = symbol();
  store.StartPosition = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng));
  return store;
}

// No entries, the alphabet given, its slot-0 symbol in every cell.
inline MachineStore blankStore(const std::string& alphabet) {
  MachineStore store;
  resetMachine(store);
  for (size_t slot = 0; slot < alphabet.size(); ++slot) store.Alphabet[slot] = static_cast<uint8_t>(alphabet[slot]);
  rebuildSymbolSet(store);
  store.Tape.fill(store.blank());
  return store;
}

// One entry of a hand-made machine: slot, state and what it holds.
struct Entry {
  int slot, state;
  TableEntry e;
};

// A blank store with `alphabet` and `entries`, the rest empty.
inline MachineStore machineOf(const std::string& alphabet, const std::vector<Entry>& entries) {
  MachineStore store = blankStore(alphabet);
  for (const Entry& x : entries) store.entry(x.slot, x.state) = x.e;
  return store;
}

// Every entry defined (some missing), mostly moving: runs that go on, repeat,
// sweep and end, as student programs do.
inline MachineStore randomProgram(std::mt19937& rng, int states, int symbols, int16_t start, int missingPercent = 3) {
  std::uniform_int_distribution<int> pct(0, 99), state(0, states - 1), symbol(0, symbols - 1);
  const std::string alphabet = std::string("_1AB").substr(0, static_cast<size_t>(symbols));
  MachineStore store = blankStore(alphabet);
  for (int q = 0; q < states; ++q) {
    for (int s = 0; s < symbols; ++s) {
      if (pct(rng) < missingPercent) continue;
      const int m = pct(rng);
      store.entry(s, q) =
          TableEntry{static_cast<uint8_t>(alphabet[static_cast<size_t>(symbol(rng))]), static_cast<uint8_t>(state(rng)),
                     static_cast<uint8_t>(m < 47   ? 'L'
                                          : m < 94 ? 'R'
                                                   : 'N')};
    }
  }
  store.StartPosition = start;
  return store;
}

}  // namespace tmsim::test
