/*
 * Draws a finished run by replaying the machine. writeSpacetime picks the writer by the path's
 * ending and builds a Picture, whose constructor replays the run once to find the range of cells
 * the head visits. Picture::draw then replays it from the start and hands each sampled row of
 * colours to writePng or writeSvg. Both replays start from the same unchanged program and head
 * cell, so the program passed in must outlive the Picture and stay as it was.
 */
#include "course/spacetime.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "machine/explain.h"
#include "machine/run_engine.h"

namespace tmsim::course {
namespace {

// Kenneth Kelly's colours of maximum contrast, white first for the blank.
constexpr std::array<Rgb, SYMBOL_COUNT + 1> PALETTE = {{
    {0xF2, 0xF3, 0xF4}, {0x22, 0x22, 0x22}, {0xF3, 0xC3, 0x00}, {0x87, 0x56, 0x92}, {0xF3, 0x84, 0x00},
    {0xA1, 0xCA, 0xF1}, {0xBE, 0x00, 0x32}, {0xC2, 0xB2, 0x80}, {0x84, 0x84, 0x82}, {0x00, 0x88, 0x56},
    {0xE6, 0x8F, 0xAC}, {0x00, 0x67, 0xA5}, {0xF9, 0x93, 0x79}, {0x60, 0x4E, 0x97}, {0xF6, 0xA6, 0x00},
    {0xB3, 0x44, 0x6C}, {0xDC, 0xD3, 0x00}, {0x88, 0x2D, 0x17}, {0x8D, 0xB6, 0x00}, {0x65, 0x45, 0x22},
    {0xE2, 0x58, 0x22}, {0x2B, 0x3D, 0x26},
}};

bool endsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // ending. The comparison is case-sensitive: "run.PNG" does not end in ".png".
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The run replayed row by row: `draw(row, pixels)` gets each row's colours.
class Picture {
 public:
  // A run longer than EXPLAIN_REPLAY_CAP is drawn only up to that step, and the rows are spread
  // over the capped count.
  Picture(const MachineStore& program, int16_t headCell, const RunResult& result, int height)
      : program_(program),
        headCell_(headCell),
        steps_(std::min(result.steps, EXPLAIN_REPLAY_CAP)),
        rows_(spacetimeRows(steps_, height)),
        slots_(readSlots(program)) {
    // Starting both ends at the head's cell keeps the width at least 1, even for a run of no
    // steps.
    low_ = high_ = headCell;
    auto store = std::make_unique<MachineStore>(program);
    RunEngine engine(*store, headCell, startOffset(headCell));
    // The columns: every cell the head visited.
    engine.runWatched(steps_, [&](const RunPosition& pos, int16_t, uint8_t) {
      low_ = std::min<int>(low_, pos.headCell);
      high_ = std::max<int>(high_, pos.headCell);
      return false;
    });
  }

  int width() const { return high_ - low_ + 1; }
  uint64_t rows() const { return rows_; }

  template <typename Draw>
  void draw(Draw&& row) const {
    // The replay writes on its tape, so it gets a copy of its own and draw can be called again
    // with the same outcome.
    auto store = std::make_unique<MachineStore>(program_);
    RunEngine engine(*store, headCell_, startOffset(headCell_));
    std::vector<Rgb> pixels(static_cast<size_t>(width()));
    for (uint64_t k = 0; k < rows_; ++k) {
      const uint64_t step = rowStep(k, rows_, steps_);
      // rowStep never decreases from row to row, so one engine only has to run forward by the
      // difference. Row 0 shows step 0, the configuration before anything has run.
      if (step > engine.steps()) engine.run(step - engine.steps());
      for (int cell = low_; cell <= high_; ++cell)
        pixels[static_cast<size_t>(cell - low_)] = symbolColour(slots_[store->Tape[cell]]);
      // A head outside the columns gets no state colour; without the range test it would index
      // past the pixels.
      const int head = engine.position().headCell;
      if (head >= low_ && head <= high_)
        pixels[static_cast<size_t>(head - low_)] = stateColour(engine.position().state);
      row(k, pixels);
    }
  }

