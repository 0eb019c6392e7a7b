// Grading: what every program did on every trial, and whether it passed. The
// reports only format these verdicts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "machine/headless_run.h"
#include "machine/store.h"

namespace tmsim::cli {

// What a program did on one input, or what it was expected to do.
struct Result {
  bool ran = false;
  RunOutcome outcome = RunOutcome::StepLimit;
  uint64_t steps = 0;
  uint64_t cycleStart = 0, cycleLength = 0;
  std::string text;  // the used tape (UTF-8), or why the program could not run

  bool operator==(const Result& o) const { return ran && o.ran && outcome == o.outcome && text == o.text; }
};

// One input every program runs on: a line of a case file or a word.
struct Trial {
  int line = 0;       // of the case file; 0 for a word
  std::string input;  // UTF-8
  int margin = 0;
  double weight = 1;
  bool hidden = false;
  Result expected;
};

// What is graded and how, the same for every file.
struct Plan {
  bool againstModel = false;
  std::string source;  // the case file, or the model
  std::string inputs;  // the letters of the words, UTF-8
  int upTo = 0;
  int margin = 0;
  uint64_t maxSteps = DEFAULT_MAX_STEPS;
  size_t show = 5;  // failing words a report names
  std::vector<Trial> trials;
};

// One file's verdicts; freed before the next file runs.
struct FileVerdict {
  std::string path;
  std::string error;         // set when the file could not be read
  std::vector<Result> got;   // one per trial
  std::vector<char> passed;  // one per trial
  size_t passedCount = 0;

  bool readable() const { return error.empty(); }
  bool allPassed() const { return readable() && passedCount == got.size(); }
};

struct Totals {
  size_t files = 0, passedFiles = 0, unreadable = 0;
  size_t trials = 0, passedTrials = 0;
  void add(const FileVerdict& v);
};

// `program` on `input` after `margin` blank cells; `symbols` as toCells reads them.
Result runTrial(const MachineStore& program, const std::string& input, int margin, uint64_t maxSteps,
                const std::map<std::string, uint8_t>* symbols = nullptr);

// Runs every trial of `plan` on `file`, `jobs` at a time (0: every core the load leaves idle). For
// another simulator's file, a case's input and expected tape are read in that
// file's own symbols.
// Warnings about trials that cannot pass for this file go to `err`.
FileVerdict gradeFile(const Plan& plan, const std::string& file, unsigned jobs, std::ostream& err);

// The number of characters of UTF-8 text: a word's length.
size_t codePoints(const std::string& text);

// Runs `task(i)` for every i below `count`, `jobs` threads at a time; an
// exception in any of them is thrown again here.
void parallelFor(size_t count, unsigned jobs, const std::function<void(size_t)>& task);

// Called before every run; tests make it throw to reach the internal-error path.
void setRunHook(std::function<void()> hook);

}  // namespace tmsim::cli
