// A file graded a chunk at a time, with its trials in the compact tables,
// gets byte for byte the reports it gets graded whole from a list of trials.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "course/case_file.h"
#include "course/glyphs.h"
#include "course/grading.h"
#include "course/program_input.h"
#include "course/reports.h"
#include "course/spool.h"
#include "course/trial_table.h"
#include "support.h"

namespace tmsim::course {
namespace {

const std::vector<std::string> FILES = {"inc/model",     "inc/s1_leftend", "inc/w_tape",      "inc/w_missing",
                                        "inc/w_tapeend", "inc/w_cycle",    "inc/w_steplimit", "inc/absent"};

class Streamed : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(test::testDataPath("../tests/grading"));
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  std::filesystem::path old_;
};

using MakeReport = std::function<std::unique_ptr<Report>(std::ostream&)>;

struct Form {
  const char* name;
  MakeReport make;
  bool oneFile = false;  // Gradescope grades one file a report
};

const std::vector<Form>& forms() {
  static const std::vector<Form> all = {
      {"text", [](std::ostream& o) { return textReport(o); }},
      {"text --summary",
       [](std::ostream& o) {
         return textReport(o, TextOptions{true, false});
       }},
      {"csv", [](std::ostream& o) { return csvReport(o); }},
      {"csv --summary",
       [](std::ostream& o) {
         return csvReport(o, CsvOptions{true, true});
       }},
      {"json", [](std::ostream& o) { return jsonReport(o); }},
      {"gradescope", [](std::ostream& o) { return gradescopeReport(o); }, true},
  };
  return all;
}

// The reports of `files` as check wrote them before it streamed: every result held.
std::string held(const Plan& plan, const std::vector<std::string>& files, const MakeReport& make) {
  std::ostringstream out, err;
  const std::unique_ptr<Report> report = make(out);
  report->begin(plan);
  Totals totals;
  for (const std::string& file : files) {
    const FileVerdict v = gradeFile(plan, file, 2, err);
    report->file(plan, v);
    totals.add(v);
  }
  report->end(plan, totals);
  return out.str();
}

// The same, each file's results handed to the report as they come; `told`
// off, the report sees only the verdict, as a student's feedback does.
std::string streamed(const Plan& plan, const std::vector<std::string>& files, const MakeReport& make, bool told) {
  std::ostringstream out, err;
  const std::unique_ptr<Report> report = make(out);
  ResultSink sink;
  if (told) {
    sink.start = [&](const FileVerdict& v) { report->fileStart(plan, v); };
    sink.results = [&](const FileVerdict& v, size_t from, const std::vector<Result>& got) {
      report->results(plan, v, from, got);
    };
  }
  sink.keepFailures = !told || report->keepsFailures();
  report->begin(plan);
  Totals totals;
  for (const std::string& file : files) {
    const FileVerdict v = gradeFile(plan, file, 2, err, sink);
    EXPECT_TRUE(v.streamed || !v.readable());
    report->file(plan, v);
    totals.add(v);
  }
  report->end(plan, totals);
  return out.str();
}

// Empty for the same text, else the first line where they differ: a diff of
// two reports of thousands of lines would take more memory than the test has.
std::string firstDifference(const std::string& got, const std::string& want) {
  if (got == want) return {};
  std::istringstream a(got), b(want);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(a, x)), moreWanted = static_cast<bool>(std::getline(b, y));
    if (x != y || more != moreWanted)
      return "line " + std::to_string(line) + ": \"" + x + "\" instead of \"" + y + "\"";
  }
}

void expectSameReports(const Plan& whole, const Plan& compact) {
  for (const Form& form : forms()) {
    std::vector<std::vector<std::string>> runs;
    if (form.oneFile)
      for (const std::string& f : FILES) runs.push_back({f});
    else
      runs.push_back(FILES);
    for (const std::vector<std::string>& files : runs) {
      const std::string before = held(whole, files, form.make);
      // A report that says nothing of the failing programs would pass unchanged anyway.
      if (files.size() > 1 || files[0] == "inc/w_tape") {
        EXPECT_NE(before.find("w_tape"), std::string::npos);
      }
      EXPECT_EQ(firstDifference(streamed(compact, files, form.make, true), before), "") << form.name << " " << files[0];
    }
  }
  const MakeReport student = [](std::ostream& o) { return textReport(o, TextOptions{false, true}); };
  EXPECT_EQ(firstDifference(streamed(compact, FILES, student, false), held(whole, FILES, student)), "") << "feedback";
}

// Words of length 0 to `length` over "01" as check made them before: each length
// from the one before, a letter appended in the letters' order.
std::vector<std::string> wordsUpTo(int length) {
  std::vector<std::string> words{""};
  for (size_t from = 0, to = 1; length-- > 0; from = to, to = words.size()) {
    for (size_t i = from; i < to; ++i)
      for (const char* letter : {"0", "1"}) words.push_back(words[i] + letter);
  }
  return words;
}

