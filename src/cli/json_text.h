// The command line's JSON reports as text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tmsim::cli {

// File names and case texts come from the command line and need not be UTF-8;
// such a byte is written as U+FFFD instead of failing the report.
inline std::string jsonText(const nlohmann::ordered_json& json) {
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tmsim::cli
