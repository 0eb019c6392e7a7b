/*
 * Lets the user walk through a program's run, forwards and backwards. exploreRun repeats
 * Explorer::pass, which redraws the screen from history_, waits for a key and moves history_
 * accordingly. Jumps, searches and playing may take long, so they go through slices, which works
 * in portions and between them looks at the keyboard and shows progress. note_ carries a command's
 * message to the next drawing, and progress_ carries the step number from a portion to the
 * progress line.
 */
#include "editor/explore_screen.h"

#include <charconv>

#include "display/views.h"
#include "editor/run_screen.h"
#include "machine/run_engine.h"

namespace tmsim {
namespace {

constexpr int LEGEND_ROW = 1;
constexpr uint64_t PAGE_STEPS = 100;
// Steps of a search between two looks at the keyboard.
constexpr uint64_t SEARCH_SLICE = uint64_t{1} << 14;
constexpr uint8_t SCAN_CTRL_LEFT = 115;
constexpr uint8_t SCAN_CTRL_RIGHT = 116;

void clearRow(Console& console, int row) {
  console.moveTo(1, row);
  console.clearToEndOfLine();
}

// A key waiting now, with the clock looked at whatever the step count says.
bool keyWaiting(Console& console) {
  console.skipPolls(console.quietPolls());
  return console.keyPressed();
}

// Digits only, within 64 bits.
bool parseSteps(std::string_view text, uint64_t& steps) {
  // For an unsigned number from_chars takes neither a sign nor a leading blank, and it reports
  // overflow in ec. The check of end refuses digits followed by something else, such as 12a.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), steps);
  return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

// A state 0..99, then nothing or one blank and one symbol.
bool parseState(std::string_view text, StepFilter& filter) {
  unsigned state = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), state);
  if (ec != std::errc{} || state >= STATE_COUNT) return false;
  // "12" asks for state 12 alone, "12 a" for state 12 with the symbol a; "12a" and "100" are
  // refused. A refused text may leave filter partly filled, so the caller must drop it.
  const std::string_view rest(end, static_cast<size_t>(text.data() + text.size() - end));
  filter.state = static_cast<uint8_t>(state);
  if (rest.empty()) {
    filter.kind = StepFilter::Kind::State;
    return true;
  }
  if (rest.size() != 2 || rest[0] != ' ') return false;
  filter.kind = StepFilter::Kind::StateSymbol;
  filter.symbol = static_cast<uint8_t>(rest[1]);
  return true;
}

std::string limitMessage(uint64_t limit) {
  return "Der Lauf wurde nach " + std::to_string(limit) + " Schritten angehalten (--max-steps)";
}

}  // namespace

Explorer::Explorer(Console& console, const MachineStore& program, const RunPosition& start, const ExploreSetup& setup)
    : console_(console), setup_(setup), history_(program, start, setup.maxSteps, setup.limits) {}

void Explorer::draw() {
  console_.clearScreen();
  console_.moveTo(1, LEGEND_ROW);
  console_.writeText(EXPLORE_LEGEND);
  drawStatus();
  drawPast();
  const RunPosition& pos = history_.position();
  ViewState view;
  view.headCell = pos.headCell;
  view.tapeOffset = pos.tapeOffset;
  drawTapeView(console_, history_.store(), view);
}

void Explorer::drawStatus() {
  // An ended run shows the step that led there, another position the step about to come. At step 0
  // nothing has been taken yet, so even an ended run goes to the second branch, and a head off the
  // tape then gets no trace line.
  const bool ended = history_.endKnown() && history_.atLast();
  if (ended && history_.step() > 0) {
    drawTraceLine(console_, history_.lastTaken());
  } else if (TapeCells::holds(history_.position().headCell)) {
    drawTraceLine(console_, history_.pending());
  }
  console_.moveTo(1, EXPLORE_STEP_ROW);
  console_.writeText("Schritte: " + std::to_string(history_.step()) +
                     "  Zustand: " + std::to_string(history_.position().state));
  drawNote();
  if (ended && setup_.explainEnding) {
    console_.moveTo(1, EXPLORE_EXPLAIN_ROW);
    console_.writeText(setup_.explainEnding(history_).substr(0, SCREEN_COLS - 1));
  }
}

