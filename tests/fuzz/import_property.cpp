/*
 * Imports the bytes into a fresh store, checks alphabet and table of an accepted import, then
 * exports that store and imports the text into a second one. Each step relies on the one before,
 * so the first failure is returned at once. The round trip asks only that both conversions
 * succeed; the two stores are not compared.
 */
#include "fuzz/import_property.h"

#include <memory>
#include <set>

#include "machine/program_file.h"

namespace tmsim::test {

std::string checkImport(formats::Format format, std::string_view bytes) {
  auto store = std::make_unique<MachineStore>();
  const formats::ImportResult imported = formats::importMachine(format, bytes, *store);
  if (!imported.ok) return imported.error.empty() ? "a refusal without a message" : "";
  if (imported.report.empty()) return "an import without a report";
  std::set<uint8_t> seen;
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    const uint8_t c = store->Alphabet[static_cast<size_t>(slot)];
    if (c == NO_SYMBOL) continue;
    if (!symbolChars().test(c)) return "an alphabet character outside the 42";
    if (!seen.insert(c).second) return "a character in two slots";
  }
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    for (int q = 0; q < STATE_COUNT; ++q) {
      const TableEntry& e = store->entry(slot, q);
      if (e.Next >= STATE_COUNT) return "a Next beyond the table";
      // A cell with NO_ENTRY as its Move may hold any Write, but its Next is still bounded by the
      // line above.
      if (e.Move != NO_ENTRY && !store->isSymbol(e.Write)) return "a Write outside the alphabet";
    }
  }
  const formats::ExportResult exported = formats::exportMachine(format, *store);
  if (!exported.ok) return "the imported store does not export: " + exported.error;
  auto again = std::make_unique<MachineStore>();
  const formats::ImportResult back = formats::importMachine(format, exported.text, *again);
  if (!back.ok) return "the export does not import: " + back.error;
  return "";
}

}  // namespace tmsim::test
