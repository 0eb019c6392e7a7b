// The lint warnings: a table of faults, each shown in a program the writer
// made and then spoiled in one place (or in a fixture where a whole file shows
// it), and the writer's own files, which must give none.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "course/lint.h"
#include "course/program_input.h"
#include "machine/program_file.h"
#include "support.h"

namespace tmsim::course {

namespace {

std::vector<std::string> lintLines(std::string_view bytes) {
  std::vector<std::string> out;
  // The findings keep the order in which lint gives them, and the tests compare whole lists. A
  // finding that moves, appears twice or is new fails as surely as one that is missing.
  for (const LintFinding& f : lintProgram(bytes)) out.push_back(findingText(f));
  return out;
}

using test::readFile;
using test::setEntry;
using test::testDataPath;

// Alphabet "_01", input "00" from cell 1; state 0 reads its way right, state 1
// stops. Each state with entries can read every symbol of the input.
MachineStore baseProgram() {
  MachineStore store;
  resetMachine(store);
  store.Alphabet[0] = '_';
  store.Alphabet[1] = '0';
  store.Alphabet[2] = '1';
  rebuildSymbolSet(store);
  // The tape is filled with the symbol just put in slot 0, so that its empty cells read as the
  // blank. The input is then laid over cells 1 and 2.
  store.Tape.fill('_');
  test::setTape(store, 1, "00");
  store.StartPosition = 1;
  // A run turns 00 into 11 moving right, reads the blank in cell 3, goes back to cell 2 in state
  // 1, reads 1 there, writes it back and stays: the successful halt. Many expected lists below
  // depend on this table giving no finding of its own, so a change here shows up across the cases.
  setEntry(store, 0, 0, '_', 1, 'L');
  setEntry(store, 1, 0, '1', 0, 'R');
  // Both entries of state 1 are successful halts. Taking away one group of its row therefore
  // leaves a way to succeed, while taking away the row brings the NO_SUCCESS note.
  setEntry(store, 1, 1, '0', 1, 'N');
  setEntry(store, 2, 1, '1', 1, 'N');
  return store;
}

using Lines = std::vector<std::string>;

Lines splitLines(const std::string& bytes) {
  Lines lines;
  for (size_t from = 0; from < bytes.size();) {
    // The bytes must end each line with CR LF, as the writer does; the search counts on finding
    // the pair. The line ends are dropped here and put back by joinLines, so an edit sees bare
    // text.
    const size_t end = bytes.find("\r\n", from);
    lines.push_back(bytes.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

std::string joinLines(const Lines& lines) {
  std::string bytes;
  // Each line gets its CR LF, the last one too. No lines at all give an empty text, which is how
  // the case of the empty file is made.
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Replaces the text `from` in line `n` (1-based) by `to`.
void replaceIn(Lines& lines, int n, const std::string& from, const std::string& to) {
  std::string& line = lines.at(static_cast<size_t>(n - 1));
  const size_t at = line.find(from);
  // Without this check an edit that no longer matches the written text would leave the program
  // unspoiled, and the case would fail far from its cause. ASSERT leaves just this helper, not the
  // test, so the case still runs on. Only the first match in the line is replaced.
  ASSERT_NE(at, std::string::npos) << "line " << n << " lacks " << from;
  line.replace(at, from.size(), to);
}

// A case spoils the program before or after writing. A value the writer can put into the file,
// such as a Next of 123, is set in the store; a broken shape, such as a lost quote or a cut file,
// can be made only in the written lines.
struct LintCase {
  const char* name;
  std::function<void(MachineStore&)> program;  // changes made before the writer writes it
  std::function<void(Lines&)> edit;            // and to the written lines afterwards
  std::vector<std::string> expected;           // as lint prints them, without the file name
};

// A generic lambda, so the one name fits both fields, although one takes a store and the other the
// lines.
const auto NONE = [](auto&) {};
// These texts have to stand above CASES. Objects at namespace scope are initialised in the order
// of the file, and the table copies them while it is built.
const std::string NO_SUCCESS =
    "4: Hinweis: kein erreichbarer Eintrag schreibt sein Zeichen zur\u00fcck, bleibt mit N stehen und beh\u00e4lt "
    "seinen Zustand: kein Lauf endet mit der Erfolgsmeldung";
// No line number in this text: the note belongs to the line of the state that leads to state 1,
// and the case that uses it puts the number in front.
const std::string DEAD_1 =
    "Zustand 1 hat keine Eintr\u00e4ge, ein Lauf endet dort mit fehlendem Eintrag: Zustand 0 bei \"_\" f\u00fchrt "
    "dorthin";
// The note for a state with entries that cannot read one symbol of the input.
std::string unread(int line, int state, char symbol) {
  // The state and its line are passed separately because a file may lack its title and header or
  // have its rows out of order, so one does not always follow from the other.
  return std::to_string(line) + ": Hinweis: Zustand " + std::to_string(state) + " hat keinen Eintrag f\u00fcr \"" +
         symbol + "\", das in der Eingabe steht: liest er es, endet der Lauf dort mit fehlendem Eintrag";
}
const std::string HIDDEN = "das Band \u00e4ndert sich, ohne dass die Tabelle es zeigt";
std::string unreadBoth(int line, int state) {
  return std::to_string(line) + ": Hinweis: Zustand " + std::to_string(state) +
         " hat keinen Eintrag f\u00fcr \"0\" und \"1\", die in der Eingabe stehen: liest er eines, endet der Lauf "
         "dort mit fehlendem Eintrag";
}
const std::string ROW0 = " 0 (\"_\", 1,L) (\"1\", 0,R) (\" \", 0,-)  ";

// Several cases pin how a bad number is stored. A Next is read from two characters, so 123 becomes
// 12, and a one-digit 5 together with its comma is no number and becomes 0. A Next of -1 wraps to
// 255 in its byte, and a position of 65537 wraps to 1 in 16 bits.
const LintCase CASES[] = {
    {"the base program", NONE, NONE, {}},
    {"a Next of 100 or more",
     [](MachineStore& s) { s.entry(1, 0).Next = 123; },
     NONE,
     {"6: Warnung: Zustand 0 bei \"0\": Folgezustand 123 wird beim Laden zu 12",
      "6: Hinweis: Zustand 12 hat keine Eintr\u00e4ge, ein Lauf endet dort mit fehlendem Eintrag: Zustand 0 bei \"0\" "
      "f\u00fchrt dorthin"}},
    {"a one-digit Next before its comma",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "\"1\", 0,R", "\"1\",5,R"); },
     {"6: Warnung: Zustand 0 bei \"0\": Folgezustand 5 wird beim Laden zu 0"}},
    {"a Next that is no number",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "\"1\", 0,R", "\"1\",ab,R"); },
     {"6: Warnung: Zustand 0 bei \"0\": Folgezustand \"ab\" ist keine Zahl und wird zu 0"}},
    {"a negative Next",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "\"1\", 0,R", "\"1\",-1,R"); },
     {"6: Warnung: Zustand 0 bei \"0\": Folgezustand -1 wird beim Laden zu 255"}},
    {"a move that is no move",
     [](MachineStore& s) { s.entry(1, 0).Move = 'X'; },
     NONE,
     {"6: Warnung: Zustand 0 bei \"0\": Bewegung \"X\" ist nicht L, R, N oder -"}},
    {"a lower-case move",
     [](MachineStore& s) { s.entry(1, 0).Move = 'r'; },
     NONE,
     {"6: Warnung: Zustand 0 bei \"0\": Bewegung \"r\" ist nicht L, R, N oder -"}},
    {"a Write no slot holds",
     [](MachineStore& s) { s.entry(1, 0).Write = 'A'; },
     NONE,
     {"6: Hinweis: Write-Zeichen \"A\" steht in keinem Alphabetfeld: Zustand 0 bei \"0\" schreibt es"}},
    {"a Write of a space while the blank is \"_\"",
     [](MachineStore& s) { s.entry(1, 0).Write = ' '; },
     NONE,
     {"6: Hinweis: Write-Zeichen \"\u2423\" steht in keinem Alphabetfeld: Zustand 0 bei \"0\" schreibt es"}},
    {"an entry without a move may write anything",
     [](MachineStore& s) {
       // The move "-" makes this no entry at all. So the "A" that no slot holds, the Next of 7 and
       // the state 5 that no entry leads to all go without a note.
       s.entry(2, 5) = TableEntry{'A', 7, '-'};
     },
     NONE,
     {}},
    {"an empty entry that writes another symbol at the halt",
     [](MachineStore& s) {
       // State 0 has no entry for 1, yet the halt there would turn the 1 into 0. The base input
       // holds no 1, so the note about an unread input symbol does not come as well.
       s.entry(2, 0) = TableEntry{'0', 0, '-'};
     },
     NONE,
     {"6: Hinweis: Zustand 0 bei \"1\" hat keinen Eintrag, schreibt aber beim Halt dort \"0\": " + HIDDEN}},
    {"two such entries in one line",
     [](MachineStore& s) {
       s.entry(2, 0) = TableEntry{'0', 0, '-'};
       s.entry(0, 1) = TableEntry{'1', 3, '-'};
     },
     NONE,
     {"6: Hinweis: 2 leere Eintr\u00e4ge schreiben beim Halt ein anderes Zeichen, als dort steht: Zustand 0 bei "
      "\"1\" (\"0\") und Zustand 1 bei \"_\" (\"1\"): " +
      HIDDEN}},
    {"an entry the editor's Del cleared",
     [](MachineStore& s) {
       s.entry(2, 0) = TableEntry{'0', 3, 'R'};
       // The entry first gets a Write that differs from its column's symbol, so the case shows
       // that clearing removes the Write as well as the move. A leftover "0" would bring the note
       // of the cases before.
       clearEntry(s.entry(2, 0));
     },
     NONE,
     {}},
    {"an empty entry that writes its own symbol back",
     [](MachineStore& s) {
       // Slot 2 holds 1, so the halt writes 1 over 1 and the tape stays as it was. The leftover
       // Next of 4 has no effect and brings no note.
       s.entry(2, 0) = TableEntry{'1', 4, '-'};
     },
     NONE,
     {}},
    {"an empty entry in a slot the step never reads",
     [](MachineStore& s) {
       // The second "0" makes slot 3 a shadow of slot 1. A step looks up the lowest slot, so the
       // odd Write in slot 3 cannot reach the tape, and the duplicate is the one finding left.
       s.Alphabet[3] = '0';
       rebuildSymbolSet(s);
       s.entry(3, 0) = TableEntry{'1', 0, '-'};
     },
     NONE,
     {"1: Warnung: Zeichen \"0\" steht mehrfach im Alphabet (Feld 1 und 3), gelesen wird nur Feld 1"}},
    {"an input symbol a state with entries cannot read",
     [](MachineStore& s) { s.Tape[2] = '1'; },
     NONE,
     {unread(6, 0, '1')}},
    {"two input symbols one state cannot read",
     [](MachineStore& s) {
       s.Tape[2] = '1';
       // The input is now 01 and state 0 keeps only its entry for the blank. Both symbols go into
       // one note, and the successful halt in state 1 stays reachable through the blank, so no
       // NO_SUCCESS note joins it.
       clearEntry(s.entry(1, 0));
     },
     NONE,
     {"6: Hinweis: Zustand 0 hat keinen Eintrag f\u00fcr \"0\" und \"1\", die in der Eingabe stehen: liest er "
      "eines, endet der Lauf dort mit fehlendem Eintrag"}},
    {"an input symbol an unreachable state cannot read",
     [](MachineStore& s) { setEntry(s, 2, 5, '1', 5, 'R'); },
     NONE,
     {"11: Hinweis: Zustand 5 ist von Zustand 0 aus nicht erreichbar"}},
    {"an input symbol read only through a slot the step never takes",
     [](MachineStore& s) {
       s.Tape[2] = '1';
       s.Alphabet[3] = '1';
       rebuildSymbolSet(s);
       // The entry for 1 sits in slot 3, while a step that reads 1 looks in slot 2. State 0
       // therefore still counts as unable to read the 1, beside the warning that the entry is not
       // used.
       setEntry(s, 3, 0, '1', 0, 'R');
     },
     NONE,
     {"1: Warnung: Zeichen \"1\" steht mehrfach im Alphabet (Feld 2 und 3), gelesen wird nur Feld 2: die "
      "Eintr\u00e4ge von Feld 3 in Zeile 6 werden nie benutzt",
      unread(6, 0, '1')}},
    {"many states that cannot read the input",
     [](MachineStore& s) {
       s.Tape[2] = '1';
       for (int q = 1; q <= 7; ++q) setEntry(s, 0, q, '_', q + 1, 'R');
     },
     NONE,
     {unread(6, 0, '1'), unreadBoth(8, 2), unreadBoth(9, 3), unreadBoth(10, 4),
      "11: Hinweis: ebenso fehlende Eintr\u00e4ge f\u00fcr Eingabezeichen in den Zust\u00e4nden 5, 6 und 7",
      "13: Hinweis: Zustand 8 hat keine Eintr\u00e4ge, ein Lauf endet dort mit fehlendem Eintrag: Zustand 7 bei "
      "\"_\" f\u00fchrt dorthin"}},
    {"a group beyond the alphabet",
     NONE,
     [](Lines& l) { l[6] += "(\"0\", 3,R)  "; },
     {"7: Warnung: 4 Gruppen, das Alphabet hat nur 3 Zeichen: die \u00fcbrigen werden \u00fcbergangen"}},
    {"a row one group short",
     NONE,
     [](Lines& l) { replaceIn(l, 7, "(\"1\", 1,N) ", ""); },
     {"7: Warnung: nur 2 von 3 Gruppen, die Eintr\u00e4ge bei \"1\" bleiben leer"}},
    {"a row without groups",
     NONE,
     [](Lines& l) { l[6] = " 1  "; },
     {NO_SUCCESS, "6: Hinweis: " + DEAD_1, "7: Warnung: keine Gruppen, die Eintr\u00e4ge bei \"_01\" bleiben leer"}},
    {"a duplicate symbol",
     [](MachineStore& s) { s.Alphabet[3] = '0'; },
     NONE,
     {"1: Warnung: Zeichen \"0\" steht mehrfach im Alphabet (Feld 1 und 3), gelesen wird nur Feld 1"}},
    {"symbols outside the alphabet characters",
     [](MachineStore& s) { s.Alphabet[3] = 'a', s.Alphabet[4] = '>'; },
     NONE,
     {"1: Warnung: Zeichen \"a\" ist kein zul\u00e4ssiges Alphabetzeichen",
      "1: Warnung: Zeichen \">\" ist kein zul\u00e4ssiges Alphabetzeichen"}},
    {"an alphabet longer than 21",
     NONE,
     [](Lines& l) { l[0] = "Alphabet= \"_01" + std::string(18, ' ') + "X\""; },
     {"1: Warnung: Alphabet hat 22 Zeichen, geladen werden nur die ersten 21"}},
    {"text after the alphabet", NONE, [](Lines& l) { l[0] += " x"; }, {"1: Warnung: Text nach dem Alphabet"}},
    {"an input character no slot holds",
     [](MachineStore& s) { s.Tape[2] = 'A'; },
     NONE,
     {"3: Warnung: Eingabezeichen \"A\" in Zelle 2 steht in keinem Alphabetfeld"}},
    {"an input space while the blank is \"_\"",
     [](MachineStore& s) { s.Tape[1] = ' ', s.Tape[2] = ' '; },
     NONE,
     {"3: Warnung: Eingabezeichen \"\u2423\" in Zelle 1 steht in keinem Alphabetfeld"}},
    {"input beyond cell 1000",
     [](MachineStore& s) { s.StartPosition = 999; },
     [](Lines& l) { l[2] = "Eingabe= \"1011\""; },
     {"3: Warnung: Eingabe reicht \u00fcber Zelle 1000 hinaus, 2 Zeichen werden \u00fcbergangen", unread(6, 0, '1')}},
    {"input without its closing quote",
     NONE,
     [](Lines& l) { l[2] = "Eingabe= \"10"; },
     {"3: Warnung: Eingabe: schlie\u00dfendes Anf\u00fchrungszeichen fehlt, die Zeile wird \u00fcbergangen: das Band "
      "bleibt leer"}},
    {"text after the input", NONE, [](Lines& l) { l[2] += "0"; }, {"3: Warnung: Text nach der Eingabe"}},
    {"start position 0",
     [](MachineStore& s) { s.StartPosition = 0; },
     NONE,
     {"2: Hinweis: Startposition 0 (nie gesetzt): R und tmsim run enden sofort (check und run --tape setzen sie "
      "selbst)"}},
    {"start position 0 on a tape never edited",
     [](MachineStore& s) {
       s.StartPosition = 0;
       // An input of nothing but blanks changes the wording of the note: it names the empty input
       // where the case before says the position was never set.
       s.Tape.fill(s.blank());
     },
     NONE,
     {"2: Hinweis: Startposition 0 bei leerer Eingabe: R und tmsim run enden sofort (check und run --tape setzen sie "
      "selbst)"}},
    {"start position 1001",
     [](MachineStore& s) { s.StartPosition = 1001; },
     NONE,
     {"2: Warnung: Startposition 1001 liegt au\u00dferhalb von 1 bis 1000"}},
    {"a negative start position",
     [](MachineStore& s) { s.StartPosition = -5; },
     NONE,
     {"2: Warnung: Startposition -5 liegt au\u00dferhalb von 1 bis 1000"}},
    {"a start position with a space after it",
     NONE,
     [](Lines& l) { l[1] += " "; },
     {"2: Warnung: Stelle 1 wird beim Laden zu 0",
      "2: Hinweis: Startposition 0 (nie gesetzt): R und tmsim run enden sofort (check und run --tape setzen sie "
      "selbst)"}},
    {"a start position that is no number",
     NONE,
     [](Lines& l) { l[1] = "Stelle= x1"; },
     {"2: Warnung: Stelle \"x1\" ist keine Zahl und wird zu 0",
      "2: Hinweis: Startposition 0 (nie gesetzt): R und tmsim run enden sofort (check und run --tape setzen sie "
      "selbst)"}},
    {"a start position too big for its field",
     NONE,
     [](Lines& l) { l[1] = "Stelle= 65537"; },
     {"2: Warnung: Stelle 65537 wird beim Laden zu 1"}},
    {"a position line without \"=\"",
     NONE,
     [](Lines& l) { l[1] = "Stelle 1"; },
     {"2: Warnung: Stelle: \"=\" fehlt, die Startposition bleibt 0"}},
    {"an alphabet without quotes",
     [](MachineStore& s) { resetMachine(s), s.StartPosition = 1; },
     [](Lines& l) { l[0] = "Alphabet= "; },
     {"1: Warnung: Alphabet: Anf\u00fchrungszeichen fehlen, die Zeile wird \u00fcbergangen: das Alphabet bleibt leer "
      "und "
      "mit ihm die ganze Tabelle"}},
    {"no title line", NONE, [](Lines& l) { l[3] = "Tabele"; }, {"4: Warnung: Zeile \"Tabelle\" erwartet"}},
    {"a header that names other symbols",
     NONE,
     [](Lines& l) { replaceIn(l, 5, "\"0\"", "\"2\""); },
     {"5: Warnung: Kopfzeile nennt \"_21\", das Alphabet hat \"_01\""}},
    {"a left-aligned state number",
     NONE,
     [](Lines& l) { replaceIn(l, 13, " 7", "7 "); },
     {"13: Warnung: Zustandsnummer 7 wird beim Laden zu 0, die Zeile ersetzt die von Zustand 0 in Zeile 6, Zustand "
      "7 fehlt"}},
    {"a state number of three digits",
     NONE,
     [](Lines& l) { replaceIn(l, 105, "99", "100"); },
     {"105: Warnung: Zustandsnummer 100 wird beim Laden zu 10, die Zeile ersetzt die von Zustand 10 in Zeile 16",
      "105: Warnung: Zustand 99 fehlt"}},
    {"a state number out of 0..99",
     NONE,
     [](Lines& l) { replaceIn(l, 105, "99", "-1"); },
     {"105: Warnung: Zustandsnummer -1 wird beim Laden zu 255, die Zeile wird \u00fcbergangen",
      "105: Warnung: Zustand 99 fehlt"}},
    {"a state number that is no number",
     NONE,
     [](Lines& l) { replaceIn(l, 8, " 2", "x2"); },
     {NO_SUCCESS, "7: Hinweis: Zustand 1 ist von Zustand 0 aus nicht erreichbar",
      "8: Warnung: Zustandsnummer \"x2\" ist keine Zahl und wird zu 0", "8: Warnung: Zustand 0 steht schon in Zeile 6",
      "8: Warnung: Zustand 2 fehlt"}},
    {"a row twice",
     NONE,
     [](Lines& l) { l[8] = l[7]; },
     {"9: Warnung: Zustand 2 steht schon in Zeile 8", "9: Warnung: Zustand 3 fehlt"}},
    {"an empty row",
     NONE,
     [](Lines& l) { l[49] = ""; },
     {"50: Warnung: leere Zeile statt einer Zustandszeile", "50: Warnung: Zustand 44 fehlt"}},
    {"a file cut after state 9",
     NONE,
     [](Lines& l) { l.resize(15); },
     {"16: Warnung: Datei endet nach Zeile 15, erwartet sind 105 Zeilen",
      "16: Warnung: Zust\u00e4nde 10 bis 99 fehlen"}},
    {"a file of one line",
     NONE,
     [](Lines& l) { l.resize(1); },
     {"2: Warnung: Datei endet nach Zeile 1, erwartet sind 105 Zeilen", "2: Warnung: Zust\u00e4nde 0 bis 99 fehlen"}},
    {"an empty file", NONE, [](Lines& l) { l.clear(); }, {"1: Warnung: Datei ist leer"}},
    {"a line after state 99",
     NONE,
     [](Lines& l) { l.push_back("x"); },
     {"106: Warnung: Text nach der letzten Zustandszeile"}},
    {"a row after state 99",
     NONE,
     [](Lines& l) { l.push_back(l[5]); },
     {"106: Warnung: Zustand 0 steht schon in Zeile 6", "106: Warnung: Text nach der letzten Zustandszeile"}},
    {"text after the last group", NONE, [](Lines& l) { l[5] += "x"; }, {"6: Warnung: Text nach der letzten Gruppe"}},
    {"text between groups",
     NONE,
     [](Lines& l) { replaceIn(l, 6, ") (\"1\"", ") x (\"1\""); },
     {"6: Warnung: Text zwischen zwei Gruppen"}},
    {"a group without its comma",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "(\" \", 0,-)", "(\" \" 0 -)"); },
     {"6: Warnung: Zustand 0 bei \"1\": Gruppe ohne Komma, der Rest der Zeile wird \u00fcbergangen"}},
    {"a group without its second comma",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "(\" \", 0,-)", "(\" \", 0-)"); },
     {"6: Warnung: Zustand 0 bei \"1\": Gruppe ohne zweites Komma oder Bewegung, der Rest der Zeile wird "
      "\u00fcbergangen"}},
    {"a group without quotes",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "(\" \", 0,-)", "( , 0,-)"); },
     {"6: Warnung: Zustand 0 bei \"1\": Gruppe ohne Anf\u00fchrungszeichen, der Rest der Zeile wird \u00fcbergangen"}},
    {"a group without its closing parenthesis",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "0,-)", "0,-"); },
     {"6: Warnung: Zustand 0 bei \"1\": Gruppe hat nicht die Form (\"W\",NN,M)"}},
    {"a Write without its closing quote",
     NONE,
     [](Lines& l) { replaceIn(l, 6, "(\"1\", 0,R)", "(\"1, 0,R)"); },
     {"6: Warnung: Zustand 0 bei \"0\": Gruppe hat nicht die Form (\"W\",NN,M)"}},
    {"a line longer than the reader keeps",
     NONE,
     [](Lines& l) { l[104] += std::string(TextFileReader::MAX_LINE, ' '); },
     {"105: Warnung: Zeile ist zu lang, ihr Rest wird \u00fcbergangen"}},
    {"text after Ctrl-Z",
     NONE,
     [](Lines& l) {
       l.back() += "\x1a";
       l.push_back("junk");
     },
     {"105: Warnung: Text nach Strg-Z wird nicht gelesen"}},
};

