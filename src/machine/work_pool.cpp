#include "machine/work_pool.h"

#include <algorithm>
#include <atomic>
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

// Each thread should get at least this many tasks: fewer would wait longer
// for the thread to wake than they take.
constexpr size_t TASKS_PER_THREAD = 16;

// One batch at a time: its tasks are handed out in chunks, so that short
// tasks do not wait on each other for the next index.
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

  void run(size_t count, unsigned jobs, const std::function<void(size_t)>& task) {
    const std::lock_guard caller(callerMutex_);
    {
      const std::lock_guard lock(mutex_);
      while (threads_.size() + 1 < jobs) threads_.emplace_back([this] { serve(); });
      task_ = &task;
      count_ = count;
      next_ = 0;
      chunk_ = std::max<size_t>(1, count / (size_t{jobs} * 8));
      helpers_ = jobs - 1;
      failure_ = nullptr;
      ++batch_;
    }
    wake_.notify_all();
    work();
    // Every task is handed out: threads that have not joined yet need not.
    std::unique_lock lock(mutex_);
    helpers_ = 0;
    done_.wait(lock, [this] { return working_ == 0; });
    task_ = nullptr;
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void serve() {
    insideTask = true;
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || (batch_ != seen && helpers_ > 0 && task_ != nullptr); });
        if (stopping_) return;
        seen = batch_;
        --helpers_;
        ++working_;
      }
      work();
      const std::lock_guard lock(mutex_);
      if (--working_ == 0) done_.notify_all();
    }
  }

  void work() {
    const bool wasInside = insideTask;
    insideTask = true;
    try {
      for (size_t from = next_.fetch_add(chunk_); from < count_; from = next_.fetch_add(chunk_)) {
        for (size_t i = from; i < std::min(count_, from + chunk_); ++i) (*task_)(i);
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      next_ = count_;
    }
    insideTask = wasInside;
  }

  std::mutex callerMutex_, mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0, chunk_ = 1;
  std::atomic<size_t> next_{0};
  unsigned helpers_ = 0, working_ = 0;
  uint64_t batch_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void forEachParallel(size_t count, unsigned jobs, const std::function<void(size_t)>& task) {
  if (jobs == 0) jobs = idleCores();
  jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(1, count / TASKS_PER_THREAD)));
  if (jobs <= 1 || insideTask) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  static Pool pool;
  lastJobs = jobs;
  pool.run(count, jobs, task);
}

}  // namespace tmsim
