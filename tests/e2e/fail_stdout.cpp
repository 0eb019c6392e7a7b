// Preloaded into the real binary by an end-to-end test: every write to
// standard output fails with EIO once the file TMSIM_FAIL_STDOUT_FLAG names
// exists, as when the terminal goes away while the keyboard still works.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  const char* flag = std::getenv("TMSIM_FAIL_STDOUT_FLAG");
  if (fd == STDOUT_FILENO && flag != nullptr && access(flag, F_OK) == 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, data, size);
}
