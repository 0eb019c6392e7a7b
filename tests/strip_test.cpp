// The strip as data: where it starts for a head, how it follows the head, and
// the row of symbols it shows.
#include <gtest/gtest.h>

#include "machine/strip.h"

namespace tmsim {
namespace {

TEST(Strip, StartOffsetPutsTheHeadInColumn40) {
  const struct {
    int head;
    int16_t offset;
  } cases[] = {{-32768, 0}, {0, 0}, {1, 0}, {40, 0}, {41, 1}, {500, 460}, {1000, 960}, {32767, 32727}};
  for (const auto& c : cases) {
    EXPECT_EQ(startOffset(c.head), c.offset) << c.head;
    if (c.head > HEAD_COLUMN) {
      EXPECT_EQ(stripColumn(c.head, c.offset), HEAD_COLUMN) << c.head;
    }
  }
}

TEST(Strip, FollowsTheHeadOnlyOnceItStandsOutside) {
  // Column 1 and column 79 are still inside; one beyond scrolls by the step.
  EXPECT_EQ(followLeft(11, 10), 10);
  EXPECT_EQ(followLeft(10, 10), 9);
  EXPECT_EQ(followLeft(0, 10, 10), 0);
  EXPECT_EQ(followRight(89, 10), 10);
  EXPECT_EQ(followRight(90, 10), 11);
  EXPECT_EQ(followRight(95, 10, 10), 20);
  // Only the side the head moved to: a head far left does not pull a right move back.
  EXPECT_EQ(followRight(-5, 0), 0);
  EXPECT_EQ(followLeft(500, 0), 0);
  // Offsets stay within 16 bits.
  EXPECT_EQ(followLeft(-32768, -32765, 10), -32768);
  EXPECT_EQ(followRight(32767, 32687, 100), 32767);
}

TEST(Strip, RowShowsTheCellsFromTheOffsetAndBlanksOffTheTape) {
  TapeCells tape;
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) tape[cell] = static_cast<uint8_t>('A' + cell % 26);
  const StripRow middle = stripRow(tape, 100);
  for (int x = 1; x <= STRIP_CELLS; ++x) EXPECT_EQ(middle[x - 1], tape[100 + x]) << x;
  const StripRow before = stripRow(tape, -3);
  EXPECT_EQ(before[0], NO_SYMBOL);
  EXPECT_EQ(before[2], NO_SYMBOL);
  EXPECT_EQ(before[3], tape[1]);
  const StripRow after = stripRow(tape, 950);
  EXPECT_EQ(after[49], tape[1000]);
  EXPECT_EQ(after[50], NO_SYMBOL);
  EXPECT_EQ(stripColumn(951, 950), 1);
  EXPECT_EQ(stripColumn(1029, 950), 79);
  EXPECT_EQ(stripColumn(950, 950), 0);
  EXPECT_EQ(stripColumn(1030, 950), 0);
}

}  // namespace
}  // namespace tmsim
