#include "fuzz/loader_property.h"

#include "console/textfile.h"
#include "machine/program_file.h"

namespace tmsim::test {
namespace {

MachineStore load(std::string_view bytes) {
  MachineStore store;
  resetMachine(store);
  TextFileReader reader(bytes);
  readProgram(store, reader);
  return store;
}

bool sameStore(const MachineStore& a, const MachineStore& b) {
  return a.Alphabet == b.Alphabet && a.TuringTable == b.TuringTable && a.Tape == b.Tape &&
         a.StartPosition == b.StartPosition && a.SymbolSet == b.SymbolSet;
}

}  // namespace

std::string checkLoaderRoundTrip(std::string_view bytes) {
  const MachineStore loaded = load(bytes);
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    if (loaded.Alphabet[slot] != NO_SYMBOL) continue;
    for (int q = 0; q < STATE_COUNT; ++q) {
      if (!(loaded.entry(slot, q) == TableEntry{})) return "an entry in the column of a blank slot";
    }
  }
  for (int cell = 1; cell < loaded.StartPosition && cell <= TAPE_CELLS; ++cell) {
    if (loaded.Tape[cell] != loaded.blank()) return "a cell before the start position is not blank";
  }

  // The file keeps a Next of 100 or more in three digits and reads back the
  // first two; everything else comes back unchanged.
  MachineStore expected = loaded;
  bool threeDigits = false;
  for (auto& column : expected.TuringTable) {
    for (TableEntry& e : column) {
      if (e.Next >= 100) {
        e.Next = static_cast<uint8_t>(e.Next / 10);
        threeDigits = true;
      }
    }
  }
  const std::string saved = formatProgram(loaded);
  const MachineStore again = load(saved);
  if (!sameStore(again, expected)) return "saved and loaded again, the store differs";
  // Otherwise the reloaded store is the loaded one, and saving it again gives
  // the same bytes, which were just loaded back.
  if (threeDigits) {
    const std::string savedAgain = formatProgram(again);
    if (formatProgram(load(savedAgain)) != savedAgain) return "a saved file does not load back to itself";
  }
  return {};
}

}  // namespace tmsim::test
