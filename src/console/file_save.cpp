// Saving a text file: a complete new file renamed over the old one, or the
// old one written in place where a rename would lose what it carries.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/file_hooks.h"
#include "console/textfile.h"

namespace tmsim {
namespace {

#ifdef __EMSCRIPTEN__
// The page's file system keeps no extended attributes and takes no room ahead.
int unsupportedCall() {
  errno = ENOTSUP;
  return -1;
}
ssize_t llistxattr(const char*, char*, size_t) { return unsupportedCall(); }
ssize_t lgetxattr(const char*, const char*, void*, size_t) { return unsupportedCall(); }
ssize_t fgetxattr(int, const char*, void*, size_t) { return unsupportedCall(); }
int fsetxattr(int, const char*, const void*, size_t, int) { return unsupportedCall(); }
int fremovexattr(int, const char*) { return unsupportedCall(); }
int fallocate(int, int, off_t, off_t) { return unsupportedCall(); }
#endif

}  // namespace

namespace {

// The file a save must write: a symbolic link is followed to its target; ""
// for a loop of links or one that cannot be read.
std::string resolveTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n <= 0) return {};
    std::string next(link, static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
    target = next;
  }
  return {};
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

}  // namespace

// Temporary files: a name nobody types by chance and a mark only a save sets,
// which names the host and the process that made the file. The mark is taken
// off right after the rename, so the saved file carries nothing of it.
namespace {

constexpr char TEMP_PREFIX[] = ".tmsim-save-";
constexpr char TEMP_SUFFIX[] = ".tmp";
constexpr size_t TEMP_RANDOM = 12;
constexpr char TEMP_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr char TEMP_MARK[] = "user.tmsim.save";
// A file whose maker cannot be asked (another host) is stale only after this.
constexpr time_t STALE_AFTER_SECONDS = 24 * 60 * 60;

std::string randomTempName() {
  unsigned char bytes[TEMP_RANDOM];
  if (getentropy(bytes, sizeof bytes) != 0) {
    const auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < TEMP_RANDOM; ++i) bytes[i] = static_cast<unsigned char>((seed >> (i * 5)) ^ getpid());
  }
  std::string name = TEMP_PREFIX;
  for (const unsigned char b : bytes) name += TEMP_CHARS[b % (sizeof TEMP_CHARS - 1)];
  return name + TEMP_SUFFIX;
}

bool isTempName(std::string_view name) {
  const std::string_view prefix = TEMP_PREFIX, suffix = TEMP_SUFFIX;
  if (name.size() != prefix.size() + TEMP_RANDOM + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  return name.substr(prefix.size(), TEMP_RANDOM).find_first_not_of(TEMP_CHARS) == std::string_view::npos;
}

std::string hostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "?";
  return host;
}

std::string tempMark() { return "tmsim " + hostName() + " " + std::to_string(getpid()); }

// Where the file system keeps no such marks, the file goes unmarked and is
// never taken for stale.
void markTemp(int fd) {
  const std::string mark = tempMark();
  fsetxattr(fd, TEMP_MARK, mark.data(), mark.size(), 0);
}

// Attributes, or room taken ahead, that the file system does not keep.
bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

void unmarkTemp(int fd) { fremovexattr(fd, TEMP_MARK); }

// A marked file of a save that cannot still be running: its process on this
// host is gone, or it was made elsewhere a day ago or more.
bool madeByDeadSave(int fd, const struct stat& st) {
  char value[512];
  const ssize_t n = fgetxattr(fd, TEMP_MARK, value, sizeof value);
  if (n <= 0) return false;
  const std::string mark(value, static_cast<size_t>(n));
  const std::string ownHost = "tmsim " + hostName() + " ";
  if (mark.starts_with(ownHost)) {
    const std::string pid = mark.substr(ownHost.size());
    char* end = nullptr;
    const long number = std::strtol(pid.c_str(), &end, 10);
    if (pid.empty() || *end != '\0' || number <= 0) return false;
    return kill(static_cast<pid_t>(number), 0) != 0 && errno == ESRCH;
  }
  return mark.starts_with("tmsim ") && time(nullptr) - st.st_ctime >= STALE_AFTER_SECONDS;
}

