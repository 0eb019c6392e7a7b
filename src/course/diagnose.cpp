/*
 * Replays failing trials to find why a run ended as it did and which table entry to blame, and
 * replays a plan's trials to find defined entries that none of them took. diagnoseFailures picks
 * the failures to show, diagnoseTrials spreads them over the threads, and for each one diagnose
 * gets the explanation and blameOf the blame. Each replay needs its own copy of the program with
 * the input placed, because a run changes the tape. The remaining functions turn the findings into
 * German text or JSON.
 */
#include "course/diagnose.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <mutex>

#include "course/explained.h"
#include "course/glyphs.h"
#include "course/json_text.h"
#include "machine/run_engine.h"

namespace tmsim::course {
namespace {

// Who last changed each cell in a replay, and the tape it left. A step that
// writes back what it read changes nothing and takes no blame.
struct Writers {
  // Both arrays are indexed by cell - 1, since cells count from 1.
  std::array<uint64_t, TAPE_CELLS> step{};  // 0: no step changed it
  std::array<EntryRef, TAPE_CELLS> entry{};
  // The last step that took an entry, and that entry, kept even if the step changed no cell.
  uint64_t lastStep = 0;
  EntryRef last;
  TapeCells tape;
};

// The ending step writes too (a missing entry's Write, the step at the tape end).
void noteEnding(const RunEngine& engine, const TapeCells& tape, Writers& w) {
  const StepTrace& t = engine.lastTrace();
  if (!engine.ended() || t.entry == nullptr) return;
  // Set before the test for a change: the step that ends a run may leave the tape as it was and
  // still be the one to blame.
  w.lastStep = engine.steps();
  w.last = EntryRef{t.state, t.symbol};
  const int cell = engine.position().headCell;
  if (tape[cell] == t.symbol) return;
  w.step[static_cast<size_t>(cell - 1)] = w.lastStep;
  w.entry[static_cast<size_t>(cell - 1)] = w.last;
}

std::unique_ptr<Writers> replayWriters(MachineStore& store, uint64_t steps) {
  auto w = std::make_unique<Writers>();
  RunEngine engine(store, store.StartPosition, startOffset(store.StartPosition));
  // The watcher gets the position after the step, so the state in which the entry was taken is
  // carried over from the call before.
  uint8_t state = 0;
  uint64_t taken = 0;
  engine.runWatched(steps, [&](const RunPosition& pos, int16_t cell, uint8_t before) {
    w->lastStep = ++taken;
    w->last = EntryRef{state, before};
    state = pos.state;
    if (store.Tape[cell] == before) return false;
    w->step[static_cast<size_t>(cell - 1)] = taken;
    w->entry[static_cast<size_t>(cell - 1)] = w->last;
    return false;
  });
  noteEnding(engine, store.Tape, *w);
  w->tape = store.Tape;
  return w;
}

// Splits UTF-8 text so that an index counts characters, and so cells, not bytes: "aä" has three
// bytes but gives two points. A continuation byte (10xxxxxx) joins the point before it; one at the
// very start opens a point of its own.
std::vector<std::string> codePointsOf(const std::string& text) {
  std::vector<std::string> points;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 || points.empty()) points.emplace_back();
    points.back() += c;
  }
  return points;
}

// The first cell where the tape the verdict compares differs: the used tapes
// are compared from their first cells, so the got tape's first cell is the
// base (the input's first cell on a blank tape).
std::optional<Blame> tapeBlame(const std::string& expected, const std::string& got, const Writers& w, int base) {
  const std::vector<std::string> a = codePointsOf(expected), b = codePointsOf(got);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return std::nullopt;
  Blame blame;
  // Where one text is the start of the other, i is the shorter length, so the cell just after the
  // shorter tape is blamed. With base 5, "1101" expected and "1111" got, i is 2 and the cell is 7.
  // The clamp keeps the index into the writers in range.
  blame.cell = std::clamp(base + static_cast<int>(i), 1, TAPE_CELLS);
  const auto at = static_cast<size_t>(blame.cell - 1);
  if (w.step[at] != 0) {
    blame.step = w.step[at];
    blame.entry = w.entry[at];
  }
  return blame;
}

