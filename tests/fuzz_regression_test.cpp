// The fuzz properties on their seeds and on every input that ever broke one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>

#include "fuzz/editor_invariants.h"
#include "fuzz/engines_property.h"
#include "fuzz/loader_property.h"
#include "support.h"

namespace tmsim {
namespace {

using test::InScratchDir;

// Runs `property` on every file below the test data folders given (READMEs
// aside); a failure names the file. Returns how many files it ran on.
int onEveryFile(std::initializer_list<const char*> dirs,
                const std::function<std::string(const std::string&)>& property) {
  int files = 0;
  for (const char* dir : dirs) {
    for (const auto& entry : std::filesystem::directory_iterator(test::testDataPath(dir))) {
      if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
      ++files;
      EXPECT_EQ(property(test::readFile(entry.path().string())), "") << entry.path();
    }
  }
  return files;
}

TEST(LoaderFuzzRegressions, PropertyHoldsOnSeedsAndKeptInputs) {
  EXPECT_GT(onEveryFile({"fuzz_regressions/loader", "fixtures", "../examples"},
                        [](const std::string& bytes) { return test::checkLoaderRoundTrip(bytes); }),
            8);
}

TEST_F(InScratchDir, KeyStreamFuzzRegressions) {
  EXPECT_GE(onEveryFile({"fuzz_regressions/keys", "fixtures/keys"},
                        [](const std::string& bytes) { return test::checkKeyStream(bytes); }),
            3);
}

TEST(EngineFuzzRegressions, PropertyHoldsOnSeedsAndKeptInputs) {
  EXPECT_GE(onEveryFile({"fuzz_regressions/engines"},
                        [](const std::string& bytes) { return test::checkEnginesAgree(bytes); }),
            2);
}

}  // namespace
}  // namespace tmsim
