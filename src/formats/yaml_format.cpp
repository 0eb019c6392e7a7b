// turingmachine.io's YAML: a table from state to symbol (or list of symbols) to
// an instruction L, R, {write: c, L: next} or a synonym's name.
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

// The parser's own words for the errors students make, in German; others
// keep the parser's text behind a German lead.
std::string yamlError(const std::string& msg) {
  // The keys are yaml-cpp's own message constants, so the table follows the library's wording
  // instead of copying it. A message that matches no row falls through to the last return, which
  // keeps the English text in brackets.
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
    // A prefix test, not equality: some parser messages carry details after the constant text,
    // such as the offending character after INVALID_ESCAPE, and must still find their row. The
    // first row that matches wins.
    if (msg.rfind(english, 0) == 0) return german;
  }
  return "ungültiges YAML (" + msg + ")";
}

// One parsed instruction before it is tied to a state or symbol. The two optionals stay empty
// until entries() fills them in, because the same synonym can serve several states and symbols and
// "keep" means something else at each use.
struct Instruction {
  std::optional<std::string> write;  // none: keeps the symbol
  std::optional<std::string> next;   // none: keeps the state
  uint8_t move = MOVE_RIGHT;
};

// The reader of one document; `offset_` counts the lines before it in the
// file, so that a "source code" document names the file's lines.
class YamlReader {
 public:
  // Keeps a view of the bytes and a reference to the machine, so both must outlive the reader.
  YamlReader(std::string_view bytes, ForeignMachine& m) : bytes_(bytes), m_(m) {}
  void document(const YAML::Node& doc, bool wrapped);
  std::string at(const YAML::Node& node) const {
    const YAML::Mark mark = node.Mark();
    return mark.line >= 0 ? "Zeile " + std::to_string(offset_ + mark.line + 1) : std::string("YAML");
  }
  [[noreturn]] void refuse(const YAML::Node& node, const std::string& what) const {
    throw Refusal{at(node) + ": " + what};
  }
  // Uses offset_ as it stands at the call, so the offset must already belong to the text whose
  // parsing threw.
  [[noreturn]] void syntax(const YAML::Exception& e) const {
    throw Refusal{"Zeile " + std::to_string(offset_ + e.mark.line + 1) + ": YAML-Fehler: " + yamlError(e.msg)};
  }

 private:
  bool unwrap(const YAML::Node& doc);
  std::string scalar(const YAML::Node& node, const std::string& what) const {
    if (!node.IsScalar()) refuse(node, what + " muss ein einzelner Wert sein");
    return node.Scalar();
  }
  // Accepts exactly one code point: the length of the first one has to cover the whole string. "ä"
  // has two bytes and a first code point of two, so it passes; "ab" has two bytes but a first code
  // point of one, so it is refused.
  std::string symbol(const YAML::Node& node, const std::string& what) const {
    const std::string s = scalar(node, what);
    if (s.empty() || codePointLength(s) != s.size())
      refuse(node, what + " " + quoted(s) + " ist kein einzelnes Zeichen");
    return s;
  }
  Instruction instruction(const YAML::Node& node, const std::map<std::string, Instruction>* synonyms) const;
  void input(const YAML::Node& node);
  void states(const YAML::Node& table);
  void entries(const std::string& state, const YAML::Node& entries, const std::map<std::string, Instruction>& synonyms);

  std::string_view bytes_;
  ForeignMachine& m_;
  int offset_ = 0;
};

