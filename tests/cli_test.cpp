// The command line as a user calls it: what it prints, on which stream, and
// its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "cli/commands.h"
#include "machine/program_file.h"
#include "machines.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;

// What one call left behind, kept after its streams are gone. The store is a copy made while the
// editor callback runs, so it is meaningful only when editorStarted is true.
struct Outcome {
  int code;
  std::string out, err;
  bool editorStarted = false;
  MachineStore editorStore;
};

// Runs the command line inside the test process, with string streams for both outputs and a
// callback in place of the editor. The callback only notes that it ran, copies the store it was
// handed and returns 0, so no test waits for keys. It writes into the Outcome by reference, which
// lives until commandLine is back.
Outcome call(const std::vector<std::string>& args) {
  Outcome o{};
  std::ostringstream out, err;
  o.code = cli::commandLine(args, out, err, [&](MachineStore& store) {
    o.editorStarted = true;
    o.editorStore = store;
    return 0;
  });
  o.out = out.str();
  o.err = err.str();
  return o;
}

// Paths in the output are as given, relative to the source tree.
class FromSourceTree : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process, so it is saved before the change and put
  // back in TearDown; otherwise later tests would resolve relative names from the source tree.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(testDataPath(".."));
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  std::filesystem::path old_;
};

// Each row is one invocation and the name of its golden file under cli/. The rows are shown with
// relative paths, so the texts hold on any machine, whatever the checkout's place.
TEST_F(FromSourceTree, GoldenOutputs) {
  const struct {
    const char* golden;
    std::vector<std::string> args;
  } cases[] = {
      {"run", {"run", "examples/binary_increment"}},
      {"run_trace", {"run", "examples/binary_increment", "--trace"}},
      {"run_json", {"run", "examples/busy_beaver_3.tur", "--json"}},
      {"run_trace_json", {"run", "tests/cli/bounce", "--trace", "--json"}},
      {"run_tape", {"run", "examples/palindrome", "--tape", "ABBA"}},
      {"run_tape_start", {"run", "examples/binary_increment", "--tape", "_1011", "--start", "3"}},
      {"run_missing_entry", {"run", "examples/binary_decrement"}},
      {"run_tape_end", {"run", "examples/run_to_the_end"}},
      {"run_cycle", {"run", "tests/cli/bounce"}},
      {"run_late_cycle", {"run", "tests/cli/late_cycle", "--json"}},
      {"run_step_limit", {"run", "tests/cli/counter", "--max-steps", "100"}},
      {"run_tape_end_json", {"run", "examples/run_to_the_end", "--json"}},
      {"run_tape_end_halts_json", {"run", "examples/binary_increment", "--tape", "111", "--json"}},
      {"run_estimate_json",
       {"run", "tests/grading/inc/w_steplimit", "--tape", "0", "--margin", "100", "--max-steps", "5000", "--json"}},
      {"run_engine_macro", {"run", "tests/cli/counter", "--max-steps", "0", "--engine", "macro", "--json"}},
      {"check_cases",
       {"check", "--cases", "tests/cli/increment.cases", "examples/binary_increment", "examples/unary_addition", "-j",
        "2"}},
      {"check_cases_json", {"check", "--cases", "tests/cli/increment.cases", "examples/binary_increment", "--json"}},
      {"check_against",
       {"check", "--against", "examples/palindrome", "examples/palindrome", "tests/cli/palindrome_wrong", "--up-to",
        "4"}},
      {"check_against_json",
       {"check", "--json", "--against", "examples/palindrome", "tests/cli/palindrome_wrong", "--inputs", "AB"}},
      {"lint", {"lint", "examples/palindrome", "tests/fixtures/lint/hand_written.tur"}},
      {"lint_strict_json",
       {"lint", "--strict", "--json", "tests/fixtures/lint/notes", "tests/fixtures/lint/broken_alphabet"}},
      {"dot", {"dot", "examples/busy_beaver_3"}},
      {"table", {"table", "examples/binary_increment"}},
      {"help", {"--help"}},
      {"help_run", {"run", "--help"}},
      {"help_check", {"check", "-h"}},
      {"version", {"--version"}},
  };
  for (const auto& c : cases) {
    const Outcome o = call(c.args);
    // Command, exit code and both streams go into one text, so a change in any of them shows in
    // the same golden file. The first row begins "$ tmsim run examples/binary_increment", then
    // "exit " and the code. Arguments are joined by a blank without quoting, which makes the line
    // a label and not something to paste into a shell.
    std::string text = "$ tmsim";
    for (const std::string& a : c.args) text += " " + a;
    text += "\nexit " + std::to_string(o.code) + "\n--- stdout\n" + o.out + "--- stderr\n" + o.err;
    expectGoldenText(std::string("cli/") + c.golden + ".txt", text);
    EXPECT_FALSE(o.editorStarted) << c.golden;
  }
}

