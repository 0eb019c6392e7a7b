// The command line: CLI11 parses, this file says it in German and runs the
// subcommand of the table that was named.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <map>
#include <new>

#include "cli/commands.h"
#include "cli/format_commands.h"
#include "course/glyphs.h"
#include "course/program_input.h"

namespace tmsim::cli {
namespace {

constexpr std::string_view VERSION = "tmsim 1.1";

constexpr std::string_view EDITOR_NOTE = "Ohne Argument startet der Editor mit einem leeren Programm.\n";
// Printed below the help of the program and of each subcommand. The exit codes are plain text
// here, so a code changed elsewhere has to be changed by hand in this string too.
constexpr std::string_view FOOTER = R"(DATEI ohne ".tur" am Ende bekommt ".tur" angehängt; L hängt es immer an.

Exit-Codes von run: 0 erfolgreiche Endlosschleife (endless-loop), 10 fehlender
Tabelleneintrag (missing-entry), 11 Bandende (tape-end), 12 Zyklus (cycle),
13 Schrittgrenze (step-limit).
check: 0 alles bestanden, 1 ein Fall nicht bestanden. lint: 0 ohne Warnung,
1 mit Warnungen (mit --strict auch mit Hinweisen). Alle: 2 bei falschem Aufruf,
unlesbarer Datei oder fehlgeschlagener Ausgabe, 70 bei einem internen Fehler
(auch zu wenig Speicher).
Editor: 104 Lesefehler der Tastatur, 105 Schreibfehler des Bildschirms.
Mehr: man tmsim)";

// The keys are CLI11's own English labels. The formatter prints a key it has no label for as it
// stands, so a misspelt key leaves that heading in English.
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

// Both this and before() cut at the first occurrence and return the whole text when the marker is
// missing. A CLI11 message worded differently is thus still shown, only partly in English.
std::string after(const std::string& what, const std::string& marker) {
  const size_t at = what.find(marker);
  return at == std::string::npos ? what : what.substr(at + marker.size());
}
std::string before(const std::string& what, const std::string& marker) {
  const size_t at = what.find(marker);
  return at == std::string::npos ? what : what.substr(0, at);
}

bool isCommand(const std::string& word) {
  const auto& table = subcommands();
  return std::any_of(table.begin(), table.end(), [&](const Subcommand& s) { return s.name == word; });
}

std::string commandNames() {
  std::string names;
  for (const Subcommand& s : subcommands()) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

// The subcommands that take option `name`, as a list.
std::string ownersOf(const CLI::App& app, const std::string& name) {
  std::string owners;
  // The empty filter yields every defined subcommand; get_subcommands() without an argument, as in
  // notTaken, yields just the ones named on the command line.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_option_no_throw(name) != nullptr) owners += (owners.empty() ? "" : ", ") + sub->get_name();
  }
  return owners;
}

// A word the chosen subcommand does not take: an option, perhaps another
// subcommand's or one given before the subcommand, or one file too many.
std::string notTaken(const CLI::App& app, const std::vector<std::string>& items) {
  // The sole case with an empty result, which extrasError takes as the sign to fall back to its
  // general message.
  if (items.empty()) return "";
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  // An option may carry its value: "--cases=x" is looked up as "--cases". After `run`, if check
  // alone has that option, the message becomes "run kennt --cases nicht, nur check".
  const std::string name = before(items[0], "=");
  // A lone "-" counts as a file, not as an option.
  if (name.size() < 2 || name[0] != '-') {
    if (chosen.empty()) return "der Editor öffnet genau eine DATEI, zu viel: " + items[0];
    return chosen[0]->get_name() + " nimmt genau eine DATEI, zu viel: " + items[0];
  }
  const std::string owners = ownersOf(app, name);
  // If the chosen subcommand does know the option, it was left over because it stood before the
  // subcommand, as in `tmsim --json check`. The message then says where it belongs.
  if (chosen.empty() || chosen[0]->get_option_no_throw(name) != nullptr) {
    if (owners.empty()) return "unbekannte Option " + name;
    return name + " gilt für " + owners + " und steht hinter dem Befehl";
  }
  return chosen[0]->get_name() + " kennt " + name + " nicht" + (owners.empty() ? "" : ", nur " + owners);
}

// Extra words after a first word that is neither a command nor a file: the
// first word is the mistake (`tmsim rn x` is a mistyped `run`).
std::string extrasError(const std::string& what, const std::vector<std::string>& args, const CLI::App& app) {
  struct stat st {};
  // If the first word does name an existing program, it is no mistyped command, and the complaint
  // goes to the surplus word instead: "der Editor öffnet genau eine DATEI, zu viel: x".
  if (args.size() > 1 && !args[0].empty() && args[0][0] != '-' && !isCommand(args[0]) &&
      stat(programPath(args[0]).c_str(), &st) != 0) {
    return args[0] + " ist kein Befehl (Befehle: " + commandNames() + ")";
  }
  // CLI11 lists them last first.
  std::vector<std::string> items = CLI::detail::split(after(what, ": "), ' ');
  std::reverse(items.begin(), items.end());
  if (std::string wrong = notTaken(app, items); !wrong.empty()) return wrong;
  return "unbekannter Befehl, unbekannte Option oder zu viele Argumente: " + CLI::detail::join(items, " ");
}

// Picks the kind of error by its class, then cuts the option names out of CLI11's English
// sentence. The markers must match the library's wording to the letter, blanks included.
std::string germanError(const CLI::ParseError& e, const std::vector<std::string>& args, const CLI::App& app) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) return extrasError(what, args, app);
  if (dynamic_cast<const CLI::RequiredError*>(&e)) {
    if (what.rfind("A subcommand", 0) == 0) return "ein Befehl fehlt";
    return before(what, " is required") + " fehlt";
  }
  if (dynamic_cast<const CLI::RequiresError*>(&e)) {
    // "--inputs requires --against" becomes "--inputs gilt nur zusammen mit --against".
    return before(what, " requires ") + " gilt nur zusammen mit " + after(what, " requires ");
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e))
    return before(before(what, ":"), " was given") + ": Wert fehlt oder passt nicht";
  // This marker has no blank at its end, so the second name keeps its leading one and follows
  // "und" directly: "--cases und --against schließen einander aus".
  if (dynamic_cast<const CLI::ExcludesError*>(&e))
    return before(what, " excludes") + " und" + after(what, " excludes") + " schließen einander aus";
  if (dynamic_cast<const CLI::ConversionError*>(&e) || dynamic_cast<const CLI::ValidationError*>(&e)) {
    return "ungültiger Wert: " + what;
  }
  return "ungültiger Aufruf";
}

