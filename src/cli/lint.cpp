/*
 * Checks the bytes of a program file and warns, line by line, where loading would change, skip or
 * miss something. The constructor splits the bytes into lines; run then checks the alphabet, the
 * start position, the input and the table rows in that order, because later checks use what
 * earlier ones stored. Missing states and text after the end come last, once each row has been
 * seen. Values go through the same convertNumber and narrowing casts as in loading, so a message
 * can name the number that results.
 */
#include "cli/lint.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "cli/glyphs.h"
#include "console/textfile.h"
#include "machine/program_file.h"
#include "machine/store.h"

namespace tmsim::cli {
namespace {

constexpr int ROW_LINE = 6;  // the line of state 0 in a written file
constexpr int LAST_LINE = ROW_LINE + STATE_COUNT - 1;

// Strips spaces only; a tab counts as text.
std::string_view trim(std::string_view text) {
  const size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

bool isBlank(std::string_view text) { return trim(text).empty(); }

// What a reader of the file takes for a number; convertNumber gives 0 for the rest.
bool isNumber(std::string_view text) {
  // Accepts an optional sign, then decimal digits, or `$` and hexadecimal digits: "+7" and "-$1F"
  // pass, while "1F", "$" and the empty text do not.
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

// Going through textGlyphs turns control bytes of the file into visible characters in the message.
std::string quoted(std::string_view text) { return "\"" + textGlyphs(text) + "\""; }
std::string quotedSymbol(uint8_t symbol) { return "\"" + symbolGlyph(symbol) + "\""; }

// Gives "Zustand 3 fehlt" for 3 to 3 and a plural with both ends for 3 to 5.
std::string stateRange(int first, int last) {
  if (first == last) return "Zustand " + std::to_string(first) + " fehlt";
  return "Zust\u00e4nde " + std::to_string(first) + " bis " + std::to_string(last) + " fehlen";
}

// Holds the state of one check: the lines, the alphabet, the start position and the first row of
// each state, filled in as run proceeds. It keeps a view of the bytes, so the caller's buffer must
// outlive it.
class Linter {
 public:
  explicit Linter(std::string_view bytes) : bytes_(bytes) {
    TextFileReader reader(bytes);
    std::string line;
    while (reader.readLine(line)) lines_.push_back(line);
  }

  std::vector<LintWarning> run() {
    // An empty file gets this one warning instead of a list of everything it lacks.
    if (lines_.empty()) {
      warn(1, "Datei ist leer");
    } else {
      for (int n = 1; n <= lineCount(); ++n) {
        if (lines_[static_cast<size_t>(n - 1)].size() >= TextFileReader::MAX_LINE) {
          warn(n, "Zeile ist zu lang, ihr Rest wird \u00fcbergangen");
        }
      }
      // The order matters: checkInput needs the alphabet and `start_`, and the table checks need
      // the alphabet.
      checkAlphabet(lines_[0]);
      if (lineCount() >= 2) checkStart(lines_[1]);
      if (lineCount() >= 3) checkInput(lines_[2]);
      for (int n = 4; n <= lineCount(); ++n) checkTableLine(n, lines_[static_cast<size_t>(n - 1)]);
      // Needs the rows recorded by checkTableLine, so it runs after the loop.
      checkMissingStates();
      checkAfterEnd();
    }
    // Missing states are found late but may belong to early lines. The stable sort puts them in
    // place and keeps warnings of one line in the order the checks made them.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const LintWarning& a, const LintWarning& b) { return a.line < b.line; });
    // Moves the warnings out, so run is meant to be called once per Linter.
    return std::move(warnings_);
  }

 private:
  int lineCount() const { return static_cast<int>(lines_.size()); }
  void warn(int line, std::string message) { warnings_.push_back({line, std::move(message)}); }

  uint8_t blank() const { return alphabet_[0]; }
  // A cell or a Write may hold the tape's blank or a symbol of a used slot.
  bool held(uint8_t ch) const {
    // Tested first because slot 0 may itself hold NO_SYMBOL, which is then the blank and allowed.
    if (ch == blank()) return true;
    return ch != NO_SYMBOL && std::find(alphabet_.begin(), alphabet_.end(), ch) != alphabet_.end();
  }
  int usedSlots() const {
    return static_cast<int>(
        std::count_if(alphabet_.begin(), alphabet_.end(), [](uint8_t s) { return s != NO_SYMBOL; }));
  }

  // The text between the first two double quotes, or a warning naming `what`.
  bool between(int n, const std::string& line, const char* what, std::string_view& inner, size_t& close) {
    // `inner` is a view into `line` and `close` the index of the second quote. For `A "xyz"` the
    // quotes are at 2 and 6, so three characters from index 3 are taken. On failure the caller
    // gives up on the line.
    const size_t open = line.find('"');
    close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) {
      warn(n, std::string(what) +
                  (open == std::string::npos ? ": Anf\u00fchrungszeichen fehlen"
                                             : ": schlie\u00dfendes Anf\u00fchrungszeichen fehlt") +
                  ", die Zeile wird \u00fcbergangen");
      return false;
    }
    inner = std::string_view(line).substr(open + 1, close - open - 1);
    return true;
  }

  void checkAlphabet(const std::string& line) {
    std::string_view symbols;
    size_t close = 0;
    if (!between(1, line, "Alphabet", symbols, close)) return;
    if (!isBlank(std::string_view(line).substr(close + 1))) warn(1, "Text nach dem Alphabet");
    if (symbols.size() > SYMBOL_COUNT) {
      warn(1, "Alphabet hat " + std::to_string(symbols.size()) + " Zeichen, geladen werden nur " +
                  std::to_string(SYMBOL_COUNT));
      // Cut to the slot count before the loop, which writes alphabet_ at each index.
      symbols = symbols.substr(0, SYMBOL_COUNT);
    }
    // `reported` limits the repeat warning to one per symbol: in "aaba" the second a warns and the
    // third does not.
    CharSet seen, reported;
    for (size_t slot = 0; slot < symbols.size(); ++slot) {
      const auto symbol = static_cast<uint8_t>(symbols[slot]);
      alphabet_[slot] = symbol;
      // The slot was stored to keep positions right, but an empty slot is no symbol and may occur
      // repeatedly.
      if (symbol == NO_SYMBOL) continue;
      if (!symbolChars().test(symbol))
        warn(1, "Symbol " + quotedSymbol(symbol) + " ist kein zul\u00e4ssiges Alphabetzeichen");
      if (seen.test(symbol) && !reported.test(symbol)) {
        warn(1, "Symbol " + quotedSymbol(symbol) + " steht mehrfach im Alphabet");
        reported.set(symbol);
      }
      seen.set(symbol);
    }
  }

  void checkStart(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      warn(2, "Stelle: \"=\" fehlt, die Startposition bleibt 0");
      return;
    }
    const std::string_view text = std::string_view(line).substr(eq + 1);
    // Keeps the low 16 bits and reads them as signed: a value of 70000 becomes 4464, and 40000
    // becomes -25536.
    start_ = static_cast<int16_t>(static_cast<uint16_t>(convertNumber(text)));
    const std::string_view number = trim(text);
    if (!isNumber(number)) {
      warn(2, "Stelle " + quoted(number) + " ist keine Zahl und wird zu " + std::to_string(start_));
    } else if (convertNumber(number) != start_) {
      // The text is a number but does not fit, so the message shows what is left of it.
      warn(2, "Stelle " + std::string(number) + " wird beim Laden zu " + std::to_string(start_));
    }
    // Checked on the narrowed value and apart from the tests above, so one line can get both
    // warnings.
    if (!TapeCells::holds(start_)) {
      warn(2,
           "Startposition " + std::to_string(start_) + " liegt au\u00dferhalb von 1 bis " + std::to_string(TAPE_CELLS));
    }
  }

  void checkInput(const std::string& line) {
    std::string_view input;
    size_t close = 0;
    if (!between(3, line, "Eingabe", input, close)) return;
    if (!isBlank(std::string_view(line).substr(close + 1))) warn(3, "Text nach der Eingabe");
    CharSet reported;
    size_t dropped = 0;
    for (size_t n = 0; n < input.size(); ++n) {
      // Character n lies in cell start_ + n; the sum is formed as long, so it cannot wrap like an
      // int16_t.
      const long cell = start_ + static_cast<long>(n);
      if (cell > TAPE_CELLS) {
        // Everything from here on is past the tape. With 1000 cells, start 998 and five
        // characters, n is 3 at cell 1001 and two characters are dropped.
        dropped = input.size() - n;
        break;
      }
      const auto ch = static_cast<uint8_t>(input[n]);
      // Characters before cell 1 are passed over without a warning of their own, and each unknown
      // character is reported only once.
      if (cell < 1 || held(ch) || reported.test(ch)) continue;
      warn(3, "Eingabezeichen " + quotedSymbol(ch) + " in Zelle " + std::to_string(cell) +
                  " steht in keinem Alphabetfeld");
      reported.set(ch);
    }
    if (dropped > 0) {
      warn(3, "Eingabe reicht \u00fcber Zelle " + std::to_string(TAPE_CELLS) + " hinaus, " + std::to_string(dropped) +
                  " Zeichen werden \u00fcbergangen");
    }
  }

  // The used symbols in slot order, with empty slots left out, for comparison with the header
  // line.
  std::string expectedHeader() const {
    std::string symbols;
    for (uint8_t s : alphabet_) {
      if (s != NO_SYMBOL) symbols += static_cast<char>(s);
    }
    return symbols;
  }

  // The symbols the header names, each written as a double quote, the symbol, a double quote.
  static bool headerSymbols(const std::string& line, std::string& symbols) {
    // Steps three characters at a time, so a symbol that is itself a double quote is not taken for
    // an opening one. On a malformed entry the symbols found so far stay in `symbols` for the
    // message.
    for (size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 3)) {
      if (at + 2 >= line.size() || line[at + 2] != '"') return false;
      symbols += line[at + 1];
    }
    return true;
  }

