// Grading the two assignments of tests/grading/ (binary +1 over "_01", as many
// A as B over "_ABXJN": a model, correct alternatives, a wrong program of each
// ending) in every report form, and the reports fed verdicts by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/commands.h"
#include "course/case_file.h"
#include "course/class_grading.h"
#include "course/glyphs.h"
#include "course/grading.h"
#include "course/program_input.h"
#include "course/reports.h"
#include "support.h"

namespace tmsim {
namespace {

using Json = nlohmann::json;

struct Called {
  int code;
  std::string out, err;
};

// Runs the command line inside the test process and keeps the exit code and both streams. The
// callback ignores its store and returns 99, which no test here expects as an exit code.
Called call(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = cli::commandLine(args, out, err, [](MachineStore&) { return 99; });
  return {code, out.str(), err.str()};
}

// The order is part of the data: the three correct programs come first, then the wrong ones.
// Tables of expected counts below are matched by position, and one test takes i < 3 to mean
// correct.
const std::vector<std::string> STUDENTS = {"model",     "s1_leftend", "s2_walkback", "w_tape",
                                           "w_missing", "w_tapeend",  "w_cycle",     "w_steplimit"};
const std::vector<std::string> EQ_STUDENTS = {"model",     "s1_fromright", "s2_twopass", "w_tape",
                                              "w_missing", "w_tapeend",    "w_cycle",    "w_steplimit"};

std::vector<std::string> files(const std::string& assignment, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back("tests/grading/" + assignment + "/" + n);
  return paths;
}

// Lets a test append file names and options to a command. A braced list cannot be an operand of +,
// which is why the callers spell out std::vector<std::string>. The left side is taken by value and
// grown, so the caller's list stays as it was.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Grading : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process, so the old one is kept and put back in
  // TearDown. Relative paths make the reports, and the golden files compared with them, the same
  // wherever the sources lie.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(test::testDataPath(".."));
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  std::filesystem::path old_;
};

// Passed words of 127 and the ending of the shortest failure, file by file.
struct Expected {
  size_t passed;
  const char* ending;  // of the first failure; "" when all passed
};

// Matches the report to the table by position. The size is asserted first because the loop indexes
// both; the assertion leaves only this helper, not the calling test.
void expectCounts(const Json& report, const std::vector<Expected>& expected) {
  ASSERT_EQ(report["files"].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Json& f = report["files"][i];
    SCOPED_TRACE(f["file"].get<std::string>());
    EXPECT_EQ(f["passed_count"], expected[i].passed);
    EXPECT_EQ(f["passed"], expected[i].passed == f["total"]);
    // An empty ending stands for a file without failures, where failures[0] would not exist.
    if (*expected[i].ending) {
      EXPECT_EQ(f["failures"][0]["result"]["outcome"], expected[i].ending);
    }
  }
}

TEST_F(Grading, AgainstTheModelCorrectProgramsPassAndWrongOnesGetTheirCounts) {
  // Words of length 0 to 6 over two letters: 1 + 2 + 4 + ... + 64 = 127, the total behind the
  // counts below. The step limit bounds the programs that never come to an end by themselves.
  const std::vector<std::string> limit = {"--max-steps", "5000", "--json", "--up-to", "6"};
  Called inc =
      call(std::vector<std::string>{"check", "--against", "tests/grading/inc/model"} + files("inc", STUDENTS) + limit);
  EXPECT_EQ(inc.code, 1);
  EXPECT_EQ(inc.err, "");
  const Json incReport = Json::parse(inc.out);
  EXPECT_EQ(incReport["inputs"], "01") << "the letters of the model's own input";
  expectCounts(incReport, {{127, ""},
                           {127, ""},
                           {127, ""},
                           {120, "endless-loop"},
                           {120, "missing-entry"},
                           {7, "tape-end"},
                           {120, "cycle"},
                           {0, "step-limit"}});
  Called eq =
      call(std::vector<std::string>{"check", "--against", "tests/grading/eq/model"} + files("eq", EQ_STUDENTS) + limit);
  const Json eqReport = Json::parse(eq.out);
  EXPECT_EQ(eqReport["inputs"], "AB");
  expectCounts(eqReport, {{127, ""},
                          {127, ""},
                          {127, ""},
                          {126, "endless-loop"},
                          {43, "missing-entry"},
                          {29, "tape-end"},
                          {29, "cycle"},
                          {29, "step-limit"}});
}

// Two ways to fail a correct program by a badly set check. The first gives no blank cells before
// the input, so s1_leftend, which passes all 127 words with the default margin, meets the end of
// the tape. The second builds words from X, J and N too, symbols outside the model's own input
// letters A and B.
TEST_F(Grading, WithoutTheMarginOrWithWorkSymbolsCorrectProgramsWouldFail) {
  const Called noMargin =
      call({"check", "--against", "tests/grading/inc/model", "tests/grading/inc/s1_leftend", "--margin", "0"});
  EXPECT_EQ(noMargin.code, 1);
  EXPECT_NE(noMargin.out.find("Wort \"0\": erwartet Endlosschleife (endless-loop) mit Band \"1\", erhalten Bandende"),
            std::string::npos)
      << noMargin.out;
  const Called work = call({"check", "--against", "tests/grading/eq/model", "tests/grading/eq/s1_fromright", "--inputs",
                            "ABXJN", "--up-to", "3"});
  EXPECT_EQ(work.code, 1);
  EXPECT_NE(work.out.find("aus den Eingabezeichen \"ABXJN\""), std::string::npos) << work.out;
}

TEST_F(Grading, CaseFilesGradeEveryProgramOfBothAssignments) {
  // The numbers in passed stand in the order of names. The first three equal the number of cases
  // in the file, 6 for inc and 7 for eq, since those programs pass every case.
  const struct {
    const char* assignment;
    std::vector<std::string> names;
    std::vector<size_t> passed;
  } runs[] = {{"inc", STUDENTS, {6, 6, 6, 3, 3, 3, 3, 0}}, {"eq", EQ_STUDENTS, {7, 7, 7, 6, 4, 4, 4, 4}}};
  for (const auto& r : runs) {
    const std::string assignment = r.assignment;
    const Called c = call(std::vector<std::string>{"check", "--json", "--max-steps", "5000", "--cases",
                                                   "tests/grading/" + assignment + ".cases"} +
                          files(assignment, r.names));
    EXPECT_EQ(c.code, 1);
    const Json report = Json::parse(c.out);
    for (size_t i = 0; i < r.passed.size(); ++i) {
      EXPECT_EQ(report["files"][i]["passed_count"], r.passed[i]) << assignment << " " << r.names[i];
      EXPECT_EQ(report["files"][i]["passed"], i < 3) << assignment << " " << r.names[i];
    }
  }
  for (const char* correct : {"model", "s1_leftend", "s2_walkback"}) {
    EXPECT_EQ(call({"check", "--cases", "tests/grading/inc.cases", std::string("tests/grading/inc/") + correct}).code,
              0);
  }
}

TEST_F(Grading, GoldenReports) {
  const struct {
    const char* golden;
    std::vector<std::string> args;
  } cases[] = {
      {"text_against", std::vector<std::string>{"check", "--against", "tests/grading/inc/model", "--max-steps", "5000",
                                                "--show", "2", "--up-to", "6"} +
                           files("inc", STUDENTS)},
      {"text_cases", std::vector<std::string>{"check", "--cases", "tests/grading/eq.cases", "--max-steps", "5000"} +
                         files("eq", EQ_STUDENTS)},
      {"csv_cases",
       {"check", "--csv", "--cases", "tests/grading/eq.cases", "tests/grading/eq/model", "tests/grading/eq/w_cycle",
        "tests/grading/eq/absent"}},
      {"csv_against",
       {"check", "--csv", "--against", "tests/grading/inc/model", "tests/grading/inc/w_tape", "--up-to", "2"}},
      {"gradescope_cases", {"check", "--gradescope", "--cases", "tests/grading/inc.cases", "tests/grading/inc/w_tape"}},
      {"gradescope_against",
       {"check", "--gradescope", "--against", "tests/grading/eq/model", "tests/grading/eq/w_tape", "--up-to", "4"}},
  };
  for (const auto& c : cases) {
    const Called o = call(c.args);
    // Command, exit code and both streams go into one text, so a change in any of them shows as a
    // difference from the golden file. Arguments are joined with plain spaces, for reading and not
    // for running.
    std::string text = "$ tmsim";
    for (const std::string& a : c.args) text += " " + a;
    text += "\nexit " + std::to_string(o.code) + "\n--- stdout\n" + o.out + "--- stderr\n" + o.err;
    test::expectGoldenText(std::string("grading/golden/") + c.golden + ".txt", text);
  }
}

// Splits a replay line as a shell would: words, and '...' quoted with '\'' for a quote.
std::vector<std::string> shellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Pieces that touch belong to one word: 'a'\''b' is read as a, then the escaped quote, then b,
    // and gives a'b. A quote must be closed in the same line. Setting inWord here lets '' count as
    // an empty word.
    if (line[i] == '\'') {
      const size_t close = line.find('\'', i + 1);
      word += line.substr(i + 1, close - i - 1);
      i = close;
      inWord = true;
    } else if (line[i] == '\\') {
      word += line[++i];
    } else if (line[i] == ' ') {
      // inWord decides, not a test for empty text, so spaces in a row add nothing while a quoted
      // empty word is kept.
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += line[i];
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

TEST_F(Grading, EveryFailureNamesTheRunThatReproducesIt) {
  // The same check is run twice, once as JSON for exact values and once as text for the replay
  // lines. Each line is then run and its result looked up in the JSON.
  const Json report = Json::parse(
      call(std::vector<std::string>{"check", "--json", "--max-steps", "5000", "--cases", "tests/grading/eq.cases"} +
           files("eq", EQ_STUDENTS))
          .out);
  const Called text =
      call(std::vector<std::string>{"check", "--max-steps", "5000", "--cases", "tests/grading/eq.cases"} +
           files("eq", EQ_STUDENTS));
  std::istringstream lines(text.out);
  size_t replayed = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::string marker = "    nachvollziehen: tmsim ";
    if (line.rfind(marker, 0) != 0) continue;
    // The marker already holds the program's name, so the words begin with run, the file, --tape
    // and the input; args[1] and args[3] below depend on that order.
    std::vector<std::string> args = shellWords(line.substr(marker.size()));
    args.push_back("--json");
    const Json run = Json::parse(call(args).out);
    // The same failure in the JSON report: that file, that input.
    bool found = false;
    for (const Json& f : report["files"]) {
      if (f["file"] != args[1]) continue;
      for (const Json& c : f["cases"]) {
        if (c["passed"] || c["input"] != args[3]) continue;
        EXPECT_EQ(c["result"]["outcome"], run["outcome"]) << line;
        EXPECT_EQ(c["result"]["tape"], run["tape"]) << line;
        EXPECT_EQ(c["result"]["steps"], run["steps"]) << line;
        found = true;
      }
    }
    // Without this, a line that matched no failed case would compare nothing and still pass.
    EXPECT_TRUE(found) << line;
    ++replayed;
  }
  // Of 7 cases the eight programs pass 7, 7, 7, 6, 4, 4, 4 and 4, so the failures are 1 + 3 + 3 +
  // 3 + 3 = 13. The count also catches a changed marker, with which the loop would skip the replay
  // lines.
  EXPECT_EQ(replayed, 13u);
}

// The layout the manual documents: these keys with these types.
void expectLayout(const Json& j, const std::vector<std::pair<const char*, Json::value_t>>& keys) {
  for (const auto& [key, type] : keys) {
    // Has to come first: operator[] on a const Json needs the key to exist. The assertion leaves
    // the helper at that point.
    ASSERT_TRUE(j.contains(key)) << key << " in " << j.dump();
    const Json::value_t t = j[key].type();
    // Where a row asks for an unsigned number, either integer type will do, signed or unsigned,
    // but not a float.
    const bool number = type == Json::value_t::number_unsigned &&
                        (t == Json::value_t::number_integer || t == Json::value_t::number_unsigned);
    EXPECT_TRUE(t == type || number) << key << " in " << j.dump();
  }
}

TEST_F(Grading, JsonReportsFollowTheDocumentedLayout) {
  using V = Json::value_t;
  // w_cycle is chosen because its first case ends in a cycle, so the cycle object can be checked;
  // the name absent leads to no file and brings up the layout of an unreadable one.
  const Json cases = Json::parse(
      call({"check", "--json", "--cases", "tests/grading/inc.cases", "tests/grading/inc/w_cycle", "absent"}).out);
  expectLayout(cases, {{"cases", V::string},
                       {"count", V::number_unsigned},
                       {"margin", V::number_unsigned},
                       {"max_steps", V::number_unsigned},
                       {"files", V::array},
                       {"total_files", V::number_unsigned},
                       {"passed_files", V::number_unsigned},
                       {"unreadable_files", V::number_unsigned},
                       {"passed", V::boolean}});
  const Json& file = cases["files"][0];
  expectLayout(file, {{"file", V::string},
                      {"passed", V::boolean},
                      {"total", V::number_unsigned},
                      {"passed_count", V::number_unsigned},
                      {"failed_count", V::number_unsigned},
                      {"cases", V::array}});
  expectLayout(file["cases"][0], {{"line", V::number_unsigned},
                                  {"input", V::string},
                                  {"margin", V::number_unsigned},
                                  {"expected", V::object},
                                  {"result", V::object},
                                  {"passed", V::boolean}});
  expectLayout(file["cases"][0]["result"],
               {{"outcome", V::string}, {"tape", V::string}, {"steps", V::number_unsigned}});
  expectLayout(file["cases"][0]["result"]["cycle"], {{"start", V::number_unsigned}, {"length", V::number_unsigned}});
  expectLayout(cases["files"][1], {{"file", V::string}, {"passed", V::boolean}, {"error", V::string}});
  EXPECT_EQ(cases["files"][1]["passed"], false);

  const Json against =
      Json::parse(call({"check", "--json", "--against", "tests/grading/eq/model", "tests/grading/eq/w_tape"}).out);
  expectLayout(against, {{"model", V::string},
                         {"inputs", V::string},
                         {"up_to", V::number_unsigned},
                         {"words", V::number_unsigned},
                         {"margin", V::number_unsigned},
                         {"files", V::array},
                         {"passed", V::boolean}});
  expectLayout(against["files"][0],
               {{"lengths", V::array}, {"failures", V::array}, {"passed_count", V::number_unsigned}});
  expectLayout(against["files"][0]["lengths"][0],
               {{"length", V::number_unsigned}, {"words", V::number_unsigned}, {"passed", V::number_unsigned}});
  expectLayout(against["files"][0]["failures"][0],
               {{"word", V::string}, {"expected", V::object}, {"result", V::object}});
}

// The commands of the table, as a usage error lists them.
std::string commandNames() {
  std::string names;
  for (const cli::Subcommand& s : cli::subcommands()) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

class GradingErrors : public test::InScratchDir {
 protected:
  // Binary mode writes line ends and odd bytes as given. The stream is a temporary, closed at the
  // end of the statement, so the file is complete before a command reads it.
  static void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  const std::string inc_ = test::testDataPath("grading/inc/");
};

TEST_F(GradingErrors, ACaseFileWithoutCasesStopsTheRunBeforeAnyFile) {
  write("empty.cases", "# nur ein Kommentar\n\n   # und noch einer\n");
  const Called c = call({"check", "--cases", "empty.cases", inc_ + "model", inc_ + "w_tape"});
  EXPECT_EQ(c.code, 2);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "tmsim: empty.cases: enthält keinen Fall\n");
}

TEST_F(GradingErrors, ByteOrderMarkAndEveryLineEndAreRead) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    const std::string text = "\xEF\xBB\xBF\"1\" \"10\"" + end + "# Kommentar" + end + "\"11\" \"100\" weight 2 hidden" +
                             end + "\"1\" \"0\" tape-end margin 0" + end;
    std::string error;
    const auto cases = course::parseCases(text, error);
    ASSERT_TRUE(cases) << error;
    ASSERT_EQ(cases->size(), 3u);
    EXPECT_EQ((*cases)[0].input, "1");
    EXPECT_EQ((*cases)[1].line, 3);
    EXPECT_EQ((*cases)[1].weight, 2);
    EXPECT_TRUE((*cases)[1].hidden);
    EXPECT_EQ((*cases)[2].margin, 0);
    EXPECT_EQ((*cases)[2].outcome, RunOutcome::TapeEnd);
    write("bom.cases", text);
    EXPECT_EQ(call({"check", "--cases", "bom.cases", inc_ + "model"}).code, 0);
  }
  std::string error;
  // The limit itself is 899, so 900 is the first margin refused. The next two lines have a weight
  // that is no number and a word the format does not know.
  EXPECT_FALSE(course::parseCases("\"1\" \"1\" margin 900\n", error));
  EXPECT_EQ(error, "Zeile 1: margin braucht eine Zahl von 0 bis 899");
  EXPECT_FALSE(course::parseCases("\"1\" \"1\" weight x\n", error));
  EXPECT_FALSE(course::parseCases("\"1\" \"1\" colour 3\n", error));
}

