/*
 * Runs the editor as a chain of passes over one EditorState. Each pass draws the help panel and
 * both views, waits for a key, dispatches it to a command and rebuilds the symbol set; Esc ends
 * the chain. startEditor has to come first, because it puts the head and strip at the store's
 * start position. While a pass waits for its key, commandLoopWaiting gives out the state.
 */
#include <string_view>

#include "display/views.h"
#include "editor/editor.h"
#include "editor/run_screen.h"
#include "machine/strip.h"

namespace tmsim {
namespace {

// The help panel, row by row; row 5 stays empty.
constexpr struct {
  int row;
  std::string_view text;
} HELP_PANEL[] = {
    {1, "<ESC>  : ENDE           "}, {2, "<ENTER>: Eintrag \x84ndern "}, {3, "<DEL>  : Eintrag l\x94schen"},
    {4, "<TAB>  : Eingabeband    "}, {6, "<R>    : Prgm starten   "},    {7, "<L>    : Prgm laden     "},
    {8, "<S>    : Prgm speichern "}, {9, "<N>    : Prgm neu       "},
};

void deleteUnderCursor(MachineStore& store, const EditorState& state) {
  if (state.cursorRow >= 0) {
    clearEntry(store.entry(state.cursorCol, state.cursorRow));
  } else {
    deleteSymbol(store, state.cursorCol);
  }
}

void runCommand(EditorContext& ctx, EditorState& state) {
  runMachine(ctx.console, ctx.store, state);
  // Head and strip go back to the start position for editing. The screen cleared below gets its
  // help panel back from the next pass.
  moveHeadToStart(ctx.store, state);
  ctx.console.clearScreen();
  drawTapeView(ctx.console, ctx.store, state);
  drawTableView(ctx.console, ctx.store, state);
}

void moveCursor(EditorState& s, uint8_t scan) {
  switch (scan) {
    case SCAN_UP:
      if (s.cursorRow >= 0) --s.cursorRow;
      // The cursor moves by one row, so one step of scrolling is enough. Going from state 0 up to
      // the header line, the second condition keeps firstRow at 0.
      if (s.cursorRow < s.firstRow && s.cursorRow >= 0) --s.firstRow;
      break;
    case SCAN_DOWN:
      if (s.cursorRow < STATE_COUNT - 1) ++s.cursorRow;
      // With firstRow 0, moving from state 3 to 4 gives 0 + 4 - 1 < 4, so the window goes on to
      // states 1 to 4.
      if (s.firstRow + WINDOW_STATES - 1 < s.cursorRow) ++s.firstRow;
      break;
    case SCAN_LEFT:
      if (s.cursorCol > 0) --s.cursorCol;
      if (s.cursorCol < s.firstCol) --s.firstCol;
      break;
    case SCAN_RIGHT:
      if (s.cursorCol < SYMBOL_COUNT - 1) ++s.cursorCol;
      if (s.firstCol + WINDOW_SLOTS - 1 < s.cursorCol) ++s.firstCol;
      break;
    default: break;
  }
}

void dispatch(EditorContext& ctx, EditorState& state) {
  Console& console = ctx.console;
  if (state.lastKey == CODE_EXTENDED) {
    // The second code must be read here, or the next pass would take it for a command key.
    state.secondKey = console.readKey();
    if (state.secondKey == SCAN_DEL) {
      deleteUnderCursor(ctx.store, state);
    } else {
      moveCursor(state, state.secondKey);
    }
    return;
  }
  switch (state.lastKey) {
    case CODE_ENTER:
      if (state.cursorRow >= 0) {
        editEntry(ctx, state);
      } else {
        editSymbol(ctx, state);
      }
      break;
    case CODE_TAB: editTape(ctx, state); break;
    // clang-format off
    case 'z': case 'Z': randomCommand(ctx, state); break;
    case 'r': case 'R': runCommand(ctx, state); break;
    case 'l': case 'L': loadCommand(ctx, state); break;
    case 'n': case 'N': newCommand(ctx, state); break;
    case 's': case 'S': saveCommand(ctx, state); break;
    // clang-format on
    default: break;
  }
}

}  // namespace

void drawHelpPanel(Console& console) {
  for (const auto& line : HELP_PANEL) {
    console.moveTo(HELP_PANEL_COL, line.row);
    console.writeText(line.text);
  }
}

void moveHeadToStart(const MachineStore& store, EditorState& state) {
  state.headCell = store.StartPosition;
  state.tapeOffset = startOffset(state.headCell);
}

void startEditor(EditorContext& ctx, EditorState& state) {
  // Rows 19 and 20 belong to neither view, so redrawing the views alone would leave old text
  // there.
  ctx.console.clearScreen();
  state.cursorRow = state.cursorCol = state.firstCol = state.firstRow = 0;
  state.editNext = 0;
  moveHeadToStart(ctx.store, state);
}

void drawEditorScreen(EditorContext& ctx, const EditorState& state) {
  drawHelpPanel(ctx.console);
  drawTableView(ctx.console, ctx.store, state);
  drawTapeView(ctx.console, ctx.store, state);
}

namespace {
const EditorState* waitingState = nullptr;
// Set for the wait only, however it ends.
struct Waiting {
  explicit Waiting(const EditorState& state) { waitingState = &state; }
  ~Waiting() { waitingState = nullptr; }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
};
}  // namespace

const EditorState* commandLoopWaiting() { return waitingState; }

bool editorPass(EditorContext& ctx, EditorState& state) {
  drawEditorScreen(ctx, state);
  {
    // The inner block ends the wait before dispatch, so a running command is not reported as
    // waiting.
    const Waiting waiting(state);
    state.lastKey = ctx.console.readKey();
  }
  dispatch(ctx, state);
  // editSymbol refuses symbols found in SymbolSet, so the set has to follow what a command did to
  // the alphabet.
  rebuildSymbolSet(ctx.store);
  if (state.lastKey != CODE_ESC) return true;
  drawTableView(ctx.console, ctx.store, state);
  drawTapeView(ctx.console, ctx.store, state);
  return false;
}

void editorLoop(EditorContext& ctx) {
  EditorState state;
  startEditor(ctx, state);
  while (editorPass(ctx, state)) {
  }
}

Screen runProgram(Backend& backend, MachineStore& store) {
  Console console(backend, ConsoleTiming::live());
  Random random = Random::fromTimeOfDay();
  EditorContext ctx{console, store, random};
  editorLoop(ctx);
  // No key is read after the closing redraw, so it is presented here before the screen is
  // returned.
  console.present();
  return console.screen();
}

}  // namespace tmsim
