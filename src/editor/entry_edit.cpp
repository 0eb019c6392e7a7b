// Enter in the command loop: a table entry edited in place, phase by phase, or
// an alphabet symbol chosen and carried through table and tape.
#include "display/views.h"
#include "editor/editor.h"

namespace tmsim {
namespace {

bool isMoveKey(uint8_t code) {
  return code == CODE_ENTER || code == MOVE_LEFT || code == MOVE_NONE || code == MOVE_RIGHT;
}

// Reads codes, upper-cased, until one is accepted; extended keys count by their second code.
template <typename Accept>
uint8_t readAccepted(Console& console, EditorState& state, Accept accept) {
  for (;;) {
    state.secondKey = upcase(console.readKey());
    if (accept(state.secondKey)) return state.secondKey;
  }
}

uint8_t editNextField(Console& console, EditorState& state, int x, int y, uint8_t next) {
  state.editNext = next;
  for (;;) {
    console.moveTo(x, y);
    console.writeText("Next: ");
    console.writeInt(state.editNext, 2);
    // Lowered from three digits, the old third one would still stand in the cell's last column.
    if (state.editNext < 100) console.writeChar(' ');
    console.moveTo(x + 7, y);
    state.secondKey = console.readKey();
    switch (state.secondKey) {
      case SCAN_UP:
      case SCAN_LEFT:
        if (state.editNext > 0) --state.editNext;
        break;
      case SCAN_RIGHT:
      case SCAN_DOWN:
        if (state.editNext < STATE_COUNT - 1) ++state.editNext;
        break;
      default: break;
    }
    if (state.secondKey == CODE_ENTER) return state.editNext;
  }
}

}  // namespace

void editEntry(EditorContext& ctx, EditorState& state) {
  Console& console = ctx.console;
  TableEntry& entry = ctx.store.entry(state.cursorCol, state.cursorRow);
  const int x = cellLabelColumn(state.cursorCol - state.firstCol);
  const int y = cellWriteRow(state.cursorRow - state.firstRow);
  console.inverseColors();

  console.moveTo(x, y);
  console.writeText("Write: ");
  const uint8_t write =
      readAccepted(console, state, [&](uint8_t c) { return c == CODE_ENTER || ctx.store.isSymbol(c); });
  if (write != CODE_ENTER) entry.Write = write;
  console.writeChar(entry.Write);

  entry.Next = editNextField(console, state, x, y + 1, entry.Next);

  console.moveTo(x, y + 2);
  console.writeText("Move:  ");
  const uint8_t move = readAccepted(console, state, isMoveKey);
  if (move != CODE_ENTER) entry.Move = move;
  console.writeChar(entry.Move);

  console.normalColors();
}

void editSymbol(EditorContext& ctx, EditorState& state) {
  Console& console = ctx.console;
  const int slot = state.cursorCol;
  const uint8_t present = ctx.store.Alphabet[slot];
  const int col = headerSymbolColumn(slot - state.firstCol);
  console.inverseColors();
  console.moveTo(col - 1, 1);
  console.writeChar('"');
  console.writeChar(present);
  console.writeChar('"');
  console.moveTo(col, 1);

  CharSet accepted = symbolChars() & ~ctx.store.SymbolSet;
  accepted.set(present);
  uint8_t chosen = readAccepted(console, state, [&](uint8_t c) { return c == CODE_ENTER || accepted.test(c); });
  if (chosen == CODE_ENTER) chosen = present;
  renameSymbol(ctx.store, slot, chosen);
  console.normalColors();
}

}  // namespace tmsim