TEST(CaseFile, FieldsComeInAnyOrderAndOnlyOnce) {
  // The four rows hold the same fields in different orders, one with a tab between them and a
  // comment at the end, and must give the same case.
  for (const std::string fields :
       {"cycle margin 7 weight 2.5 hidden", "hidden weight 2.5 margin 7 cycle", "weight 2.5 cycle hidden margin 7",
        "margin 7\thidden cycle weight 2.5 # Kommentar"}) {
    std::string error;
    const auto cases = course::parseCases("\"1\" \"10\" " + fields + "\n", error);
    ASSERT_TRUE(cases) << fields << ": " << error;
    const course::Case& c = cases->at(0);
    EXPECT_EQ(c.outcome, RunOutcome::Cycle) << fields;
    EXPECT_EQ(c.margin, 7) << fields;
    EXPECT_EQ(c.weight, 2.5) << fields;
    EXPECT_TRUE(c.hidden) << fields;
  }
  // Two different endings count as a repetition too, because a line has room for only one. The row
  // with margin 5 and margin 6 shows that the repetition is found with another field in between.
  const struct {
    std::string fields, error;
  } twice[] = {
      {"cycle tape-end", "Zeile 1: das erwartete Ende steht zweimal in der Zeile"},
      {"margin 5 weight 1 margin 6", "Zeile 1: margin steht zweimal in der Zeile"},
      {"weight 1 weight 1", "Zeile 1: weight steht zweimal in der Zeile"},
      {"hidden hidden", "Zeile 1: hidden steht zweimal in der Zeile"},
  };
  for (const auto& t : twice) {
    std::string error;
    EXPECT_FALSE(course::parseCases("\"1\" \"10\" " + t.fields + "\n", error)) << t.fields;
    EXPECT_EQ(error, t.error);
  }
}

