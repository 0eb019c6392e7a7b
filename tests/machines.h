// Small machines shared by the run tests and the benchmarks.
#pragma once

#include <string>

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

// A shift register with feedback (LFSR) over `bits` cells from cell 2, which
// hold 1 then 0s; the cell `tap` places right of the first is marked ('a' and
// 'b' for 0 and 1). Each round reads the first bit and xors the tap's into it
// on the way right, then shifts the register left on the way back, the xor
// coming in at the right end: 2 × bits + 2 steps, back in state 0 on cell 2.
// With x^bits + x^tap + 1 primitive (20 and 3, 17 and 3) the run is one
// cycle of (2^bits - 1) rounds from step 0: 44 million steps for 20 bits.
inline void lfsrMachine(MachineStore& store, int bits = 20, int tap = 3) {
  const std::string alphabet = "_01ab";
  resetMachine(store);
  for (size_t slot = 0; slot < alphabet.size(); ++slot) store.Alphabet[slot] = static_cast<uint8_t>(alphabet[slot]);
  rebuildSymbolSet(store);
  store.Tape.fill('_');
  for (int cell = 2; cell < 2 + bits; ++cell) store.Tape[cell] = '0';
  store.Tape[2] = '1';
  store.Tape[2 + tap] = 'a';
  store.StartPosition = 2;
  auto put = [&](int slot, int state, char write, int next, char move) {
    store.entry(slot, state) =
        TableEntry{static_cast<uint8_t>(write), static_cast<uint8_t>(next), static_cast<uint8_t>(move)};
  };
  // State 0 reads the first bit; 1 and 2 carry the xor so far to the right end.
  put(1, 0, '0', 1, 'R');
  put(2, 0, '1', 2, 'R');
  for (int x = 0; x < 2; ++x) {
    put(1, 1 + x, '0', 1 + x, 'R');
    put(2, 1 + x, '1', 1 + x, 'R');
    put(3, 1 + x, 'a', 1 + x, 'R');
    put(4, 1 + x, 'b', 2 - x, 'R');
    put(0, 1 + x, '_', 3 + x, 'L');
  }
  // States 3 and 4 carry a bit to the left: each cell takes the one right of it.
  for (int c = 0; c < 2; ++c) {
    const char plain = c == 0 ? '0' : '1', marked = c == 0 ? 'a' : 'b';
    put(1, 3 + c, plain, 3, 'L');
    put(2, 3 + c, plain, 4, 'L');
    put(3, 3 + c, marked, 3, 'L');
    put(4, 3 + c, marked, 4, 'L');
    put(0, 3 + c, '_', 0, 'R');
  }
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
