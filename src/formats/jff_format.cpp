// JFLAP's .jff: <structure><type>turing</type><automaton> with states (or
// JFLAP 7's blocks) and transitions whose read "~" is any symbol and "!x" any
// but x; JFLAP 8 nests <structure type="…"> elements instead. A final state
// accepts as soon as a run enters it.
#include <pugixml.hpp>

#include <cmath>
#include <map>
#include <sstream>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

// A missing child and an empty element both come back as "", because null pugixml nodes answer
// with empty strings. In <read> and <write> that value is the blank; where a value is required,
// the caller has to test for "".
std::string text(const pugi::xml_node& node, const char* child) { return node.child(child).child_value(); }

std::string xmlError(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_unrecognized_tag: return "ein Tag ist nicht zu lesen";
    case pugi::status_bad_pi: return "eine Verarbeitungsanweisung <?…?> ist fehlerhaft";
    case pugi::status_bad_comment: return "ein Kommentar <!--…--> ist fehlerhaft";
    case pugi::status_bad_cdata: return "ein CDATA-Abschnitt ist fehlerhaft";
    case pugi::status_bad_doctype: return "die DOCTYPE-Angabe ist fehlerhaft";
    case pugi::status_bad_pcdata: return "ein Text ist fehlerhaft";
    case pugi::status_bad_start_element: return "ein öffnendes Tag ist fehlerhaft";
    case pugi::status_bad_attribute: return "ein Attribut ist fehlerhaft";
    case pugi::status_bad_end_element: return "ein schließendes Tag ist fehlerhaft";
    case pugi::status_end_element_mismatch: return "ein schließendes Tag passt nicht zum öffnenden (oder fehlt)";
    case pugi::status_no_document_element: return "kein Element im Dokument";
    case pugi::status_out_of_memory: return "zu wenig Speicher";
    default: return "ungültiges XML";
  }
}

// Holds one transition with its symbols as the file gives them: "" is the blank, and "~" or "!x"
// stay unresolved until expand() has the complete alphabet. where is the prefix for error messages
// and report entries.
struct Transition {
  std::string where, from, read, write, to;
  uint8_t move = MOVE_NONE;
};

// Only the exact capitals pass. An absent <move> arrives as "" and is refused, not taken as
// standing still.
uint8_t moveOf(const std::string& move, const std::string& where) {
  if (move != "L" && move != "R" && move != "S") {
    throw Refusal{where + ": die Bewegung " + quoted(move) + " kann tmsim nicht ausdrücken (nur L, R und S)"};
  }
  return move == "L" ? MOVE_LEFT : move == "R" ? MOVE_RIGHT : MOVE_NONE;
}

// True for one character of whatever byte length: "é" is 2 of 2 bytes and passes, "ab" is 1 of 2
// and fails. "" is excluded because callers treat the blank as a case of its own.
bool one(const std::string& s) { return !s.empty() && codePointLength(s) == s.size(); }
// The size test keeps a lone "!" an ordinary symbol.
bool wild(const std::string& read) { return read == "~" || (read.size() > 1 && read[0] == '!'); }

class JffReader {
 public:
  // The line index is built from these bytes, so read() must get the same ones, or the parser's
  // offsets would map to wrong line numbers.
  JffReader(std::string_view bytes, ForeignMachine& m) : lines_(bytes), m_(m) {}
  void read(std::string_view bytes);

 private:
  std::string where(const pugi::xml_node& n) const {
    return "<" + std::string(n.name()) + "> in Zeile " +
           std::to_string(lines_.lineOf(static_cast<size_t>(std::max<ptrdiff_t>(n.offset_debug(), 0))));
  }
  pugi::xml_node automaton(const pugi::xml_node& structure);
  void state(const pugi::xml_node& s, const pugi::xml_node& automaton);
  void states(const pugi::xml_node& automaton);
  Transition transition(const pugi::xml_node& t, size_t number) const;
  void readSymbols(const Transition& t);
  void expand(const std::vector<Transition>& transitions);
  void reportDropped(pugi::xml_document& doc);
  void readVersion8(const pugi::xml_node& root);

