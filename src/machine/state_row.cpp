#include "machine/state_row.h"

#include "machine/program_file.h"

namespace tmsim {

TableEntry RowGroup::entry(std::string_view line) const {
  // Two characters: a Next of 100 or more reads back as its first two digits.
  return TableEntry{static_cast<uint8_t>(line[write]), static_cast<uint8_t>(convertNumber(line.substr(next(), 2))),
                    static_cast<uint8_t>(line[move])};
}

StateRow tokenizeStateRow(std::string_view line) {
  StateRow row;
  // The state is the first two characters, where the writer puts it and stored
  // files have it; the title and header lines read as state 0 without a group.
  row.state = static_cast<uint8_t>(convertNumber(line.substr(0, 2)));
  size_t at = 0;
  for (;;) {
    const size_t open = line.find('(', at);
    if (open == std::string_view::npos) break;
    const size_t quote = line.find('"', open);
    if (quote == std::string_view::npos || quote + 1 >= line.size()) {
      row.end = RowEnd::NoQuote;
      return row;
    }
    const size_t comma = line.find(',', quote + 2);
    if (comma == std::string_view::npos) {
      row.end = RowEnd::NoComma;
      return row;
    }
    const size_t comma2 = line.find(',', comma + 2);
    if (comma2 == std::string_view::npos || comma2 + 1 >= line.size()) {
      row.end = RowEnd::NoSecondComma;
      return row;
    }
    row.groups.push_back(RowGroup{open, quote, quote + 1, comma, comma2, comma2 + 1});
    at = comma2 + 2;
  }
  return row;
}

}  // namespace tmsim
