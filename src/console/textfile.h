// Text files as the program files need them: lines read one at a time (CR, CR LF
// or LF end a line, Ctrl-Z ends the file), and whole files replaced atomically.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tmsim {

class TextFileReader {
 public:
  // Longer lines are cut here; the rest of such a line is passed over.
  static constexpr size_t MAX_LINE = 64 * 1024;

  TextFileReader() = default;
  // Reads from memory, through the same line splitting as a file.
  explicit TextFileReader(std::string_view bytes) : memory_(bytes), fromMemory_(true) {}
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // Opens an existing regular file for reading; never blocks (a FIFO is refused).
  bool open(const std::string& path);
  // The next line without its end; false at the end of the file or after a failed read.
  bool readLine(std::string& line);
  bool failed() const { return failed_; }

 private:
  int nextByte();              // -1 at the end
  std::string_view pending();  // buffered bytes not yet taken; empty at the end
  bool refill();

  int fd_ = -1;
  std::string_view memory_;
  bool fromMemory_ = false;
  char buffer_[16 * 1024];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// What writes the bytes: ::write, unless a test makes it fail.
using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

// Replaces the file at `path` with `content`, or leaves it untouched: only a
// regular file the user may write is written (a symbolic link's target; a loop
// of links is refused). The text goes to a new file in the same directory
// (unnamed until complete where the system can, then `.tmsim-save-*.tmp`,
// marked as the save's own), is synced and renamed over the target, keeping an
// existing file's mode, extended attributes and ACL, its group where the user
// may set it and its owner where root saves. A file with more than one name,
// of an owner the user cannot give a new file, in a directory that takes no
// new name, or with an attribute a new file may not get, is written in place
// instead, its old bytes restored if that fails. Marked temporary files of
// saves that died are removed. `write` can be swapped to test failures.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::string_view content,
                                       const WriteFunction& write = {});

// Where the program runs sandboxed (the web page), its entry maps every name to
// the file it may use ("" refuses it) and persists each completed write. The
// terminal program sets none: names reach the system as typed.
struct FileHooks {
  std::function<std::string(const std::string& path)> mapPath;
  std::function<void(const std::string& path)> written;
};
void setFileHooks(const FileHooks& hooks);

}  // namespace tmsim
