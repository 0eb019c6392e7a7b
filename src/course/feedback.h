// Feedback a student may read: one text report per graded file, in a folder
// of its own, hidden cases counted but not shown.
#pragma once

#include <string>
#include <vector>

#include "course/grading.h"

namespace tmsim::course {

class Feedback {
 public:
  // Each file's text goes to `dir`, named by its path below the files' common
  // folder with ".txt" for its extension; two files with one name are an InputError.
  Feedback(std::string dir, const std::vector<std::string>& files);

  // Throws InputError when the folder or the file cannot be written.
  void write(const Plan& plan, const std::string& file, const FileVerdict& verdict) const;

  // Where `file`'s text goes.
  std::string target(const std::string& file) const;

 private:
  std::string dir_;
  std::string common_;  // the common folder, absolute
};

}  // namespace tmsim::course
