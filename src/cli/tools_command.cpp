// tmsim lint, dot and table: what a program file holds, without running it.
#include "cli/commands.h"
#include "cli/graph.h"
#include "cli/lint.h"
#include "cli/program_input.h"

namespace tmsim::cli {
namespace {

int withProgram(const std::string& file, std::ostream& err, const std::function<void(const MachineStore&)>& use) {
  MachineStore store;
  std::string error;
  if (!loadProgramFile(file, store, error)) {
    err << "tmsim: " << error << "\n";
    return EXIT_USAGE;
  }
  use(store);
  return 0;
}

}  // namespace

int lintCommand(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  bool warned = false, unreadable = false;
  for (const std::string& file : files) {
    const std::string path = programPath(file);
    std::string error;
    const std::optional<std::string> bytes = programFileBytes(file, error);
    if (!bytes) {
      err << "tmsim: " << error << "\n";
      unreadable = true;
      continue;
    }
    for (const LintWarning& w : lintProgram(*bytes)) {
      out << path << ":" << w.line << ": " << w.message << "\n";
      warned = true;
    }
  }
  return unreadable ? EXIT_USAGE : warned ? 1 : 0;
}

int dotCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  return withProgram(file, err, [&](const MachineStore& store) { out << formatDot(store); });
}

int tableCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  return withProgram(file, err, [&](const MachineStore& store) { out << formatTable(store); });
}

}  // namespace tmsim::cli
