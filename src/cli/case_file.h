// Case files for `tmsim check`: one case a line, the input tape, the expected
// tape and, optionally, the expected ending.
//
//   # comment
//   ""        ""                # an empty input, a blank tape afterwards
//   "1011"    "1100"
//   "000"     "000"   missing-entry
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/headless_run.h"

namespace tmsim::cli {

struct Case {
  int line = 0;
  std::string input;     // UTF-8, as typed
  std::string expected;  // UTF-8, the cells from the first to the last non-blank
  RunOutcome outcome = RunOutcome::EndlessLoop;
};

// The cases of a whole file, or a German message naming the first bad line.
std::optional<std::vector<Case>> parseCases(std::string_view text, std::string& error);

}  // namespace tmsim::cli
