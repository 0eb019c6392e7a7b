// The loader's fuzz property on every seed and every input the fuzzer ever
// broke it with.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/loader_property.h"
#include "support.h"

namespace tmsim {
namespace {

TEST(LoaderFuzzRegressions, PropertyHoldsOnSeedsAndKeptInputs) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const char* dir : {"fuzz_regressions/loader", "fixtures", "../examples"}) {
    for (const auto& entry : fs::directory_iterator(test::testDataPath(dir))) {
      if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
      ++files;
      EXPECT_EQ(test::checkLoaderRoundTrip(test::readFile(entry.path().string())), "") << entry.path();
    }
  }
  EXPECT_GT(files, 8);
}

}  // namespace
}  // namespace tmsim
