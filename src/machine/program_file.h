// The ".tur" program file: alphabet, start position, input and table as text.
#pragma once

#include <string>
#include <string_view>

#include "console/textfile.h"
#include "machine/store.h"

namespace tmsim {

inline constexpr std::string_view FILE_EXTENSION = ".tur";

enum class LoadResult {
  Loaded,
  NotOpened,   // the store is as it was
  ReadFailed,  // the store holds what was read before the failure
};

// The file's 105 lines, CR LF ended.
std::string formatProgram(const MachineStore& store);
// Reads lines into a store that was just reset.
void readProgram(MachineStore& store, TextFileReader& reader);

// `name` as typed (code page 437); FILE_EXTENSION is appended. True when the
// file was written whole; otherwise any old file is left as it was.
[[nodiscard]] bool saveProgram(const MachineStore& store, const std::string& name, const WriteFunction& write = {});
// Resets the store only once the file is open.
[[nodiscard]] LoadResult loadProgram(MachineStore& store, const std::string& name);
// The same for a path as the file system names it, nothing appended: the one
// loader of L and the command line, each with its own rule for names.
[[nodiscard]] LoadResult loadProgramAt(MachineStore& store, const std::string& path);

// Leading blanks, an optional sign, then decimal digits or "$" and hex digits;
// anything else gives 0. The result wraps like the field it is stored into.
[[nodiscard]] long convertNumber(std::string_view text);

}  // namespace tmsim
