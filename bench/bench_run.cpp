// The runs against the bare step loop, on the same long program, in one run:
// the fast run on the run screen, the headless run with and without the cycle
// check, and `check` over 1, 2 and all cores; auto against direct on a set of
// counters and random programs; the fast run's speed and how long it goes
// without a look at the keys. The ratios are printed last, each a median with
// its spread and goal, then as JSON lines. --engines, --fast-runs and
// --grading print only theirs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "console/console.h"
#include "console/headless.h"
#include "course/grading.h"
#include "editor/run_screen.h"
#include "machine/headless_run.h"
#include "machine/program_file.h"
#include "machine/run_context.h"
#include "machine/step.h"
#include "machine/strip.h"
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
    Console console(backend, ConsoleTiming::live());
    EditorState editor;
    editor.headCell = test::COUNTER_FIRST_DIGIT;
    state.ResumeTiming();
    runMachine(console, store, editor);
  }
  state.SetItemsProcessed(state.iterations() * fullCounterSteps());
}

// `tmsim run` without its printing, step by step; the argument switches the
// cycle check on.
void HeadlessRun(benchmark::State& state) {
  MachineStore store;
  test::counterMachine(store);
  for (auto _ : state) {
    const RunResult r =
        runHeadless(store, test::COUNTER_FIRST_DIGIT, RunLimits{0, state.range(0) != 0, EngineChoice::Direct});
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

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The one-minute load, for figures that depend on it.
std::string loadText() {
  double load = 0;
  char text[32] = "?";
  if (getloadavg(&load, 1) == 1) std::snprintf(text, sizeof text, "%.1f", load);
  return text;
}

// Each ratio as a JSON line too, to $TMSIM_BENCH_JSON when set: name, value
// and goal (a bound: "<=" or ">="), so that a regression shows without
// reading prose.
struct Figure {
  std::string name;
  double value, low, high, goal;
  const char* bound;
};
std::vector<Figure>& figures() {
  static std::vector<Figure> all;
  return all;
}

// The median of `runs` measurements of `value`, and its spread.
struct Spread {
  double median, low, high;
};
Spread spreadOf(int runs, const std::function<double()>& value) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) v.push_back(value());
  std::sort(v.begin(), v.end());
  return Spread{v[v.size() / 2], v.front(), v.back()};
}

void figure(const std::string& name, Spread s, double goal, const char* bound, const std::string& what) {
  figures().push_back(Figure{name, s.median, s.low, s.high, goal, bound});
  std::printf("%s: %.2f (%.2f-%.2f), goal %s %.2f%s\n", name.c_str(), s.median, s.low, s.high, bound, goal,
              what.empty() ? "" : ("; " + what).c_str());
}

void writeFigures() {
  const char* path = std::getenv("TMSIM_BENCH_JSON");
  FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
  for (const Figure& f : figures()) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"name\": \"%s\", \"value\": %.4g, \"low\": %.4g, \"high\": %.4g, \"goal\": \"%s %g\"}\n",
                  f.name.c_str(), f.value, f.low, f.high, f.bound, f.goal);
    std::fputs(line, stdout);
    if (out != nullptr) std::fputs(line, out);
  }
  if (out != nullptr) std::fclose(out);
}

// Steps per second of `tmsim run` on a counter of `bits` digits.
double counterRate(int bits, EngineChoice engine, void (*make)(MachineStore&, int) = test::counterMachine) {
  MachineStore store;
  make(store, bits);
  uint64_t steps = 0;
  const double seconds = secondsOf([&] {
    steps = runHeadless(store, test::COUNTER_FIRST_DIGIT, RunLimits{0, true, engine}).steps;
  });
  return static_cast<double>(steps) / seconds;
}

void directRatios(const std::vector<MachineStore>& longOnes);

