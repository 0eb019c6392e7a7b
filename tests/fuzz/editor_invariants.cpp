/*
 * Plays bytes as typed keys into the command loop on a headless console and inspects the editor
 * state and the machine store after each pass that completes. One backend, store and state live
 * through the whole stream, so a fault may come from keys typed many passes earlier; the message
 * therefore ends with the pass number. The script running dry is the normal way out and counts as
 * success.
 */
#include "fuzz/editor_invariants.h"

#include "console/console.h"
#include "console/headless.h"
#include "console/random.h"

namespace tmsim::test {

std::string editorStateFaults(const EditorState& s) {
  std::string faults;
  if (s.cursorRow < -1 || s.cursorRow > 99) faults += "cursorRow out of range; ";
  if (s.cursorCol < 0 || s.cursorCol > 20) faults += "cursorCol out of range; ";
  if (s.firstCol < 0 || s.firstCol > 17 || s.firstRow < 0 || s.firstRow > 96) faults += "window out of range; ";
  if (s.cursorCol < s.firstCol || s.cursorCol > s.firstCol + 3) faults += "cursorCol outside the window; ";
  if (s.cursorRow >= 0 && (s.cursorRow < s.firstRow || s.cursorRow > s.firstRow + 3)) {
    faults += "cursorRow outside the window; ";
  }
  if (s.cursorRow == HEADER_ROW && s.firstRow != 0) faults += "header line with firstRow not 0; ";
  return faults;
}

std::string storeFaults(const MachineStore& store) {
  std::string faults;
  CharSet symbols;
  bool freeSlot = false;
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    const uint8_t a = store.Alphabet[slot];
    if (a == NO_SYMBOL) {
      freeSlot = true;
    } else if (symbols.test(a)) {
      faults += "two slots hold one symbol; ";
    }
    symbols.set(a);
  }
  // Free slots put NO_SYMBOL into the set as well, so it has to go before the comparison with
  // SymbolSet; freeSlot keeps the fact for the tape check below.
  symbols.reset(NO_SYMBOL);
  if (symbols != store.SymbolSet) faults += "symbol set out of date; ";
  for (const auto& column : store.TuringTable) {
    for (const TableEntry& e : column) {
      if (e.Write != NO_SYMBOL && !symbols.test(e.Write)) {
        faults += "a Write outside the alphabet; ";
        break;
      }
    }
  }
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    const uint8_t c = store.Tape[cell];
    if (!(symbols.test(c) || (c == NO_SYMBOL && freeSlot))) {
      faults += "a tape cell outside the alphabet; ";
      break;
    }
  }
  return faults;
}

std::string checkKeyStream(std::string_view bytes) {
  HeadlessBackend backend;
  for (const char c : bytes) backend.type({c == '/' ? '.' : static_cast<uint8_t>(c)});
  backend.type({CODE_ESC, CODE_ENTER});
  // Every poll looks at the keys: runs as long as the script, no longer.
  Console console(backend, ConsoleTiming::eager());
  MachineStore store;
  resetMachine(store);
  Random random(12345);
  EditorContext ctx{console, store, random};
  EditorState state;
  for (long pass = 1;; ++pass) {
    if (pass == 1 || state.lastKey == CODE_ESC) startEditor(ctx, state);
    // Taken after a possible restart, so that only what the pass itself does to the tape is held
    // against a run.
    const TapeCells before = store.Tape;
    try {
      editorPass(ctx, state);
    } catch (const ScriptExhausted&) {
      // The pass cut short by the end of the script may be half done, so nothing is checked after
      // it.
      return {};
    }
    const std::string where = " after pass " + std::to_string(pass);
    if (std::string f = editorStateFaults(state); !f.empty()) return f + where;
    if (std::string f = storeFaults(store); !f.empty()) return f + where;
    if ((state.lastKey == 'r' || state.lastKey == 'R') && !(store.Tape == before))
      return "a run changed the tape" + where;
  }
}

}  // namespace tmsim::test
