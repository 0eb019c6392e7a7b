#include "machine/block_memo.h"

#include <algorithm>
#include <atomic>

namespace tmsim {
namespace {

// 128 MB: the long counters need a few MB; what passes this is a run whose
// blocks never come back, where a memo does not pay anyway.
std::atomic<uint64_t> memoCap{uint64_t{128} << 20}, memoUsed{0}, memoPeak{0};

bool reserveMemo(uint64_t bytes) {
  uint64_t used = memoUsed.load();
  do {
    if (used + bytes > memoCap.load()) return false;
  } while (!memoUsed.compare_exchange_weak(used, used + bytes));
  const uint64_t now = used + bytes;
  uint64_t peak = memoPeak.load();
  while (now > peak && !memoPeak.compare_exchange_weak(peak, now)) {
  }
  return true;
}

}  // namespace

uint64_t BlockKey::hashOf(const BlockKey& key) {
  const uint64_t rest = uint64_t{key.state} << 3 | uint64_t{key.fromRight} << 2 | static_cast<uint64_t>(key.kind);
  uint64_t h = key.content * 0x9E3779B97F4A7C15u ^ rest * 0xC2B2AE3D27D4EB4Fu;
  return h ^ h >> 29;
}

uint64_t macroMemoPeakBytes() { return memoPeak.load(); }
uint64_t macroMemoUsedBytes() { return memoUsed.load(); }
uint64_t macroMemoCapBytes() { return memoCap.load(); }
void setMacroMemoCapBytes(uint64_t bytes) { memoCap.store(bytes); }

BlockMemo::BlockMemo(Hash hash, size_t firstPlaces) : hash_(hash), firstPlaces_(firstPlaces) {}

BlockMemo::~BlockMemo() { memoUsed -= reserved_; }

const BlockStep* BlockMemo::find(const BlockKey& key) const {
  if (table_.empty()) return nullptr;
  for (size_t i = home(key);; i = (i + 1) & (table_.size() - 1)) {
    const Place& p = table_[i];
    if (p.step.steps == 0) return nullptr;
    if (p.key == key) return &p.step;
  }
}

void BlockMemo::clear() {
  std::fill(table_.begin(), table_.end(), Place{});
  entries_ = 0;
}

// The new table is reserved while the old one is still held: both count
// against the cap until the old one is gone.
bool BlockMemo::grow() {
  const size_t places = table_.empty() ? firstPlaces_ : table_.size() * 2;
  const uint64_t bytes = places * sizeof(Place);
  if (!reserveMemo(bytes)) return false;
  std::vector<Place> old(places);
  old.swap(table_);
  entries_ = 0;
  for (const Place& p : old) {
    if (p.step.steps != 0) put(p);
  }
  memoUsed -= reserved_;
  reserved_ = bytes;
  return true;
}

void BlockMemo::put(const Place& place) {
  size_t i = home(place.key);
  while (table_[i].step.steps != 0) i = (i + 1) & (table_.size() - 1);
  table_[i] = place;
  ++entries_;
}

void BlockMemo::insert(const BlockKey& key, const BlockStep& step) {
  // At most half full, so that a probe chain stays short and ends.
  if ((entries_ + 1) * 2 > table_.size() && !grow()) {
    if (table_.empty()) return;
    clear();
  }
  put(Place{key, step});
}

}  // namespace tmsim
