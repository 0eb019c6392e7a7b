// The tape in blocks for block steps: which characters can stand on it and
// their codes, where the blocks' borders lie, and a block's cells packed into
// one word.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/block_memo.h"
#include "machine/store.h"

namespace tmsim {

// At most 16 characters, 4 bits a cell: a block of 16 cells still fills a
// word; more characters would leave blocks too short to pay.
inline constexpr int MAX_CODES = 16;
// A block never shrinks below this: shorter ones are left too often to pay.
inline constexpr int SMALLEST_BLOCK = 4;

struct BlockLayout {
  bool usable = false;  // few enough characters to pack
  std::array<uint8_t, 256> codeOf{};
  std::array<uint8_t, MAX_CODES> byteOf{};
  int bits = 1, size = 32, blocks = 0;
  bool placed = false;
  uint64_t generation = 0;  // bumped at each placement
  std::array<int16_t, TAPE_CELLS + 2> blockOf{};
  std::vector<int16_t> first, last;
  // Where the head crossed while sampled: between cell c and c + 1.
  std::array<uint32_t, TAPE_CELLS + 1> crossings{};

  // Codes for every character that can stand on the tape of a run of `store`.
  explicit BlockLayout(const MachineStore& store);

  // The borders where the sampled head crossed least.
  void place();
  BlockKind kind(int block) const {
    return block == 0 ? BlockKind::First : block == blocks - 1 ? BlockKind::Last : BlockKind::Inner;
  }
  uint64_t pack(const TapeCells& tape, int block) const {
    uint64_t content = 0;
    for (int cell = last[static_cast<size_t>(block)]; cell >= first[static_cast<size_t>(block)]; --cell) {
      content = content << bits | codeOf[tape[cell]];
    }
    return content;
  }
  void unpack(uint64_t content, uint8_t* cells, int count) const {
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    for (int i = 0; i < count; ++i, content >>= bits) cells[i] = byteOf[content & mask];
  }
  void unpack(TapeCells& tape, int block, uint64_t content) const {
    const int from = first[static_cast<size_t>(block)];
    unpack(content, &tape[from], last[static_cast<size_t>(block)] - from + 1);
  }
};

// What the runs of one run share: its blocks and the memo of their steps,
// which holds steps of the current placement only.
struct BlockShared {
  BlockLayout layout;
  BlockMemo memo;

  explicit BlockShared(const MachineStore& store) : layout(store) {}
  void place() {
    layout.place();
    memo.clear();
  }
};

}  // namespace tmsim
