// The bare step loop in WebAssembly, for make bench-web: how fast the machine
// itself runs in the browser, apart from screen, keys and Asyncify. Prints the
// best of a few runs on the binary counter of BITS digits (the page's query).
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "machine/step.h"
#include "machines.h"

EM_JS(int, tmsim_bench_bits, (), { return Number(new URLSearchParams(location.search).get('bits') || 24); });

namespace {

using namespace tmsim;

// A call of its own per run: V8 swaps in optimised code only between calls, so
// the loop must not live in main.
__attribute__((noinline)) long countSteps(MachineStore& store) {
  Stepper stepper(store);
  RunPosition pos{0, test::COUNTER_FIRST_DIGIT, 0};
  long steps = 1;
  while (stepper.step(pos) == StepEnd::None) ++steps;
  return steps;
}

}  // namespace

int main() {
  const int bits = tmsim_bench_bits();
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    MachineStore store;
    test::counterMachine(store, bits);
    const auto start = std::chrono::steady_clock::now();
    const long steps = countSteps(store);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, static_cast<double>(steps) / seconds);
  }
  std::printf("bare-rate %.0f\n", best);
}