// The base program changed, written, then spoiled.
std::string spoiled(const LintCase& c) {
  MachineStore store = baseProgram();
  c.program(store);
  Lines lines = splitLines(formatProgram(store));
  c.edit(lines);
  return joinLines(lines);
}

TEST(Lint, EachFaultGivesItsWarnings) {
  for (const LintCase& c : CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lintLines(spoiled(c)), c.expected);
  }
}

// A fixture is read from disk as it is. It can have what the writer does not make, such as other
// line ends, missing head lines or a whole table typed for another alphabet.
struct FixtureCase {
  const char* file;
  std::vector<std::string> expected;  // as lint prints them, without the file name
};

// Files whose fault is their whole shape.
const FixtureCase FIXTURES[] = {
    {"hand_written.tur",  // LF line ends, no title and header, a left-aligned 1, only three states
     {"4: Warnung: Zeile \"Tabelle\" erwartet", "5: Warnung: Kopfzeile mit den Zeichen erwartet",
      "5: Warnung: Zustandsnummer 1 wird beim Laden zu 0, die Zeile ersetzt die von Zustand 0 in Zeile 4, Zustand 1 "
      "fehlt",
      "7: Warnung: Datei endet nach Zeile 6, erwartet sind 105 Zeilen", "7: Warnung: Zust\u00e4nde 3 bis 99 fehlen"}},
    {"cr_ctrl_z.tur",  // a written file with CR line ends, Ctrl-Z and text after it
     {"106: Warnung: Text nach Strg-Z wird nicht gelesen"}},
    {"broken_alphabet.tur",  // the alphabet's closing quote is lost: one warning, not one for each row
     {"1: Warnung: Alphabet: schlie\u00dfendes Anf\u00fchrungszeichen fehlt, die Zeile wird \u00fcbergangen: das "
      "Alphabet bleibt leer und mit ihm die ganze Tabelle"}},
    {"duplicate_symbol.tur",  // "0" typed a second time into the alphabet, the rows left as they were
     {"1: Warnung: Zeichen \"0\" steht mehrfach im Alphabet (Feld 1 und 3), gelesen wird nur Feld 1",
      "5: Warnung: Kopfzeile nennt \"_01\", das Alphabet hat \"_010\"", unread(6, 0, '1'), unread(7, 1, '0')}},
    {"duplicate_inside.tur",  // "0" typed twice before the "1": the rows' "1" groups fill the second "0" slot
     {"1: Warnung: Zeichen \"0\" steht mehrfach im Alphabet (Feld 1 und 2), gelesen wird nur Feld 1: die "
      "Eintr\u00e4ge von Feld 2 in Zeile 7 werden nie benutzt",
      NO_SUCCESS, "5: Warnung: Kopfzeile nennt \"_01\", das Alphabet hat \"_001\"",
      "6: Warnung: nur 3 von 4 Gruppen, die Eintr\u00e4ge bei \"1\" bleiben leer (Zeilen 6 bis 105)",
      "6: Hinweis: " + DEAD_1, unread(6, 0, '1')}},
    {"duplicate_used.tur",  // a written duplicate whose later slot has entries in states 0, 5 and 6
     {"1: Warnung: Zeichen \"0\" steht mehrfach im Alphabet (Feld 1 und 3), gelesen wird nur Feld 1: die "
      "Eintr\u00e4ge von Feld 3 in Zeilen 6, 11 bis 12 werden nie benutzt",
      unread(6, 0, '1'), unread(7, 1, '0')}},
    {"control_bytes.tur",  // a control byte and a UTF-8 "\u00c4" in the alphabet, BEL ESC as a Next
     {"1: Warnung: Zeichen \"\\x01\" ist kein zul\u00e4ssiges Alphabetzeichen",
      "1: Warnung: Zeichen \"\\xC3\" ist kein zul\u00e4ssiges Alphabetzeichen",
      "1: Warnung: Zeichen \"\\x84\" ist kein zul\u00e4ssiges Alphabetzeichen",
      "5: Warnung: Kopfzeile nennt \"_01\", das Alphabet hat \"_01\\x01\\xC3\\x84\"",
      "6: Warnung: Zustand 0 bei \"0\": Folgezustand \"\\x07\\x1B\" ist keine Zahl und wird zu 0",
      "6: Warnung: nur 3 von 6 Gruppen, die Eintr\u00e4ge bei \"\\x01\\xC3\\x84\" bleiben leer (Zeilen 6 bis 105)",
      unread(6, 0, '1'), unread(7, 1, '0')}},
    {"notes.tur",  // loads as written; each note names its state or symbol
     {"4: Hinweis: kein erreichbarer Eintrag schreibt sein Zeichen zur\u00fcck, bleibt mit N stehen und beh\u00e4lt "
      "seinen Zustand: kein Lauf endet mit der Erfolgsmeldung",
      "7: Hinweis: Zustand 7 hat keine Eintr\u00e4ge, ein Lauf endet dort mit fehlendem Eintrag: Zustand 1 bei \"0\" "
      "und Zustand 2 bei \"1\" f\u00fchren dorthin",
      unread(7, 1, '1'),
      "8: Hinweis: Write-Zeichen \"X\" steht in keinem Alphabetfeld: Zustand 2 bei \"_\" schreibt es",
      unread(8, 2, '0'), "9: Hinweis: Zustand 3 ist von Zustand 0 aus nicht erreichbar"}},
};