TEST_F(GradingErrors, InputLettersComeFromTheModelsInputElseItsAlphabet) {
  std::string model = test::readFile(test::testDataPath("grading/eq/model.tur"));
  const std::string saved = "Eingabe= \"AABB\"";
  // replace with npos as its position would throw, so the text to be replaced is asserted first.
  ASSERT_NE(model.find(saved), std::string::npos);
  write("b_only.tur", std::string(model).replace(model.find(saved), saved.size(), "Eingabe= \"BBB\""));
  write("empty.tur", std::string(model).replace(model.find(saved), saved.size(), "Eingabe= \"\""));
  // Repeated letters count once, so BBB gives B. An empty saved input falls back to the alphabet
  // without the blank, which makes _ABXJN into ABXJN. Letters given with --inputs win over the
  // fallback, keep their order and may include the blank.
  const struct {
    std::vector<std::string> args;
    const char* letters;
  } cases[] = {
      {{"--against", "b_only"}, "B"},
      {{"--against", "empty"}, "ABXJN"},
      {{"--against", "empty", "--inputs", "BA_"}, "BA_"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"check", "--json", "--up-to", "2", "b_only"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Called o = call(args);
    ASSERT_NE(o.out, "") << o.err;
    EXPECT_EQ(Json::parse(o.out)["inputs"], c.letters);
  }
}

TEST_F(GradingErrors, AnExpectedCharacterNoSlotHoldsFailsThatCaseForThatFileOnly) {
  // Q is in no slot of the model. The first case must still be graded, hence 1 of 2, and positions
  // in the warning count from 1.
  write("mixed.cases", "\"1\" \"10\"\n\"1\" \"1Q\"\n");
  const Called c = call({"check", "--cases", "mixed.cases", inc_ + "model"});
  EXPECT_EQ(c.code, 1);
  EXPECT_NE(c.err.find("tmsim: Warnung: mixed.cases, Zeile 2: erwartetes Band für " + inc_ +
                       "model.tur: Das Zeichen \"Q\" an Stelle 2 steht nicht im Alphabet"),
            std::string::npos)
      << c.err;
  EXPECT_NE(c.out.find("nicht bestanden (1 von 2 Fällen bestanden)"), std::string::npos) << c.out;

  // Many such cases are one warning per file, not one per case and file.
  std::string many = "\"1\" \"10\"\n";
  for (int i = 0; i < 7; ++i) many += "\"1\" \"Q\"\n";
  write("many.cases", many);
  const Called m = call({"check", "--cases", "many.cases", inc_ + "model", inc_ + "s1_leftend"});
  EXPECT_EQ(m.code, 1);
  EXPECT_EQ(m.err, "tmsim: Warnung: many.cases, Zeilen 2, 3, 4, 5, 6 und 2 weitere: erwartetes Band für " + inc_ +
                       "model.tur: Das Zeichen \"Q\" an Stelle 1 steht nicht im Alphabet (Zeile 2); diese 7 Fälle "
                       "gelten als nicht bestanden\n"
                       "tmsim: Warnung: many.cases, Zeilen 2, 3, 4, 5, 6 und 2 weitere: erwartetes Band für " +
                       inc_ +
                       "s1_leftend.tur: Das Zeichen \"Q\" an Stelle 1 steht nicht im Alphabet (Zeile 2); diese 7 "
                       "Fälle gelten als nicht bestanden\n");
  EXPECT_NE(m.out.find("nicht bestanden (1 von 8 Fällen bestanden)"), std::string::npos) << m.out;
}

TEST(ShownText, ControlBytesAndBrokenUtf8BecomeEscapes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ABä€😀 _", "ABä€😀 _"},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},
      {std::string("1\0\a\t\x7f", 5), "1\\x00\\x07\\x09\\x7F"},
      {"\xff\xc3", "\\xFF\\xC3"},
      {"\xc2\x85", "\\xC2\\x85"},                    // a C1 control
      {"\xc0\xaf", "\\xC0\\xAF"},                    // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
  };
  // A refused sequence is escaped byte by byte: the surrogate ED A0 80 gives three escapes, not
  // one. The first row shows that valid text outside ASCII stays as it is.
  for (const auto& c : cases) EXPECT_EQ(course::shownText(c.in), c.out) << c.out;
}

