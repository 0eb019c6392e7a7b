// tmsim explore: the run explorer on one program and tape, read as run reads them.
#include "cli/commands.h"
#include "cli/options.h"
#include "course/program_input.h"

namespace tmsim::cli {
namespace {

// The explorer needs the terminal, which only the program's main may take.
ExplorerStarter& explorerStarter() {
  // One function-local slot serves both sides: setExplorerStarter assigns through the returned
  // reference and exploreCommand calls through it. It stays empty until a starter is set.
  static ExplorerStarter start;
  return start;
}

// The numbers stay text so that exploreCommand can check their ranges; an empty string means the
// option was not given.
struct ExploreOptions {
  std::string file;
  std::optional<std::string> tape;
  std::string start, margin, maxSteps;
};

int exploreCommand(const ExploreOptions& o) {
  auto store = std::make_unique<MachineStore>();
  std::string error;
  SymbolMap symbols;
  const int margin = numberOr<int>("--margin", o.margin, 0, MAX_MARGIN, 0);
  const uint64_t maxSteps = numberOr<uint64_t>("--max-steps", o.maxSteps, 0, UINT64_MAX, DEFAULT_MAX_STEPS);
  const std::optional<int> start =
      o.start.empty() ? std::nullopt : std::optional<int>(number<int>("--start", o.start, 1, TAPE_CELLS));
  // The tape is placed only once the program has loaded, because placeTape works on the filled
  // store and its symbols. Either failure leaves its reason in `error`.
  if (!loadProgramFile(o.file, *store, error, &symbols) ||
      (o.tape && !placeTape(*store, *o.tape, margin, error, &symbols))) {
    throw InputError{error};
  }
  // Set after placeTape, so that --start has the last word on the start position.
  if (start) store->StartPosition = static_cast<int16_t>(*start);
  // Calling an empty std::function would throw std::bad_function_call, so the missing starter
  // becomes an ordinary input error.
  if (!explorerStarter()) throw InputError{"explore braucht ein Terminal"};
  return explorerStarter()(*store, maxSteps);
}

}  // namespace

void setExplorerStarter(ExplorerStarter start) { explorerStarter() = std::move(start); }

// The options are shared with the returned runner, since CLI11 writes into them during parsing,
// after this function has returned.
Runner defineExplore(CLI::App& app) {
  auto o = std::make_shared<ExploreOptions>();
  app.add_option("DATEI", o->file, "das Programm")->required()->type_name("");
  CLI::Option* tape =
      app.add_option("--tape", o->tape, "Eingabe statt der Eingabe der Datei; bei anderen Formaten in deren Zeichen")
          ->type_name("TEXT");
  app.add_option("--margin", o->margin, "so viele leere Zellen vor der Eingabe von --tape (Vorgabe 0)")
      ->type_name("M")
      ->needs(tape);
  app.add_option("--start", o->start, "Startposition (1 bis 1000) statt der Regel des Bandeditors")->type_name("N");
  addMaxSteps(app, o->maxSteps, "der Lauf endet spätestens nach so vielen Schritten");
  return [o](std::ostream&, std::ostream&) { return exploreCommand(*o); };
}

}  // namespace tmsim::cli
