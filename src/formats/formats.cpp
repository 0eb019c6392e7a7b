#include "formats/formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/foreign_machine.h"

namespace tmsim::formats {

namespace {

struct Named {
  Format format;
  std::string_view name, extension;
};
constexpr Named FORMATS[] = {{Format::Rules, "rules", ".txt"},
                             {Format::Yaml, "yaml", ".yaml"},
                             {Format::Jff, "jff", ".jff"},
                             {Format::Bb, "bb", ".bb"}};

const Named& named(Format format) {
  for (const Named& n : FORMATS) {
    if (n.format == format) return n;
  }
  return FORMATS[0];
}

// No program file comes near this; a larger one is not worth reading whole.

}  // namespace

std::optional<Format> formatFromName(std::string_view name) {
  for (const Named& n : FORMATS) {
    if (n.name == name) return n.format;
  }
  return std::nullopt;
}

std::string_view formatName(Format format) { return named(format).name; }

std::optional<Format> formatFromPath(std::string_view path, bool rulesByTxt) {
  const auto ends = [&](std::string_view ext) {
    return path.size() > ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends(".yaml") || ends(".yml")) return Format::Yaml;
  if (ends(".jff")) return Format::Jff;
  if (ends(".bb")) return Format::Bb;
  if (rulesByTxt && ends(".txt")) return Format::Rules;
  return std::nullopt;
}

std::string_view formatExtension(Format format) { return named(format).extension; }

namespace {

std::vector<std::string> splitSymbols(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = std::max<size_t>(codePointLength(text.substr(i)), 1);
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

void readAny(Format format, std::string_view bytes, const ImportOptions& options, ForeignMachine& machine) {
  switch (format) {
    case Format::Rules: readRules(bytes, machine); break;
    case Format::Yaml: readYaml(bytes, machine); break;
    case Format::Jff: readJff(bytes, machine); break;
    case Format::Bb: readBb(bytes, options.line, machine); break;
  }
}

// --start-state: a state's key, or for JFLAP the name a state shows.
void chooseStart(ForeignMachine& machine, const std::string& wanted) {
  if (wanted.empty()) return;
  if (machine.hasState(wanted)) {
    machine.start = wanted;
    return;
  }
  for (const auto& [key, name] : machine.names) {
    if (name == wanted) {
      machine.start = key;
      return;
    }
  }
  std::vector<std::string> known;
  for (const std::string& s : machine.states()) {
    const auto name = machine.names.find(s);
    known.push_back(quoted(name != machine.names.end() ? name->second : s));
  }
  throw Refusal{"--start-state: den Zustand " + quoted(wanted) + " gibt es nicht (Zustände: " + firstFew(known, 5) +
                ")"};
}

}  // namespace

ImportResult importMachine(Format format, std::string_view bytes, MachineStore& store, const ImportOptions& options) {
  ImportResult result;
  ForeignMachine machine;
  machine.margin = options.margin.value_or(inputMargin(format));
  machine.extra = splitSymbols(options.symbols);
  machine.start = options.startState;
  machine.acceptingKeepsRules = options.finalTransitionsKept;
  try {
    readAny(format, bytes, options, machine);
    chooseStart(machine, options.startState);
    machine.build(store, result);
    result.ok = true;
  } catch (const Refusal& r) {
    resetMachine(store);
    result = ImportResult{};
    result.error = r.message;
  }
  result.format = format;
  return result;
}

ImportResult importFile(const std::string& path, const ImportOptions& options, MachineStore& store) {
  ImportResult result;
  const std::optional<Format> format = options.format ? options.format : formatFromPath(path, options.rulesByTxt);
  if (!format) {
    result.error =
        "das Format von " + path + " ist nicht an der Endung zu erkennen; --format rules, yaml, jff oder bb nennt es";
    return result;
  }
  const std::optional<std::string> bytes = readRegularFile(path, result.error);
  if (!bytes) return result;
  result = importMachine(*format, *bytes, store, options);
  if (!result.ok) result.error = path + ": " + result.error;
  return result;
}

std::optional<std::string> readAllFrom(int fd, const std::string& name, std::string& error) {
  std::optional<std::string> bytes(std::in_place);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = name + ": Lesefehler (" + std::strerror(errno) + ")";
      return std::nullopt;
    }
    if (n == 0) return bytes;
    bytes->append(buffer, static_cast<size_t>(n));
    if (static_cast<long long>(bytes->size()) > MAX_FILE_BYTES) {
      error = name + ": Datei ist zu groß";
      return std::nullopt;
    }
  }
}

std::optional<std::string> readRegularFile(const std::string& path, std::string& error) {
  // Non-blocking, so that a FIFO is refused instead of waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + ": " + (errno == ENOENT ? "Datei nicht gefunden" : "Datei kann nicht geöffnet werden");
    if (errno != ENOENT) error += std::string(" (") + std::strerror(errno) + ")";
    return std::nullopt;
  }
  struct stat st {};
  std::optional<std::string> bytes;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": " + (S_ISDIR(st.st_mode) ? "ist ein Verzeichnis" : "ist keine gewöhnliche Datei");
  } else if (st.st_size > MAX_FILE_BYTES) {
    error = path + ": Datei ist zu groß";
  } else {
    bytes = readAllFrom(fd, path, error);
  }
  ::close(fd);
  return bytes;
}

NameMap nameMapOf(const ImportResult& imported) {
  NameMap names;
  names.states = imported.states;
  for (const auto& [symbol, c] : imported.symbols) names.symbols[c] = symbol;
  return names;
}

namespace {

ExportRules rulesFor(Format format, const MachineStore& store, const NameMap* kept) {
  switch (format) {
    case Format::Rules: return {"_", "*_;", "in Regelzeilen"};
    case Format::Yaml: {
      const uint8_t b = store.blank();
      std::string blank(1, b > ' ' && b < 0x7F ? static_cast<char>(b) : ' ');
      if (kept != nullptr) {
        const std::string& own = kept->symbols[b];
        if (!own.empty() && codePointLength(own) == own.size()) blank = own;
      }
      return {blank, "", "in YAML", true};
    }
    case Format::Jff: return {"", "~!", "in JFLAP"};
    case Format::Bb: {
      // Only digits are symbols there.
      std::string reserved;
      for (char c = '!'; c < 0x7F; ++c) {
        if (c < '0' || c > '9') reserved += c;
      }
      return {"0", reserved, "in der Biber-Schreibweise"};
    }
  }
  return {};
}

std::string writeAny(Format format, ExportPlan& plan) {
  switch (format) {
    case Format::Rules: return writeRules(plan);
    case Format::Yaml: return writeYaml(plan);
    case Format::Jff: return writeJff(plan);
    case Format::Bb: return writeBb(plan);
  }
  return {};
}

}  // namespace

ExportResult exportMachine(Format format, const MachineStore& store, const ExportOptions& options) {
  ExportResult result;
  try {
    ExportPlan plan = planExport(store, rulesFor(format, store, options.names), options.names);
    plan.plain = options.plain;
    plan.title = options.title;
    result.text = writeAny(format, plan);
    result.report = std::move(plan.report);
    result.names = plan.names;
    result.ok = true;
  } catch (const Refusal& r) {
    result = ExportResult{};
    result.error = r.message;
  }
  return result;
}

}  // namespace tmsim::formats
