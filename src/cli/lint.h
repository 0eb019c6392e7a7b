#pragma once
#include <string>
#include <string_view>
#include <vector>
namespace tmsim::cli {
struct LintWarning {
  int line;
  std::string message;
};
std::vector<LintWarning> lintProgram(std::string_view fileBytes);
}  // namespace tmsim::cli
