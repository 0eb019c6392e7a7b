// tmsim import and export, and the --format and -v options that let the other
// subcommands read another simulator's FILE.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>

namespace tmsim::cli {

struct FormatOptions {
  std::string file, out, format, to;
  bool force = false;
  bool verbose = false;
};

class FormatCommands {
 public:
  // Registers import and export, and adds --format and -v to the subcommands
  // registered so far.
  explicit FormatCommands(CLI::App& app);
  // Sets up the reading of other formats; runs import or export when one was
  // given, with its exit code in `code`.
  bool dispatch(std::ostream& out, std::ostream& err, int& code) const;

 private:
  std::unique_ptr<FormatOptions> o_ = std::make_unique<FormatOptions>();
  CLI::App* import_ = nullptr;
  CLI::App* export_ = nullptr;
};

int importCommand(const FormatOptions& options, std::ostream& out, std::ostream& err);
int exportCommand(const FormatOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tmsim::cli