  LineIndex lines_;
  ForeignMachine& m_;
  // Tallies for the report: state() counts the first three, readSymbols() the "~" and "!x" reads.
  size_t coordinates_ = 0, names_ = 0, tags_ = 0, any_ = 0, except_ = 0;
  // Places of transitions that leave an accepting state, filled by expand() unless
  // acceptingKeepsRules is set.
  std::vector<std::string> fromFinal_;
};

// Checks that the file is a one-tape Turing machine and returns the node whose children are the
// states and transitions.
pugi::xml_node JffReader::automaton(const pugi::xml_node& structure) {
  const std::string type = text(structure, "type");
  // JFLAP 7 calls every machine of its building-block editor "turingbb", blocks or not.
  if (type != "turing" && type != "turingbb") throw Refusal{"<type>: " + quoted(type) + " ist keine Turingmaschine"};
  // The note can claim "without blocks" this early because state() later refuses a block that has
  // content, which ends the whole read.
  if (type == "turingbb") m_.report.note("<type>turingbb</type> ohne Bausteine: gelesen als turing");
  pugi::xml_node automaton = structure.child("automaton");
  // Some files put the states directly under <structure>; then both entries of the loop below are
  // the same node, which does no harm.
  if (!automaton) automaton = structure;
  for (const pugi::xml_node& n : {structure.child("tapes"), automaton.child("tapes")}) {
    // An absent <tapes> counts as one tape, but a present one must read exactly "1".
    if (n && std::string(n.child_value()) != "1") {
      throw Refusal{where(n) + ": " + n.child_value() + " Bänder; tmsim hat eines"};
    }
  }
  return automaton;
}

// Registers one <state> or <block>. An id must be present and new, since transitions refer to
// states by id alone.
void JffReader::state(const pugi::xml_node& s, const pugi::xml_node& automaton) {
  const std::string id = s.attribute("id").value();
  if (id.empty()) throw Refusal{where(s) + ": das Attribut id fehlt"};
  if (m_.hasState(id)) throw Refusal{where(s) + ": die id " + quoted(id) + " steht zweimal"};
  if (std::string_view(s.name()) == "block") {
    const std::string tag = text(s, "tag");
    // The <tag> text is the name of an element under the automaton that holds the block's inner
    // machine. With no tag there is nothing to look up, so a null node stands in.
    const pugi::xml_node machine = tag.empty() ? pugi::xml_node() : automaton.child(tag.c_str());
    // Only a block with content is refused. With <tag>Machine0</tag> and an empty <Machine0/>,
    // first_child() is null, so the block is read as a plain state and just its tag is counted as
    // dropped.
    if (s.child("structure") || s.child("automaton") || (machine && machine.first_child())) {
      throw Refusal{where(s) + ": der Baustein " + quoted(s.attribute("name").value()) +
                    " ist eine Maschine für sich; tmsim kennt keine Bausteine"};
    }
    if (!tag.empty()) ++tags_;
  }
  m_.addState(id, where(s));
  const std::string name = s.attribute("name").value();
  // Each state gets a label, but only a non-empty name goes into names.
  m_.labels[id] = name.empty() ? "ohne Namen (id " + id + ")" : quoted(name) + " (id " + id + ")";
  if (!name.empty()) {
    m_.names[id] = name;
    ++names_;
  }
  if (s.child("x") || s.child("y")) ++coordinates_;
  if (s.child("final")) m_.accepting.insert(id);
}

// Looks at direct children only and passes over everything that is neither a state nor a block. It
// must run before transition(), which checks its end points against the registered states.
void JffReader::states(const pugi::xml_node& automaton) {
  std::vector<std::string> initial;
  for (const pugi::xml_node& s : automaton.children()) {
    const std::string_view kind = s.name();
    if (kind != "state" && kind != "block") continue;
    state(s, automaton);
    if (s.child("initial")) initial.push_back(s.attribute("id").value());
  }
  // The file has to mark exactly one initial state even if a start is already set.
  if (initial.empty()) throw Refusal{"<automaton>: kein Zustand ist <initial/>"};
  if (initial.size() > 1) {
    throw Refusal{"<automaton>: " + std::to_string(initial.size()) +
                  " Zustände sind <initial/>; tmsim hat einen Start"};
  }
  // A start that was set before reading wins over the one in the file.
  if (m_.start.empty()) m_.start = initial.front();
}

