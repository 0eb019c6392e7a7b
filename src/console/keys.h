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
inline constexpr uint8_t SCAN_F10 = 68;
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
