#include "machine/explain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "machine/run_engine.h"

namespace tmsim {
namespace {

// Shifts beyond this many cells are not looked for: each earlier record a new
// one is compared with costs a tape comparison.
constexpr size_t CANDIDATES = 256;
// The estimates rest on this many of the last new outermost cells.
constexpr size_t ESTIMATE_RECORDS = 6;

// One side of the run, the cells numbered outwards (key = cell to the right,
// -cell to the left), so both sides share one proof.
class Side {
 public:
  Side(int dir, const TapeCells& original, uint8_t blank) : dir_(dir), original_(original) {
    outerUsed_ = INT32_MIN;
    const int used = dir > 0 ? lastUsedCell(original, blank) : firstUsedCell(original, blank);
    if (used != 0) outerUsed_ = dir * used;
  }

  void moved(int cell) { low_ = std::min(low_, dir_ * cell); }

  // The head stands on a cell no step reached before on this side; true when
  // this configuration is an earlier record's, shifted.
  bool record(uint64_t step, const RunPosition& pos, const TapeCells& tape, int innerKey) {
    const int key = dir_ * pos.headCell;
    if (!records_.empty()) records_.back().low = low_;
    const bool proved = proves(step, pos.state, key, tape);
    // The snapshot in cell order, whichever side, so that it is one copy.
    const int from = std::min(dir_ * innerKey, dir_ * key), to = std::max(dir_ * innerKey, dir_ * key);
    records_.push_back(Record{step, key, pos.state, key, from, to, bytes_.size()});
    bytes_.resize(bytes_.size() + static_cast<size_t>(to - from + 1));
    uint8_t* out = &bytes_[records_.back().snapAt];
    for (int cell = from; cell <= to; ++cell) *out++ = tape[cell];
    low_ = key;
    return proved;
  }

  uint64_t from = 0, period = 0;
  int shift = 0;
  std::vector<uint64_t> steps() const {
    std::vector<uint64_t> s;
    for (const Record& r : records_) s.push_back(r.step);
    return s;
  }

 private:
  struct Record {
    uint64_t step;
    int key;
    uint8_t state;
    int low;               // the innermost key from this record to the next one
    int snapFrom, snapTo;  // the snapshot holds these cells
    size_t snapAt;
  };

  // From record j on the run does, shifted by `d`, what it did from j until
  // now, for ever: the cells it saw since j (keys low..key of j) hold now what
  // they held then, moved by d, and beyond the head both tapes are blank.
  // The latest such record gives the shortest period.
  bool proves(uint64_t step, uint8_t state, int key, const TapeCells& tape) {
    int low = INT32_MAX;
    const size_t stop = records_.size() > CANDIDATES ? records_.size() - CANDIDATES : 0;
    for (size_t j = records_.size(); j-- > stop;) {
      const Record& r = records_[j];
      low = std::min(low, r.low);
      if (outerUsed_ > r.key) break;
      if (r.state != state || !sameShifted(r, low, key - r.key, tape)) continue;
      from = r.step;
      period = step - r.step;
      shift = dir_ * (key - r.key);
      return true;
    }
    return false;
  }

  uint8_t then(const Record& r, int key) const {
    const int cell = dir_ * key;
    const bool seen = cell >= r.snapFrom && cell <= r.snapTo;
    return seen ? bytes_[r.snapAt + static_cast<size_t>(cell - r.snapFrom)] : original_[cell];
  }

  bool sameShifted(const Record& r, int low, int d, const TapeCells& tape) const {
    for (int k = r.key; k >= low; --k) {
      if (then(r, k) != tape[dir_ * (k + d)]) return false;
    }
    return true;
  }

