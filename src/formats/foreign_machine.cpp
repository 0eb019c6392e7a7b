#include "formats/foreign_machine.h"

#include <algorithm>
#include <cstdio>

#include "console/shown_text.h"
#include "machine/program_file.h"

namespace tmsim::formats {
namespace {

std::string symbolText(uint8_t ch) { return quoted(std::string(1, static_cast<char>(ch))); }

// The 42 alphabet characters in the order a free one is taken.
const std::string& alphabetOrder() {
  static const std::string order = "#*+-0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  return order;
}

}  // namespace

size_t codePointLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = static_cast<unsigned char>(text[0]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > text.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

std::string quoted(std::string_view text) { return "\"" + shownText(text) + "\""; }

int lineOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

void ForeignMachine::addState(const std::string& name, const std::string& where) {
  if (stateSet_.insert(name).second) {
    states_.push_back(name);
    stateWhere_.push_back(where);
  }
}

void ForeignMachine::addSymbol(const std::string& symbol, const std::string& where) {
  if (symbolSet_.insert(symbol).second) {
    symbols_.push_back(symbol);
    symbolWhere_.push_back(where);
  }
}

namespace {

// Where the first name beyond `limit` appears, `first` (the start state, the
// blank) counted first wherever it stands; "" when nobody knows.
std::string whereBeyond(const std::vector<std::string>& names, const std::vector<std::string>& where,
                        const std::string& first, size_t limit) {
  size_t count = 1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == first) continue;
    if (++count > limit) return where[i].empty() ? std::string() : where[i] + ": ";
  }
  return {};
}

}  // namespace

void ForeignMachine::addRule(ForeignRule rule) {
  const auto [it, fresh] = ruleOf_.emplace(std::make_pair(rule.from, rule.read), rules.size());
  if (!fresh) {
    throw Refusal{"Zwei Regeln für Zustand " + quoted(rule.from) + " und Zeichen " + quoted(rule.read) + " (" +
                  rules[it->second].where + " und " + rule.where + "): tmsim ist deterministisch"};
  }
  rules.push_back(std::move(rule));
}

void ForeignMachine::checkLimits() const {
  const size_t states = states_.size() + (stateSet_.count(start) ? 0 : 1);
  if (states > STATE_COUNT) {
    throw Refusal{whereBeyond(states_, stateWhere_, start, STATE_COUNT) + "Die Maschine hat " + std::to_string(states) +
                  " Zustände, tmsim fasst höchstens " + std::to_string(STATE_COUNT)};
  }
  const size_t symbols = symbols_.size() + (symbolSet_.count(blank) ? 0 : 1);
  if (symbols > SYMBOL_COUNT) {
    std::string list = quoted(blank);
    for (const std::string& s : symbols_) {
      if (s != blank) list += " " + quoted(s);
    }
    throw Refusal{whereBeyond(symbols_, symbolWhere_, blank, SYMBOL_COUNT) + "Die Maschine hat " +
                  std::to_string(symbols) + " Zeichen (" + list + "), tmsim fasst höchstens " +
                  std::to_string(SYMBOL_COUNT)};
  }
}

