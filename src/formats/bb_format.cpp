// The busy-beaver notation of the literature: "1RB1LC_1RC1RB_…", one group of
// (write, move, next) triples a state, states A, B, … in order, symbols 0, 1,
// …, "---" an undefined transition and Z (or H) the halt.
#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

// Reads one busy-beaver line into a ForeignMachine and writes an ExportPlan back out in the same
// notation. On the way in, pickLine selects the line, groupsOf cuts it at the underscores and
// checks the widths, and readBb turns each triple into a rule. On the way out, writeBb gives the
// states their letters and the line its width, then groupOf fills one group for each lettered
// state. What the notation cannot hold at all raises a Refusal; smaller differences go to the
// report.
std::string letter(size_t index) { return std::string(1, static_cast<char>('A' + index)); }

// The machine's line: the one asked for, or the first that is not empty.
std::string_view pickLine(std::string_view bytes, int wanted, int& number, ForeignMachine& m) {
  // A wanted above 0 is a line number counted from 1, with empty and comment lines included; 0
  // asks for the first machine. The loop also visits the end of the text, so a final newline adds
  // an empty line: "1RB\n" counts as two.
  std::string_view chosen;
  int machines = 0, n = 0;
  for (size_t at = 0; at <= bytes.size(); ++n) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    // The test for blanks comes first, so line[0] is read only where the line has a character. A
    // '#' marks a comment only in the first column.
    const bool empty = line.find_first_not_of(" \t\r") == std::string_view::npos || line[0] == '#';
    if (!empty) ++machines;
    // With wanted 0 this holds just once, on the first machine's line. The scan still goes on,
    // because the note below needs the count of machines.
    if ((wanted == 0 && !empty && machines == 1) || n + 1 == wanted) {
      chosen = line;
      number = n + 1;
    }
  }
  if (wanted > n) {
    throw Refusal{"--line " + std::to_string(wanted) + ": die Datei hat nur " + std::to_string(n) + " Zeilen"};
  }
  if (number == 0) throw Refusal{"Die Datei nennt keine Maschine"};
  if (wanted == 0 && machines > 1) {
    m.report.note("Die Datei hat " + std::to_string(machines) + " Maschinen; gelesen wird die in Zeile " +
                  std::to_string(number) + " (--line N wählt eine andere)");
  }
  // Only the first word is the machine: leading blanks, a trailing \r and anything after the next
  // blank fall away. An empty line asked for by number gives an empty view, which groupsOf refuses
  // for its width of 0.
  const size_t from = chosen.find_first_not_of(" \t");
  const std::string_view rest = from == std::string_view::npos ? std::string_view() : chosen.substr(from);
  return rest.substr(0, rest.find_first_of(" \t\r"));
}

std::vector<std::string_view> groupsOf(std::string_view text, const std::string& where) {
  std::vector<std::string_view> groups;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('_', at);
    if (end == std::string_view::npos) end = text.size();
    groups.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // Three characters a symbol: "1RB1LC" is 6 wide and has two symbols. The limit of 30 keeps the
  // symbols to the digits 0 to 9. The first group sets the width for the others.
  const size_t width = groups.front().size();
  if (width == 0 || width % 3 != 0 || width > 30) {
    throw Refusal{where + ": " + quoted(groups.front()) + " sind keine Dreiergruppen wie 1RB"};
  }
  for (const std::string_view g : groups) {
    if (g.size() != width) throw Refusal{where + ": " + quoted(g) + " ist nicht so lang wie " + quoted(groups.front())};
  }
  // One state number is kept free for the halt.
  if (groups.size() > STATE_COUNT - 1) {
    throw Refusal{where + ": " + std::to_string(groups.size()) + " Zustände und der Halt passen nicht in " +
                  std::to_string(STATE_COUNT)};
  }
  return groups;
}

}  // namespace

