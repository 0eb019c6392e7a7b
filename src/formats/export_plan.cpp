// The store's reachable table as the exporters see it, and the names its
// symbols get in the other format.
#include <algorithm>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

// Turns a MachineStore into the ExportPlan the writers work from: its symbols, input, transitions
// and states, and a foreign name for each symbol. planExport runs the steps in a fixed order,
// since collectSymbols fills the symbol list the later steps walk, and reportUnnamed also needs
// the transitions. An entry with an unknown move or next state raises a Refusal, while what the
// other format loses goes to the plan's report. stopsEverywhere and stateName then answer
// questions about a plan already built.
std::string symbolText(uint8_t ch) { return quoted(std::string(1, static_cast<char>(ch))); }

// The column the run takes for each character: the store's read slots.
using Columns = SlotMap;

// Every character the run can meet: the blank, the alphabet, the input and
// what the entries write, which can be read in turn.
CharSet collectSymbols(const MachineStore& store, const Columns& column, ExportPlan& plan) {
  CharSet used;
  // The set keeps duplicates out and plan.symbols keeps the order of first use, so the blank is
  // always its first element.
  const auto use = [&](uint8_t c) {
    if (!used.test(c)) {
      used.set(c);
      plan.symbols.push_back(c);
    }
  };
  use(store.blank());
  for (int slot = 1; slot < SYMBOL_COUNT; ++slot) {
    const uint8_t c = store.Alphabet[static_cast<size_t>(slot)];
    // A character that stands in several slots counts only at the one the run reads.
    if (c != NO_SYMBOL && column[c] == slot) use(c);
  }
  const int last = lastUsedCell(store.Tape, store.blank());
  // Blanks between the start and the last used cell belong to the input: start 5 and last used
  // cell 7 give cells 5, 6 and 7. If the last used cell lies before the start, the input stays
  // empty.
  for (int cell = std::max<int>(store.StartPosition, 1); cell <= last; ++cell) {
    use(store.Tape[cell]);
    plan.input.push_back(store.Tape[cell]);
  }
  // The list grows while it is walked, so that written characters have their own column searched
  // too. That is why the loop goes by index and asks for the size each time: push_back may move
  // the elements.
  for (size_t i = 0; i < plan.symbols.size(); ++i) {
    const uint8_t c = plan.symbols[i];
    if (column[c] == NO_SLOT) continue;
    for (int q = 0; q < STATE_COUNT; ++q) {
      const TableEntry& e = store.entry(column[c], q);
      if (e.defined()) use(e.Write);
    }
  }
  return used;
}

void collectTransitions(const MachineStore& store, const Columns& column, ExportPlan& plan) {
  // State 0 is listed even when the table is empty. Others join by having an entry or by being the
  // Next of one.
  std::set<int> states{0}, withEntries;
  for (int q = 0; q < STATE_COUNT; ++q) {
    for (const uint8_t c : plan.symbols) {
      if (column[c] == NO_SLOT) continue;
      const TableEntry& e = store.entry(column[c], q);
      if (!e.defined()) continue;
      const std::string where = "Zustand " + std::to_string(q) + ", Zeichen " + symbolText(c);
      if (e.Move != MOVE_LEFT && e.Move != MOVE_RIGHT && e.Move != MOVE_NONE) {
        throw Refusal{where + ": Bewegung " + symbolText(e.Move) + " ist nicht L, R, N oder -"};
      }
      // Checked before Next joins the states, because reportWritingGaps uses those numbers to
      // index the table.
      if (e.Next >= STATE_COUNT) {
        throw Refusal{where + ": Folgezustand " + std::to_string(e.Next) + " liegt nicht in 0 bis " +
                      std::to_string(STATE_COUNT - 1)};
      }
      // The last field marks the success loop, a step that changes nothing: in state 4 reading 1,
      // it writes 1, stays and goes to 4.
      plan.transitions.push_back(
          ExportTransition{q, c, e.Write, e.Move, e.Next, e.Move == MOVE_NONE && e.Next == q && e.Write == c});
      states.insert(q);
      states.insert(e.Next);
      withEntries.insert(q);
    }
  }
  plan.states.assign(states.begin(), states.end());
  for (const int q : plan.states) {
    if (!withEntries.count(q)) plan.withoutEntry.insert(q);
  }
}

// A missing entry's last step writes its Write; the other formats have no
// such thing, so the cell keeps what was read.
void reportWritingGaps(const MachineStore& store, const Columns& column, const ExportRules& rules, ExportPlan& plan) {
  int gaps = 0;
  std::string first;
  for (const int q : plan.states) {
    for (const uint8_t c : plan.symbols) {
      if (column[c] == NO_SLOT) continue;
      const TableEntry& e = store.entry(column[c], q);
      if (e.defined() || e.Write == c) continue;
      if (gaps++ == 0) first = "Zustand " + std::to_string(q) + ", Zeichen " + symbolText(c);
    }
  }
  if (gaps > 0) {
    plan.report.warn(std::to_string(gaps) + (gaps == 1 ? " fehlender Eintrag" : " fehlende Einträge") + " (zuerst " +
                     first + ") schreiben in tmsim ein anderes Zeichen, bevor der Lauf endet; das gibt es " +
                     rules.formatLabel + " nicht: zurück in tmsim bleibt dort das gelesene Zeichen stehen");
  }
}

