// libFuzzer: arbitrary bytes as key codes through the command loop. Each input
// runs in a scratch directory emptied before it, so that no input sees the
// files of another and no name typed lands anywhere else; between inputs the
// fuzzer is back in its own directory, where its relative paths point.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/editor_invariants.h"

namespace {

std::filesystem::path scratch;
int home = -1;

void removeScratch() { std::filesystem::remove_all(scratch); }

void fail(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (std::filesystem::temp_directory_path() / "tmsim-fuzz-keys-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) fail("tmsim_fuzz_keys: scratch directory");
  scratch = dir;
  home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0) fail("tmsim_fuzz_keys: working directory");
  std::atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) std::filesystem::remove_all(entry.path());
  if (chdir(scratch.c_str()) != 0) fail("tmsim_fuzz_keys: chdir");
  const std::string fault = tmsim::test::checkKeyStream(std::string_view(reinterpret_cast<const char*>(data), size));
  if (fchdir(home) != 0) fail("tmsim_fuzz_keys: chdir back");
  if (!fault.empty()) {
    std::fprintf(stderr, "command loop invariant broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