// Reads either a bare word or a map. `synonyms` is null while the synonyms themselves are being
// read, so a synonym cannot be defined by another one.
Instruction YamlReader::instruction(const YAML::Node& node, const std::map<std::string, Instruction>* synonyms) const {
  Instruction ins;
  if (node.IsScalar()) {
    const std::string& s = node.Scalar();
    // Tested before the synonyms, so a synonym called L or R cannot change what these two words
    // mean.
    if (s == "L" || s == "R") {
      ins.move = s == "L" ? MOVE_LEFT : MOVE_RIGHT;
      return ins;
    }
    if (synonyms != nullptr) {
      if (const auto it = synonyms->find(s); it != synonyms->end()) return it->second;
    }
    refuse(node, "die Anweisung " + quoted(s) + " ist weder L noch R noch ein Synonym");
  }
  // Scalars have returned or thrown by now. What is refused here are lists and empty values.
  if (!node.IsMap()) refuse(node, "eine Anweisung ist L, R, ein Synonym oder {write: …, L: …}");
  // Counts the moves so that both wrong cases fail one test below: {write: 1} leaves 0, {L: a, R:
  // b} gives 2.
  int moves = 0;
  for (const auto& kv : node) {
    const std::string key = scalar(kv.first, "ein Schlüssel");
    if (key == "write") {
      ins.write = symbol(kv.second, "das geschriebene Zeichen");
    } else if (key == "L" || key == "R") {
      ++moves;
      ins.move = key == "L" ? MOVE_LEFT : MOVE_RIGHT;
      // A move key without a value, as in {write: 1, R: }, leaves `next` empty, and entries() then
      // stays in the current state.
      if (!kv.second.IsNull()) ins.next = scalar(kv.second, "der Folgezustand");
    } else {
      refuse(kv.first,
             "die Bewegung oder der Schlüssel " + quoted(key) + " kann tmsim nicht ausdrücken (nur write, L und R)");
    }
  }
  if (moves != 1) refuse(node, "eine Anweisung braucht genau eine Bewegung L oder R");
  return ins;
}

// turingmachine.io's own files: the machine is the text under "source code".
bool YamlReader::unwrap(const YAML::Node& doc) {
  // `doc` is const, so looking up a missing key yields an undefined node and does not add the key
  // to the document.
  const YAML::Node source = doc["source code"];
  // False sends document() on to read the same node as the machine itself.
  if (!source || !source.IsScalar()) return false;
  for (const auto& kv : doc) {
    const std::string key = kv.first.IsScalar() ? kv.first.Scalar() : "";
    if (key != "source code") m_.report.add(DROPPED, "der Schlüssel " + quoted(key));
  }
  // A block scalar's text starts on the line after its "|".
  const int before = offset_;
  // The mark's position is an index into the file's bytes. It is clamped because it can be
  // negative, and checked against the size before the byte there is read.
  const size_t pos = static_cast<size_t>(std::max(source.Mark().pos, 0));
  const char indicator = pos < bytes_.size() ? bytes_[pos] : ' ';
  offset_ += source.Mark().line + (indicator == '|' || indicator == '>' ? 1 : 0);
  YAML::Node inner;
  try {
    inner = YAML::Load(source.Scalar());
  } catch (const YAML::Exception& e) {
    syntax(e);
  }
  m_.report.note("Gelesen wird der Text unter \"source code\"");
  // `wrapped` stops a second unwrapping: a "source code" key inside the inner text is reported as
  // dropped like other unknown keys, so the nesting ends after one level.
  document(inner, true);
  // Not reached when document() throws. A YAML exception from the inner text therefore arrives in
  // readYaml with the inner offset still set, and its line is counted correctly.
  offset_ = before;
  return true;
}

// Counted before it is held: an input beyond the tape is refused at once.
void YamlReader::input(const YAML::Node& node) {
  // An input key without a value means an empty tape, not an error.
  if (node.IsNull()) return;
  const std::string text = scalar(node, "die Eingabe");
  // The input starts after `margin` empty cells, so only the rest of the tape is left for it.
  const size_t room = static_cast<size_t>(TAPE_CELLS - m_.margin);
  size_t count = 0;
  // First pass: counts code points, not bytes, and stores nothing. A length of 0 marks invalid
  // UTF-8 and has to end the loop, since `i` would no longer advance.
  for (size_t i = 0; i < text.size(); ++count) {
    const size_t n = codePointLength(std::string_view(text).substr(i));
    if (n == 0) refuse(node, "die Eingabe ist kein gültiges UTF-8");
    i += n;
  }
  m_.inputWhere = at(node);
  if (count > room) {
    throw Refusal{m_.inputWhere + ": Die Eingabe hat " + std::to_string(count) + " Zeichen; nach " +
                  std::to_string(m_.margin) + " leeren Zellen passen höchstens " + std::to_string(room) +
                  " auf das Band"};
  }
  // Second pass over text the first one has checked, so `n` is not 0 here. The cells are stored
  // one code point each, in tape order.
  for (size_t i = 0; i < text.size();) {
    const size_t n = codePointLength(std::string_view(text).substr(i));
    m_.input.push_back(text.substr(i, n));
    m_.addSymbol(m_.input.back(), m_.inputWhere);
    i += n;
  }
}

