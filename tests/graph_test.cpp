// The dot and table texts: goldens of examples compared whole, and small stores
// for what the examples do not show. TMSIM_UPDATE_GOLDEN=1 rewrites the goldens.
#include <gtest/gtest.h>

#include <fstream>

#include "course/graph.h"
#include "machine/program_file.h"
#include "support.h"

namespace tmsim::course {
namespace {

using test::readFile;
using test::setEntry;
using test::testDataPath;

// The names carry no extension, which is how loadProgram takes a path. The load is an ASSERT
// because a store that did not load would only give two long, misleading text differences.
TEST(Graph, ExamplesMatchTheirGoldens) {
  for (const char* name : {"palindrome", "binary_addition", "busy_beaver_3"}) {
    SCOPED_TRACE(name);
    MachineStore store;
    resetMachine(store);
    ASSERT_EQ(loadProgram(store, testDataPath(std::string("../examples/") + name)), LoadResult::Loaded);
    test::expectGoldenText("cli_golden/" + std::string(name) + ".dot", formatDot(store));
    test::expectGoldenText("cli_golden/" + std::string(name) + ".table", formatTable(store));
  }
}

MachineStore storeWith(const std::string& alphabet) {
  MachineStore store;
  resetMachine(store);
  // Character i of the string becomes slot i, and the setEntry calls below count on that: in "_ab"
  // slot 2 is "b". The string may not be longer than the table has slots. The symbol set is
  // derived from Alphabet, so it is rebuilt after these direct writes.
  for (size_t slot = 0; slot < alphabet.size(); ++slot) store.Alphabet[slot] = static_cast<uint8_t>(alphabet[slot]);
  rebuildSymbolSet(store);
  return store;
}

const std::string DOT_HEAD =
    "digraph tmsim {\n  rankdir=LR;\n  node [shape=circle];\n"
    "  start [shape=none, label=\"\", width=0, height=0];\n  start -> s0;\n";

struct GraphCase {
  const char* name;
  MachineStore store;
  std::string dot, table;
};

std::vector<GraphCase> graphCases() {
  std::vector<GraphCase> cases;
  cases.push_back(
      {"no entries: only the start", storeWith("_1"), DOT_HEAD + "  s0 [label=\"0\"];\n}\n", "Zustand  _  1\n"});
  {
    // Quote and backslash come only from a hand-edited file; a written space shows.
    MachineStore s = storeWith("_\"\\");
    setEntry(s, 1, 0, ' ', 0, 'R');
    // Slot 2 holds the backslash, so state 0 reads \, writes a quote, goes to state 1 and moves
    // left. State 1 has no entries; it gets a node because it is a target, but no table row.
    setEntry(s, 2, 0, '"', 1, 'L');
    cases.push_back({"escapes and the space", s,
                     DOT_HEAD + "  s0 [label=\"0\"];\n  s1 [label=\"1\"];\n" +
                         "  s0 -> s0 [label=\"\\\"/\u2423,R\"];\n  s0 -> s1 [label=\"\\\\/\\\",L\"];\n}\n",
                     "Zustand  _  \"       \\\n      0     \u2423,00,R  \",01,L\n"});
  }
  {
    MachineStore s = storeWith("_1");
    setEntry(s, 0, 0, '_', 123, 'R');
    // Reading 1, writing 1, staying with N and keeping state 0 is the successful halt, hence the
    // double circle. The 123 above gets a dashed box of its own and widens its table column.
    setEntry(s, 1, 0, '1', 0, 'N');
    cases.push_back({"a Next beyond the table", s,
                     DOT_HEAD + "  s0 [label=\"0\", shape=doublecircle];\n" +
                         "  x123 [shape=box, style=dashed, label=\"123: kein Zustand\"];\n" +
                         "  s0 -> x123 [label=\"_/_,R\"];\n  s0 -> s0 [label=\"1/1,N\"];\n}\n",
                     "Zustand  _        1\n      0  _,123,R  1,00,N\n"});
  }
  {
    // A run takes the lowest slot of a symbol; a blank slot's column is never saved.
    MachineStore s = storeWith("_1 1");
    // Slot 1 already holds "1", so this entry shows in the table but gives no edge, and its target
    // 4 no node. The entry of the blank slot 2 shows in neither text.
    setEntry(s, 3, 0, '1', 4, 'R');
    setEntry(s, 2, 0, '1', 5, 'R');
    setEntry(s, 1, 7, '_', 7, 'L');
    cases.push_back({"a shadowed slot and a blank slot", s,
                     DOT_HEAD + "  s0 [label=\"0\"];\n  s7 [label=\"7\"];\n  s7 -> s7 [label=\"1/_,L\"];\n}\n",
                     "Zustand  _  1       1\n      0             1,04,R\n      7     _,07,L\n"});
  }
  {
    MachineStore s = storeWith("_ab");
    // Slots 0 and 1 both lead from state 2 to state 3, so they share one edge whose label lists
    // them in slot order.
    setEntry(s, 0, 2, 'a', 3, 'R');
    setEntry(s, 1, 2, 'b', 3, 'L');
    setEntry(s, 2, 2, '_', 2, 'N');
    cases.push_back({"one edge per target, one label line per entry", s,
                     DOT_HEAD + "  s0 [label=\"0\"];\n  s2 [label=\"2\"];\n  s3 [label=\"3\"];\n" +
                         "  s2 -> s3 [label=\"_/a,R\\na/b,L\"];\n  s2 -> s2 [label=\"b/_,N\"];\n}\n",
                     "Zustand  _       a       b\n      2  a,03,R  b,03,L  _,02,N\n"});
  }
  return cases;
}

TEST(Graph, SmallStores) {
  for (const GraphCase& c : graphCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatDot(c.store), c.dot);
    EXPECT_EQ(formatTable(c.store), c.table);
  }
}

}  // namespace
}  // namespace tmsim::course