// Student and model in lock step: the first step after which they differ in
// state, in the cell written or what it got, or in having ended.
std::optional<Blame> divergence(MachineStore& student, MachineStore& model, uint64_t limit) {
  RunEngine a(student, student.StartPosition, startOffset(student.StartPosition));
  RunEngine b(model, model.StartPosition, startOffset(model.StartPosition));
  for (uint64_t step = 1; step <= limit && !(a.ended() && b.ended()); ++step) {
    // Cells and entry are read before the step: afterwards the heads may have moved, and pending()
    // no longer tells of the step just taken.
    const int16_t cellA = a.position().headCell, cellB = b.position().headCell;
    const StepTrace taken = a.pending();
    a.step();
    b.step();
    // The head cells are compared before the tapes, so both tapes are read at the same cell, and
    // only if it lies on the tape.
    const bool differ = a.position().state != b.position().state || cellA != cellB || a.end() != b.end() ||
                        (TapeCells::holds(cellA) && student.Tape[cellA] != model.Tape[cellB]);
    if (differ) return Blame{0, step, EntryRef{taken.state, taken.symbol}, true};
  }
  return std::nullopt;
}

// A fresh copy of the program with the trial's input on its tape, or null if the input cannot be
// placed; callers then pass over the replay.
std::unique_ptr<MachineStore> placed(const MachineStore& program, const Trial& t, const SymbolMap* symbols) {
  auto store = std::make_unique<MachineStore>(program);
  std::string why;
  if (!placeTape(*store, t.input, t.margin, why, symbols)) return nullptr;
  return store;
}

// The expected tape in this file's own tape characters, as the verdict compared it.
std::string expectedText(const Plan& plan, const MachineStore& program, const SymbolMap* symbols, const Trial& t) {
  std::string why;
  if (symbols == nullptr || plan.againstModel) return t.expected.text;
  const std::optional<std::string> cells = toCells(program, t.expected.text, why, symbols);
  return cells ? textGlyphs(*cells) : t.expected.text;
}

// Tries the causes in order: a differing cell, then, with a model, the step where the two runs
// part, and last the step that ended the run. A run longer than EXPLAIN_REPLAY_CAP is not replayed
// and gets no blame.
std::optional<Blame> blameOf(const Plan& plan, const MachineStore& program, const SymbolMap* symbols, const Trial& t,
                             const Result& got) {
  if (got.steps > EXPLAIN_REPLAY_CAP) return std::nullopt;
  auto store = placed(program, t, symbols);
  if (!store) return std::nullopt;
  const std::unique_ptr<Writers> w = replayWriters(*store, got.steps);
  // 0 stands for a blank tape; the base is then margin + 1, so cell 4 for a margin of 3.
  const int first = firstUsedCell(w->tape, program.blank());
  if (auto b = tapeBlame(expectedText(plan, program, symbols, t), got.text, *w, first != 0 ? first : t.margin + 1)) {
    return b;
  }
  if (plan.model) {
    auto student = placed(program, t, symbols);
    auto model = placed(*plan.model, t, nullptr);
    if (!student || !model) return std::nullopt;
    return divergence(*student, *model, got.steps);
  }
  // No differing cell was found and there is no model, so the ending step is blamed; a cycle or a
  // step limit has no such step.
  const bool halted = got.outcome != RunOutcome::Cycle && got.outcome != RunOutcome::StepLimit;
  if (!halted || w->lastStep == 0) return std::nullopt;
  return Blame{0, w->lastStep, w->last, false};
}

