// The JSON report and the Gradescope results.json, both streamed: a file's
// cases are written one by one, never held as one document.
#include <nlohmann/json.hpp>

#include "course/case_file.h"
#include "course/json_text.h"
#include "course/reports.h"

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

std::string quotedJson(const std::string& text) { return jsonText(Json(text), -1); }

// A result as compact JSON, written without building a document: a report of
// a million cases spends its time here.
void appendResult(std::string& line, const Result& r, bool withSteps) {
  if (!r.ran) {
    line += "{\"error\":" + quotedJson(r.text) + "}";
    return;
  }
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
  if (!t.anyTape && !t.cycleOrLimit) {
    appendResult(line, t.expected, false);
    return;
  }
  const std::string ending =
      t.cycleOrLimit ? std::string(CYCLE_OR_LIMIT) : std::string(outcomeWord(t.expected.outcome));
  line += "{\"outcome\":\"" + ending + "\",\"tape\":" + (t.anyTape ? "null" : quotedJson(t.expected.text)) + "}";
}

std::string caseLine(const Plan& plan, const FileVerdict& v, size_t i) {
  const Trial& t = plan.trials[i];
  std::string line = "{\"line\":" + std::to_string(t.line) + ",\"input\":" + quotedJson(t.input) +
                     ",\"margin\":" + std::to_string(t.margin) + ",\"expected\":";
  appendExpected(line, t);
  line += ",\"result\":";
  appendResult(line, v.got[i], true);
  line += v.passed[i] ? ",\"passed\":true}" : ",\"passed\":false}";
  return line;
}

Json fileHead(const FileVerdict& v) {
  Json j{{"file", v.path}, {"passed", v.allPassed()}};
  if (!v.readable()) {
    j["error"] = v.error;
    return j;
  }
  j["total"] = v.got.size();
  j["passed_count"] = v.passedCount;
  j["failed_count"] = v.got.size() - v.passedCount;
  return j;
}

Json againstEntry(const Plan& plan, const FileVerdict& v) {
  Json j = fileHead(v);
  j["lengths"] = Json::array();
  for (const LengthCount& c : perLength(plan, v)) {
    j["lengths"].push_back({{"length", c.length}, {"words", c.words}, {"passed", c.passed}});
  }
  j["failures"] = Json::array();
  for (const size_t i : failures(v, plan.show)) {
    j["failures"].push_back({{"word", plan.trials[i].input},
                             {"expected", resultJson(plan.trials[i].expected, true)},
                             {"result", resultJson(v.got[i], true)}});
  }
  return j;
}

class JsonReport : public Report {
 public:
  explicit JsonReport(std::ostream& out) : out_(out) {}

  void begin(const Plan& plan) override {
    Json head;
    if (plan.againstModel) {
      head = {{"model", plan.source}, {"inputs", plan.inputs}, {"up_to", plan.upTo}, {"words", plan.trials.size()}};
    } else {
      head = {{"cases", plan.source}, {"count", plan.trials.size()}};
    }
    head["margin"] = plan.margin;
    head["max_steps"] = plan.limits.maxSteps;
    out_ << openObject(head, 0) << ",\n  \"files\": [";
  }

  void file(const Plan& plan, const FileVerdict& v) override {
    out_ << (first_ ? "\n    " : ",\n    ");
    first_ = false;
    if (!v.readable() || plan.againstModel) {
      out_ << indented(jsonText(v.readable() ? againstEntry(plan, v) : fileHead(v)), 2);
      return;
    }
    out_ << openObject(fileHead(v), 2) << ",\n      \"cases\": [";
    for (size_t i = 0; i < v.got.size(); ++i) {
      out_ << (i ? ",\n        " : "\n        ") << caseLine(plan, v, i);
    }
    out_ << "\n      ]\n    }";
  }

  void end(const Plan& /*plan*/, const Totals& t) override {
    const Json tail{{"total_files", t.files},
                    {"passed_files", t.passedFiles},
                    {"unreadable_files", t.unreadable},
                    {"passed", t.passedFiles == t.files}};
    std::string text = jsonText(tail);
    out_ << "\n  ]," << text.substr(1) << "\n";
  }

