/*
 * Both formatters return an empty string for any store.
 */
#include "cli/graph.h"
namespace tmsim::cli {
std::string formatDot(const MachineStore&) { return {}; }
std::string formatTable(const MachineStore&) { return {}; }
}  // namespace tmsim::cli
