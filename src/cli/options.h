// What the subcommands' option definitions share: numbers checked with a
// German message naming the option, and the options several commands have.
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <string>

#include "cli/commands.h"

namespace tmsim::cli {

// A whole number for an option, or a usage error.
template <typename T>
T number(const std::string& option, const std::string& text, T low, T high) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw UsageError{option + ": \"" + text + "\" ist keine Zahl von " + std::to_string(low) + " bis " +
                     std::to_string(high)};
  }
  return value;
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
