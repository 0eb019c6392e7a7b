// The programs in examples/: each file is checked against its definition here,
// loaded and run to its end. TMSIM_UPDATE_GOLDEN=1 writes the files anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "machine/program_file.h"
#include "messages.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;

struct Rule {
  int state;
  char read, write;
  int next;
  char move;
};

struct Example {
  const char* name;
  std::string alphabet;
  int16_t start;
  std::string input;  // from the start position
  std::vector<Rule> rules;
  const char* outcome;
  std::string tapeAfter;  // row 24 at the end of the run, from column 1
};

const Example EXAMPLES[] = {
    {"binary_increment",
     "_01",
     2,
     "1011",
     {{0, '0', '0', 0, 'R'},
      {0, '1', '1', 0, 'R'},
      {0, '_', '_', 1, 'L'},  // to the last digit
      {1, '1', '0', 1, 'L'},
      {1, '0', '1', 2, 'N'},
      {1, '_', '1', 2, 'N'},  // carry
      {2, '0', '0', 2, 'N'},
      {2, '1', '1', 2, 'N'}},  // done
     ENDLESS,
     "_1100_"},
    {"unary_addition",
     "_1+",
     1,
     "111+11",
     {{0, '1', '1', 0, 'R'},
      {0, '+', '1', 0, 'R'},
      {0, '_', '_', 1, 'L'},  // join, run to the end
      {1, '1', '_', 2, 'N'},
      {2, '_', '_', 2, 'N'}},  // one 1 too many
     ENDLESS,
     "11111_"},
    {"palindrome",
     "_ABJN",
     1,
     "ABBA",
     {{0, 'A', '_', 1, 'R'}, {0, 'B', '_', 2, 'R'}, {0, '_', 'J', 9, 'N'}, {1, 'A', 'A', 1, 'R'},
      {1, 'B', 'B', 1, 'R'}, {1, '_', '_', 3, 'L'}, {2, 'A', 'A', 2, 'R'}, {2, 'B', 'B', 2, 'R'},
      {2, '_', '_', 4, 'L'}, {3, 'A', '_', 5, 'L'}, {3, 'B', 'N', 9, 'N'}, {3, '_', 'J', 9, 'N'},
      {4, 'B', '_', 5, 'L'}, {4, 'A', 'N', 9, 'N'}, {4, '_', 'J', 9, 'N'}, {5, 'A', 'A', 5, 'L'},
      {5, 'B', 'B', 5, 'L'}, {5, '_', '_', 0, 'R'}, {9, 'J', 'J', 9, 'N'}, {9, 'N', 'N', 9, 'N'}},
     ENDLESS,
     "__J__"},
    {"busy_beaver_3",
     "01",
     40,
     "",
     {{0, '0', '1', 1, 'R'},
      {0, '1', '1', 2, 'L'},
      {1, '0', '1', 0, 'L'},
      {1, '1', '1', 1, 'R'},
      {2, '0', '1', 1, 'L'},
      {2, '1', '1', 3, 'R'},
      {3, '0', '0', 3, 'N'},
      {3, '1', '1', 3, 'N'}},
     ENDLESS,
     std::string(36, '0') + "111111" + std::string(37, '0')},
    {"binary_decrement",
     "_01",
     2,
     "000",
     {{0, '0', '0', 0, 'R'},
      {0, '1', '1', 0, 'R'},
      {0, '_', '_', 1, 'L'},  // to the last digit
      {1, '0', '1', 1, 'L'},
      {1, '1', '0', 2, 'N'},
      {2, '0', '0', 2, 'N'}},  // borrow; below 0 has no entry
     MISSING,
     "_111_"},
    {"run_to_the_end", "_*", 1, "*", {{0, '*', '_', 0, 'R'}, {0, '_', '*', 0, 'R'}}, TAPE_END, ""},
    // A counts down to zero while B counts up; B grows to the right, since the
    // input starts in cell 1 and leaves no room on the left. O and I mark A's
    // first digit, the only way back to it.
    {"binary_addition",
     "_01+OI",
     1,
     "101+11",
     {{0, '0', 'O', 1, 'R'}, {0, '1', 'I', 1, 'R'}, {0, '+', '_', 9, 'R'}, {0, '_', '_', 0, 'N'},  // mark A
      {1, '0', '0', 1, 'R'}, {1, '1', '1', 1, 'R'}, {1, '+', '+', 2, 'L'},                         // to A's end
      {2, '1', '0', 3, 'R'}, {2, '0', '1', 2, 'L'}, {2, 'I', 'O', 3, 'R'}, {2, 'O', '_', 4, 'R'},  // A - 1
      {3, '0', '0', 3, 'R'}, {3, '1', '1', 3, 'R'}, {3, '+', '+', 3, 'R'}, {3, '_', '_', 5, 'L'},  // to B's end
      {4, '1', '_', 4, 'R'}, {4, '+', '_', 9, 'R'},                                                // A was 0
      {5, '1', '0', 5, 'L'}, {5, '0', '1', 6, 'L'}, {5, '+', '+', 7, 'R'},                         // B + 1
      {6, '0', '0', 6, 'L'}, {6, '1', '1', 6, 'L'}, {6, '+', '+', 6, 'L'}, {6, 'O', 'O', 1, 'R'},
      {6, 'I', 'I', 1, 'R'},                                                                       // to the mark
      {7, '_', '1', 6, 'L'}, {7, '0', '1', 8, 'R'}, {8, '0', '0', 8, 'R'}, {8, '_', '0', 6, 'L'},  // 0..0 -> 10..0
      {9, '0', '0', 9, 'N'}, {9, '1', '1', 9, 'N'}, {9, '_', '_', 9, 'N'}},
     ENDLESS,
     "____1000_"},
    // One marked letter at a time is carried behind the "#"; the first carry puts it there.
    {"copy_word",
     "_AB#XY",
     1,
     "AB",
     {{0, 'A', 'X', 1, 'R'}, {0, 'B', 'Y', 3, 'R'}, {0, '#', '#', 0, 'N'}, {0, '_', '#', 0, 'N'}, {1, 'A', 'A', 1, 'R'},
      {1, 'B', 'B', 1, 'R'}, {1, '#', '#', 2, 'R'}, {1, '_', '#', 2, 'R'},  // carry an A
      {2, 'A', 'A', 2, 'R'}, {2, 'B', 'B', 2, 'R'}, {2, '_', 'A', 5, 'L'}, {3, 'A', 'A', 3, 'R'}, {3, 'B', 'B', 3, 'R'},
      {3, '#', '#', 4, 'R'}, {3, '_', '#', 4, 'R'},  // carry a B
      {4, 'A', 'A', 4, 'R'}, {4, 'B', 'B', 4, 'R'}, {4, '_', 'B', 5, 'L'}, {5, 'A', 'A', 5, 'L'}, {5, 'B', 'B', 5, 'L'},
      {5, '#', '#', 5, 'L'}, {5, 'X', 'A', 0, 'R'}, {5, 'Y', 'B', 0, 'R'}},  // back to the mark, unmark
     ENDLESS,
     "AB#AB_"},
    // An A off the left and a B off the right, until nothing is left (J) or
    // they do not pair (the rest is erased, N).
    {"anbn",
     "_ABJN",
     1,
     "AABB",
     {{0, 'A', '_', 1, 'R'}, {0, 'B', '_', 4, 'R'}, {0, '_', 'J', 9, 'N'}, {1, 'A', 'A', 1, 'R'},
      {1, 'B', 'B', 1, 'R'}, {1, '_', '_', 2, 'L'}, {2, 'B', '_', 3, 'L'}, {2, 'A', '_', 5, 'L'},
      {2, '_', 'N', 9, 'N'}, {3, 'A', 'A', 3, 'L'}, {3, 'B', 'B', 3, 'L'}, {3, '_', '_', 0, 'R'},
      {4, 'A', '_', 4, 'R'}, {4, 'B', '_', 4, 'R'}, {4, '_', 'N', 9, 'N'}, {5, 'A', '_', 5, 'L'},
      {5, 'B', '_', 5, 'L'}, {5, '_', 'N', 9, 'N'}, {9, 'J', 'J', 9, 'N'}, {9, 'N', 'N', 9, 'N'}},
     ENDLESS,
     "__J_"},
    // For each 1 of A (erased from the left) every 1 of B is marked in turn and
    // a 1 appended behind the "="; at the end A's side, B and "=" are erased.
    {"unary_multiplication",
     "_1*=X",
     1,
     "111*11",
     {{0, '1', '_', 1, 'R'}, {0, '*', '_', 8, 'R'}, {0, '_', '_', 0, 'N'}, {1, '1', '1', 1, 'R'}, {1, '*', '*', 2, 'R'},
      {2, 'X', 'X', 2, 'R'}, {2, '1', 'X', 3, 'R'}, {2, '=', '=', 6, 'L'}, {2, '_', '_', 6, 'L'}, {3, '1', '1', 3, 'R'},
      {3, '=', '=', 4, 'R'}, {3, '_', '=', 4, 'R'}, {4, '1', '1', 4, 'R'}, {4, '_', '1', 5, 'L'}, {5, '1', '1', 5, 'L'},
      {5, '=', '=', 5, 'L'}, {5, 'X', 'X', 5, 'L'}, {5, '*', '*', 2, 'R'}, {6, 'X', '1', 6, 'L'}, {6, '*', '*', 7, 'L'},
      {7, '1', '1', 7, 'L'}, {7, '_', '_', 0, 'R'}, {8, '1', '_', 8, 'R'}, {8, '=', '_', 9, 'R'}, {8, '_', '_', 8, 'N'},
      {9, '1', '1', 9, 'N'}},
     ENDLESS,
     "_______111111_"},
};

