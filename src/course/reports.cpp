// The shared words of the reports, the text report and the CSV rows.
#include "course/reports.h"

#include <array>

#include "course/case_file.h"
#include "course/glyphs.h"
#include "course/program_input.h"

namespace tmsim::course {
namespace {

std::string countOf(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A word a shell takes as it is, or the text in single quotes.
std::string shellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+=") ==
                           std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string trialName(const Plan& plan, const Trial& trial) {
  if (plan.againstModel) return "Wort \"" + shownText(trial.input) + "\"";
  return "Zeile " + std::to_string(trial.line) + ", Eingabe \"" + shownText(trial.input) + "\"";
}

class TextReport : public Report {
 public:
  explicit TextReport(std::ostream& out) : out_(out) {}

  void begin(const Plan& plan) override {
    if (plan.againstModel) {
      out_ << "Prüfung gegen das Musterprogramm " << shownText(plan.source) << ": "
           << countOf(plan.trials.size(), "Wort", "Wörter") << " der Länge 0 bis " << plan.upTo
           << " aus den Eingabezeichen \"" << plan.inputs << "\"";
    } else {
      out_ << "Prüfung mit " << countOf(plan.trials.size(), "Fall", "Fällen") << " aus " << shownText(plan.source);
    }
    out_ << ", Rand " << plan.margin << " Zellen vor jeder Eingabe (--margin)\n";
  }

  void file(const Plan& plan, const FileVerdict& v) override {
    if (!v.readable()) {
      out_ << shownText(v.error) << " (nicht geprüft)\n";
      return;
    }
    const char* unit = plan.againstModel ? "Wort" : "Fall";
    const char* units = plan.againstModel ? "Wörtern" : "Fällen";
    out_ << shownText(v.path) << ": " << (v.allPassed() ? "bestanden (" : "nicht bestanden (") << v.passedCount
         << " von " << countOf(v.got.size(), unit, units) << (v.allPassed() ? ")\n" : " bestanden)\n");
    const size_t limit = plan.againstModel ? plan.show : v.got.size();
    for (const size_t i : failures(v, limit)) failure(plan, v, i);
    const size_t failed = v.got.size() - v.passedCount;
    if (failed > limit) {
      const size_t more = failed - limit;
      out_ << "  … und " << more
           << (more == 1 ? " weiteres nicht bestandenes Wort" : " weitere nicht bestandene Wörter")
           << " (mehr mit --show N)\n";
    }
  }

  void end(const Plan& plan, const Totals& t) override {
    out_ << "Gesamt: " << t.passedFiles << " von " << countOf(t.files, "Datei", "Dateien") << " bestanden";
    if (t.unreadable > 0) out_ << ", " << countOf(t.unreadable, "Datei", "Dateien") << " nicht lesbar";
    out_ << "; " << t.passedTrials << " von "
         << (plan.againstModel ? countOf(t.trials, "Wort", "Wörtern") : countOf(t.trials, "Fall", "Fällen"))
         << " bestanden\n";
  }

 private:
  void failure(const Plan& plan, const FileVerdict& v, size_t i) {
    const Trial& t = plan.trials[i];
    out_ << "  " << trialName(plan, t) << ": erwartet " << describeExpected(t) << ", erhalten "
         << describe(v.got[i], true) << "\n"
         << "    nachvollziehen: " << shownText(replayCommand(plan, v, t)) << "\n";
  }
  std::ostream& out_;
};

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csvResult(const Result& r) {
  return r.ran ? std::string(outcomeWord(r.outcome)) + " \"" + r.text + "\"" : "Fehler: " + r.text;
}

class CsvReport : public Report {
 public:
  explicit CsvReport(std::ostream& out) : out_(out) {}

  void begin(const Plan& /*plan*/) override { row({"file", "case", "input", "expected", "got", "steps", "passed"}); }

  void file(const Plan& plan, const FileVerdict& v) override {
    if (!v.readable()) {
      row({v.path, "", "", "", "Fehler: " + v.error, "", "false"});
      return;
    }
    for (size_t i = 0; i < v.got.size(); ++i) {
      const Trial& t = plan.trials[i];
      const Result& got = v.got[i];
      row({v.path, plan.againstModel ? t.input : std::to_string(t.line), t.input, csvExpected(t), csvResult(got),
           got.ran ? std::to_string(got.steps) : "", v.passed[i] ? "true" : "false"});
    }
  }

 private:
  void row(const std::array<std::string, 7>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) out_ << (i ? "," : "") << csvField(fields[i]);
    out_ << "\r\n";
  }
  std::ostream& out_;
};

}  // namespace

std::string outcomeWords(RunOutcome outcome) {
  constexpr std::array<const char*, 5> german = {"Endlosschleife", "fehlender Tabelleneintrag", "Bandende", "Zyklus",
                                                 "Schrittgrenze"};
  return std::string(german[static_cast<size_t>(outcome)]) + " (" + std::string(outcomeWord(outcome)) + ")";
}

std::string describe(const Result& r, bool withSteps) {
  if (!r.ran) return "Fehler: " + shownText(r.text);
  std::string text = outcomeWords(r.outcome);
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
  return ending + (t.anyTape ? " *" : " \"" + t.expected.text + "\"");
}

std::string replayCommand(const Plan& plan, const std::string& path, const Trial& trial) {
  std::string command = "tmsim run " + shellWord(path);
  // Rule lines are read as such only when told so.
  const std::optional<formats::Format> format = foreignFormat(path);
  if (format && format != formats::formatFromPath(path, false)) {
    command += " --format " + std::string(formats::formatName(*format));
  }
  command += " --tape " + shellWord(trial.input) + " --margin " + std::to_string(trial.margin);
  if (plan.limits.maxSteps != DEFAULT_MAX_STEPS) command += " --max-steps " + std::to_string(plan.limits.maxSteps);
  return command;
}

std::string replayCommand(const Plan& plan, const FileVerdict& v, const Trial& trial) {
  if (v.underscore.empty()) return replayCommand(plan, v.path, trial);
  Trial own = trial;
  own.input = ownText(v, trial.input);
  return replayCommand(plan, v.path, own);
}

std::vector<size_t> failures(const FileVerdict& v, size_t limit) {
  std::vector<size_t> found;
  for (size_t i = 0; i < v.passed.size() && found.size() < limit; ++i) {
    if (!v.passed[i]) found.push_back(i);
  }
  return found;
}

std::vector<LengthCount> perLength(const Plan& plan, const FileVerdict& v) {
  std::vector<LengthCount> counts(static_cast<size_t>(plan.upTo) + 1);
  for (size_t i = 0; i < counts.size(); ++i) counts[i].length = i;
  for (size_t i = 0; i < v.got.size(); ++i) {
    const size_t length = std::min(codePoints(plan.trials[i].input), counts.size() - 1);
    ++counts[length].words;
    if (v.passed[i]) ++counts[length].passed;
  }
  return counts;
}

std::unique_ptr<Report> textReport(std::ostream& out) { return std::make_unique<TextReport>(out); }
std::unique_ptr<Report> csvReport(std::ostream& out) { return std::make_unique<CsvReport>(out); }

std::unique_ptr<Report> makeReport(ReportFormat format, std::ostream& out) {
  switch (format) {
    case ReportFormat::Text: return textReport(out);
    case ReportFormat::Json: return jsonReport(out);
    case ReportFormat::Csv: return csvReport(out);
    case ReportFormat::Gradescope: return gradescopeReport(out);
  }
  return textReport(out);
}

}  // namespace tmsim::course
