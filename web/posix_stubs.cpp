// The browser's file system keeps no extended attributes and reserves no
// room ahead: the save asks for both, and here each call says it is not
// supported, which the save already takes as "nothing to keep".
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

extern "C" {

ssize_t fgetxattr(int, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}
int fsetxattr(int, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}
int fremovexattr(int, const char*) {
  errno = ENOTSUP;
  return -1;
}
ssize_t lgetxattr(const char*, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}
ssize_t llistxattr(const char*, char*, size_t) {
  errno = ENOTSUP;
  return -1;
}
int fallocate(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}
}
