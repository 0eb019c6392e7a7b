// The memo of block steps: for a block's content, the state and side the head
// came in by and the kind of block, what running inside the block until the
// head leaves it gives. Open addressing in a table of a power of two; all
// memos of the process share one cap on their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tmsim {

// A stay in a block shorter than this is as quick to step as to look up:
// such stays are not learnt, and auto leaves block steps that give fewer.
inline constexpr uint64_t MIN_STEPS_PER_MOVE = 8;

// The end blocks are shorter and end at the tape's ends: their own keys.
enum class BlockKind : uint8_t { Inner, First, Last };

struct BlockKey {
  uint64_t content = 0;  // the block's cells, packed
  uint8_t state = 0;
  bool fromRight = false;  // the head came in by the block's last cell
  BlockKind kind = BlockKind::Inner;

  // Both from all four fields: a field left out of one would let two keys
  // that differ meet in a probe chain and pass for each other.
  friend bool operator==(const BlockKey&, const BlockKey&) = default;
  static uint64_t hashOf(const BlockKey& key);
};

// Where the head went and what it left behind.
struct BlockStep {
  uint64_t after = 0;  // the block's cells when the head left
  uint64_t steps = 0;  // never 0: it marks a free place in the table
  uint8_t nextState = 0;
  bool toRight = false;
  int16_t low = 0, high = 0;  // the strip's clamp, relative to the block's first cell
};

class BlockMemo {
 public:
  using Hash = uint64_t (*)(const BlockKey&);
  // `hash` and `firstPlaces` (a power of two) are there for the tests, to
  // make probe chains meet.
  explicit BlockMemo(Hash hash = &BlockKey::hashOf, size_t firstPlaces = 4096);
  ~BlockMemo();
  BlockMemo(const BlockMemo&) = delete;
  BlockMemo& operator=(const BlockMemo&) = delete;

  const BlockStep* find(const BlockKey& key) const;
  // Within the cap: a table that cannot grow starts afresh, one that cannot
  // be made at all stays empty.
  void insert(const BlockKey& key, const BlockStep& step);
  void clear();
  size_t entries() const { return entries_; }

 private:
  struct Place {
    BlockKey key;
    BlockStep step;
  };
  size_t home(const BlockKey& key) const { return static_cast<size_t>(hash_(key)) & (table_.size() - 1); }
  bool grow();
  void put(const Place& place);

  Hash hash_;
  size_t firstPlaces_;
  std::vector<Place> table_;
  size_t entries_ = 0;
  uint64_t reserved_ = 0;
};

// The memo's bytes: all memos of the process share one cap; the peak is the
// most they held at once, the used bytes what they hold now.
uint64_t macroMemoPeakBytes();
uint64_t macroMemoUsedBytes();
uint64_t macroMemoCapBytes();
void setMacroMemoCapBytes(uint64_t bytes);

}  // namespace tmsim
