// The tape strip: 79 cells of the tape on screen, cells tapeOffset + 1 to
// tapeOffset + STRIP_CELLS. The run's step and the tape editor scroll it the
// same way: as soon as the head stands just outside it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tmsim {

inline constexpr int STRIP_CELLS = 79;

// Offsets are 16-bit; a far-off start position from a file must not make
// them wrap around.
inline int16_t clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// After a move of the head: does the strip have to follow it?
inline bool headLeftOfStrip(int head, int offset) { return head <= offset; }
inline bool headRightOfStrip(int head, int offset) { return offset + STRIP_CELLS + 1 <= head; }

}  // namespace tmsim
