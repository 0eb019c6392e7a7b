// How a state row of a program file falls into its state number and groups,
// the one reading that both loading and checking a file go by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/store.h"

namespace tmsim {

// Where the parts of one group "(\"W\",NN,M)" stand in the line; the group ends
// after `move`, whatever follows it.
struct RowGroup {
  size_t open;    // "("
  size_t quote;   // the first double quote after it
  size_t write;   // the byte after that quote
  size_t comma;   // the first comma after the Write byte
  size_t comma2;  // the first comma after the first byte of Next
  size_t move;    // the byte after the second comma

  size_t next() const { return comma + 1; }
  // What loading stores: Next is read from the two bytes after the comma.
  TableEntry entry(std::string_view line) const;
};

enum class RowEnd : uint8_t {
  Complete,       // no further "("
  NoQuote,        // a "(" without a double quote and a byte after it
  NoComma,        // ... without a comma after the Write byte
  NoSecondComma,  // ... without a second comma and a byte after it
};

struct StateRow {
  uint8_t state = 0;  // from the first two bytes; 100 and more drop the row
  std::vector<RowGroup> groups;
  RowEnd end = RowEnd::Complete;  // the groups after a broken one are not read
};

StateRow tokenizeStateRow(std::string_view line);

}  // namespace tmsim
