// The pool behind check's -j: every task once, whatever the counts, failures
// passed on, and a pool that takes the next batch after either.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "machine/work_pool.h"

namespace tmsim {
namespace {

TEST(WorkPool, RunsEveryTaskOnce) {
  const struct {
    size_t count;
    unsigned jobs;
  } cases[] = {{0, 4}, {1, 4}, {3, 8}, {100, 2}, {1000, 0}, {1000, 1}, {5000, 16}, {7, 3}};
  for (int round = 0; round < 20; ++round) {
    for (const auto& c : cases) {
      std::vector<std::atomic<int>> ran(c.count);
      forEachParallel(c.count, c.jobs, [&](size_t i) { ++ran[i]; });
      for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(ran[i].load(), 1) << c.count << " " << c.jobs << " " << i;
    }
  }
}

TEST(WorkPool, AFailureIsThrownAndThePoolGoesOn) {
  EXPECT_THROW(forEachParallel(500, 4,
                               [](size_t i) {
                                 if (i == 123) throw std::runtime_error("task");
                               }),
               std::runtime_error);
  std::atomic<size_t> sum{0};
  forEachParallel(100, 4, [&](size_t i) { sum += i; });
  EXPECT_EQ(sum.load(), 4950u);
}

// A task that asks for the pool again gets its tasks run in place.
TEST(WorkPool, NestedCallsRunInPlace) {
  std::atomic<int> inner{0};
  forEachParallel(200, 4, [&](size_t) { forEachParallel(100, 4, [&](size_t) { ++inner; }); });
  EXPECT_EQ(inner.load(), 20'000);
}

}  // namespace
}  // namespace tmsim