void Explorer::drawNote() {
  clearRow(console_, EXPLORE_NOTE_ROW);
  std::string_view text = note_;
  // Declared out here because text may point into it until the last line.
  std::string limit;
  if (history_.atLast() && note_.empty()) {
    if (history_.endKnown()) {
      text = endMessage(history_.end());
    } else {
      // Being at the last step without a known end means that the step limit stopped the run.
      limit = limitMessage(history_.limit());
      text = limit;
    }
  }
  console_.writeText(text.substr(0, SCREEN_COLS - 1));
}

// The last steps, the one shown lowest, each as the strip's cells then.
void Explorer::drawPast() {
  const int16_t offset = history_.position().tapeOffset;
  const std::vector<PastStep> past = history_.recent(EXPLORE_PAST_ROWS, offset);
  const int lowest = EXPLORE_FIRST_PAST_ROW + EXPLORE_PAST_ROWS - 1;
  for (size_t k = 0; k < past.size(); ++k) {
    // past[0] is the newest and goes on the lowest row; a short history leaves the upper rows
    // blank.
    console_.moveTo(1, lowest - static_cast<int>(k));
    const int headCol = stripColumn(past[k].headCell, offset);
    for (int col = 1; col <= STRIP_CELLS; ++col) {
      if (col == headCol) console_.inverseColors();
      console_.writeChar(past[k].row[static_cast<size_t>(col - 1)]);
      if (col == headCol) console_.normalColors();
    }
  }
}

bool Explorer::pass() {
  draw();
  const uint8_t key = console_.readKey();
  // Cleared only after the key, so a message stays readable through one wait and the command can
  // set a new one.
  note_.clear();
  if (key == CODE_EXTENDED) return extendedKey(console_.readKey());
  return plainKey(key);
}

bool Explorer::extendedKey(uint8_t scan) {
  switch (scan) {
    case SCAN_RIGHT: history_.forward(); break;
    case SCAN_LEFT: history_.back(); break;
    case SCAN_PGDN: goTo(history_.step() + PAGE_STEPS); break;
    // The subtraction is unsigned: min keeps step 30 from wrapping and gives 0, while step 250
    // gives 150.
    case SCAN_PGUP: goTo(history_.step() - std::min(history_.step(), PAGE_STEPS)); break;
    case SCAN_HOME: goTo(0); break;
    case SCAN_END: goTo(history_.lastStep()); break;
    case SCAN_CTRL_RIGHT: search(StepFilter{StepFilter::Kind::StateChange}, true); break;
    case SCAN_CTRL_LEFT: search(StepFilter{StepFilter::Kind::StateChange}, false); break;
    default: break;
  }
  return true;
}

bool Explorer::plainKey(uint8_t key) {
  switch (upcase(key)) {
    case CODE_ESC: return false;
    case 'S': history_.forward(); break;
    case CODE_SPACE: play(); break;
    case '.': search(StepFilter{StepFilter::Kind::StateChange}, true); break;
    case ',': search(StepFilter{StepFilter::Kind::StateChange}, false); break;
    case 'G': askStep(); break;
    case 'B': askState(true); break;
    case 'V': askState(false); break;
    default: break;
  }
  return true;
}

// Calls `slice` until it is done, showing what goes on at most once a frame.
// Esc cancels; any other key is passed over, or stops it with `anyKeyStops`.
template <typename Slice>
Explorer::Ending Explorer::slices(std::string_view what, Slice&& slice, bool anyKeyStops) {
  while (!slice()) {
    if (keyWaiting(console_)) {
      const uint8_t key = console_.readKey();
      // The second code of an extended key is read along with it, or it would count as a key of
      // its own.
      if (key == CODE_EXTENDED) console_.readKey();
      if (key == CODE_ESC) return Ending::Cancelled;
      if (anyKeyStops) return Ending::Stopped;
    }
    if (console_.frameDue()) {
      note_ = std::string(what) + std::to_string(progress_) + "  <ESC>: Abbruch";
      draw();
      console_.present();
    }
  }
  return Ending::Done;
}

