#include "machine/macro_run.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "machine/strip.h"

namespace tmsim {
namespace {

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

// Auto's rules. Direct steps cost about 4 ns; a block step from the memo about
// ten times that, so it pays from a few base steps per block step on. Runs
// shorter than the switch never pay for the set-up.
constexpr uint64_t SWITCH_STEPS = uint64_t{1} << 18;
constexpr uint64_t SAMPLE_STEPS = uint64_t{1} << 14;  // where the head crosses, just before the switch
constexpr uint64_t WINDOW_MOVES = 4096;
constexpr uint64_t MIN_STEPS_PER_MOVE = 8;
constexpr uint64_t FIRST_RETRY = uint64_t{1} << 20, LAST_RETRY = uint64_t{1} << 26;
constexpr uint64_t MACRO_AGAIN = uint64_t{1} << 16;  // when the strip does not yet follow the head
constexpr int MAX_CODES = 16;
// A block the head stays in for this long is too big to come back often:
// halve it, down to the smallest.
constexpr uint64_t LONGEST_MISS = uint64_t{1} << 20;
constexpr int SMALLEST_BLOCK = 4;
constexpr int16_t OPEN_LOW = -30000, OPEN_HIGH = 30000;

std::atomic<uint64_t> memoCap{uint64_t{128} << 20}, memoUsed{0}, memoPeak{0};

bool reserveMemo(uint64_t bytes) {
  uint64_t used = memoUsed.load();
  do {
    if (used + bytes > memoCap.load()) return false;
  } while (!memoUsed.compare_exchange_weak(used, used + bytes));
  const uint64_t now = used + bytes;
  uint64_t peak = memoPeak.load();
  while (now > peak && !memoPeak.compare_exchange_weak(peak, now)) {
  }
  return true;
}

int16_t clampTo(int value, int low, int high) { return static_cast<int16_t>(std::clamp(value, low, high)); }

// Inside a block the strip's rule is a clamp to the head's last 79 cells, and
// clamps compose to a clamp: a block step carries its effect as one interval.
void composeClamp(int16_t& low, int16_t& high, int head) {
  low = clampTo(low, head - STRIP_CELLS, head - 1);
  high = clampTo(high, head - STRIP_CELLS, head - 1);
}

bool sameCells(const TapeCells& a, const TapeCells& b, int first, int last) {
  for (int cell = first; cell <= last; ++cell) {
    if (a[cell] != b[cell]) return false;
  }
  return true;
}

bool stripFollowsHead(const RunPosition& pos) {
  const int d = pos.headCell - pos.tapeOffset;
  return d >= 1 && d <= STRIP_CELLS;
}

}  // namespace

struct MemoEntry {
  uint64_t content = 0;
  uint64_t after = 0;
  uint64_t steps = 0;                // 0: a free place
  uint8_t state = 0, fromRight = 0;  // with the kind of block, see where
  uint8_t nextState = 0, toRight = 0;
  int16_t low = 0, high = 0;  // relative to the block's first cell
};

uint64_t tapeHash(const TapeCells& tape) {
  uint64_t h = 0;
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) h += tape[cell] * cellKeys()[cell];
  return h;
}

uint64_t macroMemoPeakBytes() { return memoPeak.load(); }
uint64_t macroMemoCapBytes() { return memoCap.load(); }
void setMacroMemoCapBytes(uint64_t bytes) { memoCap.store(bytes); }

// What the runners of one run share: the cell codes, the blocks and the memo.
struct MacroShared {
  bool usable = false;  // few enough characters to pack
  std::array<uint8_t, 256> codeOf{};
  std::array<uint8_t, MAX_CODES> byteOf{};
  int bits = 1, size = 32, blocks = 0;
  bool placed = false;
  uint64_t generation = 0;  // of the blocks; the memo holds this one's
  std::array<int16_t, TAPE_CELLS + 2> blockOf{};
  std::vector<int16_t> first, last;
  std::array<uint32_t, TAPE_CELLS + 1> crossings{};  // between cell c and c + 1
  std::vector<MemoEntry> memo;
  size_t entries = 0;
  uint64_t reserved = 0;

  explicit MacroShared(const MachineStore& store);
  ~MacroShared() { memoUsed -= reserved; }
  MacroShared(const MacroShared&) = delete;
  MacroShared& operator=(const MacroShared&) = delete;