// A temporary file still being written or renamed also holds a lock on itself.
// The name is removed only while it still names the file that was looked at,
// and never through a link.
void removeIfStale(int dirFd, const char* name) {
  const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {
  }, named{};
  const bool ours = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid();
  if (ours && madeByDeadSave(fd, opened) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
      named.st_dev == opened.st_dev) {
    unlinkat(dirFd, name, 0);
  }
  ::close(fd);
}

void removeStaleTempFiles(int dirFd) {
  const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (isTempName(entry->d_name)) removeIfStale(dirFd, entry->d_name);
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
  name.clear();
  return false;
}

mode_t creationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// What the old file carries besides its bytes: its extended attributes, the
// access ACL among them (system.posix_acl_access), read by name so that a
// file the user may not read still gives them.
namespace {

constexpr char ACCESS_ACL[] = "system.posix_acl_access";

bool readAttributeNames(const std::string& path, std::string& names) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) return unsupported(errno);
    names.resize(static_cast<size_t>(size));
    const ssize_t n = llistxattr(path.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

bool copyAttribute(const std::string& path, const char* name, int to) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size = lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return errno == ENODATA;  // gone meanwhile
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
    if (n >= 0) return fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) == 0;
    if (errno != ERANGE) return false;
  }
  return false;
}

// False when one of them cannot be given to the new file: then it is not
// the same file, and the save writes the old one in place instead. An ACL the
// new file inherited from its directory goes where the old file had none.
bool copyAttributes(const std::string& from, int to) {
  std::string names;
  if (!readAttributeNames(from, names)) return false;
  bool acl = false;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    if (std::strcmp(name, TEMP_MARK) == 0) continue;
    acl = acl || std::strcmp(name, ACCESS_ACL) == 0;
    // The security and trusted ones the system and its policy decide for the new file.
    const bool mustKeep = std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "system.", 7) == 0;
    if (!copyAttribute(from, name, to) && mustKeep) return false;
  }
  return acl || fremovexattr(to, ACCESS_ACL) == 0 || errno == ENODATA || unsupported(errno);
}

// Owner and group as the old file had them where the user may set them (root
// any, others their own groups); a change of owner can clear the set-id bits,
// so the mode is set after it.
bool takeOwnerAndMode(int fd, const struct stat* old) {
  if (old == nullptr) return fchmod(fd, creationMode()) == 0;
  if (fchown(fd, old->st_uid, old->st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), old->st_gid);
  return fchmod(fd, old->st_mode & 07777) == 0;
}

}  // namespace

