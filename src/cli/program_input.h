// Program files and tapes as the command line names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/store.h"

namespace tmsim::cli {

// A command-line error: a one-line German message, exit code 2.
struct UsageError {
  std::string message;
};

inline constexpr int EXIT_USAGE = 2;

// FILE as given when it ends in ".tur", otherwise with ".tur" appended, as L
// names files.
std::string programPath(const std::string& name);

// The bytes of a regular file, or a German message saying why not.
[[nodiscard]] std::optional<std::string> readRegularFile(const std::string& path, std::string& error);

// Loads the program as L does; false with a message when the file cannot be read.
[[nodiscard]] bool loadProgramFile(const std::string& name, MachineStore& store, std::string& error);

// `text` (UTF-8) as tape cells; false with a message naming the first
// character no slot holds.
[[nodiscard]] std::optional<std::string> toCells(const MachineStore& store, std::string_view text, std::string& error);

// Replaces the input with `text` (UTF-8 from the command line or a case file)
// from cell 1; the start position follows the tape editor's rule.
[[nodiscard]] bool placeTape(MachineStore& store, std::string_view text, std::string& error);

}  // namespace tmsim::cli
