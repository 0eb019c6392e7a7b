#include "cli/format_commands.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/program_input.h"
#include "console/shown_text.h"
#include "console/textfile.h"
#include "formats/formats.h"
#include "machine/program_file.h"

namespace tmsim::cli {
namespace {

const std::vector<std::string> FORMAT_NAMES{"rules", "yaml", "jff"};

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string withExtension(const std::string& path, std::string_view extension) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + std::string(extension);
}

void printReport(const formats::Report& report, std::ostream& err) {
  for (const std::string& line : report) err << "  " << line << "\n";
}

// An existing file is replaced only with --force; asked before any work.
bool mayWrite(const std::string& path, bool force, std::ostream& err) {
  if (force || !exists(path)) return true;
  err << "tmsim: " << shownText(path) << " gibt es schon; --force überschreibt die Datei\n";
  return false;
}

int writeOut(const std::string& path, std::string_view text, std::ostream& err) {
  if (!writeFileAtomically(path, text)) {
    err << "tmsim: " << shownText(path) << " kann nicht geschrieben werden\n";
    return EXIT_USAGE;
  }
  err << "tmsim: " << shownText(path) << " geschrieben\n";
  return 0;
}

void addFormatOption(CLI::App& app, std::string& format, const char* help) {
  app.add_option("--format", format, help)->type_name("F")->check(CLI::IsMember(FORMAT_NAMES));
}

// Both commands take one FILE and write a file beside it.
std::shared_ptr<FormatOptions> addFileOptions(CLI::App& app) {
  auto o = std::make_shared<FormatOptions>();
  app.add_option("DATEI", o->file, "die Datei")->required()->type_name("");
  app.add_option("-o,--output", o->out, "Zieldatei (Vorgabe: neben DATEI mit neuer Endung)")->type_name("ZIEL");
  app.add_flag("--force", o->force, "eine vorhandene Zieldatei ersetzen");
  return o;
}

}  // namespace

Runner defineImport(CLI::App& app) {
  auto o = addFileOptions(app);
  addFormatOption(app, o->format, "Format von DATEI: rules, yaml oder jff (Vorgabe: .txt, .yaml/.yml, .jff)");
  return [o](std::ostream& out, std::ostream& err) {
    // -o names a program file, whatever an earlier command read.
    setForeignInput(ForeignInput{std::nullopt, nullptr});
    return importCommand(*o, out, err);
  };
}

Runner defineExport(CLI::App& app) {
  auto o = addFileOptions(app);
  app.add_option("--to", o->to, "Zielformat: rules, yaml oder jff")
      ->required()
      ->type_name("F")
      ->check(CLI::IsMember(FORMAT_NAMES));
  return [o](std::ostream& out, std::ostream& err) {
    setForeignInput(ForeignInput{std::nullopt, nullptr});
    return exportCommand(*o, out, err);
  };
}

std::function<Runner(CLI::App&)> readingOtherFormats(Runner (*define)(CLI::App&)) {
  return [define](CLI::App& app) -> Runner {
    Runner inner = define(app);
    auto o = std::make_shared<FormatOptions>();
    addFormatOption(app, o->format, "DATEI ist im Format rules, yaml oder jff (sonst nach der Endung)");
    app.add_flag("-v,--verbose", o->verbose, "was beim Einlesen anderer Formate geschieht, auf stderr");
    return [o, inner](std::ostream& out, std::ostream& err) {
      setForeignInput(ForeignInput{formats::formatFromName(o->format), o->verbose ? &err : nullptr});
      return inner(out, err);
    };
  };
}

int importCommand(const FormatOptions& o, std::ostream&, std::ostream& err) {
  const std::optional<formats::Format> format =
      o.format.empty() ? formats::formatFromPath(o.file, true) : formats::formatFromName(o.format);
  if (!format) {
    err << "tmsim: das Format von " << shownText(o.file)
        << " ist nicht an der Endung zu erkennen; --format rules, yaml oder "
        << "jff nennt es\n";
    return EXIT_USAGE;
  }
  const std::string target = o.out.empty() ? withExtension(o.file, FILE_EXTENSION) : programPath(o.out);
  if (!mayWrite(target, o.force, err)) return EXIT_USAGE;
  std::string error;
  const std::optional<std::string> bytes = readRegularFile(o.file, error);
  if (!bytes) {
    err << "tmsim: " << shownText(error) << "\n";
    return EXIT_USAGE;
  }
  auto store = std::make_unique<MachineStore>();
  const formats::ImportResult result = formats::importMachine(*format, *bytes, *store);
  if (!result.ok) {
    err << "tmsim: " << shownText(o.file + ": " + result.error) << "\n";
    return EXIT_USAGE;
  }
  err << o.file << ":\n";
  printReport(result.report, err);
  return writeOut(target, formatProgram(*store), err);
}

int exportCommand(const FormatOptions& o, std::ostream&, std::ostream& err) {
  const formats::Format format = *formats::formatFromName(o.to);
  const std::string target =
      o.out.empty() ? withExtension(programPath(o.file), formats::formatExtension(format)) : o.out;
  if (!mayWrite(target, o.force, err)) return EXIT_USAGE;
  auto store = std::make_unique<MachineStore>();
  std::string error;
  if (!loadProgramFile(o.file, *store, error)) {
    err << "tmsim: " << shownText(error) << "\n";
    return EXIT_USAGE;
  }
  const formats::ExportResult result = formats::exportMachine(format, *store);
  if (!result.ok) {
    err << "tmsim: " << shownText(programPath(o.file) + ": " + result.error) << "\n";
    return EXIT_USAGE;
  }
  err << programPath(o.file) << " als " << formats::formatName(format) << ":\n";
  printReport(result.report, err);
  return writeOut(target, result.text, err);
}

}  // namespace tmsim::cli
