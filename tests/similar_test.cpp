// Copies among random machines: a renumbered copy is distance 0, a light edit
// stays close, and independent machines are never taken for copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "course/similar.h"
#include "machines.h"

namespace tmsim {
namespace {

using namespace course;
using namespace test;

// The same machine with its states 1.. moved to random numbers and its
// symbols other than the blank given other characters.
MachineStore renumbered(const MachineStore& s, int states, std::mt19937& rng) {
  std::vector<int> to(STATE_COUNT - 1);
  std::iota(to.begin(), to.end(), 1);
  std::shuffle(to.begin(), to.end(), rng);
  const auto state = [&](int q) { return q == 0 ? 0 : to[static_cast<size_t>(q - 1)]; };
  const std::string from = "_1AB", into = "_XYZ";
  const auto symbol = [&](uint8_t c) { return static_cast<uint8_t>(into[from.find(static_cast<char>(c))]); };
  MachineStore copy =
      blankStore(into.substr(0, static_cast<size_t>(std::count_if(s.Alphabet.begin(), s.Alphabet.end(),
                                                                  [](uint8_t c) { return c != NO_SYMBOL; }))));
  for (int slot = 0; slot < SYMBOL_COUNT && s.Alphabet[static_cast<size_t>(slot)] != NO_SYMBOL; ++slot) {
    for (int q = 0; q < states; ++q) {
      TableEntry e = s.entry(slot, q);
      if (!e.defined()) continue;
      e.Write = symbol(e.Write);
      e.Next = static_cast<uint8_t>(state(e.Next));
      copy.entry(slot, state(q)) = e;
    }
  }
  return copy;
}

TEST(Similar, FindsEveryRenumberedCopyAndNoOtherPairAtDistanceZero) {
  std::mt19937 rng(300);
  std::uniform_int_distribution<int> states(5, 10), symbols(3, 4);
  std::vector<CanonicalTable> tables;
  for (int i = 0; i < 150; ++i) {
    const int n = states(rng);
    const MachineStore original = randomProgram(rng, n, symbols(rng), 40);
    tables.push_back(canonicalTable(original));
    tables.push_back(canonicalTable(renumbered(original, n, rng)));
  }
  size_t copies = 0;
  for (const SimilarPair& p : rankPairs(tables)) {
    if (p.distance != 0) break;
    ASSERT_EQ(p.a % 2, 0u) << p.a << " " << p.b;
    ASSERT_EQ(p.b, p.a + 1) << "two independent machines at distance 0";
    ++copies;
  }
  EXPECT_EQ(copies, tables.size() / 2);
}

TEST(Similar, ALightEditStaysClose) {
  std::mt19937 rng(301);
  for (int i = 0; i < 100; ++i) {
    const MachineStore original = randomProgram(rng, 6, 3, 40, 0);
    MachineStore edited = renumbered(original, 6, rng);
    // Another move in one entry: the walk that numbers states does not follow moves.
    for (int q = 0; q < STATE_COUNT; ++q) {
      TableEntry& e = edited.entry(1, q);
      if (!e.defined()) continue;
      e.Move = e.Move == 'L' ? 'R' : 'L';
      break;
    }
    EXPECT_EQ(tableDistance(canonicalTable(original), canonicalTable(edited)), 1);
  }
}

}  // namespace
}  // namespace tmsim
