#include "formats/foreign_machine.h"

#include <algorithm>
#include <cstdio>

#include "console/shown_text.h"
#include "machine/program_file.h"

namespace tmsim::formats {
namespace {}  // namespace

const std::string& alphabetOrder() {
  static const std::string order = "#*+-0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  return order;
}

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

namespace {

// "(…)": the count and the first few names, for a refusal over the limits.
std::string nameList(const std::vector<std::string>& names, const std::string& first) {
  std::vector<std::string> shown{quoted(first)};
  for (const std::string& s : names) {
    if (s != first && shown.size() <= 10) shown.push_back(quoted(s));
  }
  std::string out;
  for (size_t i = 0; i < shown.size() && i < 10; ++i) out += (i == 0 ? "" : " ") + shown[i];
  return out + (shown.size() > 10 ? " …" : "");
}

}  // namespace

void ForeignMachine::checkLimits() const {
  const size_t states = states_.size() + (stateSet_.count(start) ? 0 : 1);
  if (states > STATE_COUNT) {
    throw Refusal{whereBeyond(states_, stateWhere_, start, STATE_COUNT) + "Die Maschine hat " + std::to_string(states) +
                  " Zustände, tmsim fasst höchstens " + std::to_string(STATE_COUNT)};
  }
  const size_t symbols = symbols_.size() + (symbolSet_.count(blank) ? 0 : 1);
  if (symbols > SYMBOL_COUNT) {
    throw Refusal{whereBeyond(symbols_, symbolWhere_, blank, SYMBOL_COUNT) + "Die Maschine hat " +
                  std::to_string(symbols) + " Zeichen (" + nameList(symbols_, blank) + "), tmsim fasst höchstens " +
                  std::to_string(SYMBOL_COUNT)};
  }
}

namespace {

// The machine's names and the numbers and characters they become.
struct Mapping {
  std::vector<std::string> states;   // the start first
  std::vector<std::string> symbols;  // the blank first
  std::map<std::string, int> number, slot;
  std::vector<uint8_t> chars;
  std::vector<std::string> why;
};

std::vector<std::string> firstThen(const std::string& first, const std::vector<std::string>& names) {
  std::vector<std::string> order{first};
  for (const std::string& s : names) {
    if (s != first) order.push_back(s);
  }
  return order;
}

// Each symbol of [from, to) its own character where it is one of the 42, a
// lower-case letter its capital, any other a free one.
void pickChars(Mapping& m, size_t from, size_t to, CharSet& taken) {
  const CharSet& allowed = symbolChars();
  const auto single = [](const std::string& s) { return s.size() == 1 ? static_cast<uint8_t>(s[0]) : 0; };
  for (size_t i = from; i < to; ++i) {
    const uint8_t c = single(m.symbols[i]);
    if (c != 0 && allowed.test(c) && !taken.test(c)) taken.set(m.chars[i] = c);
  }
  for (size_t i = from; i < to; ++i) {
    const uint8_t c = single(m.symbols[i]);
    if (m.chars[i] == 0 && c >= 'a' && c <= 'z' && !taken.test(c - 'a' + 'A')) {
      taken.set(m.chars[i] = static_cast<uint8_t>(c - 'a' + 'A'));
      m.why[i] = ", Großbuchstabe";
    }
  }
  for (size_t i = from; i < to; ++i) {
    if (m.chars[i] != 0) continue;
    // A blank reads best as the underscore.
    const std::string preference = (i == 0 ? "_" : "") + alphabetOrder();
    for (const char c : preference) {
      if (!taken.test(static_cast<uint8_t>(c))) {
        taken.set(m.chars[i] = static_cast<uint8_t>(c));
        break;
      }
    }
    m.why[i] = ", freies Zeichen";
  }
}

// The file's own symbols first, so that symbols from outside never change their characters.
Mapping mapSymbols(const std::string& blank, const std::vector<std::string>& symbols, size_t own) {
  Mapping m;
  m.symbols = firstThen(blank, symbols);
  for (size_t i = 0; i < m.symbols.size(); ++i) m.slot[m.symbols[i]] = static_cast<int>(i);
  m.chars.assign(m.symbols.size(), 0);
  m.why.assign(m.symbols.size(), "");
  const size_t ownEnd = std::min(m.symbols.size(), own + (std::count(symbols.begin(), symbols.end(), blank) ? 0 : 1));
  CharSet taken;
  pickChars(m, 0, ownEnd, taken);
  pickChars(m, ownEnd, m.symbols.size(), taken);
  return m;
}

Mapping mapNames(const ForeignMachine& fm) {
  Mapping m = mapSymbols(fm.blank, fm.symbols(), fm.ownSymbols());
  m.states = firstThen(fm.start, fm.states());
  for (size_t i = 0; i < m.states.size(); ++i) m.number[m.states[i]] = static_cast<int>(i);
  return m;
}

}  // namespace

// A character that one of the file's symbols becomes stays that symbol's
// (a tape in tmsim's characters reads it so).
void ForeignMachine::addExtraSymbols() {
  ownSymbols_ = symbols_.size();
  const Mapping own = mapSymbols(blank, symbols_, symbols_.size());
  CharSet held;
  for (const uint8_t c : own.chars) held.set(c);
  std::vector<std::string> left;
  for (const std::string& s : extra) {
    if (symbolSet_.count(s) || (s.size() == 1 && held.test(static_cast<uint8_t>(s[0])))) continue;
    if (symbols_.size() + (symbolSet_.count(blank) ? 0 : 1) < SYMBOL_COUNT) {
      addSymbol(s);
    } else {
      left.push_back(quoted(s));
    }
  }
  if (!left.empty()) {
    report.warn("Kein Feld mehr frei für " + std::to_string(left.size()) + " Zeichen von außerhalb der Datei (" +
                firstFew(left, 5) + "): kein Platzhalter liest sie");
  }
}

namespace {

void placeInput(const ForeignMachine& fm, const Mapping& m, MachineStore& store) {
  store.Tape.fill(store.blank());
  if (fm.input.size() > static_cast<size_t>(TAPE_CELLS - fm.margin)) {
    throw Refusal{(fm.inputWhere.empty() ? std::string() : fm.inputWhere + ": ") + "Die Eingabe hat " +
                  std::to_string(fm.input.size()) + " Zeichen; nach " + std::to_string(fm.margin) +
                  " leeren Zellen passen höchstens " + std::to_string(TAPE_CELLS - fm.margin) + " auf das Band"};
  }
  store.StartPosition = static_cast<int16_t>(fm.margin + 1);
  for (size_t i = 0; i < fm.input.size(); ++i) {
    store.Tape[fm.margin + 1 + static_cast<int>(i)] = m.chars[static_cast<size_t>(m.slot.at(fm.input[i]))];
  }
}

// The rules, then success loops or missing entries where there is none; the
// count of missing entries.
int fillTable(const ForeignMachine& fm, const Mapping& m, MachineStore& store) {
  std::set<std::pair<int, int>> seen;
  for (const ForeignRule& r : fm.rules) {
    if (fm.accepting.count(r.from) && !fm.acceptingKeepsRules) continue;
    const int q = m.number.at(r.from), slot = m.slot.at(r.read);
    seen.emplace(q, slot);
    store.entry(slot, q) =
        TableEntry{m.chars[static_cast<size_t>(m.slot.at(r.write))], static_cast<uint8_t>(m.number.at(r.to)), r.move};
  }
  int missing = 0;
  for (size_t q = 0; q < m.states.size(); ++q) {
    const bool stops = fm.stopping.count(m.states[q]) != 0 || fm.accepting.count(m.states[q]) != 0;
    for (size_t slot = 0; slot < m.symbols.size(); ++slot) {
      if (seen.count({static_cast<int>(q), static_cast<int>(slot)})) continue;
      // The run writes even where the entry is missing: its own symbol keeps the tape.
      store.entry(static_cast<int>(slot), static_cast<int>(q)) =
          TableEntry{m.chars[slot], static_cast<uint8_t>(q), stops ? MOVE_NONE : NO_ENTRY};
      if (!stops) ++missing;
    }
  }
  return missing;
}

std::string labelOf(const ForeignMachine& fm, const std::string& state) {
  const auto label = fm.labels.find(state);
  return label != fm.labels.end() ? label->second : quoted(state);
}

std::vector<std::string> labelsOf(const ForeignMachine& fm, const std::set<std::string>& states) {
  std::vector<std::string> out;
  for (const std::string& s : states) out.push_back(labelOf(fm, s));
  return out;
}

void reportNames(const ForeignMachine& fm, const Mapping& m, Report& out) {
  for (size_t q = 0; q < m.states.size(); ++q) {
    const std::string& s = m.states[q];
    out.add(STATES_NUMBERED, labelOf(fm, s) + " → " + std::to_string(q) + (q == 0 ? " (Start)" : "") +
                                 (fm.stopping.count(s)    ? " (hält an)"
                                  : fm.accepting.count(s) ? " (Endzustand)"
                                                          : ""));
  }
  for (size_t i = 0; i < m.symbols.size(); ++i) {
    out.add(SYMBOLS_MAPPED, (m.symbols[i].empty() ? std::string("(leer)") : quoted(m.symbols[i])) + " → " +
                                std::string(1, static_cast<char>(m.chars[i])) + " (Feld " + std::to_string(i) +
                                (i == 0 ? ", das Leerzeichen des Bandes" : "") + m.why[i] + ")");
  }
}

// The rules' states, when the start state has none.
void warnIdleStart(const ForeignMachine& fm, Report& out) {
  std::vector<std::string> busy;
  std::set<std::string> seen;
  for (const ForeignRule& r : fm.rules) {
    if (r.from == fm.start) return;
    if (seen.insert(r.from).second) busy.push_back(quoted(r.from));
  }
  if (fm.stopping.count(fm.start) || fm.accepting.count(fm.start) || busy.empty()) return;
  out.warn("Der Startzustand " + quoted(fm.start) + " hat keine Regel, ein Lauf endet sofort; Regeln haben " +
           firstFew(busy, 5) + " (--start-state wählt den Start)");
}

void warnBehaviour(const ForeignMachine& fm, int missing, Report& out) {
  warnIdleStart(fm, out);
  if (!fm.stopping.empty()) {
    out.warn("Anhaltende Zustände (" + firstFew(labelsOf(fm, fm.stopping)) +
             ") werden zur erfolgreichen Endlosschleife auf jedem Zeichen ohne eigene Regel: ein Schritt mehr, als "
             "der andere Simulator zählt");
  }
  if (!fm.accepting.empty() && fm.acceptingKeepsRules) {
    out.warn("Endzustände (" + firstFew(labelsOf(fm, fm.accepting)) +
             ") behalten für den Export ihre Übergänge; ohne Übergang werden sie zur erfolgreichen Endlosschleife");
  } else if (!fm.accepting.empty()) {
    out.warn("Endzustände (" + firstFew(labelsOf(fm, fm.accepting)) +
             ") nehmen an, sobald ein Lauf sie betritt: erfolgreiche Endlosschleife auf jedem Zeichen, ein Schritt "
             "mehr, als der andere Simulator zählt");
  }
  if (missing > 0) {
    out.warn(std::to_string(missing) +
             (missing == 1 ? " Eintrag ohne Regel bleibt ein fehlender Eintrag"
                           : " Einträge ohne Regel bleiben fehlende Einträge") +
             ": ein Lauf endet dort mit dem Fehler \"Turingtabelleneintrag existiert nicht\"" + fm.missingNote);
  }
  if (!fm.wildcards.empty()) {
    out.warn("Platzhalter (" + firstFew(fm.wildcards) + ") gelten nur für die " + std::to_string(fm.symbols().size()) +
             " Zeichen der Datei" + (fm.extra.empty() ? "" : " und des Aufrufs") +
             ": ein anderes Zeichen steht nicht im Alphabet (import --symbols nennt weitere)");
  }
}

void noteTape(const ForeignMachine& fm, Report& out) {
  const std::string start = std::to_string(fm.margin + 1);
  if (!fm.input.empty()) {
    out.note("Eingabe: " + std::to_string(fm.input.size()) + " Zeichen ab Zelle " + start + " (Startposition), davor " +
             std::to_string(fm.margin) + " leere Zellen");
  } else {
    out.note("Startposition: Zelle " + start + " auf leerem Band");
  }
  out.note("Das Band hat " + std::to_string(TAPE_CELLS) +
           " Zellen: ein Lauf, der es verlässt, endet mit dem Bandende, wo der andere Simulator weiterläuft");
}

}  // namespace

void ForeignMachine::build(MachineStore& store, ImportResult& result) const {
  checkLimits();
  const Mapping m = mapNames(*this);
  resetMachine(store);
  for (size_t i = 0; i < m.symbols.size(); ++i) {
    store.Alphabet[i] = m.chars[i];
    result.symbols[m.symbols[i]] = m.chars[i];
  }
  rebuildSymbolSet(store);
  placeInput(*this, m, store);
  const int missing = fillTable(*this, m, store);
  for (const std::string& s : m.states) {
    const auto name = names.find(s);
    result.states.push_back(name != names.end() ? name->second : s);
  }
  Report out;
  warnBehaviour(*this, missing, out);
  reportNames(*this, m, out);
  out.merge(report);
  noteTape(*this, out);
  result.report = std::move(out);
}

}  // namespace tmsim::formats
