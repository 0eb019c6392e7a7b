// Program files and tapes as the command line names them.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "formats/formats.h"
#include "machine/store.h"

namespace tmsim::cli {

// A command-line error: a one-line German message, exit code 2.
struct UsageError {
  std::string message;
};

inline constexpr int EXIT_USAGE = 2;

// How FILE is read when it is another simulator's: the format given with
// --format (else by extension), and where the import's report goes (-v).
struct ForeignInput {
  std::optional<formats::Format> format;
  std::ostream* report = nullptr;
};
void setForeignInput(const ForeignInput& input);
// The format of another simulator FILE is in, if it is one; never for a ".tur" FILE.
std::optional<formats::Format> foreignFormat(const std::string& name);

// FILE as given when it ends in ".tur" or is another simulator's, otherwise with ".tur" appended, as L
// names files.
std::string programPath(const std::string& name);

// The bytes of a regular file, or a German message saying why not.
[[nodiscard]] std::optional<std::string> readRegularFile(const std::string& path, std::string& error);

// Loads the program as L does, or imports another simulator's; false with a
// message when the file cannot be read or imported.
[[nodiscard]] bool loadProgramFile(const std::string& name, MachineStore& store, std::string& error);
// The bytes of the program file, for another simulator's those of the .tur it imports as.
[[nodiscard]] std::optional<std::string> programFileBytes(const std::string& name, std::string& error);

// `text` (UTF-8) as tape cells; false with a message naming the first
// character no slot holds.
[[nodiscard]] std::optional<std::string> toCells(const MachineStore& store, std::string_view text, std::string& error);

// Replaces the input with `text` (UTF-8 from the command line or a case file)
// from cell 1; the start position follows the tape editor's rule.
[[nodiscard]] bool placeTape(MachineStore& store, std::string_view text, std::string& error);

}  // namespace tmsim::cli
