// Numbers as the command line's options and the environment give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tmsim {

// Decimal digits and nothing else, at most `high`: no sign (so "-0" and "+1"
// are no counts), no blank before or after, no other base. Every option and
// setting reads its number here, so that all take and refuse the same texts.
std::optional<uint64_t> parseCount(std::string_view text, uint64_t high);

}  // namespace tmsim
