// The command line: CLI11 parses, this file says it in German.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>

#include "cli/commands.h"
#include "cli/program_input.h"

namespace tmsim::cli {
namespace {

constexpr std::string_view VERSION = "tmsim 1.1";

constexpr std::string_view FOOTER = R"(Ohne Argument startet der Editor mit einem leeren Programm.
FILE ohne ".tur" am Ende bekommt ".tur" angehängt, wie beim Laden mit L.

Exit-Codes von run: 0 erfolgreiche Endlosschleife (endless-loop), 10 fehlender
Tabelleneintrag (missing-entry), 11 Bandende (tape-end), 12 Zyklus (cycle),
13 Schrittgrenze (step-limit); 2 bei falschem Aufruf oder unlesbarer Datei.
check: 0 alles bestanden, 1 ein Fall nicht bestanden, 2 Aufruf- oder Dateifehler.
lint: 0 ohne Warnung, 1 mit Warnungen, 2 Dateifehler.
Mehr: man tmsim)";

void germanLabels(CLI::App& app) {
  auto f = app.get_formatter();
  f->label("Usage", "Aufruf");
  f->label("OPTIONS", "OPTIONEN");
  f->label("SUBCOMMAND", "BEFEHL");
  f->label("SUBCOMMANDS", "BEFEHLE");
  f->label("Positionals", "Argumente");
  f->label("Options", "Optionen");
  f->label("Subcommands", "Befehle");
  f->label("REQUIRED", "(Pflicht)");
  f->label("Excludes", "schließt aus");
  f->label("Needs", "braucht");
  f->column_width(28);
}

// Text after the first ": " of a CLI11 message, its argument list.
std::string after(const std::string& what, const std::string& marker) {
  const size_t at = what.find(marker);
  return at == std::string::npos ? what : what.substr(at + marker.size());
}
std::string before(const std::string& what, const std::string& marker) {
  const size_t at = what.find(marker);
  return at == std::string::npos ? what : what.substr(0, at);
}

std::string germanError(const CLI::ParseError& e) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    // CLI11 lists them last first.
    std::vector<std::string> items = CLI::detail::split(after(what, ": "), ' ');
    std::reverse(items.begin(), items.end());
    return "unbekannter Befehl, unbekannte Option oder zu viele Argumente: " + CLI::detail::join(items, " ");
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e)) {
    if (what.rfind("A subcommand", 0) == 0) return "ein Befehl fehlt";
    return before(what, " is required") + " fehlt";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e))
    return before(before(what, ":"), " was given") + ": Wert fehlt oder passt nicht";
  if (dynamic_cast<const CLI::ExcludesError*>(&e))
    return before(what, " excludes") + " und" + after(what, " excludes") + " schließen einander aus";
  if (dynamic_cast<const CLI::ConversionError*>(&e) || dynamic_cast<const CLI::ValidationError*>(&e)) {
    return "ungültiger Wert: " + what;
  }
  return "ungültiger Aufruf";
}

// A whole number for an option, or a usage error.
template <typename T>
T number(const std::string& option, const std::string& text, T low, T high) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw UsageError{option + ": \"" + text + "\" ist keine Zahl von " + std::to_string(low) + " bis " +
                     std::to_string(high)};
  }
  return value;
}

CLI::App* command(CLI::App& app, const std::string& name, const std::string& description) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->group("Befehle");
  sub->set_help_flag("-h,--help", "zeigt diese Hilfe");
  return sub;
}

struct Texts {
  std::string maxSteps, start, upTo, jobs, engine;
};

void addRun(CLI::App& app, RunOptions& o, Texts& t) {
  CLI::App* run = command(app, "run", "Lässt FILE ab Zustand 0 laufen wie R und dann Leertaste");
  run->add_option("FILE", o.file, "das Programm")->required()->type_name("");
  run->add_option("--tape", o.tape, "Eingabe ab Zelle 1 statt der Eingabe der Datei")->type_name("TEXT");
  run->add_option("--start", t.start, "Startposition (1 bis 1000) statt der Regel des Bandeditors")->type_name("N");
  run->add_option("--max-steps", t.maxSteps, "höchstens so viele Schritte, 0 = ohne Grenze (Vorgabe 10000000)")
      ->type_name("N");
  run->add_option("--engine", t.engine,
                  "direct, macro oder auto (Vorgabe): Schritt für Schritt, in Blockschritten, oder beides")
      ->type_name("ENGINE");
  run->add_flag("--trace", o.trace, "jeden Schritt in den Worten des Laufbildschirms ausgeben");
  run->add_flag("--json", o.json, "Ergebnis als JSON");
}

