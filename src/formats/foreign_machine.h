// What the importers share: a machine in the other format's own names,
// wildcards already expanded, and its mapping onto a store. And what the
// exporters share: the store's reachable table in the other format's names.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formats/formats.h"

namespace tmsim::formats {

// A concrete transition: one state, one symbol read.
struct ForeignRule {
  std::string where;  // "Zeile 3", "<transition> 4": for messages
  std::string from, read, write, to;
  uint8_t move = MOVE_NONE;  // L, R or N
};

// A German message for the refusal, naming where it arose.
struct Refusal {
  std::string message;
};

// The kinds of change a report counts.
inline const std::string STATES_NUMBERED = "Zustände numeriert";
inline const std::string SYMBOLS_MAPPED = "Zeichen zugeordnet";
inline const std::string WILDCARDS_EXPANDED = "Platzhalter ausgeschrieben";
inline const std::string DROPPED = "Entfällt";

class ForeignMachine {
 public:
  std::string start;
  std::string blank;
  std::vector<std::string> input;  // symbols, in tape order
  std::string inputWhere;          // "Zeile 2": for messages
  std::vector<ForeignRule> rules;  // filled through addRule
  // Stopping states: success loops on every symbol they have no rule for.
  std::set<std::string> stopping;
  // Accepting on entry (JFLAP's final states): success loops on every symbol,
  // their own rules dropped.
  std::set<std::string> accepting;
  bool acceptingKeepsRules = false;           // for an export: their rules stay, where there are some
  Report report;                              // decisions of the importer itself
  std::string missingNote;                    // what the other simulator does where a rule is missing
  std::map<std::string, std::string> labels;  // how the report names a state, where not by its name
  std::map<std::string, std::string> names;   // a state's name for an export, where not its key
  std::vector<std::string> wildcards;         // where a wildcard was expanded
  int margin = INPUT_MARGIN;                  // blank cells before the input
  std::vector<std::string> extra;             // symbols from outside the file, for wildcards

  // Names in order of first appearance; the start state is numbered 0 whatever.
  // `where` names the first appearance for a refusal over the limits.
  void addState(const std::string& name, const std::string& where = {});
  void addSymbol(const std::string& symbol, const std::string& where = {});
  // The symbols from outside, as far as the slots reach: wildcards cover them.
  void addExtraSymbols();
  // Refuses a second rule for the same state and symbol at once, so that the
  // rules never outgrow the table.
  void addRule(ForeignRule rule);
  const std::vector<std::string>& states() const { return states_; }
  const std::vector<std::string>& symbols() const { return symbols_; }
  // How many of symbols() the file itself names; the rest came from outside.
  size_t ownSymbols() const { return std::min(ownSymbols_, symbols_.size()); }
  bool hasState(const std::string& name) const { return stateSet_.count(name) != 0; }

  // At most 100 states and 21 symbols, or Refusal.
  void checkLimits() const;
  // Numbers the states, maps the symbols and fills the store; throws Refusal.
  void build(MachineStore& store, ImportResult& result) const;

 private:
  std::vector<std::string> states_, symbols_;
  std::vector<std::string> stateWhere_, symbolWhere_;
  std::set<std::string> stateSet_, symbolSet_;
  std::map<std::pair<std::string, std::string>, size_t> ruleOf_;
  size_t ownSymbols_ = SIZE_MAX;
};

// One code point of UTF-8 at the start of `text`; its length, 0 if broken.
size_t codePointLength(std::string_view text);
// `text` in quotes for a message, control characters as U+XXXX.
std::string quoted(std::string_view text);
// The 42 alphabet characters in the order a free one is taken.
const std::string& alphabetOrder();
// "a, b, c, …": the first `few` of `items`.
std::string firstFew(const std::vector<std::string>& items, size_t few = 3);

// Line numbers of byte offsets, from one pass over the text.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  int lineOf(size_t offset) const;  // from 1

 private:
  std::vector<size_t> ends_;  // offset of each '\n'
};

// The store as the exporters see it.
struct ExportTransition {
  int from = 0;
  uint8_t read = 0, write = 0;
  uint8_t move = MOVE_NONE;
  int to = 0;
  bool successLoop = false;  // keeps state and symbol, does not move
};

struct ExportRules {
  std::string blankName;      // what the slot-0 symbol becomes
  std::string reserved;       // characters the format gives a meaning of its own
  std::string formatLabel;    // "in Regelzeilen", for the report
  bool carriesInput = false;  // the format has the tape's input
};

struct ExportPlan {
  std::vector<int> states;       // 0 first, then ascending: those with entries or reached
  std::vector<uint8_t> symbols;  // every character the run can meet, the blank first
  std::array<std::string, 256> names;
  std::vector<ExportTransition> transitions;
  std::vector<uint8_t> input;     // from the start position to the last non-blank cell
  std::set<int> withoutEntry;     // exported states that have no defined entry
  const NameMap* kept = nullptr;  // the names the machine had, if known
  bool plain = false;
  std::string title;
  Report report;
};

// Throws Refusal for a store only a damaged file gives.
ExportPlan planExport(const MachineStore& store, const ExportRules& rules, const NameMap* kept);
// Every entry of state `q` a success loop, on every symbol: the state is a halt.
bool stopsEverywhere(const ExportPlan& plan, int q);
// The kept name of state `q` if `fits` it and it is not taken yet, else `fallback`.
std::string stateName(const ExportPlan& plan, int q, const std::string& fallback,
                      const std::function<bool(const std::string&)>& fits, std::set<std::string>& taken);

// The readers fill the machine or throw Refusal; the writers add their own
// decisions to the plan's report.
void readRules(std::string_view bytes, ForeignMachine& machine);
void readYaml(std::string_view bytes, ForeignMachine& machine);
void readJff(std::string_view bytes, ForeignMachine& machine);
void readBb(std::string_view bytes, int line, ForeignMachine& machine);
std::string writeRules(ExportPlan& plan);
std::string writeYaml(ExportPlan& plan);
std::string writeJff(ExportPlan& plan);
std::string writeBb(ExportPlan& plan);

}  // namespace tmsim::formats