// The engines against the direct one in the same run: the long counters,
// the long ones among random programs, and random programs of every shape,
// where block steps must not cost.
void engineRatios() {
  const double direct24 = counterRate(24, EngineChoice::Direct);
  const double auto32 = counterRate(32, EngineChoice::Auto), auto40 = counterRate(40, EngineChoice::Auto);
  std::printf("auto/direct counter rate: n=32 %.0f times, n=40 %.0f times the direct rate on n=24 (%.3g steps/s)\n",
              ratio(auto32, direct24), ratio(auto40, direct24), direct24);
  // Where most block steps cross runs of equal blocks in one state.
  auto sweeping = [](MachineStore& store, int bits) { test::sweepingCounterMachine(store, bits); };
  const double sweepDirect = counterRate(12, EngineChoice::Direct, sweeping);
  const double sweepAuto = counterRate(20, EngineChoice::Auto, sweeping);
  std::printf("auto/direct sweeping counter rate: n=20 %.0f times the direct rate on n=12 (%.3g steps/s)\n",
              ratio(sweepAuto, sweepDirect), sweepDirect);

  std::mt19937 rng(20);
  std::vector<MachineStore> longOnes;
  for (int i = 0; i < 20'000; ++i) {
    MachineStore program = test::randomProgram(rng, 20, 2, 500, 0);
    // Most end or repeat early; only the long ones need the full search.
    if (runHeadless(program, 500, RunLimits{1'000'000, true, EngineChoice::Direct}).steps < 1'000'000) continue;
    if (runHeadless(program, 500, RunLimits{10'000'000, true, EngineChoice::Direct}).steps >= 1'000'000) {
      longOnes.push_back(std::move(program));
    }
  }
  // The best of three, as the short ones take milliseconds.
  auto runAll = [](const std::vector<MachineStore>& programs, EngineChoice engine) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      best =
          std::min(best, secondsOf([&] {
                     for (const MachineStore& p : programs) {
                       benchmark::DoNotOptimize(runHeadless(p, p.StartPosition, RunLimits{10'000'000, true, engine}));
                     }
                   }));
    }
    return best;
  };
  directRatios(longOnes);
  const double longDirect = runAll(longOnes, EngineChoice::Direct), longAuto = runAll(longOnes, EngineChoice::Auto);
  std::printf(
      "auto/direct speed on the %zu of 20000 random 20-state programs running 10^6 steps or more: %.2f "
      "(direct %.2f s, auto %.2f s)\n",
      longOnes.size(), ratio(longDirect, longAuto), longDirect, longAuto);

  std::printf("auto/direct time on 1000 random programs, 2 to 4 symbols:");
  for (int states : {5, 20, 100}) {
    std::vector<MachineStore> programs;
    std::uniform_int_distribution<int> symbols(2, 4), cell(1, TAPE_CELLS);
    for (int i = 0; i < 1000; ++i) {
      const int16_t start = static_cast<int16_t>(cell(rng));
      programs.push_back(test::randomProgram(rng, states, symbols(rng), start, 0));
    }
    const double direct = runAll(programs, EngineChoice::Direct), automatic = runAll(programs, EngineChoice::Auto);
    std::printf(" %d states %.2f (direct %.1f ms)", states, ratio(automatic, direct), direct * 1000);
  }
  std::printf("\nmacro memo peak: %.1f MB of %.0f MB\n", static_cast<double>(macroMemoPeakBytes()) / (1 << 20),
              static_cast<double>(macroMemoCapBytes()) / (1 << 20));
}

// The sets auto must never lose to direct on: counters that wrap (one long
// cycle from step 0), random programs of 5, 20 and 100 states, and chaotic
// ones between two walls; the 24-digit wrapping counter stands for a long
// cycle with nothing before it, the shift register of 20 cells (44 million
// steps) for one whose blocks change in ways a counter's do not.
MachineStore wrappingCounter(int bits) {
  MachineStore counter;
  test::counterMachine(counter, bits);
  counter.entry(0, 1) = TableEntry{'_', 0, 'R'};
  return counter;
}

