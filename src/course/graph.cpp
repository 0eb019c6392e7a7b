/*
 * Turns a loaded machine's table into two texts: a Graphviz digraph and a column-aligned plain
 * table. Both walk states and used slots of the store and only read it. The graph keeps just the
 * slots a run reads, while the table shows duplicate symbols' slots as well. formatDot gathers
 * nodes, accepting states and merged edges first and prints them afterwards; formatTable measures
 * its columns before it writes a row.
 */
#include "course/graph.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "course/glyphs.h"

namespace tmsim::course {
namespace {

std::vector<int> usedSlots(const MachineStore& store) {
  std::vector<int> slots;
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    if (store.Alphabet[slot] != NO_SYMBOL) slots.push_back(slot);
  }
  return slots;
}

// A run looks a symbol up in its lowest slot; entries of a later slot with the
// same symbol are never taken, so the graph leaves them out.
std::vector<int> readableSlots(const MachineStore& store) {
  const SlotMap read = readSlots(store);
  std::vector<int> slots;
  for (int slot : usedSlots(store)) {
    // Of two slots holding the same symbol only the one readSlots names passes: with "0" in slots
    // 0 and 2, slot 2 is dropped.
    if (read[store.Alphabet[slot]] == slot) slots.push_back(slot);
  }
  return slots;
}

std::string dotEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Such an entry changes nothing, so the next step would be the same again: in state 3 on "1", the
// entry 1,03,N.
bool endsInSuccessLoop(const TableEntry& e, uint8_t read, int state) {
  return e.Move == MOVE_NONE && e.Next == state && e.Write == read;
}

// A Next outside the table still needs a node to point at; the prefix tells it from a real state.
std::string nodeName(int state) { return (state < STATE_COUNT ? "s" : "x") + std::to_string(state); }

struct Edge {
  int target;
  std::vector<std::string> labels;
};

}  // namespace

std::string formatDot(const MachineStore& store) {
  // State 0 is a node even without entries, because the start arrow points at it.
  std::set<int> nodes = {0}, accepting;
  std::map<int, std::vector<Edge>> edges;  // by source, targets in the order first met
  for (int state = 0; state < STATE_COUNT; ++state) {
    for (int slot : readableSlots(store)) {
      const TableEntry& e = store.entry(slot, state);
      if (!e.defined()) continue;
      const uint8_t read = store.Alphabet[slot];
      nodes.insert(state);
      nodes.insert(e.Next);
      if (endsInSuccessLoop(e, read, state)) accepting.insert(state);
      std::vector<Edge>& out = edges[state];
      auto it = std::find_if(out.begin(), out.end(), [&](const Edge& edge) { return edge.target == e.Next; });
      // A second entry with the same source and target adds a label line to the edge already
      // there, not a parallel arrow.
      if (it == out.end()) it = out.insert(out.end(), Edge{e.Next, {}});
      it->labels.push_back(symbolGlyph(read) + "/" + symbolGlyph(e.Write) + "," + symbolGlyph(e.Move));
    }
  }
  std::string dot = "digraph tmsim {\n  rankdir=LR;\n  node [shape=circle];\n";
  dot += "  start [shape=none, label=\"\", width=0, height=0];\n  start -> s0;\n";
  for (int state : nodes) {
    dot += "  " + nodeName(state);
    if (state >= STATE_COUNT) {
      dot += " [shape=box, style=dashed, label=\"" + std::to_string(state) + ": kein Zustand\"];\n";
    } else {
      dot +=
          " [label=\"" + std::to_string(state) + "\"" + (accepting.count(state) ? ", shape=doublecircle" : "") + "];\n";
    }
  }
  for (const auto& [source, out] : edges) {
    for (const Edge& edge : out) {
      std::string label;
      // The separator is DOT's own line break, a backslash and an n, so it is added outside
      // dotEscaped, which would double the backslash.
      for (const std::string& line : edge.labels) label += (label.empty() ? "" : "\\n") + dotEscaped(line);
      dot += "  " + nodeName(source) + " -> " + nodeName(edge.target) + " [label=\"" + label + "\"];\n";
    }
  }
  return dot + "}\n";
}

namespace {

constexpr const char* STATE_HEADER = "Zustand";
constexpr int STATE_WIDTH = 7;
constexpr const char* GAP = "  ";

// Text with its width in columns: every glyph takes one, whatever its UTF-8 length.
struct Cell {
  std::string text;
  int width = 0;
};

Cell entryCell(const TableEntry& e) {
  if (!e.defined()) return {};
  std::string next = std::to_string(e.Next);
  if (next.size() < 2) next.insert(0, "0");
  // Four columns are the written symbol, two commas and the move; state 7 becomes "07", so
  // "1,07,R" takes 6.
  return {symbolGlyph(e.Write) + "," + next + "," + symbolGlyph(e.Move), 4 + static_cast<int>(next.size())};
}

void appendPadded(std::string& line, const Cell& cell, int width) {
  line += cell.text;
  line.append(static_cast<size_t>(width - cell.width), ' ');
}

void appendRow(std::string& out, std::string line) {
  // Cuts the padding that empty cells at the end of a row leave behind.
  line.erase(line.find_last_not_of(' ') + 1);
  out += line + "\n";
}

}  // namespace

std::string formatTable(const MachineStore& store) {
  const std::vector<int> slots = usedSlots(store);
  std::vector<int> states;
  for (int state = 0; state < STATE_COUNT; ++state) {
    for (int slot : slots) {
      if (store.entry(slot, state).defined()) {
        states.push_back(state);
        break;
      }
    }
  }
  std::vector<int> widths;
  for (int slot : slots) {
    // Starts at 1 because the header's glyph needs a column even when no state has an entry there.
    int width = 1;
    for (int state : states) width = std::max(width, entryCell(store.entry(slot, state)).width);
    widths.push_back(width);
  }
  std::string out;
  std::string header = STATE_HEADER;
  for (size_t i = 0; i < slots.size(); ++i) {
    header += GAP;
    appendPadded(header, Cell{symbolGlyph(store.Alphabet[slots[i]]), 1}, widths[i]);
  }
  appendRow(out, header);
  for (int state : states) {
    std::string number = std::to_string(state);
    // Right-aligns the number under the seven letters of "Zustand": state 12 gets five spaces.
    std::string line(static_cast<size_t>(STATE_WIDTH) - number.size(), ' ');
    line += number;
    for (size_t i = 0; i < slots.size(); ++i) {
      line += GAP;
      appendPadded(line, entryCell(store.entry(slots[i], state)), widths[i]);
    }
    appendRow(out, line);
  }
  return out;
}

}  // namespace tmsim::course
