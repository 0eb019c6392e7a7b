// The command line's JSON reports as text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tmsim::course {

// File names and case texts come from the command line and need not be UTF-8;
// such a byte is written as U+FFFD instead of failing the report.
inline std::string jsonText(const nlohmann::ordered_json& json, int indent = 2) {
  return json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// `text` with every line but the first moved right by `depth` levels of two spaces.
inline std::string indented(std::string text, int depth) {
  const std::string margin = "\n" + std::string(static_cast<size_t>(depth) * 2, ' ');
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + margin.size())) {
    text.replace(at, 1, margin);
  }
  return text;
}

// An object pretty-printed at `depth`, without its closing brace, so that a
// streamed array can follow as its last key.
inline std::string openObject(const nlohmann::ordered_json& json, int depth) {
  std::string text = jsonText(json);
  text.resize(text.size() - 2);
  return indented(text, depth);
}

}  // namespace tmsim::course
