// The 80x25 virtual screen: cells of a code page 437 byte and a colour pair,
// a cursor, and the teletype rules (wrap at column 80, scroll at row 25).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmsim {

inline constexpr int SCREEN_COLS = 80;
inline constexpr int SCREEN_ROWS = 25;

inline constexpr uint8_t COLOR_BLACK = 0;
inline constexpr uint8_t COLOR_LIGHT_GREY = 7;

// A number right-aligned in `width` places, as the screen and the program
// files show it; a wider number takes the room it needs.
void appendRightAligned(std::string& out, int value, int width);

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = COLOR_LIGHT_GREY;
  uint8_t bg = COLOR_BLACK;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen() { clear(); }

  void clear();
  void clearToEndOfLine();
  // Positions are (column, row) from 1; one off the screen is ignored.
  void moveTo(int col, int row);
  void setColors(uint8_t fg, uint8_t bg);
  void writeChar(uint8_t ch);
  void writeText(std::string_view text);
  // Right-aligned in `width` columns; a wider number takes the room it needs.
  void writeInt(int value, int width);
  void lineEnd();

  int col() const { return col_; }
  int row() const { return row_; }
  uint8_t fg() const { return fg_; }
  uint8_t bg() const { return bg_; }
  const Cell& at(int col, int row) const { return cells_[row - 1][col - 1]; }

  // Bumped by every change, so a presenter can tell whether anything is new.
  uint64_t version() const { return version_; }

  // 25 rows of UTF-8 text, each ended by '\n'.
  std::string text() const;
  // 25 rows: '#' for an inverse cell (black on light grey), '.' for normal, '?' otherwise.
  std::string inverseMask() const;

 private:
  void scrollUp();
  void advanceRow();

  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> cells_{};
  int col_ = 1;
  int row_ = 1;
  uint8_t fg_ = COLOR_LIGHT_GREY;
  uint8_t bg_ = COLOR_BLACK;
  uint64_t version_ = 0;
};

}  // namespace tmsim
