// Morphett's rule lines: "state read write move next", "*" as wildcard and as
// "unchanged", "_" the blank, states named halt... stop the run; a comment
// "$INITIAL_TAPE text" gives the input.
#include <algorithm>
#include <map>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

constexpr std::string_view WILD = "*";
constexpr std::string_view BLANK = "_";
constexpr std::string_view INITIAL_TAPE = "$INITIAL_TAPE";

// One rule line as written: "*" may still stand in from, read, write and to, and is resolved only
// in expand().
struct Pattern {
  int line = 0;
  std::string from, read, write, to;
  uint8_t move = MOVE_NONE;
};

// Only the first four letters count, in either case, so "halt", "HALT2" and "Halt-accept" stop the
// run and "hal" does not.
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

std::string here(int line) { return "Zeile " + std::to_string(line); }

// A symbol token: the blank, the wildcard, or exactly one character.
std::string symbolToken(const std::string& token, int line, bool isRead) {
  if (token == BLANK || token == WILD) return token;
  // A token longer than its first character is refused: "é" passes with 2 of 2 bytes, "ab" fails.
  if (codePointLength(token) != token.size()) {
    throw Refusal{here(line) + ": " + quoted(token) + " ist kein einzelnes Zeichen (" +
                  (isRead ? "gelesenes" : "geschriebenes") + " Zeichen)"};
  }
  return token;
}

uint8_t moveToken(const std::string& move, int line) {
  if (move == "l" || move == "L") return MOVE_LEFT;
  if (move == "r" || move == "R") return MOVE_RIGHT;
  if (move == "*") return MOVE_NONE;
  throw Refusal{here(line) + ": die Bewegung " + quoted(move) + " kann tmsim nicht ausdrücken (nur l, r und *)"};
}

// "\r" counts as a separator, so lines ending in CRLF do not leave it stuck to the last token.
std::vector<std::string> tokensOf(std::string_view text) {
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size();) {
    const size_t from = text.find_first_not_of(" \t\r\f\v", i);
    if (from == std::string_view::npos) break;
    size_t to = text.find_first_of(" \t\r\f\v", from);
    if (to == std::string_view::npos) to = text.size();
    tokens.emplace_back(text.substr(from, to - from));
    i = to;
  }
  return tokens;
}

// Takes the lines one by one, then expand() builds the rules and reportDropped() the messages, in
// that order: expansion needs all states and symbols, and the report needs the counts from the
// expansion.
class RulesReader {
 public:
  explicit RulesReader(ForeignMachine& machine) : m_(machine) {}
  void line(std::string_view text, int n);
  void expand();
  void reportDropped();

 private:
  void comment(std::string_view text, int n);
  void pattern(std::vector<std::string> tokens, int n);
  const Pattern* find(const std::string& q, const std::string& s) const;

  ForeignMachine& m_;
  std::vector<Pattern> patterns_;
  // Maps (state, read symbol) to an index in patterns_; a pointer would become invalid when the
  // vector grows.
  std::map<std::pair<std::string, std::string>, size_t> patternOf_;
  std::vector<int> comments_, breakpoints_, haltRules_, loops_;
  // Source line to number of rules made from it by wildcards; the map keeps the report in line
  // order.
  std::map<int, int> fromWildcard_;
  bool wildRead_ = false;
};

void RulesReader::line(std::string_view text, int n) {
  // The comment is split off first, so it is handled on rule lines too, and ";" can never be a
  // state or symbol.
  if (const size_t semi = text.find(';'); semi != std::string_view::npos) {
    comment(text.substr(semi + 1), n);
    text = text.substr(0, semi);
  }
  std::vector<std::string> tokens = tokensOf(text);
  if (tokens.empty()) return;
  // Only a sixth token "!" is a breakpoint; as the fifth token it is an ordinary state name.
  if (tokens.size() == 6 && tokens[5] == "!") {
    breakpoints_.push_back(n);
    tokens.pop_back();
  }
  if (tokens.size() != 5) {
    throw Refusal{here(n) + ": erwartet werden fünf Teile \"Zustand Zeichen Schreibe " +
                  "Bewegung Folgezustand\" (und ein \"!\"), gefunden " + std::to_string(tokens.size())};
  }
  pattern(std::move(tokens), n);
}

