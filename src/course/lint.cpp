/*
 * Compares the text of a program file with what loading makes of it and reports the differences,
 * then looks for things the loaded table can never do. The Linter reads the bytes twice, as plain
 * lines and through readProgram, and its checks set one against the other. The row checks record
 * which line gave each state and entry, and the later checks and notes rely on those records, so
 * the order in run() matters. Findings are sorted and merged at the end; runLint prints them per
 * file as text or streamed JSON and derives the exit code.
 */
#include "course/lint.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "console/textfile.h"
#include "course/glyphs.h"
#include "course/program_input.h"
#include "machine/program_file.h"
#include "machine/state_row.h"
#include "machine/store.h"

namespace tmsim::course {
namespace {

constexpr int ROW_LINE = 6;  // the line of state 0 in a written file
constexpr int LAST_LINE = ROW_LINE + STATE_COUNT - 1;
constexpr size_t LISTED = 5;  // places named in one note before "und N weitere"

// Strips spaces only, so a tab counts as text. The early return for blank text keeps npos out of
// the length below.
std::string_view trim(std::string_view text) {
  const size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

bool isBlank(std::string_view text) { return trim(text).empty(); }

// What a reader of the file takes for a number; convertNumber gives 0 for the rest.
bool isNumber(std::string_view text) {
  // Takes an optional sign, an optional "$" for hex and at least one digit: "-$1F" passes, while
  // "+", "$" and "12a" do not. Size is not judged here; callers compare convertNumber's result
  // with the loaded value to notice a number that did not survive loading.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    if (!digit) return false;
  }
  return true;
}

// A file may come from a UTF-8 editor as well as from ours, so only printable
// ASCII is shown as itself; any other byte could show as the wrong glyph.
void appendShown(std::string& out, uint8_t byte) {
  static const char HEX[] = "0123456789ABCDEF";
  // A backslash is doubled so that a real one cannot be mistaken for the start of an escape. Byte
  // 0xE4 comes out as \xE4, one hex digit for each half.
  if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
    out += static_cast<char>(byte);
  } else if (byte == '\\') {
    out += "\\\\";
  } else {
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
  }
}

std::string inQuotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) appendShown(out, static_cast<uint8_t>(c));
  return out + "\"";
}

// The space, the empty slot and often the blank, must not vanish from a message.
std::string quotedSymbol(uint8_t symbol) {
  if (symbol == ' ') return "\"\u2423\"";
  return inQuotes(std::string_view(reinterpret_cast<const char*>(&symbol), 1));
}

std::string stateRange(int first, int last) {
  if (first == last) return "Zustand " + std::to_string(first) + " fehlt";
  return "Zust\u00e4nde " + std::to_string(first) + " bis " + std::to_string(last) + " fehlen";
}

std::string entryName(int state, uint8_t symbol) {
  return "Zustand " + std::to_string(state) + " bei " + quotedSymbol(symbol);
}

// "A, B und C", or the first few and how many more.
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  const size_t shown = items.size() > LISTED ? LISTED : items.size();
  for (size_t i = 0; i < shown; ++i) {
    // " und " joins the last item only when nothing is left out. Three items give "A, B und C";
    // seven give five joined by commas and then " und 2 weitere".
    if (i > 0) out += i + 1 == shown && shown == items.size() ? " und " : ", ";
    out += items[i];
  }
  if (shown < items.size()) out += " und " + std::to_string(items.size() - shown) + " weitere";
  return out;
}

