// Turns `tmux capture-pane -e -p -N` output into the golden screen format:
// 25 rows of text (trailing blanks kept, 80 columns), then the inverse mask.
#include <iostream>
#include <string>
#include <vector>

namespace {

// text counts bytes while mask and cells count screen cells, so a row with multi-byte characters
// has more bytes in text than marks in mask.
struct Row {
  std::string text;
  std::string mask;
  int cells = 0;
};

// Reads the length off the lead byte's high bits: 0xE2 >> 4 is 0xE, so three bytes. What matches
// no earlier test counts as four.
int utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  return 4;
}

}  // namespace

int main() {
  std::vector<Row> rows;
  std::string line;
  // -1 is the default colour. Both live outside the line loop, so a colour set on one line still
  // holds on the next.
  int fg = -1, bg = -1;
  while (std::getline(std::cin, line) && rows.size() < 25) {
    Row row;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = line.find('m', i);
        if (end == std::string::npos) break;
        std::string params = line.substr(i + 2, end - i - 2);
        size_t p = 0;
        do {
          size_t q = params.find(';', p);
          // An empty parameter list, as in ESC[m, means reset; stoi would throw on the empty
          // string.
          int code = params.empty() ? 0 : std::stoi(params.substr(p, q - p));
          if (code == 0) fg = bg = -1;
          if (code >= 30 && code <= 37) fg = code - 30;
          if (code == 39) fg = -1;
          if (code >= 40 && code <= 47) bg = code - 40;
          if (code == 49) bg = -1;
          p = q == std::string::npos ? q : q + 1;
        } while (p != std::string::npos);
        i = end + 1;
        continue;
      }
      const int n = utf8Length(static_cast<unsigned char>(line[i]));
      row.text += line.substr(i, static_cast<size_t>(n));
      // Only colour 0 on colour 7 counts as inverse.
      row.mask += (fg == 0 && bg == 7) ? '#' : '.';
      ++row.cells;
      i += static_cast<size_t>(n);
    }
    for (; row.cells < 80; ++row.cells) {
      row.text += ' ';
      row.mask += '.';
    }
    rows.push_back(row);
  }
  while (rows.size() < 25) rows.push_back(Row{std::string(80, ' '), std::string(80, '.'), 80});
  for (const Row& r : rows) std::cout << r.text << '\n';
  std::cout << "--- inverse ---\n";
  for (const Row& r : rows) std::cout << r.mask << '\n';
}
