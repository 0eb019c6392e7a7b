// Program files and tapes as a command names them: what reads a machine for
// lint, grading and the reports.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "formats/formats.h"
#include "machine/store.h"

namespace tmsim::course {

// A file the command needs cannot be used: one line, exit code 2.
struct InputError {
  std::string message;
};

// Standard output or a report could not be written whole.
struct WriteFailed {};

// A bad command line or a file that cannot be used.
inline constexpr int EXIT_USAGE = 2;
// Anything the program did not foresee, out of memory among it.
inline constexpr int EXIT_INTERNAL = 70;

// The cells a margin may leave before the input: the tape editor's start at
// cell 40 of an empty input must still lie on the tape.
inline constexpr int MAX_MARGIN = 899;

// Flushes `out` and throws WriteFailed when anything written to it was lost.
void checkWritten(std::ostream& out);

// How FILE is read when it is another simulator's: the format given with
// --format (else by extension), the import's other options, and where its
// full report goes (-v).
struct ForeignInput {
  std::optional<formats::Format> format;
  std::ostream* report = nullptr;
  formats::ImportOptions options;
};
void setForeignInput(const ForeignInput& input);
// Symbols of a tape or word list the command will place: wildcards of the
// files imported after this cover them too.
void addForeignSymbols(std::string_view text);
// The format of another simulator FILE is in, if it is one; never for a ".tur" FILE.
std::optional<formats::Format> foreignFormat(const std::string& name);

// FILE as given when it ends in ".tur" or is another simulator's, otherwise with ".tur" appended, as L
// names files.
std::string programPath(const std::string& name);

using formats::readRegularFile;

// Standard input to its end, within the size a file may have.
[[nodiscard]] std::optional<std::string> readStandardInput(std::string& error);

// The tape character an import gave each of the other simulator's symbols
// (UTF-8); empty for a program file.
using SymbolMap = std::map<std::string, uint8_t>;

// Loads the program as L does, or imports another simulator's; false with a
// message when the file cannot be read or imported. `symbols`, if given, gets
// the import's map, so that tapes can be written in that file's own symbols.
[[nodiscard]] bool loadProgramFile(const std::string& name, MachineStore& store, std::string& error,
                                   SymbolMap* symbols = nullptr);
// A line of -v's report about another simulator's FILE; nothing without -v.
void reportForeign(const std::string& name, const std::string& line);
// The bytes of the program file, for another simulator's those of the .tur it imports as.
[[nodiscard]] std::optional<std::string> programFileBytes(const std::string& name, std::string& error);

// `text` (UTF-8) as tape cells; false with a message naming the first
// character no slot holds. With `symbols`, a character is first read as the
// other simulator's symbol, then as the tape character itself: one a symbol
// of the other file maps to itself or to nothing, so neither reading is
// ambiguous.
[[nodiscard]] std::optional<std::string> toCells(const MachineStore& store, std::string_view text, std::string& error,
                                                 const SymbolMap* symbols = nullptr);

// Replaces the input with `text` (UTF-8 from the command line or a case file)
// after `margin` blank cells; the head starts on the input's first cell that
// does not hold the slot-0 symbol, or `margin` + 40 on an empty input. For
// another simulator's (`symbols` not empty) it starts on the first cell, as
// there.
[[nodiscard]] bool placeTape(MachineStore& store, std::string_view text, int margin, std::string& error,
                             const SymbolMap* symbols = nullptr);

}  // namespace tmsim::course
