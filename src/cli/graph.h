/*
 * Declares two functions that turn a machine store into text.
 */
#pragma once
#include <string>
#include "machine/store.h"
namespace tmsim::cli {
std::string formatDot(const MachineStore& store);
std::string formatTable(const MachineStore& store);
}  // namespace tmsim::cli
