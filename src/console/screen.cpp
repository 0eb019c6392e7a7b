/*
 * Keeps the grid of cells and the cursor. Text and numbers all end in writeChar, which stores a
 * cell in the current colours, then moves the cursor on, wrapping and scrolling as needed. Changes
 * to cells or cursor raise the version; setColors does not, since it affects only later writes.
 */
#include "console/screen.h"

#include <charconv>

#include "console/cp437.h"

namespace tmsim {

void Screen::clear() {
  for (auto& line : cells_) line.fill(Cell{' ', fg_, bg_});
  col_ = 1;
  row_ = 1;
  ++version_;
}

void Screen::clearToEndOfLine() {
  for (int c = col_; c <= SCREEN_COLS; ++c) cells_[row_ - 1][c - 1] = Cell{' ', fg_, bg_};
  ++version_;
}

void Screen::moveTo(int col, int row) {
  if (col < 1 || col > SCREEN_COLS || row < 1 || row > SCREEN_ROWS) return;
  col_ = col;
  row_ = row;
  ++version_;
}

void Screen::setColors(uint8_t fg, uint8_t bg) {
  fg_ = fg & 15;
  // Backgrounds have three bits: 12 becomes 4.
  bg_ = bg & 7;
}

void Screen::scrollUp() {
  // Going top down, each row is copied before it is overwritten.
  for (int r = 1; r < SCREEN_ROWS; ++r) cells_[r - 1] = cells_[r];
  cells_[SCREEN_ROWS - 1].fill(Cell{' ', fg_, bg_});
}

void Screen::advanceRow() {
  if (row_ == SCREEN_ROWS) {
    scrollUp();
  } else {
    ++row_;
  }
}

void Screen::writeChar(uint8_t ch) {
  cells_[row_ - 1][col_ - 1] = Cell{ch, fg_, bg_};
  // The wrap comes at once: a character written at column 80 of row 25 scrolls the screen and
  // leaves the cursor at column 1.
  if (col_ == SCREEN_COLS) {
    col_ = 1;
    advanceRow();
  } else {
    ++col_;
  }
  ++version_;
}

void Screen::writeText(std::string_view text) {
  for (char c : text) writeChar(static_cast<uint8_t>(c));
}

void appendRightAligned(std::string& out, int value, int width) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;  // an int always fits
  // For -42 in width 5, three characters are written, so two blanks go first.
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) out += ' ';
  out.append(digits, end);
}

void Screen::writeInt(int value, int width) {
  std::string text;
  appendRightAligned(text, value, width);
  writeText(text);
}

void Screen::lineEnd() {
  col_ = 1;
  advanceRow();
  ++version_;
}

std::string Screen::text() const {
  std::string out;
  out.reserve(SCREEN_ROWS * (SCREEN_COLS * 3 + 1));
  for (const auto& line : cells_) {
    for (const Cell& cell : line) appendUtf8(out, cp437ToUnicode(cell.ch));
    out += '\n';
  }
  return out;
}

std::string Screen::inverseMask() const {
  std::string out;
  out.reserve(SCREEN_ROWS * (SCREEN_COLS + 1));
  for (const auto& line : cells_) {
    for (const Cell& cell : line) {
      if (cell.fg == COLOR_BLACK && cell.bg == COLOR_LIGHT_GREY) {
        out += '#';
      } else if (cell.fg == COLOR_LIGHT_GREY && cell.bg == COLOR_BLACK) {
        out += '.';
      } else {
        out += '?';
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace tmsim