TEST(Lint, WholeFileFixtures) {
  for (const FixtureCase& c : FIXTURES) {
    SCOPED_TRACE(c.file);
    const std::string bytes = readFile(testDataPath(std::string("fixtures/lint/") + c.file));
    // A fixture without bytes stops the test here, before it could be linted as an empty file and
    // show a confusing list.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(lintLines(bytes), c.expected);
  }
}

std::vector<std::string> warningsOnly(std::string_view bytes) {
  std::vector<std::string> out;
  for (const LintFinding& f : lintProgram(bytes)) {
    // Notes are left out because a correct program may well have them: an unfinished table, for
    // one, has states no run reaches.
    if (f.severity == LintSeverity::Warning) out.push_back(findingText(f));
  }
  return out;
}

// What lint says the loader stores, against what loading the same bytes stores.
int expectLoaderAgrees(std::string_view bytes, MachineStore& loaded) {
  int checked = 0;
  for (const LintFinding& f : lintProgram(bytes)) {
    // Some findings say nothing about a stored value. They are passed over and not counted, so the
    // count tells how many findings were open to a check.
    if (f.loaded == LoadedField::None) continue;
    SCOPED_TRACE(findingText(f));
    ++checked;
    if (f.loaded == LoadedField::StartPosition) {
      EXPECT_EQ(loaded.StartPosition, f.value);
    } else if (f.loaded == LoadedField::UsedSlots) {
      // The value here is the number of slots in use. The whole alphabet is counted because empty
      // slots may lie between used ones.
      EXPECT_EQ(std::count_if(loaded.Alphabet.begin(), loaded.Alphabet.end(), [](uint8_t a) { return a != NO_SYMBOL; }),
                f.value);
    }
    // What is left speaks of one table entry. Any other kind of field was dealt with above or has
    // nothing more to compare.
    if (f.loaded != LoadedField::Next && f.loaded != LoadedField::Move) continue;
    EXPECT_TRUE(f.slot >= 0 && f.slot < SYMBOL_COUNT && f.state >= 0 && f.state < STATE_COUNT);
    // EXPECT_TRUE reports but goes on, and a function that returns a value cannot use ASSERT. The
    // range is tested again so that a bad slot or state does not index outside the table.
    if (f.slot < 0 || f.slot >= SYMBOL_COUNT || f.state < 0 || f.state >= STATE_COUNT) continue;
    // A negative symbol means the finding names none. Otherwise the slot has to hold that very
    // symbol after loading, or the message would speak of the wrong column.
    if (f.symbol >= 0) {
      EXPECT_EQ(loaded.Alphabet[f.slot], f.symbol);
    }
    const TableEntry& e = loaded.entry(f.slot, f.state);
    // For a Next written as 123, lint says that 12 is stored, so a finding that carries this value
    // has to match a Next of 12 in the loaded entry.
    EXPECT_EQ(f.loaded == LoadedField::Next ? e.Next : e.Move, f.value);
  }
  return checked;
}

