// Grading: what every program did on every trial, and whether it passed. The
// reports only format these verdicts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "course/diagnosis.h"
#include "machine/headless_run.h"
#include "machine/store.h"

namespace tmsim::course {

// What a program did on one input, or what it was expected to do.
struct Result {
  bool ran = false;
  RunOutcome outcome = RunOutcome::StepLimit;
  uint64_t steps = 0;
  uint64_t cycleStart = 0, cycleLength = 0;
  std::string text;  // the used tape (UTF-8), or why the program could not run
  // At a missing entry, the tape without the Write that entry still holds,
  // when that Write changed it: nobody sees that Write in the editor's table.
  // Shared, so that a million results without one stay small.
  std::shared_ptr<const std::string> unwritten;

  bool operator==(const Result& o) const { return ran && o.ran && outcome == o.outcome && text == o.text; }
  // The same ending and tape, either tape of a missing entry standing for the other.
  bool matches(const Result& o) const;
};

// One input every program runs on: a line of a case file or a word.
struct Trial {
  int line = 0;       // of the case file; 0 for a word
  std::string input;  // UTF-8
  int margin = 0;
  double weight = 1;
  bool hidden = false;
  Result expected;
  bool anyTape = false;       // any tape passes
  bool cycleOrLimit = false;  // a cycle or the step limit passes, whichever the expected ending
};

// Whether `got` is what `trial` allows, `expected` being its expected result
// in the graded file's symbols.
bool passes(const Trial& trial, const Result& expected, const Result& got);

// What is graded and how, the same for every file.
// The blank cells check leaves before each input unless told otherwise.
inline constexpr int CHECK_MARGIN = 100;

class TrialTable;

struct Plan {
  bool againstModel = false;
  std::string source;  // the case file, or the model
  std::string inputs;  // the letters of the words, UTF-8
  int upTo = 0;
  int margin = 0;
  RunLimits limits;  // for every run, the model's too
  size_t show = 5;   // failing words a report names
  std::vector<Trial> trials;
  // The trials held compactly instead (see trial_table.h): `trials` is then empty.
  std::shared_ptr<const TrialTable> table;
  // With a model: the model itself, for the blame of a failing word.
  std::shared_ptr<const MachineStore> model;
  // The defined entries no trial used, per file and for the model (--coverage).
  bool coverage = false;
  std::optional<std::vector<EntryRef>> modelUnused;
  // Failures get an explanation and the entry to blame (not for CSV).
  bool diagnose = true;

  // With --against: how the words are scored and which were left out.
  bool lengthsScore = false;            // --score lengths: one point per word length
  bool upToChosen = false;              // the length came from the word and step budget
  std::vector<uint32_t> groupOf;        // per trial: the model's answer it belongs to
  std::vector<std::string> groupNames;  // each answer, as `outcome "tape"`
  std::vector<std::string> skip;        // the endings whose words were left out
  size_t skipped = 0;
  int maxStates = -1;  // --max-states; -1: no limit

  size_t count() const;
  // Trial i into `t`, whose strings keep their room for the next one.
  void trialInto(size_t i, Trial& t) const;
  Trial trial(size_t i) const;
  // The characters of trial i's input: a word's length.
  size_t inputLength(size_t i) const;
};

// One file's verdicts; freed before the next file runs.
struct FileVerdict {
  std::string path;
  std::string error;         // set when the file could not be read
  std::vector<Result> got;   // one per trial; streamed, only those of keptAt
  std::vector<char> passed;  // one per trial
  // Streamed (see ResultSink): the reports had every result as it came, and
  // `got` keeps the failures they show, trials keptAt in order.
  bool streamed = false;
  size_t total = 0;  // the trials, when streamed
  std::vector<size_t> keptAt;
  std::vector<uint64_t> steps;  // streamed with the plan's coverage: per trial
  size_t passedCount = 0;
  double runSeconds = 0;                        // what its runs took, summed over the threads
  std::vector<Diagnosis> diagnoses;             // for the failures a report shows, by trial
  std::optional<std::vector<EntryRef>> unused;  // with the plan's coverage
  int states = 0;                               // states that have entries
  bool overStates = false;                      // more of them than --max-states allows: the file fails
  // What `_` of a case file stands for in this file: its blank, where `_` is
  // not one of its symbols; empty where `_` stays as written.
  std::string underscore;