  void place();
  // The end blocks are shorter and end at the tape's ends: their own keys.
  uint8_t where(int block, bool fromRight) const {
    return static_cast<uint8_t>(fromRight | (block == 0 ? 2 : block == blocks - 1 ? 4 : 0));
  }
  uint64_t pack(const TapeCells& tape, int block) const {
    uint64_t content = 0;
    for (int cell = last[block]; cell >= first[block]; --cell) content = content << bits | codeOf[tape[cell]];
    return content;
  }
  void unpack(TapeCells& tape, int block, uint64_t content) const {
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    for (int cell = first[block]; cell <= last[block]; ++cell, content >>= bits) tape[cell] = byteOf[content & mask];
  }
  size_t placeOf(uint64_t content, uint8_t state, uint8_t fromRight) const {
    uint64_t h = content * 0x9E3779B97F4A7C15u ^ (uint64_t{state} << 1 | fromRight) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 29;
    return static_cast<size_t>(h) & (memo.size() - 1);
  }
  const MemoEntry* find(uint64_t content, uint8_t state, uint8_t fromRight) const {
    if (memo.empty()) return nullptr;
    for (size_t i = placeOf(content, state, fromRight);; i = (i + 1) & (memo.size() - 1)) {
      const MemoEntry& e = memo[i];
      if (e.steps == 0) return nullptr;
      if (e.content == content && e.state == state && e.fromRight == fromRight) return &e;
    }
  }
  void insert(const MemoEntry& entry);
};

MacroShared::MacroShared(const MachineStore& store) {
  // Every character that can stand on the tape: those on it at the start
  // (a snapshot of any step may go back there) and those that the entries of
  // states the run can reach write.
  CharSet seen;
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) seen.set(store.Tape[cell]);
  const SlotMap slots = readSlots(store);
  const StateSet reached = reachableStates(store);
  for (int state = 0; state < STATE_COUNT; ++state) {
    if (!reached.test(static_cast<size_t>(state))) continue;
    for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
      if (slots[store.Alphabet[slot]] == slot) seen.set(store.entry(slot, state).Write);
    }
  }
  if (seen.count() > MAX_CODES) return;
  usable = true;
  int codes = 0;
  for (int ch = 0; ch < 256; ++ch) {
    if (!seen.test(static_cast<size_t>(ch))) continue;
    codeOf[static_cast<size_t>(ch)] = static_cast<uint8_t>(codes);
    byteOf[static_cast<size_t>(codes++)] = static_cast<uint8_t>(ch);
  }
  while ((1 << bits) < codes) ++bits;
  size = std::min(32, 64 / bits);
}

// The borders where the sampled head crossed least; of those, the ones
// farthest from where it went, so that its stays in a block last.
void MacroShared::place() {
  int shift = 0;
  uint64_t best = UINT64_MAX;
  int bestRoom = -1;
  for (int s = 0; s < size; ++s) {
    uint64_t crossed = 0;
    for (int cell = size - s; cell < TAPE_CELLS; cell += size) crossed += crossings[static_cast<size_t>(cell)];
    int room = size;
    for (int cell = 1; cell < TAPE_CELLS; ++cell) {
      if (crossings[static_cast<size_t>(cell)] == 0) continue;
      const int d = (cell + s) % size;
      room = std::min(room, std::min(d, size - d));
    }
    if (crossed < best || (crossed == best && room > bestRoom)) {
      best = crossed;
      bestRoom = room;
      shift = s;
    }
  }
  blocks = (TAPE_CELLS - 1 + shift) / size + 1;
  first.assign(static_cast<size_t>(blocks), 0);
  last.assign(static_cast<size_t>(blocks), 0);
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    const int block = (cell - 1 + shift) / size;
    blockOf[static_cast<size_t>(cell)] = static_cast<int16_t>(block);
    if (first[static_cast<size_t>(block)] == 0) first[static_cast<size_t>(block)] = static_cast<int16_t>(cell);
    last[static_cast<size_t>(block)] = static_cast<int16_t>(cell);
  }
  placed = true;
  ++generation;
  std::fill(memo.begin(), memo.end(), MemoEntry{});
  entries = 0;
}

void MacroShared::insert(const MemoEntry& entry) {
  if ((entries + 1) * 2 > memo.size()) {
    const size_t grown = memo.empty() ? 4096 : memo.size() * 2;
    const uint64_t more = grown * sizeof(MemoEntry) - reserved;
    if (reserveMemo(more)) {
      std::vector<MemoEntry> old(grown);
      old.swap(memo);
      reserved += more;
      entries = 0;
      for (const MemoEntry& e : old) {
        if (e.steps != 0) insert(e);
      }
    } else if (memo.empty()) {
      return;
    } else {
      std::fill(memo.begin(), memo.end(), MemoEntry{});
      entries = 0;
    }
  }
  size_t i = placeOf(entry.content, entry.state, entry.fromRight);
  while (memo[i].steps != 0) i = (i + 1) & (memo.size() - 1);
  memo[i] = entry;
  ++entries;
}