// A class of many files, graded side by side on several threads, reports and
// warns as on one: the same files in the same order, each warning of an
// expected tape a file cannot hold before its file's line.
TEST_F(FromSourceTree, ManyFilesOnThreadsReportAsOnOne) {
  // Six rounds of seven names make 42 files. The same six programs come back in every round, while
  // the absent name carries the round's number, absent0 to absent5, so output in the wrong order
  // can be told apart.
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    for (const char* f : {"model", "s1_fromright", "w_cycle", "w_missing", "w_tape"}) {
      files.push_back(std::string("tests/grading/eq/") + f);
    }
    files.push_back("tests/grading/inc/w_tapeend");
    files.push_back("tests/grading/absent" + std::to_string(i));
  }
  const std::vector<std::vector<std::string>> checks = {
      {"--cases", "tests/grading/eq.cases"},
      {"--cases", "tests/grading/eq.cases", "--json"},
      {"--cases", "tests/grading/eq.cases", "--csv"},
      {"--cases", "tests/grading/eq.cases", "--coverage"},
      {"--cases", "tests/grading/eq.cases", "--csv", "--summary"},
      {"--against", "tests/grading/eq/model", "--up-to", "6", "--inputs", "AB"},
      {"--against", "tests/grading/eq/model", "--up-to", "6", "--inputs", "AB", "--json"},
      {"--against", "tests/grading/eq/model", "--up-to", "5", "--inputs", "AB", "--show", "1", "--coverage"},
  };
  for (const auto& options : checks) {
    // The step limit holds for every file and thread count alike, so it cannot be the cause of a
    // difference between the runs.
    std::vector<std::string> args = {"check", "--max-steps", "5000"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    std::vector<std::string> one = args;
    // The thread count goes in right after "check", giving "check -j 1 --max-steps 5000 ...". The
    // copy leaves args without a -j, ready for the other counts.
    one.insert(one.begin() + 1, {"-j", "1"});
    const Outcome a = call(one);
    // absent5 is the last file of the list. Its name on stderr shows that the missing files before
    // it did not end the run early, so the comparison below covers the whole list.
    EXPECT_NE(a.err.find("absent5"), std::string::npos) << a.err;
    // Four threads take the files side by side from the first; eight grade
    // the first one after the other and go on as it tells.
    for (const char* jobs : {"4", "8"}) {
      std::vector<std::string> many = args;
      many.insert(many.begin() + 1, {"-j", jobs});
      const Outcome b = call(many);
      // Labels a failure by the cases or model file, the last option if there are more than two,
      // and the thread count, as in "tests/grading/eq.cases --json -j 4".
      const std::string named = options[1] + (options.size() > 2 ? " " + options.back() : "") + " -j " + jobs;
      EXPECT_EQ(b.code, a.code) << named;
      EXPECT_EQ(b.out, a.out) << named;
      EXPECT_EQ(b.err, a.err) << named;
    }
  }
}

