// The JSON report and the Gradescope results.json, both streamed: a file's
// cases are written one by one, never held as one document.
#include <nlohmann/json.hpp>

#include "course/case_file.h"
#include "course/diagnose.h"
#include "course/json_text.h"
#include "course/reports.h"
#include "course/spool.h"

namespace tmsim::course {
namespace {

using Json = nlohmann::ordered_json;

Json resultJson(const Result& r, bool withSteps) {
  if (!r.ran) return {{"error", r.text}};
  Json j{{"outcome", outcomeWord(r.outcome)}, {"tape", r.text}};
  if (!withSteps) return j;
  j["steps"] = r.steps;
  if (r.outcome == RunOutcome::Cycle) j["cycle"] = {{"start", r.cycleStart}, {"length", r.cycleLength}};
  return j;
}

// A failure's explanation and blame as lines after its own, without a last line end.
std::string trimmedDiagnosis(const FileVerdict& v, size_t i) {
  // A text that is not empty must end in a line break, which is cut here: two lines "a" and "b"
  // come back as a line break, "a", a line break and "b", ready to follow a finished line. An
  // empty text is returned as it is, so no blank line appears and pop_back has a character to
  // remove.
  std::string text = diagnosisText(diagnosisOf(v, i), "");
  if (text.empty()) return text;
  text.pop_back();
  return "\n" + text;
}

// Indent -1 gives the compact form. Using the same jsonText as the built documents keeps the
// escaping of hand-written lines equal to theirs.
std::string quotedJson(const std::string& text) { return jsonText(Json(text), -1); }

// A result as compact JSON, written without building a document: a report of
// a million cases spends its time here.
void appendResult(std::string& line, const Result& r, bool withSteps) {
  // Fields and order repeat resultJson by hand, so a change to one needs the same change in the
  // other. r.text has two roles: the error message when the input did not run, the tape when it
  // did.
  if (!r.ran) {
    line += "{\"error\":" + quotedJson(r.text) + "}";
    return;
  }
  // The outcome word goes in unescaped and so must hold no quote or backslash; the tape is escaped
  // by quotedJson.
  line += "{\"outcome\":\"" + std::string(outcomeWord(r.outcome)) + "\",\"tape\":" + quotedJson(r.text);
  if (withSteps) {
    line += ",\"steps\":" + std::to_string(r.steps);
    if (r.outcome == RunOutcome::Cycle) {
      line += ",\"cycle\":{\"start\":" + std::to_string(r.cycleStart) + ",\"length\":" + std::to_string(r.cycleLength) +
              "}";
    }
  }
  line += "}";
}

// An expected tape of `*` is null, an expected cycle or step limit "cycle-or-limit".
void appendExpected(std::string& line, const Trial& t) {
  // A plain expectation has the form of a result, with outcome and tape but no steps.
  if (!t.anyTape && !t.cycleOrLimit) {
    appendResult(line, t.expected, false);
    return;
  }
  const std::string ending =
      t.cycleOrLimit ? std::string(CYCLE_OR_LIMIT) : std::string(outcomeWord(t.expected.outcome));
  // The two flags are independent: with both set, the outcome is the combined word and the tape is
  // null.
  line += "{\"outcome\":\"" + ending + "\",\"tape\":" + (t.anyTape ? "null" : quotedJson(t.expected.text)) + "}";
}

std::string caseLine(const FileVerdict& v, size_t i, const Trial& t, const Result& got) {
  // The braces are placed by hand: this literal opens the object and the `passed` field closes it.
  // What diagnosisJsonFields returns must bring its own leading comma, as none is added around it.
  std::string line = "{\"line\":" + std::to_string(t.line) + ",\"input\":" + quotedJson(t.input) +
                     ",\"margin\":" + std::to_string(t.margin) + ",\"expected\":";
  appendExpected(line, t);
  line += ",\"result\":";
  appendResult(line, got, true);
  line += diagnosisJsonFields(diagnosisOf(v, i));
  line += v.passed[i] ? ",\"passed\":true}" : ",\"passed\":false}";
  return line;
}

Json fileHead(const Plan& plan, const FileVerdict& v) {
  Json j{{"file", v.path}, {"passed", v.allPassed()}};
  const Score score = scoreOf(plan, v);
  // The early return leaves out the counts and states, which say nothing about a file that was not
  // run; max_score still shows what it could have reached.
  if (!v.readable()) {
    j["error"] = v.error;
    j["score"] = 0;
    j["max_score"] = score.max;
    return j;
  }
  j["total"] = v.count();
  j["passed_count"] = v.passedCount;
  j["failed_count"] = v.count() - v.passedCount;
  if (v.unused) j["unused"] = entriesJson(*v.unused);
  j["score"] = score.score;
  j["max_score"] = score.max;
  j["states"] = v.states;
  // A negative maxStates means no limit, and then the key is absent rather than true.
  if (plan.maxStates >= 0) j["max_states_passed"] = !v.overStates;
  return j;
}

// Built whole in memory, unlike the cases of a case file: its size grows with the answers, the
// word lengths and at most plan.show failures, not with the number of words tested.
Json againstEntry(const Plan& plan, const FileVerdict& v) {
  Json j = fileHead(plan, v);
  j["answers"] = Json::array();
  const std::vector<GroupCount> groups = perGroup(plan, v);
  for (size_t g = 0; g < groups.size(); ++g) {
    // One index serves both lists, so perGroup must keep the order of plan.groupNames.
    j["answers"].push_back({{"answer", plan.groupNames[g]}, {"words", groups[g].words}, {"passed", groups[g].passed}});
  }
  j["lengths"] = Json::array();
  for (const LengthCount& c : perLength(plan, v)) {
    j["lengths"].push_back({{"length", c.length}, {"words", c.words}, {"passed", c.passed}});
  }
  j["failures"] = Json::array();
  for (const size_t i : failures(v, plan.show)) {
    const Trial t = plan.trial(i);
    j["failures"].push_back(
        {{"word", t.input}, {"expected", resultJson(t.expected, true)}, {"result", resultJson(v.result(i), true)}});
    addDiagnosis(j["failures"].back(), diagnosisOf(v, i));
  }
  return j;
}

// Keeps one JSON object open across calls: `begin` opens it and its files array, `file` adds
// elements and `end` closes both. The output parses only after all of them ran in that order.
class JsonReport : public Report {
 public:
  explicit JsonReport(std::ostream& out) : out_(out) {}