 private:
  std::ostream& out_;
  bool first_ = true;
};

// A test of results.json: the case or word length and its points.
Json gradescopeTest(const std::string& name, double score, double maxScore, const std::string& output, bool hidden) {
  return {{"name", name},
          {"score", score},
          {"max_score", maxScore},
          {"output", output},
          {"visibility", hidden ? "hidden" : "visible"}};
}

class GradescopeReport : public Report {
 public:
  explicit GradescopeReport(std::ostream& out) : out_(out) {}

  // The points come first, so that a million cases stream out one test at a time.
  void file(const Plan& plan, const FileVerdict& v) override {
    const std::vector<Json> lengths = plan.againstModel ? lengthTests(plan, v) : std::vector<Json>{};
    double score = 0, maxScore = 0;
    for (const Json& t : lengths) {
      score += t["score"].get<double>();
      maxScore += t["max_score"].get<double>();
    }
    // A file that could not be read scores nothing of what it could have.
    if (!v.readable() && plan.againstModel) maxScore = plan.upTo + 1;
    if (!plan.againstModel) {
      for (size_t i = 0; i < plan.trials.size(); ++i) {
        maxScore += plan.trials[i].weight;
        if (v.readable() && v.passed[i]) score += plan.trials[i].weight;
      }
    }
    Json head{{"score", score}, {"max_score", maxScore}, {"output", v.readable() ? v.path : v.error}};
    head["extra_data"] = extraData(plan);
    out_ << openObject(head, 0) << ",\n  \"tests\": [";
    size_t written = 0;
    const auto emit = [&](const Json& test) { out_ << (written++ ? ",\n    " : "\n    ") << jsonText(test, -1); };
    for (const Json& t : lengths) emit(t);
    if (!plan.againstModel) caseTests(plan, v, emit);
    out_ << "\n  ]\n}\n";
  }

 private:
  static Json extraData(const Plan& plan) {
    if (plan.againstModel) {
      return {{"model", plan.source}, {"inputs", plan.inputs}, {"up_to", plan.upTo}, {"margin", plan.margin}};
    }
    return {{"cases", plan.source}, {"margin", plan.margin}};
  }

  template <typename Emit>
  static void caseTests(const Plan& plan, const FileVerdict& v, const Emit& emit) {
    for (size_t i = 0; i < v.got.size(); ++i) {
      const Trial& t = plan.trials[i];
      const std::string output = v.passed[i] ? "bestanden"
                                             : "erwartet " + describeExpected(t) + ", erhalten " +
                                                   describe(v.got[i], true) + "\n" + replayCommand(plan, v, t);
      emit(gradescopeTest("Zeile " + std::to_string(t.line) + ": \"" + t.input + "\"", v.passed[i] ? t.weight : 0,
                          t.weight, output, t.hidden));
    }
  }

  static std::vector<Json> lengthTests(const Plan& plan, const FileVerdict& v) {
    std::vector<Json> tests;
    if (!v.readable()) return tests;
    const std::vector<size_t> shown = failures(v, v.got.size());
    for (const LengthCount& c : perLength(plan, v)) {
      std::string output = std::to_string(c.passed) + " von " + std::to_string(c.words) +
                           (c.words == 1 ? " Wort" : " Wörtern") + " bestanden";
      size_t listed = 0;
      for (const size_t i : shown) {
        if (listed == plan.show || codePoints(plan.trials[i].input) != c.length) continue;
        ++listed;
        output += "\nWort \"" + plan.trials[i].input + "\": erwartet " + describeExpected(plan.trials[i]) +
                  ", erhalten " + describe(v.got[i], true);
      }
      const double share = c.words == 0 ? 1.0 : static_cast<double>(c.passed) / static_cast<double>(c.words);
      tests.push_back(gradescopeTest("Wörter der Länge " + std::to_string(c.length), share, 1.0, output, false));
    }
    return tests;
  }

  std::ostream& out_;
};

}  // namespace

std::unique_ptr<Report> jsonReport(std::ostream& out) { return std::make_unique<JsonReport>(out); }
std::unique_ptr<Report> gradescopeReport(std::ostream& out) { return std::make_unique<GradescopeReport>(out); }

}  // namespace tmsim::course
