// Code page 437 <-> Unicode, for showing cells and for typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tmsim {

// The glyph a PC screen shows for the byte (0 shows as a blank).
char32_t cp437ToUnicode(uint8_t ch);
// The byte whose glyph is `cp`, if any; control codes map to themselves.
std::optional<uint8_t> unicodeToCp437(char32_t cp);

void appendUtf8(std::string& out, char32_t cp);
// CP437 text (as stored and typed) to UTF-8 (as the operating system names files).
std::string cp437ToUtf8(std::string_view text);

}  // namespace tmsim