Runner::Runner(const MachineStore& program, const RunPosition& start, EngineChoice engine)
    : program_(&program),
      store_(std::make_unique<MachineStore>(program)),
      stepper_(*store_),
      pos_(start),
      engine_(engine) {
  if (!TapeCells::holds(start.headCell)) end_ = StepEnd::TapeEnd;
  hash_ = tapeHash(store_->Tape);
  // The blocks are set up when first needed: most runs are over before.
  directUntil_ = engine == EngineChoice::Macro ? 0 : SWITCH_STEPS;
  retry_ = FIRST_RETRY;
}

Runner::Runner(const Runner& other, const Snapshot& at)
    : program_(other.program_),
      store_(std::make_unique<MachineStore>(*other.store_)),
      stepper_(*store_),
      pos_(at.pos),
      steps_(at.steps),
      hash_(at.hash),
      engine_(other.engine_),
      shared_(other.shared_),
      directUntil_(other.usedMacro_ || other.engine_ == EngineChoice::Macro ? 0 : other.directUntil_),
      retry_(FIRST_RETRY) {
  store_->Tape = at.tape;
}

Runner::~Runner() = default;

uint64_t Runner::hashNow() const { return inMacro_ || !hashFresh_ ? tapeHash(store_->Tape) : hash_; }

Snapshot Runner::snapshot() const { return Snapshot{steps_, pos_, hashNow(), store_->Tape}; }

bool Runner::same(const Snapshot& s) const {
  return pos_.state == s.pos.state && pos_.headCell == s.pos.headCell && store_->Tape == s.tape;
}

bool Runner::runTo(uint64_t target, const Snapshot* watch) {
  while (!ended() && steps_ < target) {
    if (inMacro_) {
      if (runMacro(target, watch)) return true;
      continue;
    }
    uint64_t until = target;
    bool sample = false;
    const uint64_t sampleFrom = directUntil_ > SAMPLE_STEPS ? directUntil_ - SAMPLE_STEPS : 0;
    if (engine_ != EngineChoice::Direct && !shared_ && steps_ >= sampleFrom) {
      shared_ = std::make_shared<MacroShared>(*program_);
    }
    if (engine_ != EngineChoice::Direct && !shared_) {
      until = std::min(until, sampleFrom);
    } else if (shared_ && shared_->usable) {
      if (steps_ >= directUntil_) {
        if (enterMacro(watch)) continue;
        directUntil_ = steps_ + MACRO_AGAIN;
      }
      if (!shared_->placed && engine_ == EngineChoice::Auto && steps_ < sampleFrom) {
        until = std::min(until, sampleFrom);
      } else {
        sample = !shared_->placed;
        until = std::min(until, directUntil_);
      }
    }
    if (runDirect(until, watch, sample)) return true;
  }
  return false;
}

bool Runner::runDirect(uint64_t target, const Snapshot* watch, bool sample) {
  if (watch == nullptr)
    return sample ? stepDirect<false, true>(target, nullptr) : stepDirect<false, false>(target, nullptr);
  if (!hashFresh_) hash_ = tapeHash(store_->Tape);
  hashFresh_ = true;
  return sample ? stepDirect<true, true>(target, watch) : stepDirect<true, false>(target, watch);
}

// The hash only while watching: without a watch the step is the bare loop's.
template <bool WATCH, bool SAMPLE>
bool Runner::stepDirect(uint64_t target, const Snapshot* watch) {
  // Locals, so that the tape writes do not keep them out of registers.
  RunPosition pos = pos_;
  uint64_t steps = steps_, hash = hash_;
  TapeCells& tape = store_->Tape;
  const auto& keys = cellKeys();
  bool matched = false;
  while (steps < target) {
    ++steps;
    const int16_t cell = pos.headCell;
    const uint8_t before = tape[cell];
    const StepEnd end = stepper_.step(pos);
    if constexpr (WATCH) hash += (static_cast<uint64_t>(tape[cell]) - before) * keys[static_cast<size_t>(cell)];
    if (end != StepEnd::None) {
      end_ = end;
      break;
    }
    if constexpr (SAMPLE) {
      if (pos.headCell != cell) ++shared_->crossings[static_cast<size_t>(std::min(cell, pos.headCell))];
    }
    if constexpr (WATCH) {
      if (hash == watch->hash && pos.state == watch->pos.state && pos.headCell == watch->pos.headCell &&
          tape == watch->tape) {
        matched = true;
        break;
      }
    }
  }
  pos_ = pos;
  steps_ = steps;
  hash_ = hash;
  hashFresh_ = WATCH;
  return matched;
}