TEST(Lint, LoadingGivesWhatLintSays) {
  int checked = 0;
  for (const LintCase& c : CASES) {
    SCOPED_TRACE(c.name);
    const std::string bytes = spoiled(c);
    MachineStore loaded;
    // A line the reader passes over leaves its field alone. Lint describes such a field as still
    // empty or 0, and that holds only if loading starts from a reset store.
    resetMachine(loaded);
    TextFileReader reader(bytes);
    // The made cases are loaded from memory through the reader. The fixtures below take the way
    // through loadProgram and the disk, so both ways of loading are held against lint.
    readProgram(loaded, reader);
    checked += expectLoaderAgrees(bytes, loaded);
  }
  for (const FixtureCase& c : FIXTURES) {
    SCOPED_TRACE(c.file);
    const std::string path = testDataPath(std::string("fixtures/lint/") + c.file);
    MachineStore loaded;
    // loadProgram wants the name without its extension, so the four characters of .tur are cut
    // off; the lint side reads the same file by its full path.
    ASSERT_EQ(loadProgram(loaded, path.substr(0, path.size() - FILE_EXTENSION.size())), LoadResult::Loaded);
    checked += expectLoaderAgrees(readFile(path), loaded);
  }
  // Guards against an empty success: if no finding carried a stored value any more, the loops
  // would compare nothing and still pass.
  EXPECT_GT(checked, 0);
}

