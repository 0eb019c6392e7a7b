// tmsim lint, dot and table: what a program file holds, without running it.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/commands.h"
#include "course/graph.h"
#include "course/lint.h"
#include "course/program_input.h"

namespace tmsim::cli {
namespace {

// Prints a program as a graph or a table, or has files checked by runLint. For dot and table,
// defineOnFile binds the file name and returns a Runner that calls the command, which loads the
// store through withProgram and writes the formatted text. A failed load throws InputError before
// any output. Lint loads no store here: it passes its file names on and returns the code of
// runLint.
int withProgram(const std::string& file, const std::function<void(const MachineStore&)>& use) {
  auto store = std::make_unique<MachineStore>();
  std::string error;
  if (!loadProgramFile(file, *store, error)) throw InputError{error};
  use(*store);
  return 0;
}

// A command over one program file.
Runner defineOnFile(CLI::App& app, int (*command)(const std::string&, std::ostream&, std::ostream&)) {
  // Shared with the returned closure, because parsing writes the name only after this function has
  // returned.
  auto file = std::make_shared<std::string>();
  app.add_option("DATEI", *file, "das Programm")->required()->type_name("");
  return [file, command](std::ostream& out, std::ostream& err) { return command(*file, out, err); };
}

}  // namespace

// The options keep references into args, so the caller must keep it alive until parsing is done.
void addLintOptions(CLI::App& lint, LintArgs& args) {
  lint.add_option("DATEI", args.files, "die Programme")->required()->type_name("");
  lint.add_flag("--strict", args.options.strict, "auch Hinweise ergeben Exit-Code 1");
  lint.add_flag("--json", args.options.json, "der Bericht als JSON");
}

int lintCommand(const LintArgs& args, std::ostream& out, std::ostream& err) {
  return runLint(args.files, args.options, out, err);
}

int dotCommand(const std::string& file, std::ostream& out, std::ostream& /*err*/) {
  return withProgram(file, [&](const MachineStore& store) { out << formatDot(store); });
}

int tableCommand(const std::string& file, std::ostream& out, std::ostream& /*err*/) {
  return withProgram(file, [&](const MachineStore& store) { out << formatTable(store); });
}

Runner defineLint(CLI::App& app) {
  auto args = std::make_shared<LintArgs>();
  addLintOptions(app, *args);
  return [args](std::ostream& out, std::ostream& err) { return lintCommand(*args, out, err); };
}

Runner defineDot(CLI::App& app) { return defineOnFile(app, dotCommand); }
Runner defineTable(CLI::App& app) { return defineOnFile(app, tableCommand); }

}  // namespace tmsim::cli