  bool readable() const { return error.empty(); }
  size_t count() const { return streamed ? total : got.size(); }
  bool allPassed() const { return readable() && !overStates && passedCount == count(); }
  // The result of trial i: every one held, else one of those kept.
  const Result& result(size_t i) const;
};

// Points of one file: by the cases' weights, by the model's answers (each
// answer a point shared by its words) or by word length (one point each).
struct Score {
  double score = 0, max = 0;
};
Score scoreOf(const Plan& plan, const FileVerdict& verdict);

struct GroupCount {
  size_t words = 0, passed = 0;
};
// Words and passes per answer of the model, in the order of plan.groupNames.
std::vector<GroupCount> perGroup(const Plan& plan, const FileVerdict& verdict);

struct Totals {
  size_t files = 0, passedFiles = 0, unreadable = 0;
  size_t trials = 0, passedTrials = 0;
  void add(const FileVerdict& v);
};

// `program` on `input` after `margin` blank cells; `symbols` as toCells reads them.
// With `original`, `program` is its probe (see probeOf) and the result has both tapes of a missing entry.
// `programId`, from RunContext::programId(), spares the many runs of one unchanged program comparing it.
Result runTrial(const MachineStore& program, const std::string& input, int margin, const RunLimits& limits,
                const std::map<std::string, uint8_t>* symbols = nullptr, const MachineStore* original = nullptr,
                uint64_t programId = 0);

// `program` with every missing entry writing back what it read and keeping
// its state: the same run, whose end tells the tape before that entry's Write
// and the state the entry was looked up in.
MachineStore probeOf(const MachineStore& program);

// Runs every trial of `plan` on `file`, `jobs` at a time (0: every core the load leaves idle). For
// another simulator's file, a case's input and expected tape are read in that
// file's own symbols.
// Warnings about trials that cannot pass for this file go to `err`.
FileVerdict gradeFile(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err);

// Trials run and go to the reports this many at a time: enough to keep every
// core busy, few enough that a chunk's results take no room worth counting.
inline constexpr size_t CHUNK_TRIALS = 4096;

// Where a file's results go as they come, a few thousand at a time in the
// plan's order, so that no file holds a result per trial.
struct ResultSink {
  std::function<void(const FileVerdict&)> start;  // a readable file, before its runs
  // `got` for the trials from `from` on, with their passes and diagnoses already in the verdict.
  std::function<void(const FileVerdict&, size_t from, const std::vector<Result>& got)> results;
  // Whether a case file's failures stay in the verdict, for a report that names
  // them only after the fact (a student's feedback); against a model the few
  // any report names always do.
  bool keepFailures = true;
  // Whether the reports take every result, not only the failures a verdict
  // keeps: files graded side by side then hold all of theirs until their turn.
  bool everyResult = true;
};
FileVerdict gradeFile(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err,
                      const ResultSink& sink);

// A case file's text in the symbols of the file `verdict` grades.
std::string ownText(const FileVerdict& verdict, const std::string& text);

// The number of characters of UTF-8 text: a word's length.
size_t codePoints(const std::string& text);

// Runs `task(i)` for every i below `count`, `jobs` threads at a time; an
// exception in any of them is thrown again here.
void parallelFor(size_t count, unsigned jobs, const std::function<void(size_t)>& task);

// Called before every run; tests make it throw to reach the internal-error path.
void setRunHook(std::function<void()> hook);

}  // namespace tmsim::course