  void checkTableLine(int n, const std::string& line) {
    // A parenthesis marks a row with groups, so such a line is checked as a row even outside the
    // expected range.
    const bool groups = line.find('(') != std::string::npos;
    if (n == 4 && line != "Tabelle") warn(n, "Zeile \"Tabelle\" erwartet");
    if (n == 5) {
      std::string symbols;
      if (groups) {
        warn(n, "Kopfzeile mit den Symbolen erwartet");
      } else if (!headerSymbols(line, symbols) || symbols != expectedHeader()) {
        warn(n, "Kopfzeile nennt " + quoted(symbols) + ", das Alphabet hat " + quoted(expectedHeader()));
      }
    }
    if (n >= ROW_LINE && n <= LAST_LINE && isBlank(line)) {
      warn(n, "leere Zeile statt einer Zustandszeile");
      // No state is recorded for a blank line, so checkMissingStates can still report the gap.
      return;
    }
    if (groups || (n >= ROW_LINE && n <= LAST_LINE)) checkRow(n, line);
  }

  void checkRow(int n, const std::string& line) {
    // Only the first two characters give the state, while `number` below is all the text before
    // the first parenthesis. In "123(" the state is 12 and the warning says that 123 becomes 12.
    const auto state = static_cast<uint8_t>(convertNumber(std::string_view(line).substr(0, 2)));
    const std::string_view number = trim(std::string_view(line).substr(0, line.find('(')));
    const std::string skipped = state >= STATE_COUNT ? ", die Zeile wird \u00fcbergangen" : "";
    if (!isNumber(number)) {
      warn(n, "Zustandsnummer " + quoted(number) + " ist keine Zahl und wird zu " + std::to_string(state) + skipped);
    } else if (convertNumber(number) != state) {
      warn(n, "Zustandsnummer " + std::string(number) + " wird beim Laden zu " + std::to_string(state) + skipped);
    }
    if (state < STATE_COUNT) {
      int& first = rowOfState_[state];
      // The first row of a state is remembered and later ones are reported against it; their
      // groups are checked all the same.
      if (first != 0) warn(n, "Zustand " + std::to_string(state) + " steht schon in Zeile " + std::to_string(first));
      if (first == 0) first = n;
    }
    checkGroups(n, line);
  }