// Reads and checks one transition without touching the alphabet; number counts from 1 in file
// order.
Transition JffReader::transition(const pugi::xml_node& t, size_t number) const {
  Transition tr{"<transition> Nr. " + std::to_string(number) + where(t).substr(12), text(t, "from"), text(t, "read"),
                text(t, "write"), text(t, "to")};
  // Multi-tape files mark these elements with a tape attribute. No attribute or tape="1" passes,
  // tape="2" is refused.
  for (const char* part : {"read", "write", "move"}) {
    const pugi::xml_attribute tape = t.child(part).attribute("tape");
    if (tape && std::string(tape.value()) != "1") throw Refusal{tr.where + ": ein zweites Band; tmsim hat eines"};
  }
  // Also catches an absent <from> or <to>: it reads as "", and state() accepts no empty id.
  if (!m_.hasState(tr.from) || !m_.hasState(tr.to)) throw Refusal{tr.where + ": <from> oder <to> nennt keinen Zustand"};
  tr.move = moveOf(text(t, "move"), tr.where);
  // A list such as "a,b}w" binds a variable. The size test lets a single "," or "}" through as an
  // ordinary symbol.
  if (tr.read.size() > 1 && (tr.read.find('}') != std::string::npos || tr.read.find(',') != std::string::npos)) {
    throw Refusal{tr.where + ": " + quoted(tr.read) + " ist eine Variable; tmsim kennt keine Variablen"};
  }
  return tr;
}

// Puts the symbols of one transition into the alphabet and refuses reads or writes longer than one
// character. It has to run for all transitions before expand(), because a wildcard must also match
// symbols that first appear further down.
void JffReader::readSymbols(const Transition& tr) {
  // Tested first because "~" is a single character and would otherwise be registered as a symbol
  // by the one() branch.
  if (tr.read == "~") {
    ++any_;
    m_.wildcards.push_back(tr.where);
  } else if (tr.read.size() > 1 && tr.read[0] == '!' && one(tr.read.substr(1))) {
    ++except_;
    m_.wildcards.push_back(tr.where);
    // x joins the alphabet although this transition skips it; otherwise a "~" elsewhere might get
    // no entry for x.
    m_.addSymbol(tr.read.substr(1), tr.where);
  } else if (tr.read.empty() || one(tr.read)) {
    m_.addSymbol(tr.read, tr.where);
  } else {
    throw Refusal{tr.where + ": <read> " + quoted(tr.read) + " ist kein einzelnes Zeichen"};
  }
  // An empty write is the blank and passes.
  if (!tr.write.empty() && !one(tr.write)) {
    throw Refusal{tr.where + ": <write> " + quoted(tr.write) + " ist kein einzelnes Zeichen"};
  }
  // A written "~" means "leave the symbol as it is" and so adds nothing to the alphabet.
  if (tr.write != "~") m_.addSymbol(tr.write, tr.where);
}