// A run tells its ending by the codes 0 and 10 to 13, a check answers 0 or 1, and 2 stands for a
// call that was refused. The counter rows show that 0 sets no limit: with 5 steps the program is
// cut off with 13, with 0 it goes on to its own end with 10.
TEST_F(FromSourceTree, ExitCodesOfEveryEnding) {
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"run", "examples/palindrome"}, 0},
      {{"run", "examples/binary_decrement"}, 10},
      {{"run", "examples/run_to_the_end"}, 11},
      {{"run", "tests/cli/late_cycle"}, 12},
      {{"run", "tests/cli/counter", "--max-steps", "5"}, 13},
      {{"run", "tests/cli/counter", "--max-steps", "0"}, 10},
      // The repeat after two steps lies within a limit of 2, not of 1.
      {{"run", "tests/cli/bounce", "--max-steps", "2"}, 12},
      {{"run", "tests/cli/bounce", "--max-steps", "1"}, 13},
      {{"run", "tests/cli/bounce", "--engine", "fast"}, 2},
      // A limit past 2^63 is 2^63: nothing overflows on the way.
      {{"run", "tests/cli/bounce", "--max-steps", "18446744073709551615"}, 12},
      {{"run", "tests/cli/counter", "--max-steps", "18446744073709551615", "--engine", "macro"}, 10},
      {{"check", "--cases", "tests/cli/increment.cases", "examples/binary_increment"}, 1},
      {{"check", "--against", "examples/palindrome", "examples/palindrome"}, 0},
  };
  // args[1] serves as the label, so each row needs at least two arguments.
  for (const auto& c : cases) EXPECT_EQ(call(c.args).code, c.code) << c.args[1];
}

// A file name without a command hands the loaded program to the editor. The store the callback got
// is checked twice: by the screen an editor draws from it, and field by field against a plain
// loadProgram of the same file.
TEST_F(FromSourceTree, FileOpensTheEditorAsLoadDoes) {
  const Outcome o = call({"examples/palindrome"});
  {
    // The end-to-end test of `tmsim FILE` waits for this screen.
    Editor ed;
    // The store is set before start and no keys are pressed, so the golden screen is the one a
    // user sees first.
    ed.store = o.editorStore;
    ed.start();
    ASSERT_TRUE(ed.press({}));
    expectGolden("open_palindrome", ed.console.screen());
  }
  ASSERT_TRUE(o.editorStarted);
  EXPECT_EQ(o.code, 0);
  MachineStore loaded;
  ASSERT_EQ(loadProgram(loaded, "examples/palindrome"), LoadResult::Loaded);
  EXPECT_EQ(o.editorStore.Alphabet, loaded.Alphabet);
  EXPECT_EQ(o.editorStore.TuringTable, loaded.TuringTable);
  EXPECT_EQ(o.editorStore.Tape, loaded.Tape);
  EXPECT_EQ(o.editorStore.StartPosition, loaded.StartPosition);
}

// Relative names in these tests point into a scratch directory, so whatever a refused call might
// write can be counted there.
class BadInvocation : public InScratchDir {};

