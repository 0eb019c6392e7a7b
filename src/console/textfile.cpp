#include "console/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/file_hooks.h"

namespace tmsim {
namespace {

FileHooks hooks;

}  // namespace

void setFileHooks(const FileHooks& newHooks) { hooks = newHooks; }
const FileHooks& fileHooks() { return hooks; }
std::string mapped(const std::string& path) { return hooks.mapPath ? hooks.mapPath(path) : path; }

TextFileReader::~TextFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool TextFileReader::open(const std::string& path) {
  const std::string real = mapped(path);
  if (real.empty()) return false;
  const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool TextFileReader::refill() {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n > 0) {
      pos_ = 0;
      len_ = static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed_ = true;
    ended_ = true;
    return false;
  }
}

int TextFileReader::nextByte() {
  if (ended_) return -1;
  if (fromMemory_) {
    if (pos_ >= memory_.size()) {
      ended_ = true;
      return -1;
    }
    return static_cast<unsigned char>(memory_[pos_++]);
  }
  if (pos_ >= len_ && !refill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

std::string_view TextFileReader::pending() {
  if (ended_) return {};
  if (fromMemory_) return memory_.substr(pos_);
  if (pos_ >= len_ && !refill()) return {};
  return {buffer_ + pos_, len_ - pos_};
}

namespace {

// Ordinary bytes are taken in runs found with memchr: a long line is read at
// memory speed, and under the fuzzer a line costs a few comparisons, not
// several per byte. The window keeps an LF-only file from being searched to its
// end for a CR on every line.
constexpr size_t RUN_WINDOW = 4096;

// Ends a text file, as on the PC: what follows it is not read.
constexpr int CTRL_Z = 26;

size_t ordinaryRun(const char* bytes, size_t window) {
  size_t run = window;
  for (const char end : {'\r', '\n', static_cast<char>(CTRL_Z)}) {
    const void* hit = std::memchr(bytes, end, run);
    if (hit != nullptr) run = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
  }
  return run;
}

}  // namespace

bool TextFileReader::readLine(std::string& line) {
  line.clear();
  bool any = false;  // a last line without an end still counts
  for (;;) {
    const std::string_view bytes = pending();
    if (bytes.empty()) {
      ended_ = true;
      return any;
    }
    const size_t window = std::min(bytes.size(), RUN_WINDOW);
    const size_t run = ordinaryRun(bytes.data(), window);
    line.append(bytes.data(), std::min(run, MAX_LINE - line.size()));
    pos_ += run;
    any = any || run > 0;
    if (run < window) break;
  }
  const int c = nextByte();
  if (c == CTRL_Z) {
    ended_ = true;  // the line before the Ctrl-Z still counts
    return any;
  }
  if (c == '\r') {
    const int after = nextByte();
    if (after == CTRL_Z) ended_ = true;
    // An LF after the CR belongs to it; any other byte starts the next line.
    if (after >= 0 && after != '\n' && after != CTRL_Z) --pos_;
  }
  return true;
}

}  // namespace tmsim
