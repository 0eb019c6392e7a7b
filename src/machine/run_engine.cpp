/*
 * Puts run endings and step traces into words and sets up a RunEngine, whose step loop lives in
 * the header. The text functions only build strings and leave printing to the caller.
 */
#include "machine/run_engine.h"

#include "console/screen.h"

namespace tmsim {
namespace {

std::string_view moveWord(uint8_t move) {
  switch (move) {
    case MOVE_LEFT: return "nach links";
    case MOVE_RIGHT: return "nach rechts";
    case MOVE_NONE: return "gar nicht";
    default: return "";
  }
}

// State numbers take two places on the trace line.
constexpr int STATE_PLACES = 2;

}  // namespace

std::string_view endMessage(StepEnd end) {
  switch (end) {
    case StepEnd::EntryMissing: return MESSAGE_ENTRY_MISSING;
    case StepEnd::TapeEnd: return MESSAGE_TAPE_END;
    case StepEnd::EndlessLoop: return MESSAGE_ENDLESS_LOOP;
    case StepEnd::None: break;
  }
  return {};
}

// For state 3 reading 1 without an entry, the line ends after "Zeichen: 1"; the part from the
// arrow on needs the entry's fields.
std::string traceText(const StepTrace& trace) {
  std::string line = "Zustand: ";
  appendRightAligned(line, trace.state, STATE_PLACES);
  line += ", Zeichen: ";
  line += static_cast<char>(trace.symbol);
  if (trace.entry == nullptr) return line;
  line += "  =>  Zustand: ";
  appendRightAligned(line, trace.entry->Next, STATE_PLACES);
  line += ", Schreibe ein: ";
  line += static_cast<char>(trace.entry->Write);
  line += ", und laufe ";
  line += moveWord(trace.entry->Move);
  return line;
}

RunEngine::RunEngine(MachineStore& store, int16_t headCell, int16_t tapeOffset)
    : store_(store), stepper_(store), pos_{0, headCell, tapeOffset} {
  // Comes before the head check, so restoreTape has a valid copy even for a run that never takes a
  // step.
  store.TapeBackup = store.Tape;
  if (!TapeCells::holds(headCell)) end_ = StepEnd::TapeEnd;
}

}  // namespace tmsim
