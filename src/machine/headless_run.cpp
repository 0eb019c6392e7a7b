#include "machine/headless_run.h"

#include <array>
#include <limits>
#include <memory>

namespace tmsim {
namespace {

// A tape's hash as a sum over its cells, so that a step changes it by one term.
const std::array<uint64_t, TAPE_CELLS + 1>& cellKeys() {
  static const auto keys = [] {
    std::array<uint64_t, TAPE_CELLS + 1> k{};
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (uint64_t& key : k) {
      // splitmix64
      uint64_t z = (x += 0x9E3779B97F4A7C15u);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      key = (z ^ (z >> 31)) | 1;
    }
    return k;
  }();
  return keys;
}

uint64_t tapeHash(const TapeCells& tape) {
  uint64_t h = 0;
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) h += tape[cell] * cellKeys()[cell];
  return h;
}

void rehash(uint64_t& hash, const TapeCells& tape, int16_t cell, uint8_t before) {
  hash += (static_cast<uint64_t>(tape[cell]) - before) * cellKeys()[cell];
}

// One configuration: state, head cell and the whole tape.
struct Configuration {
  uint8_t state = 0;
  int16_t headCell = 0;
  uint64_t hash = 0;
  TapeCells tape;

  void take(const RunPosition& pos, uint64_t tapeHashNow, const TapeCells& tapeNow) {
    state = pos.state;
    headCell = pos.headCell;
    hash = tapeHashNow;
    tape = tapeNow;
  }
  bool sameAs(const RunPosition& pos, uint64_t tapeHashNow, const TapeCells& tapeNow) const {
    return hash == tapeHashNow && state == pos.state && headCell == pos.headCell && tape == tapeNow;
  }
};

// A run whose tape hash follows every step.
struct HashedRun {
  MachineStore store;
  RunEngine engine;
  uint64_t hash;

  HashedRun(const MachineStore& program, int16_t headCell)
      : store(program), engine(store, headCell, startOffset(headCell)), hash(tapeHash(store.Tape)) {}

  void step() {
    engine.runWatched(1, [this](const RunPosition&, int16_t cell, uint8_t before) {
      rehash(hash, store.Tape, cell, before);
      return false;
    });
  }
  bool sameAs(const HashedRun& other) const {
    const RunPosition& a = engine.position();
    const RunPosition& b = other.engine.position();
    return hash == other.hash && a.state == b.state && a.headCell == b.headCell && store.Tape == other.store.Tape;
  }
};

RunResult resultOf(const MachineStore& store, const RunEngine& engine, RunOutcome outcome) {
  RunResult r;
  r.outcome = outcome;
  r.steps = engine.steps();
  r.state = engine.position().state;
  r.headCell = engine.position().headCell;
  r.tapeOffset = engine.position().tapeOffset;
  r.tape = store.Tape;
  return r;
}

// Brent's method finds the cycle's length; two runs that far apart then meet
// where it begins. Only one saved configuration is kept at any time.
RunResult runWatchingForCycles(const MachineStore& program, int16_t headCell, uint64_t limit) {
  auto run = std::make_unique<HashedRun>(program, headCell);
  MachineStore& store = run->store;
  uint64_t& hash = run->hash;
  auto saved = std::make_unique<Configuration>();
  saved->take(run->engine.position(), hash, store.Tape);
  uint64_t power = 1, length = 0;
  bool found = false;
  run->engine.runWatched(limit, [&](const RunPosition& pos, int16_t cell, uint8_t before) {
    rehash(hash, store.Tape, cell, before);
    ++length;
    if (saved->sameAs(pos, hash, store.Tape)) return found = true;
    if (length == power) {
      saved->take(pos, hash, store.Tape);
      power *= 2;
      length = 0;
    }
    return false;
  });
  if (run->engine.ended()) return resultOf(store, run->engine, outcomeOf(run->engine.end()));
  if (!found) return resultOf(store, run->engine, RunOutcome::StepLimit);

  auto first = std::make_unique<HashedRun>(program, headCell);
  auto second = std::make_unique<HashedRun>(program, headCell);
  for (uint64_t i = 0; i < length; ++i) second->step();
  uint64_t start = 0;
  while (!first->sameAs(*second)) {
    first->step();
    second->step();
    ++start;
  }
  RunResult r = resultOf(second->store, second->engine, RunOutcome::Cycle);
  r.cycleStart = start;
  r.cycleLength = length;
  return r;
}

}  // namespace

RunOutcome outcomeOf(StepEnd end) {
  switch (end) {
    case StepEnd::EntryMissing: return RunOutcome::EntryMissing;
    case StepEnd::TapeEnd: return RunOutcome::TapeEnd;
    case StepEnd::EndlessLoop: return RunOutcome::EndlessLoop;
    case StepEnd::None: break;
  }
  return RunOutcome::StepLimit;
}

namespace {
constexpr std::array<std::string_view, 5> OUTCOME_WORDS = {"endless-loop", "missing-entry", "tape-end", "cycle",
                                                           "step-limit"};
}

std::string_view outcomeWord(RunOutcome outcome) { return OUTCOME_WORDS[static_cast<size_t>(outcome)]; }

bool outcomeFromWord(std::string_view word, RunOutcome& outcome) {
  for (size_t i = 0; i < OUTCOME_WORDS.size(); ++i) {
    if (OUTCOME_WORDS[i] == word) {
      outcome = static_cast<RunOutcome>(i);
      return true;
    }
  }
  return false;
}

RunResult runHeadless(const MachineStore& program, int16_t headCell, const RunLimits& limits) {
  const uint64_t limit = limits.maxSteps == 0 ? std::numeric_limits<uint64_t>::max() : limits.maxSteps;
  if (limits.cycleCheck) return runWatchingForCycles(program, headCell, limit);
  auto store = std::make_unique<MachineStore>(program);
  RunEngine engine(*store, headCell, startOffset(headCell));
  if (!engine.ended()) engine.run(limit);
  return resultOf(*store, engine, engine.ended() ? outcomeOf(engine.end()) : RunOutcome::StepLimit);
}

std::string usedTape(const MachineStore& store, const TapeCells& tape) {
  std::string cells;
  const int first = firstUsedCell(tape, store.blank());
  if (first == 0) return cells;
  for (int cell = first, last = lastUsedCell(tape, store.blank()); cell <= last; ++cell) {
    cells += static_cast<char>(tape[cell]);
  }
  return cells;
}

}  // namespace tmsim
