// Case files for `tmsim check`: one case a line, the input tape, the expected
// tape and, optionally, the expected ending and fields of the case.
//
//   # comment
//   ""        ""                # an empty input, a blank tape afterwards
//   "1011"    "1100"
//   "000"     "000"   missing-entry
//   "1"       "0"     tape-end  margin 0
//   "111"     "1000"  weight 2  hidden
//   "AB"      *       cycle-or-limit    # any tape; a cycle or the step limit
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/headless_run.h"

namespace tmsim::course {

// The ending a case file names for a run that does not end.
inline constexpr std::string_view CYCLE_OR_LIMIT = "cycle-or-limit";

struct Case {
  int line = 0;
  std::string input;     // UTF-8, as typed
  std::string expected;  // UTF-8, the cells from the first to the last non-blank
  bool anyTape = false;  // `*`: the tape does not matter
  RunOutcome outcome = RunOutcome::EndlessLoop;
  bool cycleOrLimit = false;  // a cycle or the step limit: a run that does not end
  std::optional<int> margin;  // blank cells before the input; the command's when not set
  double weight = 1;          // points in a Gradescope report
  bool hidden = false;        // hidden from students in a Gradescope report
};

// The cases of a whole file, or a German message naming the first bad line.
// A UTF-8 byte order mark is passed over; LF, CR LF and CR end a line.
std::optional<std::vector<Case>> parseCases(std::string_view text, std::string& error);
// The same, each case handed to `take` as it is read, so that no list of them is held.
bool parseCases(std::string_view text, std::string& error, const std::function<void(Case&&)>& take);

}  // namespace tmsim::course
