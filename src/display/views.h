// The table window (rows 1-18, columns 1-56) and the tape strip (rows 21-25,
// columns 1-79). Both repaint their whole region and leave the cursor at (1, 1)
// in normal colours.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "machine/store.h"

namespace tmsim {

// The cursor rows that are not a state: the alphabet line and the tape editor.
inline constexpr int16_t HEADER_ROW = -1;
inline constexpr int16_t TAPE_MODE_ROW = -2;

// What the views are told: the table cursor and window, the strip and head.
// Whoever draws them fills it; the views know nothing of who that is.
struct ViewState {
  int16_t cursorRow = 0;
  int16_t cursorCol = 0;
  int16_t firstCol = 0;
  int16_t firstRow = 0;
  int16_t tapeOffset = 0;
  int16_t headCell = 0;
};

void drawTableView(Console& console, const MachineStore& store, const ViewState& state);
void drawTapeView(Console& console, const MachineStore& store, const ViewState& state);

// The tape strip's rows: a ruler of three (hundreds, tens, units), the
// symbols, the head mark.
inline constexpr int STRIP_RULER_ROW = 21;
inline constexpr int STRIP_SYMBOL_ROW = 24;
inline constexpr int STRIP_HEAD_ROW = 25;

// The table window shows this many states by this many slots; the cursor
// keys scroll it to keep the cursor inside.
inline constexpr int WINDOW_STATES = 4;
inline constexpr int WINDOW_SLOTS = 4;

// Screen geometry of the table window, shared with the entry editor: each
// state takes a separator line and its Write, Next and Move lines.
inline constexpr int LINES_PER_STATE = 4;
inline int cellLabelColumn(int windowCol) { return 11 * windowCol + 14; }
inline int cellWriteRow(int windowRow) { return LINES_PER_STATE * windowRow + 3; }
inline int headerSymbolColumn(int windowCol) { return 11 * windowCol + 18; }

}  // namespace tmsim
