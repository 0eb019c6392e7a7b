// A class of files graded in the order given: one after the other, each
// file's runs spread over the threads, or, for many small files, side by side
// with the reports still in order.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "course/grading.h"

namespace tmsim::course {

// Each file's verdict to `done` in the order of the files, the warnings of
// its grading before it, as one after the other would give them. One after
// the other, a file's results go to `sink` as they come; side by side, each
// verdict holds until its turn what the reports still take: every result if
// `sink.everyResult`, else the failures a report may name.
void gradeFiles(const Plan& plan, const std::vector<std::string>& files, unsigned jobs, std::ostream& err,
                const ResultSink& sink, const std::function<void(const std::string&, const FileVerdict&)>& done);

}  // namespace tmsim::course
