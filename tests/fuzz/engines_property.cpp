#include "fuzz/engines_property.h"

#include <algorithm>

#include "machine/headless_run.h"

namespace tmsim::test {
namespace {

// The bytes in turn, zeros once they are used up.
struct Reader {
  std::string_view bytes;
  size_t at = 0;
  uint8_t next() { return at < bytes.size() ? static_cast<uint8_t>(bytes[at++]) : 0; }
  int below(int n) { return next() % n; }
};

std::string describe(const RunResult& r) {
  return std::string(outcomeWord(r.outcome)) + " steps " + std::to_string(r.steps) + " state " +
         std::to_string(r.state) + " head " + std::to_string(r.headCell) + " offset " + std::to_string(r.tapeOffset) +
         " cycle " + std::to_string(r.cycleStart) + "+" + std::to_string(r.cycleLength);
}

}  // namespace

// A few states over a few symbols as the table, a stretch of tape, the start,
// the strip and the limit from the first bytes; now and then a character no
// slot holds or a next state beyond the table, as damaged files have.
std::string checkEnginesAgree(std::string_view bytes) {
  Reader in{bytes};
  MachineStore store;
  resetMachine(store);
  const int symbols = 2 + in.below(3), states = 1 + in.below(12);
  // One more symbol that only the start's tape holds: no entry writes it.
  const std::string alphabet = "_1AB";
  for (int s = 0; s < symbols; ++s) store.Alphabet[static_cast<size_t>(s)] = static_cast<uint8_t>(alphabet[s]);
  store.Alphabet[static_cast<size_t>(symbols)] = 'Z';
  rebuildSymbolSet(store);
  store.Tape.fill(store.blank());
  const uint8_t odd = in.next();
  auto symbol = [&](uint8_t b) {
    return b % 17 == 16 ? static_cast<uint8_t>(odd | 0x80) : store.Alphabet[b % symbols];
  };
  for (int q = 0; q < states; ++q) {
    for (int s = 0; s <= symbols; ++s) {
      const uint8_t b = in.next(), m = in.next();
      const uint8_t next = m % 29 == 28 ? static_cast<uint8_t>(100 + m % 100) : static_cast<uint8_t>(m % states);
      store.entry(s, q) = TableEntry{symbol(b), next, static_cast<uint8_t>("LRLRLRN-"[b % 8])};
    }
  }
  const int16_t head = static_cast<int16_t>(1 + (in.next() << 8 | in.next()) % TAPE_CELLS);
  const int stretch = in.below(40);
  for (int i = 0; i < stretch; ++i) {
    const int cell = head - 20 + i;
    const uint8_t b = in.next();
    if (TapeCells::holds(cell)) store.Tape[cell] = b % 11 == 10 ? uint8_t{'Z'} : symbol(b);
  }
  const int16_t offset = static_cast<int16_t>(head - 1 - in.below(STRIP_CELLS + 20));
  const uint64_t limit = std::max<uint64_t>(1, uint64_t{1} << in.below(21)) + in.next();
  const RunPosition start{0, head, offset};
  for (bool cycleCheck : {true, false}) {
    const RunResult direct = runHeadless(store, start, RunLimits{limit, cycleCheck, EngineChoice::Direct});
    for (EngineChoice engine : {EngineChoice::Macro, EngineChoice::Auto}) {
      const RunResult other = runHeadless(store, start, RunLimits{limit, cycleCheck, engine});
      if (describe(other) != describe(direct) || other.tape != direct.tape) {
        return std::string(engineWord(engine)) + " gave " + describe(other) + ", direct " + describe(direct) +
               (other.tape != direct.tape ? " (tapes differ)" : "");
      }
    }
  }
  return {};
}

}  // namespace tmsim::test
