// Threads kept for the whole process: grading many small files starts its
// threads once, not once a file.
#pragma once

#include <cstddef>
#include <functional>

namespace tmsim {

// Runs task(0) .. task(count - 1) on up to `jobs` threads (0: one a core),
// the caller's among them, and returns when all are done; the first
// exception a task threw is thrown again. Called from inside a task, it runs
// the tasks there, one after the other.
void forEachParallel(size_t count, unsigned jobs, const std::function<void(size_t)>& task);

}  // namespace tmsim
