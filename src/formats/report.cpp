/*
 * Collects what a conversion has to tell the user and turns it into lines, and maps byte offsets
 * to line numbers. Warnings come first, then items grouped by kind in order of first use, then
 * notes. The short form squeezes each group into one line through firstFew, the full form gives
 * each item its own line.
 */
#include <algorithm>

#include "formats/foreign_machine.h"

namespace tmsim::formats {

void Report::add(const std::string& kind, std::string item) {
  for (auto& [name, items] : kinds_) {
    if (name == kind) {
      items.push_back(std::move(item));
      return;
    }
  }
  kinds_.push_back({kind, {std::move(item)}});
}

// other must be a different report, since a vector cannot insert its own range.
void Report::merge(const Report& other) {
  warnings_.insert(warnings_.end(), other.warnings_.begin(), other.warnings_.end());
  for (const auto& [kind, items] : other.kinds_) {
    for (const std::string& item : items) add(kind, item);
  }
  notes_.insert(notes_.end(), other.notes_.begin(), other.notes_.end());
}

std::vector<std::string> Report::brief() const {
  std::vector<std::string> lines = warnings_;
  for (const auto& [kind, items] : kinds_) {
    lines.push_back(kind + " (" + std::to_string(items.size()) + "): " + firstFew(items));
  }
  lines.insert(lines.end(), notes_.begin(), notes_.end());
  return lines;
}

std::vector<std::string> Report::full() const {
  std::vector<std::string> lines = warnings_;
  for (const auto& [kind, items] : kinds_) {
    lines.push_back(kind + " (" + std::to_string(items.size()) + "):");
    for (const std::string& item : items) lines.push_back("  " + item);
  }
  lines.insert(lines.end(), notes_.begin(), notes_.end());
  return lines;
}

// With few = 2, the items a, b, c give "a; b; …".
std::string firstFew(const std::vector<std::string>& items, size_t few) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < few; ++i) out += (i == 0 ? "" : "; ") + items[i];
  if (items.size() > few) out += "; …";
  return out;
}

LineIndex::LineIndex(std::string_view text) {
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ends_.push_back(at);
}

int LineIndex::lineOf(size_t offset) const {
  return 1 + static_cast<int>(std::lower_bound(ends_.begin(), ends_.end(), offset) - ends_.begin());
}

}  // namespace tmsim::formats
