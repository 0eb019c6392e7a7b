// Machines of other simulators: Morphett's rule lines, turingmachine.io's YAML,
// JFLAP's .jff and the busy-beaver notation, read into a store and written
// from one. Every decision that changes or drops something is said in a German
// report line.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/store.h"

namespace tmsim::formats {

enum class Format { Rules, Yaml, Jff, Bb };

// The file's own input goes this many blank cells into the tape, so that a
// machine can step left of it; the start position is the cell after them.
inline constexpr int INPUT_MARGIN = 100;
// Busy beavers run both ways from the middle of the tape.
inline constexpr int BB_MARGIN = 499;

// What an import or export says: warnings first, then one line per kind of
// change with a count and the first few, then notes; `full` lists every item.
class Report {
 public:
  void warn(std::string line) { warnings_.push_back(std::move(line)); }
  void add(const std::string& kind, std::string item);
  void note(std::string line) { notes_.push_back(std::move(line)); }
  // `other`'s lines after these, its kinds joined with these.
  void merge(const Report& other);
  std::vector<std::string> brief() const;
  std::vector<std::string> full() const;
  const std::vector<std::string>& warnings() const { return warnings_; }
  bool empty() const { return warnings_.empty() && kinds_.empty() && notes_.empty(); }

 private:
  std::vector<std::string> warnings_, notes_;
  std::vector<std::pair<std::string, std::vector<std::string>>> kinds_;
};

// "rules", "yaml", "jff", "bb".
std::optional<Format> formatFromName(std::string_view name);
std::string_view formatName(Format format);
// ".yaml", ".yml", ".jff" and ".bb"; ".txt" only when `rulesByTxt`, since a
// program name ending in ".txt" means a .tur file elsewhere.
std::optional<Format> formatFromPath(std::string_view path, bool rulesByTxt);
// The extension an export gets: ".txt", ".yaml", ".jff", ".bb".
std::string_view formatExtension(Format format);
// The blank cells before an input of `format`.
inline int inputMargin(Format format) { return format == Format::Bb ? BB_MARGIN : INPUT_MARGIN; }

struct ImportOptions {
  std::optional<Format> format;  // none: by the path's extension
  bool rulesByTxt = false;
  std::string startState;  // the file's own when empty
  // UTF-8: symbols a wildcard covers beside those the file names (a tape
  // given on the command line, --symbols).
  std::string symbols;
  std::optional<int> margin;  // blank cells before the file's own input
  int line = 0;               // the machine of a list a .bb file holds (from 1); 0: the first
  // A JFLAP final state keeps its own transitions, as an export from the
  // .jff itself writes them; otherwise it accepts on entry.
  bool finalTransitionsKept = false;
};

struct ImportResult {
  bool ok = false;
  std::string error;  // German, naming the line or element; set when not ok
  Format format = Format::Rules;
  Report report;
  // Each symbol of the other format (UTF-8) and the tape character it became.
  std::map<std::string, uint8_t> symbols;
  // The other format's name of each state, by number.
  std::vector<std::string> states;
};

// Fills `store` (reset first) from the bytes of a file of `format`.
ImportResult importMachine(Format format, std::string_view bytes, MachineStore& store,
                           const ImportOptions& options = {});
// Reads the file at `path` and imports it; the error names the path.
ImportResult importFile(const std::string& path, const ImportOptions& options, MachineStore& store);

// The bytes of a regular file, or a German message saying why not.
// The largest file any command reads: run, lint, check and the importers alike.
inline constexpr long long MAX_FILE_BYTES = 256LL * 1024 * 1024;

[[nodiscard]] std::optional<std::string> readRegularFile(const std::string& path, std::string& error);
// Everything `fd` gives until its end, up to MAX_FILE_BYTES; errors name `name`.
[[nodiscard]] std::optional<std::string> readAllFrom(int fd, const std::string& name, std::string& error);

// The names a machine had in the other format, so that an export can give them back.
struct NameMap {
  std::vector<std::string> states;         // by number
  std::array<std::string, 256> symbols{};  // by tape character; empty: none
};
NameMap nameMapOf(const ImportResult& imported);

struct ExportOptions {
  const NameMap* names = nullptr;
  bool plain = false;  // YAML without turingmachine.io's document around it
  std::string title;   // the machine's name where the format carries one
};

struct ExportResult {
  bool ok = false;
  std::string error;
  Report report;
  std::string text;
  // The symbol of the other format each tape character became.
  std::array<std::string, 256> names;
};

ExportResult exportMachine(Format format, const MachineStore& store, const ExportOptions& options = {});

// The name map saved beside a program: NAME.tur.names holds the .tur's hash.
std::string namesPath(const std::string& programPath);
std::string formatNameMap(const NameMap& names, std::string_view programBytes);
// The map when `text` is one and was written for `programBytes`; otherwise
// none, and `warning` says why when there was a map to read.
std::optional<NameMap> parseNameMap(std::string_view text, std::string_view programBytes, std::string& warning);

}  // namespace tmsim::formats