// Made for a single run(), which moves the findings out. It keeps a view of the bytes, not a copy,
// so the caller's buffer must outlive it. A finding's message is built from the raw line and from
// loaded_, so it can say both what was written and what was loaded.
class Linter {
 public:
  explicit Linter(std::string_view bytes) : bytes_(bytes) {
    TextFileReader reader(bytes);
    std::string line;
    while (reader.readLine(line)) lines_.push_back(line);
    // The first reader has been read to its end, so loading needs one of its own. Both start from
    // the same bytes, which is what makes the lines and loaded_ comparable.
    TextFileReader loader(bytes);
    resetMachine(loaded_);
    readProgram(loaded_, loader);
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      if (loaded_.Alphabet[slot] != NO_SYMBOL) slots_.push_back(slot);
    }
    readSlots_ = readSlots(loaded_);
  }

  std::vector<LintFinding> run() {
    if (lines_.empty()) {
      warn(1, "Datei ist leer");
      return std::move(findings_);
    }
    for (int n = 1; n <= lineCount(); ++n) {
      if (line(n).size() >= TextFileReader::MAX_LINE) warn(n, "Zeile ist zu lang, ihr Rest wird \u00fcbergangen");
    }
    checkAlphabet(lines_[0]);
    if (lineCount() >= 2) checkStart(lines_[1]);
    if (lineCount() >= 3) checkInput(lines_[2]);
    for (int n = 4; n <= lineCount(); ++n) checkTableLine(n, line(n));
    // From here on the checks use rowOfState_, entryLine_ and misreadAt_, which are complete only
    // once the loop above has seen the last line. checkMissingStates also has to precede
    // noteTable, because it fills toldMissing_, which noteDeadEnds consults.
    checkMissingStates();
    checkAfterEnd();
    checkDuplicates();
    noteTable();
    return merged();
  }

 private:
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // `n` counts from 1, as the messages do, and must lie between 1 and lineCount(); there is no
  // check.
  const std::string& line(int n) const { return lines_[static_cast<size_t>(n - 1)]; }

  // The reference points into findings_ and is good only until the next finding is added, so
  // callers set state, symbol or loaded value on it at once.
  LintFinding& add(int line, LintSeverity severity, std::string message) {
    findings_.push_back(LintFinding{{line}, severity, std::move(message)});
    return findings_.back();
  }
  LintFinding& warn(int line, std::string message) { return add(line, LintSeverity::Warning, std::move(message)); }
  LintFinding& note(int line, std::string message) { return add(line, LintSeverity::Note, std::move(message)); }

  // In line order; a fault that gives the same words on many lines is told once, with its lines.
  std::vector<LintFinding> merged() {
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const LintFinding& a, const LintFinding& b) { return a.line() < b.line(); });
    std::vector<LintFinding> out;
    std::map<std::pair<LintSeverity, std::string>, size_t> seen;
    for (LintFinding& f : findings_) {
      const auto [at, isNew] = seen.try_emplace({f.severity, f.message}, out.size());
      if (isNew) {
        out.push_back(std::move(f));
      } else if (out[at->second].lines.back() != f.line()) {
        out[at->second].lines.push_back(f.line());
      }
    }
    return out;
  }

  uint8_t blank() const { return loaded_.blank(); }
  // A cell or a Write may hold the tape's blank or a symbol of a used slot.
  bool held(uint8_t ch) const { return ch == blank() || loaded_.isSymbol(ch); }
  int usedSlots() const { return static_cast<int>(slots_.size()); }
  // The slot the step reads a symbol with: the lowest that holds it.
  int slotOf(uint8_t symbol) const {
    const uint8_t slot = readSlots_[symbol];
    return slot == NO_SLOT ? -1 : slot;
  }

  // The text between the first two double quotes, or a warning naming `what`.
  bool between(int n, const std::string& text, const char* what, const char* lost, std::string_view& inner,
               size_t& close) {
    const size_t open = text.find('"');
    // Without an opening quote `close` becomes npos as well, so one test covers both failures;
    // `open` then picks the wording.
    close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) {
      warn(n, std::string(what) +
                  (open == std::string::npos ? ": Anf\u00fchrungszeichen fehlen"
                                             : ": schlie\u00dfendes Anf\u00fchrungszeichen fehlt") +
                  ", die Zeile wird \u00fcbergangen: " + lost);
      return false;
    }
    // For A "01" the quotes are at 2 and 5, which gives the 2 characters from position 3. The view
    // points into `text`, so it must not outlive that line.
    inner = std::string_view(text).substr(open + 1, close - open - 1);
    return true;
  }

  void checkAlphabet(const std::string& text) {
    std::string_view symbols;
    size_t close = 0;
    if (!between(1, text, "Alphabet", "das Alphabet bleibt leer und mit ihm die ganze Tabelle", symbols, close)) {
      // between() has just added its warning, so it is the last finding and can be tagged here.
      findings_.back().loaded = LoadedField::UsedSlots;
      // Keeps the later checks from repeating this loss: the header line, the groups and the
      // input's characters are then not compared with an alphabet that is empty.
      alphabetLost_ = true;
      return;
    }
    if (!isBlank(std::string_view(text).substr(close + 1))) warn(1, "Text nach dem Alphabet");
    if (symbols.size() > SYMBOL_COUNT) {
      LintFinding& f = warn(1, "Alphabet hat " + std::to_string(symbols.size()) +
                                   " Zeichen, geladen werden nur die ersten " + std::to_string(SYMBOL_COUNT));
      f.loaded = LoadedField::UsedSlots;
      f.value = usedSlots();
    }
    if (loaded_.Alphabet[0] == NO_SYMBOL && !slots_.empty()) {
      warn(1,
           "Feld 0 des Alphabets ist leer: die leere Zelle hat kein Zeichen, jeder Lauf endet an der ersten leeren "
           "Zelle, die er liest, mit fehlendem Eintrag");
    }
    // A forbidden symbol standing in several slots is told once; that it stands there more than
    // once is checkDuplicates' finding.
    CharSet reported;
    for (int slot : slots_) {
      const uint8_t symbol = loaded_.Alphabet[slot];
      if (symbolChars().test(symbol) || reported.test(symbol)) continue;
      warn(1, "Zeichen " + quotedSymbol(symbol) + " ist kein zul\u00e4ssiges Alphabetzeichen").symbol = symbol;
      reported.set(symbol);
    }
  }

  // Told after the rows are read: the entries of a symbol's later slot are never used.
  void checkDuplicates() {
    for (int slot : slots_) {
      const uint8_t symbol = loaded_.Alphabet[slot];
      // With "0", "1", "0" in slots 0 to 2, slot 2 gets first = 0 and is reported, while slots 0
      // and 1 are their own first slot and pass.
      const int first = slotOf(symbol);
      if (first == slot) continue;
      std::vector<int> rows;
      for (int q = 0; q < STATE_COUNT; ++q) {
        if (loaded_.entry(slot, q).defined()) rows.push_back(entryLine_[slot][q]);
      }
      // Rows may stand in the file in any order of states, and lineRanges joins only neighbours
      // that rise by one, so the lines are sorted first.
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      std::string message = "Zeichen " + quotedSymbol(symbol) + " steht mehrfach im Alphabet (Feld " +
                            std::to_string(first) + " und " + std::to_string(slot) + "), gelesen wird nur Feld " +
                            std::to_string(first);
      if (!rows.empty())
        message +=
            ": die Eintr\u00e4ge von Feld " + std::to_string(slot) + " in " + lineRanges(rows) + " werden nie benutzt";
      warn(1, message).symbol = symbol;
    }
  }

  void checkStart(const std::string& text) {
    const size_t eq = text.find('=');
    const int16_t start = loaded_.StartPosition;
    if (eq == std::string::npos) {
      LintFinding& f = warn(2, "Stelle: \"=\" fehlt, die Startposition bleibt " + std::to_string(start));
      f.loaded = LoadedField::StartPosition, f.value = start;
      return;
    }
    const std::string_view number = trim(std::string_view(text).substr(eq + 1));
    LintFinding* f = nullptr;
    if (!isNumber(number)) {
      f = &warn(2, "Stelle " + inQuotes(number) + " ist keine Zahl und wird zu " + std::to_string(start));
    } else if (convertNumber(number) != start) {
      // Reached when the text is a number but the machine holds another one; the message names
      // both.
      f = &warn(2, "Stelle " + std::string(number) + " wird beim Laden zu " + std::to_string(start));
    }
    // Has to happen before the note or warning below is added, since a new finding may move the
    // others and leave `f` dangling. The two findings can both occur: a number changed by loading
    // may also lie off the tape.
    if (f != nullptr) f->loaded = LoadedField::StartPosition, f->value = start;
    if (TapeCells::holds(start)) return;
    // What the editor saves while no start was set: nothing is lost.
    if (start == 0) {
      note(2, std::string("Startposition 0") + (inputEmpty() ? " bei leerer Eingabe" : " (nie gesetzt)") +
                  ": R und tmsim run enden sofort (check und run --tape setzen sie selbst)");
      return;
    }
    warn(2, "Startposition " + std::to_string(start) + " liegt au\u00dferhalb von 1 bis " + std::to_string(TAPE_CELLS));
  }

  // No input, or only blank cells, as the editor saves a tape never edited.
  bool inputEmpty() const {
    if (lineCount() < 3) return true;
    const std::string& text = line(3);
    const size_t open = text.find('"');
    if (open == std::string::npos) return true;
    for (size_t i = open + 1; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] != ' ' && static_cast<uint8_t>(text[i]) != blank()) return false;
    }
    return true;
  }

  void checkInput(const std::string& text) {
    std::string_view input;
    size_t close = 0;
    if (!between(3, text, "Eingabe", "das Band bleibt leer", input, close)) return;
    if (!isBlank(std::string_view(text).substr(close + 1))) warn(3, "Text nach der Eingabe");
    CharSet reported;
    size_t dropped = 0;
    for (size_t n = 0; n < input.size(); ++n) {
      // Character n lands n cells after the start: with start 5, the third character (n = 2) is in
      // cell 7.
      const long cell = loaded_.StartPosition + static_cast<long>(n);
      if (cell > TAPE_CELLS) {
        // Later characters lie further right still, so they are lost too: of 10 characters with n
        // = 7 the first beyond the tape, 3 are dropped.
        dropped = input.size() - n;
        break;
      }
      const auto ch = static_cast<uint8_t>(input[n]);
      // Without an alphabet no character is held; the alphabet's warning says so.
      if (alphabetLost_ || cell < 1 || held(ch) || reported.test(ch)) continue;
      warn(3,
           "Eingabezeichen " + quotedSymbol(ch) + " in Zelle " + std::to_string(cell) + " steht in keinem Alphabetfeld")
          .symbol = ch;
      // One warning per character, naming the first cell it was found in.
      reported.set(ch);
    }
    if (dropped > 0) {
      warn(3, "Eingabe reicht \u00fcber Zelle " + std::to_string(TAPE_CELLS) + " hinaus, " + std::to_string(dropped) +
                  " Zeichen werden \u00fcbergangen");
    }
  }

  std::string expectedHeader() const {
    std::string symbols;
    for (int slot : slots_) symbols += static_cast<char>(loaded_.Alphabet[slot]);
    return symbols;
  }

  // The symbols the header names, each written as a double quote, the symbol, a double quote.
  static bool headerSymbols(const std::string& text, std::string& symbols) {
    // The step of 3 passes quote, symbol and quote together, so a symbol that is itself a double
    // quote is read correctly. "0" "1" gives 01. On a malformed group the symbols found so far
    // stay in `symbols`, and the caller's warning shows them.
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 3)) {
      if (at + 2 >= text.size() || text[at + 2] != '"') return false;
      symbols += text[at + 1];
    }
    return true;
  }

  void checkTableLine(int n, const std::string& text) {
    const bool groups = text.find('(') != std::string::npos;
    if (n == 4 && text != "Tabelle") warn(n, "Zeile \"Tabelle\" erwartet");
    if (n == 5 && !alphabetLost_) {
      std::string symbols;
      if (groups) {
        warn(n, "Kopfzeile mit den Zeichen erwartet");
      } else if (!headerSymbols(text, symbols) || symbols != expectedHeader()) {
        warn(n, "Kopfzeile nennt " + inQuotes(symbols) + ", das Alphabet hat " + inQuotes(expectedHeader()));
      }
    }
    // A blank row returns before checkRow, so its empty state number is not reported as well; the
    // state it should have given turns up in checkMissingStates.
    if (n >= ROW_LINE && n <= LAST_LINE && isBlank(text)) {
      warn(n, "leere Zeile statt einer Zustandszeile");
      return;
    }
    if (groups || (n >= ROW_LINE && n <= LAST_LINE)) checkRow(n, text);
  }

  void checkRow(int n, const std::string& text) {
    const StateRow row = tokenizeStateRow(text);
    // Without "(" the search gives npos and the whole line is taken as the state number.
    const std::string_view number = trim(std::string_view(text).substr(0, text.find('(')));
    const std::string skipped = row.state >= STATE_COUNT ? ", die Zeile wird \u00fcbergangen" : "";
    if (!isNumber(number)) {
      warn(n,
           "Zustandsnummer " + inQuotes(number) + " ist keine Zahl und wird zu " + std::to_string(row.state) + skipped);
    } else if (convertNumber(number) != row.state) {
      // Called before this line is entered in rowOfState_, so misread() still finds the earlier
      // row of the same state, if there is one.
      misread(n, number, row.state, skipped);
      if (row.state >= STATE_COUNT) return;
    }
    if (row.state >= STATE_COUNT) return;
    int& first = rowOfState_[row.state];
    // For a misread number, misread() has already named the row it replaces; a second warning
    // would tell the same thing again.
    if (first != 0 && misreadAt_.count(n) == 0) {
      warn(n, "Zustand " + std::to_string(row.state) + " steht schon in Zeile " + std::to_string(first));
    }
    // Keeps the first line of a state, whereas entryLine_ follows the last row that filled an
    // entry. A repeated row therefore changes the entries' lines but not this one.
    if (first == 0) first = n;
    if (!alphabetLost_) checkGroups(n, text, row);
  }

  // A state number the loader reads as another one, one finding with what
  // follows from it: the row it replaces, and the state it leaves out (told
  // when the table is read whole).
  void misread(int n, std::string_view number, int loaded, const std::string& skipped) {
    std::string message = "Zustandsnummer " + std::string(number) + " wird beim Laden zu " + std::to_string(loaded);
    // The range test comes first because `loaded` may lie outside the table and then must not be
    // used as an index.
    if (loaded < STATE_COUNT && rowOfState_[loaded] != 0) {
      message += ", die Zeile ersetzt die von Zustand " + std::to_string(loaded) + " in Zeile " +
                 std::to_string(rowOfState_[loaded]);
      rowReplaced_ = true;
    }
    warn(n, message + skipped);
    const long meant = convertNumber(number);
    // Stores the finding's index, not a reference, because findings_ still grows;
    // checkMissingStates extends the message before merged() reorders the list. The -1 marks a
    // number that names no state of the table, so there is nothing to report missing.
    misreadAt_[n] = {findings_.size() - 1, meant >= 0 && meant < STATE_COUNT ? static_cast<int>(meant) : -1};
  }

  // The groups as the loader reads them: the first of them fill the used slots in order.
  void checkGroups(int n, std::string_view text, const StateRow& row) {
    // Groups belong to slots by position, not by symbol: if slots 0, 2 and 3 are used, the second
    // group fills slot 2. Groups beyond the used slots are left to checkGroupCount.
    const size_t used = std::min(row.groups.size(), slots_.size());
    size_t at = text.find('(');
    for (size_t g = 0; g < used; ++g) {
      const RowGroup& group = row.groups[g];
      const int slot = slots_[g];
      entryLine_[slot][row.state] = n;
      if (!isBlank(text.substr(at, group.open - at))) warn(n, "Text zwischen zwei Gruppen");
      checkGroup(n, text, group, row.state, slot);
      // Moves past the closing parenthesis if there is one, otherwise just past the move. For a
      // group from 10 to 19, ("1",02,R), the move is at 18 and the next gap starts at 20.
      at = group.move + 1 < text.size() && text[group.move + 1] == ')' ? group.move + 2 : group.move + 1;
    }
    if (row.end != RowEnd::Complete) {
      const char* why = row.end == RowEnd::NoQuote   ? "Anf\u00fchrungszeichen"
                        : row.end == RowEnd::NoComma ? "Komma"
                                                     : "zweites Komma oder Bewegung";
      if (row.groups.size() < slots_.size()) {
        // The groups already read fill the first slots, so the broken one belongs to the slot
        // after them. Returning keeps checkGroupCount from telling the same loss again as missing
        // groups.
        const uint8_t symbol = loaded_.Alphabet[slots_[row.groups.size()]];
        warn(n, entryName(row.state, symbol) + ": Gruppe ohne " + why + ", der Rest der Zeile wird \u00fcbergangen");
        return;
      }
    } else if (row.groups.size() <= slots_.size() && !isBlank(text.substr(std::min(at, text.size())))) {
      // A row without "(" leaves `at` at npos; the limit to the text's length in the condition
      // turns that into an empty rest instead of an out-of-range substr.
      warn(n, "Text nach der letzten Gruppe");
    }
    checkGroupCount(n, row);
  }

  void checkGroupCount(int n, const StateRow& row) {
    const size_t groups = row.groups.size();
    if (groups > slots_.size()) {
      warn(n, std::to_string(groups) + " Gruppen, das Alphabet hat nur " + std::to_string(slots_.size()) +
                  " Zeichen: die \u00fcbrigen werden \u00fcbergangen");
      return;
    }
    // A missing group of a symbol's later slot loses nothing: the step never reads that slot.
    std::string missing;
    int firstMissing = -1;
    for (size_t g = groups; g < slots_.size(); ++g) {
      const uint8_t symbol = loaded_.Alphabet[slots_[g]];
      // With the alphabet 0, 1, 0 and one group given, slot 1 is reported missing but slot 2 is
      // passed over, since "0" is read in slot 0.
      if (slotOf(symbol) != slots_[g]) continue;
      missing += static_cast<char>(symbol);
      if (firstMissing < 0) firstMissing = slots_[g];
    }
    if (!missing.empty()) {
      LintFinding& f = warn(
          n, (groups == 0 ? std::string("keine Gruppen")
                          : "nur " + std::to_string(groups) + " von " + std::to_string(slots_.size()) + " Gruppen") +
                 ", die Eintr\u00e4ge bei " + inQuotes(missing) + " bleiben leer");
      // One finding may cover several slots, but its tags can hold one, so they name the first
      // missing slot. NO_ENTRY is the move that the entry is left with.
      f.state = row.state, f.slot = firstMissing, f.loaded = LoadedField::Move, f.value = NO_ENTRY;
    }
  }

  void checkGroup(int n, std::string_view text, const RowGroup& g, int state, int slot) {
    const uint8_t symbol = loaded_.Alphabet[slot];
    const std::string where = entryName(state, symbol) + ": ";
    const auto tag = [&](LintFinding& f, LoadedField field, long value) {
      f.state = state, f.symbol = symbol, f.slot = slot, f.loaded = field, f.value = value;
    };
    const TableEntry e = g.entry(text);
    // The raw text between the two commas is set against e.Next, the value taken from the same
    // group, so a number altered by loading shows up.
    const std::string_view number = trim(text.substr(g.next(), g.comma2 - g.next()));
    if (!isNumber(number)) {
      tag(warn(n, where + "Folgezustand " + inQuotes(number) + " ist keine Zahl und wird zu " + std::to_string(e.Next)),
          LoadedField::Next, e.Next);
    } else if (convertNumber(number) != e.Next) {
      tag(warn(n, where + "Folgezustand " + std::string(number) + " wird beim Laden zu " + std::to_string(e.Next)),
          LoadedField::Next, e.Next);
    }
    if (e.Move != MOVE_LEFT && e.Move != MOVE_RIGHT && e.Move != MOVE_NONE && e.Move != NO_ENTRY) {
      tag(warn(n, where + "Bewegung " + quotedSymbol(e.Move) + " ist nicht L, R, N oder -"), LoadedField::Move, e.Move);
    }
    const bool closed = g.move + 1 < text.size() && text[g.move + 1] == ')';
    // Tests the exact places: with "(" at 10, the quotes must be at 11 and 13, the symbol at 12
    // and the comma at 14, with ")" right after the move. Spaces around the next state are
    // tolerated.
    if (g.quote != g.open + 1 || text[g.write + 1] != '"' || g.comma != g.write + 2 || !closed) {
      warn(n, where + "Gruppe hat nicht die Form (\"W\",NN,M)");
    }
  }

  // A gap is named where the writer would have put its first row.
  void checkMissingStates() {
    if (lineCount() < LAST_LINE) {
      // Placed on the first line that is absent, one past the end of the file.
      warn(lineCount() + 1, "Datei endet nach Zeile " + std::to_string(lineCount()) + ", erwartet sind " +
                                std::to_string(LAST_LINE) + " Zeilen");
    }
    for (const auto& [line, at] : misreadAt_) {
      const auto [finding, meant] = at;
      // Skips numbers outside the table and states that some other row supplies after all. What
      // remains is told in the misread row's finding and marked, so that the loop below does not
      // report it again.
      if (meant < 0 || rowOfState_[static_cast<size_t>(meant)] != 0) continue;
      findings_[finding].message += ", Zustand " + std::to_string(meant) + " fehlt";
      toldMissing_.set(static_cast<size_t>(meant));
    }
    for (int q = 0; q < STATE_COUNT; ++q) {
      if (rowOfState_[static_cast<size_t>(q)] != 0 || toldMissing_.test(static_cast<size_t>(q))) continue;
      int last = q;
      while (last + 1 < STATE_COUNT && rowOfState_[static_cast<size_t>(last + 1)] == 0 &&
             !toldMissing_.test(static_cast<size_t>(last + 1)))
        ++last;
      warn(std::min(ROW_LINE + q, lineCount() + 1), stateRange(q, last));
      q = last;
    }
  }

  void checkAfterEnd() {
    if (lineCount() > LAST_LINE) warn(LAST_LINE + 1, "Text nach der letzten Zustandszeile");
    const size_t eof = bytes_.find('\x1a');
    // A Ctrl-Z as the very last byte cuts nothing off and is not worth a finding.
    if (eof == std::string_view::npos || eof + 1 == bytes_.size()) return;
    // Ctrl-Z ends the file; it stands on the line it ends, or on a line of its own.
    TextFileReader reader(bytes_.substr(0, eof));
    std::string text;
    int before = 0;
    while (reader.readLine(text)) ++before;
    const bool ownLine = eof == 0 || bytes_[eof - 1] == '\r' || bytes_[eof - 1] == '\n';
    warn(ownLine ? before + 1 : before, "Text nach Strg-Z wird nicht gelesen");
  }

  // --- What the loaded table can never do ---------------------------------

  // An entry a step can take: its slot is the one the step reads its symbol with.
  bool live(int slot, int state) const {
    return loaded_.entry(slot, state).defined() && slotOf(loaded_.Alphabet[slot]) == slot;
  }
  int lineOf(int slot, int state) const {
    const int n = entryLine_[slot][state];
    return n != 0 ? n : 1;
  }

  void noteTable() {
    std::array<bool, STATE_COUNT> hasEntries{};
    for (int slot : slots_) {
      // Counts only entries a step can take, so a state with entries solely in a duplicate
      // symbol's later slot counts as having none.
      for (int q = 0; q < STATE_COUNT; ++q) hasEntries[q] = hasEntries[q] || live(slot, q);
    }
    // In a table without a single usable entry the notes below would only repeat that it is empty.
    if (std::none_of(hasEntries.begin(), hasEntries.end(), [](bool b) { return b; })) return;
    // The table read is not the one written: what follows from it is the misread row's, told with it.
    if (rowReplaced_) {
      noteUnheldWrites();
      return;
    }
    const StateSet reached = reachableStates(loaded_);
    for (int q = 0; q < STATE_COUNT; ++q) {
      // Only states with entries are named; an empty state that nothing reaches needs no note.
      if (hasEntries[q] && !reached[q])
        note(firstEntryLine(q), "Zustand " + std::to_string(q) + " ist von Zustand 0 aus nicht erreichbar").state = q;
    }
    noteDeadEnds(hasEntries);
    noteSuccessLoop(reached);
    noteUnheldWrites();
    noteHiddenWrites(reached);
    noteUnreadInput(reached, hasEntries);
  }

  // A few states each on their own line, the rest in one, so that no program gets dozens.
  // `told` pairs a state with the rest of its message after "Zustand N".
  void notePerState(const std::vector<std::pair<int, std::string>>& told, const std::string& rest) {
    // Up to five states get a line each. From six on, four stand alone and the rest share one, so
    // there are never more than five lines and the shared one always covers at least two states.
    const size_t alone = told.size() > LISTED ? LISTED - 1 : told.size();
    for (size_t i = 0; i < alone; ++i) {
      const int q = told[i].first;
      note(firstRowLine(q), "Zustand " + std::to_string(q) + told[i].second).state = q;
    }
    if (alone == told.size()) return;
    std::vector<std::string> others;
    for (size_t i = alone; i < told.size(); ++i) others.push_back(std::to_string(told[i].first));
    note(firstRowLine(told[alone].first), "ebenso " + rest + " in den Zust\u00e4nden " + listed(others));
  }

  int firstRowLine(int state) const {
    for (int slot : slots_) {
      // Also accepts a line whose entry is undefined, because the callers speak of entries that
      // are missing from a row that does exist.
      if (entryLine_[slot][state] != 0) return entryLine_[slot][state];
    }
    return firstEntryLine(state);
  }

  // A run that stops at a missing entry still does its Write, which the table does not show;
  // what the editor's Del leaves is not meant. One line for the whole file, as hand-made files
  // often fill every empty entry with the blank.
  void noteHiddenWrites(const StateSet& reached) {
    TableEntry cleared;
    clearEntry(cleared);
    std::vector<std::string> at;
    std::string single;  // the message for one such entry
    int line = 0;
    for (int q = 0; q < STATE_COUNT; ++q) {
      for (int slot : slots_) {
        const TableEntry& e = loaded_.entry(slot, q);
        const uint8_t symbol = loaded_.Alphabet[slot];
        // Leaves out states no run reaches, real entries, entries in the state clearEntry gives,
        // slots a step does not read and writes that put back the symbol already there. Only then
        // does the tape change without the table showing it.
        if (!reached[q] || e.defined() || e == cleared || slotOf(symbol) != slot || e.Write == symbol) continue;
        at.push_back(entryName(q, symbol) + " (" + quotedSymbol(e.Write) + ")");
        // The first entry found supplies both the line of the note and the wording used if it
        // stays the only one.
        if (line != 0) continue;
        line = lineOf(slot, q);
        single = entryName(q, symbol) + " hat keinen Eintrag, schreibt aber beim Halt dort " + quotedSymbol(e.Write);
      }
    }
    if (at.empty()) return;
    const std::string what = at.size() == 1 ? single
                                            : std::to_string(at.size()) +
                                                  " leere Eintr\u00e4ge schreiben beim Halt ein anderes Zeichen, als "
                                                  "dort steht: " +
                                                  listed(at);
    note(line, what + ": das Band \u00e4ndert sich, ohne dass die Tabelle es zeigt");
  }

  // A symbol of the input that a state with entries cannot read ends the run there.
  void noteUnreadInput(const StateSet& reached, const std::array<bool, STATE_COUNT>& hasEntries) {
    CharSet input;
    for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
      const uint8_t ch = loaded_.Tape[cell];
      // Leaves out the blank and characters without a slot; checkInput has already reported the
      // latter.
      if (ch != blank() && slotOf(ch) >= 0) input.set(ch);
    }
    std::vector<std::pair<int, std::string>> told;
    for (int q = 0; q < STATE_COUNT; ++q) {
      // A reached state with no entries at all is left to noteDeadEnds, which would otherwise say
      // much the same.
      if (!reached[q] || !hasEntries[q]) continue;
      std::vector<std::string> unread;
      for (int slot : slots_) {
        const uint8_t symbol = loaded_.Alphabet[slot];
        // Asking only for the slot a symbol is read with names a duplicate symbol once, and an
        // entry in its later slot does not count as handling it.
        if (input.test(symbol) && slotOf(symbol) == slot && !live(slot, q)) unread.push_back(quotedSymbol(symbol));
      }
      if (unread.empty()) continue;
      told.emplace_back(q, " hat keinen Eintrag f\u00fcr " + listed(unread) + (unread.size() == 1 ? ", das" : ", die") +
                               (unread.size() == 1 ? " in der Eingabe steht: liest er es"
                                                   : " in der Eingabe stehen: liest er eines") +
                               ", endet der Lauf dort mit fehlendem Eintrag");
    }
    notePerState(told, "fehlende Eintr\u00e4ge f\u00fcr Eingabezeichen");
  }

  int firstEntryLine(int state) const {
    int line = 0;
    for (int slot : slots_) {
      // Takes the smallest line, because one state's entries can come from different rows: a
      // repeated row with fewer groups overwrites only the first slots.
      if (live(slot, state) && (line == 0 || lineOf(slot, state) < line)) line = lineOf(slot, state);
    }
    return line != 0 ? line : 1;
  }

  void noteDeadEnds(const std::array<bool, STATE_COUNT>& hasEntries) {
    std::array<std::vector<std::string>, STATE_COUNT> from;
    std::array<int, STATE_COUNT> line{};
    for (int q = 0; q < STATE_COUNT; ++q) {
      for (int slot : slots_) {
        const int next = loaded_.entry(slot, q).Next;
        // The range test must come before hasEntries[next]: Next can be a number outside the
        // table, and such a target is not collected here.
        if (!live(slot, q) || next >= STATE_COUNT || hasEntries[next]) continue;
        from[next].push_back(entryName(q, loaded_.Alphabet[slot]));
        if (line[next] == 0) line[next] = lineOf(slot, q);
      }
    }
    for (int p = 0; p < STATE_COUNT; ++p) {
      // A state whose row was misread is told missing with that row.
      if (from[p].empty() || toldMissing_.test(static_cast<size_t>(p))) continue;
      // The note stands at an entry that leads to the state, since the empty state may have no row
      // of its own to point at.
      note(line[p], "Zustand " + std::to_string(p) + " hat keine Eintr\u00e4ge, ein Lauf endet dort mit fehlendem " +
                        "Eintrag: " + listed(from[p]) + (from[p].size() == 1 ? " f\u00fchrt" : " f\u00fchren") +
                        " dorthin")
          .state = p;
    }
  }

  // The run ends with the success message only on an entry that keeps state, symbol and cell.
  void noteSuccessLoop(const StateSet& reached) {
    for (int slot : slots_) {
      for (int q = 0; q < STATE_COUNT; ++q) {
        const TableEntry& e = loaded_.entry(slot, q);
        // One reachable entry of this kind settles it, such as state 5 on "1" with 1,05,N; the
        // note below is for a table without any.
        if (reached[q] && live(slot, q) && e.Move == MOVE_NONE && e.Next == q && e.Write == loaded_.Alphabet[slot])
          return;
      }
    }
    note(std::min(4, lineCount()),
         "kein erreichbarer Eintrag schreibt sein Zeichen zur\u00fcck, bleibt mit N stehen und beh\u00e4lt seinen "
         "Zustand: kein Lauf endet mit der Erfolgsmeldung");
  }

  void noteUnheldWrites() {
    // Grouped by the written character, so a symbol missing from the alphabet gives one note
    // listing its entries, however many there are.
    std::map<uint8_t, std::vector<std::string>> by;
    std::map<uint8_t, int> line;
    for (int q = 0; q < STATE_COUNT; ++q) {
      for (int slot : slots_) {
        const uint8_t write = loaded_.entry(slot, q).Write;
        if (!live(slot, q) || held(write)) continue;
        by[write].push_back(entryName(q, loaded_.Alphabet[slot]));
        // Keeps the line of the first such entry, going by state and then by slot.
        if (line.count(write) == 0) line[write] = lineOf(slot, q);
      }
    }
    for (const auto& [write, from] : by) {
      note(line[write], "Write-Zeichen " + quotedSymbol(write) + " steht in keinem Alphabetfeld: " + listed(from) +
                            (from.size() == 1 ? " schreibt es" : " schreiben es"))
          .symbol = write;
    }
  }

  std::string_view bytes_;
  std::vector<std::string> lines_;
  std::vector<LintFinding> findings_;
  MachineStore loaded_;     // what loading the file gives
  std::vector<int> slots_;  // the used slots in order, one for each group of a row
  // Symbol to the slot a step reads it with, taken once from loaded_; slotOf turns NO_SLOT into
  // -1.
  SlotMap readSlots_{};
  bool alphabetLost_ = false;
  std::map<int, std::pair<size_t, int>> misreadAt_;  // line -> its finding and the state it meant
  // States whose absence a misread row's finding already tells; the range warnings and
  // noteDeadEnds pass them over.
  StateSet toldMissing_;
  // Set when a misread number overwrote another state's row. noteTable then drops the notes on
  // reachability, dead ends and the success loop, which would describe a table nobody wrote.
  bool rowReplaced_ = false;
  std::array<int, STATE_COUNT> rowOfState_{};  // the first line that gives each state, 0 for none
  // Filled by position in checkGroups, also for groups that hold no entry. A later row of the same
  // state replaces the line, and 0 means no row reached the entry.
  std::array<std::array<int, STATE_COUNT>, SYMBOL_COUNT> entryLine_{};  // the line that filled each entry
};

}  // namespace

