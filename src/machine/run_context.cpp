#include "machine/run_context.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace tmsim {
namespace {

// Compared and copied as bytes: an entry is its three characters.
static_assert(sizeof(TableEntry) == 3 && std::is_trivially_copyable_v<TableEntry>);

bool sameProgram(const MachineStore& a, const MachineStore& b) {
  return a.Alphabet == b.Alphabet && a.SymbolSet == b.SymbolSet &&
         std::memcmp(a.TuringTable.data(), b.TuringTable.data(), sizeof a.TuringTable) == 0;
}

}  // namespace

RunContext::RunContext() = default;
RunContext::~RunContext() = default;

uint64_t RunContext::programId() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

MachineStore& RunContext::load(const MachineStore& program, uint64_t id) {
  const bool held = program_ && ((id != 0 && id == id_) || sameProgram(*program_, program));
  id_ = id;
  if (!held) {
    program_ = std::make_unique<MachineStore>(program);
    // The run holds its own copy of the table, made once here.
    buffers_.run = std::make_unique<MachineRun>(*program_, RunPosition{}, EngineChoice::Direct);
  }
  program_->Tape = program.Tape;
  program_->StartPosition = program.StartPosition;
  return *program_;
}

RunResult RunContext::run(const RunPosition& start, const RunLimits& limits) {
  return runHeadless(buffers_, start, limits);
}

}  // namespace tmsim