TEST_F(GradingErrors, HostileNamesAndCaseTextReachNoTerminalRaw) {
  // The escape character and the bell, here in a program name, a case file name and the case text,
  // would act on a terminal if printed raw.
  const std::string student = "a\x1b[2Jb.tur";
  std::filesystem::copy_file(inc_ + "model.tur", student);
  write("odd\x07.cases", "\"1\" \"1\\x07\xff\"\n\"1\x1b\" \"10\"\n");
  const Called c = call({"check", "--cases", "odd\x07.cases", student});
  EXPECT_EQ(c.code, 1);
  for (const std::string& text : {c.out, c.err}) {
    EXPECT_EQ(text.find_first_of("\x07\x1b\xff"), std::string::npos) << text;
  }
  EXPECT_NE(c.out.find("a\\x1B[2Jb.tur: nicht bestanden (0 von 2 Fällen bestanden)"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("Eingabe \"1\\x1B\""), std::string::npos) << c.out;
  EXPECT_NE(c.err.find("odd\\x07.cases, Zeile 1: erwartetes Band für a\\x1B[2Jb.tur"), std::string::npos) << c.err;

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"lint", "gone\x1b"}, {"run", "gone\x1b"}, {"check", "--cases", "none\x1b", student}, {"r\x1bn", "x"}}) {
    const Called o = call(args);
    EXPECT_EQ((o.out + o.err).find('\x1b'), std::string::npos) << o.out << o.err;
    EXPECT_NE((o.out + o.err).find("\\x1B"), std::string::npos) << o.out << o.err;
  }
}

TEST_F(GradingErrors, AReportThatCannotBeWrittenIsNeverASuccess) {
  const std::string lost = "tmsim: Die Ausgabe konnte nicht geschrieben werden\n";
  const std::string palindrome = test::testDataPath("../examples/palindrome");
  // The checks compare a model with itself, which would otherwise give exit code 0, so the 2 is
  // due to the lost output. err holds just the end, for other lines may come before it.
  const struct {
    std::vector<std::string> args;
    std::string err;  // what stderr ends with
  } calls[] = {
      {{"check", "--json", "--against", inc_ + "model", inc_ + "model"}, lost},
      {{"check", "--csv", "--against", inc_ + "model", inc_ + "model"}, lost},
      {{"run", test::testDataPath("../examples/busy_beaver_3")}, lost},
      {{"run", test::testDataPath("../examples/busy_beaver_3"), "--trace", "--json"}, lost},
      {{"lint", inc_ + "model"}, lost},
      {{"lint", "--json", inc_ + "model"}, lost},
      {{"dot", inc_ + "model"}, lost},
      {{"table", inc_ + "model"}, lost},
      {{"similar", inc_ + "model", inc_ + "model"}, lost},
      // These two write a file (import's into a folder that is not there).
      {{"export", palindrome, "--to", "yaml", "-o", "/dev/full", "--force"},
       "tmsim: /dev/full: ist keine gewöhnliche Datei\n"},
      {{"import", test::testDataPath("formats/replace_a.yaml"), "-o", "none/x", "--force"},
       "tmsim: none/x.tur kann nicht geschrieben werden\n"},
      // The explorer draws on the terminal, never on the output: without one it refuses.
      {{"explore", inc_ + "model"}, "tmsim: explore braucht ein Terminal\n"},
  };
  std::set<std::string> called;
  for (const auto& c : calls) {
    // Linux's /dev/full refuses every write for lack of space. The failure may show only when the
    // stream's buffer is flushed, so a command has to look at the stream after its last write.
    // call() is no use here because its string stream would take the text.
    std::ofstream full("/dev/full");
    std::ostringstream err;
    const int code = cli::commandLine(c.args, full, err, [](MachineStore&) { return 99; });
    EXPECT_EQ(code, 2) << c.args[0] << " " << c.args[1];
    EXPECT_TRUE(err.str().ends_with(c.err)) << err.str();
    called.insert(c.args[0]);
  }
  // The command table itself says what must be here: a new command without a
  // call above fails.
  for (const cli::Subcommand& s : cli::subcommands()) {
    EXPECT_TRUE(called.contains(std::string(s.name))) << "no call of " << s.name << " whose output is lost";
  }
}

TEST_F(GradingErrors, AnInternalErrorHasItsOwnExitCode) {
  // The hook throws in the middle of the work, and with -j 4 that may be on another thread, yet
  // commandLine must turn it into an exit code and a message. The first message is the program's
  // own, the second carries the exception's text.
  const struct {
    std::function<void()> fault;
    std::string message;
  } faults[] = {
      {[] { throw std::bad_alloc(); }, "tmsim: interner Fehler: zu wenig Speicher\n"},
      {[] { throw std::length_error("zu lang"); }, "tmsim: interner Fehler: zu lang\n"},
  };
  for (const auto& f : faults) {
    course::setRunHook(f.fault);
    const Called c = call({"check", "-j", "4", "--against", inc_ + "model", inc_ + "model"});
    // The hook outlives the call; left in place it would throw in later tests of this process.
    course::setRunHook({});
    EXPECT_EQ(c.code, course::EXIT_INTERNAL);
    EXPECT_EQ(c.err, f.message);
  }
  EXPECT_EQ(course::EXIT_INTERNAL, 70);
}

