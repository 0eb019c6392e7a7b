// Terminal bytes to PC key codes: every form of a key that terminals send,
// Alt, the escape delay, and bytes that are no key.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace tmsim {
namespace {

using namespace std::chrono_literals;
using Codes = std::vector<int>;
using Time = KeyDecoder::Clock::time_point;

constexpr auto DELAY = 100ms;
// A fixed start, the clock's epoch. The tests pass each time in themselves, so no result depends
// on how fast they run.
const Time T0{};

// The codes as the program reads them: an extended key is 0 and its second code.
Codes codesOf(const std::vector<PcKey>& keys) {
  Codes codes;
  for (const PcKey& k : keys) {
    // The leading 0 keeps the two kinds of key apart: Home is 0, 71, while a plain 71 is the
    // letter G.
    if (k.extended) codes.push_back(0);
    codes.push_back(k.code);
  }
  return codes;
}

// All bytes at once, then the escape delay passes.
Codes decodeAtOnce(KeyDecoder decoder, const std::string& bytes) {
  std::vector<PcKey> keys;
  // The decoder came by value, so what it holds back here cannot leak into the second run of the
  // same case, which starts from the same unused decoder.
  decoder.feed(bytes, T0, keys);
  decoder.flush(T0 + DELAY, keys);
  // After the flush nothing may be pending, not even for a sequence or string that was cut short.
  // Otherwise the next key typed would be read as its continuation.
  EXPECT_FALSE(decoder.waiting());
  return codesOf(keys);
}

// Byte by byte, each within the delay of the one before.
Codes decodeByteByByte(KeyDecoder decoder, const std::string& bytes) {
  std::vector<PcKey> keys;
  Time t = T0;
  for (const char b : bytes) {
    decoder.feed(std::string(1, b), t, keys);
    // Half the delay is 50 ms. The six bytes of Esc [ 1 ; 5 D thus arrive at 0, 50, 100, 150, 200
    // and 250 ms, well past 100 ms after the Esc. The case still expects one key, so the wait has
    // to count from the latest byte.
    t += DELAY / 2;
  }
  decoder.flush(t + DELAY, keys);
  return codesOf(keys);
}

// Keeping the Esc in a literal of its own matters in C++: a hex escape takes every hex digit after
// it, so a following "b" or "1" would become part of the number.
std::string esc(const std::string& rest) { return "\x1b" + rest; }

TEST(KeyDecoder, EveryFormOfAKeyGivesItsPcCodes) {
  const struct {
    const char* name;
    // A std::string with an explicit length can hold a NUL, which a C string would end at. The
    // longest case sets the bound of a string: after Esc ] come "0" and 16383 times "x", together
    // 16384 bytes that are swallowed, and then "a" and "b" are keys again.
    std::string bytes;
    // An empty list means the bytes give no key at all. Modifiers count as 1 plus Shift 1, Alt 2
    // and Ctrl 4: the 7 in Esc [ 1 ; 7 D is Alt with Ctrl, and the expected 0, 155 is the code of
    // Alt+Left, not the 0, 115 of Ctrl+Left.
    Codes codes;
  } cases[] = {
      {"plain text", "a1 _", {'a', '1', ' ', '_'}},
      {"Enter as CR, as LF", "\r\n", {13, 13}},
      {"Backspace as DEL and as BS", "\x7f\x08", {8, 8}},
      {"Tab, Ctrl+A", "\t\x01", {9, 1}},
      {"UTF-8 to code page 437", "\xc3\xa4\xe2\x94\x80", {0x84, 0xc4}},
      {"a NUL is no key", std::string("a\0b", 3), {'a', 'b'}},
      {"a character code page 437 lacks", std::string("\xe2\x82\xac") + "a", {'a'}},
      {"a stray continuation byte", std::string("\x80") + "a", {'a'}},
      {"a cut UTF-8 character before a key", std::string("\xc3") + "a", {'a'}},
      {"an overlong encoding", std::string("\xe0\x80\xaf") + "a", {'a'}},
      {"Esc alone", esc(""), {27}},
      {"two Escs", esc(esc("")), {27, 27}},
      {"cursor keys, normal mode", esc("[A") + esc("[B") + esc("[C") + esc("[D"), {0, 72, 0, 80, 0, 77, 0, 75}},
      {"cursor keys, keypad mode", esc("OA") + esc("OB") + esc("OC") + esc("OD"), {0, 72, 0, 80, 0, 77, 0, 75}},
      {"Home and End, xterm", esc("[H") + esc("[F") + esc("OH") + esc("OF"), {0, 71, 0, 79, 0, 71, 0, 79}},
      {"Home and End, VT220 and Linux", esc("[1~") + esc("[4~"), {0, 71, 0, 79}},
      {"Home and End, rxvt", esc("[7~") + esc("[8~"), {0, 71, 0, 79}},
      {"Insert, Delete, PgUp, PgDn", esc("[2~") + esc("[3~") + esc("[5~") + esc("[6~"), {0, 82, 0, 83, 0, 73, 0, 81}},
      {"F1 to F4, keypad mode", esc("OP") + esc("OQ") + esc("OR") + esc("OS"), {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F1 to F5, VT220",
       esc("[11~") + esc("[12~") + esc("[13~") + esc("[14~") + esc("[15~"),
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"F1 to F5, Linux console",
       esc("[[A") + esc("[[B") + esc("[[C") + esc("[[D") + esc("[[E"),
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"F6 to F12",
       esc("[17~") + esc("[18~") + esc("[19~") + esc("[20~") + esc("[21~") + esc("[23~") + esc("[24~"),
       {0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
      {"Shift+Tab", esc("[Z"), {0, 15}},
      {"Ctrl with cursor keys, xterm",
       esc("[1;5D") + esc("[1;5C") + esc("[1;5A") + esc("[1;5B"),
       {0, 115, 0, 116, 0, 141, 0, 145}},
      {"Ctrl with Home, End, PgUp, PgDn, Ins, Del",
       esc("[1;5H") + esc("[1;5F") + esc("[5;5~") + esc("[6;5~") + esc("[2;5~") + esc("[3;5~"),
       {0, 119, 0, 117, 0, 132, 0, 118, 0, 146, 0, 147}},
      {"Alt with cursor keys, xterm", esc("[1;3A") + esc("[1;3D") + esc("[3;3~"), {0, 152, 0, 155, 0, 163}},
      {"Shift with cursor keys is the key", esc("[1;2D") + esc("[1;2H"), {0, 75, 0, 71}},
      {"Shift, Ctrl, Alt with F1 and F12",
       esc("[1;2P") + esc("[1;5P") + esc("[1;3P") + esc("[24;2~") + esc("[24;5~"),
       {0, 84, 0, 94, 0, 104, 0, 136, 0, 138}},
      {"Alt before Ctrl, as on the PC", esc("[1;7D"), {0, 155}},
      {"a modifier of 0 or 1 is none", esc("[1;0D") + esc("[1;1D"), {0, 75, 0, 75}},
      {"older modifier forms", esc("[5D") + esc("O5D") + esc("O1;5P"), {0, 115, 0, 115, 0, 94}},
      {"rxvt Ctrl and Shift", esc("Od") + esc("[5^") + esc("[d"), {0, 115, 0, 132, 0, 75}},
      {"the keypad in application mode",
       esc("OM") + esc("Op") + esc("Oy") + esc("Ok") + esc("On"),
       {13, '0', '9', '+', '.'}},
      {"Alt with a letter, Enter, Backspace", esc("x") + esc("\r") + esc("\x7f"), {0, 45, 0, 28, 0, 14}},
      {"Alt with a key the PC has no code for", esc("!") + "a", {'a'}},
      {"Alt with Space is a space", esc(" "), {' '}},
      {"Alt with an arrow: Esc before its sequence", esc(esc("[A")) + esc(esc("OD")), {0, 152, 0, 155}},
      {"Esc [ alone is Alt with [", esc("["), {0, 26}},
      {"Esc O alone is Alt with O", esc("O"), {0, 24}},
      {"unknown sequences are passed over whole",
       esc("[99~") + esc("[1;5E") + esc("[?1;2c") + esc("[200~") + "a",
       {'a'}},
      {"a modified key the PC has no code for", esc("[1;5Z") + esc("[27;5;13~") + "a", {0, 15, 'a'}},
      {"a sequence broken by a control byte", esc("[1;\r"), {13}},
      {"Esc [ then a control byte", esc("[\r"), {0, 26, 13}},
      {"a sequence cut short by the delay", esc("[1;5"), {}},
      {"an endless sequence is passed over", esc("[" + std::string(100, '1')) + "~a", {'a'}},
      {"an OSC string to BEL: a terminal's reply typed nothing", esc("]0;nj\x07") + "a", {'a'}},
      {"an OSC string to ST", esc("]11;rgb:0/0/0") + esc("\\") + "a", {'a'}},
      {"DCS, APC, PM and SOS strings",
       esc("P1$r0m") + esc("\\") + esc("_nj\x07") + esc("^nj") + esc("\\") + esc("Xnj\x07") + "a",
       {'a'}},
      {"control bytes and UTF-8 inside a string", esc("]2;\r\t\xc3\xa4\x9b[A") + esc("\\") + "a", {'a'}},
      {"Esc and a sequence end a string and count", esc("]0;nj") + esc("[A") + "a", {0, 72, 'a'}},
      {"a string cut short by the delay", esc("]0;nj"), {}},
      {"an Esc last in a cut string is half an ST, not Esc", esc("]0;nj\x1b"), {}},
      {"Alt before a string", esc(esc("]0;nj\x07")) + "a", {'a'}},
      {"C1 forms in UTF-8: OSC to the C1 ST, DCS to BEL",
       "\xc2\x9d"
       "0;nj"
       "\xc2\x9c"
       "a"
       "\xc2\x90"
       "nj\xc2\xa4\x07"
       "b",
       {'a', 'b'}},
      {"Esc ] alone is Alt with ]", esc("]"), {0, 27}},
      {"Esc P alone is Alt with P", esc("P"), {0, 25}},
      {"Esc ] and Esc: a string the Esc ends", esc("]") + esc(""), {}},
      {"past its bound a string's bytes are keys again",
       esc("]0") + std::string(16 * 1024 - 1, 'x') + "ab",
       {'a', 'b'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyDecoder decoder(DELAY);
    EXPECT_EQ(decodeAtOnce(decoder, c.bytes), c.codes);
    // How the bytes are cut into reads may not change the result. Fed singly, each prefix of a
    // sequence or UTF-8 character has to be kept between two calls of feed.
    EXPECT_EQ(decodeByteByByte(decoder, c.bytes), c.codes) << "the same bytes one at a time";
  }
}

TEST(KeyDecoder, TheEscapeDelaySeparatesEscFromASequence) {
  std::vector<PcKey> keys;
  KeyDecoder decoder(DELAY);
  decoder.feed(esc(""), T0, keys);
  EXPECT_TRUE(keys.empty());
  // An ASSERT, since the deadline asked for next has a meaning only while something waits.
  ASSERT_TRUE(decoder.waiting());
  EXPECT_EQ(decoder.deadline(), T0 + DELAY);
  decoder.flush(T0 + DELAY - 1ms, keys);
  EXPECT_TRUE(keys.empty()) << "within the delay the Esc still waits";
  // At 99 ms the Esc is still open, so these two bytes complete Up, and the Esc gives no key of
  // its own.
  decoder.feed("[A", T0 + DELAY - 1ms, keys);
  EXPECT_EQ(codesOf(keys), (Codes{0, 72}));

  // The rest comes too late: Esc, then the characters.
  keys.clear();
  decoder.feed(esc(""), T0 + 1s, keys);
  // These bytes arrive exactly at the deadline with no flush in between. So feed itself has to
  // release the overdue Esc first, or the three bytes would be read as Up.
  decoder.feed("[A", T0 + 1s + DELAY, keys);
  decoder.flush(T0 + 3s, keys);
  EXPECT_EQ(codesOf(keys), (Codes{27, '[', 'A'}));

  // No delay at all: an Esc read alone is Esc.
  keys.clear();
  KeyDecoder instant(0ms);
  instant.feed(esc(""), T0, keys);
  // With a delay of 0 the deadline is the moment of the read, so a flush at the same time gives
  // the Esc. Without it the "x" would join the Esc as Alt+X, 0 and 45.
  instant.flush(T0, keys);
  instant.feed("x", T0, keys);
  EXPECT_EQ(codesOf(keys), (Codes{27, 'x'}));
}

// What the terminal's description names is read as it says, and a prefix of
// it waits for the rest.
TEST(KeyDecoder, SequencesOfTheTerminalsDescription) {
  KeyDecoder decoder(DELAY);
  decoder.addSequence(esc("[E"), {true, SCAN_HOME});
  decoder.addSequence(esc("=1"), {true, SCAN_F1});
  decoder.addSequence("\x7f", {true, SCAN_DEL});  // not a sequence: Backspace stays Backspace
  // The added sequences give Home (0, 71) and F1 (0, 59), and 0x7f stays 8. Esc = is a prefix of
  // the added Esc = 1, but another Esc follows: it ends as Alt+= (0, 131), and the new Esc goes on
  // to Up (0, 72). The bytes come within the delay, so it is the next byte and not the time that
  // settles the prefix.
  EXPECT_EQ(decodeByteByByte(decoder, esc("[E") + esc("=1") + "\x7f" + esc("=") + esc("[A")),
            (Codes{0, 71, 0, 59, 8, 0, 131, 0, 72}));
}

TEST(Keys, AltGivesThePcExtendedCodes) {
  const struct {
    const char* name;
    // The same number can be two keys: 72 is the letter H when plain and Up when extended, so the
    // lookup needs this flag beside the code.
    bool extended;
    // An alt of 0 stands for a key without an Alt code. The decoder cases above show the effect:
    // Alt+! gives no key at all.
    uint8_t key, alt;
  } cases[] = {
      {"Alt+Q, first of the top row", false, 'q', 16},
      {"Alt+P, last of the top row", false, 'p', 25},
      {"Alt+A", false, 'a', 30},
      {"Alt+J, upper case alike", false, 'J', 36},
      {"Alt+L", false, 'l', 38},
      {"Alt+Z", false, 'z', 44},
      {"Alt+X", false, 'x', 45},
      {"Alt+M", false, 'm', 50},
      {"Alt+1", false, '1', 120},
      {"Alt+0", false, '0', 129},
      {"Alt+Enter", false, CODE_ENTER, 28},
      {"Alt+Esc", false, CODE_ESC, 1},
      {"Alt+Backspace", false, CODE_BACKSPACE, 14},
      {"Alt+Tab", false, CODE_TAB, 165},
      {"Alt+-", false, '-', 130},
      {"Alt+/", false, '/', 53},
      {"Alt+Up", true, SCAN_UP, 152},
      {"Alt+Del", true, SCAN_DEL, 163},
      {"Alt+F1", true, SCAN_F1, 104},
      {"Alt+F10", true, SCAN_F10, 113},
      {"no code: Alt+!", false, '!', 0},
      {"no code: Alt+\x84 (\xC3\xA4)", false, 0x84, 0},
      {"no code: Alt+Shift+Tab", true, SCAN_SHIFT_TAB, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(altScanCode(c.extended, c.key), c.alt) << c.name;
}

}  // namespace
}  // namespace tmsim
