// The command loop's record: table cursor, table window, tape head and strip,
// the last keys read and the working values of single commands.
#pragma once

#include <cstdint>
#include <string>

#include "display/views.h"

namespace tmsim {

// The cursor, window and strip are what the views show of it.
struct EditorState : ViewState {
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
