#include "course/class_grading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>

#include "course/program_input.h"
#include "machine/work_pool.h"

namespace tmsim::course {
namespace {

// Files side by side, one a thread, pay where a file's runs are too few to
// share among the threads. At most this many runs' results wait at once.
constexpr size_t RESULTS_WAITING = 200'000;
// From this many files a thread on, side by side wins however long the runs:
// the threads that finish first wait for the last files a short while only.
// With fewer, the first file, graded one after the other, decides.
constexpr size_t FILES_A_THREAD = 8;

// How many files to grade side by side; 0: one after the other. A file of
// another simulator says so as it is read, which must come in file order.
size_t sideBySide(const Plan& plan, const std::vector<std::string>& files, unsigned threads) {
  const size_t window = std::min(size_t{threads} * 16, RESULTS_WAITING / std::max<size_t>(1, plan.count()));
  if (threads <= 1 || window < size_t{threads} * 2 || files.size() < size_t{threads} * 2) return 0;
  const bool foreign =
      std::any_of(files.begin(), files.end(), [](const auto& f) { return foreignFormat(f).has_value(); });
  return foreign ? 0 : window;
}

struct Graded {
  FileVerdict verdict;
  std::string warnings;
  std::exception_ptr failure;
};

// Files graded side by side go out in file order: whichever thread finishes
// the next file in line hands it on, with every finished one after it, while
// the other threads go on grading; nothing after a failed hand-on goes out.
class InFileOrder {
 public:
  InFileOrder(size_t n, std::function<void(size_t, Graded&)> hand)
      : slots_(n), ready_(std::make_unique<std::atomic<bool>[]>(n)), hand_(std::move(hand)) {}

  void finished(size_t k, Graded graded) {
    slots_[k] = std::move(graded);
    ready_[k].store(true, std::memory_order_release);
    // A thread that finds the lock taken leaves its file to the holder, which
    // looks again after it lets go.
    while (nextReady()) {
      std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
      if (!lock.owns_lock()) return;
      while (nextReady()) {
        const size_t i = next_.load(std::memory_order_relaxed);
        Graded g = std::move(slots_[i]);
        try {
          hand_(i, g);
        } catch (...) {
          stopped_.store(true);
          throw;
        }
        next_.store(i + 1, std::memory_order_release);
      }
    }
  }

 private:
  bool nextReady() const {
    const size_t i = next_.load(std::memory_order_acquire);
    return !stopped_.load() && i < slots_.size() && ready_[i].load(std::memory_order_acquire);
  }

  std::vector<Graded> slots_;
  std::unique_ptr<std::atomic<bool>[]> ready_;
  std::function<void(size_t, Graded&)> hand_;
  std::mutex mutex_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stopped_{false};
};

// Side by side, a window of files at a time on every thread, from file `from` on.
void gradeSideBySide(const Plan& plan, const std::vector<std::string>& files, size_t from, size_t window,
                     unsigned threads, std::ostream& err, const ResultSink& sink,
                     const std::function<void(const std::string&, const FileVerdict&)>& done) {
  // The failures a report may name, and nothing of the passes.
  const ResultSink kept;
  for (; from < files.size(); from += window) {
    const size_t n = std::min(window, files.size() - from);
    InFileOrder order(n, [&](size_t k, Graded& g) {
      err << g.warnings;
      if (g.failure) std::rethrow_exception(g.failure);
      done(files[from + k], g.verdict);
    });
    forEachParallel(
        n, threads,
        [&](size_t k) {
          Graded g;
          std::ostringstream e;
          try {
            g.verdict = sink.everyResult ? gradeFile(plan, files[from + k], 1, e)
                                         : gradeFile(plan, files[from + k], 1, e, kept);
          } catch (...) {
            g.failure = std::current_exception();
          }
          g.warnings = e.str();
          order.finished(k, std::move(g));
        },
        1);
  }
}

}  // namespace

// One after the other, each of the others would take about the first one's
// wall time; side by side, they go in rounds of one a thread, each round as
// long as a file's runs on one thread.
bool sideBySidePays(size_t files, unsigned threads, double firstWall, double firstRuns) {
  if (files <= 1 || threads <= 1) return false;
  const double rest = static_cast<double>(files - 1);
  return std::ceil(rest / threads) * firstRuns < rest * firstWall;
}

void gradeFiles(const Plan& plan, const std::vector<std::string>& files, unsigned jobs, std::ostream& err,
                const ResultSink& sink, const std::function<void(const std::string&, const FileVerdict&)>& done) {
  const unsigned threads = poolThreads(jobs);
  const size_t window = sideBySide(plan, files, threads);
  const auto oneAfterTheOther = [&](size_t from) {
    // Each file takes the cores the load leaves it then.
    for (size_t i = from; i < files.size(); ++i) done(files[i], gradeFile(plan, files[i], jobs, err, sink));
  };
  if (window == 0) return oneAfterTheOther(0);
  if (files.size() >= size_t{threads} * FILES_A_THREAD) {
    return gradeSideBySide(plan, files, 0, window, threads, err, sink, done);
  }
  // The first one after the other, timed: it tells how the others go.
  const auto start = std::chrono::steady_clock::now();
  const FileVerdict first = gradeFile(plan, files[0], threads, err, sink);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done(files[0], first);
  if (sideBySidePays(files.size(), threads, wall, first.runSeconds)) {
    return gradeSideBySide(plan, files, 1, window, threads, err, sink, done);
  }
  oneAfterTheOther(1);
}

}  // namespace tmsim::course
