// Machines of other simulators: Morphett's rule lines, turingmachine.io's YAML
// and JFLAP's .jff, read into a store and written from one. Every decision
// that changes or drops something is said in a German report line.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/store.h"

namespace tmsim::formats {

enum class Format { Rules, Yaml, Jff };

// The YAML input goes this many blank cells into the tape, so that a machine
// can step left of it; the start position is the cell after them.
inline constexpr int INPUT_MARGIN = 100;

using Report = std::vector<std::string>;

// "rules", "yaml", "jff".
std::optional<Format> formatFromName(std::string_view name);
std::string_view formatName(Format format);
// ".yaml", ".yml" and ".jff"; ".txt" only when `rulesByTxt`, since a program
// name ending in ".txt" means a .tur file elsewhere.
std::optional<Format> formatFromPath(std::string_view path, bool rulesByTxt);
// The extension an export gets: ".txt", ".yaml", ".jff".
std::string_view formatExtension(Format format);

struct ImportResult {
  bool ok = false;
  std::string error;  // German, naming the line or element; set when not ok
  Report report;
  // Each symbol of the other format (UTF-8) and the tape character it became.
  std::map<std::string, uint8_t> symbols;
};

// Fills `store` (reset first) from the bytes of a file of `format`.
ImportResult importMachine(Format format, std::string_view bytes, MachineStore& store);

struct ExportResult {
  bool ok = false;
  std::string error;
  Report report;
  std::string text;
  // The symbol of the other format each tape character became.
  std::array<std::string, 256> names;
};

ExportResult exportMachine(Format format, const MachineStore& store);

}  // namespace tmsim::formats
