// Tab in the command loop: the head moves over the tape and typed symbols are
// written under it; leaving recomputes the start position.
#include "display/views.h"
#include "editor/editor.h"
#include "machine/strip.h"

namespace tmsim {
namespace {

constexpr std::string_view TAPE_HELP[4] = {
    "<CRSR> : links/rechts   ",
    "<PgUp> : schnell links  ",
    "<PgDwn>: schnell rechts ",
    "<TAB>  : Turingtabelle  ",
};

// PgUp and PgDn move the head this far.
constexpr int PAGE_CELLS = 10;

void moveHead(EditorState& s, uint8_t scan) {
  switch (scan) {
    case SCAN_LEFT:
      if (s.headCell > 1) --s.headCell;
      s.tapeOffset = followLeft(s.headCell, s.tapeOffset);
      break;
    case SCAN_RIGHT:
      if (s.headCell < TAPE_CELLS) ++s.headCell;
      s.tapeOffset = followRight(s.headCell, s.tapeOffset);
      break;
    case SCAN_PGUP:
      if (s.headCell > PAGE_CELLS) s.headCell = static_cast<int16_t>(s.headCell - PAGE_CELLS);
      s.tapeOffset = followLeft(s.headCell, s.tapeOffset, PAGE_CELLS);
      break;
    case SCAN_PGDN:
      if (s.headCell < TAPE_CELLS - PAGE_CELLS) s.headCell = static_cast<int16_t>(s.headCell + PAGE_CELLS);
      s.tapeOffset = followRight(s.headCell, s.tapeOffset, PAGE_CELLS);
      break;
    default: break;
  }
}

// A head off the tape has no cell to write; the symbol is dropped and the head stays.
void typeSymbol(MachineStore& store, EditorState& s, uint8_t symbol) {
  if (!TapeCells::holds(s.headCell)) return;
  store.Tape[s.headCell] = symbol;
  if (s.headCell < TAPE_CELLS) ++s.headCell;
  s.tapeOffset = followRight(s.headCell, s.tapeOffset);
}

}  // namespace

void editTape(EditorContext& ctx, EditorState& state) {
  Console& console = ctx.console;
  for (int i = 0; i < 4; ++i) {
    console.moveTo(HELP_PANEL_COL, i + 1);
    console.writeText(TAPE_HELP[i]);
  }
  for (int row = 6; row <= 9; ++row) {
    console.moveTo(HELP_PANEL_COL, row);
    console.clearToEndOfLine();
  }
  state.savedRow = state.cursorRow;
  state.cursorRow = TAPE_MODE_ROW;
  drawTableView(console, ctx.store, state);
  drawTapeView(console, ctx.store, state);

  do {
    state.lastKey = console.readKey();
    if (state.lastKey == CODE_EXTENDED) {
      state.secondKey = console.readKey();
      moveHead(state, state.secondKey);
    }
    if (ctx.store.isSymbol(state.lastKey)) typeSymbol(ctx.store, state, state.lastKey);
    drawTapeView(console, ctx.store, state);
  } while (state.lastKey != CODE_TAB && state.lastKey != CODE_ESC);

  findStartPosition(ctx.store);
  state.cursorRow = state.savedRow;
  drawTapeView(console, ctx.store, state);
}

}  // namespace tmsim
