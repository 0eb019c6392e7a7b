// Finds what the lenient loader of ".tur" files would silently pass over, cut
// or change, so that a hand-edited program can be checked before it is used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tmsim::cli {

struct LintWarning {
  int line;             // 1-based, as the loader splits lines
  std::string message;  // German, one line, UTF-8
};

// The warnings in line order; none for a file the program wrote itself from a
// program the editor can make with valid settings.
std::vector<LintWarning> lintProgram(std::string_view fileBytes);

}  // namespace tmsim::cli
