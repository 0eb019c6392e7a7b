/*
 * Checks the text screen, the code page 437 tables, the reading of counts, the escaping of foreign
 * text and the console's key input, all without a terminal. Screen tests write to a bare Screen
 * and look at its cells and cursor. Console tests queue keys in a headless backend, let the
 * console read them, and compare the returned value and sometimes the screen. Keys have to be
 * queued before a read, because waiting on an empty queue throws.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "console/numbers.h"
#include "console/shown_text.h"
#include "support.h"

namespace tmsim {
namespace {

// Gives the row as raw code page bytes, one per cell, so it compares directly with literals such
// as "\x84". Columns count from 1, string positions from 0.
std::string rowText(const Screen& s, int row) {
  std::string out;
  for (int c = 1; c <= SCREEN_COLS; ++c) out += static_cast<char>(s.at(c, row).ch);
  return out;
}

TEST(Screen, TeletypeRules) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*act)(Screen&);
    int col, row;
    const char* row1;   // start of row 1 afterwards
    const char* row25;  // start of row 25 afterwards
  };
  const Case cases[] = {
      {"column 80 wraps to the next row",
       [](Screen& s) {
         // The a fills column 80 and moves the cursor to (1, 2); the b goes there and leaves it at
         // (2, 2).
         s.moveTo(80, 1);
         s.writeText("ab");
       },
       2, 2, "", ""},
      {"a wrap on row 25 scrolls",
       [](Screen& s) {
         s.moveTo(1, 1);
         s.writeChar('x');
         // y and z fill columns 79 and 80, the wrap scrolls, and w starts the new row 25. The x
         // from row 1 is gone by then.
         s.moveTo(79, 25);
         s.writeText("yzw");
       },
       2, 25, "", "w"},
      {"line end on row 25 scrolls",
       [](Screen& s) {
         s.writeChar('x');
         s.moveTo(5, 25);
         s.writeChar('q');
         s.lineEnd();
       },
       1, 25, "", ""},
      {"line end elsewhere only moves",
       [](Screen& s) {
         s.writeChar('x');
         s.lineEnd();
         s.writeChar('y');
       },
       2, 2, "x", ""},
      {"off-screen positions are ignored",
       [](Screen& s) {
         // Only the first move is on the screen. The others each break one bound, column 0 or 81
         // and row 26 or 0, and leave the cursor at (3, 4).
         s.moveTo(3, 4);
         s.moveTo(0, 1);
         s.moveTo(81, 1);
         s.moveTo(1, 26);
         s.moveTo(1, 0);
       },
       3, 4, "", ""},
      {"writing column 79 of row 25 neither wraps nor scrolls",
       [](Screen& s) {
         s.writeChar('x');
         s.moveTo(79, 25);
         s.writeChar('e');
       },
       80, 25, "x", ""},
  };
  for (const Case& c : cases) {
    Screen s;
    c.act(s);
    EXPECT_EQ(s.col(), c.col) << c.name;
    EXPECT_EQ(s.row(), c.row) << c.name;
    // Only as much as the expected text is compared, so an empty one in the table says nothing
    // about that row.
    EXPECT_EQ(rowText(s, 1).substr(0, strlen(c.row1)), c.row1) << c.name;
    EXPECT_EQ(rowText(s, 25).substr(0, strlen(c.row25)), c.row25) << c.name;
  }
}

TEST(Screen, ScrollMovesEveryRowUpAndBlanksTheLast) {
  Screen s;
  for (int r = 1; r <= 25; ++r) {
    s.moveTo(1, r);
    // Row 1 gets A and row 25 gets Y, so after one scroll B must stand in row 1 and Y in row 24.
    s.writeChar(static_cast<uint8_t>('A' + r - 1));
  }
  s.moveTo(80, 25);
  s.writeChar('!');  // wraps on row 25
  EXPECT_EQ(s.at(1, 1).ch, 'B');
  EXPECT_EQ(s.at(1, 24).ch, 'Y');
  EXPECT_EQ(s.at(80, 24).ch, '!');
  EXPECT_EQ(rowText(s, 25), std::string(80, ' '));
}

TEST(Screen, WriteIntAlignsRightAndWiderNumbersTakeTheirRoom) {
  const struct {
    int value, width;
    const char* shown;
  } cases[] = {{5, 2, " 5"}, {42, 2, "42"}, {123, 2, "123"}, {0, 0, "0"}, {-5, 2, "-5"}, {-5, 4, "  -5"}, {7, 1, "7"}};
  for (const auto& c : cases) {
    Screen s;
    s.writeInt(c.value, c.width);
    // One cell more than the text is compared and must be blank, which catches output that is too
    // long. The width is a minimum: 123 in width 2 still shows all three digits.
    EXPECT_EQ(rowText(s, 1).substr(0, strlen(c.shown) + 1), std::string(c.shown) + " ") << c.value << "/" << c.width;
  }
}

TEST(Screen, ClearUsesTheCurrentColoursAndClearToEndKeepsTheCursor) {
  Screen s;
  s.writeText("hello");
  s.setColors(COLOR_BLACK, COLOR_LIGHT_GREY);
  s.moveTo(3, 1);
  // Column 3 itself is cleared too: "hello" becomes "he", and cells 3 to 80 take the new
  // background while cell 2 keeps its old one.
  s.clearToEndOfLine();
  EXPECT_EQ(rowText(s, 1).substr(0, 3), "he ");
  EXPECT_EQ(s.col(), 3);
  EXPECT_EQ(s.at(2, 1).bg, COLOR_BLACK);
  EXPECT_EQ(s.at(80, 1).bg, COLOR_LIGHT_GREY);
  s.clear();
  EXPECT_EQ(s.at(40, 12).bg, COLOR_LIGHT_GREY);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), 1);
}

TEST(Cp437, EveryByteHasAGlyphThatMapsBack) {
  // Byte 0 is left out. Mapping back to the same byte also proves that no two of the other 255
  // share a glyph.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = cp437ToUnicode(static_cast<uint8_t>(b));
    ASSERT_TRUE(unicodeToCp437(glyph).has_value()) << b;
    EXPECT_EQ(*unicodeToCp437(glyph), b) << b;
  }
  EXPECT_EQ(cp437ToUnicode(132), U'\u00E4');
  EXPECT_EQ(cp437ToUnicode(148), U'\u00F6');
  EXPECT_EQ(cp437ToUnicode(179), U'\u2502');
  EXPECT_EQ(cp437ToUnicode(197), U'\u253C');
  EXPECT_EQ(cp437ToUtf8("M\x84rz.tur"), "M\xC3\xA4rz.tur");
  EXPECT_FALSE(unicodeToCp437(U'\u20AC').has_value());  // no euro sign in code page 437
}

// The backend stands first because members are built in order and the console is built from it.
struct Typed {
  HeadlessBackend backend;
  Console console{backend, ConsoleTiming::eager()};
};

// Every option and ESCDELAY read their numbers so: the same texts taken and refused.
TEST(ParseCount, DecimalDigitsOnlyUpToTheBound) {
  // The bound itself is allowed. 2^64 - 1 passes and 2^64 is refused instead of wrapping to 0. The
  // text is a std::string so that the last row can hold a NUL after its digit.
  const struct {
    std::string text;
    uint64_t high;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 10, 0},
      {"10", 10, 10},
      {"007", 10, 7},
      {"11", 10, std::nullopt},
      {"-0", 10, std::nullopt},
      {"+1", 10, std::nullopt},
      {" 5", 10, std::nullopt},
      {"5 ", 10, std::nullopt},
      {"5\n", 10, std::nullopt},
      {"", 10, std::nullopt},
      {"0x5", 10, std::nullopt},
      {"1e3", 10000, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {std::string("1\0", 2), 10, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCount(c.text, c.high), c.value) << "\"" << c.text << "\"";
}

// What came from outside, shown: a second pass changes nothing more.
TEST(ShownText, RawC1BytesAndEscapesShownOnce) {
  for (const std::string& text : {std::string("a\x9b"
                                              "2Jb"),
                                  std::string("\xc2\x9b"
                                              "2J"),
                                  std::string("\x1b]0;x\x07"), std::string("x\\x41\xff")}) {
    // The length 5 belongs to the list of raw bytes to look for. Escaping the result again must
    // change nothing, even where the input already held a text like \x41.
    const std::string once = shownText(text);
    EXPECT_EQ(once.find_first_of(std::string("\x1b\x07\x9b\xc2\xff", 5)), std::string::npos) << once;
    EXPECT_EQ(shownText(once), once);
  }
  EXPECT_EQ(shownText("a\x9b"
                      "2Jb"),
            "a\\x9B2Jb");
}

TEST(Console, ReadLineEchoesAndEdits) {
  Typed t;
  // Three backspaces meet two characters, so the third has nothing to delete; the arrow and Escape
  // add nothing to the line.
  t.backend.type(test::text("ab") + test::Keys{8, 8, 8} + test::text("xy") + test::UP + test::Keys{27} +
                 test::text("\x84") + test::ENTER);
  t.console.moveTo(68, 10);
  EXPECT_EQ(t.console.readLine(), "xy\x84");
  // Position 67 is column 68, where typing began. Three characters fill 68 to 70, and the cursor
  // waits at 71.
  EXPECT_EQ(rowText(t.console.screen(), 10).substr(67, 4), "xy\x84 ");
  EXPECT_EQ(t.console.screen().col(), 71);
}

TEST(Console, ReadLineKeepsAtMost255Characters) {
  Typed t;
  t.backend.type(test::text(std::string(300, 'a')) + test::ENTER);
  EXPECT_EQ(t.console.readLine().size(), 255u);
}

TEST(Console, ReadIntCases) {
  // Enter counts only once a digit is there: "-\r3\r" keeps its minus and gives -3. Characters
  // that do not fit are dropped, so "1a2" is 12, and values beyond 16 bits stop at 32767 or
  // -32768.
  const struct {
    const char* typed;
    int16_t value;
  } cases[] = {
      {"42\r", 42},         {"  -7\r", -7}, {"\r\r12\r", 12}, {"+5\r", 5}, {"1a2\r", 12},       {"99999\r", 32767},
      {"-99999\r", -32768}, {"-\r3\r", -3}, {"12\b\b9\r", 9}, {"5-\r", 5}, {"032767\r", 32767}, {"1234567\r", 32767},
  };
  for (const auto& c : cases) {
    Typed t;
    t.backend.typeText(c.typed);
    EXPECT_EQ(t.console.readInt(), c.value) << c.typed;
  }
}

TEST(Console, WaitingOnAnEmptyScriptFailsInsteadOfHanging) {
  Typed t;
  EXPECT_THROW(t.console.readKey(), ScriptExhausted);
}

TEST(Console, PresentsOnlyWhenWaitingAndOnlyWhenChanged) {
  Typed t;
  t.backend.type({'a', 'b'});
  t.console.writeText("x");
  EXPECT_EQ(t.backend.presentCount(), 0);
  t.console.readKey();
  EXPECT_EQ(t.backend.presentCount(), 1);
  t.console.readKey();  // nothing new to show
  EXPECT_EQ(t.backend.presentCount(), 1);
}

TEST(Console, PollingLooksAtTheTerminalOnlyEverySoOften) {
  using namespace std::chrono;
  // The console asks the lambda for the time, and the lambda reads this variable, so the test
  // moves the clock by assignment.
  nanoseconds now{0};
  ConsoleTiming timing;
  timing.callsPerClockCheck = 10;
  timing.now = [&] { return now; };
  HeadlessBackend backend;
  Console console(backend, timing);
  backend.type({'k'});
  now = milliseconds(5);
  EXPECT_TRUE(console.keyPressed());  // the first call checks
  console.readKey();
  backend.type({'k'});
  now = milliseconds(20);
  // A key is waiting and 15 ms have passed, but nine calls still answer no; the tenth looks at the
  // clock and the terminal.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(console.keyPressed()) << i;  // too soon to look
  EXPECT_TRUE(console.keyPressed());
  EXPECT_TRUE(console.frameDue());
  console.present();
  EXPECT_FALSE(console.frameDue());
}

TEST(Console, HoldHidesKeysFromPollingUntilTheProgramWaits) {
  Typed t;
  t.backend.hold();
  t.backend.type({13});
  // A held key is hidden from polling only; the blocking read below still gets it.
  EXPECT_FALSE(t.console.keyPressed());
  EXPECT_EQ(t.console.readKey(), 13);
}

}  // namespace
}  // namespace tmsim
