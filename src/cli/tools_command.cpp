// tmsim lint, dot and table: what a program file holds, without running it.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/commands.h"
#include "cli/graph.h"
#include "cli/lint.h"
#include "cli/program_input.h"

namespace tmsim::cli {
namespace {

int withProgram(const std::string& file, const std::function<void(const MachineStore&)>& use) {
  auto store = std::make_unique<MachineStore>();
  std::string error;
  if (!loadProgramFile(file, *store, error)) throw InputError{error};
  use(*store);
  return 0;
}

// A command over one program file.
Runner defineOnFile(CLI::App& app, int (*command)(const std::string&, std::ostream&, std::ostream&)) {
  auto file = std::make_shared<std::string>();
  app.add_option("DATEI", *file, "das Programm")->required()->type_name("");
  return [file, command](std::ostream& out, std::ostream& err) { return command(*file, out, err); };
}

}  // namespace

int lintCommand(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  bool warned = false, unreadable = false;
  for (const std::string& file : files) {
    const std::string path = programPath(file);
    std::string error;
    const std::optional<std::string> bytes = readRegularFile(path, error);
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

int dotCommand(const std::string& file, std::ostream& out, std::ostream& /*err*/) {
  return withProgram(file, [&](const MachineStore& store) { out << formatDot(store); });
}

int tableCommand(const std::string& file, std::ostream& out, std::ostream& /*err*/) {
  return withProgram(file, [&](const MachineStore& store) { out << formatTable(store); });
}

Runner defineLint(CLI::App& app) {
  auto files = std::make_shared<std::vector<std::string>>();
  app.add_option("DATEI", *files, "die Programme")->required()->type_name("");
  return [files](std::ostream& out, std::ostream& err) { return lintCommand(*files, out, err); };
}

Runner defineDot(CLI::App& app) { return defineOnFile(app, dotCommand); }
Runner defineTable(CLI::App& app) { return defineOnFile(app, tableCommand); }

}  // namespace tmsim::cli