TEST_F(BadInvocation, OneGermanLineAndExitTwoWithNothingWritten) {
  const std::string examples = testDataPath("../examples/");
  // Opening a FIFO for reading normally waits for a writer, and here none comes. The command has
  // to refuse it by its file type; one that tried to read it would hang the test.
  ASSERT_EQ(mkfifo("pipe.tur", 0600), 0);
  std::filesystem::create_directory("folder.tur");
  // Sparse: past the one size limit of every file read, run's as lint's.
  std::ofstream("huge.tur").close();
  // 256 * 1024 * 1024 + 1 is 268435457 bytes, one more than 256 MiB. Only the length is set, so
  // the test does not have to write that much.
  std::filesystem::resize_file("huge.tur", 256u * 1024 * 1024 + 1);
  {
    std::ofstream cases("broken.cases");
    cases << "\"1\" \"1\"\n\"1\n";
  }
  // Ends the messages about how the command was called. Those about a file, a tape or the words to
  // try stop after their own line: "run pipe.tur" gets no hint, but a bare "pipe" does, since it
  // could also be a mistyped command.
  const auto help = std::string("\nHilfe: tmsim --help\n");
  // Each message is compared whole. Places in a tape count characters from 1 and name the first
  // one that does not fit: in "ABXA" it is the X at 3, and in the next row the ä at 2, before the
  // escape byte after it. For --up-to 20, two letters alone already make 2^21 - 1 = 2097151 words,
  // past the 1000000 allowed.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"frobnicate"}, "tmsim: frobnicate ist kein Befehl, und frobnicate.tur gibt es nicht" + help},
      {{"run", examples + "palindrome", "--speed", "9"}, "tmsim: run kennt --speed nicht" + help},
      {{"--bogus"}, "tmsim: unbekannte Option --bogus" + help},
      {{"run"}, "tmsim: DATEI fehlt" + help},
      {{"run", "folder"}, "tmsim: folder.tur: ist ein Verzeichnis\n"},
      {{"run", "pipe.tur"}, "tmsim: pipe.tur: ist keine gewöhnliche Datei\n"},
      {{"pipe"}, "tmsim: pipe.tur: ist keine gewöhnliche Datei" + help},
      {{"run", examples + "palindrome", "--tape", "ABXA"},
       "tmsim: Das Zeichen \"X\" an Stelle 3 steht nicht im Alphabet\n"},
      {{"run", examples + "palindrome", "--tape", "Aä\x1b"},
       "tmsim: Das Zeichen \"ä\" an Stelle 2 steht nicht im Alphabet\n"},
      {{"run", examples + "palindrome", "--tape", std::string(1001, 'A')}, "tmsim: Das Band hat nur 1000 Zellen\n"},
      {{"run", examples + "palindrome", "--start", "0"}, "tmsim: --start: \"0\" ist keine Zahl von 1 bis 1000" + help},
      {{"run", examples + "palindrome", "--start", "1001"},
       "tmsim: --start: \"1001\" ist keine Zahl von 1 bis 1000" + help},
      {{"run", examples + "palindrome", "--max-steps", "-1"},
       "tmsim: --max-steps: \"-1\" ist keine Zahl von 0 bis 18446744073709551615" + help},
      {{"run", examples + "palindrome", "--tape"}, "tmsim: --tape: Wert fehlt oder passt nicht" + help},
      // One reading of numbers for every option: no sign, no blank, and what it was shown escaped.
      {{"run", examples + "palindrome", "--tape", "A", "--margin", "-0"},
       "tmsim: --margin: \"-0\" ist keine Zahl von 0 bis 899" + help},
      {{"run", examples + "palindrome", "--start", "+5"},
       "tmsim: --start: \"+5\" ist keine Zahl von 1 bis 1000" + help},
      {{"run", examples + "palindrome", "--start", " 5"},
       "tmsim: --start: \" 5\" ist keine Zahl von 1 bis 1000" + help},
      {{"run", examples + "palindrome", "--start", "5\xc2\x9b"},
       "tmsim: --start: \"5\\xC2\\x9B\" ist keine Zahl von 1 bis 1000" + help},
      {{"import", "a\x9b\x1b[2J.txt"}, "tmsim: a\\x9B\\x1B[2J.txt: Datei nicht gefunden\n"},
      {{"check", examples + "palindrome"}, "tmsim: check braucht --cases FÄLLE oder --against MUSTER" + help},
      {{"check", "--cases", "broken.cases", examples + "palindrome"},
       "tmsim: broken.cases: Zeile 2: schließendes Anführungszeichen fehlt\n"},
      {{"check", "--cases", "missing.cases", examples + "palindrome"}, "tmsim: missing.cases: Datei nicht gefunden\n"},
      {{"check", "--cases", "broken.cases", "--against", examples + "palindrome", examples + "palindrome"},
       "tmsim: --cases und --against schließen einander aus" + help},
      {{"check", "--against", examples + "palindrome", "--inputs", "AX", examples + "palindrome"},
       "tmsim: --inputs: Das Zeichen \"X\" an Stelle 2 steht nicht im Alphabet\n"},
      {{"check", "--against", examples + "palindrome", "--up-to", "20", examples + "palindrome"},
       "tmsim: mehr als 1000000 Wörter bis Länge 20; bitte --up-to kleiner wählen\n"},
      {{"lint", "nothing"}, "tmsim: nothing.tur: Datei nicht gefunden\n"},
      {{"run", "huge"}, "tmsim: huge.tur: Datei ist zu groß\n"},
      {{"lint", "huge"}, "tmsim: huge.tur: Datei ist zu groß\n"},
      {{"dot"}, "tmsim: DATEI fehlt" + help},
  };
  for (const auto& c : cases) {
    const Outcome o = call(c.args);
    EXPECT_EQ(o.code, 2) << c.args[0] << " " << c.err;
    EXPECT_EQ(o.err, c.err);
    // Nothing may reach stdout, so a script that reads it does not take an error for a result.
    EXPECT_EQ(o.out, "") << c.err;
    EXPECT_FALSE(o.editorStarted) << c.err;
  }
  // The four are the pipe, the folder, the huge file and the broken cases made above. The count
  // comes after all rows, so it does not tell which call left a fifth; to find it, move the check
  // into the loop.
  EXPECT_EQ(scratch_->entries(), 4u) << "a bad invocation left a file behind";
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// Names and case texts come from the user's system and need not be UTF-8; the
// JSON report stays valid and says U+FFFD for such a byte in a name.
class NotUtf8 : public test::InScratchDir {};

