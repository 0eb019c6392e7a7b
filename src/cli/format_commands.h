// tmsim import and export, and the --format and -v options that let the other
// subcommands read another simulator's FILE.
#pragma once

#include <ostream>
#include <string>

#include "cli/commands.h"

namespace tmsim::cli {

struct FormatOptions {
  std::string file, out, format, to;
  std::string startState, symbols, line;
  bool force = false;
  bool verbose = false;
  bool names = false;  // import: save NAME.tur.names beside the program
  bool plain = false;  // export: YAML without turingmachine.io's document
};

Runner defineImport(CLI::App& app);
Runner defineExport(CLI::App& app);
// A subcommand that reads program files, given --format and -v: its FILEs may
// be another simulator's.
std::function<Runner(CLI::App&)> readingOtherFormats(Runner (*define)(CLI::App&));

int importCommand(const FormatOptions& options, std::ostream& out, std::ostream& err);
int exportCommand(const FormatOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tmsim::cli