  void begin(const Plan& plan) override {
    Json head;
    if (plan.againstModel) {
      head = {{"model", plan.source}, {"inputs", plan.inputs}, {"up_to", plan.upTo}, {"words", plan.count()}};
      head["up_to_default"] = plan.upToChosen;
      head["skip"] = plan.skip;
      head["skipped"] = plan.skipped;
    } else {
      head = {{"cases", plan.source}, {"count", plan.count()}};
    }
    head["margin"] = plan.margin;
    if (plan.modelUnused) head["model_unused"] = entriesJson(*plan.modelUnused);
    head["max_steps"] = plan.limits.maxSteps;
    head["score_rule"] = scoreRuleName(plan);
    // The head is left without its closing brace, so that the files array can follow as one more
    // member.
    out_ << openObject(head, 0) << ",\n  \"files\": [";
  }

  void file(const Plan& plan, const FileVerdict& v) override {
    // The comma goes before an entry because nothing here tells whether another file will follow.
    out_ << (first_ ? "\n    " : ",\n    ");
    first_ = false;
    if (!v.readable() || plan.againstModel) {
      out_ << indented(jsonText(v.readable() ? againstEntry(plan, v) : fileHead(plan, v)), 2);
      return;
    }
    // Stored results take the same two calls as streamed ones, so both ways give the same text.
    // For a streamed file this must be skipped, as fileStart would empty the spool already filled.
    if (!v.streamed) {
      fileStart(plan, v);
      results(plan, v, 0, v.got);
    }
    out_ << openObject(fileHead(plan, v), 2) << ",\n      \"cases\": [";
    // Skips one byte, the comma that each spooled case starts with; the commas of the later cases
    // stay and separate them.
    spool_.copyTo(out_, 1);
    out_ << "\n      ]\n    }";
  }

  // Without this the cases of the file before would appear again in this one's array.
  void fileStart(const Plan& /*plan*/, const FileVerdict& /*v*/) override { spool_.clear(); }

