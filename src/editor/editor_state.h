// The command loop's record: table cursor, table window, tape head and strip,
// the last keys read and the working values of single commands.
#pragma once

#include <cstdint>
#include <string>

namespace tmsim {

inline constexpr int16_t HEADER_ROW = -1;
inline constexpr int16_t TAPE_MODE_ROW = -2;

struct EditorState {
  int16_t cursorRow = 0;
  int16_t cursorCol = 0;
  int16_t firstCol = 0;
  int16_t firstRow = 0;
  int16_t tapeOffset = 0;
  int16_t headCell = 0;
  uint8_t lastKey = 0;
  uint8_t secondKey = 0;
  uint8_t editNext = 0;
  int16_t savedRow = 0;
  std::string fileName;
  int16_t randomStateCount = 0;
  // Whether our own "... fehlgeschlagen" stands on the prompt line: the next
  // question clears it first, where older text would otherwise show through.
  bool failureShown = false;
};

}  // namespace tmsim