// Between a '<' and a '>' 60 cells apart that throw the head back in.
MachineStore walledProgram(std::mt19937& rng) {
  MachineStore p = test::randomProgram(rng, 20, 3, 500, 0);
  p.Alphabet[3] = '<';
  p.Alphabet[4] = '>';
  rebuildSymbolSet(p);
  for (int q = 0; q < 20; ++q) {
    p.entry(3, q) = TableEntry{'<', static_cast<uint8_t>(q), 'R'};
    p.entry(4, q) = TableEntry{'>', static_cast<uint8_t>(q), 'L'};
  }
  p.Tape[470] = '<';
  p.Tape[530] = '>';
  return p;
}

struct EngineSet {
  std::string name;
  std::vector<MachineStore> programs;
  std::vector<uint64_t> limits;
};

std::vector<EngineSet> engineSets() {
  const std::vector<uint64_t> all = {1, 1000, 1'000'000, DEFAULT_MAX_STEPS, 0};
  const std::vector<uint64_t> bounded = {1, 1000, 1'000'000, DEFAULT_MAX_STEPS};
  std::vector<EngineSet> sets;
  sets.push_back({"wrap16", {wrappingCounter(16)}, all});
  sets.push_back({"wrap20", {wrappingCounter(20)}, all});
  sets.push_back({"wrap24", {wrappingCounter(24)}, {1'000'000, DEFAULT_MAX_STEPS, 0}});
  MachineStore lfsr;
  test::lfsrMachine(lfsr, 20);
  sets.push_back({"lfsr20", {lfsr}, all});
  std::mt19937 rng(26);
  for (int states : {5, 20, 100}) {
    EngineSet set{"random" + std::to_string(states), {}, bounded};
    std::uniform_int_distribution<int> symbols(2, 4), cell(1, TAPE_CELLS);
    for (int i = 0; i < 300; ++i) {
      set.programs.push_back(test::randomProgram(rng, states, symbols(rng), static_cast<int16_t>(cell(rng)), 0));
    }
    sets.push_back(std::move(set));
  }
  EngineSet walled{"walled", {}, bounded};
  for (int i = 0; i < 10; ++i) walled.programs.push_back(walledProgram(rng));
  sets.push_back(std::move(walled));
  return sets;
}

double setSeconds(const EngineSet& set, uint64_t limit, EngineChoice engine) {
  return secondsOf([&] {
    for (const MachineStore& p : set.programs) {
      benchmark::DoNotOptimize(runHeadless(p, p.StartPosition, RunLimits{limit, true, engine}));
    }
  });
}

void autoAgainstDirect(const std::string& only = "") {
  for (const EngineSet& set : engineSets()) {
    if (set.name.rfind(only, 0) != 0) continue;
    for (uint64_t limit : set.limits) {
      double direct = 0;
      const Spread s = spreadOf(3, [&] {
        direct = setSeconds(set, limit, EngineChoice::Direct);
        return ratio(setSeconds(set, limit, EngineChoice::Auto), direct);
      });
      char what[64];
      std::snprintf(what, sizeof what, "direct %.1f ms", direct * 1000);
      figure("auto/direct time " + set.name + " limit " + std::to_string(limit), s, 1.10, "<=", what);
    }
  }
}

// A counter whose last digit is the first cell of the second block of 32:
// forced block steps must place their borders elsewhere, as auto does.
void forcedMacro() {
  MachineStore counter;
  test::counterMachine(counter, 26);
  counter.Tape.fill('_');
  for (int cell = 8; cell <= 33; ++cell) counter.Tape[cell] = '0';
  counter.StartPosition = 8;
  auto seconds = [&](EngineChoice engine) {
    return secondsOf([&] { benchmark::DoNotOptimize(runHeadless(counter, 8, RunLimits{0, true, engine})); });
  };
  figure("macro/direct time counter with a lone last digit",
         spreadOf(3, [&] { return ratio(seconds(EngineChoice::Macro), seconds(EngineChoice::Direct)); }), 1.0,
         "<=", "");
}

