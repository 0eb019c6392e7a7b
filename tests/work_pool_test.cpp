// The pool behind check's -j: every task once, whatever the counts, failures
// passed on, and a pool that takes the next batch after either.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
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

// Ranges cover every task once, none empty, however they are cut.
TEST(WorkPool, RangesCoverEveryTaskOnce) {
  const struct {
    size_t count;
    unsigned jobs;
  } cases[] = {{0, 4}, {1, 4}, {17, 8}, {100, 2}, {1000, 0}, {1000, 1}, {5000, 16}, {64, 3}};
  for (int round = 0; round < 20; ++round) {
    for (const auto& c : cases) {
      std::vector<std::atomic<int>> ran(c.count);
      std::atomic<int> empty{0};
      forEachRange(c.count, c.jobs, [&](size_t from, size_t to) {
        if (from >= to) ++empty;
        for (size_t i = from; i < to; ++i) ++ran[i];
      });
      EXPECT_EQ(empty.load(), 0) << c.count << " " << c.jobs;
      for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(ran[i].load(), 1) << c.count << " " << c.jobs << " " << i;
    }
  }
}

// Batch after batch with a pause between, long enough for the threads to
// sleep: each batch still wakes them and completes.
TEST(WorkPool, BatchesAfterThreadsSleptComplete) {
  for (int batch = 0; batch < 5; ++batch) {
    std::atomic<size_t> sum{0};
    forEachRange(4000, 4, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) sum += i;
    });
    EXPECT_EQ(sum.load(), size_t{4000} * 3999 / 2) << batch;
    std::this_thread::sleep_for(std::chrono::milliseconds(batch % 2 == 0 ? 5 : 0));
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