// The options write straight into version and file, so defineAll fills this object in place and it
// has to outlive the parsing.
struct Parsed {
  CLI::App app{"tmsim – Editor und Simulator für Turingmaschinen mit einem Band", "tmsim"};
  // A runner can own the storage its options are bound to, as the one from defineCheck does. It
  // must therefore be kept from before the parsing until it has run.
  std::map<std::string, Runner, std::less<>> runners;
  bool version = false;
  std::string file;
};

void defineAll(Parsed& p) {
  CLI::App& app = p.app;
  germanLabels(app);
  // Applies to options added from here on, and subcommands copy it when they are created, so it
  // has to come before both.
  app.option_defaults()->group("Optionen");
  app.set_help_flag("-h,--help", "zeigt diese Hilfe");
  app.footer(std::string(EDITOR_NOTE) + std::string(FOOTER));
  // None is allowed because `tmsim DATEI` has no subcommand; parseAndRun relies on there being one
  // at most.
  app.require_subcommand(0, 1);
  app.add_flag("--version", p.version, "zeigt die Version");
  app.add_option("DATEI", p.file, "öffnet DATEI im Editor, wie L es lädt")->type_name("");
  for (const Subcommand& s : subcommands()) {
    CLI::App* sub = app.add_subcommand(std::string(s.name), std::string(s.help));
    sub->group("Befehle");
    sub->set_help_flag("-h,--help", "zeigt diese Hilfe");
    sub->footer(std::string(FOOTER));
    p.runners.emplace(std::string(s.name), s.define(*sub));
  }
}

// `tmsim DATEI`: the editor on the loaded file.
int openInEditor(const std::string& file, std::ostream& err, const EditorStarter& startEditor) {
  if (file.empty()) {
    err << "tmsim: ein Befehl oder eine Datei fehlt\nHilfe: tmsim --help\n";
    return EXIT_USAGE;
  }
  auto store = std::make_unique<MachineStore>();
  std::string error;
  if (!loadProgramFile(file, *store, error)) {
    // A mistyped command reads as a file name; say both.
    struct stat st {};
    // A name without dot or slash may be a mistyped command: for `tmsim rn` the message says that
    // rn is no command and that rn.tur does not exist. errno is read only once stat has failed;
    // with any other cause, or when the file exists, the loader's own message stays.
    if (file.find_first_of("./") == std::string::npos && stat(programPath(file).c_str(), &st) != 0 && errno == ENOENT) {
      error = file + " ist kein Befehl, und " + programPath(file) + " gibt es nicht";
    }
    err << "tmsim: " << shownText(error) << "\nHilfe: tmsim --help\n";
    return EXIT_USAGE;
  }
  return startEditor(*store);
}

