// The program entry: the editor without arguments, a subcommand with them.
#include <exception>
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
  try {
    return cli::commandLine(args, std::cout, std::cerr, [](MachineStore& store) { return runEditor(store); });
  } catch (const std::exception& e) {
    // Nothing should get here; if it does, a message rather than an abort.
    std::cerr << "tmsim: interner Fehler: " << e.what() << "\n";
    return 1;
  }
}