 private:
  const MachineStore& program_;
  int16_t headCell_;
  // The order matters: members are initialised as declared, and the constructor computes rows_
  // from steps_.
  uint64_t steps_, rows_;
  SlotMap slots_;
  int low_ = 1, high_ = 1;
};

bool writePng(const Picture& picture, const std::string& path, std::string& error) {
  const auto width = static_cast<size_t>(picture.width());
  // Holds the whole picture at three bytes a pixel: 100 columns by 2000 rows take 600,000 bytes.
  std::vector<png_byte> buffer(width * 3 * picture.rows());
  picture.draw([&](uint64_t k, const std::vector<Rgb>& pixels) {
    png_byte* out = buffer.data() + k * width * 3;
    for (const Rgb& p : pixels) {
      *out++ = p.r;
      *out++ = p.g;
      *out++ = p.b;
    }
  });
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(picture.rows());
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows lie back to back, as the buffer was filled. A
  // nonzero return is success; otherwise image.message holds the reason.
  if (png_image_write_to_file(&image, path.c_str(), 0, buffer.data(), 0, nullptr) != 0) return true;
  error = path + " kann nicht geschrieben werden (" + image.message + ")";
  png_image_free(&image);
  return false;
}

std::string hex(const Rgb& c) {
  // Exactly "#", six digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// One rectangle per run of equal colours in a row.
bool writeSvg(const Picture& picture, const std::string& path, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << picture.width() << "\" height=\"" << picture.rows()
      << "\" shape-rendering=\"crispEdges\">\n";
  picture.draw([&](uint64_t k, const std::vector<Rgb>& pixels) {
    for (size_t x = 0; x < pixels.size();) {
      // Pixels A A B B B become two rectangles, x 0 with width 2 and x 2 with width 3.
      size_t end = x + 1;
      while (end < pixels.size() && pixels[end] == pixels[x]) ++end;
      out << "<rect x=\"" << x << "\" y=\"" << k << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
          << hex(pixels[x]) << "\"/>\n";
      x = end;
    }
  });
  out << "</svg>\n";
  // Closing flushes what is still buffered, so the test below also sees a late write error. A
  // failed open shows up here too, since the stream stays in its failed state.
  out.close();
  if (out) return true;
  error = path + " kann nicht geschrieben werden";
  return false;
}

}  // namespace

// A slot of SYMBOL_COUNT or more takes the last colour, so the index stays inside the palette.
Rgb symbolColour(uint8_t slot) { return PALETTE[std::min<size_t>(slot, SYMBOL_COUNT)]; }

Rgb stateColour(uint8_t state) {
  // Hues a golden angle apart, dark enough to stand out from every symbol.
  const double hue = std::fmod(state * 137.508, 360.0) / 60.0;
  const double x = 1 - std::fabs(std::fmod(hue, 2.0) - 1);
  const std::array<std::array<double, 3>, 6> sextants = {
      {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}}};
  const auto& c = sextants[static_cast<size_t>(hue) % 6];
  // Maps 0 to 40 and 1 to 150, so no channel gets bright. State 0 has hue 0 and becomes (150, 40,
  // 40); state 1 has hue 2.29 and x 0.29, and becomes (40, 150, 72).
  const auto level = [](double v) { return static_cast<uint8_t>(std::lround(40 + v * 110)); };
  return Rgb{level(c[0]), level(c[1]), level(c[2])};
}

uint64_t spacetimeRows(uint64_t steps, int height) {
  return std::min<uint64_t>(steps + 1, static_cast<uint64_t>(std::max(height, 1)));
}

// Spreads the rows so that the first shows step 0 and the last shows step `steps`. For 10 steps in
// 4 rows, q is 3 and r is 1, which gives steps 0, 3, 6 and 10. A single row is handled first, as
// it would divide by zero.
uint64_t rowStep(uint64_t row, uint64_t rows, uint64_t steps) {
  if (rows <= 1) return 0;
  if (rows == steps + 1) return row;
  // row * steps / (rows - 1), exact and without overflow for long runs
  const uint64_t q = steps / (rows - 1), r = steps % (rows - 1);
  return row * q + row * r / (rows - 1);
}

bool spacetimeFormatKnown(const std::string& path) { return endsWith(path, ".png") || endsWith(path, ".svg"); }

bool writeSpacetime(const MachineStore& program, int16_t headCell, const RunResult& result, const std::string& path,
                    int height, std::string& error) {
  // Checked before the Picture is built, because its replays start at this cell.
  if (!TapeCells::holds(headCell)) {
    error = "--spacetime: der Kopf steht nicht auf dem Band, es gibt keinen Lauf zu zeichnen";
    return false;
  }
  const Picture picture(program, headCell, result, height);
  if (endsWith(path, ".png")) return writePng(picture, path, error);
  if (endsWith(path, ".svg")) return writeSvg(picture, path, error);
  error = "--spacetime: " + path + " endet weder auf .png noch auf .svg";
  return false;
}

}  // namespace tmsim::course
