// Morphett's rule lines: "state read write move next", "*" as wildcard and as
// "unchanged", "_" the blank, states named halt... stop the run.
#include <algorithm>
#include <map>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

constexpr std::string_view WILD = "*";
constexpr std::string_view BLANK = "_";

struct Pattern {
  int line = 0;
  std::string from, read, write, to;
  uint8_t move = MOVE_NONE;
};

bool stopsRun(std::string_view state) {
  if (state.size() < 4) return false;
  std::string head(state.substr(0, 4));
  for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return head == "halt";
}

std::string lineList(const std::vector<int>& lines) {
  std::string out;
  for (const int n : lines) out += (out.empty() ? "" : ", ") + std::to_string(n);
  return out;
}

// A symbol token: the blank, the wildcard, or exactly one character.
std::string symbolToken(const std::string& token, int line, bool isRead) {
  if (token == BLANK || token == WILD) return token;
  if (codePointLength(token) != token.size()) {
    throw Refusal{"Zeile " + std::to_string(line) + ": " + quoted(token) + " ist kein einzelnes Zeichen (" +
                  (isRead ? "gelesenes" : "geschriebenes") + " Zeichen)"};
  }
  return token;
}

}  // namespace

void readRules(std::string_view bytes, ForeignMachine& machine) {
  std::vector<Pattern> patterns;
  std::map<std::pair<std::string, std::string>, size_t> patternOf;
  std::vector<int> comments, breakpoints, haltRules;
  machine.start = "0";
  machine.blank = std::string(BLANK);
  machine.addState("0");
  int n = 0;
  for (size_t at = 0; at <= bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(at, end - at);
    at = end + 1;
    ++n;
    if (const size_t semi = text.find(';'); semi != std::string_view::npos) {
      if (text.find_first_not_of(" \t\r", semi + 1) != std::string_view::npos) comments.push_back(n);
      text = text.substr(0, semi);
    }
    std::vector<std::string> tokens;
    for (size_t i = 0; i < text.size();) {
      const size_t from = text.find_first_not_of(" \t\r\f\v", i);
      if (from == std::string_view::npos) break;
      size_t to = text.find_first_of(" \t\r\f\v", from);
      if (to == std::string_view::npos) to = text.size();
      tokens.emplace_back(text.substr(from, to - from));
      i = to;
    }
    if (tokens.empty()) continue;
    if (tokens.size() == 6 && tokens[5] == "!") {
      breakpoints.push_back(n);
      tokens.pop_back();
    }
    if (tokens.size() != 5) {
      throw Refusal{"Zeile " + std::to_string(n) + ": erwartet werden fünf Teile \"Zustand Zeichen Schreibe " +
                    "Bewegung Folgezustand\" (und ein \"!\"), gefunden " + std::to_string(tokens.size())};
    }
    Pattern p{n, tokens[0], symbolToken(tokens[1], n, true), symbolToken(tokens[2], n, false), tokens[4]};
    const std::string& move = tokens[3];
    if (move == "l" || move == "L") {
      p.move = MOVE_LEFT;
    } else if (move == "r" || move == "R") {
      p.move = MOVE_RIGHT;
    } else if (move == "*") {
      p.move = MOVE_NONE;
    } else {
      throw Refusal{"Zeile " + std::to_string(n) + ": die Bewegung " + quoted(move) +
                    " kann tmsim nicht ausdrücken (nur l, r und *)"};
    }
    const std::string here = "Zeile " + std::to_string(n);
    if (p.from != WILD) machine.addState(p.from, here);
    if (p.to != WILD) machine.addState(p.to, here);
    if (p.read != WILD) machine.addSymbol(p.read, here);
    if (p.write != WILD) machine.addSymbol(p.write, here);
    if (p.from != WILD && stopsRun(p.from)) {
      haltRules.push_back(n);
      continue;
    }
    const auto [it, fresh] = patternOf.emplace(std::make_pair(p.from, p.read), patterns.size());
    if (!fresh) {
      throw Refusal{"Zeile " + std::to_string(patterns[it->second].line) + " und Zeile " + std::to_string(n) +
                    ": zwei Regeln für Zustand " + quoted(p.from) + " und Zeichen " + quoted(p.read) +
                    ": tmsim ist deterministisch"};
    }
    patterns.push_back(std::move(p));
  }
  machine.addSymbol(std::string(BLANK));
  machine.checkLimits();

  // The simulator's lookup order, for every state that does not stop.
  std::map<int, int> fromWildcard;
  std::vector<int> loops;
  const auto find = [&](const std::string& q, const std::string& s) -> const Pattern* {
    for (const auto& key :
         {std::make_pair(q, s), std::make_pair(q, std::string(WILD)), std::make_pair(std::string(WILD), s),
          std::make_pair(std::string(WILD), std::string(WILD))}) {
      if (const auto it = patternOf.find(key); it != patternOf.end()) return &patterns[it->second];
    }
    return nullptr;
  };
  for (const std::string& q : machine.states()) {
    if (stopsRun(q)) {
      machine.stopping.insert(q);
      continue;
    }
    for (const std::string& s : machine.symbols()) {
      const Pattern* p = find(q, s);
      if (p == nullptr) continue;
      ForeignRule r{"Zeile " + std::to_string(p->line), q,      s, p->write == WILD ? s : p->write,
                    p->to == WILD ? q : p->to,          p->move};
      if (p->from == WILD || p->read == WILD) ++fromWildcard[p->line];
      if (r.move == MOVE_NONE && r.to == q && r.write == s && (loops.empty() || loops.back() != p->line)) {
        loops.push_back(p->line);
      }
      machine.addRule(std::move(r));
    }
  }
  for (const auto& [line, count] : fromWildcard) {
    machine.report.push_back("Zeile " + std::to_string(line) + ": der Platzhalter * ergibt " + std::to_string(count) +
                             (count == 1 ? " Eintrag" : " Einträge"));
  }
  std::sort(loops.begin(), loops.end());
  loops.erase(std::unique(loops.begin(), loops.end()), loops.end());
  for (const int line : loops) {
    machine.report.push_back("Zeile " + std::to_string(line) +
                             ": bleibt im Zustand, schreibt das gelesene Zeichen und bewegt sich nicht; im anderen "
                             "Simulator liefe das endlos, in tmsim ist es die erfolgreiche Endlosschleife");
  }
  if (!haltRules.empty()) {
    machine.report.push_back("Regeln für haltende Zustände werden nie benutzt und entfallen (Zeilen " +
                             lineList(haltRules) + ")");
  }
  if (!comments.empty()) machine.report.push_back("Kommentare entfallen (Zeilen " + lineList(comments) + ")");
  if (!breakpoints.empty()) {
    machine.report.push_back("Haltepunkte \"!\" entfallen (Zeilen " + lineList(breakpoints) + ")");
  }
}

