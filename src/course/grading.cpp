#include "course/grading.h"

#include <algorithm>
#include <memory>

#include "course/diagnose.h"
#include "course/glyphs.h"
#include "course/program_input.h"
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
// the other files are not affected.
void failUnholdable(const Plan& plan, const MachineStore& store, const SymbolMap* symbols, FileVerdict& v,
                    std::ostream& err) {
  constexpr size_t NAMED = 5;
  std::vector<int> lines;
  size_t count = 0;
  std::string first;
  for (size_t i = 0; i < plan.trials.size(); ++i) {
    const Trial& t = plan.trials[i];
    std::string why;
    if (t.anyTape || toCells(store, ownText(v, t.expected.text), why, symbols)) continue;
    v.passed[i] = 0;
    if (count++ == 0) first = why;
    if (lines.size() < NAMED) lines.push_back(t.line);
  }
  if (count == 0) return;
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
  trials += v.got.size();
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
                const SymbolMap* symbols, const MachineStore* original) {
  if (runHook()) runHook()();
  // One context per thread: the runs of a file copy its program once and
  // allocate nothing.
  thread_local RunContext context;
  MachineStore& store = context.load(program);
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

FileVerdict gradeFile(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err) {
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
  const size_t n = plan.trials.size();
  v.got.resize(n);
  v.passed.assign(n, 0);
  if (!plan.againstModel && !store->isSymbol('_') && store->blank() != '_') {
    v.underscore = textGlyphs(std::string(1, static_cast<char>(store->blank())));
  }
  v.states = statesWithEntries(*store);
  v.overStates = plan.maxStates >= 0 && v.states > plan.maxStates;
  const auto probe = std::make_unique<MachineStore>(probeOf(*store));
  parallelFor(n, jobs, [&](size_t i) {
    const Trial& t = plan.trials[i];
    v.got[i] = runTrial(*probe, ownText(v, t.input), t.margin, plan.limits, own, store.get());
    Result expected = t.expected;
    expected.text = ownText(v, expected.text);
    if (own != nullptr && !plan.againstModel) expected = inOwnSymbols(*store, expected, *own);
    v.passed[i] = passes(t, expected, v.got[i]);
  });
  if (!plan.againstModel) failUnholdable(plan, *store, own, v, err);
  v.passedCount = static_cast<size_t>(std::count(v.passed.begin(), v.passed.end(), 1));
  if (plan.diagnose) v.diagnoses = diagnoseFailures(plan, *store, own, v, jobs);
  if (plan.coverage) v.unused = unusedEntries(*store, plan, own, jobs, [&](size_t i) { return v.got[i].steps; });
  return v;
}

Score pointsOf(const Plan& plan, const FileVerdict& v);

std::vector<GroupCount> perGroup(const Plan& plan, const FileVerdict& v) {
  std::vector<GroupCount> counts(plan.groupNames.size());
  for (size_t i = 0; i < v.got.size() && i < plan.groupOf.size(); ++i) {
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
  for (const Trial& t : plan.trials) ++counts[std::min(codePoints(t.input), counts.size() - 1)].words;
  for (size_t i = 0; i < v.got.size(); ++i) {
    if (v.passed[i]) ++counts[std::min(codePoints(plan.trials[i].input), counts.size() - 1)].passed;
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
    for (size_t i = 0; i < plan.trials.size(); ++i) {
      s.max += plan.trials[i].weight;
      if (v.readable() && v.passed[i]) s.score += plan.trials[i].weight;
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