// Turns each transition into one rule per symbol it matches, then reports wildcards, endless loops
// and transitions out of accepting states.
void JffReader::expand(const std::vector<Transition>& transitions) {
  // Comes before the limit check and the loop, so that symbols added here are counted and matched
  // as well.
  if (any_ + except_ > 0) m_.addExtraSymbols();
  m_.checkLimits();
  size_t expanded = 0;
  std::vector<std::string> loops;
  for (const Transition& t : transitions) {
    bool loop = false;
    for (const std::string& s : m_.symbols()) {
      // With the alphabet "", "a", "b", a read "~" gives three rules and "!a" gives two, for the
      // blank and "b". "~" needs its own case: its substr(1) is "", so the "!x" comparison would
      // leave out the blank.
      const bool matches = t.read == "~" ? true : wild(t.read) ? s != t.read.substr(1) : s == t.read;
      if (!matches) continue;
      // Here a written "~" becomes the symbol just read, so one transition can yield rules with
      // different writes.
      const std::string write = t.write == "~" ? s : t.write;
      // One matching symbol is enough to mark the transition. Reading "~", writing "a" and staying
      // in place in the same state loops only on "a", yet it is listed.
      loop = loop || (t.move == MOVE_NONE && t.to == t.from && write == s);
      m_.addRule(ForeignRule{t.where, t.from, s, write, t.to, t.move});
      if (wild(t.read)) ++expanded;
    }
    // In JFLAP the run has already ended in an accepting state, so such a transition is listed as
    // dropped and not also as an endless loop. Its rules have still been passed to addRule()
    // above.
    if (m_.accepting.count(t.from) && !m_.acceptingKeepsRules) {
      fromFinal_.push_back(t.where);
    } else if (loop) {
      loops.push_back(t.where);
    }
  }
  // One "~" and one "!a" over "", "a", "b" are reported as 3 + 2 = 5 entries.
  if (any_ + except_ > 0) {
    m_.report.add(WILDCARDS_EXPANDED, "\"~\": " + std::to_string(any_) + ", \"!x\": " + std::to_string(except_) +
                                          "; sie ergeben " + std::to_string(expanded) +
                                          (expanded == 1 ? " Eintrag" : " Einträge"));
  }
  if (!loops.empty()) {
    m_.report.warn(firstFew(loops) +
                   ": bleibt im Zustand, schreibt das gelesene Zeichen und bewegt sich nicht; im anderen "
                   "Simulator liefe das endlos, in tmsim ist es die erfolgreiche Endlosschleife");
  }
  if (!fromFinal_.empty() && !m_.acceptingKeepsRules) {
    m_.report.warn(std::to_string(fromFinal_.size()) + " Übergänge aus Endzuständen entfallen (" +
                   firstFew(fromFinal_) + "): JFLAP nimmt an, bevor es sie nähme");
  }
}

// Tells the user what the target format cannot hold. It runs after the states are read, since the
// counters are filled there, and a count of zero produces no line.
void JffReader::reportDropped(pugi::xml_document& doc) {
  // Visits every node below the document, so notes and labels are counted at any depth. Returning
  // false from for_each would end the walk early.
  struct Dropped : pugi::xml_tree_walker {
    size_t comments = 0, notes = 0, labels = 0;
    bool for_each(pugi::xml_node& n) override {
      comments += n.type() == pugi::node_comment;
      notes += std::string_view(n.name()) == "note";
      labels += std::string_view(n.name()) == "label";
      return true;
    }
  } dropped;
  doc.traverse(dropped);
  if (names_ > 0)
    m_.report.add(DROPPED, "die Namen von " + std::to_string(names_) + " Zuständen (tmsim numeriert sie)");
  if (coordinates_ > 0) m_.report.add(DROPPED, "die Koordinaten von " + std::to_string(coordinates_) + " Zuständen");
  if (dropped.comments > 0) m_.report.add(DROPPED, "XML-Kommentare (" + std::to_string(dropped.comments) + ")");
  if (dropped.notes > 0) m_.report.add(DROPPED, "Notizen <note> (" + std::to_string(dropped.notes) + ")");
  if (dropped.labels > 0) m_.report.add(DROPPED, "Beschriftungen <label> (" + std::to_string(dropped.labels) + ")");
  if (tags_ > 0) m_.report.add(DROPPED, "die Bausteinnamen <tag> von " + std::to_string(tags_) + " Blöcken");
  // Set here because both file layouts pass through this method.
  m_.missingNote = " (wo der andere Simulator ablehnt)";
}

// Parses the XML, picks the layout and fills m_. The order is fixed: states first, then the
// symbols of all transitions, then the expansion, and the dropped items last.
void JffReader::read(std::string_view bytes) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments);
  if (!parsed) {
    throw Refusal{"Zeile " + std::to_string(lines_.lineOf(static_cast<size_t>(std::max<ptrdiff_t>(parsed.offset, 0)))) +
                  ": XML-Fehler: " + xmlError(parsed.status)};
  }
  const pugi::xml_node structure = doc.child("structure");
  if (!structure) throw Refusal{"XML: kein <structure>-Element, keine JFLAP-Datei"};
  // In JFLAP 8 the type is an attribute; the other layout has it as a child element, which
  // automaton() checks.
  if (structure.attribute("type")) {
    readVersion8(structure);
  } else {
    const pugi::xml_node a = automaton(structure);
    states(a);
    // The blank is "", just as text() returns an empty <read/>. It is registered before any
    // transition so that wildcards match it even if no transition names it.
    m_.blank = "";
    m_.addSymbol(m_.blank);
    std::vector<Transition> transitions;
    for (const pugi::xml_node& t : a.children("transition")) {
      transitions.push_back(transition(t, transitions.size() + 1));
      readSymbols(transitions.back());
    }
    expand(transitions);
  }
  reportDropped(doc);
}

