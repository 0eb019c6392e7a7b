// JFLAP's .jff: <structure><type>turing</type><automaton> with states (or
// JFLAP 7's blocks) and transitions whose read "~" is any symbol and "!x" any
// but x.
#include <pugixml.hpp>

#include <cmath>
#include <map>
#include <sstream>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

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

struct Transition {
  std::string where, from, read, write, to;
  uint8_t move = MOVE_NONE;
};

}  // namespace

void readJff(std::string_view bytes, ForeignMachine& m) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments);
  if (!parsed) {
    throw Refusal{"Zeile " + std::to_string(lineOf(bytes, static_cast<size_t>(std::max<ptrdiff_t>(parsed.offset, 0)))) +
                  ": XML-Fehler: " + xmlError(parsed.status)};
  }
  const auto where = [&](const pugi::xml_node& n) {
    return "<" + std::string(n.name()) + "> in Zeile " +
           std::to_string(lineOf(bytes, static_cast<size_t>(std::max<ptrdiff_t>(n.offset_debug(), 0))));
  };
  const pugi::xml_node structure = doc.child("structure");
  if (!structure) throw Refusal{"XML: kein <structure>-Element, keine JFLAP-Datei"};
  const std::string type = text(structure, "type");
  if (type != "turing") throw Refusal{"<type>: " + quoted(type) + " ist keine Turingmaschine"};
  pugi::xml_node automaton = structure.child("automaton");
  if (!automaton) automaton = structure;
  for (const pugi::xml_node& n : {structure.child("tapes"), automaton.child("tapes")}) {
    if (n && std::string(n.child_value()) != "1") {
      throw Refusal{where(n) + ": " + n.child_value() + " Bänder; tmsim hat eines"};
    }
  }

  std::map<std::string, std::string> nameOf;  // id -> name, for messages
  std::vector<std::string> initial;
  size_t coordinates = 0, names = 0, tags = 0;
  for (const pugi::xml_node& s : automaton.children()) {
    const std::string kind = s.name();
    if (kind != "state" && kind != "block") continue;
    const std::string id = s.attribute("id").value();
    if (id.empty()) throw Refusal{where(s) + ": das Attribut id fehlt"};
    if (m.hasState(id)) throw Refusal{where(s) + ": die id " + quoted(id) + " steht zweimal"};
    if (kind == "block") {
      const std::string tag = text(s, "tag");
      const pugi::xml_node machine = tag.empty() ? pugi::xml_node() : automaton.child(tag.c_str());
      if (s.child("structure") || s.child("automaton") || (machine && machine.first_child())) {
        throw Refusal{where(s) + ": der Baustein " + quoted(s.attribute("name").value()) +
                      " ist eine Maschine für sich; tmsim kennt keine Bausteine"};
      }
      if (!tag.empty()) ++tags;
    }
    m.addState(id, where(s));
    nameOf[id] = s.attribute("name").value();
    if (!nameOf[id].empty()) ++names;
    if (s.child("x") || s.child("y")) ++coordinates;
    if (s.child("initial")) initial.push_back(id);
    if (s.child("final")) m.stopping.insert(id);
  }
  if (initial.empty()) throw Refusal{"<automaton>: kein Zustand ist <initial/>"};
  if (initial.size() > 1) {
    throw Refusal{"<automaton>: " + std::to_string(initial.size()) +
                  " Zustände sind <initial/>; tmsim hat einen Start"};
  }
  m.start = initial.front();
  m.blank = "";
  m.addSymbol(m.blank);

  std::vector<Transition> transitions;
  size_t any = 0, except = 0;
  for (const pugi::xml_node& t : automaton.children("transition")) {
    Transition tr{"<transition> Nr. " + std::to_string(transitions.size() + 1) + where(t).substr(12), text(t, "from"),
                  text(t, "read"), text(t, "write"), text(t, "to")};
    for (const char* part : {"read", "write", "move"}) {
      const pugi::xml_attribute tape = t.child(part).attribute("tape");
      if (tape && std::string(tape.value()) != "1") throw Refusal{tr.where + ": ein zweites Band; tmsim hat eines"};
    }
    if (!m.hasState(tr.from) || !m.hasState(tr.to)) {
      throw Refusal{tr.where + ": <from> oder <to> nennt keinen Zustand"};
    }
    const std::string move = text(t, "move");
    if (move == "L" || move == "R" || move == "S") {
      tr.move = move == "L" ? MOVE_LEFT : move == "R" ? MOVE_RIGHT : MOVE_NONE;
    } else {
      throw Refusal{tr.where + ": die Bewegung " + quoted(move) + " kann tmsim nicht ausdrücken (nur L, R und S)"};
    }
    const auto one = [&](const std::string& s) { return !s.empty() && codePointLength(s) == s.size(); };
    if (tr.read.size() > 1 && (tr.read.find('}') != std::string::npos || tr.read.find(',') != std::string::npos)) {
      throw Refusal{tr.where + ": " + quoted(tr.read) + " ist eine Variable; tmsim kennt keine Variablen"};
    }
    if (tr.read == "~") {
      ++any;
    } else if (tr.read.size() > 1 && tr.read[0] == '!' && one(tr.read.substr(1))) {
      ++except;
      m.addSymbol(tr.read.substr(1), tr.where);
    } else if (tr.read.empty() || one(tr.read)) {
      m.addSymbol(tr.read, tr.where);
    } else {
      throw Refusal{tr.where + ": <read> " + quoted(tr.read) + " ist kein einzelnes Zeichen"};
    }
    if (tr.write.empty() || one(tr.write)) {
      if (tr.write != "~") m.addSymbol(tr.write, tr.where);
    } else {
      throw Refusal{tr.where + ": <write> " + quoted(tr.write) + " ist kein einzelnes Zeichen"};
    }
    transitions.push_back(std::move(tr));
  }
  m.checkLimits();
  size_t expanded = 0;
  std::vector<std::string> loops;
  for (const Transition& t : transitions) {
    const bool wild = t.read == "~" || (t.read.size() > 1 && t.read[0] == '!');
    bool loop = false;
    for (const std::string& s : m.symbols()) {
      const bool matches = t.read == "~" ? true : wild ? s != t.read.substr(1) : s == t.read;
      if (!matches) continue;
      const std::string write = t.write == "~" ? s : t.write;
      loop = loop || (t.move == MOVE_NONE && t.to == t.from && write == s);
      m.addRule(ForeignRule{t.where, t.from, s, write, t.to, t.move});
      if (wild) ++expanded;
    }
    if (loop) loops.push_back(t.where);
  }
  for (const auto& [id, name] : nameOf)
    m.labels[id] = name.empty() ? "ohne Namen (id " + id + ")" : quoted(name) + " (id " + id + ")";
  if (names > 0) m.report.push_back("Die Namen der Zustände entfallen: tmsim numeriert sie");
  if (any + except > 0) {
    m.report.push_back("Übergänge mit \"~\": " + std::to_string(any) + ", mit \"!x\": " + std::to_string(except) +
                       "; sie ergeben " + std::to_string(expanded) + (expanded == 1 ? " Eintrag" : " Einträge"));
  }
  for (const std::string& where : loops) {
    m.report.push_back(where +
                       ": bleibt im Zustand, schreibt das gelesene Zeichen und bewegt sich nicht; im anderen "
                       "Simulator liefe das endlos, in tmsim ist es die erfolgreiche Endlosschleife");
  }
  if (coordinates > 0)
    m.report.push_back("Die Koordinaten von " + std::to_string(coordinates) + " Zuständen entfallen");
  struct Dropped : pugi::xml_tree_walker {
    size_t comments = 0, notes = 0;
    bool for_each(pugi::xml_node& n) override {
      comments += n.type() == pugi::node_comment;
      notes += std::string_view(n.name()) == "note";
      return true;
    }
  } dropped;
  doc.traverse(dropped);
  if (dropped.comments > 0) m.report.push_back("XML-Kommentare entfallen (" + std::to_string(dropped.comments) + ")");
  if (dropped.notes > 0) m.report.push_back("Notizen <note> entfallen (" + std::to_string(dropped.notes) + ")");
  if (tags > 0) m.report.push_back("Die Bausteinnamen <tag> von " + std::to_string(tags) + " Blöcken entfallen");
  m.missingNote = " (wo der andere Simulator ablehnt)";
}

