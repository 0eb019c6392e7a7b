// The runs against the bare step loop, on the same long program, in one run:
// the fast run on the run screen, the headless run with and without the cycle
// check, and `check` over 1, 2 and all cores. The ratios are printed last.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "console/console.h"
#include "console/headless.h"
#include "editor/run_screen.h"
#include "machine/headless_run.h"
#include "machine/program_file.h"
#include "machine/step.h"
#include "machines.h"

namespace {

using namespace tmsim;

long counterSteps(int bits) {
  MachineStore store;
  test::counterMachine(store, bits);
  Stepper stepper(store);
  RunPosition pos{0, test::COUNTER_FIRST_DIGIT, 0};
  long steps = 1;
  while (stepper.step(pos) == StepEnd::None) ++steps;
  return steps;
}

long fullCounterSteps() {
  static const long steps = counterSteps(test::COUNTER_BITS);
  return steps;
}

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
  state.SetItemsProcessed(state.iterations() * fullCounterSteps());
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
  state.SetItemsProcessed(state.iterations() * fullCounterSteps());
}

// `tmsim run` without its printing; the argument switches the cycle check on.
void HeadlessRun(benchmark::State& state) {
  MachineStore store;
  test::counterMachine(store);
  for (auto _ : state) {
    const RunResult r = runHeadless(store, test::COUNTER_FIRST_DIGIT, RunLimits{0, state.range(0) != 0});
    benchmark::DoNotOptimize(r.steps);
  }
  state.SetItemsProcessed(state.iterations() * fullCounterSteps());
}

// 10 program files × 100 cases, each a 12-bit counter, through `tmsim check -j N`.
constexpr int CHECK_FILES = 10, CHECK_CASES = 100, CHECK_BITS = 12;

std::filesystem::path checkFixture() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tmsim-bench-XXXXXX").string();
    const std::filesystem::path d = mkdtemp(tmpl.data());
    MachineStore store;
    test::counterMachine(store, CHECK_BITS);
    for (int f = 0; f < CHECK_FILES; ++f) {
      if (!saveProgram(store, (d / ("p" + std::to_string(f))).string())) std::abort();
    }
    std::ofstream cases(d / "counter.cases");
    const std::string digits(CHECK_BITS, '0');
    for (int c = 0; c < CHECK_CASES; ++c) cases << "\"_" << digits << "\" \"" << digits << "\" missing-entry\n";
    return d;
  }();
  return dir;
}

void Check(benchmark::State& state) {
  const std::filesystem::path dir = checkFixture();
  cli::CheckOptions o;
  o.cases = (dir / "counter.cases").string();
  for (int f = 0; f < CHECK_FILES; ++f) o.files.push_back((dir / ("p" + std::to_string(f))).string());
  o.jobs = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    std::ostringstream out, err;
    if (cli::checkCommand(o, out, err) != 0) state.SkipWithError("a case failed");
  }
  state.SetItemsProcessed(state.iterations() * CHECK_FILES * CHECK_CASES);
}

const int CORES = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

BENCHMARK(BareStepLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FastRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(HeadlessRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// 1, 2, 4 and 8 cores, as far as there are, and all of them.
std::vector<int> checkCores() {
  std::vector<int> cores;
  for (int n : {1, 2, 4, 8}) {
    if (n < CORES) cores.push_back(n);
  }
  cores.push_back(CORES);
  return cores;
}

void checkArgs(benchmark::internal::Benchmark* b) {
  for (int n : checkCores()) b->Arg(n);
}
BENCHMARK(Check)->Apply(checkArgs)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Without colours, so that the ratio lines end the output cleanly.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter() : ConsoleReporter(OO_Tabular) {}
  // Items per second by function name and argument (-1 without one).
  std::map<std::pair<std::string, long>, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      const std::string& args = run.run_name.args;
      rates[{run.run_name.function_name, args.empty() ? -1 : std::atol(args.c_str())}] = it->second.value;
    }
  }
  double rate(const std::string& name, long arg = -1) const {
    auto it = rates.find({name, arg});
    return it == rates.end() ? 0.0 : it->second;
  }
};

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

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
  std::error_code ignored;
  std::filesystem::remove_all(checkFixture(), ignored);
  const double bare = reporter.rate("BareStepLoop");
  const double check1 = reporter.rate("Check", 1);
  std::printf("check: %.0f runs/s on 1 core", check1);
  for (int n : checkCores()) {
    if (n > 1) std::printf(", %d cores %.2f times that", n, ratio(reporter.rate("Check", n), check1));
  }
  std::printf("\n");
  std::printf("headless-run/bare-step ratio: %.2f without the cycle check, %.2f with it\n",
              ratio(reporter.rate("HeadlessRun", 0), bare), ratio(reporter.rate("HeadlessRun", 1), bare));
  std::printf("fast-run/bare-step ratio: %.2f (fast run %.0f steps/s, bare step loop %.0f steps/s)\n",
              ratio(reporter.rate("FastRun"), bare), reporter.rate("FastRun"), bare);
  benchmark::Shutdown();
}
