// The memo of block steps when probe chains meet: each key finds its own step,
// and the memo keeps within its cap while it grows.
#include <gtest/gtest.h>

#include <vector>

#include "machine/block_memo.h"

namespace tmsim {
namespace {

// Every key at the same place: the keys' own comparison is all that tells them apart.
uint64_t oneHome(const BlockKey&) { return 0; }

// A key and, for each of its fields, one that differs only there.
const std::vector<BlockKey>& keysDifferingInOneField() {
  static const std::vector<BlockKey> keys = {
      {0x1234, 7, false, BlockKind::Inner}, {0x1235, 7, false, BlockKind::Inner}, {0x1234, 8, false, BlockKind::Inner},
      {0x1234, 7, true, BlockKind::Inner},  {0x1234, 7, false, BlockKind::First}, {0x1234, 7, false, BlockKind::Last},
  };
  return keys;
}

BlockStep stepFor(size_t i) {
  return BlockStep{i * 10, i + 1, static_cast<uint8_t>(i), i % 2 == 1, static_cast<int16_t>(-i), 0};
}

TEST(BlockMemo, KeysThatShareAProbeChainFindTheirOwnSteps) {
  const auto& keys = keysDifferingInOneField();
  // Each order: a later key must not be taken for an earlier one, nor the reverse.
  for (bool reversed : {false, true}) {
    BlockMemo memo(oneHome, 16);
    for (size_t n = 0; n < keys.size(); ++n) {
      const size_t i = reversed ? keys.size() - 1 - n : n;
      memo.insert(keys[i], stepFor(i));
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      const BlockStep* found = memo.find(keys[i]);
      ASSERT_NE(found, nullptr) << "key " << i;
      EXPECT_EQ(found->steps, stepFor(i).steps) << "key " << i << (reversed ? " reversed" : "");
    }
    EXPECT_EQ(memo.find(BlockKey{0x1234, 9, true, BlockKind::Last}), nullptr);
  }
}

// The same keys with the real hash in a table that starts at two places and
// grows through every size: what was learnt survives the moves.
TEST(BlockMemo, GrowingKeepsEveryStep) {
  BlockMemo memo(&BlockKey::hashOf, 2);
  std::vector<BlockKey> keys = keysDifferingInOneField();
  for (uint64_t c = 0; c < 500; ++c) keys.push_back(BlockKey{c << 20, static_cast<uint8_t>(c % 100), c % 3 == 0});
  for (size_t i = 0; i < keys.size(); ++i) memo.insert(keys[i], stepFor(i));
  EXPECT_EQ(memo.entries(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const BlockStep* found = memo.find(keys[i]);
    ASSERT_NE(found, nullptr) << "key " << i;
    EXPECT_EQ(found->steps, stepFor(i).steps) << "key " << i;
  }
}

// Caps that let the table grow once, or not at all: the bytes held, the new
// table and the old one while it is moved, never pass the cap, and a memo
// that cannot grow starts afresh and still answers for what it holds.
TEST(BlockMemo, NeverHoldsMoreThanItsCap) {
  const uint64_t cap = macroMemoCapBytes();
  for (uint64_t small : {uint64_t{0}, uint64_t{5'000}, uint64_t{20'000}, uint64_t{100'000}}) {
    setMacroMemoCapBytes(small);
    {
      BlockMemo memo(&BlockKey::hashOf, 32);
      for (uint64_t c = 0; c < 5'000; ++c) {
        memo.insert(BlockKey{c, 1, false}, BlockStep{c, 1 + c});
        EXPECT_LE(macroMemoUsedBytes(), small) << small;
        const BlockStep* found = memo.find(BlockKey{c, 1, false});
        if (small > 0) {
          ASSERT_NE(found, nullptr) << small << " " << c;
          EXPECT_EQ(found->steps, 1 + c);
        }
      }
    }
    EXPECT_EQ(macroMemoUsedBytes(), 0u);
  }
  setMacroMemoCapBytes(cap);
}

}  // namespace
}  // namespace tmsim
