#include "machine/machine_run.h"

#include <algorithm>
#include <cstring>

#include "machine/strip.h"

namespace tmsim {
namespace {

// Auto's rules. Direct steps cost about 4 ns; a block step from the memo about
// ten times that, so it pays from a few base steps per block step on.
// Runs shorter than this never try block steps: they would not pay for the set-up.
constexpr uint64_t SWITCH_STEPS = uint64_t{1} << 21;
// Where the head crosses, sampled just before the switch: long enough to see
// its haunts, short enough to cost nothing next to the switch.
constexpr uint64_t SAMPLE_STEPS = uint64_t{1} << 14;
// Auto judges block steps over this many of them: fewer judge by chance,
// more keep a run that does not pay in blocks for longer.
constexpr uint64_t WINDOW_MOVES = 4096;
// After a fall back, direct steps for this long before block steps are tried
// again, doubled at each fall back: a run that never pays tries ever less often.
constexpr uint64_t FIRST_RETRY = uint64_t{1} << 20, LAST_RETRY = uint64_t{1} << 26;
// When the strip does not yet follow the head, block steps wait this long:
// their clamp holds only for a strip around the head.
constexpr uint64_t MACRO_AGAIN = uint64_t{1} << 16;

bool stripFollowsHead(const RunPosition& pos) {
  const int d = pos.headCell - pos.tapeOffset;
  return d >= 1 && d <= STRIP_CELLS;
}

}  // namespace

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
  // The same sum as the background character's share plus the cells that
  // differ from it, eight cells at a time: most tapes are mostly blank.
  static const uint64_t keySum = [] {
    uint64_t sum = 0;
    for (int cell = 1; cell <= TAPE_CELLS; ++cell) sum += cellKeys()[static_cast<size_t>(cell)];
    return sum;
  }();
  const auto& keys = cellKeys();
  const uint8_t* cells = tape.data();
  const uint8_t background = cells[0];
  const uint64_t eight = 0x0101010101010101u * background;
  uint64_t h = background * keySum;
  static_assert(TAPE_CELLS % 8 == 0);
  for (size_t i = 0; i < TAPE_CELLS; i += 8) {
    if (i % 64 == 0 && i + 64 <= TAPE_CELLS && sixtyFourOf(tape, static_cast<int>(i) + 1, background)) {
      i += 56;
      continue;
    }
    uint64_t word;
    std::memcpy(&word, cells + i, sizeof word);
    if (word == eight) continue;
    for (size_t j = i; j < i + 8; ++j) h += (static_cast<uint64_t>(cells[j]) - background) * keys[j + 1];
  }
  return h;
}

MachineRun::MachineRun(const MachineStore& program, const RunPosition& start, EngineChoice engine)
    : program_(&program), store_(std::make_unique<MachineStore>(program)), stepper_(*store_), engine_(engine) {
  restart(start, engine);
}

// Every field a run changes is set here, so that a run restarted is one made anew.
void MachineRun::restart(const RunPosition& start, EngineChoice engine) {
  store_->Tape = program_->Tape;
  stepper_.clearTrace();
  pos_ = start;
  end_ = TapeCells::holds(start.headCell) ? StepEnd::None : StepEnd::TapeEnd;
  steps_ = 0;
  hash_ = tapeHash(store_->Tape);
  hashFresh_ = true;
  engine_ = engine;
  shared_.reset();
  inMacro_ = usedMacro_ = false;
  // The blocks are set up when first needed: most runs are over before.
  // Forced block steps sample first too, to place the blocks as auto does.
  directUntil_ = engine == EngineChoice::Macro ? SAMPLE_STEPS : SWITCH_STEPS;
  retry_ = FIRST_RETRY;
  packed_.clear();
  watchPacked_.clear();
  watch_ = nullptr;
  watchSteps_ = watchHash_ = 0;
  differing_ = 0;
  generation_ = 0;
  enteredAt_ = 0;
  work_ = UINT64_MAX;
  windowMoves_ = windowHitSteps_ = 0;
}

