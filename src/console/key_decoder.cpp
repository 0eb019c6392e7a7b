#include "console/key_decoder.h"

#include <cstring>
#include <optional>

#include "console/cp437.h"
#include "console/keys.h"

namespace tmsim {
namespace {

// The extended keys, with the second codes the PC gives for them with Shift,
// Ctrl and Alt (0: none).
struct Combinations {
  uint8_t scan, shift, ctrl, alt;
};
// clang-format off
constexpr Combinations EXTENDED_KEYS[] = {
    {SCAN_UP, SCAN_UP, 141, 152},       {SCAN_DOWN, SCAN_DOWN, 145, 160},
    {SCAN_LEFT, SCAN_LEFT, 115, 155},   {SCAN_RIGHT, SCAN_RIGHT, 116, 157},
    {SCAN_HOME, SCAN_HOME, 119, 151},   {SCAN_END, SCAN_END, 117, 159},
    {SCAN_PGUP, SCAN_PGUP, 132, 153},   {SCAN_PGDN, SCAN_PGDN, 118, 161},
    {SCAN_INS, SCAN_INS, 146, 162},     {SCAN_DEL, SCAN_DEL, 147, 163},
    {SCAN_F1, 84, 94, 104},             {SCAN_F1 + 1, 85, 95, 105},
    {SCAN_F1 + 2, 86, 96, 106},         {SCAN_F1 + 3, 87, 97, 107},
    {SCAN_F1 + 4, 88, 98, 108},         {SCAN_F1 + 5, 89, 99, 109},
    {SCAN_F1 + 6, 90, 100, 110},        {SCAN_F1 + 7, 91, 101, 111},
    {SCAN_F1 + 8, 92, 102, 112},        {SCAN_F10, 93, 103, 113},
    {SCAN_F11, 135, 137, 139},          {SCAN_F12, 136, 138, 140},
};

// Alt with an ordinary key: the letter and digit rows by their place, the
// rest (Enter, Backspace, Tab, Esc, the punctuation of the US layout) by pairs.
constexpr const char* KEY_ROWS[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM", "1234567890"};
constexpr uint8_t KEY_ROW_ALT[] = {16, 30, 44, 120};
struct AltPair {
  uint8_t key, alt;
};
constexpr AltPair ALT_KEYS[] = {{CODE_ENTER, 28}, {CODE_BACKSPACE, 14}, {CODE_TAB, 165}, {CODE_ESC, 1},
                                {'-', 130},       {'=', 131},          {'[', 26},       {']', 27},
                                {';', 39},        {'\'', 40},          {'`', 41},       {'\\', 43},
                                {',', 51},        {'.', 52},           {'/', 53}};
// clang-format on

constexpr PcKey ext(uint8_t scan) { return {true, scan}; }
constexpr PcKey plain(uint8_t code) { return {false, code}; }
constexpr uint8_t fKey(int n) {
  return n <= 10 ? static_cast<uint8_t>(SCAN_F1 + n - 1) : n == 11 ? SCAN_F11 : SCAN_F12;
}

constexpr TerminfoKey TERMINFO_KEYS[] = {
    {"kcuu1", ext(SCAN_UP)},   {"kcud1", ext(SCAN_DOWN)}, {"kcub1", ext(SCAN_LEFT)},     {"kcuf1", ext(SCAN_RIGHT)},
    {"khome", ext(SCAN_HOME)}, {"kend", ext(SCAN_END)},   {"kpp", ext(SCAN_PGUP)},       {"knp", ext(SCAN_PGDN)},
    {"kich1", ext(SCAN_INS)},  {"kdch1", ext(SCAN_DEL)},  {"kcbt", ext(SCAN_SHIFT_TAB)}, {"kent", plain(CODE_ENTER)},
    {"kf1", ext(fKey(1))},     {"kf2", ext(fKey(2))},     {"kf3", ext(fKey(3))},         {"kf4", ext(fKey(4))},
    {"kf5", ext(fKey(5))},     {"kf6", ext(fKey(6))},     {"kf7", ext(fKey(7))},         {"kf8", ext(fKey(8))},
    {"kf9", ext(fKey(9))},     {"kf10", ext(fKey(10))},   {"kf11", ext(fKey(11))},       {"kf12", ext(fKey(12))},
};

// VT220, xterm, rxvt and the Linux console: Esc [ n ~.
struct Numbered {
  int n;
  uint8_t scan;
};
constexpr Numbered TILDE_KEYS[] = {
    {1, SCAN_HOME}, {2, SCAN_INS}, {3, SCAN_DEL}, {4, SCAN_END},  {5, SCAN_PGUP}, {6, SCAN_PGDN}, {7, SCAN_HOME},
    {8, SCAN_END},  {11, fKey(1)}, {12, fKey(2)}, {13, fKey(3)},  {14, fKey(4)},  {15, fKey(5)},  {17, fKey(6)},
    {18, fKey(7)},  {19, fKey(8)}, {20, fKey(9)}, {21, fKey(10)}, {23, fKey(11)}, {24, fKey(12)},
};

// Esc [ or Esc O and a letter: cursor keys, Home, End, F1 to F4.
struct Lettered {
  char final;
  uint8_t scan;
};
constexpr Lettered LETTER_KEYS[] = {{'A', SCAN_UP},   {'B', SCAN_DOWN}, {'C', SCAN_RIGHT}, {'D', SCAN_LEFT},
                                    {'H', SCAN_HOME}, {'F', SCAN_END},  {'P', fKey(1)},    {'Q', fKey(2)},
                                    {'R', fKey(3)},   {'S', fKey(4)}};

// The numeric keypad in application mode: Esc O and a letter.
constexpr char KEYPAD_FINALS[] = "jklmnopqrstuvwxyX";
constexpr char KEYPAD_CHARS[] = "*+,-./0123456789=";

// Keyboard modifiers as xterm numbers them, less one.
constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4, MOD_META = 8;
constexpr int XTERM_CTRL = 1 + MOD_CTRL;

// The longest sequence held for completion; longer ones are passed over.
constexpr size_t MAX_SEQUENCE = 32;

// Esc and one of these begins a string (OSC, DCS, APC, PM, SOS) that a
// terminal reply or a paste may carry; it runs to BEL or ST (Esc \ or its C1
// form). The C1 forms of the introducers, as UTF-8, begin one too. What it
// holds is never typed, up to this many bytes: past them the terminator counts
// as lost and the bytes are keys again.
constexpr char STRING_INTROS[] = "]P_^X";
constexpr char C1_STRING_INTROS[] = "\x9d\x90\x9f\x9e\x98";
constexpr char C1_LEAD = '\xc2';
constexpr char C1_ST = '\x9c';
constexpr size_t MAX_STRING = 16 * 1024;
constexpr char BEL = 7;

const Combinations* combinationsOf(uint8_t scan) {
  for (const Combinations& c : EXTENDED_KEYS) {
    if (c.scan == scan) return &c;
  }
  return nullptr;
}

// The key with the modifiers of an xterm parameter (1: none), as the PC BIOS
// ranks them: Alt before Ctrl before Shift; none where the PC has no code.
std::optional<PcKey> withModifiers(PcKey key, int parameter) {
  if (!key.extended || parameter <= 1) return key;  // 0 and 1 both mean none
  const int mods = (parameter - 1) & 15;
  const Combinations* c = combinationsOf(key.code);
  if (c == nullptr) return key;
  const uint8_t code = (mods & (MOD_ALT | MOD_META)) != 0 ? c->alt
                       : (mods & MOD_CTRL) != 0           ? c->ctrl
                       : (mods & MOD_SHIFT) != 0          ? c->shift
                                                          : c->scan;
  if (code == 0) return std::nullopt;
  return ext(code);
}

// Esc and then a key within the escape delay is how terminals send Alt with
// that key; the PC gives an extended key for it (or nothing), never an Esc.
std::optional<PcKey> withAlt(PcKey key) {
  if (!key.extended && key.code == CODE_SPACE) return key;  // Alt+Space is a space on the PC
  const uint8_t alt = altScanCode(key.extended, key.code);
  if (alt == 0) return std::nullopt;
  return ext(alt);
}

std::optional<PcKey> charKey(char32_t cp) {
  if (cp == 0) return std::nullopt;  // a NUL would read as the start of an extended key
  if (cp == '\n') return plain(CODE_ENTER);
  if (cp == 127) return plain(CODE_BACKSPACE);
  if (const auto code = unicodeToCp437(cp)) return plain(*code);
  return std::nullopt;
}

struct Decoded {
  size_t used = 0;  // 0: more bytes are needed
  std::optional<PcKey> key;
};

// One UTF-8 character; a byte that starts none, or a character cut short, is
// passed over alone.
Decoded decodeChar(std::string_view s, bool final) {
  const auto lead = static_cast<unsigned char>(s[0]);
  size_t length = 1;
  char32_t cp = lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else if (lead >= 0x80) {
    return {1, std::nullopt};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {final ? size_t{1} : size_t{0}, std::nullopt};
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return {1, std::nullopt};
    cp = cp << 6 | (c & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {length, std::nullopt};
  return {length, charKey(cp)};
}

// The numbers of a parameter string, "1;5" → {1, 5}; sub-parameters after ':' are passed over.
int parameter(std::string_view params, size_t index, int fallback) {
  size_t field = 0;
  int value = -1;
  bool inSub = false;
  for (const char c : params) {
    if (c == ';') {
      if (field == index) break;
      ++field;
      value = -1;
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (field == index && !inSub && c >= '0' && c <= '9') {
      value = value < 0 ? c - '0' : (value > 9999 ? value : value * 10 + (c - '0'));
    }
  }
  return field == index && value >= 0 ? value : fallback;
}

size_t parameterCount(std::string_view params) {
  if (params.empty()) return 0;
  size_t n = 1;
  for (const char c : params) n += c == ';' ? 1 : 0;
  return n;
}

std::optional<uint8_t> letterKey(char final) {
  for (const Lettered& l : LETTER_KEYS) {
    if (l.final == final) return l.scan;
  }
  return std::nullopt;
}

// What a complete sequence Esc `intro` `params` `final` stands for.
std::optional<PcKey> builtinKey(char intro, std::string_view params, char final) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return std::nullopt;  // private: not a key
  for (const char c : params) {
    if (c < '0') return std::nullopt;  // intermediate bytes: another function, not a key
  }
  const size_t count = parameterCount(params);
  // Esc [ 1 ; 5 D as xterm sends it; Esc [ 5 D and Esc O 5 D as older terminals do.
  const int modifier = count >= 2 ? parameter(params, 1, 1) : parameter(params, 0, 1);
  if (intro == '[') {
    if (final == '~' || final == '^' || final == '@') {  // rxvt: ^ is Ctrl, @ Ctrl+Shift
      const int n = parameter(params, 0, 0);
      for (const Numbered& k : TILDE_KEYS) {
        if (k.n == n) return withModifiers(ext(k.scan), final == '~' ? parameter(params, 1, 1) : XTERM_CTRL);
      }
      return std::nullopt;
    }
    if (final == 'Z') return ext(SCAN_SHIFT_TAB);
    if (final >= 'a' && final <= 'd') return ext(*letterKey(static_cast<char>(final - 'a' + 'A')));  // rxvt Shift
    if (const auto scan = letterKey(final)) return withModifiers(ext(*scan), modifier);
    return std::nullopt;
  }
  if (const auto scan = letterKey(final)) return withModifiers(ext(*scan), modifier);
  if (final >= 'a' && final <= 'd') {  // rxvt Ctrl with a cursor key
    return withModifiers(ext(*letterKey(static_cast<char>(final - 'a' + 'A'))), XTERM_CTRL);
  }
  if (final == 'M') return plain(CODE_ENTER);
  for (size_t i = 0; KEYPAD_FINALS[i] != 0; ++i) {
    if (KEYPAD_FINALS[i] == final) return plain(static_cast<uint8_t>(KEYPAD_CHARS[i]));
  }
  return std::nullopt;
}

using Extra = std::vector<std::pair<std::string, PcKey>>;

// What an Esc at the front of `s` begins.
struct Match {
  enum Kind { NEED_MORE, KEY, SKIP, TOO_LONG, STRING, NONE } kind = NONE;
  size_t length = 0;
  std::optional<PcKey> key;  // for KEY; none where the PC has no code
};

Match complete(std::string_view s, size_t length, const Extra& extra, std::optional<PcKey> builtin) {
  for (const auto& [bytes, key] : extra) {
    if (bytes == s.substr(0, length)) return {Match::KEY, length, key};
  }
  return {builtin ? Match::KEY : Match::SKIP, length, builtin};
}

Match matchSequence(std::string_view s, bool final, const Extra& extra) {
  if (s.size() < 2) return {final ? Match::NONE : Match::NEED_MORE, 0, std::nullopt};
  const char intro = s[1];
  if (intro != '[' && intro != 'O') {
    // Only what the terminal's description names.
    for (const auto& [bytes, key] : extra) {
      if (s.substr(0, bytes.size()) == bytes) return {Match::KEY, bytes.size(), key};
      if (!final && bytes.size() > s.size() && bytes.substr(0, s.size()) == s)
        return {Match::NEED_MORE, 0, std::nullopt};
    }
    // Esc ] alone for the whole delay is Alt+], with a byte after it a string.
    if (intro != 0 && std::strchr(STRING_INTROS, intro) != nullptr) {
      if (s.size() > 2) return {Match::STRING, 2, std::nullopt};
      if (!final) return {Match::NEED_MORE, 0, std::nullopt};
    }
    return {};
  }
  const auto atEnd = [&](size_t i) {
    return Match{final ? (i == 2 ? Match::NONE : Match::SKIP) : Match::NEED_MORE, i, std::nullopt};
  };
  if (intro == '[' && s.size() > 2 && s[2] == '[') {  // the Linux console's F1 to F5
    if (s.size() < 4) return atEnd(3);
    const char c = s[3];
    std::optional<PcKey> key;
    if (c >= 'A' && c <= 'E') key = ext(fKey(c - 'A' + 1));
    return complete(s, c >= 0x40 && c <= 0x7E ? 4 : 3, extra, key);
  }
  // Parameter and intermediate bytes, then a final byte (an SS3 sequence has
  // only digits and semicolons before its final byte).
  const char lowest = intro == '[' ? 0x20 : 0x30;
  for (size_t i = 2;; ++i) {
    if (i >= s.size()) return atEnd(i);
    if (i > MAX_SEQUENCE) return {Match::TOO_LONG, i, std::nullopt};
    const char c = s[i];
    if (c >= 0x40 && c <= 0x7E) return complete(s, i + 1, extra, builtinKey(intro, s.substr(2, i - 2), c));
    // A byte no sequence holds: what came before it is passed over, it is read anew.
    if (c < lowest || c > 0x3F) return {i == 2 ? Match::NONE : Match::SKIP, i, std::nullopt};
  }
}

// One key or one passed-over item at the front of `s`; 0 when it needs more
// bytes. `rest` tells of a sequence (TOO_LONG) or a string (STRING) whose rest
// is still to be passed over.
size_t decodeOne(std::string_view s, bool final, const Extra& extra, std::vector<PcKey>& keys, Match::Kind& rest) {
  const auto take = [&keys](const std::optional<PcKey>& key) {
    if (key) keys.push_back(*key);
  };
  if (s[0] != CODE_ESC) {
    if (s.size() >= 2 && s[0] == C1_LEAD && s[1] != 0 && std::strchr(C1_STRING_INTROS, s[1]) != nullptr) {
      rest = Match::STRING;
      return 2;
    }
    const Decoded d = decodeChar(s, final);
    take(d.key);
    return d.used;
  }
  const Match m = matchSequence(s, final, extra);
  if (m.kind == Match::NEED_MORE) return 0;
  rest = m.kind;
  if (m.kind != Match::NONE) {
    take(m.key);
    return m.length;
  }
  if (s.size() == 1) {  // an Esc alone, for the whole delay
    take(plain(CODE_ESC));
    return 1;
  }
  if (s[1] == CODE_ESC) {
    // Esc before a sequence is Alt with its key; before anything else, two quick Escs are two.
    const Match inner = matchSequence(s.substr(1), final, extra);
    if (inner.kind == Match::NEED_MORE) return 0;
    if (inner.kind == Match::NONE) {
      take(plain(CODE_ESC));
      return 1;
    }
    rest = inner.kind;
    if (inner.key) take(withAlt(*inner.key));
    return 1 + inner.length;
  }
  const Decoded d = decodeChar(s.substr(1), final);
  if (d.used == 0) return 0;
  if (d.key) take(withAlt(*d.key));
  return 1 + d.used;
}

// How much of a string's rest `s` holds, at most `room` bytes, and whether
// the string ends there. An Esc not followed by \ ends it too and is read
// anew; one that the delay leaves last was the first half of an ST. A UTF-8
// lead byte last waits for its second byte, which may make the C1 ST.
struct StringRest {
  size_t used = 0;
  bool ended = false;
};
StringRest passString(std::string_view s, bool final, size_t room) {
  const size_t n = std::min(s.size(), room);
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == BEL) return {i + 1, true};
    if (s[i] == C1_LEAD && i + 1 < s.size() && s[i + 1] == C1_ST) return {i + 2, true};
    if (s[i] == C1_LEAD && i + 1 == s.size() && !final) return {i, false};
    if (s[i] != CODE_ESC) continue;
    if (i + 1 < s.size()) return {s[i + 1] == '\\' ? i + 2 : i, true};
    return final ? StringRest{i + 1, true} : StringRest{i, false};
  }
  return {n, n == room};
}

}  // namespace

uint8_t altScanCode(bool extended, uint8_t code) {
  if (extended) {
    const Combinations* c = combinationsOf(code);
    return c != nullptr ? c->alt : 0;
  }
  const uint8_t up = upcase(code);
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; KEY_ROWS[row][i] != 0; ++i) {
      if (static_cast<uint8_t>(KEY_ROWS[row][i]) == up) return static_cast<uint8_t>(KEY_ROW_ALT[row] + i);
    }
  }
  for (const AltPair& p : ALT_KEYS) {
    if (p.key == code) return p.alt;
  }
  return 0;
}