void Explorer::goTo(uint64_t target) {
  const uint64_t from = history_.step();
  const Ending ending = slices(
      "Unterwegs, Schritt ",
      [&] {
        progress_ = history_.frontier();
        return history_.goTo(target);
      },
      false);
  note_.clear();
  if (ending == Ending::Cancelled) {
    // A cancelled move goes back to where it began. goTo returns false while it has more to do, so
    // it is repeated until it arrives.
    while (!history_.goTo(from)) {
    }
    note_ = "Abgebrochen";
  }
}

void Explorer::search(const StepFilter& filter, bool forward) {
  const uint64_t from = history_.step();
  // Keeps how far down a backward search has come from one portion to the next.
  uint64_t scanTop = from;
  SearchStop stop = SearchStop::Paused;
  // The literal below is split because a hex escape takes in the hex digits that follow it, and
  // the c after \x81 is one.
  const Ending ending = slices(
      forward ? "Suche vorw\x84rts, Schritt "
              : "Suche r\x81"
                "ckw\x84rts, Schritt ",
      [&] {
        stop = forward ? history_.searchForward(filter, SEARCH_SLICE) : history_.searchBackward(filter, scanTop);
        progress_ = forward ? history_.step() : scanTop;
        return stop != SearchStop::Paused;
      },
      false);
  note_.clear();
  if (ending == Ending::Cancelled) {
    while (!history_.goTo(from)) {
    }
    note_ = "Suche abgebrochen";
  } else if (stop == SearchStop::Boundary) {
    if (!forward) history_.goTo(0);
    // At the last step the note stays empty, so drawNote shows the end message or the limit there
    // instead.
    note_ = forward && history_.atLast() ? "" : "Nicht gefunden";
  }
}

void Explorer::play() {
  // The result is not needed: whether a key or the boundary stopped it, the run stays at the step
  // reached, unlike a cancelled goTo or search.
  slices(
      "Lauf, Schritt ",
      [&] {
        const SearchStop stop = history_.searchForward(StepFilter{}, SEARCH_SLICE);
        progress_ = history_.step();
        return stop == SearchStop::Boundary;
      },
      true);
  note_.clear();
}

// A line typed on the note row; false when Esc cancels it.
bool Explorer::ask(std::string_view question, std::string& answer) {
  answer.clear();
  for (;;) {
    note_ = std::string(question) + answer;
    draw();
    // draw leaves the cursor at (1, 1). Each character of the note is one byte, so its size gives
    // the column behind it.
    console_.moveTo(static_cast<int>(note_.size()) + 1, EXPLORE_NOTE_ROW);
    const uint8_t key = console_.readKey();
    if (key == CODE_EXTENDED) {
      console_.readKey();
    } else if (key == CODE_ESC) {
      note_.clear();
      return false;
    } else if (key == CODE_ENTER) {
      note_.clear();
      return true;
    } else if (key == CODE_BACKSPACE) {
      if (!answer.empty()) answer.pop_back();
    } else if (answer.size() < 24 && key >= CODE_SPACE) {
      // The limit of 24 characters leaves room for the 20 digits of the largest 64-bit number.
      answer += static_cast<char>(key);
    }
  }
}

void Explorer::askStep() {
  std::string answer;
  if (!ask("Gehe zu Schritt: ", answer)) return;
  uint64_t target = 0;
  if (!parseSteps(answer, target)) {
    note_ = "Keine Schrittzahl: " + answer;
    return;
  }
  goTo(target);
}

void Explorer::askState(bool forward) {
  std::string answer;
  if (!ask(forward ? "Vorw\x84rts zu Zustand (und Zeichen): "
                   : "R\x81"
                     "ckw\x84rts zu Zustand (und Zeichen): ",
           answer)) {
    return;
  }
  StepFilter filter;
  if (!parseState(answer, filter)) {
    note_ = "Zustand 0 bis 99, dahinter wahlweise ein Leerzeichen und ein Zeichen";
    return;
  }
  search(filter, forward);
}

void exploreRun(Console& console, const MachineStore& program, const RunPosition& start, const ExploreSetup& setup) {
  Explorer explorer(console, program, start, setup);
  while (explorer.pass()) {
  }
  // Esc has ended the loop with note_ cleared, so the last screen is drawn without an old message.
  explorer.draw();
}

}  // namespace tmsim
