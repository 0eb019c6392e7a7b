/*
 * Runs a program on each trial of a plan and records which results match the expected ones.
 * gradeFile loads the file once, then spreads the trials over threads that share the loaded store
 * and call runTrial, which works on a copy private to its thread. For a foreign file graded
 * against cases, expected tapes are first translated into the characters a run reports. Once the
 * threads are done, trials whose expected tape the file cannot hold are marked failed and
 * reported, and only then are the passes counted.
 */
#include "cli/grading.h"

#include <algorithm>
#include <memory>

#include "cli/glyphs.h"
#include "cli/program_input.h"
#include "machine/work_pool.h"

namespace tmsim::cli {
namespace {

// Empty until setRunHook fills it; runTrial calls it from whichever thread runs the trial, so the
// hook must allow concurrent calls.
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
    if (toCells(store, t.expected.text, why, symbols)) continue;
    v.passed[i] = 0;
    // Only the first reason is kept, and it belongs to lines[0], which the closing message names.
    if (count++ == 0) first = why;
    if (lines.size() < NAMED) lines.push_back(t.line);
  }
  if (count == 0) return;
  err << "tmsim: Warnung: " << shownText(plan.source) << (count == 1 ? ", Zeile " : ", Zeilen ");
  // Up to five lines are listed in full, as in "3, 8 und 12". With seven failures the first five
  // are separated by commas and "und 2 weitere" follows.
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
  // Only the text is translated; the expected outcome and the `ran` flag stay as they were, since
  // the comparison uses them too.
  Result r = expected;
  std::string why;
  if (const std::optional<std::string> cells = toCells(store, expected.text, why, &symbols))
    r.text = textGlyphs(*cells);
  return r;
}

}  // namespace

void setRunHook(std::function<void()> hook) { runHook() = std::move(hook); }

// An unreadable file has no results, so it adds to the file counts but not to the trial counts.
void Totals::add(const FileVerdict& v) {
  ++files;
  if (!v.readable()) ++unreadable;
  if (v.allPassed()) ++passedFiles;
  trials += v.got.size();
  passedTrials += v.passedCount;
}

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). "ä" is C3 A4: C3 counts, A4
// does not, which gives 1.
size_t codePoints(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Result runTrial(const MachineStore& program, const std::string& input, int margin, uint64_t maxSteps,
                const SymbolMap* symbols) {
  if (runHook()) runHook()();
  // One store per thread, so that a million runs allocate nothing.
  thread_local std::unique_ptr<MachineStore> scratch;
  if (!scratch) scratch = std::make_unique<MachineStore>();
  MachineStore& store = *scratch;
  // The full copy wipes the tape and start position that the previous trial on this thread left
  // behind.
  store = program;
  Result r;
  // On failure the reason is in `text` and `ran` stays false, so the result equals no expected
  // one.
  if (!placeTape(store, input, margin, r.text, symbols)) return r;
  const RunResult run = runHeadless(store, store.StartPosition, RunLimits{maxSteps, true});
  r.ran = true;
  r.outcome = run.outcome;
  r.steps = run.steps;
  r.cycleStart = run.cycleStart;
  r.cycleLength = run.cycleLength;
  r.text = textGlyphs(usedTape(store, run.tape));
  return r;
}

FileVerdict gradeFile(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err) {
  FileVerdict v;
  v.path = programPath(file);
  auto store = std::make_unique<MachineStore>();
  // Read-only while the trials run, so the threads share it.
  SymbolMap symbols;
  if (!loadProgramFile(file, *store, v.error, &symbols)) return v;
  // A null pointer means the program is in the native format and texts need no translation.
  const SymbolMap* own = symbols.empty() ? nullptr : &symbols;
  if (own != nullptr && !plan.againstModel) {
    reportForeign(file, "Eingaben und erwartete Bänder von " + shownText(plan.source) +
                            " in den Zeichen der Datei gelesen; erhaltene Bänder stehen in den Zeichen von tmsim");
  }
  // Both vectors get their full size before the threads start, so each trial writes only its own
  // elements and nothing is reallocated. `passed` holds char because neighbouring elements of
  // vector<bool> share storage.
  const size_t n = plan.trials.size();
  v.got.resize(n);
  v.passed.assign(n, 0);
  parallelFor(n, jobs, [&](size_t i) {
    const Trial& t = plan.trials[i];
    v.got[i] = runTrial(*store, t.input, t.margin, plan.maxSteps, own);
    v.passed[i] =
        v.got[i] == (own != nullptr && !plan.againstModel ? inOwnSymbols(*store, t.expected, *own) : t.expected);
  });
  // Runs after the threads have finished, as it writes to `err` and may clear entries of `passed`;
  // the count below must see those changes.
  if (!plan.againstModel) failUnholdable(plan, *store, own, v, err);
  v.passedCount = static_cast<size_t>(std::count(v.passed.begin(), v.passed.end(), 1));
  return v;
}

void parallelFor(size_t count, unsigned jobs, const std::function<void(size_t)>& task) {
  forEachParallel(count, jobs, task);
}

}  // namespace tmsim::cli
