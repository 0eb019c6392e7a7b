// An explained ending as the reports give it: its JSON object and its line of text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "machine/explain.h"

namespace tmsim::course {

// {"kind": …, …}; null for an ending without an explanation.
nlohmann::ordered_json explanationJson(const Explanation& e);
// The same as compact JSON text, for the streamed reports.
std::string explanationJsonText(const Explanation& e);
// The German line in UTF-8; empty where the outcome's own words already say
// all (a cycle) or there is nothing to say.
std::string explanationLine(const Explanation& e);

}  // namespace tmsim::course
