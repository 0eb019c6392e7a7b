// The fuzz properties on their seeds and on every input that ever broke one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>

#include "fuzz/decoder_property.h"
#include "fuzz/editor_invariants.h"
#include "fuzz/engines_property.h"
#include "fuzz/import_property.h"
#include "fuzz/loader_property.h"
#include "support.h"

namespace tmsim {
namespace {

using test::InScratchDir;

// Runs `property` on every file below the test data folders given (READMEs
// aside); a failure names the file. Returns how many files it ran on: none
// means a folder was not where the test looked.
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
            0);
}

TEST(ImportFuzzRegressions, PropertyHoldsOnFixturesAndKeptInputs) {
  for (const auto& [dir, format] : {std::pair{"fuzz_regressions/rules", formats::Format::Rules},
                                    std::pair{"fuzz_regressions/yaml", formats::Format::Yaml},
                                    std::pair{"fuzz_regressions/jff", formats::Format::Jff}}) {
    // Every fixture in every format: refusals count as much as imports.
    EXPECT_GT(onEveryFile({dir, "formats"}, [&](const std::string& bytes) { return test::checkImport(format, bytes); }),
              4);
  }
}

TEST_F(InScratchDir, KeyStreamFuzzRegressions) {
  EXPECT_GT(onEveryFile({"fuzz_regressions/keys", "fixtures/keys"},
                        [](const std::string& bytes) { return test::checkKeyStream(bytes); }),
            0);
}

TEST(KeyDecoderFuzzRegressions, PropertyHoldsOnSeedsAndKeptInputs) {
  EXPECT_GE(onEveryFile({"fuzz_regressions/decoder", "fuzz/decoder_seeds"},
                        [](const std::string& bytes) { return test::checkKeyDecoder(bytes); }),
            1);
}

TEST(TerminalStringFuzzRegressions, NoByteInsideAStringIsAKey) {
  EXPECT_GE(onEveryFile({"fuzz_regressions/strings", "fuzz/decoder_seeds"},
                        [](const std::string& bytes) { return test::checkStringsPassedOver(bytes); }),
            1);
}

TEST(EngineFuzzRegressions, PropertyHoldsOnSeedsAndKeptInputs) {
  EXPECT_GT(onEveryFile({"fuzz_regressions/engines"},
                        [](const std::string& bytes) { return test::checkEnginesAgree(bytes); }),
            0);
}

}  // namespace
}  // namespace tmsim
