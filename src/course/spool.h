// A file's report lines that must follow its head, which needs counts only
// the file's last run gives: held in memory while short, then in a temporary
// file, so that a million of them cost no memory.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

namespace tmsim::course {

class Spool {
 public:
  void clear();
  void add(const std::string& text);
  // Everything added, without its first `skip` characters; empty afterwards.
  // Throws WriteFailed when the temporary file lost some of it.
  void copyTo(std::ostream& out, size_t skip);

 private:
  void flush();
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::string held_;
  std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace tmsim::course