TEST_F(NotUtf8, JsonReportsStayValid) {
  // The name holds a lone 0xFF, a byte that occurs nowhere in UTF-8. This needs a file system that
  // takes arbitrary bytes in names, as the usual ones on Linux do.
  std::filesystem::copy_file(test::testDataPath("../examples/palindrome.tur"), "p\xff.tur");
  {
    std::ofstream cases("odd.cases");
    // The first case is plain and the second has the bad byte inside its input, so the file name
    // and the case text are both put to the test.
    cases << "\"ABBA\" \"J\"\n\"A\xff\" \"J\"\n";
  }
  // EF BF BD is U+FFFD in UTF-8: one bad byte becomes one replacement character, and the rest of
  // the name stays.
  const std::string replaced = "p\xEF\xBF\xBD.tur";
  const Outcome run = call({"run", "p\xff", "--json"});
  EXPECT_EQ(run.code, 0);
  // The run report puts a blank after the colon, the check report below does not. Both searches
  // match the raw text, so a change of JSON layout breaks them even if the data stays the same.
  EXPECT_NE(run.out.find("\"file\": \"" + replaced + "\""), std::string::npos) << run.out;
  // Exit 1 comes from the second case, whose byte is not in the alphabet; the error is part of the
  // report, so stderr stays empty. The message says \xFF, JSON doubles that backslash, and the C++
  // literal doubles both again, hence the four in the search text.
  const Outcome check = call({"check", "--json", "--cases", "odd.cases", "p\xff"});
  EXPECT_EQ(check.code, 1);
  // The message shows the byte as every message does, escaped.
  EXPECT_NE(check.out.find("\"error\":\"Das Zeichen \\\"\\\\xFF\\\" an Stelle 2 steht nicht im Alphabet\""),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.err, "");
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// Random argument vectors from the words the command line knows, real files
// and hostile bytes: whatever they say, an answer and an exit code, never a crash.
class RandomArguments : public test::InScratchDir {};

TEST_F(RandomArguments, AlwaysAnAnswerNeverACrash) {
  const std::string examples = test::testDataPath("../examples/");
  const std::string cli = test::testDataPath("cli/");
  // Beside real commands and files the list holds values next to a bound: 900 is one past the
  // highest margin, 1001 one past the last start position, and 99999999999999999999 does not fit
  // into 64 bits. Words that fit nowhere, such as the empty one, try the refusals.
  const std::vector<std::string> words = {
      "run",
      "check",
      "lint",
      "dot",
      "table",
      "--tape",
      "--start",
      "--max-steps",
      "--trace",
      "--json",
      "--strict",
      "--cases",
      "--against",
      "--inputs",
      "--up-to",
      "--show",
      "--margin",
      "--csv",
      "--gradescope",
      "899",
      "900",
      "-j",
      "--jobs",
      "--help",
      "-h",
      "--version",
      "--",
      "-",
      "",
      "\xff",
      "A\x1b[2J",
      "ABBA",
      "_1011",
      "0",
      "1",
      "2",
      "-1",
      "1001",
      "99999999999999999999",
      "1e3",
      ".",
      "absent",
      examples + "binary_increment",
      examples + "palindrome.tur",
      examples + "binary_increment.cases",
      cli + "bounce",
      cli + "late_cycle.tur",
      cli + "broken.cases",
      cli + "increment.cases",
      cli + "palindrome_wrong",
      test::testDataPath("grading/inc.cases"),
      test::testDataPath("grading/inc/w_cycle"),
  };
  // The fixed seed gives the same calls on every run with the same standard library, so the number
  // i in a failure message is enough to find its arguments again.
  std::mt19937 rng(3);
  std::uniform_int_distribution<size_t> word(0, words.size() - 1), length(1, 7);
  // The environment variable allows longer or shorter runs without a rebuild; 5000 calls are the
  // default.
  const int calls = static_cast<int>(test::fromEnvironment("TMSIM_CLI_FUZZ_CALLS", 5000));
  for (int i = 0; i < calls; ++i) {
    std::vector<std::string> args;
    // The length is drawn once, 1 to 7, then each word on its own, so an option may come twice or
    // without its value.
    for (size_t n = length(rng); n > 0; --n) args.push_back(words[word(rng)]);
    // Keep runs short: a program that never ends gets a limit here.
    args.push_back("--max-steps");
    args.push_back("5000");
    // A model is compared on generated words, whose number grows with the power of the length. Up
    // to length 3, two letters give 1 + 2 + 4 + 8 = 15 words, which keeps thousands of calls
    // quick.
    if (std::find(args.begin(), args.end(), "--against") != args.end()) {
      args.push_back("--up-to");
      args.push_back("3");
    }
    // Declared outside the macro, because the checks below need the result. A throw ends the test
    // at once, since o would then hold no answer.
    Outcome o{};
    ASSERT_NO_THROW(o = call(args)) << i;
    const std::set<int> codes = {0, 1, 2, 10, 11, 12, 13};
    EXPECT_TRUE(codes.count(o.code)) << i << ": exit " << o.code;
    // Reads as "exit 2 implies a message"; the other codes may leave stderr empty.
    EXPECT_TRUE(o.code != 2 || !o.err.empty()) << i << ": exit 2 without a message";
  }
}

}  // namespace
}  // namespace tmsim