// The simulator takes the first "$INITIAL_TAPE" comment as the input; the
// spaces in it are blanks.
void RulesReader::comment(std::string_view text, int n) {
  const size_t at = text.find(INITIAL_TAPE);
  // Once an input is set, a further "$INITIAL_TAPE" is just another comment. Comments of pure
  // white space are not listed as dropped.
  if (at == std::string_view::npos || !m_.inputWhere.empty()) {
    if (text.find_first_not_of(" \t\r") != std::string_view::npos) comments_.push_back(n);
    return;
  }
  std::string_view tape = text.substr(at + INITIAL_TAPE.size());
  if (!tape.empty() && tape[0] == ':') tape.remove_prefix(1);
  // For a tape of nothing but spaces the search returns npos, and min() then removes the whole
  // text.
  tape.remove_prefix(std::min(tape.size(), tape.find_first_not_of(' ')));
  while (!tape.empty() && (tape.back() == ' ' || tape.back() == '\r' || tape.back() == '\t')) tape.remove_suffix(1);
  // Set even if the tape turns out empty, since inputWhere marks that the input has been found.
  m_.inputWhere = here(n);
  for (size_t i = 0; i < tape.size();) {
    const size_t len = codePointLength(tape.substr(i));
    if (len == 0) throw Refusal{here(n) + ": die Eingabe ist kein gültiges UTF-8"};
    // Checked before adding, so an input of exactly TAPE_CELLS characters still fits.
    if (m_.input.size() >= static_cast<size_t>(TAPE_CELLS)) {
      throw Refusal{here(n) + ": Die Eingabe hat mehr als " + std::to_string(TAPE_CELLS) + " Zeichen"};
    }
    const std::string s(tape.substr(i, len));
    // "1 0" becomes the three symbols "1", "_", "0".
    m_.input.push_back(s == " " ? std::string(BLANK) : s);
    // Input symbols join the alphabet even if no rule names them, so that "*" rules get entries
    // for them.
    m_.addSymbol(m_.input.back(), here(n));
    i += len;
  }
}

void RulesReader::pattern(std::vector<std::string> tokens, int n) {
  // The line has the move before the next state, while Pattern keeps it last; hence token 4 before
  // token 3.
  Pattern p{n,
            tokens[0],
            symbolToken(tokens[1], n, true),
            symbolToken(tokens[2], n, false),
            tokens[4],
            moveToken(tokens[3], n)};
  if (p.from != WILD) m_.addState(p.from, here(n));
  if (p.to != WILD) m_.addState(p.to, here(n));
  if (p.read != WILD) m_.addSymbol(p.read, here(n));
  if (p.write != WILD) m_.addSymbol(p.write, here(n));
  // Rules of a halting state never run, so they are listed and left out of patterns_. Their states
  // and symbols have already been registered above.
  if (p.from != WILD && stopsRun(p.from)) {
    haltRules_.push_back(n);
    return;
  }
  // The index stored is the one the pattern gets from push_back() at the end. "*" is a key of its
  // own here, so "0 *" and "0 1" may both exist and find() ranks them; only an equal pair is
  // refused.
  const auto [it, fresh] = patternOf_.emplace(std::make_pair(p.from, p.read), patterns_.size());
  if (!fresh) {
    throw Refusal{here(patterns_[it->second].line) + " und " + here(n) + ": zwei Regeln für Zustand " + quoted(p.from) +
                  " und Zeichen " + quoted(p.read) + ": tmsim ist deterministisch"};
  }
  // Only a wildcard read can match symbols that no line names; a wildcard state needs no extra
  // symbols.
  if (p.read == WILD) {
    wildRead_ = true;
    m_.wildcards.push_back(here(n));
  }
  patterns_.push_back(std::move(p));
}

// The simulator's lookup order.
const Pattern* RulesReader::find(const std::string& q, const std::string& s) const {
  // The state counts more than the symbol: with rules for ("0", "*") and ("*", "1"), state 0
  // reading 1 takes the first. The returned pointer is valid only while patterns_ does not change.
  for (const auto& key : {std::make_pair(q, s), std::make_pair(q, std::string(WILD)),
                          std::make_pair(std::string(WILD), s), std::make_pair(std::string(WILD), std::string(WILD))}) {
    if (const auto it = patternOf_.find(key); it != patternOf_.end()) return &patterns_[it->second];
  }
  return nullptr;
}

// Every state that does not stop, on every symbol.
void RulesReader::expand() {
  // The blank belongs to the alphabet even if no line mentions it, because "*" matches it too.
  m_.addSymbol(std::string(BLANK));
  if (wildRead_) m_.addExtraSymbols();
  m_.checkLimits();
  for (const std::string& q : m_.states()) {
    if (stopsRun(q)) {
      m_.stopping.insert(q);
      continue;
    }
    for (const std::string& s : m_.symbols()) {
      const Pattern* p = find(q, s);
      // No rule for this pair: the entry stays missing.
      if (p == nullptr) continue;
      // Resolves the remaining wildcards: "* 1 0 r *" for state A reading 1 becomes A, 1, write 0,
      // go to A, move right.
      ForeignRule r{here(p->line), q, s, p->write == WILD ? s : p->write, p->to == WILD ? q : p->to, p->move};
      if (p->from == WILD || p->read == WILD) ++fromWildcard_[p->line];
      // A wildcard rule can get here many times with the same line; reportDropped() removes the
      // repeats.
      if (r.move == MOVE_NONE && r.to == q && r.write == s) loops_.push_back(p->line);
      m_.addRule(std::move(r));
    }
  }
}