void ForeignMachine::build(MachineStore& store, ImportResult& result) const {
  checkLimits();
  // States: the start one first.
  std::vector<std::string> order{start};
  for (const std::string& s : states_) {
    if (s != start) order.push_back(s);
  }
  std::map<std::string, int> number;
  for (size_t i = 0; i < order.size(); ++i) number[order[i]] = static_cast<int>(i);

  // Symbols: the blank in slot 0, the others in order of first appearance.
  std::vector<std::string> symbols{blank};
  for (const std::string& s : symbols_) {
    if (s != blank) symbols.push_back(s);
  }
  const CharSet& allowed = symbolChars();
  std::vector<uint8_t> chars(symbols.size(), 0);
  std::vector<std::string> why(symbols.size());
  CharSet taken;
  const auto single = [](const std::string& s) { return s.size() == 1 ? static_cast<uint8_t>(s[0]) : 0; };
  for (size_t i = 0; i < symbols.size(); ++i) {
    const uint8_t c = single(symbols[i]);
    if (c != 0 && allowed.test(c)) taken.set(chars[i] = c);
  }
  for (size_t i = 0; i < symbols.size(); ++i) {
    const uint8_t c = single(symbols[i]);
    if (chars[i] == 0 && c >= 'a' && c <= 'z' && !taken.test(c - 'a' + 'A')) {
      taken.set(chars[i] = static_cast<uint8_t>(c - 'a' + 'A'));
      why[i] = ", Großbuchstabe";
    }
  }
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (chars[i] != 0) continue;
    // A blank reads best as the underscore.
    const std::string preference = (i == 0 ? "_" : "") + alphabetOrder();
    for (const char c : preference) {
      if (!taken.test(static_cast<uint8_t>(c))) {
        taken.set(chars[i] = static_cast<uint8_t>(c));
        break;
      }
    }
    why[i] = ", freies Zeichen";
  }

  resetMachine(store);
  std::map<std::string, int> slotOf;
  for (size_t i = 0; i < symbols.size(); ++i) {
    store.Alphabet[i] = chars[i];
    slotOf[symbols[i]] = static_cast<int>(i);
    result.symbols[symbols[i]] = chars[i];
  }
  rebuildSymbolSet(store);
  store.Tape.fill(store.blank());
  if (input.size() > static_cast<size_t>(TAPE_CELLS - INPUT_MARGIN)) {
    throw Refusal{(inputWhere.empty() ? std::string() : inputWhere + ": ") + "Die Eingabe hat " +
                  std::to_string(input.size()) + " Zeichen; nach " + std::to_string(INPUT_MARGIN) +
                  " leeren Zellen passen höchstens " + std::to_string(TAPE_CELLS - INPUT_MARGIN) + " auf das Band"};
  }
  store.StartPosition = static_cast<int16_t>(INPUT_MARGIN + 1);
  for (size_t i = 0; i < input.size(); ++i) {
    store.Tape[INPUT_MARGIN + 1 + static_cast<int>(i)] = chars[static_cast<size_t>(slotOf.at(input[i]))];
  }

  std::set<std::pair<int, int>> seen;
  for (const ForeignRule& r : rules) {
    const int q = number.at(r.from), slot = slotOf.at(r.read);
    seen.emplace(q, slot);
    store.entry(slot, q) =
        TableEntry{chars[static_cast<size_t>(slotOf.at(r.write))], static_cast<uint8_t>(number.at(r.to)), r.move};
  }
  int missing = 0;
  for (size_t q = 0; q < order.size(); ++q) {
    const bool stops = stopping.count(order[q]) != 0;
    for (size_t slot = 0; slot < symbols.size(); ++slot) {
      if (seen.count({static_cast<int>(q), static_cast<int>(slot)})) continue;
      // The run writes even where the entry is missing: its own symbol keeps the tape.
      store.entry(static_cast<int>(slot), static_cast<int>(q)) =
          TableEntry{chars[slot], static_cast<uint8_t>(q), stops ? MOVE_NONE : NO_ENTRY};
      if (!stops) ++missing;
    }
  }

  Report& out = result.report;
  for (size_t q = 0; q < order.size(); ++q) {
    const auto label = labels.find(order[q]);
    std::string line =
        "Zustand " + (label != labels.end() ? label->second : quoted(order[q])) + " → " + std::to_string(q);
    if (q == 0) line += " (Start)";
    if (stopping.count(order[q])) {
      line +=
          ": hält an; wird zur erfolgreichen Endlosschleife auf jedem Zeichen ohne eigene Regel "
          "(ein Schritt mehr als der andere Simulator zählt)";
    }
    out.push_back(line);
  }
  for (size_t i = 0; i < symbols.size(); ++i) {
    out.push_back("Zeichen " + (symbols[i].empty() ? std::string("(leer)") : quoted(symbols[i])) + " → " +
                  std::string(1, static_cast<char>(chars[i])) + " (Feld " + std::to_string(i) +
                  (i == 0 ? ", das Leerzeichen des Bandes" : "") + why[i] + ")");
  }
  out.insert(out.end(), report.begin(), report.end());
  if (missing > 0) {
    out.push_back(std::to_string(missing) +
                  (missing == 1 ? " Eintrag ohne Regel bleibt ein fehlender Eintrag"
                                : " Einträge ohne Regel bleiben fehlende Einträge") +
                  ": ein Lauf endet dort mit dem Fehler \"Turingtabelleneintrag existiert nicht\"" + missingNote);
  }
  if (!input.empty()) {
    out.push_back("Eingabe: " + std::to_string(input.size()) + " Zeichen ab Zelle " + std::to_string(INPUT_MARGIN + 1) +
                  " (Startposition), davor " + std::to_string(INPUT_MARGIN) + " leere Zellen");
  } else {
    out.push_back("Startposition: Zelle " + std::to_string(INPUT_MARGIN + 1) + " auf leerem Band");
  }
  out.push_back("Das Band hat " + std::to_string(TAPE_CELLS) +
                " Zellen: ein Lauf, der es verlässt, endet mit dem Bandende, wo der andere Simulator weiterläuft");
}