// Registers the names of all states before entries() reads a single instruction, so that an
// instruction may lead to a state further down in the table.
void YamlReader::states(const YAML::Node& table) {
  for (const auto& kv : table) {
    const std::string state = scalar(kv.first, "ein Zustand");
    if (m_.hasState(state)) refuse(kv.first, "der Zustand " + quoted(state) + " steht zweimal in table");
    m_.addState(state, at(kv.first));
  }
}

void YamlReader::entries(const std::string& state, const YAML::Node& entries,
                         const std::map<std::string, Instruction>& synonyms) {
  // A state with nothing under it, either null or {}, is one where the machine halts. It goes into
  // `stopping` and gets no rules.
  if (entries.IsNull() || (entries.IsMap() && entries.size() == 0)) {
    m_.stopping.insert(state);
    return;
  }
  if (!entries.IsMap()) refuse(entries, "der Zustand " + quoted(state) + " braucht eine Zuordnung von Zeichen");
  for (const auto& e : entries) {
    // A list as key is shorthand: [0, 1]: R becomes two rules, one for each symbol, sharing one
    // instruction.
    std::vector<std::string> read;
    if (e.first.IsSequence()) {
      for (const auto& s : e.first) read.push_back(symbol(s, "ein gelesenes Zeichen"));
    } else {
      read.push_back(symbol(e.first, "das gelesene Zeichen"));
    }
    const Instruction ins = instruction(e.second, &synonyms);
    const std::string next = ins.next.value_or(state);
    // Checked here and not in instruction(), because synonyms may be read before the table is
    // known. The error then names the line that uses the synonym.
    if (!m_.hasState(next)) refuse(e.second, "der Folgezustand " + quoted(next) + " steht nicht in table");
    for (const std::string& s : read) {
      m_.addSymbol(s, at(e.first));
      if (ins.write) m_.addSymbol(*ins.write, at(e.second));
      // Without `write` the rule writes back the symbol it read, filled in per symbol: [0, 1]: R
      // gives 0 to 0 and 1 to 1.
      m_.addRule(ForeignRule{at(e.second), state, s, ins.write.value_or(s), next, ins.move});
    }
    // Checked after each entry and not once at the end, so a table that is too large is noticed
    // while it is still being read.
    m_.checkLimits();
  }
}

void YamlReader::document(const YAML::Node& doc, bool wrapped) {
  if (!doc.IsMap()) throw Refusal{"YAML: das Dokument ist keine Zuordnung mit table, blank und start state"};
  // A wrapped document is read completely by the nested call, so nothing is left to do here.
  if (!wrapped && unwrap(doc)) return;
  std::map<std::string, Instruction> synonyms;
  YAML::Node table, blank, start;
  // The keys may come in any order. table, blank and start state are therefore only remembered,
  // and used after the loop once all synonyms are known; input and synonyms depend on no other key
  // and are read at once.
  for (const auto& kv : doc) {
    const std::string key = scalar(kv.first, "ein Schlüssel");
    if (key == "table") {
      table = kv.second;
    } else if (key == "blank") {
      blank = kv.second;
    } else if (key == "start state") {
      start = kv.second;
    } else if (key == "input") {
      input(kv.second);
    } else if (key == "synonyms") {
      if (!kv.second.IsMap()) refuse(kv.second, "synonyms muss eine Zuordnung sein");
      for (const auto& syn : kv.second) synonyms[scalar(syn.first, "ein Synonym")] = instruction(syn.second, nullptr);
    } else {
      m_.report.add(DROPPED, "der Schlüssel " + quoted(key));
    }
  }
  // A node that was never assigned reports itself as null, so the test covers both a missing key
  // and one without a value.
  if (!blank || blank.IsNull()) throw Refusal{"YAML: blank fehlt"};
  if (!start || start.IsNull()) throw Refusal{"YAML: start state fehlt"};
  if (!table || !table.IsMap()) throw Refusal{"YAML: table fehlt oder ist keine Zuordnung"};
  m_.blank = symbol(blank, "blank");
  // A start state already set in the machine takes precedence over the file's. It still has to be
  // in the table, and the file still needs its own "start state".
  if (m_.start.empty()) m_.start = scalar(start, "start state");
  states(table);
  if (!m_.hasState(m_.start)) refuse(start, "der Startzustand " + quoted(m_.start) + " steht nicht in table");
  m_.addSymbol(m_.blank);
  // Scalar() needs no check here: states() has already refused keys that are not scalars.
  for (const auto& kv : table) entries(kv.first.Scalar(), kv.second, synonyms);
  m_.missingNote = " (wo der andere Simulator einfach anhält)";
}

}  // namespace