namespace {

// What the save is to replace, when there is such a file: its status and path.
struct OldFile {
  struct stat st {};
  std::string path;
};

// The content, complete and synced, under a new temporary name in the
// directory, carrying what the old file carried; -1 when that cannot be made,
// -2 when an unnamed (O_TMPFILE) file, asked for with `unnamed`, was written
// but could not be given a name. `carried` turns false when an attribute of
// the old file could not be given to the new one.
int writeTemp(int dirFd, bool unnamed, std::string_view content, const WriteFunction& write, const OldFile* old,
              std::string& temp, bool& carried) {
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
  flock(file.get(), LOCK_EX | LOCK_NB);  // in use: see removeIfStale
  markTemp(file.get());
  bool ok = writeAll(file.get(), content, write);
  carried = !ok || old == nullptr || copyAttributes(old->path, file.get());
  ok = ok && carried && takeOwnerAndMode(file.get(), old != nullptr ? &old->st : nullptr) && fsync(file.get()) == 0;
  if (!ok) {
    if (!temp.empty()) unlinkat(dirFd, temp.c_str(), 0);
    return -1;
  }
  if (unnamed && !nameUnnamed(file.get(), dirFd, temp)) return -2;
  return file.release();
}

// Renames a complete new file over the target; false leaves the target as it was.
bool replaceFile(int dirFd, const std::string& name, std::string_view content, const WriteFunction& write,
                 const OldFile* old, bool& carried) {
  std::string temp;
  int fd = writeTemp(dirFd, true, content, write, old, temp, carried);
  // No way to name an unnamed file here (no /proc): a named one from the start.
  if (fd == -2) fd = writeTemp(dirFd, false, content, write, old, temp, carried);
  Fd file(fd);
  if (file.get() < 0) return false;
  if (renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
    unlinkat(dirFd, temp.c_str(), 0);
    return false;
  }
  // Only now: unmarked under its temporary name, a file would stay for good.
  // A mark a crash leaves on the saved file is passed over by the next save.
  unmarkTemp(file.get());
  if (!file.close()) return false;
  fsync(dirFd);  // the rename itself survives a crash only once the directory is synced
  return true;
}

bool readAll(int fd, std::string& bytes) {
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

bool overwrite(int fd, std::string_view content, const WriteFunction& write) {
  return lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, content, write) &&
         ftruncate(fd, static_cast<off_t>(content.size())) == 0 && fsync(fd) == 0;
}

// The same file with the new bytes, for a file a new one could not stand in
// for (more than one name, an owner the user cannot give it, a directory that
// takes no new name): the old bytes are read first and written back if the
// write fails; the room the new ones need is taken before anything is
// overwritten, so that a full disk changes nothing.
bool writeInPlace(int dirFd, const std::string& name, std::string_view content, const WriteFunction& write,
                  const struct stat& old) {
  Fd file(openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return false;
  struct stat st {};
  std::string backup;
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != old.st_ino || st.st_dev != old.st_dev ||
      !readAll(file.get(), backup)) {
    return false;
  }
  if (content.size() > backup.size()) {
    // Kept at its size, so that a reader meanwhile sees the old bytes alone.
    const int room = fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size()));
    if (room != 0 && !unsupported(errno)) return false;
  }
  if (overwrite(file.get(), content, write)) return file.close();
  overwrite(file.get(), backup, SYSTEM_WRITE);
  return false;
}

// A new file can stand in for the old one only where it gets the old one's
// owner, takes over all its names and the directory takes a new name.
bool mustWriteInPlace(int dirFd, const struct stat& old) {
  const bool ownerKept = geteuid() == 0 || old.st_uid == geteuid();
  return old.st_nlink > 1 || !ownerKept || faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view content, const WriteFunction& writeBytes) {
  const WriteFunction& write = writeBytes ? writeBytes : SYSTEM_WRITE;
  const std::string real = mapped(path);
  if (real.empty()) return false;
  OldFile old{{}, resolveTarget(real)};
  const Place place = placeOf(old.path);
  if (place.name.empty()) return false;
  const Fd dir(::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
  // An existing file is written only where opening it for writing would work.
  const bool exists = fstatat(dir.get(), place.name.c_str(), &old.st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && (!S_ISREG(old.st.st_mode) || faccessat(dir.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0)) {
    return false;
  }
  bool saved = false;
  if (exists && mustWriteInPlace(dir.get(), old.st)) {
    saved = writeInPlace(dir.get(), place.name, content, write, old.st);
  } else {
    removeStaleTempFiles(dir.get());
    bool carried = true;
    saved = replaceFile(dir.get(), place.name, content, write, exists ? &old : nullptr, carried);
    // What the new file could not carry (an attribute it may not have) the old one keeps.
    if (!carried) saved = writeInPlace(dir.get(), place.name, content, write, old.st);
  }
  if (saved && fileHooks().written) fileHooks().written(old.path);
  return saved;
}

}  // namespace tmsim