TEST_F(Streamed, WordsAgainstAModelInMoreThanOneChunk) {
  auto model = std::make_shared<MachineStore>();
  std::string error;
  ASSERT_TRUE(loadProgramFile("inc/model", *model, error)) << error;
  const MachineStore probe = probeOf(*model);
  Plan whole;
  whole.againstModel = true;
  whole.source = "inc/model.tur";
  whole.inputs = "01";
  whole.upTo = 12;
  whole.margin = CHECK_MARGIN;
  whole.limits.maxSteps = 500;
  whole.show = 3;
  whole.model = model;
  auto table = std::make_shared<WordTable>(std::vector<std::string>{"0", "1"}, CHECK_MARGIN);
  const std::vector<std::string> words = wordsUpTo(whole.upTo);
  ASSERT_GT(words.size(), CHUNK_TRIALS) << "more than one chunk";
  for (size_t n = 0; n < words.size(); ++n) {
    Trial t{0, words[n], CHECK_MARGIN, 1, false, {}, false, false};
    t.expected = runTrial(probe, t.input, t.margin, whole.limits, nullptr, model.get());
    whole.trials.push_back(t);
    table->add(n, t.expected);
    const std::string name(outcomeWord(t.expected.outcome));
    const auto at = std::find(whole.groupNames.begin(), whole.groupNames.end(), name);
    whole.groupOf.push_back(static_cast<uint32_t>(at - whole.groupNames.begin()));
    if (at == whole.groupNames.end()) whole.groupNames.push_back(name);
  }
  for (const bool lengths : {false, true}) {
    whole.lengthsScore = lengths;
    whole.coverage = lengths;
    Plan compact = whole;
    compact.trials.clear();
    compact.table = table;
    expectSameReports(whole, compact);
  }
}

TEST_F(Streamed, CasesInMoreThanOneChunk) {
  // Binary +1 on more numbers than a chunk holds, with every field a case line may have now and then.
  std::string text;
  for (size_t n = 1; n <= CHUNK_TRIALS + 400; ++n) {
    const auto binary = [](size_t k) {
      std::string b;
      for (; k > 0; k /= 2) b.insert(b.begin(), static_cast<char>('0' + k % 2));
      return b;
    };
    text += "\"" + binary(n) + "\" " + (n % 13 == 0 ? "*" : "\"" + binary(n + 1) + "\"");
    text += n % 7 == 0 ? " weight 2.5" : n % 11 == 0 ? " hidden margin 0" : n % 17 == 0 ? " cycle-or-limit" : "";
    text += "\n";
  }
  Plan whole;
  whole.source = "plus1.cases";
  whole.margin = CHECK_MARGIN;
  whole.limits.maxSteps = 500;
  whole.maxStates = 4;
  auto table = std::make_shared<CaseTable>();
  std::string error;
  ASSERT_TRUE(parseCases(text, error, [&](Case&& c) {
    Trial t{c.line, c.input, c.margin.value_or(CHECK_MARGIN), c.weight, c.hidden, {}, c.anyTape, c.cycleOrLimit};
    t.expected.ran = true;
    t.expected.outcome = c.outcome;
    t.expected.text = c.expected;
    whole.trials.push_back(t);
    table->add(std::move(c), CHECK_MARGIN);
  })) << error;
  Plan compact = whole;
  compact.trials.clear();
  compact.table = table;
  expectSameReports(whole, compact);
}

struct WordCase {
  std::vector<std::string> letters;
  uint64_t n;
  std::string word;
};

TEST(WordTable, NumbersTheWordsByLengthThenInTheOrderOfTheLetters) {
  const std::vector<WordCase> cases = {
      {{"0", "1"}, 0, ""},          {{"0", "1"}, 2, "1"},        {{"0", "1"}, 3, "00"}, {{"0", "1"}, 6, "11"},
      {{"0", "1"}, 7, "000"},       {{"B", "A"}, 4, "BA"},       {{"B", "A"}, 5, "AB"}, {{"x"}, 3, "xxx"},
      {{"a", "b", "c"}, 13, "aaa"}, {{"a", "b", "c"}, 12, "cc"}, {{"ä", "b"}, 4, "äb"},
  };
  for (const WordCase& c : cases) {
    WordTable table(c.letters, 7);
    EXPECT_EQ(table.word(c.n), c.word) << c.n;
    table.add(c.n, Result{true, RunOutcome::Cycle, 9, 4, 2, "tape", {}});
    Trial t;
    table.fill(0, t);
    EXPECT_EQ(t.input, c.word);
    EXPECT_EQ(table.length(0), codePoints(c.word));
    EXPECT_EQ(t.margin, 7);
    EXPECT_EQ(t.expected.cycleStart, 4u);
    EXPECT_EQ(t.expected.text, "tape");
  }
}

// The open files of this process that lie in `dir`, removed or not.
size_t filesOpenIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (!error && target.rfind(dir.string() + "/", 0) == 0) ++n;
  }
  return n;
}

// Lines past what a spool holds in memory go to a file in the folder TMPDIR
// names, removed there at once, and come back whole, without the first
// characters asked to skip; with no usable folder they still come back.
TEST(Spool, SpillsIntoTmpdirAndGivesBackEveryByte) {
  const test::ScratchDir scratch;
  const char* before = std::getenv("TMPDIR");
  const std::string old = before ? before : "";
  for (const std::string& tmpdir : {scratch.dir().string(), scratch.path("absent")}) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    Spool spool;
    std::string all;
    for (int i = 0; all.size() < (size_t{5} << 20); ++i) {
      const std::string line = ",line " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x') + "\n";
      spool.add(line);
      all += line;
    }
    if (tmpdir == scratch.dir().string()) {
      EXPECT_EQ(filesOpenIn(scratch.dir()), 1u);
      EXPECT_EQ(scratch.entries(), 0u);
    }
    std::ostringstream out;
    spool.copyTo(out, 1);
    EXPECT_TRUE(out.str() == all.substr(1)) << tmpdir << ": " << out.str().size() << " of " << all.size() - 1;
    EXPECT_EQ(filesOpenIn(scratch.dir()), 0u);
  }
  if (before)
    setenv("TMPDIR", old.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tmsim::course
