#include "course/spool.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "course/program_input.h"

namespace tmsim::course {
namespace {

constexpr size_t HELD = size_t{4} << 20;

// In the folder TMPDIR names, where a server keeps room for such files, and
// gone from it as soon as it is open; else where the C library puts them.
std::FILE* temporaryFile() {
  std::error_code error;
  std::string path = (std::filesystem::temp_directory_path(error) / "tmsim-spool-XXXXXX").string();
  const int fd = error ? -1 : mkstemp(path.data());
  if (fd < 0) return std::tmpfile();
  unlink(path.c_str());
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

void Spool::clear() {
  held_.clear();
  file_.reset();
}

void Spool::add(const std::string& text) {
  // Without a temporary file everything stays in memory, as it did before there was a spool.
  if (!file_ && held_.size() + text.size() > HELD) file_.reset(temporaryFile());
  held_ += text;
  if (file_ && held_.size() > HELD) flush();
}

void Spool::flush() {
  if (std::fwrite(held_.data(), 1, held_.size(), file_.get()) != held_.size()) throw WriteFailed{};
  held_.clear();
}

void Spool::copyTo(std::ostream& out, size_t skip) {
  if (file_) {
    flush();
    std::rewind(file_.get());
    std::array<char, 1 << 16> buffer;
    for (size_t n = 0; (n = std::fread(buffer.data(), 1, buffer.size(), file_.get())) > 0; skip -= std::min(skip, n)) {
      if (n > skip) out.write(buffer.data() + skip, static_cast<std::streamsize>(n - skip));
    }
    if (std::ferror(file_.get())) throw WriteFailed{};
  } else if (held_.size() > skip) {
    out.write(held_.data() + skip, static_cast<std::streamsize>(held_.size() - skip));
  }
  clear();
}

}  // namespace tmsim::course