void readBb(std::string_view bytes, int wanted, ForeignMachine& m) {
  int number = 0;
  const std::string_view text = pickLine(bytes, wanted, number, m);
  const std::string where = "Zeile " + std::to_string(number);
  const std::vector<std::string_view> groups = groupsOf(text, where);
  const size_t symbols = groups.front().size() / 3, states = groups.size();
  // Z is the halt: A to Y are the states.
  if (states > 25) throw Refusal{where + ": mehr als 25 Zustände (A bis Y, Z hält) hat die Schreibweise nicht"};
  // "H" halts only where it names no state of the machine.
  const std::string halt = states < 8 ? "H" : "Z";
  // A start state already set in m is kept.
  if (m.start.empty()) m.start = "A";
  m.blank = "0";
  for (size_t q = 0; q < states; ++q) m.addState(letter(q), where);
  for (size_t s = 0; s < symbols; ++s) m.addSymbol(std::to_string(s), where);
  size_t halts = 0, undefined = 0;
  for (size_t q = 0; q < states; ++q) {
    for (size_t s = 0; s < symbols; ++s) {
      const std::string_view t = groups[q].substr(3 * s, 3);
      const std::string at = where + ", " + letter(q) + std::to_string(s) + " " + std::string(t);
      if (t == "---") {
        ++undefined;
        continue;
      }
      // The digit must name one of the machine's symbols: with two symbols, "2RB" is refused.
      const bool digit = t[0] >= '0' && static_cast<size_t>(t[0] - '0') < symbols;
      if (!digit || (t[1] != 'L' && t[1] != 'R')) throw Refusal{at + ": erwartet Zeichen, L oder R und Zustand"};
      std::string to(1, t[2]);
      // Up to seven states, A to G, both Z and H stop. From eight on H is a state's letter and
      // halt is Z too, so only Z stops.
      const bool stops = to == "Z" || to == halt;
      if (!stops && (t[2] < 'A' || static_cast<size_t>(t[2] - 'A') >= states)) {
        throw Refusal{at + ": den Zustand " + quoted(to) + " gibt es nicht"};
      }
      if (stops) {
        ++halts;
        m.addState(to, at);
        m.stopping.insert(to);
      }
      m.addRule(ForeignRule{at, letter(q), std::to_string(s), std::string(1, t[0]), to,
                            t[1] == 'L' ? MOVE_LEFT : MOVE_RIGHT});
    }
  }
  m.checkLimits();
  if (halts > 0) {
    m.report.note(
        "Ein Halt über Z oder H zählt in tmsim einen Schritt mehr als in der Literatur: die erfolgreiche "
        "Endlosschleife");
  }
  if (undefined > 0)
    m.report.note("\"---\" zählt wie in der Literatur: der Schritt, der dort hält, endet hier den Lauf");
  m.missingNote = " (dort hält die Maschine in der Literatur)";
}

namespace {

// Each state's group: the transitions by digit, "---" where none.
std::string groupOf(const ExportPlan& plan, int q, size_t symbols, const std::vector<std::string>& letters,
                    size_t& loops) {
  // A cell keeps "---" for a missing transition and for a success loop; only the loops are
  // counted, for the caller's warning.
  std::vector<std::string> cells(symbols, "---");
  for (const ExportTransition& t : plan.transitions) {
    if (t.from != q) continue;
    // The first character is the whole name, as writeBb has refused longer ones by now, and
    // symbols is one past the highest digit, so the index fits.
    const size_t digit = static_cast<size_t>(plan.names[t.read][0] - '0');
    // This must come before the check of the move: a success loop has no movement and would be
    // refused there.
    if (t.successLoop) {
      ++loops;
      continue;
    }
    if (t.move == MOVE_NONE) {
      throw Refusal{"Zustand " + std::to_string(q) + ", Zeichen " + quoted(std::string(1, static_cast<char>(t.read))) +
                    ": ohne Bewegung geht es in der Biber-Schreibweise nicht (nur L und R)"};
    }
    cells[digit] = plan.names[t.write] + (t.move == MOVE_LEFT ? "L" : "R") + letters[static_cast<size_t>(t.to)];
  }
  std::string out;
  for (const std::string& c : cells) out += c;
  return out;
}

}  // namespace

std::string writeBb(ExportPlan& plan) {
  std::vector<int> states;
  // States skipped below keep this Z. planExport lists the states in ascending order with 0 among
  // them, so state 0 becomes A. With states 0, 3 and 5, where 3 only halts, the letters are A, Z
  // and B.
  std::vector<std::string> letters(STATE_COUNT, "Z");
  for (const int q : plan.states) {
    // A state that only halts is Z itself.
    if (q != 0 && stopsEverywhere(plan, q)) continue;
    letters[static_cast<size_t>(q)] = letter(states.size());
    states.push_back(q);
  }
  if (states.size() > 25) {
    throw Refusal{std::to_string(states.size()) + " Zustände: die Biber-Schreibweise hat A bis Y (Z hält)"};
  }
  size_t symbols = 0;
  for (const uint8_t c : plan.symbols) {
    if (plan.names[c].size() != 1) throw Refusal{"Mehr als 10 Zeichen: die Biber-Schreibweise hat nur 0 bis 9"};
    // The highest digit sets the width, not the number of symbols: names 0, 1 and 3 give four
    // cells a group, and the one for 2 stays "---".
    symbols = std::max(symbols, static_cast<size_t>(plan.names[c][0] - '0') + 1);
  }
  std::string out;
  size_t loops = 0;
  for (const int q : states) out += (out.empty() ? "" : "_") + groupOf(plan, q, symbols, letters, loops);
  for (const int q : plan.states)
    plan.report.add(STATES_NUMBERED, std::to_string(q) + " → " + letters[static_cast<size_t>(q)]);
  if (loops > 0) {
    plan.report.warn(std::to_string(loops) +
                     (loops == 1 ? " erfolgreiche Endlosschleife wird" : " erfolgreiche Endlosschleifen werden") +
                     " zu \"---\", wo die Maschine in der Literatur hält: zurück in tmsim endet der Lauf dort mit dem "
                     "fehlenden Eintrag");
  }
  if (!plan.input.empty()) plan.report.add(DROPPED, "die Eingabe: die Schreibweise beginnt auf leerem Band");
  plan.report.note("Fehlende Einträge werden zu \"---\": die Maschine hält dort in der Literatur");
  return out + "\n";
}

}  // namespace tmsim::formats
