// The key-stream fuzz property on its seeds and on every input that ever broke it.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/editor_invariants.h"
#include "support.h"

namespace tmsim {
namespace {

using test::InScratchDir;

TEST_F(InScratchDir, KeyStreamFuzzRegressions) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const char* dir : {"fuzz_regressions/keys", "fixtures/keys"}) {
    for (const auto& entry : fs::directory_iterator(test::testDataPath(dir))) {
      if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
      ++files;
      EXPECT_EQ(test::checkKeyStream(test::readFile(entry.path().string())), "") << entry.path();
    }
  }
  EXPECT_GE(files, 3);
}

}  // namespace
}  // namespace tmsim