namespace {

// No input that fits the tape is written longer than this, escapes and all.
constexpr size_t MAX_INPUT_BYTES = 64 * 1024;

// The one-line scalar after "input:", without its quotes' contents looked at
// more than to find where it ends.
size_t inputLength(std::string_view value) {
  // find_first_not_of gives npos for a value of blanks alone; the minimum turns that into the
  // whole length, which leaves an empty value.
  value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
  if (value.empty()) return 0;
  if (value[0] == '\'' || value[0] == '"') {
    for (size_t i = 1; i < value.size(); ++i) {
      if (value[0] == '"' && value[i] == '\\') {
        ++i;
      } else if (value[i] == value[0] && (value[0] == '"' || i + 1 == value.size() || value[i + 1] != '\'')) {
        return i + 1;
      } else if (value[i] == '\'') {
        ++i;
      }
    }
    // No closing quote on this line: the whole rest counts.
    return value.size();
  }
  // A plain scalar ends where a blank and # begin a comment, so a long comment does not count as
  // input: "1011 # note" gives 4.
  const size_t comment = value.find(" #");
  return comment == std::string_view::npos ? value.size() : comment;
}

// Before the parser holds it: an input line no tape holds is refused at once.
void checkInputLine(std::string_view line, int number) {
  // A line within the limit cannot hold a value beyond it, so the scan is spared for nearly all
  // files. An indented input, as in a "source code" block, does not start with "input:" and is
  // left to YamlReader::input.
  if (line.rfind("input:", 0) != 0 || line.size() <= MAX_INPUT_BYTES) return;
  if (inputLength(line.substr(6)) > MAX_INPUT_BYTES) {
    throw Refusal{"Zeile " + std::to_string(number) + ": Die Eingabe ist länger als " +
                  std::to_string(MAX_INPUT_BYTES / 1024) + " KB; höchstens " + std::to_string(TAPE_CELLS) +
                  " Zeichen passen auf das Band"};
  }
}

}  // namespace

// Scans the raw lines first, then parses, then fills the machine. Errors of the parser leave as a
// Refusal with a German text and a line.
void readYaml(std::string_view bytes, ForeignMachine& machine) {
  // The parser passes comments over; whole comment lines at least are named.
  std::string comments;
  int line = 1;
  for (size_t at = 0; at < bytes.size(); ++line) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const size_t first = bytes.find_first_not_of(" \t", at);
    // On a blank line the search stops at the newline itself, so `first` equals `end` and a # on
    // the next line is not counted twice.
    if (first < end && bytes[first] == '#') comments += (comments.empty() ? "" : ", ") + std::to_string(line);
    checkInputLine(bytes.substr(at, end - at), line);
    at = end + 1;
  }
  if (!comments.empty()) machine.report.add(DROPPED, "Kommentare (Zeilen " + comments + ")");
  YamlReader reader(bytes, machine);
  YAML::Node doc;
  try {
    doc = YAML::Load(std::string(bytes));
  } catch (const YAML::DeepRecursion& e) {
    throw Refusal{"Zeile " + std::to_string(e.mark.line + 1) + ": YAML-Fehler: zu tief verschachtelt"};
  } catch (const YAML::Exception& e) {
    reader.syntax(e);
  }
  // Working with the nodes can throw as well, not just parsing; reader.syntax then adds the offset
  // of the document being read at that moment.
  try {
    reader.document(doc, false);
  } catch (const YAML::Exception& e) {
    reader.syntax(e);
  }
}