TEST(Lint, ExamplesGiveNoWarning) {
  const std::filesystem::path dir = testDataPath("../examples");
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    if (file.path().extension() != ".tur") continue;
    SCOPED_TRACE(file.path().filename().string());
    // The comparison is with an empty list instead of a test for emptiness, so that a failure
    // prints the warnings themselves. Notes are allowed.
    EXPECT_EQ(warningsOnly(readFile(file.path().string())), std::vector<std::string>{});
  }
}

// A store the editor can make with valid settings: distinct symbols from the
// alphabet characters in any slots, entries that write a symbol of the
// alphabet or the blank, Next 0..99, any input over the alphabet, start 1..1000.
MachineStore randomValidStore(std::mt19937& rng) {
  std::uniform_int_distribution<int> pct(0, 99), state(0, STATE_COUNT - 1), start(1, TAPE_CELLS);
  std::string chars = "#*+-0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  // Shuffling and then taking one character per slot gives distinct symbols without any check for
  // repeats. The string has 42 characters, enough for the 21 slots.
  std::shuffle(chars.begin(), chars.end(), rng);
  MachineStore store;
  resetMachine(store);
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    // About half the slots stay empty, slot 0 among them in about half the stores. That is the one
    // state with a warning of its own, and warningsBesideSlot0 deals with it.
    if (pct(rng) < 50) store.Alphabet[slot] = static_cast<uint8_t>(chars[static_cast<size_t>(slot)]);
  }
  rebuildSymbolSet(store);
  // The blank goes in first, so the list has something to pick from even when every slot came out
  // empty, and the remainder below never divides by zero.
  std::vector<uint8_t> held = {store.blank()};
  for (uint8_t s : store.Alphabet) {
    if (s != NO_SYMBOL) held.push_back(s);
  }
  auto anyHeld = [&] { return held[static_cast<size_t>(pct(rng)) % held.size()]; };
  const char moves[] = "LRN-";
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    for (int q = 0; q < STATE_COUNT; ++q) {
      // Entries go only into columns whose slot holds a symbol, as a blank slot's column is not
      // written to the file. Of the others about 40 in 100 get an entry.
      if (store.Alphabet[slot] == NO_SYMBOL || pct(rng) < 60) continue;
      // The braces evaluate their parts from left to right, so the draws come in a fixed order.
      // The % 4 also keeps the index off the NUL that ends the moves string.
      store.entry(slot, q) =
          TableEntry{anyHeld(), static_cast<uint8_t>(state(rng)), static_cast<uint8_t>(moves[pct(rng) % 4])};
    }
  }
  store.Tape.fill(store.blank());
  // The input ends at a multiple of ten from 0 to 990, so it stays on the tape of 1000 cells and
  // is sometimes empty.
  const int used = pct(rng) * 10;
  for (int cell = 1; cell <= used; ++cell) store.Tape[cell] = anyHeld();
  store.StartPosition = static_cast<int16_t>(start(rng));
  return store;
}

