/*
 * Makes text printable by taking one whole UTF-8 sequence at a time from the front, or, where none
 * is valid, a single byte as an escape.
 */
#include "console/shown_text.h"

namespace tmsim {
namespace {

// The length of the valid, printable UTF-8 sequence at the front, 0 if none.
size_t printableSequence(std::string_view text) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Needs a non-empty text, which the loop in shownText ensures.
  const unsigned char lead = at(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates, past U+10FFFF and the C1 controls.
  const unsigned char second = at(1);
  // ED A0 would begin the surrogate U+D800, and C2 9B is the control U+009B.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F) || (lead == 0xC2 && second < 0xA0)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string shownText(std::string_view text) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  while (!text.empty()) {
    const size_t length = printableSequence(text);
    if (length > 0) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    // Only one byte goes, since the next may start a valid sequence: E2 41 gives \xE2 and then A.
    const auto byte = static_cast<unsigned char>(text[0]);
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace tmsim
