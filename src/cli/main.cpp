// The program entry: the editor without arguments, a subcommand with them.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "editor/editor_main.h"

int main(int argc, char** argv) {
  using namespace tmsim;
  if (argc <= 1) {
    MachineStore store;
    resetMachine(store);
    return runEditor(store);
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cli::commandLine(args, std::cout, std::cerr, [](MachineStore& store) { return runEditor(store); });
}
