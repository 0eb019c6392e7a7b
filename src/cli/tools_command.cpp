// tmsim lint, dot and table: what a program file holds, without running it.
#include <CLI/CLI.hpp>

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

void addLintOptions(CLI::App& lint, LintArgs& args) {
  lint.description(
      "Warnt vor allem, was das Laden stillschweigend annimmt oder \u00e4ndert, und weist auf Eintr\u00e4ge "
      "hin, die nie wirken k\u00f6nnen");
  lint.add_option("FILE", args.files, "die Programme")->required()->type_name("");
  lint.add_flag("--strict", args.options.strict, "auch Hinweise ergeben Exit-Code 1");
  lint.add_flag("--json", args.options.json, "der Bericht als JSON");
}

int lintCommand(const LintArgs& args, std::ostream& out, std::ostream& err) {
  return runLint(args.files, args.options, out, err);
}

int dotCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  return withProgram(file, err, [&](const MachineStore& store) { out << formatDot(store); });
}

int tableCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  return withProgram(file, err, [&](const MachineStore& store) { out << formatTable(store); });
}

}  // namespace tmsim::cli
