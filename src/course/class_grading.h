// A class of files graded in the order given: one after the other, each
// file's runs spread over the threads, or, for many files whose runs are too
// short or too few to share, side by side with the reports still in order.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "course/grading.h"

namespace tmsim::course {

// Whether the files after the first are graded sooner side by side than one
// after the other, judged by the first, graded one after the other on
// `threads` threads: its wall time and what its runs took, summed.
bool sideBySidePays(size_t files, unsigned threads, double firstWall, double firstRuns);

// Each file's verdict to `done` in the order of the files, the warnings of
// its grading before it, as one after the other would give them. One after
// the other, a file's results go to `sink` as they come; side by side, each
// verdict holds until its turn what the reports still take: every result if
// `sink.everyResult`, else the failures a report may name. Of a class of
// many files the first goes one after the other, and tells how the rest go.
void gradeFiles(const Plan& plan, const std::vector<std::string>& files, unsigned jobs, std::ostream& err,
                const ResultSink& sink, const std::function<void(const std::string&, const FileVerdict&)>& done);

}  // namespace tmsim::course