  // Walks the groups exactly as the loader finds them.
  void checkGroups(int n, const std::string& line) {
    // Groups belong to used slots only, so empty slots in the alphabet do not call for one.
    const int slots = usedSlots();
    size_t at = line.find('(');
    int group = 0;
    if (at == std::string::npos) {  // the state number took the whole line
      if (slots > 0) warn(n, "keine Gruppen, die " + std::to_string(slots) + " Eintr\u00e4ge bleiben leer");
      return;
    }
    // `at` is where the previous group ended, and `group` counts the complete groups. A break in
    // the structure leaves through stopRow, which skips the checks after the loop.
    for (;; ++group) {
      const size_t open = line.find('(', at);
      if (open == std::string::npos) break;
      const std::string label = " (Gruppe " + std::to_string(group + 1) + ")";
      if (!isBlank(std::string_view(line).substr(at, open - at)))
        warn(n, "Text vor Gruppe " + std::to_string(group + 1));
      const size_t quote = line.find('"', open);
      if (quote == std::string::npos || quote + 1 >= line.size())
        return stopRow(n, "Anf\u00fchrungszeichen fehlt" + label);
      // The written symbol is whatever follows the quote, even a comma or another quote, so the
      // search for the comma starts one character later.
      const size_t write = quote + 1;
      const size_t comma = line.find(',', write + 1);
      if (comma == std::string::npos) return stopRow(n, "Komma fehlt" + label);
      const size_t next = comma + 1;
      // Starts after the first character of the next state, which is therefore never taken for the
      // separator.
      const size_t comma2 = line.find(',', next + 1);
      if (comma2 == std::string::npos || comma2 + 1 >= line.size())
        return stopRow(n, "zweites Komma oder Bewegung fehlt" + label);
      const size_t move = comma2 + 1;

      checkNext(n, std::string_view(line).substr(next, 2), std::string_view(line).substr(next, comma2 - next), label);
      const auto moveChar = static_cast<uint8_t>(line[move]);
      if (moveChar != MOVE_LEFT && moveChar != MOVE_RIGHT && moveChar != MOVE_NONE && moveChar != NO_ENTRY) {
        warn(n, "Bewegung " + quotedSymbol(moveChar) + " ist nicht L, R, N oder -" + label);
      }
      // Equality rather than >= gives one warning at the first surplus group, not one for each.
      if (group == slots) {
        warn(n, "Gruppe " + std::to_string(group + 1) + " hat kein Alphabetfeld, das Alphabet hat " +
                    std::to_string(slots) + " Symbole");
      }
      const auto writeChar = static_cast<uint8_t>(line[write]);
      // An entry whose move is NO_ENTRY is empty, so its write symbol does not matter.
      if (group < slots && moveChar != NO_ENTRY && !held(writeChar)) {
        warn(n, "Write-Symbol " + quotedSymbol(writeChar) + " steht in keinem Alphabetfeld" + label);
      }
      const bool closed = move + 1 < line.size() && line[move + 1] == ')';
      // In `("1",05,R)` the quote is at 1, the symbol at 2, the commas at 4 and 7, the move at 8
      // and the parenthesis at 9, so the next group is sought from 10. Other spacing may still be
      // readable but is reported.
      if (quote != open + 1 || line[write + 1] != '"' || comma != write + 2 || !closed) {
        warn(n, "Gruppe " + std::to_string(group + 1) + " hat nicht die Form (\"W\",NN,M)");
      }
      at = closed ? move + 2 : move + 1;
    }
    if (!isBlank(std::string_view(line).substr(at))) warn(n, "Text nach der letzten Gruppe");
    if (group < slots) {
      warn(n, "nur " + std::to_string(group) + " von " + std::to_string(slots) +
                  " Gruppen, die \u00fcbrigen Eintr\u00e4ge bleiben leer");
    }
  }

