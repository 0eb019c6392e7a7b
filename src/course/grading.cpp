#include "course/grading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>

#include "course/diagnose.h"
#include "course/glyphs.h"
#include "course/program_input.h"
#include "course/trial_table.h"
#include "machine/run_context.h"
#include "machine/work_pool.h"

namespace tmsim::course {
namespace {

std::function<void()>& runHook() {
  static std::function<void()> hook;
  return hook;
}

// A trial whose expected tape holds a character no slot of this file holds
// cannot pass; the teacher hears which ones, once per file however many, and
// the other files are not affected. Marks them, before any run.
std::vector<char> unholdable(const Plan& plan, const MachineStore& store, const SymbolMap* symbols,
                             const FileVerdict& v, std::ostream& err) {
  constexpr size_t NAMED = 5;
  std::vector<char> marked(plan.count(), 0);
  std::vector<int> lines;
  size_t count = 0;
  std::string first;
  Trial t;
  for (size_t i = 0; i < marked.size(); ++i) {
    plan.trialInto(i, t);
    std::string why;
    if (t.anyTape || toCells(store, ownText(v, t.expected.text), why, symbols)) continue;
    marked[i] = 1;
    if (count++ == 0) first = why;
    if (lines.size() < NAMED) lines.push_back(t.line);
  }
  if (count == 0) return marked;
  err << "tmsim: Warnung: " << shownText(plan.source) << (count == 1 ? ", Zeile " : ", Zeilen ");
  const bool all = count == lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    err << (i == 0 ? "" : all && i + 1 == lines.size() ? " und " : ", ") << lines[i];
  if (!all) err << " und " << count - lines.size() << " weitere";
  err << ": erwartetes Band für " << shownText(v.path) << ": " << first;
  if (count == 1)
    err << "; der Fall gilt als nicht bestanden\n";
  else
    err << " (Zeile " << lines[0] << "); diese " << count << " Fälle gelten als nicht bestanden\n";
  return marked;
}

// A case's expected tape, written in another simulator's symbols, in the
// tape characters the run gives; one no slot holds stays as written and fails.
Result inOwnSymbols(const MachineStore& store, const Result& expected, const SymbolMap& symbols) {
  Result r = expected;
  std::string why;
  if (const std::optional<std::string> cells = toCells(store, expected.text, why, &symbols))
    r.text = textGlyphs(*cells);
  return r;
}

// The probe's run ended at a missing entry without its Write: the tape as the
// program itself leaves it, with that Write, and the probe's as the other.
void addMissingWrite(const MachineStore& original, const RunResult& run, Result& r) {
  const uint8_t read = run.tape[run.headCell];
  const uint8_t slot = readSlots(original)[read];
  if (slot == NO_SLOT) return;
  const uint8_t written = original.entry(slot, run.state).Write;
  if (written == read) return;
  TapeCells tape = run.tape;
  tape[run.headCell] = written;
  std::string withWrite = textGlyphs(usedTape(original, tape));
  if (withWrite == r.text) return;
  r.unwritten = std::make_shared<const std::string>(std::move(r.text));
  r.text = std::move(withWrite);
}

int statesWithEntries(const MachineStore& store) {
  int states = 0;
  for (int state = 0; state < STATE_COUNT; ++state) {
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      if (store.entry(slot, state).defined()) {
        ++states;
        break;
      }
    }
  }
  return states;
}

}  // namespace

void setRunHook(std::function<void()> hook) { runHook() = std::move(hook); }

void Totals::add(const FileVerdict& v) {
  ++files;
  if (!v.readable()) ++unreadable;
  if (v.allPassed()) ++passedFiles;
  trials += v.count();
  passedTrials += v.passedCount;
}