int slotOf(const MachineStore& store, char symbol) {
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    if (store.Alphabet[slot] == static_cast<uint8_t>(symbol)) return slot;
  }
  return -1;
}

// Built as the editor would: symbols defined one by one, then tape and entries.
MachineStore build(const Example& ex) {
  MachineStore store;
  resetMachine(store);
  for (size_t i = 0; i < ex.alphabet.size(); ++i)
    renameSymbol(store, static_cast<int>(i), static_cast<uint8_t>(ex.alphabet[i]));
  rebuildSymbolSet(store);
  setTape(store, ex.start, ex.input);
  store.StartPosition = ex.start;
  for (const Rule& r : ex.rules) {
    store.entry(slotOf(store, r.read), r.state) =
        TableEntry{static_cast<uint8_t>(r.write), static_cast<uint8_t>(r.next), static_cast<uint8_t>(r.move)};
  }
  return store;
}

TEST(Examples, FilesMatchTheirDefinitionsAndRunToTheirEnd) {
  for (const Example& ex : EXAMPLES) {
    SCOPED_TRACE(ex.name);
    const std::string path = testDataPath(std::string("../examples/") + ex.name);
    const std::string bytes = formatProgram(build(ex));
    if (std::getenv("TMSIM_UPDATE_GOLDEN") != nullptr) std::ofstream(path + ".tur", std::ios::binary) << bytes;
    EXPECT_EQ(readFile(path + ".tur"), bytes);

    Editor ed;
    ed.start();
    ASSERT_EQ(loadProgram(ed.store, path), LoadResult::Loaded);
    moveHeadToStart(ed.store, ed.state);
    const TapeCells before = ed.store.Tape;
    ed.backend.keepScreens(true);
    ASSERT_TRUE(ed.press(text("r") + SPACE + HOLD + ENTER));
    const Screen& end = ed.backend.screens().back();
    EXPECT_EQ(screenText(end, 5), ex.outcome);
    EXPECT_EQ(screenText(end, 24).substr(0, ex.tapeAfter.size()), ex.tapeAfter);
    EXPECT_EQ(ed.store.Tape, before);
  }
}

// The folder and the definitions hold the same programs: a new file there
// needs its definition here.
TEST(Examples, EveryFileInTheFolderIsDefinedHere) {
  std::set<std::string> files, defined;
  for (const auto& file : std::filesystem::directory_iterator(testDataPath("../examples"))) {
    if (file.path().extension() == ".tur") files.insert(file.path().stem().string());
  }
  for (const Example& ex : EXAMPLES) defined.insert(ex.name);
  EXPECT_EQ(files, defined);
}

}  // namespace
}  // namespace tmsim