ExportPlan planExport(const MachineStore& store, const ExportRules& rules) {
  ExportPlan plan;
  // The column the run takes for each character: the lowest slot holding it.
  std::array<int, 256> column;
  column.fill(-1);
  for (int slot = SYMBOL_COUNT - 1; slot >= 0; --slot) column[store.Alphabet[static_cast<size_t>(slot)]] = slot;

  CharSet used;
  const auto use = [&](uint8_t c) {
    if (!used.test(c)) {
      used.set(c);
      plan.symbols.push_back(c);
    }
  };
  use(store.blank());
  for (int slot = 1; slot < SYMBOL_COUNT; ++slot) {
    const uint8_t c = store.Alphabet[static_cast<size_t>(slot)];
    if (c != NO_SYMBOL && column[c] == slot) use(c);
  }
  int last = 0;
  for (int cell = TAPE_CELLS; cell >= 1 && last == 0; --cell) {
    if (store.Tape[cell] != store.blank()) last = cell;
  }
  for (int cell = std::max<int>(store.StartPosition, 1); cell <= last; ++cell) use(store.Tape[cell]);
  // What the entries write can be read in turn.
  for (size_t i = 0; i < plan.symbols.size(); ++i) {
    const uint8_t c = plan.symbols[i];
    if (column[c] < 0) continue;
    for (int q = 0; q < STATE_COUNT; ++q) {
      const TableEntry& e = store.entry(column[c], q);
      if (e.defined()) use(e.Write);
    }
  }
  std::set<int> states{0}, withEntries;
  for (int q = 0; q < STATE_COUNT; ++q) {
    for (const uint8_t c : plan.symbols) {
      if (column[c] < 0) continue;
      const TableEntry& e = store.entry(column[c], q);
      if (!e.defined()) continue;
      const std::string where = "Zustand " + std::to_string(q) + ", Zeichen " + symbolText(c);
      if (e.Move != MOVE_LEFT && e.Move != MOVE_RIGHT && e.Move != MOVE_NONE) {
        throw Refusal{where + ": Bewegung " + symbolText(e.Move) + " ist nicht L, R, N oder -"};
      }
      if (e.Next >= STATE_COUNT) {
        throw Refusal{where + ": Folgezustand " + std::to_string(e.Next) + " liegt nicht in 0 bis " +
                      std::to_string(STATE_COUNT - 1)};
      }
      plan.transitions.push_back(
          ExportTransition{q, c, e.Write, e.Move, e.Next, e.Move == MOVE_NONE && e.Next == q && e.Write == c});
      states.insert(q);
      states.insert(e.Next);
      withEntries.insert(q);
    }
  }
  for (int cell = std::max<int>(store.StartPosition, 1); cell <= last; ++cell) plan.input.push_back(store.Tape[cell]);
  plan.states.assign(states.begin(), states.end());
  for (const int q : plan.states) {
    if (!withEntries.count(q)) plan.withoutEntry.insert(q);
  }
  // A missing entry's last step writes its Write; the other formats have no
  // such thing, so the cell keeps what was read.
  int writingGaps = 0;
  std::string firstGap;
  for (const int q : plan.states) {
    for (const uint8_t c : plan.symbols) {
      if (column[c] < 0) continue;
      const TableEntry& e = store.entry(column[c], q);
      if (e.defined() || e.Write == c) continue;
      if (writingGaps++ == 0) firstGap = "Zustand " + std::to_string(q) + ", Zeichen " + symbolText(c);
    }
  }
  if (writingGaps > 0) {
    plan.report.push_back(std::to_string(writingGaps) +
                          (writingGaps == 1 ? " fehlender Eintrag" : " fehlende Einträge") + " (zuerst " + firstGap +
                          ") schreiben in tmsim ein anderes Zeichen, bevor der Lauf endet; das gibt es " +
                          rules.formatLabel + " nicht: zurück in tmsim bleibt dort das gelesene Zeichen stehen");
  }

  // Names: the blank as the format's, the others as themselves unless reserved.
  std::set<std::string> namesTaken{rules.blankName};
  const auto fits = [&](uint8_t c) {
    return c > ' ' && c < 0x7F && rules.reserved.find(static_cast<char>(c)) == std::string::npos;
  };
  for (const uint8_t c : plan.symbols) {
    if (c != store.blank() && fits(c) && std::string(1, static_cast<char>(c)) != rules.blankName) {
      plan.names[c] = std::string(1, static_cast<char>(c));
      namesTaken.insert(plan.names[c]);
    }
  }
  plan.names[store.blank()] = rules.blankName;
  plan.report.push_back("Zeichen " + symbolText(store.blank()) + " (Feld 0) → " +
                        (rules.blankName.empty() ? std::string("leer") : quoted(rules.blankName)) +
                        ", das Leerzeichen " + rules.formatLabel);
  std::string pool = alphabetOrder();
  for (int c = '!'; c < 0x7F; ++c) pool += static_cast<char>(c);
  for (const uint8_t c : plan.symbols) {
    if (!plan.names[c].empty() || c == store.blank()) continue;
    for (const char p : pool) {
      const std::string name(1, p);
      if (fits(static_cast<uint8_t>(p)) && !used.test(static_cast<uint8_t>(p)) && !namesTaken.count(name)) {
        plan.names[c] = name;
        namesTaken.insert(name);
        break;
      }
    }
    plan.report.push_back("Zeichen " + symbolText(c) + " → " + quoted(plan.names[c]) + " (" +
                          (rules.reserved.find(static_cast<char>(c)) != std::string::npos
                               ? "hat " + rules.formatLabel + " eine eigene Bedeutung"
                               : std::string("ist dort kein Zeichen")) +
                          ")");
  }
  // A symbol the other file never names is not in the alphabet when it comes back.
  CharSet named;
  named.set(store.blank());
  for (const ExportTransition& t : plan.transitions) named.set(t.read).set(t.write);
  if (rules.carriesInput) {
    for (const uint8_t c : plan.input) named.set(c);
  }
  for (const uint8_t c : plan.symbols) {
    if (!named.test(c)) {
      plan.report.push_back("Zeichen " + symbolText(c) + " steht in keinem Eintrag und fehlt " + rules.formatLabel +
                            ": zurück in tmsim ist es nicht im Alphabet");
    }
  }
  return plan;
}

}  // namespace tmsim::formats