bool Runner::enterMacro(const Snapshot* watch) {
  if (!stripFollowsHead(pos_)) return false;
  if (!shared_->placed) shared_->place();
  packAll(watch);
  inMacro_ = usedMacro_ = true;
  windowMoves_ = windowHitSteps_ = 0;
  return true;
}

void Runner::packAll(const Snapshot* watch) {
  packed_.resize(static_cast<size_t>(shared_->blocks));
  for (int b = 0; b < shared_->blocks; ++b) packed_[static_cast<size_t>(b)] = shared_->pack(store_->Tape, b);
  generation_ = shared_->generation;
  enteredAt_ = steps_;
  watch_ = nullptr;
  useWatch(watch);
}

void Runner::leaveMacro() {
  inMacro_ = false;
  hashFresh_ = false;
  directUntil_ = steps_ + retry_;
  retry_ = std::min(retry_ * 2, LAST_RETRY);
}

void Runner::useWatch(const Snapshot* watch) {
  if (watch == watch_ && (watch == nullptr || (watch->steps == watchSteps_ && watch->hash == watchHash_))) return;
  watch_ = watch;
  if (watch == nullptr) return;
  watchSteps_ = watch->steps;
  watchHash_ = watch->hash;
  watchPacked_.resize(packed_.size());
  differing_ = 0;
  for (size_t b = 0; b < packed_.size(); ++b) {
    watchPacked_[b] = shared_->pack(watch->tape, static_cast<int>(b));
    differing_ += packed_[b] != watchPacked_[b];
  }
}

void Runner::repack(int block) {
  const size_t b = static_cast<size_t>(block);
  const uint64_t content = shared_->pack(store_->Tape, block);
  if (watch_ != nullptr) differing_ += (content != watchPacked_[b]) - (packed_[b] != watchPacked_[b]);
  packed_[b] = content;
}

Runner::Stop Runner::stepInside(int block, uint64_t target, const Snapshot* watch, int16_t* low, int16_t* high) {
  const int first = shared_->first[static_cast<size_t>(block)], last = shared_->last[static_cast<size_t>(block)];
  RunPosition pos = pos_;
  uint64_t steps = steps_;
  TapeCells& tape = store_->Tape;
  Stop stop = Stop::Target;
  while (steps < target) {
    ++steps;
    const StepEnd end = stepper_.step(pos);
    if (end != StepEnd::None) {
      end_ = end;
      stop = Stop::Ended;
      break;
    }
    if (low != nullptr) composeClamp(*low, *high, pos.headCell);
    if (pos.headCell < first || pos.headCell > last) {
      stop = Stop::Left;
      break;
    }
    if (watch != nullptr && pos.state == watch->pos.state && pos.headCell == watch->pos.headCell &&
        sameCells(tape, watch->tape, first, last)) {
      stop = Stop::Matched;
      break;
    }
  }
  pos_ = pos;
  steps_ = steps;
  repack(block);
  return stop;
}

// Each block as the loop below would take it, without the look-up: the same
// stops before a block the watched configuration may lie in (so also just
// after a block step that ends on it), at the target and at the end blocks.
bool Runner::chain(int block, const MemoEntry& step, uint64_t target) {
  const MacroShared& sh = *shared_;
  const int dir = step.toRight ? 1 : -1;
  std::array<uint8_t, 64> cells{};
  const bool writes = step.after != step.content;
  if (writes) {
    uint64_t content = step.after;
    const uint64_t mask = (uint64_t{1} << sh.bits) - 1;
    for (int i = 0; i < sh.size; ++i, content >>= sh.bits) cells[static_cast<size_t>(i)] = sh.byteOf[content & mask];
  }
  uint64_t crossed = 0;
  for (int next = block + dir; next > 0 && next < sh.blocks - 1; next += dir) {
    const size_t b = static_cast<size_t>(next);
    if (packed_[b] != step.content || step.steps > target - steps_) break;
    if (watch_ != nullptr) {
      const int was = packed_[b] != watchPacked_[b];
      if (differing_ == was && sh.blockOf[static_cast<size_t>(watch_->pos.headCell)] == next) break;
      differing_ += (step.after != watchPacked_[b]) - was;
    }
    const int first = sh.first[b];
    if (writes) {
      packed_[b] = step.after;
      std::copy_n(cells.begin(), sh.size, &store_->Tape[first]);
    }
    pos_.headCell = static_cast<int16_t>(step.toRight ? sh.last[b] + 1 : first - 1);
    pos_.tapeOffset = clampTo(pos_.tapeOffset, first + step.low, first + step.high);
    steps_ += step.steps;
    crossed += step.steps;
  }
  windowHitSteps_ += crossed;
  enteredAt_ = steps_;
  return atWatch();
}

