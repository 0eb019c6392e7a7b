#include "cli/lint.h"
namespace tmsim::cli {
std::vector<LintWarning> lintProgram(std::string_view) { return {}; }
}  // namespace tmsim::cli
