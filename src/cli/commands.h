// The subcommands of `tmsim`: a table of entries, each with its name, its line
// in the help, and a function that defines its options and returns what runs
// once they are parsed. A new command is one entry in `subcommands()`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lint.h"
#include "cli/reports.h"
#include "machine/headless_run.h"
#include "machine/store.h"

namespace CLI {
class App;
}

namespace tmsim::cli {

// Runs a parsed command: the process's exit code.
using Runner = std::function<int(std::ostream& out, std::ostream& err)>;

struct Subcommand {
  std::string_view name;
  std::string_view help;
  std::function<Runner(CLI::App& app)> define;
};
const std::vector<Subcommand>& subcommands();

Runner defineRun(CLI::App& app);
Runner defineCheck(CLI::App& app);
Runner defineLint(CLI::App& app);
Runner defineDot(CLI::App& app);
Runner defineTable(CLI::App& app);

// Exit codes of `run`, one for each way a run ends.
int exitCodeOf(RunOutcome outcome);
// The line that tells how a run ended: the run screen's message where it has one.
std::string outcomeMessage(const RunResult& result, uint64_t maxSteps);

struct RunOptions {
  std::string file;
  std::optional<std::string> tape;
  std::optional<int> start;
  int margin = 0;
  uint64_t maxSteps = DEFAULT_MAX_STEPS;
  EngineChoice engine = EngineChoice::Auto;
  bool trace = false;
  bool json = false;
};
int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

struct CheckOptions {
  std::vector<std::string> files;
  std::optional<std::string> cases;
  std::optional<std::string> against;
  std::optional<std::string> inputs;
  int upTo = 6;
  int margin = 100;
  size_t show = 5;
  unsigned jobs = 0;  // 0: every core the load leaves idle
  uint64_t maxSteps = DEFAULT_MAX_STEPS;
  ReportFormat format = ReportFormat::Text;
};
int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err);

struct LintArgs {
  std::vector<std::string> files;
  LintOptions options;
};
void addLintOptions(CLI::App& lint, LintArgs& args);
int lintCommand(const LintArgs& args, std::ostream& out, std::ostream& err);
int dotCommand(const std::string& file, std::ostream& out, std::ostream& err);
int tableCommand(const std::string& file, std::ostream& out, std::ostream& err);

// The whole command line; `startEditor` opens the editor on a loaded store.
// Every failure is a German message and an exit code, never an exception.
using EditorStarter = std::function<int(MachineStore&)>;
int commandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const EditorStarter& startEditor);

}  // namespace tmsim::cli