TEST_F(GradingErrors, UsageErrorsNameTheWrongWord) {
  write("one.cases", "\"1\" \"10\"\n");
  const std::string help = "\nHilfe: tmsim --help\n";
  // An option known to another command is told apart from one no command has: the first message
  // lists the commands that take it. An option before the command, and a second file where one is
  // allowed, have messages of their own.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"rn", "x"}, "tmsim: rn ist kein Befehl (Befehle: " + commandNames() + ")" + help},
      {{"check", "--cases", "one.cases", "--up-to", "3", inc_ + "model"},
       "tmsim: --up-to gilt nur zusammen mit --against" + help},
      {{"check", "--cases", "one.cases", "--show", "3", inc_ + "model"},
       "tmsim: --show gilt nur zusammen mit --against" + help},
      {{"run", inc_ + "model", "--margin", "3"}, "tmsim: --margin gilt nur zusammen mit --tape" + help},
      {{"check", "--cases", "one.cases", "--margin", "900", inc_ + "model"},
       "tmsim: --margin: \"900\" ist keine Zahl von 0 bis 899" + help},
      {{"check", "--gradescope", "--cases", "one.cases", inc_ + "model", inc_ + "w_tape"},
       "tmsim: --gradescope bewertet genau eine DATEI, nicht 2" + help},
      {{"check", "--json", "--csv", "--cases", "one.cases", inc_ + "model"},
       "tmsim: --json, --csv und --gradescope schließen einander aus" + help},
      {{"check", "--against", inc_ + "model", "--inputs", "", inc_ + "model"},
       "tmsim: --inputs braucht mindestens ein Zeichen" + help},
      {{"check", "--cases", "one.cases", "--shard", "0/3", inc_ + "model"},
       "tmsim: --shard: \"0\" ist keine Zahl von 1 bis 3" + help},
      {{"check", "--cases", "one.cases", "--shard", "3", inc_ + "model"}, "tmsim: --shard: \"3\" ist nicht I/N" + help},
      {{"check", "--cases", "one.cases", "--summary", "--json", inc_ + "model"},
       "tmsim: --summary gilt nur für CSV und den Textbericht" + help},
      {{"check", "--cases", "one.cases", "--no-header", inc_ + "model"},
       "tmsim: --no-header gilt nur zusammen mit --csv" + help},
      {{"check", "--against", inc_ + "model", "--score", "best", inc_ + "model"},
       "tmsim: --score: \"best\" ist weder answers noch lengths" + help},
      {{"check", "--cases", "one.cases", "--max-states", "101", inc_ + "model"},
       "tmsim: --max-states: \"101\" ist keine Zahl von 0 bis 100" + help},
      {{"check", "--cases", "one.cases", "--skip", "cycle", inc_ + "model"},
       "tmsim: --skip gilt nur zusammen mit --against" + help},
      {{"lint", "--trace", inc_ + "model"}, "tmsim: lint kennt --trace nicht, nur run" + help},
      {{"run", inc_ + "model", "--json", "--csv"}, "tmsim: run kennt --csv nicht, nur check" + help},
      {{"table", "--max-steps", "3", inc_ + "model"},
       "tmsim: table kennt --max-steps nicht, nur run, check, explore" + help},
      {{"check", "--cases", "one.cases", "--start=3", inc_ + "model"},
       "tmsim: check kennt --start nicht, nur run, explore" + help},
      {{"dot", inc_ + "model", "--bogus"}, "tmsim: dot kennt --bogus nicht" + help},
      {{"--tape", "1", "run", inc_ + "model"},
       "tmsim: --tape gilt für run, explore und steht hinter dem Befehl" + help},
      {{"--trace", inc_ + "model"}, "tmsim: --trace gilt für run und steht hinter dem Befehl" + help},
      {{inc_ + "model", inc_ + "w_tape"},
       "tmsim: der Editor öffnet genau eine DATEI, zu viel: " + inc_ + "w_tape" + help},
      {{"run", inc_ + "model", inc_ + "w_tape"},
       "tmsim: run nimmt genau eine DATEI, zu viel: " + inc_ + "w_tape" + help},
  };
  for (const auto& c : cases) {
    const Called o = call(c.args);
    EXPECT_EQ(o.code, 2) << c.err;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "") << c.err;
  }
}

// The reports on verdicts made by hand: what only odd texts reach.
// Words against a model: one file with a pass, a cycle and an input it cannot
// hold, shown one failure at a time, and one file that could not be read.
struct HandMadeVerdicts {
  course::Plan plan;
  course::FileVerdict graded, unreadable;
  course::Totals totals;
  HandMadeVerdicts() {
    plan.againstModel = true;
    plan.source = "m.tur";
    plan.inputs = "AB";
    plan.upTo = 1;
    plan.margin = 100;
    plan.limits.maxSteps = 50;
    plan.show = 1;
    plan.lengthsScore = true;
    // The values are, in order: whether a run took place, its ending, steps, start and length of a
    // cycle, and the tape text. Without a run, as for word B below, the text is the error message.
    const course::Result endless{true, RunOutcome::EndlessLoop, 3, 0, 0, "AA", {}};
    plan.trials = {{0, "", 100, 1, false, endless, false, false},
                   {0, "A", 100, 1, false, endless, false, false},
                   {0, "B", 100, 1, false, endless, false, false}};
    graded.path = "s.tur";
    // got and passed run parallel to plan.trials, and passedCount must agree with passed, since
    // nothing here computes it.
    graded.got = {
        endless, {true, RunOutcome::Cycle, 9, 4, 2, "A", {}}, {false, RunOutcome::StepLimit, 0, 0, 0, "zu lang", {}}};
    graded.passed = {1, 0, 0};
    graded.passedCount = 1;
    unreadable.path = "u.tur";
    unreadable.error = "u.tur: Datei nicht gefunden";
    totals.add(graded);
    totals.add(unreadable);
  }
  // Plays a whole report in order: begin, both files, end. out has to be the stream the report was
  // made on, since the text is read back from there.
  std::string write(std::unique_ptr<course::Report> report, std::ostringstream& out) const {
    report->begin(plan);
    report->file(plan, graded);
    report->file(plan, unreadable);
    report->end(plan, totals);
    return out.str();
  }
};

TEST(Reports, TextAndJsonSayWhatTheVerdictsSay) {
  const HandMadeVerdicts h;
  std::ostringstream text, json;
  // With show at 1, one failure is given in full and the other only counted. The unreadable file
  // is one of the 2 files but adds no words, so the total stays at 1 of 3 words.
  EXPECT_EQ(
      h.write(course::textReport(text), text),
      "Prüfung gegen das Musterprogramm m.tur: 3 Wörter der Länge 0 bis 1 aus den Eingabezeichen \"AB\", Rand 100 "
      "Zellen vor jeder Eingabe (--margin); ein Punkt je Wortlänge (--score lengths)\n"
      "s.tur: nicht bestanden (1 von 3 Wörtern bestanden)\n"
      "  Wort \"A\": erwartet Endlosschleife (endless-loop) mit Band \"AA\", erhalten Zyklus (cycle) ab Schritt 4 "
      "alle 2 Schritte mit Band \"A\" nach 9 Schritten\n"
      "    nachvollziehen: tmsim run s.tur --tape A --margin 100 --max-steps 50\n"
      "  … und 1 weiteres nicht bestandenes Wort (mehr mit --show N)\n"
      "  Punkte: 1 von 2\n"
      "u.tur: Datei nicht gefunden (nicht geprüft)\n"
      "Klasse, bestanden je Wortlänge: 0: 100 %, 1: 0 %\n"
      "Gesamt: 0 von 2 Dateien bestanden, 1 Datei nicht lesbar; 1 von 3 Wörtern bestanden\n");
  const Json report = Json::parse(h.write(course::jsonReport(json), json));
  // A file that could not be read still gets a score, 0 of 2, one point being possible for each of
  // the lengths 0 and 1.
  EXPECT_EQ(
      report["files"][1],
      Json::parse(
          R"({"file": "u.tur", "passed": false, "error": "u.tur: Datei nicht gefunden", "score": 0, "max_score": 2})"));
  const Json& file = report["files"][0];
  EXPECT_EQ(file["passed"], false);
  EXPECT_EQ(file["passed_count"], 1);
  EXPECT_EQ(file["failed_count"], 2);
  EXPECT_EQ(file["lengths"],
            Json::parse(R"([{"length": 0, "words": 1, "passed": 1}, {"length": 1, "words": 2, "passed": 0}])"));
  ASSERT_EQ(file["failures"].size(), 1u) << "--show 1";
  EXPECT_EQ(file["failures"][0]["result"]["cycle"], Json::parse(R"({"start": 4, "length": 2})"));
  EXPECT_EQ(report["unreadable_files"], 1);
  EXPECT_EQ(report["passed_files"], 0);
  EXPECT_EQ(report["passed"], false);

  // Gradescope's form is for a single program, so the helper with its two files does not fit. The
  // first test is word length 0, whose only word passed.
  std::ostringstream gradescope;
  const auto one = course::gradescopeReport(gradescope);
  one->begin(h.plan);
  one->file(h.plan, h.graded);
  one->end(h.plan, h.totals);
  const Json results = Json::parse(gradescope.str());
  EXPECT_EQ(results["tests"][0]["output"], "1 von 1 Wort bestanden");
  EXPECT_EQ(results["score"], 1.0);
  EXPECT_EQ(results["max_score"], 2.0);
}

