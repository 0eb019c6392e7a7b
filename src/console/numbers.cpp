/*
 * Turns a text of digits into a bounded count, or into nothing.
 */
#include "console/numbers.h"

#include <charconv>

namespace tmsim {

std::optional<uint64_t> parseCount(std::string_view text, uint64_t high) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Twenty nines pass the digit test but overflow 64 bits; ec tells.
  if (ec != std::errc{} || end != text.data() + text.size() || value > high) return std::nullopt;
  return value;
}

}  // namespace tmsim