namespace {

// The names the writer uses. `states` is indexed by state number, with entries left empty for
// states outside the plan.
struct YamlNames {
  std::vector<std::string> states = std::vector<std::string>(STATE_COUNT);
  std::vector<std::string> helpers;  // targets of a stay move, in order
  std::string halt = "halt";
};

YamlNames yamlNames(const ExportPlan& plan) {
  YamlNames n;
  // "halt" counts as taken from the start and `fits` turns down names beginning with "zu-", which
  // keeps the states' names apart from the added halt state and the helpers.
  std::set<std::string> taken{n.halt};
  const auto fits = [](const std::string& name) { return name.rfind("zu-", 0) != 0; };
  for (const int q : plan.states) {
    n.states[static_cast<size_t>(q)] = stateName(plan, q, "q" + std::to_string(q), fits, taken);
  }
  for (const ExportTransition& t : plan.transitions) {
    if (t.move != MOVE_NONE) continue;
    const std::string target = t.successLoop ? n.halt : n.states[static_cast<size_t>(t.to)];
    // One helper per target, however many entries lead there: stays from q1 and q2 into q3 share
    // zu-q3. The search keeps the order of first use.
    if (std::find(n.helpers.begin(), n.helpers.end(), target) == n.helpers.end()) n.helpers.push_back(target);
  }
  return n;
}

std::string helper(const std::string& target) { return "zu-" + target; }

// Writes one state's entries. The symbols are in single quotes so that 0, 1 or a blank are read as
// text.
void emitState(const ExportPlan& plan, const YamlNames& n, const std::vector<const ExportTransition*>& ts,
               YAML::Emitter& out) {
  const auto sym = [&](uint8_t c) { return plan.names[c]; };
  out << YAML::BeginMap;
  for (const ExportTransition* t : ts) {
    out << YAML::Key << YAML::SingleQuoted << sym(t->read) << YAML::Value << YAML::Flow << YAML::BeginMap;
    // Left out when the symbol stays the same; the reader fills it in again from the symbol read.
    if (t->write != t->read) out << YAML::Key << "write" << YAML::Value << YAML::SingleQuoted << sym(t->write);
    if (t->move == MOVE_NONE) {
      // The format has no stay move, so the head goes right into a helper that brings it back.
      // Reading 0, writing 1 and staying on the way to q3 becomes '0': {write: '1', R: zu-q3}.
      out << YAML::Key << "R" << YAML::Value << helper(t->successLoop ? n.halt : n.states[static_cast<size_t>(t->to)]);
    } else {
      out << YAML::Key << (t->move == MOVE_LEFT ? "L" : "R") << YAML::Value << n.states[static_cast<size_t>(t->to)];
    }
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
}

std::string plainYaml(const ExportPlan& plan, const YamlNames& n, bool loops) {
  // Holds pointers into plan.transitions, which is const here and does not move while they are in
  // use.
  std::map<int, std::vector<const ExportTransition*>> byState;
  for (const ExportTransition& t : plan.transitions) byState[t.from].push_back(&t);
  YAML::Emitter out;
  out << YAML::BeginMap;
  std::string input;
  for (const uint8_t c : plan.input) input += plan.names[c];
  out << YAML::Key << "input" << YAML::Value << YAML::SingleQuoted << input;
  // The first of the plan's symbols is taken as the blank, and state 0 as the start state.
  out << YAML::Key << "blank" << YAML::Value << YAML::SingleQuoted << plan.names[plan.symbols.front()];
  out << YAML::Key << "start state" << YAML::Value << n.states[0];
  out << YAML::Key << "table" << YAML::Value << YAML::BeginMap;
  for (const int q : plan.states) {
    out << YAML::Key << n.states[static_cast<size_t>(q)] << YAML::Value;
    // A state without transitions is still written, as null: instructions may lead there, and
    // their target has to be in the table.
    if (byState.count(q)) {
      emitState(plan, n, byState[q], out);
    } else {
      out << YAML::Null;
    }
  }
  for (const std::string& target : n.helpers) {
    out << YAML::Key << helper(target) << YAML::Value << YAML::BeginMap;
    // The cell to the right may hold any of the plan's symbols, so the helper needs an entry for
    // each; without one the run would halt in the helper. The entries write nothing and leave that
    // cell as it was.
    for (const uint8_t c : plan.symbols) {
      out << YAML::Key << YAML::SingleQuoted << plan.names[c] << YAML::Value << YAML::Flow << YAML::BeginMap
          << YAML::Key << "L" << YAML::Value << target << YAML::EndMap;
    }
    out << YAML::EndMap;
  }
  // Added just when a success loop leads to it through zu-halt; otherwise nothing would refer to
  // it.
  if (loops) out << YAML::Key << n.halt << YAML::Value << YAML::Null;
  out << YAML::EndMap << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// What turingmachine.io's Download writes and its Import reads.
std::string documentYaml(const std::string& title, const std::string& plain) {
  YAML::Emitter out;
  out << YAML::BeginMap << YAML::Key << "name" << YAML::Value << (title.empty() ? "tmsim" : title);
  // A literal block keeps the machine's line breaks, so unwrap() gets back the text that plainYaml
  // produced.
  out << YAML::Key << "source code" << YAML::Value << YAML::Literal << plain << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// Warnings tell where a run will differ from the one in tmsim, notes what was merely written
// another way. Both counts come from writeYaml.
void reportYaml(ExportPlan& plan, size_t stays, size_t loops) {
  Report& r = plan.report;
  if (!plan.input.empty()) r.note("Das Band ab der Startposition wird zu input");
  if (stays > 0) {
    r.warn(std::to_string(stays) + (stays == 1 ? " Eintrag ohne Bewegung wird" : " Einträge ohne Bewegung werden") +
           " zu einem Schritt nach rechts und einem nach links über einen Hilfszustand zu-…: ein Lauf braucht dort "
           "einen Schritt mehr (und endet an Zelle 1000, zurück in tmsim, mit dem Bandende)");
  }
  if (loops > 0) {
    r.warn(std::to_string(loops) +
           (loops == 1 ? " erfolgreiche Endlosschleife führt" : " erfolgreiche Endlosschleifen führen") +
           " über zu-halt in den leeren Zustand halt, in dem der andere Simulator anhält: er zählt einen "
           "Schritt mehr, zurück in tmsim sind es zwei (an Zelle 1000 endet der Lauf dort mit dem Bandende)");
  }
  for (const int q : plan.withoutEntry) {
    r.warn("Zustand " + std::to_string(q) +
           " hat keinen Eintrag: in YAML ein leerer Zustand, der anhält; zurück in tmsim endet der Lauf dort "
           "erfolgreich statt mit dem fehlenden Eintrag");
  }
  r.note("Fehlende Einträge bleiben ohne Anweisung: der andere Simulator hält dort an, ohne Fehler");
  if (!plan.plain)
    r.note("Geschrieben in der Form von turingmachine.io (source code: |); --plain schreibt nur die Maschine");
}

}  // namespace

std::string writeYaml(ExportPlan& plan) {
  const YamlNames names = yamlNames(plan);
  size_t stays = 0, loops = 0;
  for (const ExportTransition& t : plan.transitions) {
    // Entries without a move fall into two groups: success loops, which end in halt, and real
    // stays. Three such entries with one success loop give stays 2 and loops 1.
    if (t.move == MOVE_NONE) ++(t.successLoop ? loops : stays);
  }
  const std::string plain = plainYaml(plan, names, loops > 0);
  reportYaml(plan, stays, loops);
  return plan.plain ? plain : documentYaml(plan.title, plain);
}

}  // namespace tmsim::formats
