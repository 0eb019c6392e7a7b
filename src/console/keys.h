// PC key codes and the queue they wait in.
#pragma once

#include <array>
#include <cstdint>

namespace tmsim {

inline constexpr uint8_t CODE_EXTENDED = 0;
inline constexpr uint8_t CODE_BACKSPACE = 8;
inline constexpr uint8_t CODE_TAB = 9;
inline constexpr uint8_t CODE_ENTER = 13;
inline constexpr uint8_t CODE_ESC = 27;
inline constexpr uint8_t CODE_SPACE = 32;

// Second codes of extended keys.
inline constexpr uint8_t SCAN_SHIFT_TAB = 15;
inline constexpr uint8_t SCAN_F1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t SCAN_HOME = 71;
inline constexpr uint8_t SCAN_UP = 72;
inline constexpr uint8_t SCAN_PGUP = 73;
inline constexpr uint8_t SCAN_LEFT = 75;
inline constexpr uint8_t SCAN_RIGHT = 77;
inline constexpr uint8_t SCAN_END = 79;
inline constexpr uint8_t SCAN_DOWN = 80;
inline constexpr uint8_t SCAN_PGDN = 81;
inline constexpr uint8_t SCAN_INS = 82;
inline constexpr uint8_t SCAN_DEL = 83;
inline constexpr uint8_t SCAN_F11 = 133;
inline constexpr uint8_t SCAN_F12 = 134;

inline constexpr uint8_t upcase(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The second code the PC gives for Alt with a key: `code` is the key's own code,
// or its second code when `extended`; 0 where the PC gives no extended key.
constexpr uint8_t altScanCode(bool extended, uint8_t code) {
  constexpr const char* ROWS[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM", "1234567890"};
  constexpr uint8_t FIRST[] = {16, 30, 44, 120};
  struct Pair {
    uint8_t key, alt;
  };
  // clang-format off
  // Enter, Backspace, Tab, Esc, the punctuation keys of the US layout.
  constexpr Pair KEYS[] = {{13, 28},   {8, 14},    {9, 165},   {27, 1},    {'-', 130}, {'=', 131},
                           {'[', 26},  {']', 27},  {';', 39},  {'\'', 40}, {'`', 41},  {'\\', 43},
                           {',', 51},  {'.', 52},  {'/', 53}};
  // Arrows, Home, End, PgUp, PgDn, Ins, Del; F1..F10 follow the loop.
  constexpr Pair SCANS[] = {{72, 152}, {80, 160}, {75, 155}, {77, 157}, {71, 151}, {79, 159},
                            {73, 153}, {81, 161}, {82, 162}, {83, 163}, {SCAN_F11, 139}, {SCAN_F12, 140}};
  // clang-format on
  if (extended) {
    for (const Pair& p : SCANS) {
      if (p.key == code) return p.alt;
    }
    return code >= 59 && code <= 68 ? static_cast<uint8_t>(code - 59 + 104) : 0;
  }
  const uint8_t up = upcase(code);
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; ROWS[row][i] != 0; ++i) {
      if (static_cast<uint8_t>(ROWS[row][i]) == up) return static_cast<uint8_t>(FIRST[row] + i);
    }
  }
  for (const Pair& p : KEYS) {
    if (p.key == code) return p.alt;
  }
  return 0;
}

// A small ring of key codes; a full ring drops new keys (nobody types 4096 ahead).
class KeyQueue {
 public:
  bool empty() const { return head_ == tail_; }
  void push(uint8_t code) {
    if (tail_ - head_ < CAPACITY) buf_[tail_++ % CAPACITY] = code;
  }
  // An extended key: both codes, or neither.
  void pushExtended(uint8_t scan) {
    if (tail_ - head_ + 2 <= CAPACITY) {
      push(CODE_EXTENDED);
      push(scan);
    }
  }
  uint8_t pop() { return buf_[head_++ % CAPACITY]; }
  void clear() { head_ = tail_; }

 private:
  static constexpr unsigned CAPACITY = 4096;
  std::array<uint8_t, CAPACITY> buf_{};
  unsigned head_ = 0;
  unsigned tail_ = 0;
};

}  // namespace tmsim