  void stopRow(int n, const std::string& what) { warn(n, what + ", der Rest der Zeile wird \u00fcbergangen"); }

  // The loader reads the two characters after the comma, even when the second is the next comma.
  void checkNext(int n, std::string_view read, std::string_view field, const std::string& label) {
    // `read` is what gets converted and `field` is what a person sees. For "123" the two
    // characters "12" are converted, and the warning says that 123 becomes 12.
    const auto loaded = static_cast<uint8_t>(convertNumber(read));
    const std::string_view number = trim(field);
    if (!isNumber(number)) {
      warn(n, "Folgezustand " + quoted(number) + " ist keine Zahl und wird zu " + std::to_string(loaded) + label);
    } else if (convertNumber(number) != loaded) {
      warn(n, "Folgezustand " + std::string(number) + " wird beim Laden zu " + std::to_string(loaded) + label);
    }
  }

  // A gap is named where the writer would have put its first row.
  void checkMissingStates() {
    if (lineCount() < LAST_LINE) {
      warn(lineCount() + 1, "Datei endet nach Zeile " + std::to_string(lineCount()) + ", erwartet sind " +
                                std::to_string(LAST_LINE) + " Zeilen");
    }
    for (int q = 0; q < STATE_COUNT; ++q) {
      if (rowOfState_[static_cast<size_t>(q)] != 0) continue;
      // Neighbouring missing states are joined into one warning, and `q` then jumps to the end of
      // the run.
      int last = q;
      while (last + 1 < STATE_COUNT && rowOfState_[static_cast<size_t>(last + 1)] == 0) ++last;
      warn(std::min(ROW_LINE + q, lineCount() + 1), stateRange(q, last));
      q = last;
    }
  }

