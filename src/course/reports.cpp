// The shared words of the reports, the text report and the CSV rows.
#include "course/reports.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "course/case_file.h"
#include "course/diagnose.h"
#include "course/glyphs.h"
#include "course/program_input.h"
#include "course/spool.h"

namespace tmsim::course {
namespace {

// Turns verdicts into German sentences and CSV rows, and picks the report for a format. Several
// helpers outside the classes serve the JSON reports too, so a change of wording or counting shows
// there as well. Both report classes take a file either as `fileStart`, batches of `results` and
// then `file`, or as `file` alone with the results in the verdict. The text report holds streamed
// failures back until the line with the counts is out, while the CSV report writes its rows at
// once.
std::string countOf(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A word a shell takes as it is, or the text in single quotes.
std::string shellWord(const std::string& text) {
  // Empty text needs the quotes too, or the argument would vanish from the command. The list names
  // what may stay bare; a space, `$`, `*` or an umlaut leads to quoting.
  if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+=") ==
                           std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each quote closes them, adds an escaped one
  // and opens them again: a'b becomes 'a'\''b'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string trialName(const Plan& plan, const Trial& trial) {
  if (plan.againstModel) return "Wort \"" + shownText(trial.input) + "\"";
  return "Zeile " + std::to_string(trial.line) + ", Eingabe \"" + shownText(trial.input) + "\"";
}

// Lists failed trials only. Under `summary` a readable file gets a single line, and with
// `forStudent` hidden cases lose their details and the class line is left out.
class TextReport : public Report {
 public:
  TextReport(std::ostream& out, const TextOptions& options) : out_(out), options_(options) {}

  void begin(const Plan& plan) override {
    if (plan.againstModel) {
      out_ << "Prüfung gegen das Musterprogramm " << shownText(plan.source) << ": "
           << countOf(plan.count(), "Wort", "Wörter") << " der Länge 0 bis " << plan.upTo
           << (plan.upToChosen ? " (so weit die Vorgabe an Wörtern und Schritten reicht, --up-to N)" : "")
           << " aus den Eingabezeichen \"" << plan.inputs << "\"";
    } else {
      out_ << "Prüfung mit " << countOf(plan.count(), "Fall", "Fällen") << " aus " << shownText(plan.source);
    }
    out_ << ", Rand " << plan.margin << " Zellen vor jeder Eingabe (--margin); " << scoreRuleWords(plan) << "\n";
    if (plan.modelUnused) out_ << "Musterprogramm: " << coverageText(*plan.modelUnused, "Wort") << "\n";
  }

  void file(const Plan& plan, const FileVerdict& v) override {
    if (!v.readable()) {
      out_ << shownText(v.error) << " (nicht geprüft)\n";
      return;
    }
    // Comes before the return for `summary`, so that the class line in `end` covers the file in
    // that mode too. Unreadable files have returned already and do not lower the class rates.
    count(plan, v);
    const char* unit = plan.againstModel ? "Wort" : "Fall";
    const char* units = plan.againstModel ? "Wörtern" : "Fällen";
    out_ << shownText(v.path) << ": " << (v.allPassed() ? "bestanden (" : "nicht bestanden (") << v.passedCount
         << " von " << countOf(v.count(), unit, units) << (v.allPassed() ? ")" : " bestanden)");
    const Score score = scoreOf(plan, v);
    if (options_.summary) {
      out_ << ", " << pointsText(score.score) << " von " << pointsText(score.max) << " Punkten\n";
      return;
    }
    out_ << "\n";
    if (v.overStates) out_ << "  " << statesWords(plan, v) << "\n";
    if (v.unused) out_ << "  " << coverageText(*v.unused, unit) << "\n";
    // Only a model comparison is cut to plan.show; failures from a case file are all listed, so
    // the line about further ones cannot appear for them.
    const size_t limit = plan.againstModel ? plan.show : v.count();
    // The spool holds finished text from `results`; otherwise the failures are worded now from the
    // results in the verdict.
    if (spooled_)
      spool_.copyTo(out_, 0);
    else
      for (const size_t i : failures(v, limit)) out_ << failure(plan, v, i, v.result(i));
    // A next file that comes without `fileStart` must not print this one's spool.
    spooled_ = false;
    const size_t failed = v.count() - v.passedCount;
    if (failed > limit) {
      // The subtraction is unsigned and needs the check above: 25 failed with a limit of 10 leaves
      // 15.
      const size_t more = failed - limit;
      out_ << "  … und " << more
           << (more == 1 ? " weiteres nicht bestandenes Wort" : " weitere nicht bestandene Wörter")
           << " (mehr mit --show N)\n";
    }
    if (!v.allPassed()) out_ << "  Punkte: " << pointsText(score.score) << " von " << pointsText(score.max) << "\n";
  }

  // Streamed, the failures shown wait in the spool for the count that goes before them.
  void fileStart(const Plan& /*plan*/, const FileVerdict& /*v*/) override {
    spool_.clear();
    // Under `summary` this stays false, which makes `results` return at once.
    spooled_ = !options_.summary;
    shown_ = 0;
  }

  void results(const Plan& plan, const FileVerdict& v, size_t from, const std::vector<Result>& got) override {
    if (!spooled_) return;
    const size_t limit = plan.againstModel ? plan.show : v.count();
    // shown_ runs on across the batches of a file, so the limit holds for the file and not for
    // each batch.
    for (size_t k = 0; k < got.size() && shown_ < limit; ++k) {
      if (v.passed[from + k]) continue;
      ++shown_;
      spool_.add(failure(plan, v, from + k, got[k]));
    }
  }

  bool keepsFailures() const override { return false; }

  void end(const Plan& plan, const Totals& t) override {
    if (!options_.forStudent) classLine(plan);
    out_ << "Gesamt: " << t.passedFiles << " von " << countOf(t.files, "Datei", "Dateien") << " bestanden";
    if (t.unreadable > 0) out_ << ", " << countOf(t.unreadable, "Datei", "Dateien") << " nicht lesbar";
    out_ << "; " << t.passedTrials << " von "
         << (plan.againstModel ? countOf(t.trials, "Wort", "Wörtern") : countOf(t.trials, "Fall", "Fällen"))
         << " bestanden\n";
  }

 private:
  std::string failure(const Plan& plan, const FileVerdict& v, size_t i, const Result& got) const {
    const Trial t = plan.trial(i);
    // A student learns only the line number: input, expected result, outcome and diagnosis would
    // give the hidden case away.
    if (options_.forStudent && t.hidden) return "  Zeile " + std::to_string(t.line) + " (verborgen): nicht bestanden\n";
    std::string text =
        "  " + trialName(plan, t) + ": erwartet " + describeExpected(t) + ", erhalten " + describe(got, true) + "\n";
    // An input that never reached the tape has no run to replay, and a long one is printed once.
    if (got.ran) text += "    nachvollziehen: " + shownText(replayCommand(plan, v, t)) + "\n";
    return text + diagnosisText(diagnosisOf(v, i), "    ");
  }

  // The passes of the readable files, per case or per word length, for the class line.
  void count(const Plan& plan, const FileVerdict& v) {
    ++graded_;
    if (plan.againstModel) {
      const std::vector<LengthCount> lengths = perLength(plan, v);
      // The first file supplies lengths and word counts; later ones add only their passes, because
      // each file is tested with the same words. classLine makes up for it by multiplying the
      // words by graded_.
      if (lengths_.empty())
        lengths_ = lengths;
      else
        for (size_t i = 0; i < lengths.size(); ++i) lengths_[i].passed += lengths[i].passed;
      return;
    }
    // Grows from empty to one zero per case at the first file; later calls find the same size and
    // keep the sums.
    passes_.resize(v.passed.size());
    for (size_t i = 0; i < v.passed.size(); ++i) passes_[i] += v.passed[i] ? 1 : 0;
  }

  void classLine(const Plan& plan) {
    if (graded_ == 0) return;
    // Integer division: 2 of 3 gives 66 %. The max keeps a zero count from dividing by zero.
    const auto rate = [&](size_t passed, size_t of) {
      // Rounded down: 100 % only when every one passed.
      return std::to_string(passed * 100 / std::max<size_t>(of, 1)) + " %";
    };
    if (plan.againstModel) {
      out_ << "Klasse, bestanden je Wortlänge:";
      for (const LengthCount& c : lengths_) {
        // With 8 words of a length, 3 files and 18 passes in all, the rate is 18 of 24, or 75 %. A
        // length without words has no rate and is skipped.
        if (c.words > 0) out_ << (c.length ? ", " : " ") << c.length << ": " << rate(c.passed, c.words * graded_);
      }
    } else {
      out_ << "Klasse, bestanden je Fall:";
      Trial t;
      for (size_t i = 0; i < passes_.size(); ++i) {
        plan.trialInto(i, t);
        out_ << (i ? ", " : " ") << "Zeile " << t.line << ": " << rate(passes_[i], graded_);
      }
    }
    out_ << "\n";
  }

  std::ostream& out_;
  TextOptions options_;
  Spool spool_;
  bool spooled_ = false;  // the file's failures went to the spool as they came
  // Failures of the current file already in the spool.
  size_t shown_ = 0;
  // Readable files so far, the divisor of the class rates.
  size_t graded_ = 0;
  // By case index, how many files passed the case.
  std::vector<uint32_t> passes_;
  std::vector<LengthCount> lengths_;
};

// Quotes a field only if it holds a comma, a quote or a line end, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The quotes around the tape belong to the field's text; csvField doubles them on the way out.
std::string csvResult(const Result& r) {
  return r.ran ? std::string(outcomeWord(r.outcome)) + " \"" + r.text + "\"" : "Fehler: " + r.text;
}

// Rows need no totals before them, so streamed results go straight to the output without a spool.
// Each row must have as many fields as its header: five in a summary, nine otherwise.
class CsvReport : public Report {
 public:
  CsvReport(std::ostream& out, const CsvOptions& options) : out_(out), options_(options) {}

  void begin(const Plan& /*plan*/) override {
    if (!options_.header) return;
    if (options_.summary) {
      line({"file", "passed", "total", "score", "max_score"});
    } else {
      line({"file", "case", "input", "expected", "got", "steps", "passed", "weight", "hidden"});
    }
  }

  void file(const Plan& plan, const FileVerdict& v) override {
    if (options_.summary) {
      const Score score = scoreOf(plan, v);
      // The total comes from the plan, so it is the same in each row, also for an unreadable file.
      line({v.path, std::to_string(v.passedCount), std::to_string(plan.count()), pointsText(score.score),
            pointsText(score.max)});
      return;
    }
    if (!v.readable()) {
      line({v.path, "", "", "", "Fehler: " + v.error, "", "false", "", ""});
      return;
    }
    // A streamed file has its rows out already, and writing them here would repeat them.
    if (!v.streamed) {
      fileStart(plan, v);
      results(plan, v, 0, v.got);
    }
  }

  void fileStart(const Plan& plan, const FileVerdict& v) override {
    // This row goes before those of the cases, so overStates must be settled before the first
    // result. A file within the limit gets no such row.
    if (options_.summary || !v.overStates) return;
    line({v.path, "max-states", "", "höchstens " + std::to_string(plan.maxStates),
          std::to_string(v.states) + " Zustände", "", "false", "", ""});
  }

  void results(const Plan& plan, const FileVerdict& v, size_t from, const std::vector<Result>& got) override {
    if (options_.summary) return;
    Trial t;
    for (size_t k = 0; k < got.size(); ++k) {
      plan.trialInto(from + k, t);
      const Result& r = got[k];
      // Words of a model comparison have no line in a case file, so the word itself names the case
      // and stands in two columns.
      line({v.path, plan.againstModel ? t.input : std::to_string(t.line), t.input, csvExpected(t), csvResult(r),
            r.ran ? std::to_string(r.steps) : "", v.passed[from + k] ? "true" : "false", pointsText(t.weight),
            t.hidden ? "true" : "false"});
    }
  }

  bool keepsFailures() const override { return false; }
  bool writesEveryResult(const Plan& /*plan*/) const override { return !options_.summary; }

 private:
  void line(std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& f : fields) {
      out_ << (first ? "" : ",") << csvField(f);
      first = false;
    }
    // CSV rows end in CR LF on every platform, as RFC 4180 has it.
    out_ << "\r\n";
  }
  std::ostream& out_;
  CsvOptions options_;
};

}  // namespace

std::string outcomeWords(RunOutcome outcome) {
  // The outcome's number is the index, so the entries must follow the order of RunOutcome. A new
  // outcome needs an entry here, as the access is not checked.
  constexpr std::array<const char*, 5> german = {"Endlosschleife", "fehlender Tabelleneintrag", "Bandende", "Zyklus",
                                                 "Schrittgrenze"};
  return std::string(german[static_cast<size_t>(outcome)]) + " (" + std::string(outcomeWord(outcome)) + ")";
}

std::string describe(const Result& r, bool withSteps) {
  if (!r.ran) return "Fehler: " + shownText(r.text);
  std::string text = outcomeWords(r.outcome);
  // Start and length are meaningful for a cycle only: start 12 and length 4 read "ab Schritt 12
  // alle 4 Schritte".
  if (withSteps && r.outcome == RunOutcome::Cycle) {
    text += " ab Schritt " + std::to_string(r.cycleStart) + " alle " + countOf(r.cycleLength, "Schritt", "Schritte");
  }
  text += " mit Band \"" + shownText(r.text) + "\"";
  if (r.unwritten) text += " (ohne das Zeichen des fehlenden Eintrags: \"" + shownText(*r.unwritten) + "\")";
  if (withSteps) text += " nach " + countOf(r.steps, "Schritt", "Schritten");
  return text;
}

std::string describeExpected(const Trial& t) {
  if (!t.anyTape && !t.cycleOrLimit) return describe(t.expected, false);
  std::string text = t.cycleOrLimit ? "Zyklus oder Schrittgrenze (" + std::string(CYCLE_OR_LIMIT) + ")"
                                    : outcomeWords(t.expected.outcome);
  return text + (t.anyTape ? " mit beliebigem Band" : " mit Band \"" + shownText(t.expected.text) + "\"");
}

std::string csvExpected(const Trial& t) {
  const std::string ending =
      t.cycleOrLimit ? std::string(CYCLE_OR_LIMIT) : std::string(outcomeWord(t.expected.outcome));
  // The star for any tape stands without quotes, which sets it apart from an expected tape holding
  // one star, written "*" in quotes.
  return ending + (t.anyTape ? " *" : " \"" + t.expected.text + "\"");
}

std::string replayCommand(const Plan& plan, const std::string& path, const Trial& trial) {
  std::string command = "tmsim run " + shellWord(path);
  // Rule lines are read as such only when told so.
  const std::optional<formats::Format> format = foreignFormat(path);
  // The option is needed only where the path alone would lead to another format; a program that is
  // not another simulator's has no format here and gets none.
  if (format && format != formats::formatFromPath(path, false)) {
    command += " --format " + std::string(formats::formatName(*format));
  }
  // An empty input appears as '' through shellWord, so the option keeps its argument. The margin
  // is always given, as the head's start depends on it.
  command += " --tape " + shellWord(trial.input) + " --margin " + std::to_string(trial.margin);
  if (plan.limits.maxSteps != DEFAULT_MAX_STEPS) command += " --max-steps " + std::to_string(plan.limits.maxSteps);
  return command;
}

std::string replayCommand(const Plan& plan, const FileVerdict& v, const Trial& trial) {
  if (v.underscore.empty()) return replayCommand(plan, v.path, trial);
  // A copy is changed, so the trial keeps its input as the plan has it while the command shows it
  // in the file's own symbols.
  Trial own = trial;
  own.input = ownText(v, trial.input);
  return replayCommand(plan, v.path, own);
}

std::string pointsText(double points) {
  char text[64];
  // Rounded down, so that a file that failed a word never shows full points.
  std::snprintf(text, sizeof text, "%.2f", std::floor(points * 100 + 1e-9) / 100);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  // The point stops the loop before the zeros of the whole part: "10.00" becomes "10." and then
  // "10", while "1.50" ends as "1.5".
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

std::string scoreRuleName(const Plan& plan) {
  return !plan.againstModel ? "weights" : plan.lengthsScore ? "lengths" : "answers";
}

std::string scoreRuleWords(const Plan& plan) {
  std::string text;
  if (!plan.againstModel) return "Punkte nach den Gewichten der Fälle";
  if (!plan.skip.empty()) {
    text = "ausgelassen: " + countOf(plan.skipped, "Wort", "Wörter") + ", auf denen das Musterprogramm mit ";
    for (size_t i = 0; i < plan.skip.size(); ++i) text += (i ? ", " : "") + plan.skip[i];
    text += " endet (--skip); ";
  }
  if (plan.lengthsScore) return text + "ein Punkt je Wortlänge (--score lengths)";
  return text + "ein Punkt je Antwort des Musterprogramms, " + countOf(plan.groupNames.size(), "Antwort", "Antworten") +
         " (--score answers)";
}

// Gives indices in rising order, at most `limit` of them. It reads only the pass flags, so a
// caller that wants the result must still get it from the verdict.
std::vector<size_t> failures(const FileVerdict& v, size_t limit) {
  std::vector<size_t> found;
  for (size_t i = 0; i < v.passed.size() && found.size() < limit; ++i) {
    if (!v.passed[i]) found.push_back(i);
  }
  return found;
}

std::vector<LengthCount> perLength(const Plan& plan, const FileVerdict& v) {
  // Lengths run from 0 to upTo inclusive, so upTo 3 needs four entries, and a length no word has
  // stays in the list with zero words.
  std::vector<LengthCount> counts(static_cast<size_t>(plan.upTo) + 1);
  for (size_t i = 0; i < counts.size(); ++i) counts[i].length = i;
  for (size_t i = 0; i < v.count(); ++i) {
    // Keeps the index inside the list: with upTo 3, a length of 5 would count under 3.
    const size_t length = std::min(plan.inputLength(i), counts.size() - 1);
    ++counts[length].words;
    if (v.passed[i]) ++counts[length].passed;
  }
  return counts;
}

std::unique_ptr<Report> textReport(std::ostream& out) { return std::make_unique<TextReport>(out, TextOptions{}); }
std::unique_ptr<Report> textReport(std::ostream& out, const TextOptions& options) {
  return std::make_unique<TextReport>(out, options);
}

std::string statesWords(const Plan& plan, const FileVerdict& v) {
  return "zu viele Zustände mit Einträgen: " + std::to_string(v.states) + ", erlaubt sind " +
         std::to_string(plan.maxStates) + " (--max-states)";
}
std::unique_ptr<Report> csvReport(std::ostream& out) { return std::make_unique<CsvReport>(out, CsvOptions{}); }
std::unique_ptr<Report> csvReport(std::ostream& out, const CsvOptions& options) {
  return std::make_unique<CsvReport>(out, options);
}

std::unique_ptr<Report> makeReport(ReportFormat format, std::ostream& out) {
  switch (format) {
    case ReportFormat::Text: return textReport(out);
    case ReportFormat::Json: return jsonReport(out);
    case ReportFormat::Csv: return csvReport(out);
    case ReportFormat::Gradescope: return gradescopeReport(out);
  }
  // Reached only by a value that is none of the named formats; it then gets the text report.
  return textReport(out);
}

}  // namespace tmsim::course