// The one warning a store the editor can make gets: slot 0 left empty.
const std::string EMPTY_SLOT_0 =
    "1: Warnung: Feld 0 des Alphabets ist leer: die leere Zelle hat kein Zeichen, jeder Lauf endet an der ersten "
    "leeren Zelle, die er liest, mit fehlendem Eintrag";

// The warnings but the one for an empty slot 0, which must come exactly when slot 0 is empty and used slots exist.
std::vector<std::string> warningsBesideSlot0(const MachineStore& store) {
  std::vector<std::string> warnings = warningsOnly(formatProgram(store));
  const auto at = std::find(warnings.begin(), warnings.end(), EMPTY_SLOT_0);
  // A wholly empty alphabet does not count: the warning is expected only when slot 0 is empty and
  // some other slot is used.
  const bool slot0Empty = store.Alphabet[0] == NO_SYMBOL && std::any_of(store.Alphabet.begin(), store.Alphabet.end(),
                                                                        [](uint8_t c) { return c != NO_SYMBOL; });
  // A disagreement in either direction comes back as a one-line list, so that callers who merely
  // test for an empty list fail and can print the reason.
  if (slot0Empty != (at != warnings.end())) return {"slot 0 warning " + std::string(slot0Empty ? "missing" : "wrong")};
  // Just one copy is removed. If lint gave the warning twice, the second would stay in the list
  // and fail the caller.
  if (at != warnings.end()) warnings.erase(at);
  return warnings;
}

