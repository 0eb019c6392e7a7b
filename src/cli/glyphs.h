// Stored bytes (code page 437) as UTF-8 text for the command line's output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/shown_text.h"

namespace tmsim::cli {

// One symbol as it should be seen: a space (the empty slot, often the blank)
// shows as "␣" so that it never vanishes from a label or a message.
std::string symbolGlyph(uint8_t symbol);
// A run of bytes as the screen would show them, spaces kept: a control byte
// from a hostile file becomes its glyph, never a control sequence.
std::string textGlyphs(std::string_view bytes);
// Text from outside as a report may print it: the one escaping of the console's.
using tmsim::shownText;

}  // namespace tmsim::cli
