/*
 * Turns the text of a case file into a list of cases and gives up at the first bad line, with its
 * number in the message. The text is cut into lines, and a cursor moves over each one: two quoted
 * tapes, then perhaps an ending, then nothing but a comment. The lines are views into the caller's
 * text, while a finished case owns copies of its tapes. A text without cases gives an empty list,
 * not an error.
 */
#include "cli/case_file.h"

namespace tmsim::cli {
namespace {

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
    // There is no escape: the next quote closes the tape, so a tape cannot hold one, while a #
    // inside it is an ordinary character.
    const size_t close = line_.find('"', at_ + 1);
    if (close == std::string_view::npos) {
      error = "schließendes Anführungszeichen fehlt";
      return false;
    }
    out = std::string(line_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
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

bool parseLine(std::string_view line, Case& c, std::string& error) {
  LineParser p(line);
  if (!p.quoted(c.input, error) || !p.quoted(c.expected, error)) return false;
  // Without a third field c.outcome keeps the default of Case, EndlessLoop.
  if (p.atEnd()) return true;
  const std::string_view word = p.word();
  if (!outcomeFromWord(word, c.outcome)) {
    error = "unbekanntes Ende \"" + std::string(word) +
            "\" (erlaubt: endless-loop, missing-entry, tape-end, cycle, step-limit)";
    return false;
  }
  if (!p.atEnd()) {
    error = "Text nach dem Ende des Falls";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<Case>> parseCases(std::string_view text, std::string& error) {
  std::vector<Case> cases;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (LineParser(line).atEnd()) continue;
    Case c;
    c.line = number;
    std::string why;
    if (!parseLine(line, c, why)) {
      error = "Zeile " + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace tmsim::cli