// JFLAP 8: <structure type="turing"> somewhere inside, holding
// <structure type="state_set">, "start_state", "final_states" and
// "transition_set"; a state is <state><name/><id/></state>.
pugi::xml_node typed(const pugi::xml_node& root, const char* type) {
  // Searches depth first below root, without testing root itself, and returns the first match or a
  // null node.
  return root.find_node([&](const pugi::xml_node& n) {
    return std::string_view(n.name()) == "structure" && std::string_view(n.attribute("type").value()) == type;
  });
}

// Accepts the id in three shapes: <state><id> inside n, <id> directly in n, or the plain text of
// n. A null node gives "".
std::string idOf(const pugi::xml_node& n) {
  const std::string id = text(n.child("state") ? n.child("state") : n, "id");
  return id.empty() ? std::string(n.child_value()) : id;
}

// Does for JFLAP 8 what automaton(), states() and transition() do for the other layout, and shares
// readSymbols() and expand() with it.
void JffReader::readVersion8(const pugi::xml_node& root) {
  const pugi::xml_node machine = typed(root, "turing");
  // Finds a required part inside the machine or refuses the file. If the machine itself is absent,
  // the message names "turing" instead of the part.
  const auto need = [&](const char* type) {
    const pugi::xml_node n = machine ? typed(machine, type) : pugi::xml_node();
    if (!n) throw Refusal{std::string("JFLAP 8: <structure type=\"") + (machine ? type : "turing") + "\"> fehlt"};
    return n;
  };
  for (const pugi::xml_node& s : need("state_set").children("state")) {
    const std::string id = text(s, "id"), name = text(s, "name");
    if (id.empty() || m_.hasState(id)) throw Refusal{where(s) + ": JFLAP 8: <id> fehlt oder steht zweimal"};
    m_.addState(id, where(s));
    m_.labels[id] = quoted(name) + " (id " + id + ")";
    if (!name.empty()) m_.names[id] = name;
  }
  // need() is called only when no start was set beforehand, so a file without start_state can
  // still be read with a given start.
  if (m_.start.empty()) m_.start = idOf(need("start_state"));
  // Covers a start set beforehand too.
  if (!m_.hasState(m_.start)) throw Refusal{"JFLAP 8: der Startzustand steht nicht in state_set"};
  // Optional: without this part the machine has no accepting state.
  if (const pugi::xml_node finals = typed(machine, "final_states")) {
    for (const pugi::xml_node& s : finals.children("state")) m_.accepting.insert(text(s, "id"));
  }
  const pugi::xml_node blank = typed(machine, "blank_symbol");
  const std::string blankSymbol = blank ? text(blank, "symbol") : "";
  m_.blank = "";
  m_.addSymbol(m_.blank);
  std::vector<Transition> transitions;
  for (const pugi::xml_node& t : need("transition_set").children("transition")) {
    Transition tr{"<transition> Nr. " + std::to_string(transitions.size() + 1) + where(t).substr(12),
                  idOf(t.child("from")), text(t, "read"), text(t, "write"), idOf(t.child("to"))};
    if (!m_.hasState(tr.from) || !m_.hasState(tr.to))
      throw Refusal{tr.where + ": <from> oder <to> nennt keinen Zustand"};
    tr.move = moveOf(text(t, "move"), tr.where);
    // The file may have a visible blank symbol; it is mapped to "" so that the blank looks the
    // same in both layouts. With "B" as the blank, a read "B" becomes "". This has to precede
    // readSymbols(), which would otherwise register "B" as an ordinary symbol.
    for (std::string* s : {&tr.read, &tr.write}) {
      if (!blankSymbol.empty() && *s == blankSymbol) s->clear();
    }
    readSymbols(tr);
    transitions.push_back(std::move(tr));
  }
  expand(transitions);
  m_.report.note("Gelesen als JFLAP 8");
}

}  // namespace