std::string writeJff(ExportPlan& plan) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  doc.append_child(pugi::node_comment).set_value("Geschrieben von tmsim");
  pugi::xml_node structure = doc.append_child("structure");
  structure.append_child("type").text() = "turing";
  pugi::xml_node automaton = structure.append_child("automaton");
  bool loops = false;
  for (const ExportTransition& t : plan.transitions) loops = loops || t.successLoop;
  const int haltId = STATE_COUNT;
  std::vector<int> ids = plan.states;
  if (loops) ids.push_back(haltId);
  // A circle, wide enough that neighbours keep 120 points apart.
  const double count = static_cast<double>(ids.size());
  const double radius = std::max(150.0, 120.0 * count / (2 * M_PI));
  for (size_t i = 0; i < ids.size(); ++i) {
    const int q = ids[i];
    pugi::xml_node s = automaton.append_child("state");
    s.append_attribute("id") = q;
    s.append_attribute("name") = q == haltId ? "halt" : ("q" + std::to_string(q)).c_str();
    const double angle = 2 * M_PI * static_cast<double>(i) / count - M_PI / 2;
    s.append_child("x").text() = std::round(radius + 100 + radius * std::cos(angle));
    s.append_child("y").text() = std::round(radius + 100 + radius * std::sin(angle));
    if (q == 0) s.append_child("initial");
    if (q == haltId) s.append_child("final");
  }
  for (const ExportTransition& t : plan.transitions) {
    pugi::xml_node x = automaton.append_child("transition");
    x.append_child("from").text() = t.from;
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
  if (!plan.input.empty()) r.push_back("Die Eingabe entfällt: eine .jff-Datei trägt kein Band");
  if (loops) {
    r.push_back(
        "Erfolgreiche Endlosschleifen führen in den Endzustand halt, in dem der andere Simulator "
        "annimmt; zurück in tmsim ist es ein Schritt mehr");
  }
  r.push_back("Fehlende Einträge bleiben ohne Übergang: der andere Simulator hält dort und lehnt ab");
  r.push_back("Die Zustände stehen im Kreis");
  return out.str();
}

}  // namespace tmsim::formats
