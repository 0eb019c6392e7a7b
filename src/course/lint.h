// Finds what the lenient loader of ".tur" files would silently pass over, cut
// or change, and what in the loaded table can never work, so that a
// hand-edited program can be checked before it is used.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tmsim::course {

enum class LintSeverity {
  Warning,  // the loader passes over, cuts or changes something
  Note,     // the program loads as written, but part of it can never work
};

// The value the loader stores for a finding, so that a test can load the file
// and compare.
enum class LoadedField {
  None,
  StartPosition,  // the start position
  UsedSlots,      // the number of slots that hold a symbol
  Next,           // Next of the entry at `state` and `slot`
  Move,           // Move of that entry
};

struct LintFinding {
  std::vector<int> lines;  // 1-based, as the loader splits lines; one fault may touch many
  LintSeverity severity = LintSeverity::Warning;
  std::string message;  // German, one line, UTF-8; bytes outside printable ASCII as \xNN
  int state = -1;       // the state it names, -1 for none
  int symbol = -1;      // the symbol byte it names, -1 for none
  LoadedField loaded = LoadedField::None;
  long value = 0;
  int slot = -1;  // for Next and Move: the slot of the entry, which a duplicate symbol leaves ambiguous

  int line() const { return lines.front(); }
};

// The findings in line order, each fault once; no warning for a file the program
// wrote itself from a program the editor can make with valid settings.
std::vector<LintFinding> lintProgram(std::string_view fileBytes);

// "Zeilen 6 bis 9, 12" for the lines of a finding that touches more than one.
std::string lineRanges(const std::vector<int>& lines);

// "6: Warnung: ..." as lint prints it after the file name.
std::string findingText(const LintFinding& finding);

struct LintOptions {
  bool strict = false;  // notes fail too
  bool json = false;
};

// Lints each file in turn and gives the exit code: 0 clean, 1 warnings (or notes
// with `strict`), 2 when a file could not be read or the report not written.
int runLint(const std::vector<std::string>& files, const LintOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tmsim::course
