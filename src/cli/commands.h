// The subcommands of `tmsim`, each writing to the given streams and returning
// the process's exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "machine/headless_run.h"
#include "machine/store.h"

namespace tmsim::cli {

// Exit codes of `run`, one for each way a run ends.
int exitCodeOf(RunOutcome outcome);
// The line that tells how a run ended: the run screen's message where it has one.
std::string outcomeMessage(const RunResult& result, uint64_t maxSteps);

struct RunOptions {
  std::string file;
  std::optional<std::string> tape;
  std::optional<int> start;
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
  unsigned jobs = 0;  // 0: every core
  uint64_t maxSteps = DEFAULT_MAX_STEPS;
  bool json = false;
};
int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err);

int lintCommand(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);
int dotCommand(const std::string& file, std::ostream& out, std::ostream& err);
int tableCommand(const std::string& file, std::ostream& out, std::ostream& err);

// The whole command line; `startEditor` opens the editor on a loaded store.
using EditorStarter = std::function<int(MachineStore&)>;
int commandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const EditorStarter& startEditor);

}  // namespace tmsim::cli