size_t codePoints(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool passes(const Trial& trial, const Result& expected, const Result& got) {
  if (!got.ran || !expected.ran) return false;
  if (trial.cycleOrLimit) {
    if (got.outcome != RunOutcome::Cycle && got.outcome != RunOutcome::StepLimit) return false;
  } else if (got.outcome != expected.outcome) {
    return false;
  }
  if (trial.anyTape) return true;
  Result same = got;
  same.outcome = expected.outcome;
  return same.matches(expected);
}

std::string ownText(const FileVerdict& v, const std::string& text) {
  if (v.underscore.empty() || text.find('_') == std::string::npos) return text;
  std::string own;
  for (char c : text) own += c == '_' ? v.underscore : std::string(1, c);
  return own;
}

bool Result::matches(const Result& o) const {
  if (!ran || !o.ran || outcome != o.outcome) return false;
  if (text == o.text) return true;
  return (unwritten && (*unwritten == o.text || (o.unwritten && *unwritten == *o.unwritten))) ||
         (o.unwritten && *o.unwritten == text);
}

MachineStore probeOf(const MachineStore& program) {
  MachineStore probe = program;
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    for (int state = 0; state < STATE_COUNT; ++state) {
      TableEntry& e = probe.entry(slot, state);
      if (!e.defined())
        e = TableEntry{probe.Alphabet[static_cast<size_t>(slot)], static_cast<uint8_t>(state), NO_ENTRY};
    }
  }
  return probe;
}

Result runTrial(const MachineStore& program, const std::string& input, int margin, const RunLimits& limits,
                const SymbolMap* symbols, const MachineStore* original, uint64_t programId) {
  if (runHook()) runHook()();
  // One context per thread: the runs of a file copy its program once and
  // allocate nothing.
  thread_local RunContext context;
  MachineStore& store = context.load(program, programId);
  Result r;
  if (!placeTape(store, input, margin, r.text, symbols)) return r;
  const RunResult run = context.run(RunPosition{0, store.StartPosition, startOffset(store.StartPosition)}, limits);
  r.ran = true;
  r.outcome = run.outcome;
  r.steps = run.steps;
  r.cycleStart = run.cycleStart;
  r.cycleLength = run.cycleLength;
  r.text = textGlyphs(usedTape(store, run.tape));
  if (original != nullptr && run.outcome == RunOutcome::EntryMissing) addMissingWrite(*original, run, r);
  return r;
}

namespace {

// What the runs of one file share, read-only while they run.
struct FileRun {
  const Plan& plan;
  const MachineStore& store;
  const MachineStore& probe;
  const SymbolMap* own;
  std::vector<char> unholdable;
  unsigned jobs;
  uint64_t probeId = RunContext::programId();
};

// Which failures stay in a streamed verdict: those a report names, the first
// plan.show of all, of each answer and of each length; of a case file all or none.
class Keeper {
 public:
  Keeper(const Plan& plan, bool all)
      : plan_(plan), all_(all), groups_(plan.groupNames.size()), lengths_(static_cast<size_t>(plan.upTo) + 1) {}
  bool keep(size_t i) {
    if (!plan_.againstModel) return all_;
    const size_t g = i < plan_.groupOf.size() ? plan_.groupOf[i] : groups_.size();
    const size_t length = std::min(plan_.inputLength(i), lengths_.size() - 1);
    const size_t show = plan_.show;
    const bool kept = shown_ < show || (g < groups_.size() && groups_[g] < show) || lengths_[length] < show;
    ++shown_;
    if (g < groups_.size()) ++groups_[g];
    ++lengths_[length];
    return kept;
  }
  // Whether the next failure is one a report diagnoses: the first `limit` of them.
  bool diagnosed(size_t limit) { return diagnosed_++ < limit; }