TEST(Reports, CsvQuotesAsRfc4180AndGradescopeWeighsCases) {
  course::Plan plan;
  plan.source = "odd.cases";
  plan.margin = 100;
  course::Trial trial{2, "a,b", 100, 3, true, {true, RunOutcome::EndlessLoop, 0, 0, 0, "say \"hi\"", {}}, false, false};
  plan.trials = {trial, trial};
  course::FileVerdict v;
  v.path = "x,y.tur";
  // The second result never ran, so its steps column stays empty and the text appears as an error,
  // with its line break kept inside the quotes; the rows themselves end in \r\n.
  v.got = {trial.expected, {false, RunOutcome::StepLimit, 0, 0, 0, "line\nbreak", {}}};
  v.passed = {1, 0};
  v.passedCount = 1;
  std::ostringstream csv;
  const auto report = course::csvReport(csv);
  report->begin(plan);
  report->file(plan, v);
  // The value endless-loop "say "hi"" already has quotes around the tape text. Doubling each quote
  // and closing the field puts five in a row at its end: two doubled ones and the closing one.
  EXPECT_EQ(
      csv.str(),
      "file,case,input,expected,got,steps,passed,weight,hidden\r\n"
      "\"x,y.tur\",2,\"a,b\",\"endless-loop \"\"say \"\"hi\"\"\"\"\",\"endless-loop \"\"say \"\"hi\"\"\"\"\",0,true,3,"
      "true\r\n"
      "\"x,y.tur\",2,\"a,b\",\"endless-loop \"\"say \"\"hi\"\"\"\"\",\"Fehler: line\nbreak\",,false,3,true\r\n");
  std::ostringstream out;
  // The output is parsed after file() alone, without begin or end. Each trial weighs 3, so one
  // pass of two gives 3 of 6.
  course::gradescopeReport(out)->file(plan, v);
  const Json results = Json::parse(out.str());
  EXPECT_EQ(results["score"], 3.0);
  EXPECT_EQ(results["max_score"], 6.0);
  EXPECT_EQ(results["tests"][1]["visibility"], "hidden");
  EXPECT_EQ(results["tests"][1]["score"], 0.0);
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// Binary -1 over "_01" (tests/grading/dec): the model ends at a missing entry
// on the words of zeros, one student's copy of that entry holds a Write of " "
// the table shows as empty, another wraps 000 to 111 and ends in the loop.
TEST_F(GradingErrors, AMissingEntryPassesWithOrWithoutTheWriteNobodySees) {
  const std::string dec = test::testDataPath("grading/dec/");
  write("zeros.cases", "\"000\" \"111\" missing-entry\n\"\" \"\" missing-entry\n\"10\" \"01\"\n");
  // The program with the hidden Write is graded against the model, by cases, and as the model
  // itself, so the tolerance works in both directions. wrap has to keep failing.
  const struct {
    std::vector<std::string> args;
    int code;
  } runs[] = {
      {{"check", "--against", dec + "model", dec + "hidden_write", "--up-to", "5"}, 0},
      {{"check", "--cases", "zeros.cases", dec + "hidden_write", dec + "model"}, 0},
      {{"check", "--against", dec + "hidden_write", dec + "model", "--up-to", "5"}, 0},
      {{"check", "--against", dec + "model", dec + "wrap", "--up-to", "5"}, 1},
  };
  for (const auto& r : runs) {
    const Called c = call(r.args);
    EXPECT_EQ(c.code, r.code) << c.out << c.err;
  }
  auto store = std::make_unique<MachineStore>();
  std::string error;
  ASSERT_TRUE(course::loadProgramFile(dec + "hidden_write", *store, error)) << error;
  // After 00 the run reaches the missing entry one cell left of the word. The plain text includes
  // the space written there, three characters in all, while unwritten is the tape as if that Write
  // had not happened, 11. The probe must keep the text and step count of the plain run and only
  // add unwritten.
  const auto probe = std::make_unique<MachineStore>(course::probeOf(*store));
  const course::Result plain = course::runTrial(*store, "00", 3, {});
  const course::Result both = course::runTrial(*probe, "00", 3, {}, nullptr, store.get());
  EXPECT_EQ(plain.text, " 11") << "what run and the editor show";
  EXPECT_EQ(both.text, plain.text);
  EXPECT_EQ(both.steps, plain.steps);
  ASSERT_NE(both.unwritten, nullptr);
  EXPECT_EQ(*both.unwritten, "11");
  const Called shown = call({"check", "--cases", "zeros.cases", dec + "wrap"});
  EXPECT_NE(shown.out.find("erhalten Endlosschleife (endless-loop) mit Band \"111\""), std::string::npos) << shown.out;
}

TEST_F(GradingErrors, UnderscoreInACaseFileIsEachFilesBlankAndStarAllowsAnyTape) {
  std::string model = test::readFile(inc_ + "model.tur");
  // Changes each underscore in the file, making the same program with # as its blank, while the
  // case file keeps writing _.
  for (char& c : model) c = c == '_' ? '#' : c;
  write("hash.tur", model);
  write("INC.TUR", test::readFile(inc_ + "model.tur"));
  write("blank.cases",
        "\"_1\" \"10\"\n\"_111\" \"1000\"\n\"1\" * \n\"0\" \"0\" cycle-or-limit\n\"_11\" \"_0\" # kein Zeichen\n");
  const Called hash = call({"check", "--cases", "blank.cases", "hash", "INC.TUR"});
  EXPECT_EQ(hash.code, 1) << hash.err;
  EXPECT_NE(hash.out.find("hash.tur: nicht bestanden (3 von 5 Fällen bestanden)"), std::string::npos) << hash.out;
  EXPECT_NE(hash.out.find("INC.TUR: nicht bestanden (3 von 5 Fällen bestanden)"), std::string::npos) << hash.out;
  // The replay line must give the file's own blank. # would start a comment in a shell, hence the
  // quotes; _ needs none.
  EXPECT_NE(hash.out.find("tmsim run hash.tur --tape '#11' --margin 100"), std::string::npos) << hash.out;
  EXPECT_NE(hash.out.find("tmsim run INC.TUR --tape _11 --margin 100"), std::string::npos) << hash.out;
  EXPECT_NE(hash.out.find("Zeile 4, Eingabe \"0\": erwartet Zyklus oder Schrittgrenze (cycle-or-limit) mit Band \"0\""),
            std::string::npos)
      << hash.out;
  const Json json = Json::parse(call({"check", "--json", "--cases", "blank.cases", "hash"}).out);
  EXPECT_EQ(json["files"][0]["cases"][2]["expected"], Json::parse(R"({"outcome": "endless-loop", "tape": null})"));
  EXPECT_EQ(json["files"][0]["cases"][3]["expected"]["outcome"], "cycle-or-limit");

  // cycle-or-limit takes both endings, step-limit only its own: a program found in a cycle passes
  // the first line alone, one that runs out of steps passes both.
  write("loop.cases", "\"1\" * cycle-or-limit\n\"1\" * step-limit\n");
  const Called loop = call({"check", "--cases", "loop.cases", inc_ + "w_cycle", inc_ + "w_steplimit"});
  EXPECT_NE(loop.out.find("w_cycle.tur: nicht bestanden (1 von 2"), std::string::npos) << loop.out;
  EXPECT_NE(loop.out.find("w_steplimit.tur: bestanden (2 von 2"), std::string::npos) << loop.out;
  std::string error;
  EXPECT_FALSE(course::parseCases("\"1\" *1\n", error));
  EXPECT_FALSE(course::parseCases("\"1\" * cycle cycle-or-limit\n", error));
  EXPECT_EQ(error, "Zeile 1: das erwartete Ende steht zweimal in der Zeile");
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// For calls that should give no warning. The exit code is not looked at because wrong programs in
// the call make it 1; if stdout is not JSON, parse throws and the test fails.
Json checkJson(const std::vector<std::string>& args) {
  const Called c = call(args);
  EXPECT_EQ(c.err, "");
  return Json::parse(c.out);
}

// As many A as B, answered J or N: a program that always answers N passes
// most words, yet one point per answer of the model gives it half.
TEST_F(Grading, ByDefaultEachAnswerOfTheModelWeighsTheSame) {
  const std::vector<std::string> files = {"tests/grading/eq/w_always_n", "tests/grading/eq/model"};
  // Lengths 0 to 8 over two letters are 511 words. Balanced ones exist only at even lengths: 1 + 2
  // + 6 + 20 + 70 = 99, which leaves 412 for N. Each answer is worth one point, so all of N and
  // none of J is 1 of 2.
  const Json answers = checkJson(
      std::vector<std::string>{"check", "--json", "--against", "tests/grading/eq/model", "--up-to", "8"} + files);
  EXPECT_EQ(answers["score_rule"], "answers");
  const Json& always = answers["files"][0];
  EXPECT_EQ(always["max_score"], 2.0);
  EXPECT_EQ(always["score"], 1.0) << "N on every word of N, on no word of J";
  EXPECT_EQ(always["answers"], Json::parse(R"([{"answer": "endless-loop \"J\"", "words": 99, "passed": 0},
                                              {"answer": "endless-loop \"N\"", "words": 412, "passed": 412}])"));
  EXPECT_EQ(answers["files"][1]["score"], 2.0);
  const Json lengths = checkJson(std::vector<std::string>{"check", "--json", "--against", "tests/grading/eq/model",
                                                          "--up-to", "8", "--score", "lengths"} +
                                 files);
  EXPECT_EQ(lengths["score_rule"], "lengths");
  EXPECT_EQ(lengths["files"][0]["max_score"], 9.0);
  // The four odd lengths pass in full and the even ones in part: 0, 2 of 4, 10 of 16, 44 of 64 and
  // 186 of 256. As shares that is 4 + 0 + 0.5 + 0.63 + 0.69 + 0.73, about 6.5 of 9.
  EXPECT_GT(lengths["files"][0]["score"].get<double>(), 6.0) << "the old rule pays for guessing";

  const Called gradescope =
      call({"check", "--gradescope", "--against", "tests/grading/eq/model", "--up-to", "8", files[0]});
  const Json results = Json::parse(gradescope.out);
  ASSERT_EQ(results["tests"].size(), 2u);
  EXPECT_EQ(results["tests"][0]["name"], "Antwort des Musters: endless-loop \"J\"");
  EXPECT_EQ(results["tests"][0]["score"], 0.0);
  EXPECT_EQ(results["score"], 1.0);
}

TEST_F(Grading, WithoutUpToTheLengthFillsTheWordBudget) {
  const Json report = checkJson({"check", "--json", "--against", "tests/grading/eq/model", "tests/grading/eq/model"});
  // Lengths 0 to 13 make 2^14 - 1 = 16383 words; one length more would make 32767.
  EXPECT_EQ(report["up_to"], 13) << "two letters: 16383 words";
  EXPECT_EQ(report["words"], 16383);
  EXPECT_EQ(report["up_to_default"], true);
  const Called text = call({"check", "--against", "tests/grading/eq/model", "tests/grading/eq/model", "--up-to", "6"});
  EXPECT_NE(text.out.find("127 Wörter der Länge 0 bis 6 aus"), std::string::npos) << text.out;
}

// Binary -1 leaves the words of zeros out of the task; a semi-decider's "no" never ends.
TEST_F(Grading, SkipLeavesOutWordsAndSemiDeciderAcceptsAnyRunThatDoesNotEnd) {
  const std::string dec = "tests/grading/dec/";
  const Json skipped = checkJson(
      {"check", "--json", "--against", dec + "model", dec + "wrap", "--up-to", "5", "--skip", "missing-entry"});
  // Up to length 5 there are 63 words; the 6 made of zeros alone, the empty one included, are left
  // out and 57 remain. On those wrap agrees with the model, so now it passes.
  EXPECT_EQ(skipped["skipped"], 6) << "\"\" and 0 to 00000";
  EXPECT_EQ(skipped["words"], 57);
  EXPECT_EQ(skipped["files"][0]["passed"], true);
  const Called text =
      call({"check", "--against", dec + "model", dec + "wrap", "--up-to", "5", "--skip", "missing-entry"});
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("; ausgelassen: 6 Wörter, auf denen das Musterprogramm mit missing-entry endet (--skip)"),
            std::string::npos)
      << text.out;
  // As a model, w_cycle runs into a cycle on 7 of 127 words, and there w_steplimit runs out of
  // steps. Strictly these endings differ, so nothing passes; with --semi-decider both mean a run
  // that does not end, and the 7 pass.
  const struct {
    std::vector<std::string> extra;
    size_t passed;
  } semi[] = {{{}, 0}, {{"--semi-decider"}, 7}};
  for (const auto& s : semi) {
    const Json r =
        checkJson(std::vector<std::string>{"check", "--json", "--max-steps", "5000", "--up-to", "6", "--against",
                                           "tests/grading/inc/w_cycle", "tests/grading/inc/w_steplimit"} +
                  s.extra);
    EXPECT_EQ(r["files"][0]["passed_count"], s.passed);
  }
  const Called bad = call({"check", "--against", dec + "model", dec + "wrap", "--skip", "missing-entry,halt"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--skip: \"halt\" ist kein Ende"), std::string::npos) << bad.err;
}

