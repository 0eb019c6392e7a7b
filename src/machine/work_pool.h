// Threads kept for the whole process: grading many small files starts its
// threads once, not once a file.
#pragma once

#include <cstddef>
#include <functional>

namespace tmsim {

// Tasks from..to - 1, taken in one call: a short task is not worth a call
// of its own through a std::function.
using RangeTask = std::function<void(size_t from, size_t to)>;

// Runs task(0) .. task(count - 1), in ranges, on up to `jobs` threads (0: one
// a core the load leaves idle), the caller's among them, and returns when all
// are done; the first exception a task threw is thrown again. Called from
// inside a task, it runs the tasks there, one after the other.
// Each thread gets at least `perThread` tasks (the default suits a run of a
// short case; long tasks pay alone).
void forEachRange(size_t count, unsigned jobs, const RangeTask& task, size_t perThread = 16);
// The same, one call a task.
void forEachParallel(size_t count, unsigned jobs, const std::function<void(size_t)>& task, size_t perThread = 16);
// The threads `jobs` stands for: 0, one a core the load leaves idle.
unsigned poolThreads(unsigned jobs);

}  // namespace tmsim
