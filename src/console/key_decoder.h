// Terminal input bytes to PC keys: UTF-8 characters, Alt as Esc and a key, and
// the escape sequences of the cursor, editing and function keys in the forms
// xterm, VT220, rxvt and the Linux console send, in keypad mode or not, with
// their modifiers; plus whatever the terminal's own description adds.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tmsim {

// A key as the PC delivers it: one code, or an extended key's second code.
struct PcKey {
  bool extended = false;
  uint8_t code = 0;
  bool operator==(const PcKey&) const = default;
};

// The second code the PC gives for Alt with a key: `code` is the key's own code,
// or its second code when `extended`; 0 where the PC gives no extended key.
uint8_t altScanCode(bool extended, uint8_t code);

// The terminfo names of the keys the PC has, with the PC key of each.
struct TerminfoKey {
  const char* capability;
  PcKey key;
};
std::span<const TerminfoKey> terminfoKeys();

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // An Esc and what follows within `escapeDelay` are one key (a sequence, or
  // Alt with a key); an Esc alone for that long is Esc.
  explicit KeyDecoder(std::chrono::milliseconds escapeDelay) : delay_(escapeDelay) {}

  // A sequence the terminal's description names; it wins over the built-in
  // reading of the same bytes.
  void addSequence(std::string_view bytes, PcKey key);

  // Bytes that arrived at `now`; the keys they complete are appended to `keys`.
  void feed(std::string_view bytes, Clock::time_point now, std::vector<PcKey>& keys);
  // Bytes held for a sequence that did not complete in time are taken as they
  // are, once `now` is past deadline().
  void flush(Clock::time_point now, std::vector<PcKey>& keys);
  bool waiting() const { return !pending_.empty(); }
  // When the held bytes stop waiting for more; only while waiting().
  Clock::time_point deadline() const { return lastByte_ + delay_; }

 private:
  void decode(bool final, std::vector<PcKey>& keys);
  size_t passLongSequence(std::string_view bytes);

  std::chrono::milliseconds delay_;
  std::string pending_;
  Clock::time_point lastByte_{};
  // What is being passed over across reads: the rest of an over-long
  // sequence, or of a string (OSC, DCS, APC, PM, SOS) of which stringBytes_
  // went by.
  enum class Skipping { Nothing, Sequence, String } skipping_ = Skipping::Nothing;
  size_t stringBytes_ = 0;
  std::vector<std::pair<std::string, PcKey>> extra_;
};

}  // namespace tmsim