MachineRun::MachineRun(const MachineRun& other, const Snapshot& at)
    : program_(other.program_),
      store_(std::make_unique<MachineStore>(*other.store_)),
      stepper_(*store_),
      pos_(at.pos),
      steps_(at.steps),
      hash_(at.hash),
      engine_(other.engine_),
      shared_(other.shared_),
      directUntil_(other.usedMacro_ ? 0 : other.directUntil_),
      retry_(FIRST_RETRY) {
  store_->Tape = at.tape;
}

MachineRun::~MachineRun() = default;

uint64_t MachineRun::hashNow() const { return inMacro_ || !hashFresh_ ? tapeHash(store_->Tape) : hash_; }

Snapshot MachineRun::snapshot() const { return Snapshot{steps_, pos_, hashNow(), store_->Tape}; }

void MachineRun::snapshotInto(Snapshot& s) const {
  s.steps = steps_;
  s.pos = pos_;
  s.hash = hashNow();
  s.tape = store_->Tape;
}

bool MachineRun::same(const Snapshot& s) const {
  return pos_.state == s.pos.state && pos_.headCell == s.pos.headCell && store_->Tape == s.tape;
}

bool MachineRun::runTo(uint64_t target, const Snapshot* watch) {
  while (!ended() && steps_ < target && work_ > 0) {
    if (inMacro_) {
      if (runMacro(target, watch)) return true;
      continue;
    }
    bool sample = false;
    const uint64_t until = directStretch(target, watch, sample);
    if (inMacro_) continue;
    const uint64_t before = steps_;
    const bool matched = runDirect(withinWork(until), watch, sample);
    charge(steps_ - before);
    if (matched) return true;
  }
  return false;
}

// Up to which step to go on in direct steps, and whether to sample where the
// head crosses meanwhile; enters block steps instead when it is time.
uint64_t MachineRun::directStretch(uint64_t target, const Snapshot* watch, bool& sample) {
  if (engine_ == EngineChoice::Direct) return target;
  const uint64_t sampleFrom = directUntil_ > SAMPLE_STEPS ? directUntil_ - SAMPLE_STEPS : 0;
  if (!shared_ && steps_ >= sampleFrom) shared_ = std::make_shared<BlockShared>(*program_);
  if (!shared_) return std::min(target, sampleFrom);
  if (!shared_->layout.usable) return target;
  if (steps_ >= directUntil_) {
    if (enterMacro(watch)) return target;
    directUntil_ = steps_ + MACRO_AGAIN;
  }
  if (!shared_->layout.placed && steps_ < sampleFrom) return std::min(target, sampleFrom);
  sample = !shared_->layout.placed;
  return std::min(target, directUntil_);
}

bool MachineRun::enterMacro(const Snapshot* watch) {
  if (!stripFollowsHead(pos_)) return false;
  if (!shared_->layout.placed) shared_->place();
  packAll(watch);
  inMacro_ = usedMacro_ = true;
  windowMoves_ = windowHitSteps_ = 0;
  return true;
}

void MachineRun::leaveMacro() {
  inMacro_ = false;
  hashFresh_ = false;
  directUntil_ = steps_ + retry_;
  retry_ = std::min(retry_ * 2, LAST_RETRY);
}

// Auto, at each block step: back to direct steps when the last window's did
// not pay. A miss costs what direct steps cost, and a block step some direct
// steps more: what pays is the steps the memo gave.
bool MachineRun::windowPays() {
  if (engine_ == EngineChoice::Auto && windowMoves_ >= WINDOW_MOVES) {
    if (windowHitSteps_ < MIN_STEPS_PER_MOVE * windowMoves_) {
      leaveMacro();
      return false;
    }
    windowMoves_ = windowHitSteps_ = 0;
  }
  ++windowMoves_;
  return true;
}

}  // namespace tmsim