// The editor's fast run of `program` on the headless console with the
// program's own timing, against the bare step loop on it.
double fastRunSeconds(const MachineStore& program) {
  MachineStore store = program;
  HeadlessBackend backend;
  backend.type({' '});
  backend.hold();
  backend.type({13});
  Console console(backend, ConsoleTiming::live());
  EditorState editor;
  editor.headCell = program.StartPosition;
  editor.tapeOffset = startOffset(program.StartPosition);
  return secondsOf([&] { runMachine(console, store, editor); });
}

// The longest stretch of a fast run without a look at the clock (and so at
// the keys, which the console polls every millisecond at a look), in ms.
double longestBlindMs(const MachineStore& program) {
  MachineStore store = program;
  HeadlessBackend backend;
  backend.type({' '});
  backend.hold();
  backend.type({13});
  ConsoleTiming timing = ConsoleTiming::live();
  std::chrono::nanoseconds last{}, longest{};
  timing.now = [&] {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    if (last.count() != 0) longest = std::max(longest, now - last);
    last = now;
    return now;
  };
  Console console(backend, timing);
  EditorState editor;
  editor.headCell = program.StartPosition;
  editor.tapeOffset = startOffset(program.StartPosition);
  runMachine(console, store, editor);
  return std::chrono::duration<double, std::milli>(longest).count();
}

double bareSeconds(const MachineStore& program, uint64_t& steps) {
  MachineStore store = program;
  return secondsOf([&] {
    Stepper stepper(store);
    RunPosition pos{0, program.StartPosition, 0};
    steps = 1;
    while (stepper.step(pos) == StepEnd::None) ++steps;
    benchmark::DoNotOptimize(pos);
  });
}

// A counter in base 17 over `digits` digits: more characters than block
// steps can pack, so auto stays with direct steps, and the fast run must
// keep the bare loop's speed. Ends on the blank left of the number.
MachineStore base17Counter(int digits) {
  const std::string symbols = "_0123456789ABCDEFG";
  MachineStore store = test::blankStore(symbols);
  for (int cell = 2; cell < 2 + digits; ++cell) store.Tape[cell] = '0';
  store.StartPosition = 2;
  for (int d = 1; d <= 17; ++d) {
    const auto digit = static_cast<uint8_t>(symbols[static_cast<size_t>(d)]);
    store.entry(d, 0) = TableEntry{digit, 0, 'R'};
    const bool carry = d == 17;
    const auto next = static_cast<uint8_t>(symbols[static_cast<size_t>(carry ? 1 : d + 1)]);
    store.entry(d, 1) = TableEntry{next, static_cast<uint8_t>(carry ? 1 : 0), static_cast<uint8_t>(carry ? 'L' : 'R')};
  }
  store.entry(0, 0) = TableEntry{'_', 1, 'L'};
  return store;
}

void fastRunRatios() {
  const MachineStore staysDirect = base17Counter(5);
  uint64_t steps = 0;
  bareSeconds(staysDirect, steps);
  figure("fast-run/bare-step speed, a base-17 counter that stays direct",
         spreadOf(5,
                  [&] {
                    const double bare = bareSeconds(staysDirect, steps);
                    return ratio(bare, fastRunSeconds(staysDirect));
                  }),
         0.95, ">=", std::to_string(steps) + " steps");
  MachineStore counter;
  test::counterMachine(counter, 26);
  bareSeconds(counter, steps);
  figure("fast-run/bare-step speed, 26-digit counter",
         spreadOf(3,
                  [&] {
                    const double bare = bareSeconds(counter, steps);
                    return ratio(bare, fastRunSeconds(counter));
                  }),
         0.95, ">=", std::to_string(steps) + " steps");
  test::counterMachine(counter, 32);
  figure("fast-run seconds, 32-digit counter", spreadOf(3, [&] { return fastRunSeconds(counter); }), 1.0, "<=", "");
  // Esc waits the escape delay, then at most this and a poll interval.
  figure("fast-run longest ms between looks at the keys, 32-digit counter",
         spreadOf(3, [&] { return longestBlindMs(counter); }), 16, "<=", "");
  figure("fast-run longest ms between looks at the keys, base-17 counter",
         spreadOf(3, [&] { return longestBlindMs(staysDirect); }), 16, "<=", "");
}

