/*
 * Paints the tape strip from top to bottom, a three-row ruler, the symbols and the head mark,
 * writing blanks where nothing belongs so that an earlier drawing does not show through.
 */
#include "display/views.h"
#include "machine/strip.h"

namespace tmsim {

void drawTapeView(Console& console, const MachineStore& store, const ViewState& state) {
  const bool tapeMode = state.cursorRow == TAPE_MODE_ROW;
  console.normalColors();
  // Ruler: every fifth cell's number, written downwards.
  for (int row = STRIP_RULER_ROW; row < STRIP_SYMBOL_ROW; ++row) {
    const int place = STRIP_SYMBOL_ROW - 1 - row;  // 2 hundreds, 1 tens, 0 units
    console.moveTo(1, row);
    for (int x = 1; x <= STRIP_CELLS; ++x) {
      const int n = state.tapeOffset + x;
      uint8_t ch = ' ';
      if (TapeCells::holds(n) && n % 5 == 0) {
        // Cell 105 reads 1, 0, 5 downwards, while cell 5 has a digit in the units row only, since
        // leading zeros stay blank.
        if (place == 2 && n >= 100) ch = static_cast<uint8_t>('0' + (n % 1000) / 100);
        if (place == 1 && n >= 10) ch = static_cast<uint8_t>('0' + (n % 100) / 10);
        if (place == 0) ch = static_cast<uint8_t>('0' + n % 10);
      }
      console.writeChar(ch);
    }
  }
  console.moveTo(1, STRIP_SYMBOL_ROW);
  if (tapeMode) console.inverseColors();
  for (const uint8_t symbol : stripRow(store.Tape, state.tapeOffset)) console.writeChar(symbol);
  console.normalColors();
  console.moveTo(1, STRIP_HEAD_ROW);
  const int headColumn = stripColumn(state.headCell, state.tapeOffset);
  // A head outside the strip matches no column, and the row is then all blanks.
  for (int x = 1; x <= STRIP_CELLS; ++x) console.writeChar(x == headColumn ? '^' : ' ');
  console.moveTo(1, 1);
}

}  // namespace tmsim