// The blank's name is refused because no other symbol may share it. The test for printable and
// reserved characters applies to one-byte names, which must lie between '!' and '~'.
bool fitsSymbol(const std::string& name, const ExportRules& rules) {
  if (name.empty() || codePointLength(name) != name.size() || name == rules.blankName) return false;
  const auto b = static_cast<unsigned char>(name[0]);
  return name.size() > 1 || (b > ' ' && b < 0x7F && rules.reserved.find(name[0]) == std::string::npos);
}

// The names the machine had first, then each character as itself, then a free one.
void nameSymbols(const MachineStore& store, const ExportRules& rules, const CharSet& used, ExportPlan& plan) {
  std::set<std::string> taken{rules.blankName};
  // Does nothing if c already has a name or the name is unfit or taken, so the order of the calls
  // decides who wins.
  const auto give = [&](uint8_t c, const std::string& name) {
    if (!plan.names[c].empty() || c == store.blank() || !fitsSymbol(name, rules) || taken.count(name)) return;
    plan.names[c] = name;
    taken.insert(name);
  };
  // This pass covers all symbols before the next begins, so a kept name beats a character's claim
  // to itself: if 'a' was called "x" before, the symbol 'x' has to find another name.
  if (plan.kept != nullptr) {
    for (const uint8_t c : plan.symbols) give(c, plan.kept->symbols[c]);
  }
  for (const uint8_t c : plan.symbols) give(c, std::string(1, static_cast<char>(c)));
  plan.names[store.blank()] = rules.blankName;
  plan.report.add(SYMBOLS_MAPPED, symbolText(store.blank()) + " (Feld 0) → " +
                                      (rules.blankName.empty() ? std::string("leer") : quoted(rules.blankName)) +
                                      ", das Leerzeichen " + rules.formatLabel);
  std::string pool = alphabetOrder();
  for (int c = '!'; c < 0x7F; ++c) pool += static_cast<char>(c);
  for (const uint8_t c : plan.symbols) {
    if (c == store.blank()) continue;
    const std::string self(1, static_cast<char>(c));
    if (plan.names[c].empty()) {
      for (const char p : pool) {
        // Characters the machine uses itself are passed over, so a substitute is not mistaken for
        // one of them. The loop needs no break: after the first name that is accepted, give
        // ignores the rest.
        if (!used.test(static_cast<uint8_t>(p))) give(c, std::string(1, p));
      }
      plan.report.add(SYMBOLS_MAPPED, symbolText(c) + " → " + quoted(plan.names[c]) + " (" +
                                          (rules.reserved.find(static_cast<char>(c)) != std::string::npos
                                               ? "hat " + rules.formatLabel + " eine eigene Bedeutung"
                                               : std::string("ist dort kein Zeichen")) +
                                          ")");
    } else if (plan.names[c] != self) {
      plan.report.add(SYMBOLS_MAPPED, symbolText(c) + " → " + quoted(plan.names[c]) + " (der Name vor dem Import)");
    }
  }
}

// A symbol the other file never names is not in the alphabet when it comes back.
void reportUnnamed(const MachineStore& store, const ExportRules& rules, ExportPlan& plan) {
  CharSet named;
  named.set(store.blank());
  for (const ExportTransition& t : plan.transitions) named.set(t.read).set(t.write);
  // The input saves a symbol from the warning only where the format writes the input down.
  if (rules.carriesInput) {
    for (const uint8_t c : plan.input) named.set(c);
  }
  for (const uint8_t c : plan.symbols) {
    if (!named.test(c)) {
      plan.report.warn("Zeichen " + symbolText(c) + " steht in keinem Eintrag und fehlt " + rules.formatLabel +
                       ": zurück in tmsim ist es nicht im Alphabet");
    }
  }
}

}  // namespace

// kept may be null. The plan stores the pointer, not a copy, so the map must live as long as the
// plan is used.
ExportPlan planExport(const MachineStore& store, const ExportRules& rules, const NameMap* kept) {
  ExportPlan plan;
  plan.kept = kept;
  const Columns column = readSlots(store);
  const CharSet used = collectSymbols(store, column, plan);
  collectTransitions(store, column, plan);
  reportWritingGaps(store, column, rules, plan);
  nameSymbols(store, rules, used, plan);
  reportUnnamed(store, rules, plan);
  return plan;
}

// True when q has a success loop for each symbol of the plan. Counting is enough, as
// collectTransitions adds at most one transition for a state and symbol. A missing entry makes it
// false: two loops for three symbols do not match.
bool stopsEverywhere(const ExportPlan& plan, int q) {
  size_t loops = 0;
  for (const ExportTransition& t : plan.transitions) {
    if (t.from != q) continue;
    if (!t.successLoop) return false;
    ++loops;
  }
  return loops == plan.symbols.size();
}

// The kept name is used if it is not empty, fits and is still free; otherwise the fallback is.
// With "q1" and "q1'" taken, a fallback "q1" becomes "q1''". The result joins taken, so one set
// passed along for all states keeps their names distinct.
std::string stateName(const ExportPlan& plan, int q, const std::string& fallback,
                      const std::function<bool(const std::string&)>& fits, std::set<std::string>& taken) {
  std::string name = fallback;
  if (plan.kept != nullptr && static_cast<size_t>(q) < plan.kept->states.size()) {
    const std::string& own = plan.kept->states[static_cast<size_t>(q)];
    if (!own.empty() && fits(own) && !taken.count(own)) name = own;
  }
  // A fallback a kept name already holds gets a mark of its own.
  while (taken.count(name)) name += "'";
  taken.insert(name);
  return name;
}

}  // namespace tmsim::formats
