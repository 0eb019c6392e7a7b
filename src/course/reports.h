// The reports of `tmsim check`: each one formats verdicts and nothing else,
// file by file as they come, so that a test can feed it verdicts by hand.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "course/grading.h"

namespace tmsim::course {

class Report {
 public:
  virtual ~Report() = default;
  virtual void begin(const Plan& /*plan*/) {}
  // Streamed grading: a readable file before its runs, then its results in
  // order a chunk at a time, then file(). A report that writes a line per
  // trial writes it here; file() of a held verdict calls both itself.
  virtual void fileStart(const Plan& /*plan*/, const FileVerdict& /*verdict*/) {}
  virtual void results(const Plan& /*plan*/, const FileVerdict& /*verdict*/, size_t /*from*/,
                       const std::vector<Result>& /*got*/) {}
  // Whether file() names the failures of a case file, which the verdict then keeps.
  virtual bool keepsFailures() const { return true; }
  // Whether it writes a line for every trial, not only for the failures a
  // verdict keeps: such verdicts hold every result when files are graded side by side.
  virtual bool writesEveryResult(const Plan& /*plan*/) const { return false; }
  virtual void file(const Plan& plan, const FileVerdict& verdict) = 0;
  virtual void end(const Plan& /*plan*/, const Totals& /*totals*/) {}
};

enum class ReportFormat { Text, Json, Csv, Gradescope };

std::unique_ptr<Report> makeReport(ReportFormat format, std::ostream& out);
std::unique_ptr<Report> textReport(std::ostream& out);
struct TextOptions {
  bool summary = false;     // one line per file, with its points
  bool forStudent = false;  // hidden cases counted but not shown, no class line
};
std::unique_ptr<Report> textReport(std::ostream& out, const TextOptions& options);
// The line of a file with more states than --max-states allows.
std::string statesWords(const Plan& plan, const FileVerdict& verdict);
std::unique_ptr<Report> csvReport(std::ostream& out);
struct CsvOptions {
  bool summary = false;  // file,passed,total,score,max_score
  bool header = true;    // off for the slices after the first, so that they join by concatenation
};
std::unique_ptr<Report> csvReport(std::ostream& out, const CsvOptions& options);
std::unique_ptr<Report> jsonReport(std::ostream& out);
std::unique_ptr<Report> gradescopeReport(std::ostream& out);

// "Endlosschleife (endless-loop)": the German words with the keyword of the case files.
std::string outcomeWords(RunOutcome outcome);
// What a program did, in a sentence's words; steps only where they are known.
std::string describe(const Result& result, bool withSteps);
// What `trial` allows, in a sentence's words: its expected result, or any tape, or a run that does not end.
std::string describeExpected(const Trial& trial);
// The command that runs `trial` on `path` as the check did.
std::string replayCommand(const Plan& plan, const std::string& path, const Trial& trial);
// The same with the file's own blank for `_` of a case file.
std::string replayCommand(const Plan& plan, const FileVerdict& verdict, const Trial& trial);
// The expected ending and tape as the CSV's field: `outcome "tape"`, `*` for any tape.
std::string csvExpected(const Trial& trial);

// Points as a report writes them: at most two decimals, no trailing zeros.
std::string pointsText(double points);
// How the plan scores, in the words of the first line: the rule, the words left out.
std::string scoreRuleWords(const Plan& plan);
// "answers", "lengths" or "weights".
std::string scoreRuleName(const Plan& plan);

// The first `limit` trials a file failed, in the plan's order (shortest word first).
std::vector<size_t> failures(const FileVerdict& verdict, size_t limit);

struct LengthCount {
  size_t length = 0, words = 0, passed = 0;
};
// Words and passes by word length, 0 to the plan's longest.
std::vector<LengthCount> perLength(const Plan& plan, const FileVerdict& verdict);

}  // namespace tmsim::course
