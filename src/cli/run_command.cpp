// tmsim run: one program on one tape, with what the run screen shows at its end.
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/options.h"
#include "course/explained.h"
#include "course/glyphs.h"
#include "course/json_text.h"
#include "course/program_input.h"
#include "course/spacetime.h"
#include "machine/run_engine.h"

namespace tmsim::cli {

// Runs one program on one tape and reports how the run ended, as text or as JSON, with an exit
// code for each outcome. defineRun binds the options and returns a closure that checks their raw
// texts and calls runCommand. That fills the store through prepare, lets runHeadless do the run
// while an optional Trace follows on its own copy, and passes the finished result on to the
// explanation, the picture and the output. The picture comes before the result is printed, so a
// failed picture ends the command without a result.
int exitCodeOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::EndlessLoop: return 0;
    case RunOutcome::EntryMissing: return 10;
    case RunOutcome::TapeEnd: return 11;
    case RunOutcome::Cycle: return 12;
    case RunOutcome::StepLimit: return 13;
  }
  return EXIT_USAGE;
}

// The cycle message takes its numbers from the result: cycleStart 5 and cycleLength 3 give "ab
// Schritt 5 alle 3 Schritte". maxSteps is used only for StepLimit. The empty text at the end is
// reached only by a value outside the listed outcomes.
std::string outcomeMessage(const RunResult& result, uint64_t maxSteps) {
  switch (result.outcome) {
    case RunOutcome::EndlessLoop: return textGlyphs(MESSAGE_ENDLESS_LOOP);
    case RunOutcome::EntryMissing: return textGlyphs(MESSAGE_ENTRY_MISSING);
    case RunOutcome::TapeEnd: return textGlyphs(MESSAGE_TAPE_END);
    case RunOutcome::Cycle:
      return "Der Lauf wiederholt sich ab Schritt " + std::to_string(result.cycleStart) + " alle " +
             std::to_string(result.cycleLength) + " Schritte: derselbe Zustand, derselbe Kopf, dasselbe Band";
    case RunOutcome::StepLimit:
      return "Der Lauf wurde nach " + std::to_string(maxSteps) + " Schritten angehalten (--max-steps)";
  }
  return {};
}

namespace {

// The program with its tape and start position as the options give them.
// Another simulator's user types --tape in that simulator's symbols.
void prepare(const RunOptions& o, MachineStore& store) {
  std::string error;
  SymbolMap symbols;
  if (o.tape) addForeignSymbols(*o.tape);
  // The order counts: the tape is placed only once the load has succeeded, because the load fills
  // the store and is handed the symbol map first. Both steps report through the same error text.
  if (!loadProgramFile(o.file, store, error, &symbols) ||
      (o.tape && !placeTape(store, *o.tape, o.margin, error, &symbols))) {
    throw InputError{error};
  }
  // An empty map means there is no translation to report, as does a run without --tape.
  if (o.tape && !symbols.empty()) {
    reportForeign(o.file, "--tape \"" + shownText(*o.tape) + "\" in den Zeichen der Datei gelesen: \"" +
                              textGlyphs(*toCells(store, *o.tape, error, &symbols)) +
                              "\"; das Band des Ergebnisses steht in den Zeichen von tmsim");
  }
  // This has to follow placeTape, which sets the start position by the tape editor's rule and
  // would overwrite --start. The option's range of 1 to TAPE_CELLS was checked in defineRun.
  if (o.start) store.StartPosition = static_cast<int16_t>(*o.start);
}

// The run's trace, step by step on its own copy of the program, each line
// written as it is taken: a long trace holds no memory. The run tells how far
// it is safe to go before it has ended.
class Trace {
 public:
  using Line = std::function<std::string(const std::string&)>;
  Trace(const MachineStore& program, std::ostream& out, Line line)
      : store_(std::make_unique<MachineStore>(program)),
        engine_(*store_, store_->StartPosition),
        out_(out),
        line_(std::move(line)) {}

  // `steps` is a total counted from the start, not an increment. After upTo(100), upTo(250) writes
  // the lines of steps 101 to 250, and a repeated or smaller value writes nothing. The loop also
  // stops when the engine has ended.
  void upTo(uint64_t steps) {
    while (engine_.steps() < steps && !engine_.ended()) {
      engine_.step();
      out_ << line_(textGlyphs(traceText(engine_.lastTrace())));
      // The mask tests the stream once every 4096 steps, so a long trace into a broken output
      // stops soon without a check on each line. A shorter trace passes without this check.
      if ((engine_.steps() & 0xFFF) == 0 && !out_) throw WriteFailed{};
    }
  }