// The headless run with its cycle check against the bare loop, per step, on
// the long random programs that end by themselves.
void directRatios(const std::vector<MachineStore>& longOnes) {
  std::vector<MachineStore> ending;
  for (const MachineStore& p : longOnes) {
    const RunResult r = runHeadless(p, p.StartPosition, RunLimits{0, true, EngineChoice::Direct});
    if (r.outcome != RunOutcome::Cycle && r.outcome != RunOutcome::StepLimit) ending.push_back(p);
  }
  figure(
      "headless-run/bare-step speed with the cycle check, " + std::to_string(ending.size()) + " long random programs",
      spreadOf(
          3,
          [&] {
            double bare = 0, run = 0;
            uint64_t steps = 0;
            for (const MachineStore& p : ending) {
              bare += bareSeconds(p, steps);
              run += secondsOf([&] {
                benchmark::DoNotOptimize(runHeadless(p, p.StartPosition, RunLimits{0, true, EngineChoice::Direct}));
              });
            }
            return ratio(bare, run);
          }),
      0.9, ">=", "");
}

// Grading's own cost: a run of a short case through runTrial against the
// bare loop's time for its steps, and `check` over many small files.
constexpr int GRADE_BITS = 4;

// The best of five: on a machine busy with other work the others only add.
double bestOfFive(const std::function<double()>& seconds) {
  double best = seconds();
  for (int i = 1; i < 5; ++i) best = std::min(best, seconds());
  return best;
}

double bareSecondsPerStep() {
  MachineStore counter;
  test::counterMachine(counter, 16);
  uint64_t steps = 0;
  const double seconds = bestOfFive([&] { return bareSeconds(counter, steps); });
  return seconds / static_cast<double>(steps);
}

// Microseconds a run beyond its steps, over short words of the counter's
// probe, as gradeFile runs them.
double gradingOverheadUs() {
  MachineStore counter;
  test::counterMachine(counter, GRADE_BITS);
  const MachineStore probe = course::probeOf(counter);
  const std::vector<std::string> words = {"_0101", "_0011", "_1110", "_0000", "_0111", "_1000"};
  constexpr int RUNS = 20'000;
  const uint64_t probeId = RunContext::programId();
  uint64_t steps = 0;
  const double seconds = bestOfFive([&] {
    steps = 0;
    return secondsOf([&] {
      for (int i = 0; i < RUNS; ++i) {
        steps += course::runTrial(probe, words[static_cast<size_t>(i) % words.size()], 0, RunLimits{}, nullptr,
                                  &counter, probeId)
                     .steps;
      }
    });
  });
  const double stepSeconds = static_cast<double>(steps) * bareSecondsPerStep();
  return std::max(0.0, seconds - stepSeconds) / RUNS * 1e6;
}

