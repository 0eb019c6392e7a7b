#include "cli/glyphs.h"

#include "console/cp437.h"

namespace tmsim::cli {

std::string symbolGlyph(uint8_t symbol) {
  const char32_t cp = cp437ToUnicode(symbol);
  if (cp == U' ') return "\u2423";  // the space, and byte 0 that shows as one
  std::string out;
  appendUtf8(out, cp);
  return out;
}

std::string textGlyphs(std::string_view bytes) {
  std::string out;
  for (char c : bytes) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace tmsim::cli
