#include "console/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tmsim {
namespace {

FileHooks hooks;

// The name as the file system gets it; "" when the sandbox refuses it.
std::string mapped(const std::string& path) { return hooks.mapPath ? hooks.mapPath(path) : path; }

}  // namespace

void setFileHooks(const FileHooks& newHooks) { hooks = newHooks; }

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

namespace {

// The file a save must replace: a symbolic link is followed to its target.
std::string resolveTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n <= 0) return target;
    std::string next(link, static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
    target = next;
  }
  return target;
}

// The directory and the name in it; the save works relative to the directory,
// so that only the name itself has to fit the system's limit.
struct Place {
  std::string dir;
  std::string name;
};

Place placeOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

const WriteFunction SYSTEM_WRITE = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };

bool writeAll(int fd, std::string_view content, const WriteFunction& write) {
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Temporary names: short, so that any name the system takes for the target
// still saves, and of one pattern, so that what a killed save left is found.
constexpr char TEMP_PREFIX[] = ".tmsim";
constexpr size_t TEMP_RANDOM = 6;
constexpr char TEMP_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string randomTempName() {
  unsigned char bytes[TEMP_RANDOM];
  if (getentropy(bytes, sizeof bytes) != 0) {
    const auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < TEMP_RANDOM; ++i) bytes[i] = static_cast<unsigned char>((seed >> (i * 7)) ^ getpid());
  }
  std::string name = TEMP_PREFIX;
  for (const unsigned char b : bytes) name += TEMP_CHARS[b % (sizeof TEMP_CHARS - 1)];
  return name;
}

bool isTempName(const char* name) {
  const size_t prefix = sizeof TEMP_PREFIX - 1;
  if (std::strncmp(name, TEMP_PREFIX, prefix) != 0 || std::strlen(name) != prefix + TEMP_RANDOM) return false;
  for (const char* c = name + prefix; *c != '\0'; ++c) {
    if (std::strchr(TEMP_CHARS, *c) == nullptr) return false;
  }
  return true;
}

// A temporary file still being written or renamed holds a lock on itself; one
// that nobody locks was left by a save that died, and goes. The name is removed
// only while it still names the file that was looked at, and never through a link.
void removeStaleTempFiles(int dirFd) {
  const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (!isTempName(entry->d_name)) continue;
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {
    }, named{};
    const bool ours = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid();
    if (ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
      unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  closedir(dir);
}

// A new file with a temporary name, made with O_EXCL (so never through a link).
int createNamedTemp(int dirFd, std::string& name) {
  for (int tries = 0; tries < 100; ++tries) {
    name = randomTempName();
    const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The unnamed file gets a temporary name once it is complete: a crash while it
// is written leaves nothing. linkat cannot replace a name, hence the rename after it.
bool nameUnnamed(int fd, int dirFd, std::string& name) {
  for (int tries = 0; tries < 100; ++tries) {
    name = randomTempName();
    if (linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == ENOENT || errno == EPERM) {
      // Without the capability AT_EMPTY_PATH needs, the file's link in /proc does it.
      char proc[64];
      std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
      if (linkat(AT_FDCWD, proc, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

mode_t creationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, so that a failing close is seen.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The content, complete and synced, under a new temporary name in the
// directory; -1 when that cannot be made, -2 when an unnamed (O_TMPFILE) file,
// asked for with `unnamed`, was written but could not be given a name.
int writeTemp(int dirFd, bool unnamed, std::string_view content, const WriteFunction& write, const struct stat* old,
              std::string& temp) {
  int fd = -1;
#if defined(__linux__) && defined(O_TMPFILE)
  if (unnamed) fd = openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    unnamed = false;
    fd = createNamedTemp(dirFd, temp);
  }
  Fd file(fd);
  if (file.get() < 0) return -1;
  flock(file.get(), LOCK_EX | LOCK_NB);  // in use: see removeStaleTempFiles
  const mode_t mode = old != nullptr ? old->st_mode & 07777 : creationMode();
  bool ok = writeAll(file.get(), content, write) && fchmod(file.get(), mode) == 0;
  // The group where the user may set it (the owner is whoever saves); a change
  // of group can clear the set-id bits, so the mode is set again.
  if (ok && old != nullptr && fchown(file.get(), static_cast<uid_t>(-1), old->st_gid) == 0) {
    ok = fchmod(file.get(), mode) == 0;
  }
  ok = ok && fsync(file.get()) == 0;
  if (!ok) {
    if (!temp.empty()) unlinkat(dirFd, temp.c_str(), 0);
    return -1;
  }
  if (unnamed && !nameUnnamed(file.get(), dirFd, temp)) return -2;
  return file.release();
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view content, const WriteFunction& writeBytes) {
  const WriteFunction& write = writeBytes ? writeBytes : SYSTEM_WRITE;
  const std::string real = mapped(path);
  if (real.empty()) return false;
  const std::string target = resolveTarget(real);
  const Place place = placeOf(target);
  if (place.name.empty()) return false;
  const Fd dir(::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
  // An existing file is replaced only where opening it for writing would work.
  struct stat old {};
  const bool exists = fstatat(dir.get(), place.name.c_str(), &old, 0) == 0;
  if (exists && (!S_ISREG(old.st_mode) || faccessat(dir.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0)) {
    return false;
  }
  removeStaleTempFiles(dir.get());
  std::string temp;
  int fd = writeTemp(dir.get(), true, content, write, exists ? &old : nullptr, temp);
  // No way to name an unnamed file here (no /proc): a named one from the start.
  if (fd == -2) {
    fd = writeTemp(dir.get(), false, content, write, exists ? &old : nullptr, temp);
  }
  Fd file(fd);
  if (file.get() < 0) return false;
  bool ok = renameat(dir.get(), temp.c_str(), dir.get(), place.name.c_str()) == 0;
  ok = file.close() && ok;
  if (!ok) {
    unlinkat(dir.get(), temp.c_str(), 0);
    return false;
  }
  fsync(dir.get());  // the rename itself survives a crash only once the directory is synced
  if (hooks.written) hooks.written(target);
  return true;
}

}  // namespace tmsim
