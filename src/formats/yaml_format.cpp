// turingmachine.io's YAML: a table from state to symbol (or list of symbols) to
// an instruction L, R, {write: c, L: next} or a synonym's name.
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

std::string at(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  return mark.line >= 0 ? "Zeile " + std::to_string(mark.line + 1) : std::string("YAML");
}

// The parser's own words for the errors students make, in German; others
// keep the parser's text behind a German lead.
std::string yamlError(const std::string& msg) {
  static const std::pair<const char*, const char*> GERMAN[] = {
      {YAML::ErrorMsg::END_OF_MAP_FLOW, "die geschweifte Klammer { wird nicht geschlossen"},
      {YAML::ErrorMsg::END_OF_SEQ_FLOW, "die eckige Klammer [ wird nicht geschlossen"},
      {YAML::ErrorMsg::FLOW_END, "eine schließende Klammer ohne öffnende"},
      {YAML::ErrorMsg::END_OF_MAP, "die Zuordnung endet nicht, wo sie sollte (Einrückung?)"},
      {YAML::ErrorMsg::END_OF_SEQ, "die Liste endet nicht, wo sie sollte (Einrückung?)"},
      {YAML::ErrorMsg::TAB_IN_INDENTATION, "ein Tabulator in der Einrückung; YAML rückt mit Leerzeichen ein"},
      {YAML::ErrorMsg::MAP_KEY, "ein Schlüssel steht hier nicht richtig"},
      {YAML::ErrorMsg::MAP_VALUE,
       "ein Wert steht hier nicht richtig (Einrückung? ein Leerzeichen nach dem Doppelpunkt?)"},
      {YAML::ErrorMsg::BLOCK_ENTRY, "ein Listeneintrag „-“ steht hier nicht richtig"},
      {YAML::ErrorMsg::EOF_IN_SCALAR, "ein Anführungszeichen wird bis zum Dateiende nicht geschlossen"},
      {YAML::ErrorMsg::UNKNOWN_TOKEN, "unbekanntes Zeichen"},
      {YAML::ErrorMsg::INVALID_ESCAPE, "unbekannte Escape-Folge"},
      {YAML::ErrorMsg::UNKNOWN_ANCHOR, "der Verweis nennt keinen Anker"},
  };
  for (const auto& [english, german] : GERMAN) {
    if (msg.rfind(english, 0) == 0) return german;
  }
  return "ungültiges YAML (" + msg + ")";
}

[[noreturn]] void refuse(const YAML::Node& node, const std::string& what) { throw Refusal{at(node) + ": " + what}; }

std::string scalar(const YAML::Node& node, const std::string& what) {
  if (!node.IsScalar()) refuse(node, what + " muss ein einzelner Wert sein");
  return node.Scalar();
}

std::string symbol(const YAML::Node& node, const std::string& what) {
  const std::string s = scalar(node, what);
  if (s.empty() || codePointLength(s) != s.size()) refuse(node, what + " " + quoted(s) + " ist kein einzelnes Zeichen");
  return s;
}

struct Instruction {
  std::optional<std::string> write;  // none: keeps the symbol
  std::optional<std::string> next;   // none: keeps the state
  uint8_t move = MOVE_RIGHT;
};

Instruction instruction(const YAML::Node& node, const std::map<std::string, Instruction>* synonyms) {
  Instruction ins;
  if (node.IsScalar()) {
    const std::string& s = node.Scalar();
    if (s == "L" || s == "R") {
      ins.move = s == "L" ? MOVE_LEFT : MOVE_RIGHT;
      return ins;
    }
    if (synonyms != nullptr) {
      if (const auto it = synonyms->find(s); it != synonyms->end()) return it->second;
    }
    refuse(node, "die Anweisung " + quoted(s) + " ist weder L noch R noch ein Synonym");
  }
  if (!node.IsMap()) refuse(node, "eine Anweisung ist L, R, ein Synonym oder {write: …, L: …}");
  int moves = 0;
  for (const auto& kv : node) {
    const std::string key = scalar(kv.first, "ein Schlüssel");
    if (key == "write") {
      ins.write = symbol(kv.second, "das geschriebene Zeichen");
    } else if (key == "L" || key == "R") {
      ++moves;
      ins.move = key == "L" ? MOVE_LEFT : MOVE_RIGHT;
      if (!kv.second.IsNull()) ins.next = scalar(kv.second, "der Folgezustand");
    } else {
      refuse(kv.first,
             "die Bewegung oder der Schlüssel " + quoted(key) + " kann tmsim nicht ausdrücken (nur write, L und R)");
    }
  }
  if (moves != 1) refuse(node, "eine Anweisung braucht genau eine Bewegung L oder R");
  return ins;
}

