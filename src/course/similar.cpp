#include "course/similar.h"

#include <algorithm>
#include <deque>

namespace tmsim::course {
namespace {

constexpr int UNSET = -1;

// Numbers states and symbols as a breadth-first walk from state 0 meets them.
class Canonizer {
 public:
  explicit Canonizer(const MachineStore& store) : store_(store), slots_(readSlots(store)) {
    stateOf_.fill(UNSET);
    symbolOf_.fill(UNSET);
    symbolOf_[store.blank()] = nextSymbol_++;
  }

  // States no run from state 0 reaches have no order a renumbering keeps,
  // and never act: they are left out.
  CanonicalTable run() {
    visit(0);
    CanonicalTable t;
    t.entries = entries_;
    t.states = nextState_;
    return t;
  }

 private:
  bool live(int slot) const { return slots_[store_.Alphabet[static_cast<size_t>(slot)]] == slot; }
  int number(std::array<int, 256>& of, int& next, uint8_t value) {
    if (of[value] == UNSET) of[value] = next++;
    return of[value];
  }

  // The slots of a state: those whose symbols are numbered, in that order,
  // then the rest in slot order.
  std::vector<int> slotOrder() const {
    std::vector<int> order;
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      if (live(slot)) order.push_back(slot);
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
      const int a = symbolOf_[store_.Alphabet[static_cast<size_t>(x)]];
      const int b = symbolOf_[store_.Alphabet[static_cast<size_t>(y)]];
      return (a == UNSET ? SYMBOL_COUNT + 256 : a) < (b == UNSET ? SYMBOL_COUNT + 256 : b);
    });
    return order;
  }

  void visit(int start) {
    std::deque<int> queue{start};
    number(stateOf_, nextState_, static_cast<uint8_t>(start));
    while (!queue.empty()) {
      const int q = queue.front();
      queue.pop_front();
      for (const int slot : slotOrder()) {
        const TableEntry& e = store_.entry(slot, q);
        if (!e.defined()) continue;
        const int read = number(symbolOf_, nextSymbol_, store_.Alphabet[static_cast<size_t>(slot)]);
        // A character no slot holds is no symbol to number: it stays itself.
        const int write = slots_[e.Write] == NO_SLOT ? 256 + e.Write : number(symbolOf_, nextSymbol_, e.Write);
        int next = e.Next;
        if (e.Next < STATE_COUNT) {
          if (stateOf_[e.Next] == UNSET) queue.push_back(e.Next);
          next = number(stateOf_, nextState_, e.Next);
        } else {
          next += STATE_COUNT;  // a state beyond the table stays itself
        }
        const auto at = static_cast<size_t>(stateOf_[static_cast<size_t>(q)] * SYMBOL_COUNT + read);
        entries_[at] = uint64_t{1} << 48 | uint64_t{e.Move} << 32 | static_cast<uint64_t>(next) << 16 |
                       static_cast<uint64_t>(write);
      }
    }
  }

  const MachineStore& store_;
  SlotMap slots_;
  std::array<int, 256> stateOf_{}, symbolOf_{};
  int nextState_ = 0, nextSymbol_ = 0;
  std::array<uint64_t, STATE_COUNT * SYMBOL_COUNT> entries_{};
};

}  // namespace

CanonicalTable canonicalTable(const MachineStore& store) { return Canonizer(store).run(); }

int tableDistance(const CanonicalTable& a, const CanonicalTable& b) {
  const size_t end = static_cast<size_t>(std::max(a.states, b.states)) * SYMBOL_COUNT;
  int distance = 0;
  for (size_t i = 0; i < end; ++i) distance += a.entries[i] != b.entries[i];
  return distance;
}

std::vector<SimilarPair> rankPairs(const std::vector<CanonicalTable>& tables) {
  std::vector<SimilarPair> pairs;
  pairs.reserve(tables.size() * (tables.size() - std::min<size_t>(tables.size(), 1)) / 2);
  for (size_t a = 0; a < tables.size(); ++a) {
    for (size_t b = a + 1; b < tables.size(); ++b) pairs.push_back({a, b, tableDistance(tables[a], tables[b])});
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const SimilarPair& x, const SimilarPair& y) { return x.distance < y.distance; });
  return pairs;
}

}  // namespace tmsim::course
