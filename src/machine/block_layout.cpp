#include "machine/block_layout.h"

#include <algorithm>

namespace tmsim {

BlockLayout::BlockLayout(const MachineStore& store) {
  // Those on the tape at the start (a snapshot of any step may go back
  // there) and those that the entries of states the run can reach write.
  CharSet seen;
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) seen.set(store.Tape[cell]);
  const SlotMap slots = readSlots(store);
  const StateSet reached = reachableStates(store);
  for (int state = 0; state < STATE_COUNT; ++state) {
    if (!reached.test(static_cast<size_t>(state))) continue;
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      if (slots[store.Alphabet[static_cast<size_t>(slot)]] == slot) seen.set(store.entry(slot, state).Write);
    }
  }
  if (seen.count() > MAX_CODES) return;
  usable = true;
  int codes = 0;
  for (int ch = 0; ch < 256; ++ch) {
    if (!seen.test(static_cast<size_t>(ch))) continue;
    codeOf[static_cast<size_t>(ch)] = static_cast<uint8_t>(codes);
    byteOf[static_cast<size_t>(codes++)] = static_cast<uint8_t>(ch);
  }
  while ((1 << bits) < codes) ++bits;
  size = std::min(32, 64 / bits);
}

namespace {

// How often the sampled head crossed the borders of blocks of `size` shifted
// by `shift`, and how close to a border it came at least.
std::pair<uint64_t, int> bordersCrossed(const BlockLayout& l, int shift) {
  uint64_t crossed = 0;
  for (int cell = l.size - shift; cell < TAPE_CELLS; cell += l.size) crossed += l.crossings[static_cast<size_t>(cell)];
  int room = l.size;
  for (int cell = 1; cell < TAPE_CELLS; ++cell) {
    if (l.crossings[static_cast<size_t>(cell)] == 0) continue;
    const int d = (cell + shift) % l.size;
    room = std::min(room, std::min(d, l.size - d));
  }
  return {crossed, room};
}

}  // namespace

// Of the shifts the head crossed least, the one farthest from where it went,
// so that its stays in a block last.
void BlockLayout::place() {
  int shift = 0;
  uint64_t best = UINT64_MAX;
  int bestRoom = -1;
  for (int s = 0; s < size; ++s) {
    const auto [crossed, room] = bordersCrossed(*this, s);
    if (crossed < best || (crossed == best && room > bestRoom)) {
      best = crossed;
      bestRoom = room;
      shift = s;
    }
  }
  blocks = (TAPE_CELLS - 1 + shift) / size + 1;
  first.assign(static_cast<size_t>(blocks), 0);
  last.assign(static_cast<size_t>(blocks), 0);
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    const auto block = static_cast<size_t>((cell - 1 + shift) / size);
    blockOf[static_cast<size_t>(cell)] = static_cast<int16_t>(block);
    if (first[block] == 0) first[block] = static_cast<int16_t>(cell);
    last[block] = static_cast<int16_t>(cell);
  }
  placed = true;
  ++generation;
}

}  // namespace tmsim