void readDocument(const YAML::Node& doc, ForeignMachine& m, bool wrapped) {
  if (!doc.IsMap()) throw Refusal{"YAML: das Dokument ist keine Zuordnung mit table, blank und start state"};
  if (!wrapped) {
    if (const YAML::Node source = doc["source code"]; source && source.IsScalar()) {
      for (const auto& kv : doc) {
        const std::string key = kv.first.IsScalar() ? kv.first.Scalar() : "";
        if (key != "source code") m.report.push_back("Der Schlüssel " + quoted(key) + " entfällt");
      }
      YAML::Node inner;
      try {
        inner = YAML::Load(source.Scalar());
      } catch (const YAML::Exception& e) {
        throw Refusal{"source code, Zeile " + std::to_string(e.mark.line + 1) + ": YAML-Fehler: " + yamlError(e.msg)};
      }
      m.report.push_back("Gelesen wird der Text unter \"source code\" (Zeilenangaben darin)");
      readDocument(inner, m, true);
      return;
    }
  }
  std::map<std::string, Instruction> synonyms;
  YAML::Node table, blank, start;
  for (const auto& kv : doc) {
    const std::string key = scalar(kv.first, "ein Schlüssel");
    if (key == "table") {
      table = kv.second;
    } else if (key == "blank") {
      blank = kv.second;
    } else if (key == "start state") {
      start = kv.second;
    } else if (key == "input") {
      if (kv.second.IsNull()) continue;
      const std::string input = scalar(kv.second, "die Eingabe");
      m.inputWhere = at(kv.second);
      for (size_t i = 0; i < input.size();) {
        const size_t n = codePointLength(std::string_view(input).substr(i));
        if (n == 0) refuse(kv.second, "die Eingabe ist kein gültiges UTF-8");
        m.input.push_back(input.substr(i, n));
        m.addSymbol(m.input.back(), at(kv.second));
        i += n;
      }
    } else if (key == "synonyms") {
      if (!kv.second.IsMap()) refuse(kv.second, "synonyms muss eine Zuordnung sein");
      for (const auto& syn : kv.second) {
        synonyms[scalar(syn.first, "ein Synonym")] = instruction(syn.second, nullptr);
      }
    } else {
      m.report.push_back("Der Schlüssel " + quoted(key) + " entfällt");
    }
  }
  if (!blank || blank.IsNull()) throw Refusal{"YAML: blank fehlt"};
  if (!start || start.IsNull()) throw Refusal{"YAML: start state fehlt"};
  if (!table || !table.IsMap()) throw Refusal{"YAML: table fehlt oder ist keine Zuordnung"};
  m.blank = symbol(blank, "blank");
  m.start = scalar(start, "start state");
  for (const auto& kv : table) {
    const std::string state = scalar(kv.first, "ein Zustand");
    if (m.hasState(state)) refuse(kv.first, "der Zustand " + quoted(state) + " steht zweimal in table");
    m.addState(state, at(kv.first));
  }
  if (!m.hasState(m.start)) refuse(start, "der Startzustand " + quoted(m.start) + " steht nicht in table");
  m.addSymbol(m.blank);
  for (const auto& kv : table) {
    const std::string state = kv.first.Scalar();
    const YAML::Node& entries = kv.second;
    if (entries.IsNull() || (entries.IsMap() && entries.size() == 0)) {
      m.stopping.insert(state);
      continue;
    }
    if (!entries.IsMap()) refuse(entries, "der Zustand " + quoted(state) + " braucht eine Zuordnung von Zeichen");
    for (const auto& e : entries) {
      std::vector<std::string> read;
      if (e.first.IsSequence()) {
        for (const auto& s : e.first) read.push_back(symbol(s, "ein gelesenes Zeichen"));
      } else {
        read.push_back(symbol(e.first, "das gelesene Zeichen"));
      }
      const Instruction ins = instruction(e.second, &synonyms);
      const std::string next = ins.next.value_or(state);
      if (!m.hasState(next)) refuse(e.second, "der Folgezustand " + quoted(next) + " steht nicht in table");
      for (const std::string& s : read) {
        m.addSymbol(s, at(e.first));
        if (ins.write) m.addSymbol(*ins.write, at(e.second));
        m.addRule(ForeignRule{at(e.second), state, s, ins.write.value_or(s), next, ins.move});
      }
      m.checkLimits();
    }
  }
  m.missingNote = " (wo der andere Simulator einfach anhält)";
}

}  // namespace

void readYaml(std::string_view bytes, ForeignMachine& machine) {
  // The parser passes comments over; whole comment lines at least are named.
  std::string comments;
  int line = 1;
  for (size_t at = 0; at < bytes.size(); ++line) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const size_t first = bytes.find_first_not_of(" \t", at);
    if (first < end && bytes[first] == '#') comments += (comments.empty() ? "" : ", ") + std::to_string(line);
    at = end + 1;
  }
  if (!comments.empty()) machine.report.push_back("Kommentare entfallen (Zeilen " + comments + ")");
  YAML::Node doc;
  try {
    doc = YAML::Load(std::string(bytes));
  } catch (const YAML::DeepRecursion& e) {
    throw Refusal{"Zeile " + std::to_string(e.mark.line + 1) + ": YAML-Fehler: zu tief verschachtelt"};
  } catch (const YAML::Exception& e) {
    throw Refusal{"Zeile " + std::to_string(e.mark.line + 1) + ": YAML-Fehler: " + yamlError(e.msg)};
  }
  try {
    readDocument(doc, machine, false);
  } catch (const YAML::Exception& e) {
    throw Refusal{"Zeile " + std::to_string(e.mark.line + 1) + ": YAML-Fehler: " + yamlError(e.msg)};
  }
}

