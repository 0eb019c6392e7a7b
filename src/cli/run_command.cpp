// tmsim run: one program on one tape, with what the run screen shows at its end.
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/glyphs.h"
#include "cli/json_text.h"
#include "cli/program_input.h"
#include "machine/run_engine.h"

namespace tmsim::cli {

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
bool prepare(const RunOptions& o, MachineStore& store, std::ostream& err) {
  std::string error;
  if (!loadProgramFile(o.file, store, error) || (o.tape && !placeTape(store, *o.tape, error))) {
    err << "tmsim: " << error << "\n";
    return false;
  }
  if (o.start) store.StartPosition = static_cast<int16_t>(*o.start);
  return true;
}

// The trace of a run already made: the same steps again, each line shown.
std::vector<std::string> traceOf(const MachineStore& program, uint64_t steps) {
  std::vector<std::string> lines;
  MachineStore store = program;
  RunEngine engine(store, store.StartPosition);
  while (engine.steps() < steps && !engine.ended()) {
    engine.step();
    lines.push_back(textGlyphs(traceText(engine.lastTrace())));
  }
  return lines;
}

int firstUsedCell(const MachineStore& store, const TapeCells& tape) {
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    if (tape[cell] != store.blank()) return cell;
  }
  return 0;
}

}  // namespace

int runCommand(const RunOptions& o, std::ostream& out, std::ostream& err) {
  MachineStore store;
  if (!prepare(o, store, err)) return EXIT_USAGE;
  const RunResult r = runHeadless(store, store.StartPosition, RunLimits{o.maxSteps, true, o.engine});
  const std::vector<std::string> trace = o.trace ? traceOf(store, r.steps) : std::vector<std::string>{};
  const std::string tape = textGlyphs(usedTape(store, r.tape));
  if (o.json) {
    nlohmann::ordered_json j;
    j["file"] = programPath(o.file);
    j["outcome"] = outcomeWord(r.outcome);
    j["message"] = outcomeMessage(r, o.maxSteps);
    j["steps"] = r.steps;
    j["state"] = r.state;
    j["head"] = r.headCell;
    j["tape"] = tape;
    j["tape_start"] = firstUsedCell(store, r.tape);
    if (r.outcome == RunOutcome::Cycle) j["cycle"] = {{"start", r.cycleStart}, {"length", r.cycleLength}};
    j["engine"] = engineWord(r.engine);
    if (o.trace) j["trace"] = trace;
    out << jsonText(j) << "\n";
  } else {
    for (const std::string& line : trace) out << line << "\n";
    out << outcomeMessage(r, o.maxSteps) << "\n"
        << "Schritte: " << r.steps << "\n"
        << "Zustand: " << static_cast<int>(r.state) << "\n"
        << "Kopf: " << r.headCell << "\n"
        << "Band: \"" << tape << "\"\n";
  }
  return exitCodeOf(r.outcome);
}

}  // namespace tmsim::cli
