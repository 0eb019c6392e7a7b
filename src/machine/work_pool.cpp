#include "machine/work_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tmsim {
namespace {

thread_local bool insideTask = false;
// The threads the last batch ran on: part of the load the system reports.
std::atomic<unsigned> lastJobs{1};

// The cores that no other process keeps busy, by the one-minute load less
// this pool's own threads, at least one: on a loaded machine more threads
// only wait for cores, and a light job then takes longer than on one.
unsigned idleCores() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  double load = 0;
  if (getloadavg(&load, 1) != 1) return cores;
  const double others = std::max(0.0, load - lastJobs.load());
  const auto busy = static_cast<unsigned>(std::min<double>(cores, std::lround(others)));
  return std::max(1u, cores - busy);
}

// After a batch a thread waits this long for the next before it sleeps:
// grading hands out one batch a file, a few dozen microseconds apart, and
// waking a sleeping thread takes about as long as a small batch.
constexpr auto SPIN_FOR = std::chrono::microseconds(200);
// Spinning that long, it yields the core between looks: on a busy machine
// another process gets it.
constexpr int LOOKS_BEFORE_YIELD = 64;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins on `done` for SPIN_FOR; whether it came true meanwhile.
template <typename Done>
bool spinUntil(const Done& done) {
  const auto until = std::chrono::steady_clock::now() + SPIN_FOR;
  for (int look = 1;; ++look) {
    if (done()) return true;
    if (look % LOOKS_BEFORE_YIELD == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    } else {
      pause();
    }
  }
}

// One batch at a time, its tasks handed out in ranges that shrink as the
// batch goes on: large ones first, so that threads seldom come back for
// more, small ones last, so that none waits long for the others.
class Pool {
 public:
  ~Pool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run(size_t count, unsigned jobs, const RangeTask& task) {
    const std::lock_guard caller(callerMutex_);
    while (threads_.size() + 1 < jobs) threads_.emplace_back([this] { serve(); });
    task_ = &task;
    count_ = count;
    jobs_ = jobs;
    next_.store(0);
    failure_ = nullptr;
    // Published last: a thread reads the batch only after taking a place.
    places_.store(jobs - 1);
    batch_.fetch_add(1);
    if (sleeping_.load() > 0) {
      const std::lock_guard lock(mutex_);
      wake_.notify_all();
    }
    work();
    // Every range is handed out: threads that have not taken a place need not.
    places_.store(0);
    if (!spinUntil([this] { return working_.load() == 0; })) {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [this] { return working_.load() == 0; });
    }
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void serve() {
    insideTask = true;
    uint64_t seen = 0;
    for (;;) {
      if (!spinUntil([&] { return batch_.load() != seen || stopping_.load(); })) {
        std::unique_lock lock(mutex_);
        sleeping_.fetch_add(1);
        wake_.wait(lock, [&] { return batch_.load() != seen || stopping_.load(); });
        sleeping_.fetch_sub(1);
      }
      if (stopping_.load()) return;
      seen = batch_.load();
      // Counted as working before it takes a place, so that the caller,
      // once it sees none working, knows none will start.
      working_.fetch_add(1);
      if (takePlace()) work();
      if (working_.fetch_sub(1) == 1) {
        const std::lock_guard lock(mutex_);
        done_.notify_all();
      }
    }
  }

  bool takePlace() {
    unsigned free = places_.load();
    while (free > 0) {
      if (places_.compare_exchange_weak(free, free - 1)) return true;
    }
    return false;
  }

  // The next range, [from, to); empty when all are handed out.
  bool nextRange(size_t& from, size_t& to) {
    size_t at = next_.load();
    for (;;) {
      if (at >= count_) return false;
      const size_t size = std::max<size_t>(1, (count_ - at) / (size_t{jobs_} * 4));
      if (next_.compare_exchange_weak(at, at + size)) {
        from = at;
        to = at + size;
        return true;
      }
    }
  }

  void work() {
    const bool wasInside = insideTask;
    insideTask = true;
    try {
      size_t from = 0, to = 0;
      while (nextRange(from, to)) (*task_)(from, to);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      next_.store(count_);
    }
    insideTask = wasInside;
  }

  std::mutex callerMutex_, mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const RangeTask* task_ = nullptr;
  size_t count_ = 0;
  unsigned jobs_ = 1;
  std::atomic<size_t> next_{0};
  std::atomic<unsigned> places_{0}, working_{0}, sleeping_{0};
  std::atomic<uint64_t> batch_{0};
  std::atomic<bool> stopping_{false};
  std::exception_ptr failure_;
};

}  // namespace

unsigned poolThreads(unsigned jobs) { return jobs == 0 ? idleCores() : jobs; }

// Fewer tasks than `perThread` a thread would wait longer for the thread to
// wake than they take.
void forEachRange(size_t count, unsigned jobs, const RangeTask& task, size_t perThread) {
  jobs = poolThreads(jobs);
  jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(1, count / std::max<size_t>(1, perThread))));
  if (jobs <= 1 || insideTask) {
    if (count > 0) task(0, count);
    return;
  }
  static Pool pool;
  lastJobs = jobs;
  pool.run(count, jobs, task);
}

void forEachParallel(size_t count, unsigned jobs, const std::function<void(size_t)>& task, size_t perThread) {
  forEachRange(
      count, jobs,
      [&task](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) task(i);
      },
      perThread);
}

}  // namespace tmsim