void readJff(std::string_view bytes, ForeignMachine& machine) { JffReader(bytes, machine).read(bytes); }

std::string writeJff(ExportPlan& plan) {
  pugi::xml_document doc;
  // pugixml writes a default declaration only if the document has none, so adding this one gives a
  // single declaration with the encoding.
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  doc.append_child(pugi::node_comment).set_value("Geschrieben von tmsim");
  pugi::xml_node structure = doc.append_child("structure");
  structure.append_child("type").text() = "turing";
  pugi::xml_node automaton = structure.append_child("automaton");
  // Found out before the states are written, because the extra state halt exists only if some
  // transition is a successful endless loop.
  bool loops = false;
  for (const ExportTransition& t : plan.transitions) loops = loops || t.successLoop;
  // One past the largest state number, so it cannot clash with a real state.
  const int haltId = STATE_COUNT;
  std::vector<int> ids = plan.states;
  if (loops) ids.push_back(haltId);
  // A circle, wide enough that neighbours keep 120 points apart.
  const double count = static_cast<double>(ids.size());
  // The circumference is 120 per state, but the radius is at least 150. 8 states give 960 / 2π ≈
  // 153; with 7 it would be about 134, so 150 applies.
  const double radius = std::max(150.0, 120.0 * count / (2 * M_PI));
  // "halt" is reserved from the start so that no other state gets the name of the added final
  // state.
  std::set<std::string> taken{"halt"};
  const auto any = [](const std::string&) { return true; };
  for (size_t i = 0; i < ids.size(); ++i) {
    const int q = ids[i];
    pugi::xml_node s = automaton.append_child("state");
    s.append_attribute("id") = q;
    // The temporary string behind c_str() lives until the end of this statement, and pugixml
    // copies the value into the attribute.
    s.append_attribute("name") = q == haltId ? "halt" : stateName(plan, q, "q" + std::to_string(q), any, taken).c_str();
    // Starts at -π/2, the top of the circle, as y grows downwards on screen. With radius 150 the
    // first state is at (250, 100), and the added 100 keeps the whole circle that far from the
    // edges.
    const double angle = 2 * M_PI * static_cast<double>(i) / count - M_PI / 2;
    s.append_child("x").text() = std::round(radius + 100 + radius * std::cos(angle));
    s.append_child("y").text() = std::round(radius + 100 + radius * std::sin(angle));
    // State 0 is the start; the only final state is the added halt.
    if (q == 0) s.append_child("initial");
    if (q == haltId) s.append_child("final");
  }
  for (const ExportTransition& t : plan.transitions) {
    pugi::xml_node x = automaton.append_child("transition");
    x.append_child("from").text() = t.from;
    // A successful endless loop is redirected to halt, since acceptance there is expressed by
    // entering a final state.
    x.append_child("to").text() = t.successLoop ? haltId : t.to;
    // The blank as JFLAP writes it, an empty element.
    for (const auto& [part, c] : {std::make_pair("read", t.read), std::make_pair("write", t.write)}) {
      pugi::xml_node n = x.append_child(part);
      if (!plan.names[c].empty()) n.text() = plan.names[c].c_str();
    }
    x.append_child("move").text() = t.move == MOVE_LEFT ? "L" : t.move == MOVE_RIGHT ? "R" : "S";
  }
  std::ostringstream out;
  doc.save(out, "  ");
  Report& r = plan.report;
  if (!plan.input.empty()) r.add(DROPPED, "die Eingabe: eine .jff-Datei trägt kein Band");
  if (loops) {
    r.warn(
        "Erfolgreiche Endlosschleifen führen in den Endzustand halt, in dem der andere Simulator "
        "annimmt; zurück in tmsim ist es ein Schritt mehr");
  }
  r.note("Fehlende Einträge bleiben ohne Übergang: der andere Simulator hält dort und lehnt ab");
  r.note("Die Zustände stehen im Kreis");
  return out.str();
}

}  // namespace tmsim::formats