Diagnosis diagnose(const Plan& plan, const MachineStore& program, const SymbolMap* symbols, size_t i,
                   const Result& got) {
  Diagnosis d;
  // Set before the early return, so that diagnosisOf finds the trial even when there was no run to
  // explain.
  d.trial = i;
  const Trial t = plan.trial(i);
  if (!got.ran || !t.expected.ran) return d;
  if (auto store = placed(program, t, symbols)) {
    RunResult run;
    run.outcome = got.outcome;
    run.steps = got.steps;
    run.cycleStart = got.cycleStart;
    run.cycleLength = got.cycleLength;
    d.explanation = explainEnding(*store, store->StartPosition, run);
  }
  d.blame = blameOf(plan, program, symbols, t, got);
  return d;
}

}  // namespace

std::vector<Diagnosis> diagnoseFailures(const Plan& plan, const MachineStore& program, const SymbolMap* symbols,
                                        const FileVerdict& v, unsigned jobs) {
  const size_t limit = plan.againstModel ? plan.show : v.got.size();
  std::vector<size_t> shown;
  for (size_t i = 0; i < v.passed.size() && shown.size() < limit; ++i) {
    if (!v.passed[i]) shown.push_back(i);
  }
  // Reads `v.got` by trial number, which fits a verdict that was not streamed; a streamed one
  // keeps only some results, at the places keptAt gives.
  return diagnoseTrials(
      plan, program, symbols, shown, [&](size_t i) -> const Result& { return v.got[i]; }, jobs);
}

std::vector<Diagnosis> diagnoseTrials(const Plan& plan, const MachineStore& program, const SymbolMap* symbols,
                                      const std::vector<size_t>& trials,
                                      const std::function<const Result&(size_t)>& got, unsigned jobs) {
  // One place per trial, made beforehand: each task writes only its own, which needs no lock and
  // keeps the order of `trials`.
  std::vector<Diagnosis> found(trials.size());
  parallelFor(trials.size(), jobs,
              [&](size_t k) { found[k] = diagnose(plan, program, symbols, trials[k], got(trials[k])); });
  return found;
}

// A binary search, so the diagnoses must lie in ascending order of trial, as grading appends them.
// The pointer leads into `v` and is null for a trial without a diagnosis.
const Diagnosis* diagnosisOf(const FileVerdict& v, size_t trial) {
  const auto at = std::lower_bound(v.diagnoses.begin(), v.diagnoses.end(), trial,
                                   [](const Diagnosis& d, size_t t) { return d.trial < t; });
  return at != v.diagnoses.end() && at->trial == trial ? &*at : nullptr;
}

std::vector<EntryRef> unusedEntries(const MachineStore& program, const Plan& plan, const SymbolMap* symbols,
                                    unsigned jobs, const std::function<uint64_t(size_t)>& steps) {
  using Used = std::bitset<SYMBOL_COUNT * STATE_COUNT>;
  Used used;
  std::mutex mutex;
  const SlotMap slots = readSlots(program);
  parallelFor(plan.count(), jobs, [&](size_t i) {
    auto store = placed(program, plan.trial(i), symbols);
    if (!store) return;
    // Each trial marks a set of its own and takes the lock once to merge it, not at every step.
    Used mine;
    const auto mark = [&](uint8_t state, uint8_t symbol) {
      if (slots[symbol] != NO_SLOT && state < STATE_COUNT) mine.set(size_t{slots[symbol]} * STATE_COUNT + state);
    };
    RunEngine engine(*store, store->StartPosition, startOffset(store->StartPosition));
    uint8_t state = 0;
    engine.runWatched(std::min(steps(i), EXPLAIN_REPLAY_CAP), [&](const RunPosition& pos, int16_t, uint8_t before) {
      mark(state, before);
      state = pos.state;
      return false;
    });
    // The entry that ended the run is marked from the trace, as in noteEnding; an ending without
    // an entry marks nothing.
    if (engine.ended() && engine.lastTrace().entry != nullptr)
      mark(engine.lastTrace().state, engine.lastTrace().symbol);
    const std::lock_guard lock(mutex);
    used |= mine;
  });
  std::vector<EntryRef> unused;
  for (int state = 0; state < STATE_COUNT; ++state) {
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      if (!program.entry(slot, state).defined() || used.test(static_cast<size_t>(slot * STATE_COUNT + state))) continue;
      unused.push_back(EntryRef{static_cast<uint8_t>(state), program.Alphabet[static_cast<size_t>(slot)]});
    }
  }
  return unused;
}