TEST(Lint, RandomWrittenStoresGiveNoWarning) {
  // The seed is fixed, so the store number in a failure message leads back to the same store. The
  // first warning is read only when the assertion fails and the list therefore has one.
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    const std::vector<std::string> warnings = warningsBesideSlot0(randomValidStore(rng));
    ASSERT_TRUE(warnings.empty()) << "store " << i << ": " << warnings[0];
  }
}

// Spoiled written files, mostly with the characters the loader looks for: lint
// stays in bounds and every warning names a line of the file or the one after it.
TEST(Lint, MutatedFilesGiveWellFormedWarnings) {
  std::mt19937 rng(5);
  const std::string alphabet = "\"(),= 0123456789LRN-_\r\n\x1a$x";
  std::uniform_int_distribution<int> pct(0, 99), byte(0, 255);
  const std::string original = formatProgram(baseProgram());
  for (int i = 0; i < 500; ++i) {
    std::string bytes = original;
    // One to 20 edits pile up on the same text, so later ones also hit what earlier ones inserted.
    // Each of the 500 files starts again from the unspoiled program.
    for (int edits = 1 + pct(rng) % 20; edits > 0; --edits) {
      // The position may equal the size, which lets an insertion land behind the last byte.
      // Nothing can be erased there, hence the extra test before the erase; an erase that reaches
      // past the end takes just what is left.
      const size_t at = static_cast<size_t>(std::uniform_int_distribution<size_t>(0, bytes.size())(rng));
      // Nine in ten characters are ones that matter to the format. Purely random bytes would
      // mostly break the text in the same few ways and seldom form new quotes, commas or line
      // ends.
      const char ch =
          pct(rng) < 90 ? alphabet[static_cast<size_t>(pct(rng)) % alphabet.size()] : static_cast<char>(byte(rng));
      if (pct(rng) < 40 && at < bytes.size()) {
        bytes.erase(at, 1 + static_cast<size_t>(pct(rng) % 3));
      } else {
        bytes.insert(at, 1, ch);
      }
    }
    int lines = 0;
    TextFileReader reader(bytes);
    // The lines are counted with the loader's own reader and not by hand. It decides what ends a
    // line and where a Ctrl-Z stops the text, and the bound below has to use the same count.
    for (std::string line; reader.readLine(line);) ++lines;
    for (const LintFinding& f : lintProgram(bytes)) {
      // The lines of a finding must ascend. The next two checks rely on it when they take the
      // first for the lowest and the last for the highest.
      ASSERT_TRUE(std::is_sorted(f.lines.begin(), f.lines.end())) << "file " << i;
      ASSERT_GE(f.lines.front(), 1) << "file " << i;
      ASSERT_LE(f.lines.back(), lines + 1) << "file " << i << ": " << f.message;
      ASSERT_FALSE(f.message.empty());
      // Control bytes of the file have to appear escaped, as in \x07, or they would reach the
      // user's terminal. The cast matters where char is signed: the bytes of an umlaut would be
      // negative and count as below 0x20.
      for (char c : f.message) ASSERT_FALSE(static_cast<uint8_t>(c) < 0x20 || c == 0x7F) << "file " << i;
    }
  }
}

struct RunCase {
  std::vector<std::string> files;  // under tests/fixtures/lint, or the examples
  bool strict;
  // The exit code is 0 when nothing counts as a fault and 1 for a warning, or for a note under
  // strict. It is 2 as soon as one file cannot be read, whatever the other files gave.
  int code;
};

std::vector<std::string> fixturePaths(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  // The names go in as a user might type them. "missing" has no extension, and the error text
  // expected later shows that runLint adds it.
  for (const std::string& name : names) paths.push_back(testDataPath("fixtures/lint/" + name));
  return paths;
}

TEST(LintCommand, NotesFailOnlyWhenStrict) {
  const RunCase cases[] = {
      {{"notes.tur"}, false, 0},
      {{"notes.tur"}, true, 1},
      {{"broken_alphabet.tur"}, false, 1},
      {{"broken_alphabet.tur", "notes.tur"}, true, 1},
      {{"../../../examples/binary_increment"}, true, 0},
      {{"notes.tur", "missing"}, false, 2},
      {{"missing", "broken_alphabet.tur"}, true, 2},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.files[0] + (c.strict ? " --strict" : ""));
    std::ostringstream out, err;
    EXPECT_EQ(runLint(fixturePaths(c.files), LintOptions{c.strict, false}, out, err), c.code);
    // The error stream must hold text exactly when the code is 2: findings belong to the report,
    // and only unreadable files are named there.
    EXPECT_EQ(err.str().empty(), c.code != 2) << err.str();
  }
}

TEST(LintCommand, TextEndsWithTheTotals) {
  std::ostringstream out, err;
  // The totals add up as follows: duplicate_inside.tur gives 3 warnings and 3 notes, notes.tur 6
  // notes and cr_ctrl_z.tur 1 warning. That makes 4 and 9 in 3 files; the missing one is not
  // counted.
  runLint(fixturePaths({"notes.tur", "duplicate_inside.tur", "missing", "cr_ctrl_z.tur"}), {}, out, err);
  const std::string text = out.str();
  // The search starts before the final line end, so it finds the one in front of the last line.
  // What follows is the whole total line, with nothing allowed after it.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "4 Warnungen, 9 Hinweise in 3 Dateien\n");
  EXPECT_NE(text.find("duplicate_inside.tur:6: Warnung: nur 3 von 4 Gruppen"), std::string::npos) << text;
  EXPECT_NE(text.find("notes.tur:9: Hinweis: Zustand 3 ist"), std::string::npos) << text;
  EXPECT_EQ(err.str(), "tmsim: " + testDataPath("fixtures/lint/missing.tur") + ": Datei nicht gefunden\n");

  std::ostringstream one;
  runLint(fixturePaths({"broken_alphabet.tur"}), {}, one, err);
  // A fresh output stream for the singular forms. The line end at the front of the searched text
  // makes sure the total starts its own line.
  EXPECT_NE(one.str().find("\n1 Warnung, 0 Hinweise in 1 Datei\n"), std::string::npos) << one.str();
}

