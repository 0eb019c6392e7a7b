#include "machine/run_context.h"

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

MachineStore& RunContext::load(const MachineStore& program) {
  if (!program_ || !sameProgram(*program_, program)) {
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
