/*
 * Reads case files a line at a time and hands on each finished Case, stopping at the first bad
 * line. nextLine cuts a line off the text, LineParser takes the tapes and words from it, and
 * parseLine refuses repeated fields before parseField stores them. The overload that returns a
 * vector wraps the one with the callback, so both accept the same files.
 */
#include "course/case_file.h"

#include <algorithm>
#include <charconv>

#include "course/program_input.h"

namespace tmsim::course {
namespace {

// A cursor over one line: the reading methods skip blanks first, then move at_ past what they
// took. It holds only a view, and word returns one, so the line's text must outlive both.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : line_(line) {}

  void skipBlanks() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
  }
  // At the end, or at a comment that runs to it.
  bool atEnd() {
    skipBlanks();
    return at_ >= line_.size() || line_[at_] == '#';
  }
  bool quoted(std::string& out, std::string& error) {
    skipBlanks();
    if (at_ >= line_.size() || line_[at_] != '"') {
      error = "Anführungszeichen erwartet";
      return false;
    }
    // A quote has no escape, so a tape cannot contain one; a # between the quotes belongs to the
    // tape.
    const size_t close = line_.find('"', at_ + 1);
    if (close == std::string_view::npos) {
      error = "schließendes Anführungszeichen fehlt";
      return false;
    }
    out = std::string(line_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
    return true;
  }
  // A lone `*` where a quoted tape may stand.
  bool star() {
    skipBlanks();
    if (at_ >= line_.size() || line_[at_] != '*') return false;
    // In *x the star is not taken, and quoted then reports the missing quotation mark.
    if (at_ + 1 < line_.size() && line_[at_ + 1] != ' ' && line_[at_ + 1] != '\t' && line_[at_ + 1] != '#')
      return false;
    ++at_;
    return true;
  }
  std::string_view word() {
    skipBlanks();
    const size_t from = at_;
    while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t' && line_[at_] != '#') ++at_;
    return line_.substr(from, at_ - from);
  }

 private:
  std::string_view line_;
  size_t at_ = 0;
};

// A number for a field of a case line, within [low, high].
template <typename T>
bool fieldNumber(std::string_view word, T low, T high, T& value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The range test also refuses the nan and inf that from_chars accepts for a double.
  return ec == std::errc{} && end == word.data() + word.size() && value >= low && value <= high;
}

// One of the optional fields after the two tapes.
bool parseField(LineParser& p, std::string_view word, Case& c, std::string& error) {
  if (outcomeFromWord(word, c.outcome)) return true;
  if (word == CYCLE_OR_LIMIT) {
    c.cycleOrLimit = true;
    return true;
  }
  if (word == "hidden") {
    c.hidden = true;
    return true;
  }
  if (word == "margin") {
    int margin = 0;
    // The number is the line's next word; at the end of the line that word is empty, and
    // from_chars fails on it.
    if (!fieldNumber(p.word(), 0, MAX_MARGIN, margin)) {
      error = "margin braucht eine Zahl von 0 bis " + std::to_string(MAX_MARGIN);
      return false;
    }
    c.margin = margin;
    return true;
  }
  if (word == "weight") {
    if (!fieldNumber(p.word(), 0.0, 1e6, c.weight)) {
      error = "weight braucht eine Zahl von 0 bis 1000000";
      return false;
    }
    return true;
  }
  error = "unbekanntes Feld \"" + std::string(word) +
          "\" (erlaubt: endless-loop, missing-entry, tape-end, cycle, step-limit, cycle-or-limit, margin M, weight W, "
          "hidden)";
  return false;
}

// A field given twice is a slip of the teacher's; which one was meant is not ours to guess.
bool parseLine(std::string_view line, Case& c, std::string& error) {
  LineParser p(line);
  if (!p.quoted(c.input, error)) return false;
  c.anyTape = p.star();
  if (!c.anyTape && !p.quoted(c.expected, error)) return false;
  std::vector<std::string_view> given;
  while (!p.atEnd()) {
    const std::string_view word = p.word();
    RunOutcome ending{};
    const bool isEnding = outcomeFromWord(word, ending) || word == CYCLE_OR_LIMIT;
    // Endings share one name in the list, so tape-end followed by cycle-or-limit is refused just
    // as a second margin is.
    const std::string_view field = isEnding ? "das erwartete Ende" : word;
    if (std::find(given.begin(), given.end(), field) != given.end()) {
      error = std::string(field) + " steht zweimal in der Zeile";
      return false;
    }
    given.push_back(field);
    if (!parseField(p, word, c, error)) return false;
  }
  return true;
}

// The next line and what follows it; LF, CR LF and a lone CR end a line.
std::string_view nextLine(std::string_view& text) {
  const size_t end = text.find_first_of("\r\n");
  const std::string_view line = text.substr(0, end);
  if (end == std::string_view::npos) {
    text = {};
  } else {
    // CR LF must go as one, or an empty line would follow each line and the numbers in messages
    // would be wrong.
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return line;
}

}  // namespace

bool parseCases(std::string_view text, std::string& error, const std::function<void(Case&&)>& take) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (int number = 1; !text.empty(); ++number) {
    const std::string_view line = nextLine(text);
    // Blank and comment lines give no case but still count in number.
    if (LineParser(line).atEnd()) continue;
    Case c;
    c.line = number;
    std::string why;
    if (!parseLine(line, c, why)) {
      error = "Zeile " + std::to_string(number) + ": " + why;
      return false;
    }
    // Cases before a bad line have already been handed on when false is returned.
    take(std::move(c));
  }
  return true;
}

std::optional<std::vector<Case>> parseCases(std::string_view text, std::string& error) {
  std::vector<Case> cases;
  if (!parseCases(text, error, [&](Case&& c) { cases.push_back(std::move(c)); })) return std::nullopt;
  return cases;
}

}  // namespace tmsim::course