// `files` copies of the counter in a folder of its own, with `cases` short
// cases (3 to 6 digits, each counted to its end) and the counter as the model.
struct GradeFixture {
  std::filesystem::path dir;
  std::vector<std::string> files;
  ~GradeFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

std::unique_ptr<GradeFixture> gradeFixture(int files, int cases) {
  auto f = std::make_unique<GradeFixture>();
  std::string tmpl = (std::filesystem::temp_directory_path() / "tmsim-grade-XXXXXX").string();
  f->dir = mkdtemp(tmpl.data());
  MachineStore store;
  test::counterMachine(store, GRADE_BITS);
  for (int i = 0; i < files; ++i) {
    f->files.push_back((f->dir / ("p" + std::to_string(i))).string());
    if (!saveProgram(store, f->files.back())) std::abort();
  }
  if (!saveProgram(store, (f->dir / "model").string())) std::abort();
  std::mt19937 rng(7);
  std::ofstream out(f->dir / "short.cases");
  for (int c = 0; c < cases; ++c) {
    const auto digits = static_cast<size_t>(3 + c % 4);
    std::string word;
    for (size_t d = 0; d < digits; ++d) word += static_cast<char>('0' + rng() % 2);
    out << "\"_" << word << "\" \"" << std::string(digits, '0') << "\" missing-entry\n";
  }
  return f;
}

double checkSeconds(const cli::CheckOptions& o) {
  return secondsOf([&] {
    std::ostringstream out, err;
    if (cli::checkCommand(o, out, err) != 0) std::abort();
  });
}

// The ratio of -j 1's time to `jobs`' on the same check, each the best of two.
Spread jobsSpeedUp(cli::CheckOptions o, unsigned jobs, int runs) {
  return spreadOf(runs, [&] {
    o.jobs = 1;
    const double one = std::min(checkSeconds(o), checkSeconds(o));
    o.jobs = jobs;
    return ratio(one, std::min(checkSeconds(o), checkSeconds(o)));
  });
}

void gradingFigures() {
  figure("grading overhead per run in us, beyond the steps of a short case", spreadOf(5, gradingOverheadUs), 0.5,
         "<=", "");
  {
    const auto f = gradeFixture(100, 1000);
    cli::CheckOptions o;
    o.files = f->files;
    o.cases = (f->dir / "short.cases").string();
    figure("check -j 8 speed-up, 100 files x 1000 short cases", jobsSpeedUp(o, 8, 3), 6, ">=", "load " + loadText());
    figure("check default -j against -j 1, 100 files x 1000 short cases", jobsSpeedUp(o, 0, 3), 0.9, ">=", "");
  }
  const auto f = gradeFixture(120, 0);
  cli::CheckOptions o;
  o.files = f->files;
  o.against = (f->dir / "model").string();
  o.inputs = "01";
  o.upTo = 10;
  figure("check default -j against -j 1, 120 files x 2047 words", jobsSpeedUp(o, 0, 3), 0.9,
         ">=", "load " + loadText());
}

// A chaotic program between two walls on which block steps do not pay: auto
// is back in direct steps after 20 and after 50 million. From its left wall,
// so that its file (whose input starts at the head) holds both walls.
MachineStore staysDirectWalled() {
  std::mt19937 rng(26);
  for (;;) {
    MachineStore p = walledProgram(rng);
    p.StartPosition = 470;
    auto direct = [&](uint64_t steps) {
      const RunResult r = runHeadless(p, p.StartPosition, RunLimits{steps, false, EngineChoice::Auto});
      return r.outcome == RunOutcome::StepLimit && r.engine == EngineChoice::Direct;
    };
    if (direct(20'000'000) && direct(50'000'000)) return p;
  }
}

// The bare step loop's speed on `store` from its start, in steps per second;
// over at most `limit` steps, for a run that does not end (the count is
// checked only then: the counter's figures are the loop's alone).
double bareRate(MachineStore store, uint64_t limit) {
  const auto start = std::chrono::steady_clock::now();
  Stepper stepper(store);
  RunPosition pos{0, store.StartPosition, 0};
  uint64_t steps = 1;
  if (limit == UINT64_MAX) {
    while (stepper.step(pos) == StepEnd::None) ++steps;
  } else {
    while (steps < limit && stepper.step(pos) == StepEnd::None) ++steps;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(steps) / seconds;
}

// For the end-to-end and the page's benchmarks: the counter or the walled
// program as a program file (with the counter's steps), and the bare loop's
// speed on either.
int benchTools(int argc, char** argv) {
  const std::string tool = argv[1];
  if (tool.find("-file") != std::string::npos && argc < 3) return 2;
  MachineStore store;
  if (tool.rfind("--walled", 0) == 0) {
    store = staysDirectWalled();
  } else {
    test::counterMachine(store, argc > 3 ? std::atoi(argv[3]) : test::COUNTER_BITS);
  }
  if (tool == "--counter-file" || tool == "--walled-file") {
    if (!saveProgram(store, argv[2])) return 1;
    if (tool == "--counter-file")
      std::printf("%ld\n", counterSteps(argc > 3 ? std::atoi(argv[3]) : test::COUNTER_BITS));
    return 0;
  }
  std::printf("%.0f\n", bareRate(store, tool == "--walled-bare-rate" ? 500'000'000 : UINT64_MAX));
  return 0;
}

}  // namespace

// Only the figures of the engines, without Google Benchmark's runs.
void engineFigures() {
  autoAgainstDirect();
  forcedMacro();
  fastRunRatios();
}

int main(int argc, char** argv) {
  // Line by line, so that a long bench shows how far it got.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (const char* tool : {"--counter-file", "--bare-rate", "--walled-file", "--walled-bare-rate"}) {
    if (argc >= 2 && std::strcmp(argv[1], tool) == 0) return benchTools(argc, argv);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--trials") == 0) {
    MachineStore counter;
    test::counterMachine(counter, 4);
    const int runs = 200'000;
    uint64_t steps = 0;
    const double t = secondsOf([&] {
      for (int i = 0; i < runs; ++i) {
        const course::Result r = course::runTrial(counter, "_0101", 0, RunLimits{}, nullptr);
        steps += r.steps;
      }
    });
    MachineStore bare = counter;
    uint64_t one = 0;
    const double b = bareSeconds(bare, one);
    std::printf("%.3f us a run, %lu steps a run, bare loop %.3f us for %lu steps\n", t / runs * 1e6,
                (unsigned long)(steps / runs), b * 1e6, (unsigned long)one);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--direct") == 0) {
    MachineStore counter;
    test::counterMachine(counter, 24);
    for (int i = 0; i < 5; ++i) {
      uint64_t steps = 0;
      const double bare = bareSeconds(counter, steps);
      const double with = secondsOf([&] {
        benchmark::DoNotOptimize(runHeadless(counter, 2, RunLimits{0, true, EngineChoice::Direct}));
      });
      const double without = secondsOf([&] {
        benchmark::DoNotOptimize(runHeadless(counter, 2, RunLimits{0, false, EngineChoice::Direct}));
      });
      std::printf("bare %.3f s, with the cycle check %.2f, without %.2f\n", bare, bare / with, bare / without);
    }
    return 0;
  }
  // The editor's fast run of a counter of N digits, for a look by hand.
  if (argc >= 3 && std::strcmp(argv[1], "--fast-run") == 0) {
    MachineStore counter;
    test::counterMachine(counter, std::atoi(argv[2]));
    std::printf("%.3f s\n", fastRunSeconds(counter));
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--fast-runs") == 0) {
    fastRunRatios();
    forcedMacro();
    writeFigures();
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--auto") == 0) {
    autoAgainstDirect(argv[2]);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--grading") == 0) {
    gradingFigures();
    writeFigures();
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--engines") == 0) {
    engineFigures();
    engineRatios();
    writeFigures();
    return 0;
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
  for (int n : checkCores()) {
    if (n > 1) {
      const double r = ratio(reporter.rate("Check", n), check1);
      figure("check speed-up on " + std::to_string(n) + " cores", Spread{r, r, r}, 0.75 * n, ">=", "");
    }
  }
  const double without = ratio(reporter.rate("HeadlessRun", 0), bare);
  const double with = ratio(reporter.rate("HeadlessRun", 1), bare);
  figure("headless-run/bare-step speed without the cycle check, 24-digit counter", Spread{without, without, without},
         0.9, ">=", "");
  figure("headless-run/bare-step speed with the cycle check, 24-digit counter", Spread{with, with, with}, 0.9,
         ">=", "");
  std::printf("fast-run/bare-step ratio: %.2f (fast run %.0f steps/s, bare step loop %.0f steps/s)\n",
              ratio(reporter.rate("FastRun"), bare), reporter.rate("FastRun"), bare);
  gradingFigures();
  engineFigures();
  engineRatios();
  writeFigures();
  benchmark::Shutdown();
}