 private:
  const Plan& plan_;
  bool all_;
  size_t shown_ = 0, diagnosed_ = 0;
  std::vector<size_t> groups_, lengths_;
};

void runOne(const FileRun& run, FileVerdict& v, size_t i, Result& got) {
  thread_local Trial t;
  run.plan.trialInto(i, t);
  got = runTrial(run.probe, ownText(v, t.input), t.margin, run.plan.limits, run.own, &run.store, run.probeId);
  Result expected = t.expected;
  expected.text = ownText(v, expected.text);
  if (run.own != nullptr && !run.plan.againstModel) expected = inOwnSymbols(run.store, expected, *run.own);
  const bool holdable = run.unholdable.empty() || run.unholdable[i] == 0;
  v.passed[i] = passes(t, expected, got) && holdable;
}

// Every thread takes part, however few the runs: a file of a hundred long
// cases would otherwise leave threads idle, and short runs go a range at a
// time. Timed a range at a time, which costs nothing beside the runs.
void runChunk(const FileRun& run, FileVerdict& v, size_t from, std::vector<Result>& got) {
  std::atomic<int64_t> nanoseconds{0};
  forEachRange(
      got.size(), run.jobs,
      [&](size_t a, size_t b) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t k = a; k < b; ++k) runOne(run, v, from + k, got[k]);
        nanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
      },
      1);
  v.runSeconds += static_cast<double>(nanoseconds.load()) * 1e-9;
}

// A chunk's passes and diagnoses into the verdict, its results to the sink, and
// what the verdict keeps of them.
void settleChunk(const FileRun& run, FileVerdict& v, size_t from, std::vector<Result>& got, Keeper& keeper,
                 const ResultSink* sink) {
  const Plan& plan = run.plan;
  const size_t diagnosed = plan.againstModel ? plan.show : v.passed.size();
  std::vector<size_t> failed;
  for (size_t k = 0; k < got.size(); ++k) {
    if (v.passed[from + k])
      ++v.passedCount;
    else
      failed.push_back(from + k);
  }
  if (plan.diagnose) {
    std::vector<size_t> shown;
    for (const size_t i : failed) {
      if (keeper.diagnosed(diagnosed)) shown.push_back(i);
    }
    std::vector<Diagnosis> found = diagnoseTrials(
        plan, run.store, run.own, shown, [&](size_t i) -> const Result& { return got[i - from]; }, run.jobs);
    std::move(found.begin(), found.end(), std::back_inserter(v.diagnoses));
  }
  if (sink == nullptr) {
    std::move(got.begin(), got.end(), std::back_inserter(v.got));
    return;
  }
  if (plan.coverage) {
    for (const Result& r : got) v.steps.push_back(r.steps);
  }
  if (sink->results) sink->results(v, from, got);
  if (!plan.againstModel && !sink->keepFailures) v.diagnoses.clear();
  for (const size_t i : failed) {
    if (!keeper.keep(i)) continue;
    v.keptAt.push_back(i);
    v.got.push_back(std::move(got[i - from]));
  }
}

FileVerdict gradeOne(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err,
                     const ResultSink* sink) {
  FileVerdict v;
  v.path = programPath(file);
  auto store = std::make_unique<MachineStore>();
  // Read-only while the trials run, so the threads share it.
  SymbolMap symbols;
  if (!loadProgramFile(file, *store, v.error, &symbols)) return v;
  const SymbolMap* own = symbols.empty() ? nullptr : &symbols;
  if (own != nullptr && !plan.againstModel) {
    reportForeign(file, "Eingaben und erwartete Bänder von " + shownText(plan.source) +
                            " in den Zeichen der Datei gelesen; erhaltene Bänder stehen in den Zeichen von tmsim");
  }
  const size_t n = plan.count();
  v.streamed = sink != nullptr;
  v.total = n;
  v.passed.assign(n, 0);
  if (!plan.againstModel && !store->isSymbol('_') && store->blank() != '_') {
    v.underscore = textGlyphs(std::string(1, static_cast<char>(store->blank())));
  }
  v.states = statesWithEntries(*store);
  v.overStates = plan.maxStates >= 0 && v.states > plan.maxStates;
  const auto probe = std::make_unique<MachineStore>(probeOf(*store));
  FileRun run{plan, *store, *probe, own, {}, jobs};
  if (!plan.againstModel) run.unholdable = unholdable(plan, *store, own, v, err);
  if (sink != nullptr && sink->start) sink->start(v);
  Keeper keeper(plan, sink == nullptr || sink->keepFailures);
  std::vector<Result> got;
  for (size_t from = 0; from < n; from += CHUNK_TRIALS) {
    got.clear();
    got.resize(std::min(CHUNK_TRIALS, n - from));
    runChunk(run, v, from, got);
    settleChunk(run, v, from, got, keeper, sink);
  }
  if (plan.coverage) {
    v.unused =
        unusedEntries(*store, plan, own, jobs, [&](size_t i) { return v.streamed ? v.steps[i] : v.got[i].steps; });
  }
  return v;
}

}  // namespace