namespace tmsim {
namespace {

// Takes `room` bytes, then fails as a closed pipe does.
class FullAfter : public std::streambuf {
 public:
  // No buffer is ever set for the stream, so every character goes through overflow and `taken` is
  // exact to the byte.
  explicit FullAfter(size_t room) : room_(room) {}
  std::string taken;

 protected:
  int overflow(int ch) override {
    // End-of-file as argument carries no character to store; not_eof answers with a value that
    // does not mean failure. A real byte 0xFF arrives as 255 and is not mistaken for it.
    if (ch == traits_type::eof()) return traits_type::not_eof(ch);
    // Returning end-of-file makes the ostream above set its badbit, which is how the command can
    // notice that its reader has gone.
    if (taken.size() >= room_) return traits_type::eof();
    taken += static_cast<char>(ch);
    return ch;
  }

 private:
  size_t room_;
};

class TraceStream : public test::InScratchDir {};

// A run of 2^42 steps, with no step limit and with one far beyond it: the
// trace's first lines come out while the run goes on, so a reader that
// stops reading ends it long before its end.
TEST_F(TraceStream, LinesComeOutAsTheRunGoesAtEveryLimit) {
  MachineStore counter;
  counterMachine(counter, 40);
  // Replaces what the machine does in state 1 on the first symbol of the alphabet: it writes a
  // blank, steps right and goes back to state 0, so the program counts on from there.
  counter.entry(0, 1) = TableEntry{'_', 0, 'R'};
  ASSERT_TRUE(saveProgram(counter, "wrap"));
  for (const char* limit : {"0", "100000000000"}) {
    // Both engine choices have to write the trace while they run, not only the one that goes step
    // by step.
    for (const char* engine : {"direct", "auto"}) {
      // Room for many trace lines, yet tiny beside the whole trace, so the stream fails early in
      // the run.
      FullAfter buffer(100'000);
      std::ostream out(&buffer);
      std::ostringstream err;
      // commandLine is called directly here, because the string streams inside call() would take
      // every line and the run would not be stopped.
      const int code = cli::commandLine({"run", "wrap", "--trace", "--max-steps", limit, "--engine", engine}, out, err,
                                        [](MachineStore&) { return 0; });
      // Code 2 shows that the refused output ended the run; an ending of the program itself would
      // give 0 or 10 to 13.
      EXPECT_EQ(code, 2) << limit << " " << engine;
      // rfind with position 0 matches only at the very start, so the first line of the trace must
      // be the first thing written.
      EXPECT_EQ(
          buffer.taken.rfind("Zustand:  0, Zeichen: 0  =>  Zustand:  0, Schreibe ein: 0, und laufe nach rechts\n", 0),
          0u)
          << limit << " " << engine;
    }
  }
}

}  // namespace
}  // namespace tmsim