std::string writeYaml(ExportPlan& plan) {
  const auto state = [](int q) { return "q" + std::to_string(q); };
  const std::string halt = "halt";
  const auto helper = [](const std::string& target) { return "zu-" + target; };
  std::map<int, std::vector<const ExportTransition*>> byState;
  std::vector<std::string> helpers;  // targets of a stay move, in order
  size_t stays = 0, loops = 0;
  for (const ExportTransition& t : plan.transitions) {
    byState[t.from].push_back(&t);
    if (t.move != MOVE_NONE) continue;
    const std::string target = t.successLoop ? halt : state(t.to);
    if (std::find(helpers.begin(), helpers.end(), target) == helpers.end()) helpers.push_back(target);
    ++(t.successLoop ? loops : stays);
  }
  const auto sym = [&](uint8_t c) { return plan.names[c]; };

  YAML::Emitter out;
  out << YAML::BeginMap;
  std::string input;
  for (const uint8_t c : plan.input) input += sym(c);
  out << YAML::Key << "input" << YAML::Value << YAML::SingleQuoted << input;
  out << YAML::Key << "blank" << YAML::Value << YAML::SingleQuoted << sym(plan.symbols.front());
  out << YAML::Key << "start state" << YAML::Value << state(0);
  out << YAML::Key << "table" << YAML::Value << YAML::BeginMap;
  for (const int q : plan.states) {
    out << YAML::Key << state(q) << YAML::Value;
    if (!byState.count(q)) {
      out << YAML::Null;
      continue;
    }
    out << YAML::BeginMap;
    for (const ExportTransition* t : byState[q]) {
      out << YAML::Key << YAML::SingleQuoted << sym(t->read) << YAML::Value << YAML::Flow << YAML::BeginMap;
      if (t->write != t->read) out << YAML::Key << "write" << YAML::Value << YAML::SingleQuoted << sym(t->write);
      if (t->move == MOVE_NONE) {
        out << YAML::Key << "R" << YAML::Value << helper(t->successLoop ? halt : state(t->to));
      } else {
        out << YAML::Key << (t->move == MOVE_LEFT ? "L" : "R") << YAML::Value << state(t->to);
      }
      out << YAML::EndMap;
    }
    out << YAML::EndMap;
  }
  for (const std::string& target : helpers) {
    out << YAML::Key << helper(target) << YAML::Value << YAML::BeginMap;
    for (const uint8_t c : plan.symbols) {
      out << YAML::Key << YAML::SingleQuoted << sym(c) << YAML::Value << YAML::Flow << YAML::BeginMap << YAML::Key
          << "L" << YAML::Value << target << YAML::EndMap;
    }
    out << YAML::EndMap;
  }
  if (loops > 0) out << YAML::Key << halt << YAML::Value << YAML::Null;
  out << YAML::EndMap << YAML::EndMap;

  Report& r = plan.report;
  if (!plan.input.empty()) r.push_back("Das Band ab der Startposition wird zu input");
  if (stays > 0) {
    r.push_back(std::to_string(stays) +
                (stays == 1 ? " Eintrag ohne Bewegung wird" : " Einträge ohne Bewegung werden") +
                " zu einem Schritt nach rechts und einem nach links über einen "
                "Hilfszustand zu-…: ein Lauf braucht dort einen Schritt mehr (und endet an Zelle 1000, zurück "
                "in tmsim, mit dem Bandende)");
  }
  if (loops > 0) {
    r.push_back(std::to_string(loops) +
                (loops == 1 ? " erfolgreiche Endlosschleife führt" : " erfolgreiche Endlosschleifen führen") +
                " über zu-halt in den leeren Zustand halt, in dem der andere Simulator anhält: er zählt einen "
                "Schritt mehr, zurück in tmsim sind es zwei (an Zelle 1000 endet der Lauf dort mit dem Bandende)");
  }
  for (const int q : plan.withoutEntry) {
    r.push_back("Zustand " + std::to_string(q) +
                " hat keinen Eintrag: in YAML ein leerer Zustand, der anhält; zurück in tmsim endet der Lauf dort "
                "erfolgreich statt mit dem fehlenden Eintrag");
  }
  r.push_back("Fehlende Einträge bleiben ohne Anweisung: der andere Simulator hält dort an, ohne Fehler");
  return std::string(out.c_str()) + "\n";
}

}  // namespace tmsim::formats