FileVerdict gradeFile(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err) {
  return gradeOne(plan, file, jobs, err, nullptr);
}

FileVerdict gradeFile(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err,
                      const ResultSink& sink) {
  return gradeOne(plan, file, jobs, err, &sink);
}

const Result& FileVerdict::result(size_t i) const {
  if (!streamed) return got.at(i);
  const auto at = std::lower_bound(keptAt.begin(), keptAt.end(), i);
  if (at == keptAt.end() || *at != i) {
    static const Result none;
    return none;
  }
  return got[static_cast<size_t>(at - keptAt.begin())];
}

size_t Plan::count() const { return table ? table->size() : trials.size(); }

void Plan::trialInto(size_t i, Trial& t) const {
  if (table)
    table->fill(i, t);
  else
    t = trials[i];
}

Trial Plan::trial(size_t i) const {
  Trial t;
  trialInto(i, t);
  return t;
}

size_t Plan::inputLength(size_t i) const { return table ? table->length(i) : codePoints(trials[i].input); }

Score pointsOf(const Plan& plan, const FileVerdict& v);

std::vector<GroupCount> perGroup(const Plan& plan, const FileVerdict& v) {
  std::vector<GroupCount> counts(plan.groupNames.size());
  for (size_t i = 0; i < v.count() && i < plan.groupOf.size(); ++i) {
    GroupCount& c = counts[plan.groupOf[i]];
    ++c.words;
    if (v.passed[i]) ++c.passed;
  }
  return counts;
}

namespace {

double share(size_t passed, size_t words) {
  return words == 0 ? 0.0 : static_cast<double>(passed) / static_cast<double>(words);
}

// One point per length that has words; a file that could not be read has them all to lose.
Score lengthScore(const Plan& plan, const FileVerdict& v) {
  std::vector<GroupCount> counts(static_cast<size_t>(plan.upTo) + 1);
  for (size_t i = 0; i < plan.count(); ++i) {
    GroupCount& c = counts[std::min(plan.inputLength(i), counts.size() - 1)];
    ++c.words;
    if (i < v.count() && v.passed[i]) ++c.passed;
  }
  Score s;
  for (const GroupCount& c : counts) {
    if (c.words == 0) continue;
    s.max += 1;
    s.score += share(c.passed, c.words);
  }
  return s;
}

}  // namespace

Score scoreOf(const Plan& plan, const FileVerdict& v) {
  Score s = pointsOf(plan, v);
  // A rubric limit fails the file whatever its runs did.
  if (v.overStates) s.score = 0;
  return s;
}

Score pointsOf(const Plan& plan, const FileVerdict& v) {
  Score s;
  if (!plan.againstModel) {
    Trial t;
    for (size_t i = 0; i < plan.count(); ++i) {
      plan.trialInto(i, t);
      s.max += t.weight;
      if (v.readable() && v.passed[i]) s.score += t.weight;
    }
    return s;
  }
  if (plan.lengthsScore) return lengthScore(plan, v);
  s.max = static_cast<double>(plan.groupNames.size());
  if (!v.readable()) return s;
  for (const GroupCount& c : perGroup(plan, v)) s.score += share(c.passed, c.words);
  return s;
}

void parallelFor(size_t count, unsigned jobs, const std::function<void(size_t)>& task) {
  forEachParallel(count, jobs, task);
}

}  // namespace tmsim::course
