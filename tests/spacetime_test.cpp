// The picture of a run, decoded again with libpng and compared pixel by pixel
// with a replay of its own; the SVG holds the same rows.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "course/spacetime.h"
#include "machines.h"

namespace tmsim {
namespace {

using namespace course;
using namespace test;

// Every configuration of the run, step by step: tape and head.
struct Frame {
  // Steps alter a copy of the previous frame's tape, so each frame keeps a whole tape of its own.
  TapeCells tape;
  int head = 0, state = 0;
};

// Replays the run without the engine. The starting configuration comes first, so a replay of n
// steps gives n + 1 frames, fewer when it stops early.
std::vector<Frame> frames(MachineStore s, uint64_t steps) {
  std::vector<Frame> all{{s.Tape, s.StartPosition, 0}};
  for (uint64_t t = 0; t < steps; ++t) {
    Frame f = all.back();
    const uint8_t symbol = f.tape[f.head];
    int slot = 0;
    while (slot < SYMBOL_COUNT && s.Alphabet[static_cast<size_t>(slot)] != symbol) ++slot;
    // A symbol found in no slot ends the replay without adding a frame.
    if (slot == SYMBOL_COUNT) break;
    const TableEntry e = s.entry(slot, f.state);
    f.tape[f.head] = e.Write;
    const int moved = f.head + (e.Move == 'L' ? -1 : e.Move == 'R' ? 1 : 0);
    // A move past either end of the tape leaves the head where it was; the write and the change of
    // state still count.
    if (TapeCells::holds(moved)) f.head = moved;
    f.state = e.Next;
    all.push_back(f);
    // The check follows the push, so the step through an undefined entry has its frame too.
    if (!e.defined()) break;
  }
  return all;
}

// Gives the lowest slot holding the symbol, or SYMBOL_COUNT when none does.
uint8_t slotOf(const MachineStore& s, uint8_t symbol) {
  for (uint8_t slot = 0; slot < SYMBOL_COUNT; ++slot) {
    if (s.Alphabet[slot] == symbol) return slot;
  }
  return SYMBOL_COUNT;
}

struct Decoded {
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> pixels;
};

// On failure the result has width 0 and no pixels, so the size assertions in the caller stop the
// test before any pixel is indexed.
Decoded decode(const std::string& path) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return d;
  // The format must be set before PNG_IMAGE_SIZE, which depends on it: three bytes a pixel, which
  // the caller's index relies on.
  image.format = PNG_FORMAT_RGB;
  d.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr) == 0) return Decoded{};
  d.width = image.width;
  d.height = image.height;
  return d;
}

TEST(Spacetime, ThePngShowsEveryRowOfTheRunPixelByPixel) {
  const auto dir = std::filesystem::temp_directory_path() / ("tmsim_spacetime_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937 rng(5);
  // The heights take turns, four runs each: 2000 leaves a row for every frame, 7 forces frames to
  // be skipped, and 1 leaves only the starting configuration.
  const struct {
    int height;
    uint64_t maxSteps;
  } sizes[] = {{2000, 60}, {7, 60}, {1, 10}};
  int drawn = 0;
  for (int round = 0; drawn < 12; ++round) {
    // Runs under 10 steps are passed over without counting as drawn, so this bound keeps the loop
    // finite.
    ASSERT_LT(round, 1000);
    const MachineStore s = randomProgram(rng, 3, 3, 500, 5);
    const auto& size = sizes[static_cast<size_t>(drawn) % 3];
    const RunResult r = runHeadless(s, s.StartPosition, RunLimits{size.maxSteps, true, EngineChoice::Direct});
    if (r.steps < 10) continue;
    ++drawn;
    const std::string path = (dir / "run.png").string();
    std::string error;
    ASSERT_TRUE(writeSpacetime(s, s.StartPosition, r, path, size.height, error)) << error;
    const std::vector<Frame> all = frames(s, r.steps);
    // The columns span the head positions of all frames, including those that get no row when the
    // height is short.
    int low = all[0].head, high = all[0].head;
    for (const Frame& f : all) low = std::min(low, f.head), high = std::max(high, f.head);
    const Decoded d = decode(path);
    const uint64_t rows = std::min<uint64_t>(all.size(), static_cast<uint64_t>(size.height));
    ASSERT_EQ(d.width, static_cast<png_uint_32>(high - low + 1));
    ASSERT_EQ(d.height, rows);
    for (uint64_t k = 0; k < rows; ++k) {
      // Spreads the rows evenly from the first frame to the last: 61 frames in 7 rows give steps
      // 0, 10, 20 and so on to 60. With a row for every frame, step equals k. A single row would
      // divide by zero, hence its own case.
      const uint64_t step = rows == 1 ? 0 : k * (all.size() - 1) / (rows - 1);
      const Frame& f = all[step];
      for (int cell = low; cell <= high; ++cell) {
        const Rgb want =
            cell == f.head ? stateColour(static_cast<uint8_t>(f.state)) : symbolColour(slotOf(s, f.tape[cell]));
        const png_byte* p = &d.pixels[(k * d.width + static_cast<uint64_t>(cell - low)) * 3];
        ASSERT_EQ((Rgb{p[0], p[1], p[2]}), want) << "row " << k << ", cell " << cell;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Spacetime, TheSvgHasTheSameRowsAndColumns) {
  const auto dir = std::filesystem::temp_directory_path() / ("tmsim_spacetime_svg_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  MachineStore s = blankStore("_1");
  // The machine writes a 1 and moves right for ever, so 20 steps take the head from cell 10 to
  // cell 30: 21 columns, and 21 rows counting the start.
  s.entry(0, 0) = TableEntry{'1', 0, 'R'};
  s.StartPosition = 10;
  const RunResult r = runHeadless(s, s.StartPosition, RunLimits{20, true, EngineChoice::Direct});
  std::string error;
  const std::string path = (dir / "run.svg").string();
  ASSERT_TRUE(writeSpacetime(s, s.StartPosition, r, path, 2000, error)) << error;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("width=\"21\" height=\"21\""), std::string::npos);
  // Row k: k ones, the head, then blanks: three rectangles but in the first and last rows.
  const std::string svg = text.str();
  size_t rects = 0;
  for (size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) ++rects;
  EXPECT_EQ(rects, 2u + 19 * 3 + 2);
  // Only the extension differs from the call above, so it alone must cause the refusal.
  EXPECT_FALSE(writeSpacetime(s, s.StartPosition, r, (dir / "run.gif").string(), 2000, error));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tmsim
