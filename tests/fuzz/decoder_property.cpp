#include "fuzz/decoder_property.h"

#include <vector>

#include "console/key_decoder.h"

namespace tmsim::test {
namespace {

using namespace std::chrono_literals;
using Time = KeyDecoder::Clock::time_point;
constexpr auto DELAY = 100ms;

KeyDecoder decoderWithTerminfo() {
  KeyDecoder decoder(DELAY);
  // What a terminal's description adds: overrides, a form of its own, and a
  // key whose sequence begins like another's.
  decoder.addSequence("\x1b[E", {true, 71});
  decoder.addSequence("\x1b=1", {true, 59});
  decoder.addSequence("\x1b=12", {true, 60});
  return decoder;
}

// Reads of 1 to 7 bytes, the lengths taken from the bytes themselves.
std::vector<std::string_view> reads(std::string_view bytes) {
  std::vector<std::string_view> chunks;
  size_t pos = 0;
  unsigned state = 0x9e3779b9u;
  while (pos < bytes.size()) {
    state = state * 1103515245u + static_cast<unsigned char>(bytes[pos]) + 12345u;
    const size_t n = std::min<size_t>(1 + (state >> 16) % 7, bytes.size() - pos);
    chunks.push_back(bytes.substr(pos, n));
    pos += n;
  }
  return chunks;
}

std::string faultsIn(const std::vector<PcKey>& keys) {
  for (const PcKey& k : keys) {
    // A 0 would read as the start of an extended key, an extended 0 as nothing.
    if (k.code == 0) return k.extended ? "an extended key with code 0" : "a NUL delivered";
  }
  return {};
}

}  // namespace

std::string checkKeyDecoder(std::string_view bytes) {
  const Time t0{};
  std::vector<PcKey> whole;
  KeyDecoder once = decoderWithTerminfo();
  once.feed(bytes, t0, whole);
  once.flush(t0 + DELAY, whole);
  if (once.waiting()) return "bytes still held after the delay";

  std::vector<PcKey> split;
  KeyDecoder piecewise = decoderWithTerminfo();
  Time t = t0;
  for (const std::string_view chunk : reads(bytes)) {
    piecewise.feed(chunk, t, split);
    t += DELAY / 4;
  }
  piecewise.flush(t + DELAY, split);
  if (piecewise.waiting()) return "bytes still held after the delay, read in pieces";
  if (!(split == whole)) return "reads of a few bytes gave other keys than one read";

  // Pauses longer than the delay between the reads: other keys, but the same rules.
  std::vector<PcKey> paused;
  KeyDecoder slow = decoderWithTerminfo();
  for (const std::string_view chunk : reads(bytes)) {
    slow.feed(chunk, t, paused);
    t += DELAY * 2;
    slow.flush(t, paused);
    if (slow.waiting()) return "bytes still held after a pause";
  }
  if (std::string f = faultsIn(whole); !f.empty()) return f;
  return faultsIn(paused);
}

namespace {

// The first byte picks the introducer (Esc and a letter, or its C1 form in
// UTF-8) and the terminator (BEL, Esc \ or the C1 ST); the rest, without the
// bytes that end a string early or may begin its C1 end (BEL, Esc, 0xC2), is
// its body.
std::string framedString(std::string_view bytes) {
  static constexpr char INTROS[] = "]P_^X";
  static constexpr char C1_INTROS[] = "\x9d\x90\x9f\x9e\x98";
  static constexpr const char* ENDS[] = {"\x07", "\x1b\\", "\xc2\x9c"};
  const auto choice = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  std::string framed = "a";
  const unsigned intro = choice % 10;
  framed += intro < 5 ? std::string{'\x1b', INTROS[intro]} : std::string{'\xc2', C1_INTROS[intro - 5]};
  for (const char c : bytes.substr(bytes.empty() ? 0 : 1)) {
    if (c != '\x07' && c != '\x1b' && c != '\xc2' && framed.size() < 8192) framed += c;
  }
  return framed + ENDS[(choice / 10) % 3] + "b";
}

}  // namespace

std::string checkStringsPassedOver(std::string_view bytes) {
  const std::string framed = framedString(bytes);
  const std::vector<PcKey> letters = {{false, 'a'}, {false, 'b'}};
  const Time t0{};
  std::vector<PcKey> whole;
  KeyDecoder once = decoderWithTerminfo();
  once.feed(framed, t0, whole);
  once.flush(t0 + DELAY, whole);
  if (whole != letters) return "bytes inside a string gave keys, in one read";
  std::vector<PcKey> split;
  KeyDecoder piecewise = decoderWithTerminfo();
  Time t = t0;
  for (const std::string_view chunk : reads(framed)) {
    piecewise.feed(chunk, t, split);
    t += DELAY / 4;
  }
  piecewise.flush(t + DELAY, split);
  if (split != letters) return "bytes inside a string gave keys, in reads of a few bytes";
  return {};
}

}  // namespace tmsim::test
