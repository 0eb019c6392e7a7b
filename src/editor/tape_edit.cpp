// Tab in the command loop: the head moves over the tape and typed symbols are
// written under it; leaving recomputes the start position.
#include "display/views.h"
#include "editor/editor.h"

namespace tmsim {
namespace {

constexpr const char* TAPE_HELP[4] = {
    "<CRSR> : links/rechts   ",
    "<PgUp> : schnell links  ",
    "<PgDwn>: schnell rechts ",
    "<TAB>  : Turingtabelle  ",
};

void moveHead(EditorState& s, uint8_t scan) {
  switch (scan) {
    case SCAN_LEFT:
      if (s.headCell > 1) --s.headCell;
      if (s.headCell <= s.tapeOffset) s.tapeOffset = clamp16(s.tapeOffset - 1);
      break;
    case SCAN_RIGHT:
      if (s.headCell < 1000) ++s.headCell;
      if (s.tapeOffset + 80 <= s.headCell) s.tapeOffset = clamp16(s.tapeOffset + 1);
      break;
    case SCAN_PGUP:
      if (s.headCell > 10) s.headCell = static_cast<int16_t>(s.headCell - 10);
      if (s.headCell <= s.tapeOffset) s.tapeOffset = clamp16(s.tapeOffset - 10);
      break;
    case SCAN_PGDN:
      if (s.headCell < 990) s.headCell = static_cast<int16_t>(s.headCell + 10);
      if (s.tapeOffset + 80 <= s.headCell) s.tapeOffset = clamp16(s.tapeOffset + 10);
      break;
    default: break;
  }
}

// A head off the tape has no cell to write; the symbol is dropped and the head stays.
void typeSymbol(MachineStore& store, EditorState& s, uint8_t symbol) {
  if (!TapeCells::holds(s.headCell)) return;
  store.Tape[s.headCell] = symbol;
  if (s.headCell < 1000) ++s.headCell;
  if (s.tapeOffset + 80 <= s.headCell) s.tapeOffset = clamp16(s.tapeOffset + 1);
}

}  // namespace

void editTape(EditorContext& ctx, EditorState& state) {
  Console& console = ctx.console;
  for (int i = 0; i < 4; ++i) {
    console.moveTo(57, i + 1);
    console.writeText(TAPE_HELP[i]);
  }
  for (int row = 6; row <= 9; ++row) {
    console.moveTo(57, row);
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