int parseAndRun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const EditorStarter& startEditor) {
  Parsed p;
  defineAll(p);
  // CLI11 skips the first entry as the program's name, so one is put in front of the arguments.
  std::vector<std::string> words{"tmsim"};
  words.insert(words.end(), args.begin(), args.end());
  // Points into the strings of words, which must not grow or change their size from here on.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  try {
    p.app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so its handler has to come first; otherwise --help would
    // end as "ungültiger Aufruf". The help printed is that of the named subcommand, if there is
    // one.
    out << p.app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    throw UsageError{germanError(e, args, p.app)};
  }
  // Comes before the subcommand and the file, so --version wins over both once the line has
  // parsed.
  if (p.version) {
    out << VERSION << "\n";
    return 0;
  }
  // Returns on the first pass; the loop is left without a return only when no subcommand was
  // named. The lookup cannot miss, since defineAll stores a runner under each subcommand's name.
  for (const CLI::App* sub : p.app.get_subcommands()) return p.runners.find(sub->get_name())->second(out, err);
  return openInEditor(p.file, err, startEditor);
}

}  // namespace

const std::vector<Subcommand>& subcommands() {
  // Built on the first call and shared from then on. The parser, the help and the error messages
  // all read this table, so a new command is added here alone, and its place sets its place in the
  // lists.
  static const std::vector<Subcommand> table = {
      {"run", "Lässt DATEI ab Zustand 0 laufen wie R und dann Leertaste", readingOtherFormats(defineRun)},
      {"check", "Prüft Programme an den Fällen einer Falldatei oder an einem Musterprogramm",
       readingOtherFormats(defineCheck)},
      {"lint", "Warnt vor allem, was das Laden stillschweigend annimmt oder ändert", readingOtherFormats(defineLint)},
      {"dot", "Zustandsgraph im Graphviz-Format DOT", readingOtherFormats(defineDot)},
      {"table", "die ganze Tabelle als Text", readingOtherFormats(defineTable)},
      {"explore", "Geht im Lauf von DATEI vor und zurück, zu jedem Schritt", readingOtherFormats(defineExplore)},
      {"import", "Macht aus Regelzeilen, YAML, .jff oder .bb eine .tur-Datei", defineImport},
      {"export", "Schreibt DATEI als Regelzeilen, YAML, .jff oder .bb", defineExport},
      {"similar", "Ordnet Paare von Programmen nach der Zahl verschiedener Einträge bei kanonischer Nummerierung",
       readingOtherFormats(defineSimilar)},
  };
  return table;
}

// The outermost layer: what a command throws ends here as a message on err and an exit code. Only
// a wrong call gets the hint to --help, as a bad input file is not helped by it.
int commandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const EditorStarter& startEditor) {
  try {
    const int code = parseAndRun(args, out, err, startEditor);
    // Inside the try and before the return, so that a command which succeeded but whose output was
    // lost does not report success.
    checkWritten(out);
    return code;
  } catch (const UsageError& e) {
    err << "tmsim: " << shownText(e.message) << "\nHilfe: tmsim --help\n";
    return EXIT_USAGE;
  } catch (const InputError& e) {
    err << "tmsim: " << shownText(e.message) << "\n";
    return EXIT_USAGE;
  } catch (const WriteFailed&) {
    err << "tmsim: Die Ausgabe konnte nicht geschrieben werden\n";
    return EXIT_USAGE;
  } catch (const std::bad_alloc&) {
    // Handled ahead of std::exception, its base class, and written from literals alone, since
    // building a string could fail again for want of memory.
    err << "tmsim: interner Fehler: zu wenig Speicher\n";
    return EXIT_INTERNAL;
  } catch (const std::exception& e) {
    err << "tmsim: interner Fehler: " << shownText(e.what()) << "\n";
    return EXIT_INTERNAL;
  }
}

}  // namespace tmsim::cli