TEST(Reports, AConstantAnswerOnADeciderScoresHalf) {
  course::Plan plan;
  plan.againstModel = true;
  plan.upTo = 1;
  const course::Result yes{true, RunOutcome::EndlessLoop, 1, 0, 0, "J", {}};
  const course::Result no{true, RunOutcome::EndlessLoop, 1, 0, 0, "N", {}};
  plan.trials = {{0, "", 0, 1, false, yes, false, false},
                 {0, "A", 0, 1, false, no, false, false},
                 {0, "B", 0, 1, false, no, false, false},
                 {0, "AA", 0, 1, false, no, false, false}};
  plan.groupNames = {"endless-loop \"J\"", "endless-loop \"N\""};
  // For each trial, the index of its answer in groupNames; the empty word is the only J.
  plan.groupOf = {0, 1, 1, 1};
  course::FileVerdict v;
  // N everywhere fails the J group and passes all of the N group, so 3 of 4 words are still 1 of 2
  // points.
  v.got = {no, no, no, no};
  v.passed = {0, 1, 1, 1};
  v.passedCount = 3;
  const course::Score answers = course::scoreOf(plan, v);
  EXPECT_EQ(answers.score, 1.0);
  EXPECT_EQ(answers.max, 2.0);
  // By length, the empty word gives 0. upTo is 1, yet AA has length 2; it is counted with length
  // 1, so the result is 1 and not 2.
  plan.lengthsScore = true;
  const course::Score lengths = course::scoreOf(plan, v);
  EXPECT_EQ(lengths.score, 1.0) << "length 0 failed; length 1 and the longer AA passed";
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// A class of two below subs/: anna's model passes, ben's w_tape fails a hidden case.
class ClassReports : public test::InScratchDir {
 protected:
  void SetUp() override {
    // The base moves to the scratch folder; run later, the folders below would be made elsewhere.
    test::InScratchDir::SetUp();
    std::filesystem::create_directories("subs/anna");
    std::filesystem::create_directories("subs/ben");
    std::filesystem::copy_file(inc_ + "model.tur", "subs/anna/inc.tur");
    std::filesystem::copy_file(inc_ + "w_tape.tur", "subs/ben/inc.tur");
  }
  const std::string inc_ = test::testDataPath("grading/inc/");
  const std::string cases_ = test::testDataPath("grading/inc.cases");
};

TEST_F(ClassReports, SummaryFeedbackAndTheStateLimit) {
  // The weights in the case file add up to 8 over 6 cases, so points and passed cases differ: ben
  // passes 3 of 6 and gets 4 of 8.
  const Called csv = call({"check", "--csv", "--summary", "--cases", cases_, "subs/anna/inc", "subs/ben/inc"});
  EXPECT_EQ(csv.out, "file,passed,total,score,max_score\r\nsubs/anna/inc.tur,6,6,8,8\r\nsubs/ben/inc.tur,3,6,4,8\r\n");
  const Called text = call({"check", "--summary", "--cases", cases_, "subs/anna/inc", "subs/ben/inc"});
  EXPECT_NE(text.out.find("subs/ben/inc.tur: nicht bestanden (3 von 6 Fällen bestanden), 4 von 8 Punkten\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("nachvollziehen"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Klasse, bestanden je Fall: Zeile 2: 50 %, Zeile 3: 100 %"), std::string::npos) << text.out;

  // Feedback files repeat the folders below the one the programs share: subs/ben/inc.tur becomes
  // fb/ben/inc.txt.
  const Called fed = call({"check", "--cases", cases_, "subs/anna/inc", "subs/ben/inc", "--feedback", "fb"});
  EXPECT_EQ(fed.code, 1) << fed.err;
  const std::string ben = test::readFile("fb/ben/inc.txt");
  EXPECT_TRUE(std::filesystem::exists("fb/anna/inc.txt"));
  EXPECT_NE(ben.find("nicht bestanden (3 von 6 Fällen bestanden)"), std::string::npos) << ben;
  // The student learns line and verdict of a hidden case but not its input, nor anything about the
  // class; the report on stdout shows the input.
  EXPECT_NE(ben.find("  Zeile 7 (verborgen): nicht bestanden\n"), std::string::npos) << ben;
  EXPECT_EQ(ben.find("\"111\""), std::string::npos) << "a hidden input stays hidden: " << ben;
  EXPECT_EQ(ben.find("Klasse"), std::string::npos) << ben;
  EXPECT_NE(fed.out.find("Eingabe \"111\""), std::string::npos) << "the teacher's report shows it";
  // The two names mean one program, and the folder they share is now subs/anna, so both would
  // write fb/inc.txt. The clash is found before any report goes out, as stdout stays empty.
  const Called twice = call({"check", "--cases", cases_, "subs/anna/inc", "subs/anna/inc.tur", "--feedback", "fb"});
  EXPECT_EQ(twice.code, 2);
  EXPECT_NE(twice.err.find("--feedback: fb/inc.txt käme für zwei Dateien vor, zuletzt subs/anna/inc.tur"),
            std::string::npos)
      << twice.err;
  EXPECT_EQ(twice.out, "");

  // The model has entries in 3 states. Over the limit it gets 0 points though it passes all cases,
  // and the limit shows up as a test, a CSV row or a field of its own, depending on the report
  // form.
  const std::vector<std::string> limit = {"--cases", cases_, "subs/anna/inc", "--max-states", "2"};
  const Called over = call(std::vector<std::string>{"check"} + limit);
  EXPECT_EQ(over.code, 1);
  EXPECT_NE(over.out.find("  zu viele Zustände mit Einträgen: 3, erlaubt sind 2 (--max-states)\n"), std::string::npos)
      << over.out;
  const Json json = Json::parse(call(std::vector<std::string>{"check", "--json"} + limit).out);
  EXPECT_EQ(json["files"][0]["max_states_passed"], false);
  EXPECT_EQ(json["files"][0]["score"], 0.0);
  EXPECT_EQ(json["files"][0]["passed"], false);
  const Json results = Json::parse(call(std::vector<std::string>{"check", "--gradescope"} + limit).out);
  EXPECT_EQ(results["tests"][0]["name"], "Zustände mit Einträgen: höchstens 2");
  EXPECT_EQ(results["score"], 0.0);
  EXPECT_NE(call(std::vector<std::string>{"check", "--csv"} + limit).out.find(",max-states,,höchstens 2,3 Zustände,"),
            std::string::npos);
  // The limit is inclusive: a limit of 3 allows 3 states.
  EXPECT_EQ(call({"check", "--cases", cases_, "subs/anna/inc", "--max-states", "3"}).code, 0);
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

TEST_F(GradingErrors, AnInputLongerThanTheTapeIsPrintedOnce) {
  // Five times the 1000 cells of the tape. The search below goes on after each hit by the full
  // length, so overlapping matches in the run of ones are not counted as more copies.
  const std::string input(5000, '1');
  write("long.cases", "\"" + input + "\" \"1\"\n");
  const Called c = call({"check", "--cases", "long.cases", inc_ + "model"});
  EXPECT_EQ(c.code, 1);
  size_t count = 0;
  for (size_t at = c.out.find(input); at != std::string::npos; at = c.out.find(input, at + input.size())) ++count;
  EXPECT_EQ(count, 1u);
  EXPECT_NE(c.out.find("erhalten Fehler: Das Band hat nur 1000 Zellen"), std::string::npos) << c.out.substr(0, 300);
}

// A class goes side by side where its first file, graded one after the other,
// shows that sharing each file's runs costs more than rounds of whole files.
TEST(ClassGrading, SideBySideWhereSharingAFileCostsMore) {
  // The rows agree with comparing files times wall against rounds times runs, where rounds is
  // files divided by threads, rounded up. For 100 files on 8 threads that is 100 * 0.3 = 30 ms
  // against 13 * 0.85 = 11.05 ms, so side by side. For 10 files on 4 threads it is 18 ms against 3
  // * 6.6 = 19.8 ms, so not.
  const struct {
    const char* what;
    size_t files;
    unsigned threads;
    // wall is the time the first file took with its runs shared among the threads, runs the time
    // of its runs added up; a file that could not be read has none, hence 0.
    double wall, runs;  // ms, of the first file
    // An equal cost counts as no gain: with one thread both sides are 100 ms and the answer is
    // false.
    bool side;
  } cases[] = {
      {"100 files of 1,000 short runs", 100, 8, 0.3, 0.85, true},
      {"10 files of 100 long runs", 10, 4, 1.8, 6.6, false},
      {"10 files of 100 long runs on 8 threads", 10, 8, 0.9, 6.6, false},
      {"1,000 files of one long run", 1000, 8, 1.0, 1.0, true},
      {"a first file that could not be read", 50, 8, 0.05, 0, true},
      {"one file", 1, 8, 1.0, 5.0, false},
      {"one thread", 100, 1, 1.0, 1.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(course::sideBySidePays(c.files, c.threads, c.wall, c.runs), c.side) << c.what;
}

}  // namespace
}  // namespace tmsim