void RulesReader::reportDropped() {
  for (const auto& [line, count] : fromWildcard_) {
    m_.report.add(WILDCARDS_EXPANDED,
                  here(line) + ": " + std::to_string(count) + (count == 1 ? " Eintrag" : " Einträge"));
  }
  // unique() removes only neighbouring repeats, so the lines must be sorted first.
  std::sort(loops_.begin(), loops_.end());
  loops_.erase(std::unique(loops_.begin(), loops_.end()), loops_.end());
  if (!loops_.empty()) {
    m_.report.warn((loops_.size() == 1 ? "Zeile " : "Zeilen ") + lineList(loops_) +
                   ": bleibt im Zustand, schreibt das gelesene Zeichen und bewegt sich nicht; im anderen "
                   "Simulator liefe das endlos, in tmsim ist es die erfolgreiche Endlosschleife");
  }
  if (!haltRules_.empty()) {
    m_.report.add(DROPPED, "Regeln haltender Zustände, nie benutzt (Zeilen " + lineList(haltRules_) + ")");
  }
  if (!comments_.empty()) m_.report.add(DROPPED, "Kommentare (Zeilen " + lineList(comments_) + ")");
  if (!breakpoints_.empty()) m_.report.add(DROPPED, "Haltepunkte \"!\" (Zeilen " + lineList(breakpoints_) + ")");
  if (!m_.inputWhere.empty()) m_.report.note(m_.inputWhere + ": " + std::string(INITIAL_TAPE) + " ist die Eingabe");
}

}  // namespace

void readRules(std::string_view bytes, ForeignMachine& machine) {
  // The simulator starts in "0", which wildcards then cover, unless the user chose another.
  if (machine.start.empty()) {
    machine.start = "0";
    machine.addState("0");
  }
  machine.blank = std::string(BLANK);
  RulesReader reader(machine);
  int n = 0;
  // "<=" also passes on the piece after the last newline, even an empty one; at then becomes size
  // + 1 and the loop ends. Empty input is thus read as one empty line.
  for (size_t at = 0; at <= bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    reader.line(bytes.substr(at, end - at), ++n);
    at = end + 1;
  }
  reader.expand();
  reader.reportDropped();
}

namespace {

// The result is indexed by state number; states outside the plan keep an empty name. "halt" is
// reserved as the target of successful endless loops.
std::vector<std::string> ruleStateNames(const ExportPlan& plan) {
  std::vector<std::string> names(STATE_COUNT);
  std::set<std::string> taken{"halt"};
  for (const int q : plan.states) {
    // Rejects names that would not survive being read back: white space splits tokens, ";" starts
    // a comment and "*" is the wildcard. For state 0 each candidate is rejected, since the start
    // must be called "0".
    const auto fits = [&](const std::string& name) {
      // The simulator starts in "0"; a "halt…" name only for a state that halts.
      return q != 0 && name != WILD && name.find_first_of(" \t\r\n\f\v;") == std::string::npos &&
             (!stopsRun(name) || stopsEverywhere(plan, q));
    };
    names[static_cast<size_t>(q)] = stateName(plan, q, std::to_string(q), fits, taken);
  }
  return names;
}

}  // namespace

// Writes one line per transition. Apart from the first comment the order is free, since the reader
// looks rules up by state and symbol.
std::string writeRules(ExportPlan& plan) {
  std::string out = "; tmsim-Programm als Regelzeilen\n";
  if (!plan.input.empty()) {
    // Written as a comment, in the form that RulesReader::comment() reads back; it skips the space
    // after the keyword.
    out += "; " + std::string(INITIAL_TAPE) + " ";
    for (const uint8_t c : plan.input) out += plan.names[c];
    out += "\n";
    plan.report.note("Die Eingabe ab der Startposition steht als " + std::string(INITIAL_TAPE) +
                     " in der zweiten Zeile");
  }
  const std::vector<std::string> names = ruleStateNames(plan);
  size_t loops = 0;
  for (const ExportTransition& t : plan.transitions) {
    const char move = t.move == MOVE_LEFT ? 'l' : t.move == MOVE_RIGHT ? 'r' : '*';
    // A successful endless loop goes to halt instead of back to its own state, where the other
    // simulator would never stop.
    out += names[static_cast<size_t>(t.from)] + " " + plan.names[t.read] + " " + plan.names[t.write] + " " + move +
           " " + (t.successLoop ? std::string("halt") : names[static_cast<size_t>(t.to)]) + "\n";
    if (t.successLoop) ++loops;
  }
  if (loops > 0) {
    plan.report.warn(std::to_string(loops) +
                     (loops == 1 ? " erfolgreiche Endlosschleife führt" : " erfolgreiche Endlosschleifen führen") +
                     " in den Zustand halt, der den Lauf anhält (dort liefe \"q s s * q\" endlos); zurück in tmsim "
                     "ist es ein Schritt mehr");
  }
  plan.report.note("Fehlende Einträge bleiben ohne Regel: der andere Simulator hält dort mit einem Fehler");
  return out;
}

}  // namespace tmsim::formats
