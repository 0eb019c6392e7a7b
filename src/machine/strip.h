// The tape strip as data: 79 cells of the tape on screen, cells tapeOffset + 1
// to tapeOffset + STRIP_CELLS. Where it starts for a head, how it follows the
// head and what it shows are here, for the step, the tape editor, the views
// and the headless run alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "machine/store.h"

namespace tmsim {

inline constexpr int STRIP_CELLS = 79;
// A head put on its start cell stands in this strip column, unless the strip
// would then begin before cell 1.
inline constexpr int HEAD_COLUMN = 40;

// Offsets are 16-bit; a far-off start position from a file must not make
// them wrap around.
inline int16_t clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// The offset that shows a head put on `headCell` (a run's start, a load, the
// end of a run).
inline int16_t startOffset(int headCell) {
  return headCell > HEAD_COLUMN ? clamp16(headCell - HEAD_COLUMN) : int16_t{0};
}

// The offset after the head moved left (right): the strip follows by `cells`
// as soon as the head stands just outside it, and only on the side it moved to.
inline int16_t followLeft(int headCell, int16_t offset, int cells = 1) {
  return headCell <= offset ? clamp16(offset - cells) : offset;
}
inline int16_t followRight(int headCell, int16_t offset, int cells = 1) {
  return offset + STRIP_CELLS + 1 <= headCell ? clamp16(offset + cells) : offset;
}

// Strip column 1..STRIP_CELLS of a cell, or 0 when the strip does not show it.
inline int stripColumn(int cell, int offset) {
  const int col = cell - offset;
  return col >= 1 && col <= STRIP_CELLS ? col : 0;
}

// The symbols the strip shows from `offset` on; places off the tape are blank.
using StripRow = std::array<uint8_t, STRIP_CELLS>;
inline StripRow stripRow(const TapeCells& tape, int offset) {
  StripRow row;
  for (int x = 1; x <= STRIP_CELLS; ++x) {
    const int cell = offset + x;
    row[static_cast<size_t>(x - 1)] = TapeCells::holds(cell) ? tape[cell] : NO_SYMBOL;
  }
  return row;
}

}  // namespace tmsim