std::span<const TerminfoKey> terminfoKeys() { return TERMINFO_KEYS; }

void KeyDecoder::addSequence(std::string_view bytes, PcKey key) {
  // Others (Backspace as 8 or 127) are characters the decoder reads as such.
  if (bytes.size() < 2 || bytes.size() > MAX_SEQUENCE || bytes[0] != CODE_ESC) return;
  extra_.emplace_back(bytes, key);
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now, std::vector<PcKey>& keys) {
  flush(now, keys);  // what waited longer than the delay does not join these bytes
  pending_.append(bytes);
  lastByte_ = now;
  decode(false, keys);
}

void KeyDecoder::flush(Clock::time_point now, std::vector<PcKey>& keys) {
  if (now < deadline()) return;
  if (!pending_.empty()) decode(true, keys);
  skipping_ = Skipping::Nothing;  // bytes after a pause start afresh
}

// The rest of an over-long sequence, up to and with its final byte.
size_t KeyDecoder::passLongSequence(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const char c = bytes[pos];
    if (c >= 0x20 && c <= 0x3F) {
      ++pos;
      continue;
    }
    skipping_ = Skipping::Nothing;
    return c >= 0x40 && c <= 0x7E ? pos + 1 : pos;
  }
  return pos;
}

void KeyDecoder::decode(bool final, std::vector<PcKey>& keys) {
  const std::string_view bytes = pending_;
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (skipping_ == Skipping::Sequence) {
      pos += passLongSequence(bytes.substr(pos));
      continue;
    }
    if (skipping_ == Skipping::String) {
      const StringRest r = passString(bytes.substr(pos), final, MAX_STRING - stringBytes_);
      pos += r.used;
      stringBytes_ += r.used;
      if (r.ended) skipping_ = Skipping::Nothing;
      if (!r.ended && pos < bytes.size()) break;  // an Esc waits for what follows it
      continue;
    }
    Match::Kind rest = Match::NONE;
    const size_t used = decodeOne(bytes.substr(pos), final, extra_, keys, rest);
    if (used == 0) break;
    pos += used;
    if (rest == Match::TOO_LONG) skipping_ = Skipping::Sequence;
    if (rest == Match::STRING) {
      skipping_ = Skipping::String;
      stringBytes_ = 0;
    }
  }
  pending_.erase(0, pos);
}

}  // namespace tmsim
