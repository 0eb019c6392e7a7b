// Fast run against the bare step loop, on the same long program, in one run.
// The last line printed is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "machine/program_file.h"
#include "editor/run_screen.h"
#include "machine/step.h"
#include "machines.h"

namespace {

using namespace tmsim;

long counterSteps(int bits = test::COUNTER_BITS) {
  MachineStore store;
  test::counterMachine(store, bits);
  Stepper stepper(store);
  RunPosition pos{0, test::COUNTER_FIRST_DIGIT, 0};
  long steps = 1;
  while (stepper.step(pos) == StepEnd::None) ++steps;
  return steps;
}

const long STEPS = counterSteps();

void BareStepLoop(benchmark::State& state) {
  MachineStore store;
  for (auto _ : state) {
    state.PauseTiming();
    test::counterMachine(store);
    state.ResumeTiming();
    Stepper stepper(store);
    RunPosition pos{0, test::COUNTER_FIRST_DIGIT, 0};
    while (stepper.step(pos) == StepEnd::None) {
    }
    benchmark::DoNotOptimize(pos);
  }
  state.SetItemsProcessed(state.iterations() * STEPS);
}

// Through runMachine on the headless console with the program's own timing:
// Space starts fast mode, then no key is waiting until the final Enter.
void FastRun(benchmark::State& state) {
  MachineStore store;
  for (auto _ : state) {
    state.PauseTiming();
    test::counterMachine(store);
    HeadlessBackend backend;
    backend.type({' '});
    backend.hold();
    backend.type({13});
    Console console(backend);
    EditorState editor;
    editor.headCell = test::COUNTER_FIRST_DIGIT;
    state.ResumeTiming();
    runMachine(console, store, editor);
  }
  state.SetItemsProcessed(state.iterations() * STEPS);
}

BENCHMARK(BareStepLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FastRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Without colours, so that the ratio line is a clean last line.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
  }
};

// For the end-to-end benchmark: the counter as a program file, and the bare
// loop's speed on it.
int counterTools(int argc, char** argv) {
  const int bits = argc > 3 ? std::atoi(argv[3]) : test::COUNTER_BITS;
  MachineStore store;
  test::counterMachine(store, bits);
  if (std::strcmp(argv[1], "--counter-file") == 0) {
    if (!saveProgram(store, argv[2])) return 1;
    std::printf("%ld\n", counterSteps(bits));
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  Stepper stepper(store);
  RunPosition pos{0, test::COUNTER_FIRST_DIGIT, 0};
  long steps = 1;
  while (stepper.step(pos) == StepEnd::None) ++steps;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f\n", static_cast<double>(steps) / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && (std::strcmp(argv[1], "--counter-file") == 0 || std::strcmp(argv[1], "--bare-rate") == 0)) {
    return counterTools(argc, argv);
  }
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double fast = reporter.rates["FastRun/min_time:2.000"];
  const double bare = reporter.rates["BareStepLoop/min_time:2.000"];
  std::printf("fast-run/bare-step ratio: %.2f (fast run %.0f steps/s, bare step loop %.0f steps/s)\n",
              bare > 0 ? fast / bare : 0.0, fast, bare);
  benchmark::Shutdown();
}
