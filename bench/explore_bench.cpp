// The explorer on counters of about 10^6, 10^9 and 10^12 steps, driven by keys
// on a headless console: the time of End, of G to random steps and of a step
// back from there, and the peak memory against the explorer's budget.
// Usage: tmsim_explore_bench [JUMPS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "editor/explore_screen.h"
#include "machines.h"

namespace {

using namespace tmsim;
using Clock = std::chrono::steady_clock;

// The high-water mark of the process's resident memory, in kilobytes on Linux. It never falls, so
// a difference of two readings shows only growth past the earlier peak.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The member order matters: the console is built on the backend and the explorer on the console,
// and destruction runs in reverse.
struct Keyboard {
  HeadlessBackend backend;
  Console console{backend};
  std::unique_ptr<Explorer> explorer;

  // Milliseconds for one pass on `codes`.
  double press(const std::vector<int>& codes) {
    // The keys are queued before the clock starts, so the time covers the pass alone.
    backend.type(codes);
    const auto begun = Clock::now();
    explorer->pass();
    return std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
  }
};

// Step 120 becomes 'g', '1', '2', '0', Enter.
std::vector<int> goKeys(uint64_t step) {
  std::vector<int> codes{'g'};
  for (char c : std::to_string(step)) codes.push_back(c);
  codes.push_back(CODE_ENTER);
  return codes;
}

// text() sorts the times in place and needs at least one. With an even count it takes the upper
// middle: of 20 times, the eleventh.
struct Times {
  std::vector<double> ms;
  void add(double t) { ms.push_back(t); }
  std::string text() {
    std::sort(ms.begin(), ms.end());
    char line[96];
    std::snprintf(line, sizeof line, "median %8.3f ms, max %8.3f ms", ms[ms.size() / 2], ms.back());
    return line;
  }
};

void measure(int bits, int jumps, std::mt19937_64& rng) {
  // Declared before the keyboard, so that the program outlives the explorer built on it.
  auto program = std::make_unique<MachineStore>();
  test::counterMachine(*program, bits);
  Keyboard k;
  ExploreSetup setup;
  setup.maxSteps = 0;
  k.explorer = std::make_unique<Explorer>(k.console, *program, RunPosition{0, test::COUNTER_FIRST_DIGIT, 0}, setup);
  Times firstJumps, jumps2, backs, backAtEnd;
  // Before the end is known, a jump goes where no one has been yet.
  const uint64_t guess = (uint64_t{1} << bits) * 4 - 2;
  // Targets stay below half the estimate: for 18 bits it is 1048574, so they run from 0 to 524286.
  for (int i = 0; i < 3; ++i) firstJumps.add(k.press(goKeys(rng() % (guess / 2))));
  const double end = k.press({0, SCAN_END});
  // Read right after End, while the explorer still stands where that key took it; the random jumps
  // below take their range from it.
  const uint64_t last = k.explorer->history().step();
  // These presses add up, each starting where the one before stopped.
  for (int i = 0; i < 5; ++i) backAtEnd.add(k.press({0, SCAN_LEFT}));
  for (int i = 0; i < jumps; ++i) {
    jumps2.add(k.press(goKeys(rng() % last)));
    backs.add(k.press({0, SCAN_LEFT}));
  }
  std::printf("explore: %2d-bit counter, %14llu steps: End %9.1f ms; %zu checkpoints, %llu steps apart at least\n",
              bits, static_cast<unsigned long long>(last), end, k.explorer->history().checkpoints(),
              static_cast<unsigned long long>(k.explorer->history().spacing()));
  std::printf("explore:   G before End        %s\n", firstJumps.text().c_str());
  std::printf("explore:   G to a random step  %s\n", jumps2.text().c_str());
  std::printf("explore:   a step back there   %s\n", backs.text().c_str());
  std::printf("explore:   a step back at End  %s\n", backAtEnd.text().c_str());
  std::printf("explore:   history %.1f MB, memo peak %.1f MB\n", k.explorer->history().bytes() / 1048576.0,
              macroMemoPeakBytes() / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number gives 0 and is raised to 1, so the jump times are never empty.
  const int jumps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  setMacroMemoCapBytes(EXPLORE_MEMO_BYTES);
  const long before = peakKilobytes();
  std::mt19937_64 rng(29);
  for (int bits : {18, 28, 38}) measure(bits, jumps, rng);
  const long peak = peakKilobytes();
  // Shifted from bytes to kilobytes, to compare with the peak.
  const long budget = static_cast<long>((EXPLORE_MEMO_BYTES + HistoryLimits{}.checkpointBytes) >> 10);
  std::printf("explore: peak memory %ld MB, %ld MB above the %ld MB before the first explorer (budget %ld MB)\n",
              peak >> 10, (peak - before) >> 10, before >> 10, budget >> 10);
  // Growth beyond the budget fails the run through its exit status; the times do not affect it.
  return peak - before <= budget ? 0 : 1;
}
