/*
 * Paints the table window line by line from the top left corner, relying on each line's end to
 * reach the next row. drawTableView sends the header, four lines for each shown state and the
 * bottom border through Window::drawLine, which writes a label, then a cell and its border
 * character for each slot. A slot or state past the table's edge, or an entry that is not defined,
 * becomes blanks of the same width, so it also wipes what stood there before.
 */
#include <string>

#include "display/views.h"

namespace tmsim {
namespace {

constexpr uint8_t V_LINE = 179;
constexpr uint8_t H_LINE = 196;
constexpr uint8_t CROSS = 197;
constexpr uint8_t RIGHT_T = 180;
constexpr uint8_t UP_T = 193;
constexpr uint8_t CORNER = 217;

enum class Line { Header, Separator, Write, Next, Move, Bottom };

struct Window {
  Console& console;
  const MachineStore& store;
  const ViewState& state;

  int slotAt(int k) const { return state.firstCol + k; }
  int stateAt(int j) const { return state.firstRow + j; }

  const TableEntry* shownEntry(int slot, int q) const {
    if (slot < 0 || slot >= SYMBOL_COUNT || q < 0 || q >= STATE_COUNT) return nullptr;
    const TableEntry& e = store.entry(slot, q);
    return e.defined() ? &e : nullptr;
  }

  // The cursor marks one header symbol, or the three text lines of one entry; the rules above and
  // below stay plain. With cursorRow at TAPE_MODE_ROW neither test matches, so nothing in the
  // table is inverse.
  bool highlighted(Line line, int slot, int q) const {
    if (state.cursorCol != slot) return false;
    if (line == Line::Header) return state.cursorRow == HEADER_ROW;
    return line != Line::Separator && line != Line::Bottom && state.cursorRow >= 0 && state.cursorRow == q;
  }

  // The ten characters of one cell on one line.
  void cellText(Line line, int slot, int q) {
    if (line == Line::Separator || line == Line::Bottom) {
      for (int i = 0; i < 10; ++i) console.writeChar(H_LINE);
      return;
    }
    if (line == Line::Header) {
      if (slot >= SYMBOL_COUNT || store.Alphabet[slot] == NO_SYMBOL) {
        console.writeText("          ");
      } else {
        // Each branch has to write ten characters, or the borders to its right would shift: here 5
        // for blanks and quote, 1 for the symbol, 4 for quote and blanks.
        console.writeText("    \"");
        console.writeChar(store.Alphabet[slot]);
        console.writeText("\"   ");
      }
      return;
    }
    const TableEntry* e = shownEntry(slot, q);
    if (e == nullptr) {
      console.writeText("          ");
    } else if (line == Line::Write) {
      console.writeText(" Write: ");
      console.writeChar(e->Write);
      console.writeChar(' ');
    } else if (line == Line::Next) {
      // A Next of 100 or more takes the cell's trailing blank, so the line keeps its length.
      console.writeText(" Next: ");
      console.writeInt(e->Next, 2);
      if (e->Next < 100) console.writeChar(' ');
    } else {
      console.writeText(" Move:  ");
      console.writeChar(e->Move);
      console.writeChar(' ');
    }
  }

  void label(Line line, int q) {
    switch (line) {
      case Line::Separator:
      case Line::Bottom:
        for (int i = 0; i < 11; ++i) console.writeChar(H_LINE);
        console.writeChar(line == Line::Bottom ? UP_T : CROSS);
        return;
      case Line::Next:
        if (q < STATE_COUNT) {
          console.writeText("Zustand: ");
          console.writeInt(q, 2);
        } else {
          console.writeText("           ");
        }
        break;
      default: console.writeText("           "); break;
    }
    console.writeChar(V_LINE);
  }

  uint8_t afterCell(Line line, int k) const {
    if (line == Line::Separator) return k == WINDOW_SLOTS - 1 ? RIGHT_T : CROSS;
    if (line == Line::Bottom) return k == WINDOW_SLOTS - 1 ? CORNER : UP_T;
    return V_LINE;
  }

  void drawLine(Line line, int q) {
    label(line, q);
    for (int k = 0; k < WINDOW_SLOTS; ++k) {
      const int slot = slotAt(k);
      const bool inverse = highlighted(line, slot, q);
      if (inverse) console.inverseColors();
      cellText(line, slot, q);
      // Colours go back before the border character, so only the cell itself is inverse.
      if (inverse) console.normalColors();
      console.writeChar(afterCell(line, k));
    }
    console.lineEnd();
  }
};

}  // namespace

void drawTableView(Console& console, const MachineStore& store, const ViewState& state) {
  console.moveTo(1, 1);
  console.normalColors();
  Window window{console, store, state};
  // q is not looked at for the header and bottom lines, so the 0 is only a filler.
  window.drawLine(Line::Header, 0);
  for (int j = 0; j < WINDOW_STATES; ++j) {
    // With firstRow 2, j = 1 draws state 3 on screen rows 6 to 9, its Write line on row 7 as
    // cellWriteRow(1) gives.
    const int q = window.stateAt(j);
    for (Line line : {Line::Separator, Line::Write, Line::Next, Line::Move}) window.drawLine(line, q);
  }
  window.drawLine(Line::Bottom, 0);
  console.moveTo(1, 1);
}

}  // namespace tmsim