void addCheck(CLI::App& app, CheckOptions& o, Texts& t) {
  CLI::App* check = command(app, "check", "Prüft Programme an Testfällen oder an einem Musterprogramm");
  check->add_option("FILE", o.files, "die zu prüfenden Programme")->required()->type_name("");
  auto* cases = check->add_option("--cases", o.cases, "Datei mit Testfällen")->type_name("CASES");
  auto* against = check->add_option("--against", o.against, "Musterprogramm, mit dem jedes Wort verglichen wird")
                      ->type_name("MODEL");
  cases->excludes(against);
  check
      ->add_option("--inputs", o.inputs,
                   "Eingabezeichen der Wörter (Vorgabe: Alphabet des Musters ohne das Zeichen in Feld 0)")
      ->type_name("ABC")
      ->needs(against);
  check->add_option("--up-to", t.upTo, "Wörter der Länge 0 bis N (Vorgabe 6)")->type_name("N")->needs(against);
  check->add_option("-j,--jobs", t.jobs, "so viele Läufe gleichzeitig (Vorgabe: alle Kerne)")->type_name("N");
  check->add_option("--max-steps", t.maxSteps, "höchstens so viele Schritte je Lauf, 0 = ohne Grenze")->type_name("N");
  check->add_flag("--json", o.json, "Bericht als JSON");
}

}  // namespace

int commandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const EditorStarter& startEditor) {
  CLI::App app{"tmsim – Editor und Simulator für Turingmaschinen mit einem Band", "tmsim"};
  germanLabels(app);
  app.option_defaults()->group("Optionen");
  app.set_help_flag("-h,--help", "zeigt diese Hilfe");
  app.footer(std::string(FOOTER));
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "zeigt die Version");
  std::string file;
  app.add_option("FILE", file, "öffnet FILE im Editor, wie L es lädt")->type_name("");

  RunOptions run;
  CheckOptions check;
  Texts texts;
  std::vector<std::string> lintFiles;
  std::string dotFile, tableFile;
  addRun(app, run, texts);
  addCheck(app, check, texts);
  command(app, "lint", "Warnt vor allem, was das Laden stillschweigend annimmt oder ändert")
      ->add_option("FILE", lintFiles, "die Programme")
      ->required()
      ->type_name("");
  command(app, "dot", "Zustandsgraph im Graphviz-Format DOT")
      ->add_option("FILE", dotFile, "das Programm")
      ->required()
      ->type_name("");
  command(app, "table", "die ganze Tabelle als Text")
      ->add_option("FILE", tableFile, "das Programm")
      ->required()
      ->type_name("");

  std::vector<std::string> words{"tmsim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "tmsim: " << germanError(e) << "\nHilfe: tmsim --help\n";
    return EXIT_USAGE;
  }
  if (version) {
    out << VERSION << "\n";
    return 0;
  }
  try {
    const auto maxSteps = [&] {
      return texts.maxSteps.empty() ? DEFAULT_MAX_STEPS
                                    : number<uint64_t>("--max-steps", texts.maxSteps, 0, UINT64_MAX);
    };
    if (app.got_subcommand("run")) {
      if (!texts.start.empty()) run.start = number<int>("--start", texts.start, 1, TAPE_CELLS);
      run.maxSteps = maxSteps();
      if (!texts.engine.empty() && !engineFromWord(texts.engine, run.engine)) {
        throw UsageError{"--engine: \"" + texts.engine + "\" ist weder direct noch macro noch auto"};
      }
      return runCommand(run, out, err);
    }
    if (app.got_subcommand("check")) {
      if (!check.cases && !check.against) throw UsageError{"check braucht --cases CASES oder --against MODEL"};
      if (!texts.upTo.empty()) check.upTo = number<int>("--up-to", texts.upTo, 0, 64);
      if (!texts.jobs.empty()) check.jobs = number<unsigned>("--jobs", texts.jobs, 1, 1024);
      check.maxSteps = maxSteps();
      return checkCommand(check, out, err);
    }
    if (app.got_subcommand("lint")) return lintCommand(lintFiles, out, err);
    if (app.got_subcommand("dot")) return dotCommand(dotFile, out, err);
    if (app.got_subcommand("table")) return tableCommand(tableFile, out, err);
  } catch (const UsageError& e) {
    err << "tmsim: " << e.message << "\nHilfe: tmsim --help\n";
    return EXIT_USAGE;
  }
  if (file.empty()) {
    err << "tmsim: ein Befehl oder eine Datei fehlt\nHilfe: tmsim --help\n";
    return EXIT_USAGE;
  }
  auto store = std::make_unique<MachineStore>();
  std::string error;
  if (!loadProgramFile(file, *store, error)) {
    // A mistyped command reads as a file name; say both.
    struct stat st {};
    if (file.find_first_of("./") == std::string::npos && stat(programPath(file).c_str(), &st) != 0 && errno == ENOENT) {
      error = file + " ist kein Befehl, und " + programPath(file) + " gibt es nicht";
    }
    err << "tmsim: " << error << "\nHilfe: tmsim --help\n";
    return EXIT_USAGE;
  }
  return startEditor(*store);
}

}  // namespace tmsim::cli
