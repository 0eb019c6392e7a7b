// The program entry: the editor without arguments, a subcommand with them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "course/program_input.h"
#include "editor/editor_main.h"

int main(int argc, char** argv) {
  using namespace tmsim;
  if (argc <= 1) {
    MachineStore store;
    resetMachine(store);
    return runEditor(store);
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  cli::setExplorerStarter(
      [](const MachineStore& program, uint64_t maxSteps) { return runExplorer(program, maxSteps); });
  int code = cli::commandLine(args, std::cout, std::cerr, [](MachineStore& store) { return runEditor(store); });
  // What is still buffered is part of the answer: a lost tail is a failure too.
  // A failure commandLine saw is already reported.
  const bool reported = !std::cout;
  errno = 0;
  const bool flushed = static_cast<bool>(std::cout.flush()) && std::fflush(stdout) == 0;
  if ((!flushed || std::ferror(stdout) || std::fclose(stdout) != 0) && !reported) {
    std::cerr << "tmsim: Die Ausgabe konnte nicht geschrieben werden";
    if (errno != 0) std::cerr << " (" << std::strerror(errno) << ")";
    std::cerr << "\n";
    code = cli::EXIT_USAGE;
  }
  return code;
}
