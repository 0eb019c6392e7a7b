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

#include "course/lint.h"
#include "course/reports.h"
#include "machine/headless_run.h"
#include "machine/store.h"

namespace CLI {
class App;
}

namespace tmsim::cli {

// The command line is the course layer's front: its names are ours.
using namespace tmsim::course;

// A command-line error: a one-line German message, exit code 2.
struct UsageError {
  std::string message;
};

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
Runner defineExplore(CLI::App& app);

// `tmsim explore` shows the explorer on the loaded program from its start
// position, through what the program's main sets here.
using ExplorerStarter = std::function<int(const MachineStore& program, uint64_t maxSteps)>;
void setExplorerStarter(ExplorerStarter start);

Runner defineSimilar(CLI::App& app);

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
  std::optional<std::string> spacetime;  // the picture's file, .png or .svg
  int height = 2000;
};
int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

struct CheckOptions {
  std::vector<std::string> files;
  std::optional<std::string> cases;
  std::optional<std::string> against;
  std::optional<std::string> inputs;
  std::optional<int> upTo;        // none: as long as the budgets allow
  std::vector<std::string> skip;  // endings whose words are left out
  bool semiDecider = false;
  bool lengthsScore = false;
  int margin = CHECK_MARGIN;
  size_t show = 5;
  unsigned jobs = 0;  // 0: every core the load leaves idle
  uint64_t maxSteps = DEFAULT_MAX_STEPS;
  ReportFormat format = ReportFormat::Text;
  bool coverage = false;
  bool summary = false;
  bool header = true;
  int maxStates = -1;
  size_t shard = 1, shards = 1;         // --shard I/N
  std::optional<std::string> feedback;  // a folder for one text per file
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
