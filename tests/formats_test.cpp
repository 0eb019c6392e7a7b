// Machines of the other simulators: fixtures run as their rules say, every
// refusal, golden reports, and round trips through each format.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>

#include "cli/commands.h"
#include "course/program_input.h"
#include "formats/formats.h"
#include "machine/headless_run.h"
#include "machine/program_file.h"
#include "machine/run_engine.h"
#include "support.h"

namespace tmsim {
namespace {

using formats::Format;
using namespace test;

// Takes a path below the formats folder of the test data. The golden reports lie there too, so
// fixture("count_a.txt.report") gives the expected report of count_a.txt.
std::string fixture(const std::string& name) { return readFile(testDataPath("formats/" + name)); }

// The foreign symbols of `input` (UTF-8, one code point each) as tape cells from
// the start position.
void placeInput(MachineStore& store, const formats::ImportResult& imported, const std::string& input) {
  // An import may already have put the file's own input on the tape. Blanking every cell first
  // keeps a longer old input from showing behind a shorter new one, and it makes an empty `input`
  // a truly blank tape.
  store.Tape.fill(store.blank());
  // The input begins under the head, at the start cell the import chose, so this must run after
  // importMachine has filled the store.
  int cell = store.StartPosition;
  for (size_t i = 0; i < input.size();) {
    size_t n = 1;
    while (i + n < input.size() && (static_cast<unsigned char>(input[i + n]) & 0xC0) == 0x80) ++n;
    // The lookup goes from the foreign symbol to the tmsim character the import gave it, which
    // need not look alike: in count_a.txt "b" becomes '#'. at() throws std::out_of_range for a
    // symbol the import does not know, so a mistyped test input stops the test instead of writing
    // some other character. For "é", bytes C3 A9, the loop above makes n 2 and both bytes form one
    // key.
    store.Tape[cell++] = imported.symbols.at(input.substr(i, n));
    i += n;
  }
}

// One row of the table below: the machine, what goes on its tape and how tmsim's run must end. No
// input and an empty input differ: std::nullopt keeps the tape as the import left it, while ""
// blanks it. The state is tmsim's number, not the name in the file.
struct FixtureRun {
  const char* file;
  Format format;
  std::optional<std::string> input;  // none: the file's own
  const char* tape;                  // tmsim characters, as usedTape gives them
  RunOutcome outcome;
  uint64_t steps;
  int state;
};

// Worked out by hand from each simulator's rules; a stop of the other
// simulator is one step more here (the success loop).
TEST(ImportedFixtures, RunAsTheirFormatSays) {
  // The steps count the one that ends the run. A missing entry is one: erase_b.jff on "b" finds no
  // transition at once and still has 1 step, in state 0. The success loop is one as well, which is
  // why a machine that halts after 6 steps elsewhere stands here with 7.
  const FixtureRun runs[] = {
      // (state, symbol) before (state, *) before (*, symbol) before (*, *).
      {"count_a.txt", Format::Rules, "aa", "XX", RunOutcome::EndlessLoop, 4, 2},
      {"count_a.txt", Format::Rules, "a", "X", RunOutcome::EndlessLoop, 3, 3},
      {"count_a.txt", Format::Rules, "ba", "#X", RunOutcome::EndlessLoop, 4, 3},
      {"count_a.txt", Format::Rules, "ab", "XB", RunOutcome::EndlessLoop, 4, 3},
      {"count_a.txt", Format::Rules, "a$", "X*", RunOutcome::EndlessLoop, 4, 2},
      {"count_a.txt", Format::Rules, "a$$", "X**", RunOutcome::EndlessLoop, 3, 4},
      {"count_a.txt", Format::Rules, "", "", RunOutcome::EndlessLoop, 2, 2},
      // List keys, omitted write and state, a synonym, a missing instruction.
      {"replace_a.yaml", Format::Yaml, std::nullopt, "BBB", RunOutcome::EndlessLoop, 9, 2},
      {"replace_a_wrapped.yaml", Format::Yaml, std::nullopt, "BBB", RunOutcome::EndlessLoop, 9, 2},
      {"replace_a.yaml", Format::Yaml, "a$", "B#", RunOutcome::EndlessLoop, 3, 3},
      {"replace_a.yaml", Format::Yaml, "c", "C", RunOutcome::EntryMissing, 3, 1},
      {"replace_a.yaml", Format::Yaml, "", "", RunOutcome::EndlessLoop, 3, 2},
      // Empty read and write, "~", "!b", two final states, a missing transition.
      {"erase_b.jff", Format::Jff, "a&", "A", RunOutcome::EndlessLoop, 6, 2},
      {"erase_b.jff", Format::Jff, "ac", "AC", RunOutcome::EndlessLoop, 4, 3},
      {"erase_b.jff", Format::Jff, "a&b", "ABB", RunOutcome::EntryMissing, 3, 0},
      {"erase_b.jff", Format::Jff, "b", "B", RunOutcome::EntryMissing, 1, 0},
      {"erase_b.jff", Format::Jff, "", "", RunOutcome::EndlessLoop, 3, 2},
      // A final state accepts on entry, its own transition unused (JFLAP leaves "aa").
      {"final_out.jff", Format::Jff, "aa", "AA", RunOutcome::EndlessLoop, 2, 1},
      {"turingbb.jff", Format::Jff, "11", "00", RunOutcome::EndlessLoop, 4, 1},
      {"jflap8.jff", Format::Jff, "11", "00", RunOutcome::EndlessLoop, 4, 1},
      // The file's own input, a space in it a blank.
      {"initial_tape.txt", Format::Rules, std::nullopt, "1_2A", RunOutcome::EndlessLoop, 5, 2},
      // The tape beyond the input holds the file's blank '0', not a space.
      {"zero_blank.yaml", Format::Yaml, std::nullopt, "11", RunOutcome::EndlessLoop, 4, 1},
      // BB(2): 6 steps in the literature, the success loop's one more.
      {"busy_beavers.bb", Format::Bb, std::nullopt, "1111", RunOutcome::EndlessLoop, 7, 2},
  };
  // Each row gets a new store, so no symbol, table entry or tape cell of the row before can help
  // it pass. The trace names the file and the input when an expectation fails, since the rows
  // share the same lines of code.
  for (const FixtureRun& r : runs) {
    SCOPED_TRACE(std::string(r.file) + " on \"" + r.input.value_or("(its own)") + "\"");
    auto store = std::make_unique<MachineStore>();
    // The result must be kept beside the store: the store holds tmsim characters and numbers, and
    // `imported.symbols` is the dictionary placeInput needs to translate the row's input.
    const formats::ImportResult imported = formats::importMachine(r.format, fixture(r.file), *store);
    ASSERT_TRUE(imported.ok) << imported.error;
    // The margin is the number of blank cells left of the input, so the head starts on the cell
    // after it: a margin of 100 gives cell 101.
    EXPECT_EQ(store->StartPosition, formats::inputMargin(r.format) + 1);
    // Tests whether the row has an input, not whether it is empty. A row with "" goes through
    // placeInput and runs on blanks, while the rows with std::nullopt run on what the file itself
    // supplies.
    if (r.input) placeInput(*store, imported, *r.input);
    const RunResult result = runHeadless(*store, store->StartPosition);
    EXPECT_EQ(usedTape(*store, result.tape), r.tape);
    EXPECT_EQ(result.outcome, r.outcome);
    EXPECT_EQ(result.steps, r.steps);
    EXPECT_EQ(result.state, r.state);
  }
}

// formatProgram gives the text that the import command writes as a .tur file, so equal texts mean
// that the wrapping leaves no mark on the imported program.
TEST(ImportedFixtures, TheSimulatorsWrappedDocumentIsTheSameMachine) {
  auto plain = std::make_unique<MachineStore>(), wrapped = std::make_unique<MachineStore>();
  ASSERT_TRUE(formats::importMachine(Format::Yaml, fixture("replace_a.yaml"), *plain).ok);
  ASSERT_TRUE(formats::importMachine(Format::Yaml, fixture("replace_a_wrapped.yaml"), *wrapped).ok);
  EXPECT_EQ(formatProgram(*plain), formatProgram(*wrapped));
}

// The first transition stays in state 0, writes back what it read and does not move, which is how
// a tmsim program says that it succeeded. The second also stays in place but turns b into a, so it
// makes progress and is an ordinary step. The report must warn about the first and leave the
// second alone.
TEST(ImportedFixtures, AJflapStayOnItsOwnSymbolIsASuccessLoopAndSaysSo) {
  // JFLAP would loop on "a" forever; tmsim's run ends there with success.
  const std::string jff =
      "<structure><type>turing</type><automaton><state id=\"0\"><initial/></state>"
      "<transition><from>0</from><to>0</to><read>a</read><write>~</write><move>S</move></transition>"
      "<transition><from>0</from><to>0</to><read>b</read><write>a</write><move>S</move></transition>"
      "</automaton></structure>";
  // The state has an id but no name, which the expected report line covers as well: it is listed
  // as nameless with its id, and as tmsim's state 0, the start.
  auto store = std::make_unique<MachineStore>();
  const formats::ImportResult imported = formats::importMachine(Format::Jff, jff, *store);
  ASSERT_TRUE(imported.ok) << imported.error;
  const std::vector<std::string> report = imported.report.full();
  // Exactly one warning: a count of 2 would mean that the second transition, which changes the
  // symbol, was taken for an endless loop too.
  EXPECT_EQ(std::count_if(report.begin(), report.end(),
                          [](const std::string& line) { return line.find("liefe das endlos") != std::string::npos; }),
            1);
  EXPECT_NE(std::find(report.begin(), report.end(),
                      "<transition> Nr. 1 in Zeile 1: bleibt im Zustand, schreibt das gelesene Zeichen und bewegt "
                      "sich nicht; im anderen Simulator liefe das endlos, in tmsim ist es die erfolgreiche "
                      "Endlosschleife"),
            report.end());
  EXPECT_NE(std::find(report.begin(), report.end(), "  ohne Namen (id 0) → 0 (Start)"), report.end());
  // On "b" the run needs both transitions: step 1 writes a over b, step 2 finds a and is the
  // success loop, hence 2 steps.
  placeInput(*store, imported, "b");
  const RunResult result = runHeadless(*store, store->StartPosition);
  EXPECT_EQ(result.outcome, RunOutcome::EndlessLoop);
  EXPECT_EQ(result.steps, 2u);
}

// Names from another simulator's file reach the report escaped: no C0 or C1
// control and no broken UTF-8 comes out raw.
TEST(ImportedFixtures, HostileNamesReachTheReportEscaped) {
  // The names carry an escape character, a bell, the two bytes C2 9B, which are a C1 control in
  // UTF-8, and a lone FF, which is no UTF-8 at all. The import has to accept them as names, since
  // only their display is at stake.
  auto store = std::make_unique<MachineStore>();
  const formats::ImportResult imported =
      formats::importMachine(Format::Rules, "q\x1b]0x\x07 a b r q\xc2\x9b\nq\xc2\x9b a b r q\xff\n", *store);
  ASSERT_TRUE(imported.ok) << imported.error;
  const std::string report = [&] {
    std::string all;
    for (const std::string& line : imported.report.full()) all += line + "\n";
    return all;
  }();
  // The name gets number 1 although it comes first in the file: rule lines start in state "0",
  // which takes number 0 even when no rule mentions it.
  EXPECT_NE(report.find("\"q\\x1B]0x\\x07\" → 1"), std::string::npos) << report;
  EXPECT_NE(report.find("\"q\\xC2\\x9B\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"q\\xFF\""), std::string::npos) << report;
  // The length 4 is given so that the set consists of just these four raw bytes. C2 need not be
  // searched for, because the 9B after it would give an unescaped name away.
  EXPECT_EQ(report.find_first_of(std::string("\x1b\x07\x9b\xff", 4)), std::string::npos) << report;
}

TEST(ImportedFixtures, GoldenReports) {
  for (const auto& [file, format] :
       {std::pair{"count_a.txt", Format::Rules}, std::pair{"replace_a.yaml", Format::Yaml},
        std::pair{"replace_a_wrapped.yaml", Format::Yaml}, std::pair{"erase_b.jff", Format::Jff}}) {
    auto store = std::make_unique<MachineStore>();
    const formats::ImportResult imported = formats::importMachine(format, fixture(file), *store);
    std::string text;
    for (const std::string& line : imported.report.full()) text += line + "\n";
    expectGoldenText(std::string("formats/") + file + ".report", text);
  }
}

// What a command leaves behind: its exit code and the texts of both streams, kept apart because
// the tests also check which of the two a message goes to.
struct Outcome {
  int code;
  std::string out, err;
};

// Runs the command line inside the test process, with string streams in place of the real output.
// The last argument is a callback that takes a store; its 99 is unlike the literal codes 0, 1 and
// 10 expected in these tests, so a command ending with it would stand out.
Outcome call(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = cli::commandLine(args, out, err, [](MachineStore&) { return 99; });
  return Outcome{code, out.str(), err.str()};
}

// Builds a chain of numbered lines in which each one leads to the next: with "q", 0, 100 and " a a
// r q" the first line is "q0 a a r q1" and the last "q100 a a r q101". Both ends are included, so
// that is 101 lines naming 102 states.
std::string lines(const std::string& prefix, int from, int to, const std::string& suffix) {
  std::string text;
  for (int i = from; i <= to; ++i) text += prefix + std::to_string(i) + suffix + std::to_string(i + 1) + "\n";
  return text;
}

std::string jff(const std::string& automaton, const std::string& outside = "") {
  return "<?xml version=\"1.0\"?><structure><type>turing</type>" + outside + "<automaton>" +
         "<state id=\"0\" name=\"q0\"><initial/></state><state id=\"1\" name=\"q1\"><final/></state>" + automaton +
         "</automaton></structure>";
}

// A transition out of state 0, by default into the final state 1 of jff(). The parts go in as they
// are, without XML escaping, so they must not contain markup characters.
std::string transition(const std::string& read, const std::string& write, const std::string& move,
                       const std::string& to = "1") {
  return "<transition><from>0</from><to>" + to + "</to><read>" + read + "</read><write>" + write + "</write><move>" +
         move + "</move></transition>";
}

const std::string YAML_HEAD = "blank: ' '\nstart state: s\ntable:\n  s:\n";

TEST_F(InScratchDir, ImportRefusesWhatTmsimCannotHoldNamingWhere) {
  const struct {
    const char* file;
    std::string content;
    std::string message;
  } cases[] = {
      // The first state or symbol beyond the limit is the one named.
      {"states.txt", lines("q", 0, 100, " a a r q"),
       "Zeile 99: Die Maschine hat 103 Zustände, tmsim fasst höchstens 100"},
      {"states.jff", jff([] {
         std::string t;
         for (int id = 2; id <= 101; ++id) t += "\n<state id=\"" + std::to_string(id) + "\"/>";
         return t;
       }()),
       "<state> in Zeile 100: Die Maschine hat 102 Zustände, tmsim fasst höchstens 100"},
      {"symbols.yaml", "input: 'ABCDEFGHIJKLMNOPQRSTUV'\n" + YAML_HEAD + "    A: R\n",
       "Zeile 1: Die Maschine hat 23 Zeichen (\" \" \"A\" \"B\""},
      {"symbols.txt",
       [] {
         std::string t;
         for (char c = 'A'; c <= 'V'; ++c) t += std::string("0 ") + c + " " + c + " r 0\n";
         return t;
       }(),
       // The count and the first few, however many there are.
       "Zeile 21: Die Maschine hat 23 Zeichen (\"_\" \"A\" \"B\" \"C\" \"D\" \"E\" \"F\" \"G\" \"H\" \"I\" …), "
       "tmsim fasst höchstens 21"},
      {"twice.txt", "0 a b r 0\n; dazwischen\n0 a c l 0\n",
       "Zeile 1 und Zeile 3: zwei Regeln für Zustand \"0\" und Zeichen \"a\": tmsim ist deterministisch"},
      {"twice_wild.txt", "* * a r 0\n* * b l 0\n",
       "Zeile 1 und Zeile 2: zwei Regeln für Zustand \"*\" und Zeichen \"*\": tmsim ist deterministisch"},
      {"twice.yaml", YAML_HEAD + "    [a, b]: R\n    b: L\n",
       "Zwei Regeln für Zustand \"s\" und Zeichen \"b\" (Zeile 5 und Zeile 6): tmsim ist deterministisch"},
      {"twice.jff", jff(transition("~", "~", "R") + transition("a", "b", "L")),
       "Zwei Regeln für Zustand \"0\" und Zeichen \"a\" (<transition> Nr. 1 in Zeile 1 und <transition> Nr. 2 in "
       "Zeile 1): "
       "tmsim ist deterministisch"},
      {"tapes.jff", jff("", "<tapes>2</tapes>"), "<tapes> in Zeile 1: 2 Bänder; tmsim hat eines"},
      {"tape2.jff", jff("<transition><from>0</from><to>1</to><read tape=\"2\">a</read></transition>"),
       "<transition> Nr. 1 in Zeile 1: ein zweites Band; tmsim hat eines"},
      {"block.jff",
       jff("<block id=\"2\" name=\"R_blank\"><tag>Machine2</tag></block><Machine2><state id=\"0\"/></Machine2>"),
       "<block> in Zeile 1: der Baustein \"R_blank\" ist eine Maschine für sich; tmsim kennt keine Bausteine"},
      {"variable.jff", jff(transition("a,b}v", "v", "R")),
       "<transition> Nr. 1 in Zeile 1: \"a,b}v\" ist eine Variable; tmsim kennt keine Variablen"},
      {"five.txt", "0 a b r\n", "Zeile 1: erwartet werden fünf Teile"},
      {"long_symbol.txt", "0 ab b r 0\n", "Zeile 1: \"ab\" ist kein einzelnes Zeichen (gelesenes Zeichen)"},
      {"broken.yaml", "table: [\n", "Zeile 2: YAML-Fehler: die eckige Klammer [ wird nicht geschlossen"},
      {"open_brace.yaml", YAML_HEAD + "    a: {R: s\n", "Zeile 6: YAML-Fehler: die geschweifte Klammer { wird nicht"},
      {"deep.yaml", std::string(100000, '['), "Zeile 1: YAML-Fehler: zu tief verschachtelt"},
      {"no_blank.yaml", "start state: s\ntable:\n  s:\n", "YAML: blank fehlt"},
      {"no_start.yaml", "blank: ' '\ntable:\n  s:\n", "YAML: start state fehlt"},
      {"undeclared.yaml", YAML_HEAD + "    a: {R: t}\n", "Zeile 5: der Folgezustand \"t\" steht nicht in table"},
      {"unknown.yaml", YAML_HEAD + "    a: reject\n",
       "Zeile 5: die Anweisung \"reject\" ist weder L noch R noch ein Synonym"},
      {"long_input.yaml", "input: '" + std::string(901, '1') + "'\n" + YAML_HEAD + "    1: R\n",
       "Zeile 1: Die Eingabe hat 901 Zeichen; nach 100 leeren Zellen passen höchstens 900 auf das Band"},
      // Refused before the parser holds it.
      {"huge_input.yaml", YAML_HEAD + "    1: R\ninput: '" + std::string(70000, '1') + "'\n",
       "Zeile 6: Die Eingabe ist länger als 64 KB; höchstens 1000 Zeichen passen auf das Band"},
      {"broken.jff", "<structure><type>turing</type>\n<automaton>\n</structure>",
       "Zeile 3: XML-Fehler: ein schließendes Tag passt nicht zum öffnenden (oder fehlt)"},
      {"no_initial.jff", "<structure><type>turing</type><automaton><state id=\"0\"/></automaton></structure>",
       "<automaton>: kein Zustand ist <initial/>"},
      {"finite.jff", "<structure><type>fa</type></structure>", "<type>: \"fa\" ist keine Turingmaschine"},
      {"move.txt", "0 a b x 0\n", "Zeile 1: die Bewegung \"x\" kann tmsim nicht ausdrücken (nur l, r und *)"},
      {"move.yaml", YAML_HEAD + "    a: {S: s}\n",
       "Zeile 5: die Bewegung oder der Schlüssel \"S\" kann tmsim nicht ausdrücken (nur write, L und R)"},
      {"move.jff", jff(transition("a", "b", "U")),
       "<transition> Nr. 1 in Zeile 1: die Bewegung \"U\" kann tmsim nicht ausdrücken (nur L, R und S)"},
  };
  for (const auto& c : cases) {
    scratch_->write(c.file, c.content);
    // No --format here: import takes the format from the extension and reads .txt as rule lines,
    // unlike run, which takes a .txt for a program file.
    const Outcome o = call({"import", c.file});
    EXPECT_EQ(o.code, course::EXIT_USAGE) << c.file;
    // rfind with position 0 asks whether the text starts with the expected message, so the table
    // can leave out a long or uninteresting end.
    EXPECT_EQ(o.err.rfind("tmsim: " + std::string(c.file) + ": " + c.message, 0), 0u) << o.err;
    // One line break means one line of message, even for a machine with dozens of states or
    // symbols too many.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  // Every case writes one file under a name of its own, so as many entries as cases means that no
  // refused import left a program behind. A new case must have a new file name, or this count no
  // longer fits.
  EXPECT_EQ(scratch_->entries(), std::size(cases)) << "no .tur written";
}

// Puts entries into the table directly that the export cannot express: a next state of 150, beyond
// 99, and a move 'Q'. The message must name the state and symbol of the entry, here state 3 and
// "1", because the user has to find it in the program.
TEST(Export, RefusesWhatOnlyADamagedFileGives) {
  auto store = std::make_unique<MachineStore>();
  for (const auto& [entry, message] : {std::pair{TableEntry{'1', 150, 'R'},
                                                 "Zustand 3, Zeichen \"1\": Folgezustand "
                                                 "150 liegt nicht in 0 bis 99"},
                                       std::pair{TableEntry{'1', 4, 'Q'},
                                                 "Zustand 3, Zeichen \"1\": Bewegung \"Q\" "
                                                 "ist nicht L, R, N oder -"}}) {
    // Starts from an empty machine in each round, as the entry of the round before would otherwise
    // still be there and could be the one reported.
    resetMachine(*store);
    store->Alphabet[0] = '0';
    store->Alphabet[1] = '1';
    // The alphabet was written to directly, so the set derived from it has to be rebuilt before
    // the store is used.
    rebuildSymbolSet(*store);
    // The arguments are the symbol's slot and then the state: slot 1 holds '1', so this is the
    // entry for "1" in state 3.
    store->entry(1, 3) = entry;
    // The check does not depend on the target, so the same words are expected from all three
    // formats.
    for (const Format f : {Format::Rules, Format::Yaml, Format::Jff}) {
      const formats::ExportResult result = formats::exportMachine(f, *store);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, message);
    }
  }
}

// What the busy-beaver notation cannot say, named; a machine of the literature through it and back.
TEST(Export, TheBusyBeaverNotationTakesOnlyWhatItCanSay) {
  // Exports a known machine, imports the text again and compares the two runs rather than the
  // tables, since the states may be numbered differently afterwards.
  auto store = std::make_unique<MachineStore>();
  ASSERT_TRUE(loadProgramAt(*store, testDataPath("../examples/busy_beaver_3.tur")) == LoadResult::Loaded);
  const formats::ExportResult bb = formats::exportMachine(Format::Bb, *store);
  ASSERT_TRUE(bb.ok) << bb.error;
  auto back = std::make_unique<MachineStore>();
  ASSERT_TRUE(formats::importMachine(Format::Bb, bb.text, *back).ok);
  // Each run starts at its own store's position, because the import chooses the margin itself. The
  // step counts must agree exactly: no step may be added on the way through this notation.
  const RunResult direct = runHeadless(*store, store->StartPosition), again = runHeadless(*back, back->StartPosition);
  EXPECT_EQ(again.outcome, direct.outcome);
  EXPECT_EQ(again.steps, direct.steps) << bb.text;
  EXPECT_EQ(usedTape(*back, again.tape), usedTape(*store, direct.tape));
  // Stays in place but goes from state 0 to state 1, so it is no success loop but a real step
  // without a move, which the notation has no letter for.
  store->entry(1, 0) = TableEntry{store->Alphabet[1], 1, MOVE_NONE};
  EXPECT_EQ(formats::exportMachine(Format::Bb, *store).error,
            "Zustand 0, Zeichen \"" + std::string(1, static_cast<char>(store->Alphabet[1])) +
                "\": ohne Bewegung geht es in der Biber-Schreibweise nicht (nur L und R)");
  // In turn: a second state with one entry where two symbols need two, a next state X that has no
  // row, an entry cut off before its state, and a direction Q. The Z in the same texts is no
  // error, as it stands for halting.
  for (const char* text : {"1RB1LB_1LA", "1RB1LX_1LA1RZ", "1RB1LB_1L", "1QB1LB_1LA1RZ"}) {
    EXPECT_FALSE(formats::importMachine(Format::Bb, text, *back).ok) << text;
  }
}

// The machine has exactly one entry of each reported kind, so the German sentences need their
// singular forms: "führt" and "wird", not "führen" and "werden".
TEST(Export, CountsInTheReportAgreeWithTheirNouns) {
  auto store = std::make_unique<MachineStore>();
  resetMachine(*store);
  store->Alphabet[0] = '_';
  store->Alphabet[1] = '1';
  rebuildSymbolSet(*store);
  store->entry(0, 0) = TableEntry{'_', 0, MOVE_NONE};  // the one success loop
  store->entry(1, 0) = TableEntry{'1', 1, MOVE_NONE};  // the one stay move
  store->entry(1, 1) = TableEntry{'1', 0, MOVE_RIGHT};
  // Compares the beginning of a report line, so that the number itself is checked: "11
  // erfolgreiche" does not start with "1 erfolgreiche".
  const auto has = [](const formats::ExportResult& r, const std::string& start) {
    const std::vector<std::string> report = r.report.full();
    return std::any_of(report.begin(), report.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(has(formats::exportMachine(Format::Rules, *store), "1 erfolgreiche Endlosschleife führt in den Zustand"));
  const formats::ExportResult yaml = formats::exportMachine(Format::Yaml, *store);
  EXPECT_TRUE(has(yaml, "1 erfolgreiche Endlosschleife führt über zu-halt"));
  EXPECT_TRUE(has(yaml, "1 Eintrag ohne Bewegung wird zu einem Schritt"));
}

// Follows one file through import: the report, the program written beside it, the refusal to
// replace it and the replacement with --force.
TEST_F(InScratchDir, ImportWritesBesideTheFileAndReplacesOnlyWithForce) {
  scratch_->write("count_a.txt", fixture("count_a.txt"));
  Outcome o = call({"import", "count_a.txt", "-v"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(
      o.err, "count_a.txt:\n" + [] {
        std::string indented;
        std::istringstream in(fixture("count_a.txt.report"));
        for (std::string line; std::getline(in, line);) indented += "  " + line + "\n";
        return indented;
      }() + "tmsim: count_a.tur geschrieben\n");
  auto store = std::make_unique<MachineStore>();
  ASSERT_TRUE(formats::importMachine(Format::Rules, fixture("count_a.txt"), *store).ok);
  EXPECT_EQ(readFile("count_a.tur"), formatProgram(*store));

  // Different content makes visible whether the file was touched: after the refusal it must still
  // read "mine", and after --force it must be the imported program again.
  scratch_->write("count_a.tur", "mine");
  o = call({"import", "count_a.txt"});
  EXPECT_EQ(o.code, course::EXIT_USAGE);
  EXPECT_EQ(o.err, "tmsim: count_a.tur gibt es schon; --force überschreibt die Datei\n");
  EXPECT_EQ(readFile("count_a.tur"), "mine");
  EXPECT_EQ(call({"import", "count_a.txt", "--force"}).code, 0);
  EXPECT_EQ(readFile("count_a.tur"), formatProgram(*store));

  // -o names the program as L does; --format where the extension says nothing.
  scratch_->write("machine.dat", fixture("erase_b.jff"));
  EXPECT_EQ(call({"import", "machine.dat"}).code, course::EXIT_USAGE);
  // The extension .dat tells nothing about the format, so the same file is refused without
  // --format and accepted with it. The name given to -o has no extension and gets .tur.
  EXPECT_EQ(call({"import", "machine.dat", "--format", "jff", "-o", "erased"}).code, 0);
  EXPECT_TRUE(std::filesystem::exists("erased.tur"));
  EXPECT_EQ(call({"import", "missing.yaml"}).err, "tmsim: missing.yaml: Datei nicht gefunden\n");
}

TEST_F(InScratchDir, ExportWritesTheFormatsExtensionAndSaysWhatChanged) {
  std::filesystem::copy_file(testDataPath("../examples/binary_increment.tur"), "inc.tur");
  for (const auto& [to, file] :
       {std::pair{"rules", "inc.txt"}, std::pair{"yaml", "inc.yaml"}, std::pair{"jff", "inc.jff"}}) {
    Outcome o = call({"export", "inc", "--to", to});
    ASSERT_EQ(o.code, 0) << o.err;
    // Messages and exported file are joined into one golden text, so a change in what the export
    // says or in what it writes shows in the same place.
    expectGoldenText(std::string("formats/binary_increment.") + to + ".export",
                     o.err + "--- " + file + "\n" + readFile(file));
    // The file from the first call is still there, so the second must refuse. It names the program
    // as inc.tur instead of inc, which has to lead to the same output name.
    o = call({"export", "inc.tur", "--to", to});
    EXPECT_EQ(o.code, course::EXIT_USAGE);
    EXPECT_EQ(o.err, std::string("tmsim: ") + file + " gibt es schon; --force überschreibt die Datei\n");
  }
  EXPECT_EQ(call({"export", "inc", "--to", "yaml", "-o", "other.yml"}).code, 0);
  // Needs the inc.yaml that the loop above left behind. A given output name keeps its .yml and
  // does not change the content.
  EXPECT_EQ(readFile("other.yml"), readFile("inc.yaml"));
}

TEST_F(InScratchDir, EveryCommandReadsTheOtherFormats) {
  scratch_->write("replace.yaml", fixture("replace_a.yaml"));
  scratch_->write("count.txt", fixture("count_a.txt"));
  scratch_->write("erase.jff", fixture("erase_b.jff"));
  Outcome o = call({"run", "replace.yaml"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("Band: \"BBB\""), std::string::npos) << o.out;
  EXPECT_EQ(o.err, "");
  // A .txt FILE is a .tur program unless --format says otherwise.
  EXPECT_EQ(call({"run", "count.txt"}).err, "tmsim: count.txt.tur: Datei nicht gefunden\n");
  // --tape after the margin of 100 the file's own input would get; -v's report once, under the file's name.
  o = call({"run", "count.txt", "--format", "rules", "--tape", "_AA", "--start", "102", "-v"});
  // The margin of 100 puts "_AA" on cells 101 to 103, and --start 102 sets the head on the first
  // A, so the leading blank is skipped.
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Band: \"XX\""), std::string::npos) << o.out;
  EXPECT_EQ(o.err.rfind("count.txt:\n  Anhaltende Zustände", 0), 0u) << o.err;
  EXPECT_NE(o.err.find("\n    \"0\" → 0 (Start)\n"), std::string::npos) << o.err;
  // The search from position 1 passes over the heading, so it finds the second place where the
  // name appears. That this is the line about --tape shows that the report was not printed twice.
  EXPECT_EQ(o.err.find("count.txt:", 1), o.err.find("count.txt: --tape")) << o.err;
  EXPECT_EQ(call({"check", "--against", "erase.jff", "erase.jff", "--up-to", "3"}).code, 0);
  // --format leaves a .tur FILE a program file: a model beside rule lines.
  ASSERT_EQ(call({"import", "count.txt", "-o", "model"}).code, 0);
  o = call({"check", "--against", "model.tur", "count.txt", "--format", "rules", "--up-to", "3"});
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  EXPECT_EQ(call({"lint", "erase.jff"}).code, 0);
  o = call({"table", "replace.yaml"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("B,00,R"), std::string::npos) << o.out;
  EXPECT_EQ(call({"dot", "erase.jff"}).code, 0);
  // Nothing in this test writes broken.jff, so the command must end as a usage error rather than
  // draw something.
  o = call({"dot", "broken.jff"});
  EXPECT_EQ(o.code, course::EXIT_USAGE);
}

// Looks for part of a line in the full report. The brief form puts things together and could leave
// out the detail a test asks for.
bool reportHas(const formats::Report& report, const std::string& part) {
  const std::vector<std::string> lines = report.full();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// What the import options change, each against the file's own reading.
TEST(ImportOptions, StartStateSymbolsLineAndMargin) {
  auto store = std::make_unique<MachineStore>();
  formats::ImportResult r = formats::importMachine(Format::Rules, fixture("start_q0.txt"), *store);
  ASSERT_TRUE(r.ok) << r.error;
  // Rule lines start in "0", but the rules of this file belong to "q0". The import still succeeds
  // and says in the report that the start has no rule and where the rules are.
  EXPECT_TRUE(reportHas(r.report, "Der Startzustand \"0\" hat keine Regel")) << "the idle start is named";
  EXPECT_TRUE(reportHas(r.report, "Regeln haben \"q0\""));
  formats::ImportOptions options;
  options.startState = "q0";
  r = formats::importMachine(Format::Rules, fixture("start_q0.txt"), *store, options);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(reportHas(r.report, "hat keine Regel"));
  // Must use the result of the import just made, since the characters given to the symbols belong
  // to that reading.
  placeInput(*store, r, "aa");
  EXPECT_EQ(runHeadless(*store, store->StartPosition).outcome, RunOutcome::EndlessLoop);
  options.startState = "q9";
  r = formats::importMachine(Format::Rules, fixture("start_q0.txt"), *store, options);
  // The message lists the states there are, so that the user can correct the option without
  // opening the file.
  EXPECT_EQ(r.error, "--start-state: den Zustand \"q9\" gibt es nicht (Zustände: \"q0\"; \"halt\")");
  // JFLAP's start by the name a state shows.
  options.startState = "q1";
  r = formats::importMachine(Format::Jff, fixture("final_out.jff"), *store, options);
  ASSERT_TRUE(r.ok) << r.error;
  // The list of states is in the order of tmsim's numbers, and the start is number 0, so the
  // chosen state has to be in front.
  EXPECT_EQ(r.states.front(), "q1");

  // A wildcard covers symbols from outside the file, the file's own keep their characters.
  options = {};
  options.symbols = "xyA";
  r = formats::importMachine(Format::Rules, fixture("initial_tape.txt"), *store, options);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.symbols.at("a"), 'A');
  EXPECT_EQ(r.symbols.at("x"), 'X');
  // tmsim's 'A' already stands for the file's "a". Taking in the foreign "A" as well would give
  // one tape character two meanings, so the option leaves it out.
  EXPECT_EQ(r.symbols.count("A"), 0u) << "A is already the character of a";
  EXPECT_TRUE(reportHas(r.report, "gelten nur für die"));
  r = formats::importMachine(Format::Yaml, fixture("zero_blank.yaml"), *store, options);
  // The same options as above, but extra symbols can be used only where a wildcard has rules for
  // them, and this machine has none.
  EXPECT_EQ(r.symbols.count("x"), 0u) << "no wildcard, no outside symbols";
  EXPECT_EQ(store->blank(), '0');

  // The second machine of a list; a margin of its own.
  options = {};
  options.line = 3;
  r = formats::importMachine(Format::Bb, fixture("busy_beavers.bb"), *store, options);
  ASSERT_TRUE(r.ok) << r.error;
  RunResult run = runHeadless(*store, store->StartPosition);
  EXPECT_EQ(run.outcome, RunOutcome::EntryMissing);
  EXPECT_EQ(run.steps, 6u) << "--- counts as the literature does";
  options.line = 9;
  EXPECT_EQ(formats::importMachine(Format::Bb, fixture("busy_beavers.bb"), *store, options).error,
            "--line 9: die Datei hat nur 4 Zeilen");
  options = {};
  options.margin = 10;
  r = formats::importMachine(Format::Yaml, fixture("zero_blank.yaml"), *store, options);
  EXPECT_EQ(store->StartPosition, 11);
}

// Each item of the peers' own files the report names.
TEST(ImportedFixtures, ReportsNameWhatChangesAndWhatIsDropped) {
  // Each part is a piece of one report line, enough to show that the item was noticed, with its
  // count or its place in the file where the report gives them.
  const struct {
    const char* file;
    Format format;
    const char* part;
  } cases[] = {
      {"final_out.jff", Format::Jff, "1 Übergänge aus Endzuständen entfallen (<transition> Nr. 2 in Zeile 9)"},
      {"final_out.jff", Format::Jff, "Notizen <note> (1)"},
      {"final_out.jff", Format::Jff, "Beschriftungen <label> (1)"},
      {"turingbb.jff", Format::Jff, "<type>turingbb</type> ohne Bausteine: gelesen als turing"},
      {"jflap8.jff", Format::Jff, "Gelesen als JFLAP 8"},
      {"initial_tape.txt", Format::Rules, "Zeile 2: $INITIAL_TAPE ist die Eingabe"},
      {"busy_beavers.bb", Format::Bb, "Die Datei hat 2 Maschinen; gelesen wird die in Zeile 2"},
      {"busy_beavers.bb", Format::Bb, "zählt in tmsim einen Schritt mehr als in der Literatur"},
  };
  for (const auto& c : cases) {
    auto store = std::make_unique<MachineStore>();
    const formats::ImportResult r = formats::importMachine(c.format, fixture(c.file), *store);
    ASSERT_TRUE(r.ok) << c.file << ": " << r.error;
    EXPECT_TRUE(reportHas(r.report, c.part)) << c.file << " lacks: " << c.part;
  }
  // In brief, one line a kind: never longer than the full list.
  auto store = std::make_unique<MachineStore>();
  const formats::ImportResult r = formats::importMachine(Format::Rules, fixture("count_a.txt"), *store);
  EXPECT_LT(r.report.brief().size(), r.report.full().size());
  EXPECT_EQ(r.report.brief().front(), r.report.warnings().front()) << "warnings first";
}

TEST(ImportedFixtures, JflapEightWithoutItsPartsSaysWhatIsMissing) {
  auto store = std::make_unique<MachineStore>();
  std::string text = fixture("jflap8.jff");
  // Renames the first "state_set" in the fixture to another word of nine letters, so that the
  // document stays well-formed and merely lacks that part. If the fixture ever lost the word,
  // replace() would throw instead of letting the test pass unnoticed.
  text.replace(text.find("state_set"), 9, "somewhere");
  EXPECT_EQ(formats::importMachine(Format::Jff, text, *store).error, "JFLAP 8: <structure type=\"state_set\"> fehlt");
}

TEST(ImportedFixtures, YamlLinesInsideSourceCodeAreLinesOfTheFile) {
  const std::string doc =
      "name: m\nsource code: |\n  blank: ' '\n  start state: s\n  table:\n    s:\n      a: {R: t}\n";
  auto store = std::make_unique<MachineStore>();
  EXPECT_EQ(formats::importMachine(Format::Yaml, doc, *store).error,
            "Zeile 7: der Folgezustand \"t\" steht nicht in table");
}

TEST_F(InScratchDir, ExportKeepsTheNamesItWasImportedWith) {
  scratch_->write("replace.yaml", fixture("replace_a.yaml"));
  // From the file itself, back to its own format and in the plain form.
  ASSERT_EQ(call({"export", "replace.yaml", "--to", "yaml", "-o", "again.yaml"}).code, 0);
  ASSERT_EQ(call({"export", "replace.yaml", "--to", "yaml", "--plain", "-o", "plain.yaml"}).code, 0);
  const std::string again = readFile("again.yaml"), plain = readFile("plain.yaml");
  // Without --plain the export has the simulator's document form, with the name taken from the
  // file name and the machine indented under "source code".
  EXPECT_EQ(again.rfind("name: replace\nsource code: |\n", 0), 0u) << again;
  EXPECT_NE(plain.find("start state: scan\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("'a': {write: 'b', R: scan}"), std::string::npos) << plain;
  for (const char* file : {"again.yaml", "plain.yaml"}) {
    const Outcome o = call({"run", file});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("Band: \"BBB\""), std::string::npos) << file << o.out;
  }
  // Through a saved map, while the program is the one it was saved with.
  ASSERT_EQ(call({"import", "replace.yaml", "--names"}).code, 0);
  ASSERT_TRUE(std::filesystem::exists("replace.tur.names"));
  ASSERT_EQ(call({"export", "replace", "--to", "rules"}).code, 0);
  // Rule lines start in "0"; the other states and the symbols keep their names.
  EXPECT_NE(readFile("replace.txt").find("\n0 a b r 0\n"), std::string::npos) << readFile("replace.txt");
  EXPECT_NE(readFile("replace.txt").find("\nback _ _ r accept\n"), std::string::npos) << readFile("replace.txt");
  // One more line break changes the text of the program without changing the machine. That is
  // enough for the saved names to count as those of another version: the export warns, still
  // succeeds, and writes tmsim's own characters and numbers instead.
  scratch_->write("replace.tur", readFile("replace.tur") + "\n");
  const Outcome o = call({"export", "replace", "--to", "rules", "--force"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("replace.tur.names gehört zu einer anderen Fassung des Programms"), std::string::npos) << o.err;
  EXPECT_NE(readFile("replace.txt").find("\n0 A B r 0\n"), std::string::npos) << readFile("replace.txt");
  EXPECT_NE(readFile("replace.txt").find("\n1 _ _ r 2\n"), std::string::npos) << readFile("replace.txt");
  // The busy-beaver notation comes back as it was.
  scratch_->write("bb2.bb", "1RB1LB_1LA1RZ\n");
  ASSERT_EQ(call({"export", "bb2.bb", "--to", "bb", "-o", "back.bb"}).code, 0);
  EXPECT_EQ(readFile("back.bb"), "1RB1LB_1LA1RZ\n");
}

TEST_F(InScratchDir, ImportIntoAFolderAndNeverOntoADevice) {
  scratch_->write("count_a.txt", fixture("count_a.txt"));
  std::filesystem::create_directory("out");
  for (const char* target : {"out/", "out"}) {
    // Both spellings lead to the same file, so the one from the first round has to go, or the
    // second round would meet an existing file.
    std::filesystem::remove("out/count_a.tur");
    EXPECT_EQ(call({"import", "count_a.txt", "-o", target}).code, 0);
    EXPECT_TRUE(std::filesystem::exists("out/count_a.tur")) << target;
  }
  // The device exists but is no regular file, so the refusal must have its own message and not the
  // advice to use --force.
  const Outcome o = call({"import", "count_a.txt", "-o", "/dev/null"});
  EXPECT_EQ(o.code, cli::EXIT_USAGE);
  EXPECT_EQ(o.err, "tmsim: /dev/null: ist keine gewöhnliche Datei\n");
}

// --start-state and --line on the command line, for a run and an import alike.
TEST_F(InScratchDir, TheReadingOptionsReachRunAndImport) {
  scratch_->write("start.txt", fixture("start_q0.txt"));
  scratch_->write("beavers.bb", fixture("busy_beavers.bb"));
  Outcome o = call({"run", "start.txt", "--format", "rules", "--tape", "aa"});
  // Code 10 is what a run gives when it ends at a missing entry, here on the first symbol, because
  // state 0 is a start without rules.
  EXPECT_EQ(o.code, 10) << "state 0 has no rule: " << o.out;
  o = call({"run", "start.txt", "--format", "rules", "--tape", "aa", "--start-state", "q0"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Band: \"BB\""), std::string::npos) << o.out;
  EXPECT_EQ(call({"run", "beavers.bb", "--line", "3"}).code, 10) << "the undefined halt";
  o = call({"run", "beavers.bb", "-v"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("beavers.bb: Schritte in der Literatur: 6\n"), std::string::npos) << o.err;
  EXPECT_EQ(call({"run", "beavers.bb", "--line", "x"})
                .err.rfind("tmsim: --line: \"x\" ist keine Zahl von 1 bis 1000000000\n", 0),
            0u);
  ASSERT_EQ(call({"import", "start.txt", "--start-state", "q0"}).code, 0);
  // The choice made with --start-state is part of the written program, so running it later needs
  // no option, only tmsim's characters for the input.
  EXPECT_EQ(call({"run", "start.tur", "--tape", "AA"}).code, 0);
}

// A wildcard over a symbol the file never names, as --tape brings it.
TEST_F(InScratchDir, WildcardsCoverTheSymbolsOfTheCommandLine) {
  scratch_->write("skip.txt", "0 * * r 0\n0 _ _ * halt\n");
  Outcome o = call({"run", "skip.txt", "--format", "rules", "--tape", "abc"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Band: \"ABC\""), std::string::npos) << o.out;
  // The three symbols lie on cells 101 to 103, and the head stops on the blank behind them, cell
  // 104.
  EXPECT_NE(o.out.find("Kopf: 104"), std::string::npos) << "after the margin of 100: " << o.out;
  // A .tur program has no wildcards, so the symbols that "*" is to cover must be known at import.
  // With --symbols the table gets entries for them, and the next line can run on them without the
  // original file.
  ASSERT_EQ(call({"import", "skip.txt", "--symbols", "abc"}).code, 0);
  EXPECT_EQ(call({"run", "skip.tur", "--tape", "ABC"}).code, 0);
}

// A file of `n` items each reader walks through before it refuses the
// machine for its size.
std::string manyItems(Format format, int n) {
  std::string text;
  const auto each = [&](const std::function<std::string(int)>& item) {
    for (int i = 0; i < n; ++i) text += item(i);
  };
  switch (format) {
    case Format::Rules:
      each([](int i) { return "q" + std::to_string(i) + " a a r q" + std::to_string(i + 1) + "\n"; });
      break;
    case Format::Yaml:
      text = "blank: ' '\nstart state: q0\ntable:\n";
      each([](int i) { return "  q" + std::to_string(i) + ":\n"; });
      // This state comes last and has the one rule of the table; the n states before it are empty.
      text += "  q" + std::to_string(n) + ": {a: R}\n";
      break;
    case Format::Jff:
      text = "<structure><type>turing</type><automaton>\n<state id=\"s\"><initial/></state>\n";
      each([](int i) { return "<state id=\"" + std::to_string(i) + "\"><x>1</x><y>1</y></state>\n"; });
      text += "</automaton></structure>\n";
      break;
    case Format::Bb: each([](int i) { return std::string(i == 0 ? "" : "_") + "1RB0LA"; }); break;
  }
  return text;
}

// Ten times the input may take at most forty times as long (best of five, so
// that a loaded machine does not decide): a reader that is quadratic takes a
// hundred.
TEST(ImportTime, GrowsLinearlyWithTheInput) {
  const auto seconds = [](Format format, const std::string& text) {
    double best = 1e9;
    // The best of five rounds is kept, because other load on the machine can only make a round
    // slower. The store is made before the clock starts, so the time is that of the import alone.
    for (int round = 0; round < 5; ++round) {
      auto store = std::make_unique<MachineStore>();
      const auto start = std::chrono::steady_clock::now();
      const formats::ImportResult r = formats::importMachine(format, text, *store);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      // Guards the measurement: if such a machine were accepted, or refused for something at the
      // top of the file, the times would no longer compare the same work. The check itself sees
      // just that the import failed.
      EXPECT_FALSE(r.ok) << "refused for its size";
    }
    return best;
  };
  for (const Format format : {Format::Rules, Format::Yaml, Format::Jff, Format::Bb}) {
    const double small = seconds(format, manyItems(format, 3000)), large = seconds(format, manyItems(format, 30000));
    std::cout << formats::formatName(format) << ": " << small * 1000 << " ms, ten times the input " << large * 1000
              << " ms\n";
    // The small time counts as at least 5 ms, so the large one may take 200 ms in any case.
    // Without that floor a reader done in microseconds could fail through clock noise. Growth in
    // step with the input gives a factor of about 10, which leaves room up to 40.
    EXPECT_LT(large, std::max(small, 0.005) * 40) << formats::formatName(format);
  }
}

// One row: a tape as the user types it, and the exit code, steps, state and band the run must
// print. Code 0 is success and 10 a missing entry, as with "ab" in erase.jff.
struct ForeignTape {
  const char* file;
  const char* tape;  // in the other simulator's symbols, or tmsim's where they say the same
  const char* band;  // tmsim characters
  int code;
  uint64_t steps;
  int state;
};

// Worked out by hand from the fixtures' rules, as RunAsTheirFormatSays; the
// margin puts the input where the import puts a YAML input.
TEST_F(InScratchDir, RunReadsTapeInTheOtherSimulatorsSymbols) {
  scratch_->write("count.txt", fixture("count_a.txt"));
  scratch_->write("replace.yaml", fixture("replace_a.yaml"));
  scratch_->write("erase.jff", fixture("erase_b.jff"));
  const ForeignTape runs[] = {
      {"count.txt", "abba", "XBBX", 0, 6, 2}, {"count.txt", "ab", "XB", 0, 4, 3},
      {"count.txt", "a$", "X*", 0, 4, 2},  // "$" is outside tmsim's characters
      {"count.txt", "bB", "#B", 0, 4, 2},  // "b" and "B" stay apart
      {"count.txt", "A#", "XB", 0, 4, 3},  // tmsim's characters for "a" and "b"
      {"replace.yaml", "ab", "BB", 0, 7, 2},  {"replace.yaml", "a c", "B_C", 0, 5, 2},  // YAML's blank, a space
      {"replace.yaml", "a$", "B#", 0, 3, 3},  {"replace.yaml", "c", "C", 10, 3, 1},
      {"erase.jff", "a&&", "A", 0, 8, 2},     {"erase.jff", "ca", "CA", 0, 3, 3},
      {"erase.jff", "a_c", "A_C", 0, 4, 2},  // JFLAP's blank has no character of its own
      {"erase.jff", "ab", "AB", 10, 2, 0},
  };
  // Rule lines only by --format: a .txt FILE is a program file otherwise.
  const auto run = [](const std::string& file, const std::vector<std::string>& more) {
    // Adds --format rules for the .txt files only. The length is compared first, so that substr is
    // not asked to start before the beginning of a short name.
    std::vector<std::string> args{"run", file};
    if (file.size() > 4 && file.substr(file.size() - 4) == ".txt") args.insert(args.end(), {"--format", "rules"});
    args.insert(args.end(), more.begin(), more.end());
    return call(args);
  };
  for (const ForeignTape& r : runs) {
    SCOPED_TRACE(std::string(r.file) + " --tape \"" + r.tape + "\"");
    // The margin is given explicitly, so that rule lines, YAML and JFLAP files start their input
    // behind the same 100 blanks.
    const Outcome o = run(r.file, {"--tape", r.tape, "--margin", "100"});
    EXPECT_EQ(o.code, r.code) << o.err;
    EXPECT_NE(o.out.find("Schritte: " + std::to_string(r.steps) + "\nZustand: " + std::to_string(r.state) + "\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find(std::string("Band: \"") + r.band + "\"\n"), std::string::npos) << o.out;
  }

  Outcome o;
  // In neither the symbols nor the alphabet, where no wildcard takes them in.
  scratch_->write("plain.txt", "0 a x r 0\n0 _ _ * halt\n");
  for (const auto& [file, tape, shown] : {std::tuple{"plain.txt", "aqa", "\"q\" an Stelle 2"},
                                          std::tuple{"replace.yaml", "\u00e9", "\"\u00e9\" an Stelle 1"}}) {
    // The place in the message counts symbols from 1, so "q" in "aqa" is at 2. Nothing may be
    // printed on the normal output, because the run must not start with a tape that was only
    // partly understood.
    o = run(file, {"--tape", tape});
    EXPECT_EQ(o.code, course::EXIT_USAGE);
    EXPECT_EQ(o.err, std::string("tmsim: Das Zeichen ") + shown + " steht nicht im Alphabet\n");
    EXPECT_EQ(o.out, "");
  }

  // A symbol of more than one byte.
  scratch_->write("umlaut.txt", "0 \u00e9 \u00fc r 0\n0 _ _ * halt\n");
  // Two steps move over the two symbols, the third reads the blank and goes to halt without
  // moving, the fourth is the success loop: 4 steps, with the head on cell 103. The written "ü"
  // has no character of its own in tmsim and is shown as '*'.
  o = run("umlaut.txt", {"--tape", "\u00e9\u00e9"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Schritte: 4\nZustand: 1\nKopf: 103\nBand: \"**\"\n"), std::string::npos) << o.out;

  // -v names the tape it made; a .tur FILE reads tmsim's characters only.
  o = run("count.txt", {"--tape", "abba", "-v"});
  // "a" is 'A' and "b" is '#' in this import, so "abba" becomes "A##A". The note is needed because
  // the resulting band is printed in tmsim's characters and would otherwise seem not to match the
  // input.
  EXPECT_NE(o.err.find("count.txt: --tape \"abba\" in den Zeichen der Datei gelesen: \"A##A\"; das Band des "
                       "Ergebnisses steht in den Zeichen von tmsim\n"),
            std::string::npos)
      << o.err;
  ASSERT_EQ(call({"import", "count.txt", "-o", "count"}).code, 0);
  EXPECT_EQ(call({"run", "count.tur", "--tape", "A#"}).code, 0);
  // The .tur file was made without a map of names, so "a" means nothing to it, although the rule
  // file it came from accepts the same tape.
  o = call({"run", "count.tur", "--tape", "abba", "-v"});
  EXPECT_EQ(o.code, course::EXIT_USAGE);
  EXPECT_EQ(o.err, "tmsim: Das Zeichen \"a\" an Stelle 1 steht nicht im Alphabet\n");
}

TEST_F(InScratchDir, CheckReadsEachFilesCasesInItsOwnSymbols) {
  scratch_->write("count.txt", fixture("count_a.txt"));
  scratch_->write("replace.yaml", fixture("replace_a.yaml"));
  ASSERT_EQ(call({"import", "count.txt", "-o", "count"}).code, 0);
  ASSERT_EQ(call({"import", "replace.yaml", "-o", "replace"}).code, 0);
  // Six cases written in the symbols of count.txt. The fourth uses tmsim's characters "A#" on
  // purpose, which both files can read. The fifth is meant to fail: it expects "b", which is '#',
  // where the machine writes 'B'.
  scratch_->write("count.cases",
                  "\"abba\" \"xBBx\"\n"
                  "\"bB\"   \"bB\"\n"
                  "\"a$\"   \"x$\"\n"
                  "\"A#\"   \"XB\"\n"
                  "\"ab\"   \"xb\"\n"  // "b" is "#" here: the machine wrote "B"
                  "\"a\"    \"x\"  margin 0\n");
  // The .tur import reads the same cases in tmsim's characters: only "A#" runs there.
  Outcome o = call({"check", "--cases", "count.cases", "count.txt", "count.tur", "--format", "rules", "-j", "4"});
  // Code 1 means that the check ran and some case failed, as opposed to the usage error for cases
  // that cannot be read.
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("count.txt: nicht bestanden (5 von 6 Fällen bestanden)\n  Zeile 5, Eingabe \"ab\""),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("count.tur: nicht bestanden (1 von 6 Fällen bestanden)\n"), std::string::npos) << o.out;
  // The replay reads the case's input as check did.
  EXPECT_NE(o.out.find("nachvollziehen: tmsim run count.txt --format rules --tape ab --margin 100\n"),
            std::string::npos)
      << o.out;
  // Runs the command that check suggested and looks for the band it leads to, so the advice
  // printed for the failed case is known to work as written.
  EXPECT_NE(call({"run", "count.txt", "--format", "rules", "--tape", "ab", "--margin", "100"}).out.find("Band: \"XB\""),
            std::string::npos);
  // The expected tapes count.tur cannot hold are named once.
  EXPECT_NE(o.err.find("Zeilen 1, 2, 3, 5 und 6: erwartetes Band für count.tur"), std::string::npos) << o.err;
  // The symbols of count.txt cover every expected tape, so the remark about unreadable tapes must
  // concern count.tur alone.
  EXPECT_EQ(o.err.find("für count.txt"), std::string::npos) << o.err;
  o = call({"check", "--cases", "count.cases", "count.txt", "count.tur", "--format", "rules", "-v"});
  EXPECT_NE(o.err.find("\ncount.txt: Eingaben und erwartete Bänder von count.cases in den Zeichen der Datei "
                       "gelesen; erhaltene Bänder stehen in den Zeichen von tmsim\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("count.tur: Eingaben"), std::string::npos) << o.err;

  // --inputs in the model's symbols; the words are tmsim's characters, so the
  // .tur import of the model agrees with it.
  o = call(
      {"check", "--against", "replace.yaml", "--inputs", "ab$", "replace.yaml", "replace.tur", "--up-to", "2", "-v"});
  // "ab$" is translated once, by the model, into "AB#". The words made from it are in tmsim's
  // characters, which the YAML file and its .tur import share, so both can be compared with the
  // model.
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("aus den Eingabezeichen \"AB#\""), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("replace.yaml: --inputs \"ab$\" in den Zeichen der Datei gelesen: \"AB#\""), std::string::npos)
      << o.err;
  o = call({"check", "--against", "replace.yaml", "--inputs", "abd", "replace.yaml"});
  EXPECT_EQ(o.code, course::EXIT_USAGE);
  EXPECT_EQ(o.err, "tmsim: --inputs: Das Zeichen \"d\" an Stelle 3 steht nicht im Alphabet\n");
}

// A random machine of `states` states over `symbols` symbols (the reserved
// characters of rule lines among them as often as any), input from cell 101.
std::unique_ptr<MachineStore> randomStore(std::mt19937& rng, int states, int symbols) {
  auto store = std::make_unique<MachineStore>();
  resetMachine(*store);
  std::string chars = "#*+-0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  // The list holds each character once, so dealing the shuffled list out to the slots gives an
  // alphabet without duplicates.
  std::shuffle(chars.begin(), chars.end(), rng);
  for (int slot = 0; slot < symbols; ++slot)
    store->Alphabet[static_cast<size_t>(slot)] = static_cast<uint8_t>(chars[slot]);
  rebuildSymbolSet(*store);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Each entry draws 0 to 9: below `missing` it stays undefined, equal to it it becomes a success
  // loop, above it it is random. With 3 this means three in ten missing, one in ten a success loop
  // and six in ten random; with 0 none is missing.
  const int missing = pick(4);  // in ten, so that some states have no entry at all
  for (int q = 0; q < states; ++q) {
    for (int slot = 0; slot < symbols; ++slot) {
      const int kind = pick(10);
      const uint8_t own = store->Alphabet[static_cast<size_t>(slot)];
      if (kind < missing) continue;
      if (kind == missing) {
        store->entry(slot, q) = TableEntry{own, static_cast<uint8_t>(q), MOVE_NONE};
      } else {
        // Write, next state and move are drawn from within the machine, so the export cannot
        // refuse them. The braces also fix the order of the three draws, which keeps a machine the
        // same for the same seed.
        store->entry(slot, q) = TableEntry{store->Alphabet[static_cast<size_t>(pick(symbols))],
                                           static_cast<uint8_t>(pick(states)), static_cast<uint8_t>("LRN"[pick(3)])};
      }
    }
  }
  store->Tape.fill(store->blank());
  store->StartPosition = formats::INPUT_MARGIN + 1;
  return store;
}

// The counterpart of placeInput for input that is already in tmsim's characters. It blanks the
// tape too, so the same store can take one input after another.
void setInput(MachineStore& store, const std::vector<uint8_t>& input) {
  store.Tape.fill(store.blank());
  for (size_t i = 0; i < input.size(); ++i) store.Tape[store.StartPosition + static_cast<int>(i)] = input[i];
}

// Totals for one format over the whole test. Runs that were not compared are counted separately,
// as `notEnded` and `lostSymbol`, so the printed line shows how much the comparison really
// covered.
struct RoundTripFigures {
  int stores = 0, runs = 0, notEnded = 0, lostSymbol = 0, success = 0, missing = 0, tapeEnd = 0, changedEndings = 0;
  uint64_t steps = 0, extraSteps = 0;
};

// Export and import again: the same ending, head and tape (up to the symbols'
// new names) on random inputs, with exactly the extra steps the report names.
TEST(RoundTrip, RandomStoresKeepTheirRunsThroughEveryFormat) {
  constexpr uint64_t LIMIT = 300;
  // A fixed seed, so that the machines are the same on each run with the same standard library.
  // TMSIM_ROUND_TRIPS sets how many are made, 150 by default.
  std::mt19937 rng(20);
  const int storeCount = static_cast<int>(fromEnvironment("TMSIM_ROUND_TRIPS", 150));
  std::map<Format, RoundTripFigures> figures;
  for (int n = 0; n < storeCount; ++n) {
    const int states = 1 + static_cast<int>(rng() % 50), symbols = 2 + static_cast<int>(rng() % 7);
    auto original = randomStore(rng, states, symbols);
    std::vector<std::vector<uint8_t>> inputs;
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> input(rng() % 9);
      // Slot 0 is left out, so the input holds no symbol from there. With at least two symbols the
      // range is never empty; the input itself may be, as its length is 0 to 8.
      for (uint8_t& c : input) c = original->Alphabet[1 + rng() % static_cast<unsigned>(symbols - 1)];
      inputs.push_back(input);
    }
    // Must come before the exports: the first input is on the tape when the store is exported, and
    // the YAML check below expects to find it again.
    setInput(*original, inputs.front());
    for (const Format format : {Format::Rules, Format::Yaml, Format::Jff}) {
      SCOPED_TRACE("store " + std::to_string(n) + " as " + std::string(formats::formatName(format)));
      RoundTripFigures& f = figures[format];
      ++f.stores;
      const formats::ExportResult exported = formats::exportMachine(format, *original);
      ASSERT_TRUE(exported.ok) << exported.error;
      auto back = std::make_unique<MachineStore>();
      const formats::ImportResult imported = formats::importMachine(format, exported.text, *back);
      ASSERT_TRUE(imported.ok) << imported.error << "\n" << exported.text;
      // Maps a character of the original store to the one it has after the round trip, by way of
      // its name in the exported text. It is -1 where no such symbol came back. The import hands
      // out characters anew, so tapes can be compared only through this table.
      std::array<int, 256> renamed;
      renamed.fill(-1);
      for (int c = 0; c < 256; ++c) {
        const auto it = imported.symbols.find(exported.names[static_cast<size_t>(c)]);
        // An empty name is passed over except in JFLAP's format, where an empty element stands for
        // the blank and is a symbol like the others.
        if (!exported.names[static_cast<size_t>(c)].empty() || format == Format::Jff) {
          if (it != imported.symbols.end()) renamed[static_cast<size_t>(c)] = it->second;
        }
      }
      std::vector<uint8_t> first;
      for (const uint8_t c : inputs.front()) first.push_back(static_cast<uint8_t>(renamed[c]));
      if (format == Format::Yaml) {
        // A copy of the imported store with the translated input set by hand, which is what the
        // YAML import should have put on the tape by itself.
        auto expected = std::make_unique<MachineStore>(*back);
        setInput(*expected, first);
        EXPECT_EQ(back->Tape, expected->Tape) << "the input travels as YAML's input";
      }
      for (const std::vector<uint8_t>& input : inputs) {
        // A symbol in no entry does not come back (the export says so).
        if (std::any_of(input.begin(), input.end(), [&](uint8_t c) { return renamed[c] < 0; })) {
          ++f.lostSymbol;
          continue;
        }
        // A copy, because the run changes the tape and the original is needed again for the next
        // input and the next format.
        auto run = std::make_unique<MachineStore>(*original);
        setInput(*run, input);
        RunEngine engine(*run, run->StartPosition);
        uint64_t stays = 0;
        while (!engine.ended() && engine.steps() < LIMIT) {
          // The entry has to be looked at before the step is made. Steps without a move are
          // counted, but not the success loop, which goes to its own state and writes what it
          // read, and which has its own allowance below.
          const StepTrace next = engine.pending();
          if (next.entry && next.entry->Move == MOVE_NONE &&
              !(next.entry->Next == next.state && next.entry->Write == next.symbol)) {
            ++stays;
          }
          engine.step();
        }
        if (!engine.ended()) {
          ++f.notEnded;
          continue;
        }
        ++f.runs;
        // What the imported machine must do is derived from the original run. Success becomes a
        // transition into a halting state whose own loop ends the run in tmsim, one step more.
        RunOutcome expectedOutcome = outcomeOf(engine.end());
        uint64_t extra = expectedOutcome == RunOutcome::EndlessLoop ? 1 : 0;
        bool changed = false;
        if (format == Format::Yaml) {
          // YAML machines must move in each step, so an entry without a move takes two steps.
          // Success goes through the extra state zu-halt before it halts, which makes two steps
          // more instead of one. A run with 3 such stays that succeeds therefore needs 5 more.
          extra = stays + (expectedOutcome == RunOutcome::EndlessLoop ? 2 : 0);
          // A state without any entry stops there: a success loop back in tmsim.
          bool anyEntry = false;
          for (int slot = 0; slot < symbols; ++slot)
            anyEntry |= original->entry(slot, engine.lastTrace().state).Move != NO_ENTRY;
          // A state with no entry at all looks like a halting state in YAML and comes back with a
          // success loop. The number of steps does not change, since the missing entry counted as
          // a step and so does the loop.
          if (expectedOutcome == RunOutcome::EntryMissing && !anyEntry) {
            expectedOutcome = RunOutcome::EndlessLoop;
            changed = true;
          }
        }
        auto again = std::make_unique<MachineStore>(*back);
        std::vector<uint8_t> mapped;
        for (const uint8_t c : input) mapped.push_back(static_cast<uint8_t>(renamed[c]));
        setInput(*again, mapped);
        // Four times the limit leaves room for the longer run: fewer than 300 steps and one last,
        // each doubled at most, and two for the ending stay well below 1200.
        const RunResult result = runHeadless(*again, again->StartPosition, RunLimits{LIMIT * 4, false});
        ASSERT_EQ(result.outcome, expectedOutcome);
        EXPECT_EQ(result.steps, engine.steps() + extra);
        EXPECT_EQ(result.headCell, engine.position().headCell);
        // A missing entry's own Write does not travel (the export says so):
        // the cell keeps the symbol read.
        if (outcomeOf(engine.end()) == RunOutcome::EntryMissing) {
          const StepTrace& last = engine.lastTrace();
          if (last.entry && last.entry->Write != last.symbol) {
            const std::vector<std::string> report = exported.report.warnings();
            EXPECT_NE(std::find_if(report.begin(), report.end(),
                                   [](const std::string& l) {
                                     return l.find("fehlende") != std::string::npos &&
                                            l.find("ein anderes Zeichen") != std::string::npos;
                                   }),
                      report.end());
          }
          // Puts the symbol read back into the copy of the original, so that the comparison of the
          // tapes below holds for this cell too.
          run->Tape[engine.position().headCell] = last.symbol;
        }
        for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
          // The whole tape is compared, blanks included, so a head that strayed or wrote outside
          // the input would be found.
          ASSERT_EQ(result.tape[cell], renamed[run->Tape[cell]]) << "cell " << cell;
        }
        f.changedEndings += changed ? 1 : 0;
        f.steps += engine.steps();
        f.extraSteps += extra;
        // Adds to exactly one of the three counters, chosen by the ending expected after the round
        // trip, so a YAML ending that changed counts as success.
        ++(expectedOutcome == RunOutcome::EndlessLoop    ? f.success
           : expectedOutcome == RunOutcome::EntryMissing ? f.missing
                                                         : f.tapeEnd);
      }
    }
  }
  for (const auto& [format, f] : figures) {
    std::cout << formats::formatName(format) << ": " << f.stores << " stores, " << f.runs << " runs compared ("
              << f.success << " success, " << f.missing << " missing entry, " << f.tapeEnd << " tape end), "
              << f.notEnded << " not ended in " << LIMIT << " steps, " << f.lostSymbol
              << " with a symbol the format lost; " << f.changedEndings << " endings changed as reported; " << f.steps
              << " steps, " << f.extraSteps << " more back in tmsim\n";
    // A store offers five inputs. More runs than stores shows that the comparisons were not mostly
    // skipped for running too long or for lost symbols.
    EXPECT_GT(f.runs, f.stores) << "most runs end";
  }
}

// Every fixture exported to its own format with the names it came with:
// every symbol and state name comes back (rule lines start in "0", the
// busy-beaver notation names its states by letter).
TEST(RoundTrip, FixturesKeepTheirNamesThroughTheirOwnFormat) {
  size_t symbols = 0, keptSymbols = 0, states = 0, keptStates = 0;
  for (const auto& [file, format] :
       {std::pair{"count_a.txt", Format::Rules}, std::pair{"initial_tape.txt", Format::Rules},
        std::pair{"replace_a.yaml", Format::Yaml}, std::pair{"replace_a_wrapped.yaml", Format::Yaml},
        std::pair{"zero_blank.yaml", Format::Yaml}, std::pair{"erase_b.jff", Format::Jff},
        std::pair{"final_out.jff", Format::Jff}, std::pair{"jflap8.jff", Format::Jff},
        std::pair{"busy_beavers.bb", Format::Bb}}) {
    SCOPED_TRACE(file);
    auto store = std::make_unique<MachineStore>(), back = std::make_unique<MachineStore>();
    const formats::ImportResult first = formats::importMachine(format, fixture(file), *store);
    ASSERT_TRUE(first.ok) << first.error;
    // The export options hold a pointer to this map, so it must live until the export has
    // returned.
    const formats::NameMap names = formats::nameMapOf(first);
    formats::ExportOptions options;
    options.names = &names;
    const formats::ExportResult exported = formats::exportMachine(format, *store, options);
    ASSERT_TRUE(exported.ok) << exported.error;
    const formats::ImportResult again = formats::importMachine(format, exported.text, *back);
    ASSERT_TRUE(again.ok) << again.error << "\n" << exported.text;
    for (const auto& [symbol, c] : first.symbols) {
      ++symbols;
      keptSymbols += again.symbols.count(symbol);
      EXPECT_EQ(again.symbols.count(symbol), 1u) << symbol << "\n" << exported.text;
    }
    for (size_t q = 0; q < first.states.size(); ++q) {
      const std::string& name = first.states[q];
      // Two exceptions where a name cannot return: rule lines have to call the start "0", and the
      // busy-beaver notation gives its states letters.
      if ((format == Format::Rules && q == 0) || format == Format::Bb) continue;
      // A state the table neither leaves nor enters is not exported (q2 behind a final state).
      bool used = q == 0;
      for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
        for (int p = 0; p < STATE_COUNT; ++p) {
          // A state counts as used if a defined entry leads to it or belongs to it. The start
          // counts in any case.
          const TableEntry& e = store->entry(slot, p);
          used = used || (e.defined() && (e.Next == q || p == static_cast<int>(q)));
        }
      }
      if (!used) continue;
      ++states;
      const bool kept = std::find(again.states.begin(), again.states.end(), name) != again.states.end();
      keptStates += kept ? 1 : 0;
      EXPECT_TRUE(kept) << name << "\n" << exported.text;
    }
    EXPECT_EQ(formatProgram(*back).substr(0, 30), formatProgram(*store).substr(0, 30)) << "the same alphabet";
  }
  std::cout << "names kept: " << keptSymbols << " of " << symbols << " symbols, " << keptStates << " of " << states
            << " states\n";
}

// A .jff's final state keeps its transitions when the .jff itself is exported.
TEST_F(InScratchDir, ExportingTheJffItselfKeepsTheFinalStatesTransitions) {
  scratch_->write("final.jff", fixture("final_out.jff"));
  // Exporting the .jff keeps the rule of the final state q1, whereas the import into a .tur drops
  // it, since the run ends on entering q1. The two exports therefore differ for the same machine.
  ASSERT_EQ(call({"export", "final.jff", "--to", "rules"}).code, 0);
  EXPECT_NE(readFile("final.txt").find("\nq1 a b r q2\n"), std::string::npos) << readFile("final.txt");
  ASSERT_EQ(call({"import", "final.jff"}).code, 0);
  ASSERT_EQ(call({"export", "final.tur", "--to", "rules", "-o", "from_tur.txt"}).code, 0);
  // Without saved names the states are numbers here, so a rule leading to the third state would
  // end in " r 2".
  EXPECT_EQ(readFile("from_tur.txt").find(" r 2\n"), std::string::npos) << "dropped from the .tur";
}

// The README's example session on the formats: every file it shows is
// written, every command whose output it shows is run and gives that output
// ("..." stands for lines left out).
TEST_F(InScratchDir, TheReadmesFormatExamplesAreTrue) {
  const std::string readme = readFile(testDataPath("../README.md"));
  const size_t section = readme.find("### Other simulators' formats");
  ASSERT_NE(section, std::string::npos);
  // Takes the first code block after the heading. The 4 is the length of the fence with its line
  // break.
  const size_t open = readme.find("```\n", section), close = readme.find("```\n", open + 4);
  ASSERT_NE(close, std::string::npos);
  std::istringstream block(readme.substr(open + 4, close - open - 4));
  std::vector<std::string> session;
  for (std::string line; std::getline(block, line);) session.push_back(line);
  int checked = 0;
  for (size_t i = 0; i < session.size();) {
    // Removes the prompt and a trailing remark, which starts with two spaces and '#'. If there is
    // none, find gives npos, and substr takes the rest of the line.
    const std::string command = session[i].substr(2, session[i].find("  #") - 2);
    ASSERT_EQ(session[i].rfind("$ ", 0), 0u) << session[i];
    std::vector<std::string> shown;
    for (++i; i < session.size() && session[i].rfind("$ ", 0) != 0; ++i) {
      if (!session[i].empty()) shown.push_back(session[i]);
    }
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string w; words >> w;) args.push_back(w);
    // A "cat" is not run: the text shown under it is written to the file it names, which is how
    // the later commands get their input.
    if (args.at(0) == "cat") {
      std::string text;
      for (const std::string& l : shown) text += l + "\n";
      scratch_->write(args.at(1), text);
      continue;
    }
    // A command shown without output is skipped and not run, so the examples after it must not
    // depend on what it would have written.
    if (shown.empty()) continue;
    SCOPED_TRACE(command);
    args.erase(args.begin());
    const Outcome o = call(args);
    EXPECT_EQ(o.code, 0) << o.err;
    std::vector<std::string> got;
    // Normal output comes before messages here, so the README has to show them in that order.
    std::istringstream printed(o.out + o.err);
    for (std::string l; std::getline(printed, l);) got.push_back(l);
    const auto gap = std::find_if(shown.begin(), shown.end(),
                                  [](const std::string& l) { return l.find_first_not_of(' ') == l.find("..."); });
    // The number of shown lines before the "..." line, or all of them if there is none. With five
    // shown lines and the gap third, the first two are compared from the top and the last two from
    // the end of the real output.
    const size_t head = static_cast<size_t>(gap - shown.begin());
    // Ensures that the output has at least as many lines as are compared, so the indexes below
    // stay within it. The "..." line itself may stand for no line at all.
    ASSERT_GE(got.size(), shown.size() - (gap == shown.end() ? 0 : 1));
    for (size_t k = 0; k < head; ++k) EXPECT_EQ(got[k], shown[k]);
    if (gap == shown.end()) {
      EXPECT_EQ(got.size(), shown.size());
    } else {
      const size_t tail = shown.size() - head - 1;
      for (size_t k = 0; k < tail; ++k) EXPECT_EQ(got[got.size() - tail + k], shown[head + 1 + k]);
    }
    ++checked;
  }
  // Keeps the test from passing when the session is no longer recognised or an example loses its
  // output.
  EXPECT_EQ(checked, 4) << "one example of each format";
}

}  // namespace
}  // namespace tmsim