std::vector<LintFinding> lintProgram(std::string_view fileBytes) { return Linter(fileBytes).run(); }

// Needs ascending lines and at least one of them: 3, 4, 5, 9 gives "Zeilen 3 bis 5, 9", and a
// single 7 gives "Zeile 7".
std::string lineRanges(const std::vector<int>& lines) {
  std::string out = lines.size() == 1 ? "Zeile " : "Zeilen ";
  for (size_t i = 0; i < lines.size();) {
    size_t last = i;
    while (last + 1 < lines.size() && lines[last + 1] == lines[last] + 1) ++last;
    if (i > 0) out += ", ";
    out += std::to_string(lines[i]);
    if (last > i) out += " bis " + std::to_string(lines[last]);
    i = last + 1;
  }
  return out;
}

std::string findingText(const LintFinding& f) {
  std::string out = std::to_string(f.line()) + (f.severity == LintSeverity::Warning ? ": Warnung: " : ": Hinweis: ");
  out += f.message;
  // A merged finding starts with its first line and ends with the full list, as in "8: Warnung:
  // ... (Zeilen 8 bis 9)".
  if (f.lines.size() > 1) out += " (" + lineRanges(f.lines) + ")";
  return out;
}

namespace {

struct LintTotals {
  long warnings = 0, notes = 0, files = 0;
};

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Gives plain ASCII for any byte, so a byte that is not valid UTF-8 on its own reaches the JSON as
// an escape like \xE4. A space stays a space here, unlike in the messages, where a visible sign
// stands for it.
std::string symbolText(int symbol) {
  std::string out;
  if (symbol == ' ') return " ";
  appendShown(out, static_cast<uint8_t>(symbol));
  return out;
}

nlohmann::ordered_json findingJson(const LintFinding& f) {
  // Pairs of first and last line, with single lines as a pair of equals: 3, 4, 5, 9 becomes [3,5]
  // and [9,9].
  nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
  for (size_t i = 0; i < f.lines.size();) {
    size_t last = i;
    while (last + 1 < f.lines.size() && f.lines[last + 1] == f.lines[last] + 1) ++last;
    ranges.push_back({f.lines[i], f.lines[last]});
    i = last + 1;
  }
  nlohmann::ordered_json j = {{"line", f.line()},
                              {"lines", ranges},
                              {"severity", f.severity == LintSeverity::Warning ? "warning" : "note"},
                              {"message", f.message}};
  // A fault told for many rows names no single state or symbol.
  if (f.lines.size() > 1) return j;
  if (f.state >= 0) j["state"] = f.state;
  if (f.symbol >= 0) j["symbol"] = symbolText(f.symbol);
  return j;
}

// One file's entry of the JSON report, on one line, so that the report streams.
void writeJsonEntry(std::ostream& out, const nlohmann::ordered_json& entry, bool first) {
  // The comma goes in front of an entry, so nothing has to be known about whether another one
  // follows.
  out << (first ? "\n    " : ",\n    ") << entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void writeText(std::ostream& out, const std::string& path, const std::vector<LintFinding>& findings) {
  const std::string shown = shownText(path);
  for (const LintFinding& f : findings) out << shown << ":" << findingText(f) << "\n";
}

void writeSummary(std::ostream& out, const LintTotals& t, bool json, bool anyEntry) {
  if (json) {
    // Closes the array and the object that runLint opened. Without entries the bracket follows
    // directly, which leaves an empty list on one line.
    out << (anyEntry ? "\n  ],\n" : "],\n") << "  \"warnings\": " << t.warnings << ",\n  \"notes\": " << t.notes
        << ",\n  \"file_count\": " << t.files << "\n}\n";
    return;
  }
  out << counted(t.warnings, "Warnung", "Warnungen") << ", " << counted(t.notes, "Hinweis", "Hinweise") << " in "
      << counted(t.files, "Datei", "Dateien") << "\n";
}

}  // namespace

// An unreadable file does not stop the others, but it decides the exit code: EXIT_USAGE wins over
// findings. Otherwise the result is 1 if there were warnings, or notes under `strict`, and 0 if
// not.
int runLint(const std::vector<std::string>& files, const LintOptions& options, std::ostream& out, std::ostream& err) {
  LintTotals totals;
  bool unreadable = false, firstEntry = true;
  if (options.json) out << "{\n  \"files\": [";
  for (const std::string& file : files) {
    const std::string path = programPath(file);
    std::string error;
    const std::optional<std::string> bytes = programFileBytes(file, error);
    if (!bytes) {
      err << "tmsim: " << shownText(error) << "\n";
      unreadable = true;
      // exchange hands over the old value and clears the flag in one go, so just the first entry
      // written, readable or not, goes without a comma. The error is in the JSON as well as on
      // `err`.
      if (options.json) writeJsonEntry(out, {{"file", path}, {"error", error}}, std::exchange(firstEntry, false));
      continue;
    }
    const std::vector<LintFinding> findings = lintProgram(*bytes);
    const auto notes = std::count_if(findings.begin(), findings.end(),
                                     [](const LintFinding& f) { return f.severity == LintSeverity::Note; });
    const long warnings = static_cast<long>(findings.size()) - notes;
    // Only files that could be read are counted, so the summary's file count can be smaller than
    // the number of files given.
    totals.warnings += warnings, totals.notes += notes, ++totals.files;
    if (!options.json) {
      writeText(out, path, findings);
      continue;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const LintFinding& f : findings) list.push_back(findingJson(f));
    writeJsonEntry(out, {{"file", path}, {"warnings", warnings}, {"notes", notes}, {"findings", list}},
                   std::exchange(firstEntry, false));
  }
  // A run that read no file says only why, on stderr.
  if (options.json || totals.files > 0) writeSummary(out, totals, options.json, !firstEntry);
  // Stands after the last write to `out` and before the exit code is chosen, so it covers the
  // whole report.
  checkWritten(out);
  if (unreadable) return EXIT_USAGE;
  return totals.warnings > 0 || (options.strict && totals.notes > 0) ? 1 : 0;
}

}  // namespace tmsim::course
