// Long seeded random key streams through the real command loop, and random
// stores (as only loaded files make them) through the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "editor/run_screen.h"
#include "fuzz/editor_invariants.h"
#include "machines.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Every kind of key, weighted so that commands get far enough to matter.
Keys randomKeys(std::mt19937& rng, long count) {
  const std::string letters = "RSZNJLrsznjlJJNN0123456789#*+-=_ABXHPKMaxqy";
  Keys keys;
  keys.reserve(static_cast<size_t>(count) + 8);
  std::uniform_int_distribution<int> pick(0, 99), any(1, 255);
  const uint8_t meaningful[] = {72, 75, 77, 80, 73, 81, 83, 82, 71, 79, 59, 68};
  while (static_cast<long>(keys.size()) < count) {
    const int p = pick(rng);
    if (p < 30) {
      keys.push_back(0);
      keys.push_back(p < 26 ? meaningful[static_cast<size_t>(p) % sizeof meaningful] : any(rng));
    } else if (p < 40) {
      keys.push_back(13);
    } else if (p < 44) {
      keys.push_back(9);
    } else if (p < 45) {
      keys.push_back(27);
    } else if (p < 50) {
      keys.push_back(32);
    } else if (p < 52) {
      keys.push_back(8);
    } else if (p < 55) {
      const int c = any(rng);
      keys.push_back(c == '/' ? '.' : c);  // no way out of the scratch directory
    } else {
      keys.push_back(static_cast<uint8_t>(letters[static_cast<size_t>(pick(rng)) % letters.size()]));
    }
  }
  return keys;
}

TEST_F(InScratchDir, SoakTheCommandLoopWithRandomKeys) {
  const long count = fromEnvironment("TMSIM_SOAK_KEYS", 1'000'000);
  const auto seed = static_cast<unsigned>(fromEnvironment("TMSIM_SOAK_SEED", 20261221));
  std::mt19937 rng(seed);
  Editor ed;
  ed.backend.type(randomKeys(rng, count));
  // Ends a fast run that would otherwise go on for ever, then its Enter.
  ed.backend.type({27, 13});
  long passes = 0, runs = 0, loops = 0;
  bool more = true;
  while (more) {
    ++loops;
    ed.start();
    for (;;) {
      const TapeCells before = ed.store.Tape;
      bool goOn = false;
      try {
        goOn = editorPass(ed.ctx, ed.state);
      } catch (const ScriptExhausted&) {
        more = false;
        break;
      }
      ++passes;
      ASSERT_EQ(editorStateFaults(ed.state), "") << "seed " << seed << " pass " << passes;
      ASSERT_EQ(storeFaults(ed.store), "") << "seed " << seed << " pass " << passes;
      if (ed.state.lastKey == 'r' || ed.state.lastKey == 'R') {
        ++runs;
        ASSERT_EQ(ed.store.Tape, before) << "a run changed the tape; seed " << seed << " pass " << passes;
      }
      if (!goOn) break;
    }
  }
  RecordProperty("passes", std::to_string(passes));
  std::printf("soak: %ld key codes, %ld passes, %ld runs, %ld loops (seed %u)\n", count, passes, runs, loops, seed);
  EXPECT_GT(runs, 100);
  EXPECT_GT(loops, 10);
}

TEST(RunFuzz, RandomStoresStayInBoundsAndTheTapeComesBack) {
  const long stores = fromEnvironment("TMSIM_RUN_FUZZ_STORES", 3000);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pct(0, 99), cell(1, TAPE_CELLS), steps(1, 300);
  for (long i = 0; i < stores; ++i) {
    MachineStore store = randomStore(rng);
    HeadlessBackend backend;
    Console console(backend, ConsoleTiming::eager());
    EditorState state;
    // Mostly a head on the tape, sometimes the loaded start position as it is.
    state.headCell = pct(rng) < 80 ? static_cast<int16_t>(cell(rng)) : store.StartPosition;
    state.tapeOffset = startOffset(state.headCell);
    const Keys keys = i % 2 == 0 ? repeat(text("s"), steps(rng))               // single steps
                                 : SPACE + repeat(text("x"), steps(rng) * 4);  // fast, each poll one code
    const TapeCells before = store.Tape;
    const MachineStore program = store;
    runOnKeys(backend, console, store, state, keys + ESC);
    ASSERT_EQ(store.Tape, before) << "store " << i;
    ASSERT_EQ(store.TuringTable, program.TuringTable) << "store " << i;
    ASSERT_EQ(store.Alphabet, program.Alphabet) << "store " << i;
  }
}

}  // namespace
}  // namespace tmsim