 private:
  // Must stay declared before engine_: members are initialised in the order of declaration, and
  // the engine is built on *store_.
  std::unique_ptr<MachineStore> store_;
  RunEngine engine_;
  std::ostream& out_;
  Line line_;
};

// Replays the run from its start position in one go, with a Trace that lives only for this call.
void writeTrace(const MachineStore& program, uint64_t steps, std::ostream& out, const Trace::Line& line) {
  Trace(program, out, line).upTo(steps);
}

void writeJson(const RunOptions& o, const MachineStore& store, const RunResult& r, const Explanation& why,
               std::ostream& out) {
  // The ordered variant keeps the fields in the order they are added here; the plain json type
  // would sort them by name.
  nlohmann::ordered_json j;
  j["file"] = programPath(o.file);
  j["outcome"] = outcomeWord(r.outcome);
  j["message"] = outcomeMessage(r, o.maxSteps);
  j["steps"] = r.steps;
  j["state"] = r.state;
  j["head"] = r.headCell;
  j["tape"] = textGlyphs(usedTape(store, r.tape));
  j["tape_start"] = firstUsedCell(r.tape, store.blank());
  // "cycle", like "explanation" below, is left out when it does not apply, so a reader of the JSON
  // has to expect the key to be absent.
  if (r.outcome == RunOutcome::Cycle) j["cycle"] = {{"start", r.cycleStart}, {"length", r.cycleLength}};
  j["engine"] = engineWord(r.engine);
  if (why.kind != ExplanationKind::None) j["explanation"] = explanationJson(why);
  if (!o.trace) {
    out << jsonText(j) << "\n";
    return;
  }
  // From here the object is written by hand: its fields go out first and it stays open, so that
  // the trace entries can be streamed without collecting them in an array.
  out << openObject(j, 0) << ",\n  \"trace\": [";
  bool first = true;
  writeTrace(store, r.steps, out, [&](const std::string& text) {
    // The separator stands before the entry, because it is not known here whether another one
    // follows. Two steps give "\n    a" and then ",\n    b", with no comma after the last.
    const std::string entry = (first ? "\n    " : ",\n    ") + jsonText(text);
    first = false;
    return entry;
  });
  // If `first` is still true, no step was written and the array closes at once as []. Otherwise
  // the bracket gets its own line. Both forms also close the object left open above.
  out << (first ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace

int runCommand(const RunOptions& o, std::ostream& out, std::ostream& /*err*/) {
  auto store = std::make_unique<MachineStore>();
  prepare(o, *store);
  const RunLimits limits{o.maxSteps, true, o.engine};
  const RunPosition start{0, store->StartPosition, startOffset(store->StartPosition)};
  std::unique_ptr<Trace> trace;
  // With --json the pointer stays null, so both upTo calls below are skipped and writeJson writes
  // the trace itself.
  if (o.trace && !o.json)
    trace = std::make_unique<Trace>(*store, out, [](const std::string& text) { return text + "\n"; });
  // The trace goes out while the run goes on; JSON's trace follows the result's fields.
  const RunResult r = runHeadless(*store, start, limits, [&](uint64_t atLeast) {
    if (trace) trace->upTo(atLeast);
  });
  // Writes the rest that the callback did not cover: if it last reported 4000 and the run ended at
  // 4321, steps 4001 to 4321 follow here. It has to come before the result lines, which close the
  // text output.
  if (trace) trace->upTo(r.steps);
  if (foreignFormat(o.file) == formats::Format::Bb && r.outcome == RunOutcome::EndlessLoop) {
    // The literature stops with the step into the halt; tmsim's success loop is one more.
    reportForeign(o.file, "Schritte in der Literatur: " + std::to_string(r.steps - 1));
  }
  const Explanation why = explainEnding(*store, store->StartPosition, r);
  if (std::string error;
      o.spacetime && !writeSpacetime(*store, store->StartPosition, r, *o.spacetime, o.height, error)) {
    throw InputError{error};
  }
  if (o.json) {
    writeJson(o, *store, r, why, out);
    return exitCodeOf(r.outcome);
  }
  out << outcomeMessage(r, o.maxSteps) << "\n";
  if (const std::string line = explanationLine(why); !line.empty()) out << line << "\n";
  out << "Schritte: " << r.steps << "\n"
      << "Zustand: " << static_cast<int>(r.state) << "\n"
      << "Kopf: " << r.headCell << "\n"
      << "Band: \"" << textGlyphs(usedTape(*store, r.tape)) << "\"\n";
  return exitCodeOf(r.outcome);
}

// The options are bound by reference and filled only when the command line is parsed, after this
// function has returned. The shared Texts keep those targets alive, and since the returned closure
// holds them, it must exist until parsing is over. The numbers are bound as text so that the
// closure can check them with its own messages.
Runner defineRun(CLI::App& app) {
  struct Texts {
    RunOptions o;
    std::string start, margin, maxSteps, engine, height;
  };
  auto t = std::make_shared<Texts>();
  app.add_option("DATEI", t->o.file, "das Programm")->required()->type_name("");
  CLI::Option* tape =
      app.add_option("--tape", t->o.tape, "Eingabe statt der Eingabe der Datei; bei anderen Formaten in deren Zeichen")
          ->type_name("TEXT");
  // needs(tape) rejects --margin without --tape, since the margin is used only when that tape is
  // placed.
  app.add_option("--margin", t->margin,
                 "so viele leere Zellen vor der Eingabe von --tape (Vorgabe 0, bei anderen Formaten 100)")
      ->type_name("M")
      ->needs(tape);
  app.add_option("--start", t->start, "Startposition (1 bis 1000) statt der Regel des Bandeditors")->type_name("N");
  addMaxSteps(app, t->maxSteps, "höchstens so viele Schritte");
  app.add_option("--engine", t->engine,
                 "direct, macro oder auto (Vorgabe): Schritt für Schritt, in Blockschritten, oder beides")
      ->type_name("ENGINE");
  app.add_flag("--trace", t->o.trace, "jeden Schritt in den Worten des Laufbildschirms ausgeben");
  app.add_flag("--json", t->o.json, "Ergebnis als JSON");
  CLI::Option* spacetime = app.add_option("--spacetime", t->o.spacetime,
                                          "den Lauf als Raum-Zeit-Bild zeichnen, BILD endet auf .png oder .svg")
                               ->type_name("BILD");
  app.add_option("--height", t->height,
                 "höchstens so viele Zeilen im Bild, gleichmäßig über den Lauf verteilt (Vorgabe " +
                     std::to_string(DEFAULT_SPACETIME_HEIGHT) + ")")
      ->type_name("N")
      ->needs(spacetime);
  return [t](std::ostream& out, std::ostream& err) {
    // Works on a copy, so the checked values do not change what was parsed. An empty text stands
    // for an option not given.
    RunOptions o = t->o;
    // Without --start the optional stays empty, and prepare keeps the position that the load or
    // placeTape has set.
    if (!t->start.empty()) o.start = number<int>("--start", t->start, 1, TAPE_CELLS);
    // Another simulator's FILE places --tape where it places its own input.
    const std::optional<formats::Format> format = foreignFormat(o.file);
    o.margin = numberOr<int>("--margin", t->margin, 0, MAX_MARGIN, format ? formats::inputMargin(*format) : 0);
    o.maxSteps = numberOr<uint64_t>("--max-steps", t->maxSteps, 0, UINT64_MAX, DEFAULT_MAX_STEPS);
    // Checked before the run, so that a wrong ending does not show up only after many steps.
    if (o.spacetime && !spacetimeFormatKnown(*o.spacetime)) {
      throw UsageError{"--spacetime: \"" + *o.spacetime + "\" endet weder auf .png noch auf .svg"};
    }
    o.height = numberOr<int>("--height", t->height, 1, MAX_SPACETIME_HEIGHT, DEFAULT_SPACETIME_HEIGHT);
    if (!t->engine.empty() && !engineFromWord(t->engine, o.engine)) {
      throw UsageError{"--engine: \"" + t->engine + "\" ist weder direct noch macro noch auto"};
    }
    return runCommand(o, out, err);
  };
}

}  // namespace tmsim::cli