  void checkAfterEnd() {
    if (lineCount() > LAST_LINE) warn(LAST_LINE + 1, "Text nach der letzten Zustandszeile");
    // Searched in the raw bytes, since the text behind the marker does not appear in `lines_`. A
    // marker that is the very last byte is normal.
    const size_t eof = bytes_.find('\x1a');
    if (eof == std::string_view::npos || eof + 1 == bytes_.size()) return;
    // Ctrl-Z ends the file; it stands on the line it ends, or on a line of its own.
    TextFileReader reader(bytes_.substr(0, eof));
    std::string line;
    int before = 0;
    while (reader.readLine(line)) ++before;
    const bool ownLine = eof == 0 || bytes_[eof - 1] == '\r' || bytes_[eof - 1] == '\n';
    warn(ownLine ? before + 1 : before, "Text nach Strg-Z wird nicht gelesen");
  }

  std::string_view bytes_;
  std::vector<std::string> lines_;
  std::vector<LintWarning> warnings_;
  // Filled with NO_SYMBOL so that slots beyond a short or unreadable alphabet count as unused.
  std::array<uint8_t, SYMBOL_COUNT> alphabet_ = [] {
    std::array<uint8_t, SYMBOL_COUNT> a{};
    a.fill(NO_SYMBOL);
    return a;
  }();
  int16_t start_ = 0;
  std::array<int, STATE_COUNT> rowOfState_{};  // the first line that gives each state, 0 for none
};

}  // namespace

// The Linter is a temporary that lives until the warnings have been returned by value, so nothing
// keeps a view of `fileBytes` afterwards.
std::vector<LintWarning> lintProgram(std::string_view fileBytes) { return Linter(fileBytes).run(); }

}  // namespace tmsim::cli