bool Runner::runMacro(uint64_t target, const Snapshot* watch) {
  if (generation_ != shared_->generation) packAll(watch);
  useWatch(watch);
  const MacroShared& sh = *shared_;
  while (steps_ < target) {
    if (engine_ == EngineChoice::Auto && windowMoves_ >= WINDOW_MOVES) {
      // A miss costs what direct steps cost, and a block step some direct
      // steps more: what pays is the steps the memo gave.
      if (windowHitSteps_ < MIN_STEPS_PER_MOVE * windowMoves_) {
        leaveMacro();
        return false;
      }
      windowMoves_ = windowHitSteps_ = 0;
    }
    ++windowMoves_;
    const int head = pos_.headCell;
    const int block = sh.blockOf[static_cast<size_t>(head)];
    const size_t b = static_cast<size_t>(block);
    const int first = sh.first[b], last = sh.last[b];
    // Only when every other block is as in the watch can the watched
    // configuration come up inside this block step: then step by step.
    const bool close = watch_ != nullptr && differing_ - (packed_[b] != watchPacked_[b]) == 0 &&
                       sh.blockOf[static_cast<size_t>(watch_->pos.headCell)] == block;
    const Snapshot* inside = close ? watch_ : nullptr;
    const bool shrinkable = sh.size > SMALLEST_BLOCK;
    // In-block steps pause now and then to see whether the head stays too long.
    const uint64_t until = shrinkable && target - steps_ > LONGEST_MISS ? steps_ + LONGEST_MISS : target;
    Stop stop;
    if (head == first || head == last) {
      const uint8_t fromRight = sh.where(block, head == last);
      const uint8_t state = pos_.state;
      const uint64_t content = packed_[b];
      const MemoEntry* e = sh.find(content, state, fromRight);
      if (e != nullptr && !close && e->steps <= target - steps_) {
        if (watch_ != nullptr) differing_ += (e->after != watchPacked_[b]) - (content != watchPacked_[b]);
        packed_[b] = e->after;
        sh.unpack(store_->Tape, block, e->after);
        pos_.state = e->nextState;
        pos_.headCell = static_cast<int16_t>(e->toRight ? last + 1 : first - 1);
        pos_.tapeOffset = clampTo(pos_.tapeOffset, first + e->low, first + e->high);
        steps_ += e->steps;
        windowHitSteps_ += e->steps;
        enteredAt_ = steps_;
        if (atWatch()) return true;
        // Through to the far side in the state it came in with: the next
        // blocks of the same content take the same step.
        if (e->nextState == state && e->toRight != (fromRight & 1) && fromRight <= 1 && chain(block, *e, target)) {
          return true;
        }
        continue;
      }
      enteredAt_ = steps_;
      if (e == nullptr) {
        int16_t low = OPEN_LOW, high = OPEN_HIGH;
        stop = stepInside(block, until, inside, &low, &high);
        // A short stay is as quick to step as to look up, and keeps the memo small.
        if (stop == Stop::Left && steps_ - enteredAt_ >= MIN_STEPS_PER_MOVE) {
          shared_->insert(MemoEntry{content, packed_[b], steps_ - enteredAt_, state, fromRight, pos_.state,
                                    static_cast<uint8_t>(pos_.headCell > last), static_cast<int16_t>(low - first),
                                    static_cast<int16_t>(high - first)});
        }
      } else {
        stop = stepInside(block, until, inside, nullptr, nullptr);
      }
    } else {
      stop = stepInside(block, until, inside, nullptr, nullptr);
    }
    if (stop == Stop::Left) enteredAt_ = steps_;
    if (stop == Stop::Target && shrinkable && steps_ - enteredAt_ >= LONGEST_MISS) {
      shared_->size /= 2;
      shared_->place();
      packAll(watch);
      continue;
    }
    if (stop == Stop::Matched || (stop == Stop::Left && atWatch())) return true;
    if (stop == Stop::Ended) return false;
  }
  return false;
}

}  // namespace tmsim
