/*
 * Turns a machine store into program text and back. Saving builds the whole text in memory, then
 * hands it to an atomic write. Loading opens the file, resets the store and reads by line
 * position: alphabet, start position, input, then table rows. That order matters, because the tape
 * is filled with the blank once the alphabet is in, the input is placed relative to the start
 * position, and table groups are matched to the alphabet's used slots.
 */
#include "machine/program_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "console/cp437.h"
#include "console/screen.h"
#include "machine/state_row.h"

namespace tmsim {
namespace {

// Character n of the span belongs to cell StartPosition + n; places before cell 1 hold the blank.
void appendInput(std::string& out, const MachineStore& store) {
  // The loop includes the last used cell. With StartPosition -1 and last cell 2 it writes four
  // characters: blanks for -1 and 0, then cells 1 and 2. When the last used cell lies before
  // StartPosition, the input is empty.
  const int last = lastUsedCell(store.Tape, store.blank());
  for (int cell = store.StartPosition; cell <= last; ++cell) {
    out += static_cast<char>(TapeCells::holds(cell) ? store.Tape[cell] : store.blank());
  }
}

void appendGroup(std::string& out, const TableEntry& e) {
  out += "(\"";
  out += static_cast<char>(e.Write);
  out += "\",";
  appendRightAligned(out, e.Next, 2);
  out += ',';
  out += static_cast<char>(e.Move);
  out += ") ";
}

}  // namespace

std::string formatProgram(const MachineStore& store) {
  std::string out;
  out.reserve(32 * 1024);
  out += "Alphabet= \"";
  // Unused slots are written too, so a symbol's place in the quotes is its slot number when
  // readAlphabet takes it back.
  for (uint8_t symbol : store.Alphabet) out += static_cast<char>(symbol);
  out += "\"\r\nStelle= ";
  appendRightAligned(out, store.StartPosition, 0);
  out += "\r\nEingabe= \"";
  appendInput(out, store);
  out += "\"\r\nTabelle\r\n";
  for (uint8_t symbol : store.Alphabet) {
    // Headings leave out unused slots just as the rows below do, which keeps each symbol above its
    // own column.
    if (symbol == NO_SYMBOL) continue;
    out += "      \"";
    out += static_cast<char>(symbol);
    out += "\"  ";
  }
  out += " \r\n";
  for (int state = 0; state < STATE_COUNT; ++state) {
    appendRightAligned(out, state, 2);
    out += ' ';
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      // A group doesn't name its symbol, so slot order is the only link. If just slots 0 and 2 are
      // used, the second group of a row belongs to slot 2.
      if (store.Alphabet[slot] != NO_SYMBOL) appendGroup(out, store.entry(slot, state));
    }
    out += " \r\n";
  }
  return out;
}

// Only leading blanks are skipped. "-$1F" passes the sign, switches to base 16 and gives -31,
// while "12 " with a blank at its end gives 0.
long convertNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  uint64_t value = 0;  // wraps; only the low bits of the field's width matter
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    // Letters count only after "$"; in "1A" the A leaves digit at -1 and the whole text becomes 0,
    // not 1.
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return 0;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // The cut to 32 bits comes before the sign, so "-4294967297" gives -1.
  const auto low = static_cast<long>(value & 0xFFFFFFFFu);
  return negative ? -low : low;
}

namespace {

// The text between the first double quote and the next one; false without both.
bool quoted(const std::string& line, std::string_view& inner) {
  const size_t open = line.find('"');
  if (open == std::string::npos) return false;
  const size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return false;
  inner = std::string_view(line).substr(open + 1, close - open - 1);
  return true;
}

void readAlphabet(MachineStore& store, const std::string& line) {
  std::string_view symbols;
  if (!quoted(line, symbols)) return;
  // Text longer than the slots is cut off; shorter text leaves the remaining slots as they were.
  for (size_t i = 0; i < symbols.size() && i < SYMBOL_COUNT; ++i) store.Alphabet[i] = static_cast<uint8_t>(symbols[i]);
}

void readStartPosition(MachineStore& store, const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  // Narrowing through uint16_t wraps the number into the field: 70000 is stored as 4464, and -3
  // passes through 65533 back to -3.
  store.StartPosition =
      static_cast<int16_t>(static_cast<uint16_t>(convertNumber(std::string_view(line).substr(eq + 1))));
}

void readInput(MachineStore& store, const std::string& line) {
  std::string_view input;
  if (!quoted(line, input)) return;
  for (size_t n = 0; n < input.size(); ++n) {
    // With StartPosition -1 the first two characters fall on cells -1 and 0 and are skipped, and
    // the third lands on cell 1. Cells only rise, so the first one past the tape ends the loop.
    const long cell = store.StartPosition + static_cast<long>(n);
    if (cell > TAPE_CELLS) break;
    if (cell >= 1) store.Tape[static_cast<int>(cell)] = static_cast<uint8_t>(input[n]);
  }
}

// Groups from left to right, one for each non-blank slot in order.
void readStateRow(MachineStore& store, const std::string& line, const int* slots, int slotCount) {
  const StateRow row = tokenizeStateRow(line);
  // The "Tabelle" line and the symbol headings come through here as well. The check keeps a state
  // number at or past STATE_COUNT from indexing the table.
  if (row.state >= STATE_COUNT) return;
  // Surplus groups are ignored, and slots without a group keep the entry they had.
  const size_t used = std::min(row.groups.size(), static_cast<size_t>(slotCount));
  for (size_t group = 0; group < used; ++group) store.entry(slots[group], row.state) = row.groups[group].entry(line);
}

}  // namespace

void readProgram(MachineStore& store, TextFileReader& reader) {
  std::string line;
  if (reader.readLine(line)) {
    readAlphabet(store, line);
    // This waits for the alphabet, which decides the blank, and comes before readInput, whose
    // symbols it would otherwise wipe out.
    store.Tape.fill(store.blank());
    if (reader.readLine(line)) {
      readStartPosition(store, line);
      if (reader.readLine(line)) {
        readInput(store, line);
        // Maps a group's place in a row to its slot; built once, since the alphabet no longer
        // changes while rows are read.
        int slots[SYMBOL_COUNT];
        int slotCount = 0;
        for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
          if (store.Alphabet[slot] != NO_SYMBOL) slots[slotCount++] = slot;
        }
        while (reader.readLine(line)) readStateRow(store, line, slots, slotCount);
      }
    }
  }
  // Reached however early the lines run out, so the symbol set is rebuilt for a short file too.
  rebuildSymbolSet(store);
}

bool saveProgram(const MachineStore& store, const std::string& name, const WriteFunction& write) {
  return writeFileAtomically(cp437ToUtf8(name + std::string(FILE_EXTENSION)), formatProgram(store), write);
}

LoadResult loadProgram(MachineStore& store, const std::string& name) {
  return loadProgramAt(store, cp437ToUtf8(name + std::string(FILE_EXTENSION)));
}

LoadResult loadProgramAt(MachineStore& store, const std::string& path) {
  TextFileReader reader;
  if (!reader.open(path)) return LoadResult::NotOpened;
  resetMachine(store);
  readProgram(store, reader);
  // Lines stop coming both at the end of the file and on an error; failed() tells the two apart.
  return reader.failed() ? LoadResult::ReadFailed : LoadResult::Loaded;
}

}  // namespace tmsim