std::string blameLine(const Blame& b) {
  const std::string entry =
      b.step ? "Eintrag Zustand " + std::to_string(b.entry.state) + ", Zeichen " + symbolGlyph(b.entry.symbol)
             : std::string();
  if (b.cell != 0) {
    if (!b.step) return "Zelle " + std::to_string(b.cell) + ", von keinem Schritt verändert";
    return "Zelle " + std::to_string(b.cell) + ", zuletzt verändert in Schritt " + std::to_string(*b.step) + " vom " +
           entry;
  }
  // A blame without a cell comes from divergence or the end of blameOf, and both set a step, so it
  // is read without a test from here on.
  if (b.againstModel)
    return "in Schritt " + std::to_string(*b.step) + " weicht der Lauf vom Musterprogramm ab, " + entry;
  return "Schritt " + std::to_string(*b.step) + " endet den Lauf, " + entry;
}

std::string entriesText(const std::vector<EntryRef>& entries) {
  std::string text;
  for (const EntryRef& e : entries) {
    text +=
        (text.empty() ? "" : ", ") + std::string("(") + std::to_string(e.state) + ", " + symbolGlyph(e.symbol) + ")";
  }
  return text;
}

nlohmann::ordered_json blameJson(const Blame& b) {
  nlohmann::ordered_json j;
  if (b.cell != 0) j["cell"] = b.cell;
  j["step"] = b.step ? nlohmann::ordered_json(*b.step) : nlohmann::ordered_json(nullptr);
  if (b.step) {
    j["state"] = b.entry.state;
    j["symbol"] = symbolGlyph(b.entry.symbol);
  }
  return j;
}

nlohmann::ordered_json entriesJson(const std::vector<EntryRef>& entries) {
  // Made an array up front, so that an empty list gives [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const EntryRef& e : entries) list.push_back({{"state", e.state}, {"symbol", symbolGlyph(e.symbol)}});
  return list;
}

std::string diagnosisText(const Diagnosis* d, const std::string& indent) {
  if (d == nullptr) return {};
  std::string text;
  if (const std::string line = explanationLine(d->explanation); !line.empty()) {
    text += indent + "Erklärung: " + line + "\n";
  }
  if (d->blame) text += indent + "Ursache: " + blameLine(*d->blame) + "\n";
  return text;
}

void addDiagnosis(nlohmann::ordered_json& j, const Diagnosis* d) {
  if (d == nullptr) return;
  // A cycle gets its "explanation" here, though the text report has no line for it.
  if (d->explanation.kind != ExplanationKind::None) j["explanation"] = explanationJson(d->explanation);
  if (d->blame) j["blame"] = blameJson(*d->blame);
}

std::string diagnosisJsonFields(const Diagnosis* d) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  addDiagnosis(j, d);
  if (j.empty()) return {};
  // The outer braces go and a comma comes in front: {"blame":{"cell":3,"step":null}} becomes
  // ,"blame":{"cell":3,"step":null}. The object it is added to must therefore already hold a
  // field.
  const std::string text = jsonText(j, -1);
  return "," + text.substr(1, text.size() - 2);
}

// The sentences say "einem" and "keinem", so `unit` must be a masculine or neuter noun.
std::string coverageText(const std::vector<EntryRef>& unused, const char* unit) {
  if (unused.empty()) return std::string("jeder definierte Eintrag wurde von einem ") + unit + " benutzt";
  return std::to_string(unused.size()) + (unused.size() == 1 ? " Eintrag" : " Einträge") + " von keinem " + unit +
         " benutzt (Zustand, Zeichen): " + entriesText(unused);
}

}  // namespace tmsim::course