  void results(const Plan& plan, const FileVerdict& v, size_t from, const std::vector<Result>& got) override {
    if (plan.againstModel) return;
    Trial t;
    for (size_t k = 0; k < got.size(); ++k) {
      // `from` is the plan index of the batch's first result: with `from` 200, got[3] belongs to
      // case 203. The verdict's `passed` must already be filled for the batch, since caseLine
      // reads it.
      plan.trialInto(from + k, t);
      spool_.add(",\n        " + caseLine(v, from + k, t, got[k]));
    }
  }

  // Against a model, the verdict keeps the few failures shown whatever this says.
  bool keepsFailures() const override { return false; }
  bool writesEveryResult(const Plan& plan) const override { return !plan.againstModel; }

  void end(const Plan& /*plan*/, const Totals& t) override {
    const Json tail{{"total_files", t.files},
                    {"passed_files", t.passedFiles},
                    {"unreadable_files", t.unreadable},
                    {"passed", t.passedFiles == t.files}};
    std::string text = jsonText(tail);
    // Dropping the tail's opening brace lets its members continue the object `begin` left open,
    // and its closing brace ends the document.
    out_ << "\n  ]," << text.substr(1) << "\n";
  }

 private:
  std::ostream& out_;
  bool first_ = true;
  Spool spool_;
};

// A test of results.json: the case or word length and its points.
Json gradescopeTest(const std::string& name, double score, double maxScore, const std::string& output, bool hidden) {
  return {{"name", name},
          {"score", score},
          {"max_score", maxScore},
          {"output", output},
          {"visibility", hidden ? "hidden" : "visible"}};
}

// Each call of `file` writes a complete document, so a stream holds valid JSON for one file only.
// There is nothing to write in `begin` or `end`.
class GradescopeReport : public Report {
 public:
  explicit GradescopeReport(std::ostream& out) : out_(out) {}

  // The points come first, so that a million cases stream out one test at a time.
  void file(const Plan& plan, const FileVerdict& v) override {
    // Holds the tests of either model rule, per length or per answer; with a case file it stays
    // empty and the tests come from the spool.
    const std::vector<Json> lengths = !plan.againstModel  ? std::vector<Json>{}
                                      : plan.lengthsScore ? lengthTests(plan, v)
                                                          : answerTests(plan, v);
    // A file that could not be read scores nothing of what it could have.
    const Score score = scoreOf(plan, v);
    Json head{{"score", score.score},
              {"max_score", score.max},
              {"output", (v.readable() ? v.path : v.error) + "\n" + scoreRuleWords(plan)}};
    head["extra_data"] = extraData(plan);
    out_ << openObject(head, 0) << ",\n  \"tests\": [";
    size_t written = 0;
    // `written` decides the comma here and also tells the spool copy below whether a test came
    // before it.
    const auto emit = [&](const Json& test) { out_ << (written++ ? ",\n    " : "\n    ") << jsonText(test, -1); };
    if (plan.maxStates >= 0 && v.readable()) {
      // Worth 0 of 0 points, this test only informs; the points of the file are those in the head.
      emit(gradescopeTest("Zustände mit Einträgen: höchstens " + std::to_string(plan.maxStates), 0, 0,
                          v.overStates ? statesWords(plan, v) + "; die Datei erhält keine Punkte"
                                       : std::to_string(v.states) + " Zustände",
                          false));
    }
    for (const Json& t : lengths) emit(t);
    if (!plan.againstModel) {
      if (!v.streamed) {
        fileStart(plan, v);
        results(plan, v, 0, v.got);
      }
      // Each test went to the spool after a comma; the first drops it when nothing came before.
      spool_.copyTo(out_, written == 0 ? 1 : 0);
    }
    out_ << "\n  ]\n}\n";
  }

  void fileStart(const Plan& /*plan*/, const FileVerdict& /*v*/) override { spool_.clear(); }

  void results(const Plan& plan, const FileVerdict& v, size_t from, const std::vector<Result>& got) override {
    if (plan.againstModel) return;
    Trial t;
    for (size_t k = 0; k < got.size(); ++k) {
      const size_t i = from + k;
      plan.trialInto(i, t);
      const Result& r = got[k];
      // Points are all or nothing per case. The replay command is added only for an input that
      // ran, as an error leaves no run to repeat.
      const std::string output = v.passed[i]
                                     ? "bestanden"
                                     : "erwartet " + describeExpected(t) + ", erhalten " + describe(r, true) +
                                           (r.ran ? "\n" + replayCommand(plan, v, t) : "") + trimmedDiagnosis(v, i);
      spool_.add(",\n    " + jsonText(gradescopeTest("Zeile " + std::to_string(t.line) + ": \"" + t.input + "\"",
                                                     v.passed[i] ? t.weight : 0, t.weight, output, t.hidden),
                                      -1));
    }
  }

