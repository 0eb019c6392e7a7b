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
// Built anew in one pass: replacing in place moves the rest for every line.
inline std::string indented(const std::string& text, int depth) {
  const std::string margin = "\n" + std::string(static_cast<size_t>(depth) * 2, ' ');
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; from = at + 1, at = text.find('\n', from)) {
    out.append(text, from, at - from);
    out += margin;
  }
  out.append(text, from, std::string::npos);
  return out;
}

// An object pretty-printed at `depth`, without its closing brace, so that a
// streamed array can follow as its last key.
inline std::string openObject(const nlohmann::ordered_json& json, int depth) {
  std::string text = jsonText(json);
  text.resize(text.size() - 2);
  return indented(text, depth);
}

}  // namespace tmsim::course
