// Many runs of one program on one thread, as grading makes them: the program
// is copied once, not twice a run, each run starts from the tape placed for
// it, and the snapshots of the cycle check are kept from run to run.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/headless_run.h"
#include "machine/store.h"

namespace tmsim {

class RunContext {
 public:
  RunContext();
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // A number naming one program for as long as it stays as it is: never 0,
  // never given twice in a process.
  static uint64_t programId();

  // `program` for the runs that follow, with its tape and start: its table
  // is copied only when it is not the one held (compared, not by address: the
  // next program can lie where the last one did), or, with the `id` of the
  // one held, not even compared.
  // The store returned is the one the runs start from; a caller may place
  // another tape and start there. The backup tape is not copied: no run reads it.
  MachineStore& load(const MachineStore& program, uint64_t id = 0);
  // What runHeadless gives on the store load returned.
  RunResult run(const RunPosition& start, const RunLimits& limits);

 private:
  std::unique_ptr<MachineStore> program_;
  uint64_t id_ = 0;
  RunBuffers buffers_;
};

}  // namespace tmsim
