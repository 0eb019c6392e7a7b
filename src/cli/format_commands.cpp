/*
 * Converts machine files in both directions and lets other subcommands read foreign formats. Each
 * define function binds options to a shared FormatOptions and returns a runner that calls
 * setForeignInput before the command proper, because the loading code consults that setting. Both
 * commands settle the target path and ask about overwriting before they read the machine into a
 * fresh store. Reports and messages go to `err`, and a result is written only after the conversion
 * succeeded. Export also looks for the names an import saved beside the program.
 */
#include "cli/format_commands.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/options.h"
#include "console/shown_text.h"
#include "console/textfile.h"
#include "course/program_input.h"
#include "formats/formats.h"
#include "machine/program_file.h"

namespace tmsim::cli {
namespace {

// Both --format and --to are checked against this list while parsing.
const std::vector<std::string> FORMAT_NAMES{"rules", "yaml", "jff", "bb"};

// lstat does not follow links, so a dangling symbolic link counts as existing too and needs
// --force.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A dot counts as the start of an extension only inside the last path component and not as that
// component's first character after a slash. With ".jff", "a.b/prog" becomes "a.b/prog.jff" and
// "dir/.rc" becomes "dir/.rc.jff", while "dir/prog.bb" becomes "dir/prog.jff".
std::string withExtension(const std::string& path, std::string_view extension) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + std::string(extension);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// -o ZIEL: a folder takes the file's own name; a device or other special file is no target.
std::string targetPath(const std::string& out, const std::string& beside, const std::string& extension) {
  if (out.empty()) return beside;
  // stat follows links, so a link to a folder is treated as that folder.
  struct stat st {};
  const bool found = stat(out.c_str(), &st) == 0;
  // A trailing slash marks a folder even if none exists yet. With `out` "aus" an existing folder
  // and `beside` "x/prog.yaml", the result is "aus/prog.yaml".
  if ((found && S_ISDIR(st.st_mode)) || out.back() == '/') {
    return out + (out.back() == '/' ? "" : "/") + baseName(beside);
  }
  if (found && !S_ISREG(st.st_mode)) throw InputError{out + ": ist keine gewöhnliche Datei"};
  // Import passes the program extension, so its target follows the naming rule of programPath.
  // Export passes an empty one and its target is used as typed.
  if (extension == FILE_EXTENSION) return programPath(out);
  return out;
}

void printReport(const std::string& name, const formats::Report& report, bool full, std::ostream& err) {
  err << name << ":\n";
  for (const std::string& line : full ? report.full() : report.brief()) err << "  " << line << "\n";
}

// An existing file is replaced only with --force; asked before any work.
bool mayWrite(const std::string& path, bool force, std::ostream& err) {
  if (force || !exists(path)) return true;
  err << "tmsim: " << shownText(path) << " gibt es schon; --force überschreibt die Datei\n";
  return false;
}

// Returns the command's exit code, so callers can hand it straight on.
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

// What an import of another simulator's file may be told.
void addReadingOptions(CLI::App& app, FormatOptions& o) {
  app.add_option("--start-state", o.startState, "Startzustand NAME statt des Starts der Datei")->type_name("NAME");
  app.add_option("--line", o.line, "bei .bb die Maschine in Zeile N")->type_name("N");
}

// Turns the option texts into import settings. Without --format the format stays unset.
formats::ImportOptions importOptions(const FormatOptions& o) {
  formats::ImportOptions options;
  if (!o.format.empty()) options.format = formats::formatFromName(o.format);
  options.startState = o.startState;
  options.symbols = o.symbols;
  // The fallback 0 lies outside the accepted range from 1, so it can stand for an option that was
  // not given.
  options.line = numberOr<int>("--line", o.line, 1, 1000000000, 0);
  return options;
}

// Both commands take one FILE and write a file beside it.
std::shared_ptr<FormatOptions> addFileOptions(CLI::App& app) {
  // Shared because CLI11 keeps references to these fields until parsing, and the runner reads them
  // afterwards.
  auto o = std::make_shared<FormatOptions>();
  app.add_option("DATEI", o->file, "die Datei")->required()->type_name("");
  app.add_option("-o,--output", o->out, "Zieldatei oder Ordner (Vorgabe: neben DATEI mit neuer Endung)")
      ->type_name("ZIEL");
  app.add_flag("--force", o->force, "eine vorhandene Zieldatei ersetzen");
  return o;
}

}  // namespace

Runner defineImport(CLI::App& app) {
  auto o = addFileOptions(app);
  addFormatOption(app, o->format, "Format von DATEI: rules, yaml, jff oder bb (Vorgabe: .txt, .yaml/.yml, .jff, .bb)");
  addReadingOptions(app, *o);
  app.add_option("--symbols", o->symbols, "weitere Zeichen, für die Platzhalter gelten")->type_name("ZEICHEN");
  app.add_flag("--names", o->names, "die Namen der Datei in ZIEL.names sichern, für export");
  app.add_flag("-v,--verbose", o->verbose, "den ganzen Bericht statt der Zusammenfassung");
  return [o](std::ostream& out, std::ostream& err) {
    // -o names a program file, whatever an earlier command read.
    setForeignInput(ForeignInput{});
    return importCommand(*o, out, err);
  };
}

Runner defineExport(CLI::App& app) {
  auto o = addFileOptions(app);
  app.add_option("--to", o->to, "Zielformat: rules, yaml, jff oder bb")
      ->required()
      ->type_name("F")
      ->check(CLI::IsMember(FORMAT_NAMES));
  app.add_flag("--plain", o->plain, "YAML ohne die Hülle von turingmachine.io (name, source code)");
  addFormatOption(app, o->format, "DATEI ist im Format rules, yaml, jff oder bb (sonst nach der Endung)");
  addReadingOptions(app, *o);
  app.add_flag("-v,--verbose", o->verbose, "den ganzen Bericht statt der Zusammenfassung");
  return [o](std::ostream& out, std::ostream& err) {
    // Only the format is handed over here; keptNames builds the import options itself when it
    // reads a foreign file.
    setForeignInput(ForeignInput{formats::formatFromName(o->format), nullptr, {}});
    return exportCommand(*o, out, err);
  };
}

// Wraps a subcommand's define function: its own options are registered first, then the reading
// options on the same `app`. The runner it returns publishes the foreign-input settings and then
// runs the inner command, whose loading depends on them.
std::function<Runner(CLI::App&)> readingOtherFormats(Runner (*define)(CLI::App&)) {
  return [define](CLI::App& app) -> Runner {
    Runner inner = define(app);
    auto o = std::make_shared<FormatOptions>();
    addFormatOption(app, o->format, "DATEI ist im Format rules, yaml, jff oder bb (sonst nach der Endung)");
    addReadingOptions(app, *o);
    app.add_flag("-v,--verbose", o->verbose, "was beim Einlesen anderer Formate geschieht, auf stderr");
    return [o, inner](std::ostream& out, std::ostream& err) {
      // The settings keep a pointer to the caller's `err` when -v is given, so that stream must
      // outlive whatever reads them.
      setForeignInput(ForeignInput{formats::formatFromName(o->format), o->verbose ? &err : nullptr, importOptions(*o)});
      return inner(out, err);
    };
  };
}

int importCommand(const FormatOptions& o, std::ostream&, std::ostream& err) {
  formats::ImportOptions options = importOptions(o);
  // Set here rather than in importOptions, so the other readers that share that function do not
  // get it.
  options.rulesByTxt = true;
  const std::string target = targetPath(o.out, withExtension(o.file, FILE_EXTENSION), std::string(FILE_EXTENSION));
  // Both targets are asked about before anything is written; otherwise a refused names file could
  // leave a new program beside an old map.
  if (!mayWrite(target, o.force, err) || (o.names && !mayWrite(formats::namesPath(target), o.force, err))) {
    return EXIT_USAGE;
  }
  auto store = std::make_unique<MachineStore>();
  const formats::ImportResult result = formats::importFile(o.file, options, *store);
  if (!result.ok) {
    err << "tmsim: " << shownText(result.error) << "\n";
    return EXIT_USAGE;
  }
  printReport(o.file, result.report, o.verbose, err);
  // The text is kept because the name map is built from the same bytes that go into the program
  // file; export later passes the file's content to parseNameMap together with the map.
  const std::string program = formatProgram(*store);
  const int code = writeOut(target, program, err);
  // The map is written only after its program, so a failed program write leaves no new map behind.
  if (code != 0 || !o.names) return code;
  return writeOut(formats::namesPath(target), formats::formatNameMap(formats::nameMapOf(result), program), err);
}

namespace {

// The names the machine had: from the other simulator's file itself, or
// from the map an import saved beside the program.
std::optional<formats::NameMap> keptNames(const FormatOptions& o, MachineStore& store, std::ostream& err) {
  // Does two jobs: it loads the machine into `store` and returns its names, if there are any. A
  // failure to load throws InputError.
  std::string error;
  if (foreignFormat(o.file)) {
    formats::ImportOptions options = importOptions(o);
    options.format = foreignFormat(o.file);
    options.finalTransitionsKept = true;
    const formats::ImportResult result = formats::importFile(o.file, options, store);
    if (!result.ok) throw InputError{result.error};
    return formats::nameMapOf(result);
  }
  if (!loadProgramFile(o.file, store, error)) throw InputError{error};
  const std::string path = programPath(o.file), names = formats::namesPath(path);
  // A program without a saved map is normal; it is exported without names.
  if (!exists(names)) return std::nullopt;
  const std::optional<std::string> program = readRegularFile(path, error), text = readRegularFile(names, error);
  if (!program || !text) throw InputError{error};
  std::string warning;
  std::optional<formats::NameMap> map = formats::parseNameMap(*text, *program, warning);
  // A map that parseNameMap rejects only causes a warning, and the export goes on without names.
  if (!map) err << "tmsim: " << shownText(names + " " + warning) << "\n";
  return map;
}

}  // namespace

int exportCommand(const FormatOptions& o, std::ostream&, std::ostream& err) {
  // The dereference relies on parsing: --to is required and must be in FORMAT_NAMES.
  const formats::Format format = *formats::formatFromName(o.to);
  const std::string source = foreignFormat(o.file) ? o.file : programPath(o.file);
  const std::string target = targetPath(o.out, withExtension(source, formats::formatExtension(format)), "");
  if (!mayWrite(target, o.force, err)) return EXIT_USAGE;
  auto store = std::make_unique<MachineStore>();
  // This call also fills the store, so it must come before exportMachine. `names` must stay alive
  // until then too, because the options hold a pointer into it.
  const std::optional<formats::NameMap> names = keptNames(o, *store, err);
  formats::ExportOptions options;
  options.names = names ? &*names : nullptr;
  options.plain = o.plain;
  // The title is the bare file name: "dir/prog.bb" gives "prog".
  options.title = withExtension(baseName(source), "");
  const formats::ExportResult result = formats::exportMachine(format, *store, options);
  if (!result.ok) {
    err << "tmsim: " << shownText(source + ": " + result.error) << "\n";
    return EXIT_USAGE;
  }
  printReport(source + " als " + std::string(formats::formatName(format)), result.report, o.verbose, err);
  return writeOut(target, result.text, err);
}

}  // namespace tmsim::cli