// The layout the manual gives: every key with its type, an error entry for an unreadable file.
TEST(LintCommand, JsonHasTheDocumentedLayout) {
  std::ostringstream out, err;
  EXPECT_EQ(runLint(fixturePaths({"duplicate_inside.tur", "missing", "notes.tur"}), LintOptions{false, true}, out, err),
            2);
  const auto report = nlohmann::json::parse(out.str());
  // The four keys are the three totals and the file list; a further key would fail here and calls
  // for a change to the manual's layout too.
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report["warnings"], 3);
  EXPECT_EQ(report["notes"], 9);
  // Two files were read, but the list has three elements in the order they were given, because the
  // unreadable one keeps its place between the others.
  EXPECT_EQ(report["file_count"], 2);
  const auto& files = report["files"];
  ASSERT_EQ(files.size(), 3u);
  // Compared as a whole object, so an error entry may have no findings and no counts beside the
  // two keys.
  EXPECT_EQ(files[1],
            (nlohmann::json{{"file", testDataPath("fixtures/lint/missing.tur")},
                            {"error", testDataPath("fixtures/lint/missing.tur") + ": Datei nicht gefunden"}}));
  for (const auto& file : {files[0], files[2]}) {
    EXPECT_TRUE(file["file"].is_string());
    int warnings = 0, notes = 0;
    for (const auto& f : file["findings"]) {
      EXPECT_TRUE(f["line"].is_number_integer());
      // "lines" is a list of ranges with both ends included, and "line" repeats the start of the
      // first one for readers that want a single place.
      EXPECT_EQ(f["line"], f["lines"][0][0]);
      for (const auto& range : f["lines"]) EXPECT_LE(range[0], range[1]);
      EXPECT_TRUE(f["message"].is_string());
      (f["severity"] == "warning" ? warnings : notes) += 1;
      // The count above takes whatever is no warning for a note, so the severity itself is checked
      // here; a third word would otherwise slip into the notes.
      EXPECT_TRUE(f["severity"] == "warning" || f["severity"] == "note");
      EXPECT_TRUE(!f.contains("state") || f["state"].is_number_integer());
      EXPECT_TRUE(!f.contains("symbol") || f["symbol"].is_string());
    }
    // The counts of a file have to match its own list, not just the totals at the top.
    EXPECT_EQ(file["warnings"], warnings);
    EXPECT_EQ(file["notes"], notes);
  }
  // The fourth finding is the one about 3 of 4 groups. It covers the rows of all 100 states, so it
  // has a single range from 6 to 105 and names no state.
  const auto& rows = files[0]["findings"][3];
  EXPECT_EQ(rows["lines"], nlohmann::json::parse("[[6, 105]]"));
  EXPECT_FALSE(rows.contains("state"));
  EXPECT_EQ(files[0]["findings"][0]["symbol"], "0");
  // These positions follow the order of the fixture's expected list: the dead end names state 7,
  // the unread symbol state 1, and the unknown Write carries its symbol X.
  EXPECT_EQ(files[2]["findings"][1]["state"], 7);
  EXPECT_EQ(files[2]["findings"][2]["state"], 1);
  EXPECT_EQ(files[2]["findings"][3]["symbol"], "X");
}

TEST(LintCommand, AReportThatCannotBeWrittenFails) {
  for (const bool json : {false, true}) {
    // A stream without a buffer is in the bad state from the start, so the failure needs no full
    // disk. Both formats are tried, since each has to notice it.
    std::ostream broken(nullptr);  // every write fails
    std::ostringstream err;
    // The command line reports it once, as for every other command.
    EXPECT_THROW(runLint(fixturePaths({"notes.tur"}), LintOptions{false, json}, broken, err), WriteFailed);
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
}  // namespace tmsim::course

namespace tmsim::course {
namespace {

// Random editor sessions (symbols, entries, moves through the table), each
// store saved as the editor saves it and linted: no warning but an empty slot 0.
class LintEditorSessions : public test::InScratchDir {};

TEST_F(LintEditorSessions, SavedStoresGiveNoWarningButAnEmptySlot0) {
  // One generator runs through all the sessions, so each types different keys, and the fixed seed
  // brings back the same session when a number in a failure is looked up.
  std::mt19937 rng(17);
  using namespace test;
  const std::vector<Keys> moves = {ENTER, DEL, UP, DOWN, LEFT, RIGHT, TAB, INS, SPACE, PGUP, PGDN};
  const std::string symbols = "ABJN01_#*+-=LRX";
  std::uniform_int_distribution<int> pick(0, 99);
  for (int session = 0; session < 30; ++session) {
    Editor e;
    e.start();
    Keys keys;
    for (int k = 0; k < 300; ++k) {
      const int p = pick(rng);
      // One draw decides both the kind of key and which one: 16 is below 55 and gives symbol 16 %
      // 15 = 1, the B, while 56 gives moves[56 % 11] = moves[1], the Del key.
      keys = keys + (p < 55 ? text(std::string(1, symbols[static_cast<size_t>(p) % symbols.size()]))
                            : moves[static_cast<size_t>(p) % moves.size()]);
    }
    try {
      // The script can run out in the middle of a command, and press then throws. That is no
      // failure: the editor object outlives the try block, so its store can still be written and
      // linted.
      e.press(keys);
    } catch (const ScriptExhausted&) {
      // A command still waits for a key: the store is what the keys made of it.
    }
    // The keys may leave slot 0 empty while other slots are in use, and that state has its own
    // warning. The helper demands it then and forbids it otherwise.
    const std::vector<std::string> warnings = warningsBesideSlot0(e.store);
    ASSERT_TRUE(warnings.empty()) << "session " << session << ": " << warnings[0] << "\n"
                                  << formatProgram(e.store).substr(0, 400);
  }
}

}  // namespace
}  // namespace tmsim::course
