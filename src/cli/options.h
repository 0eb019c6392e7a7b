// What the subcommands' option definitions share: numbers checked with a
// German message naming the option, and the options several commands have.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <type_traits>

#include "cli/program_input.h"
#include "console/numbers.h"
#include "console/shown_text.h"

namespace tmsim::cli {

// A whole number for an option, read as every option reads one, or a usage
// error. No option takes a negative number.
template <typename T>
T number(const std::string& option, const std::string& text, T low, T high) {
  static_assert(std::is_integral_v<T>);
  const auto value = parseCount(text, static_cast<uint64_t>(high));
  if (low < 0 || !value || *value < static_cast<uint64_t>(low)) {
    throw UsageError{option + ": \"" + shownText(text) + "\" ist keine Zahl von " + std::to_string(low) + " bis " +
                     std::to_string(high)};
  }
  return static_cast<T>(*value);
}

// `text` as the value of `option`, or `fallback` when the option was not given.
template <typename T>
T numberOr(const std::string& option, const std::string& text, T low, T high, T fallback) {
  return text.empty() ? fallback : number<T>(option, text, low, high);
}

inline CLI::Option* addMaxSteps(CLI::App& app, std::string& text, const std::string& what) {
  return app.add_option("--max-steps", text, what + ", 0 = ohne Grenze (Vorgabe 10000000)")->type_name("N");
}

}  // namespace tmsim::cli
