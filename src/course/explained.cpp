/*
 * Turns an explanation into a JSON object, whose keys after "kind" depend on that kind, or into a
 * line of text; both pass the explanation's own text through textGlyphs.
 */
#include "course/explained.h"

#include <cmath>

#include "course/glyphs.h"
#include "course/json_text.h"

namespace tmsim::course {

nlohmann::ordered_json explanationJson(const Explanation& e) {
  using Json = nlohmann::ordered_json;
  if (e.kind == ExplanationKind::None) return nullptr;
  Json j{{"kind", explanationWord(e.kind)}};
  switch (e.kind) {
    case ExplanationKind::ShiftedRepeat:
      j["from"] = e.from;
      j["period"] = e.period;
      j["shift"] = e.shift;
      break;
    case ExplanationKind::Cycle:
      j["start"] = e.from;
      j["length"] = e.period;
      break;
    case ExplanationKind::Counter:
    case ExplanationKind::Bouncer:
      // Only these two kinds are marked as estimates. Their growth is rounded by way of
      // hundredths: 1.2345 becomes 123 hundredths and is given as 1.23.
      j["estimate"] = true;
      j["records"] = e.records;
      // Two places, as the text gives them: an estimate claims no more.
      j[e.kind == ExplanationKind::Counter ? "factor" : "second_difference"] = std::round(e.growth * 100) / 100;
      break;
    case ExplanationKind::None: break;
  }
  j["text"] = textGlyphs(e.text);
  return j;
}

std::string explanationJsonText(const Explanation& e) { return jsonText(explanationJson(e), -1); }

std::string explanationLine(const Explanation& e) {
  if (e.kind == ExplanationKind::None || e.kind == ExplanationKind::Cycle) return {};
  return textGlyphs(e.text);
}

}  // namespace tmsim::course