std::string writeRules(ExportPlan& plan) {
  std::string out = "; tmsim-Programm als Regelzeilen\n";
  if (!plan.input.empty()) {
    out += "; Eingabe: ";
    for (const uint8_t c : plan.input) out += plan.names[c];
    out += "\n";
    plan.report.push_back("Die Eingabe ab der Startposition steht als Kommentar in der zweiten Zeile");
  }
  size_t loops = 0;
  for (const ExportTransition& t : plan.transitions) {
    const char move = t.move == MOVE_LEFT ? 'l' : t.move == MOVE_RIGHT ? 'r' : '*';
    out += std::to_string(t.from) + " " + plan.names[t.read] + " " + plan.names[t.write] + " " + move + " " +
           (t.successLoop ? std::string("halt") : std::to_string(t.to)) + "\n";
    if (t.successLoop) ++loops;
  }
  if (loops > 0) {
    plan.report.push_back(std::to_string(loops) +
                          (loops == 1 ? " erfolgreiche Endlosschleife führt" : " erfolgreiche Endlosschleifen führen") +
                          " in den Zustand halt, der den Lauf anhält (dort "
                          "liefe \"q s s * q\" endlos); zurück in tmsim ist es ein Schritt mehr");
  }
  plan.report.push_back("Fehlende Einträge bleiben ohne Regel: der andere Simulator hält dort mit einem Fehler");
  return out;
}

}  // namespace tmsim::formats
