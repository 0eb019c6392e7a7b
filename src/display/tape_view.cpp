#include "display/views.h"
#include "machine/strip.h"

namespace tmsim {

void drawTapeView(Console& console, const MachineStore& store, const EditorState& state) {
  const bool tapeMode = state.cursorRow == TAPE_MODE_ROW;
  console.normalColors();
  // Ruler: every fifth cell's number, written downwards.
  for (int row = 21; row <= 23; ++row) {
    console.moveTo(1, row);
    for (int x = 1; x <= STRIP_CELLS; ++x) {
      const int n = state.tapeOffset + x;
      uint8_t ch = ' ';
      if (TapeCells::holds(n) && n % 5 == 0) {
        if (row == 21 && n >= 100) ch = static_cast<uint8_t>('0' + (n % 1000) / 100);
        if (row == 22 && n >= 10) ch = static_cast<uint8_t>('0' + (n % 100) / 10);
        if (row == 23) ch = static_cast<uint8_t>('0' + n % 10);
      }
      console.writeChar(ch);
    }
  }
  console.moveTo(1, 24);
  if (tapeMode) console.inverseColors();
  for (int x = 1; x <= STRIP_CELLS; ++x) {
    const int n = state.tapeOffset + x;
    console.writeChar(TapeCells::holds(n) ? store.Tape[n] : ' ');
  }
  console.normalColors();
  console.moveTo(1, 25);
  for (int x = 1; x <= STRIP_CELLS; ++x) console.writeChar(state.tapeOffset + x == state.headCell ? '^' : ' ');
  console.moveTo(1, 1);
}

}  // namespace tmsim