  bool keepsFailures() const override { return false; }
  bool writesEveryResult(const Plan& plan) const override { return !plan.againstModel; }

 private:
  static Json extraData(const Plan& plan) {
    if (plan.againstModel) {
      return {{"model", plan.source},
              {"inputs", plan.inputs},
              {"up_to", plan.upTo},
              {"margin", plan.margin},
              {"score_rule", scoreRuleName(plan)},
              {"skipped", plan.skipped}};
    }
    return {{"cases", plan.source}, {"margin", plan.margin}};
  }

  // One test per answer of the model, scored by the share of its words passed.
  static std::vector<Json> answerTests(const Plan& plan, const FileVerdict& v) {
    std::vector<Json> tests;
    if (!v.readable()) return tests;
    const std::vector<GroupCount> groups = perGroup(plan, v);
    std::vector<size_t> listed(groups.size(), 0);
    std::vector<std::string> output(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      output[g] = std::to_string(groups[g].passed) + " von " + std::to_string(groups[g].words) +
                  (groups[g].words == 1 ? " Wort" : " Wörtern") + " bestanden";
    }
    // One pass serves all answers, with a separate count for each: with plan.show 2, the third
    // failure of one answer is skipped while another answer can still list its own.
    for (size_t i = 0; i < v.count(); ++i) {
      const uint32_t g = plan.groupOf[i];
      if (v.passed[i] || listed[g] == plan.show) continue;
      ++listed[g];
      const Trial t = plan.trial(i);
      output[g] +=
          "\nWort \"" + t.input + "\": erwartet " + describeExpected(t) + ", erhalten " + describe(v.result(i), true);
    }
    for (size_t g = 0; g < groups.size(); ++g) {
      // Each answer is worth one point however many words it has: 3 of 4 words passed gives 0.75.
      const double share = static_cast<double>(groups[g].passed) / static_cast<double>(groups[g].words);
      tests.push_back(gradescopeTest("Antwort des Musters: " + plan.groupNames[g], share, 1.0, output[g], false));
    }
    return tests;
  }

  static std::vector<Json> lengthTests(const Plan& plan, const FileVerdict& v) {
    std::vector<Json> tests;
    if (!v.readable()) return tests;
    // Takes all failures, not just plan.show of them: the limit applies per length below, and
    // cutting here would let short words use it up.
    const std::vector<size_t> shown = failures(v, v.count());
    for (const LengthCount& c : perLength(plan, v)) {
      std::string output = std::to_string(c.passed) + " von " + std::to_string(c.words) +
                           (c.words == 1 ? " Wort" : " Wörtern") + " bestanden";
      size_t listed = 0;
      for (const size_t i : shown) {
        // Other lengths are passed over without counting, so each length lists its own first
        // plan.show failures.
        if (listed == plan.show || plan.inputLength(i) != c.length) continue;
        ++listed;
        const Trial t = plan.trial(i);
        output += "\nWort \"" + t.input + "\": erwartet " + describeExpected(t) + ", erhalten " +
                  describe(v.result(i), true) + trimmedDiagnosis(v, i);
      }
      if (c.words == 0) continue;  // every word of it left out
      const double share = static_cast<double>(c.passed) / static_cast<double>(c.words);
      tests.push_back(gradescopeTest("Wörter der Länge " + std::to_string(c.length), share, 1.0, output, false));
    }
    return tests;
  }

  std::ostream& out_;
  Spool spool_;
};

}  // namespace

// The report keeps a reference to `out`, so the stream must outlive it; the same holds for the
// next function.
std::unique_ptr<Report> jsonReport(std::ostream& out) { return std::make_unique<JsonReport>(out); }
std::unique_ptr<Report> gradescopeReport(std::ostream& out) { return std::make_unique<GradescopeReport>(out); }

}  // namespace tmsim::course