  int dir_;
  const TapeCells& original_;
  int outerUsed_;
  int low_ = INT32_MAX;
  std::vector<Record> records_;
  std::vector<uint8_t> bytes_;
};

std::string cellsText(int shift) {
  const int n = std::abs(shift);
  return std::to_string(n) + (n == 1 ? " Zelle" : " Zellen") + (shift > 0 ? " nach rechts" : " nach links");
}

std::string everyText(uint64_t from, uint64_t period) {
  return "ab Schritt " + std::to_string(from) +
         (period == 1 ? " in jedem Schritt" : " alle " + std::to_string(period) + " Schritte");
}

std::string figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string recordsText(const std::vector<uint64_t>& records) {
  std::string text;
  for (const uint64_t r : records) text += (text.empty() ? "" : ", ") + std::to_string(r);
  return "die Schritte, an denen der Lauf eine neue \x84u\xE1"
         "erste Zelle erreicht (" +
         text + "), wachsen ";
}

// The steps of the last new outermost cells grow by a near constant factor
// (a counter) or with a near constant second difference (a bouncer); the run
// must have gone on no longer than the next such step would take.
bool estimate(const std::vector<uint64_t>& all, uint64_t end, Explanation& e) {
  if (all.size() < ESTIMATE_RECORDS + 1) return false;
  const std::vector<uint64_t> t(all.end() - ESTIMATE_RECORDS, all.end());
  if (t.front() == 0) return false;
  double low = 1e300, high = 0;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    const double ratio = static_cast<double>(t[i + 1]) / static_cast<double>(t[i]);
    low = std::min(low, ratio);
    high = std::max(high, ratio);
  }
  const double last = static_cast<double>(t.back()), gap = static_cast<double>(t.back() - t[t.size() - 2]);
  if (low >= 1.3 && high <= low * 1.3) {
    e.growth = std::pow(last / static_cast<double>(t.front()), 1.0 / static_cast<double>(t.size() - 1));
    if (static_cast<double>(end) - last > 2 * last * (e.growth - 1)) return false;
    e.kind = ExplanationKind::Counter;
    e.text = "Sch\x84tzung: wie ein Z\x84hler - " + recordsText(t) + "je um den Faktor " + figure(e.growth);
  } else {
    double lowSecond = 1e300, highSecond = 0, sum = 0;
    for (size_t i = 0; i + 2 < t.size(); ++i) {
      const double second = static_cast<double>(t[i + 2] - t[i + 1]) - static_cast<double>(t[i + 1] - t[i]);
      lowSecond = std::min(lowSecond, second);
      highSecond = std::max(highSecond, second);
      sum += second;
    }
    if (lowSecond <= 0 || highSecond > 2 * lowSecond) return false;
    e.growth = sum / static_cast<double>(t.size() - 2);
    if (static_cast<double>(end) - last > 2 * (gap + e.growth)) return false;
    e.kind = ExplanationKind::Bouncer;
    e.text = "Sch\x84tzung: wie ein Pendel - " + recordsText(t) + "quadratisch (zweite Differenz etwa " +
             figure(e.growth) + ")";
  }
  e.records = t;
  return true;
}

Explanation cycleExplanation(const RunResult& r) {
  Explanation e;
  e.kind = ExplanationKind::Cycle;
  e.from = r.cycleStart;
  e.period = r.cycleLength;
  e.text = "Endet nie: " + everyText(r.cycleStart, r.cycleLength) + " dieselbe Konfiguration (Zustand, Kopf und Band)";
  return e;
}

}  // namespace

const char* explanationWord(ExplanationKind kind) {
  switch (kind) {
    case ExplanationKind::None: return "";
    case ExplanationKind::ShiftedRepeat: return "shifted-repeat";
    case ExplanationKind::Cycle: return "cycle";
    case ExplanationKind::Counter: return "counter";
    case ExplanationKind::Bouncer: return "bouncer";
  }
  return "";
}

Explanation explainEnding(const MachineStore& program, int16_t headCell, const RunResult& result) {
  if (result.outcome == RunOutcome::Cycle) return cycleExplanation(result);
  Explanation e;
  if (result.outcome != RunOutcome::TapeEnd && result.outcome != RunOutcome::StepLimit) return e;
  if (!TapeCells::holds(headCell)) return e;
  auto store = std::make_unique<MachineStore>(program);
  RunEngine engine(*store, headCell, startOffset(headCell));
  Side right(1, program.Tape, program.blank()), left(-1, program.Tape, program.blank());
  int low = headCell, high = headCell;
  right.record(0, engine.position(), store->Tape, low);
  left.record(0, engine.position(), store->Tape, -high);
  uint64_t step = 0;
  const Side* proof = nullptr;
  engine.runWatched(std::min(result.steps, EXPLAIN_REPLAY_CAP), [&](const RunPosition& pos, int16_t, uint8_t) {
    ++step;
    right.moved(pos.headCell);
    left.moved(pos.headCell);
    if (pos.headCell > high) {
      high = pos.headCell;
      if (right.record(step, pos, store->Tape, low)) proof = &right;
    } else if (pos.headCell < low) {
      low = pos.headCell;
      if (left.record(step, pos, store->Tape, -high)) proof = &left;
    }
    return proof != nullptr;
  });
  if (proof != nullptr) {
    e.kind = ExplanationKind::ShiftedRepeat;
    e.from = proof->from;
    e.period = proof->period;
    e.shift = proof->shift;
    e.text =
        std::string(result.outcome == RunOutcome::TapeEnd ? "Endet auch auf unendlichem Band nie: " : "Endet nie: ") +
        everyText(e.from, e.period) + " dasselbe, um " + cellsText(e.shift) + " verschoben";
    return e;
  }
  if (result.outcome == RunOutcome::StepLimit) {
    const std::vector<uint64_t> r = right.steps(), l = left.steps();
    const bool rightLater = !r.empty() && (l.empty() || r.back() >= l.back());
    if (!estimate(rightLater ? r : l, step, e)) e = Explanation{};
  }
  return e;
}

}  // namespace tmsim
