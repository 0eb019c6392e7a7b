// A picture of a run: one column per cell the run visited, one row per step
// (rows sampled evenly when the run is taller than the picture may be), each
// cell in its symbol's colour and the head's cell in its state's colour.
// PNG through libpng, or SVG.
#pragma once

#include <cstdint>
#include <string>

#include "machine/headless_run.h"
#include "machine/store.h"

namespace tmsim::course {

inline constexpr int DEFAULT_SPACETIME_HEIGHT = 2000;
inline constexpr int MAX_SPACETIME_HEIGHT = 100'000;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colours that tell 21 symbols apart (the blank's slot 0 white), and one for
// a character no slot holds.
Rgb symbolColour(uint8_t slot);
// A dark colour for each state, apart from the symbols' light ones.
Rgb stateColour(uint8_t state);

// The step that row `row` of `rows` shows for a run of `steps` steps.
uint64_t rowStep(uint64_t row, uint64_t rows, uint64_t steps);
// The picture's rows: one per configuration, at most `height`.
uint64_t spacetimeRows(uint64_t steps, int height);

// Whether `path` names a picture the run can be drawn in: .png or .svg.
bool spacetimeFormatKnown(const std::string& path);

// Draws the run `result` of `program` from `headCell` into `path` (.png or
// .svg); false with a German message.
bool writeSpacetime(const MachineStore& program, int16_t headCell, const RunResult& result, const std::string& path,
                    int height, std::string& error);

}  // namespace tmsim::course
