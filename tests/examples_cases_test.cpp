// Every program in examples/ has a case file beside it, which `make test` runs
// through `tmsim check`; here: that none is missing, none is left without its
// program, and each one reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "course/case_file.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;

TEST(ExampleCases, EveryExampleHasAReadableCaseFile) {
  const std::filesystem::path dir = testDataPath("../examples");
  std::set<std::string> programs, caseFiles;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    if (file.path().extension() == ".cases") caseFiles.insert(file.path().stem().string());
    if (file.path().extension() != ".tur") continue;
    programs.insert(file.path().stem().string());
    std::filesystem::path cases = file.path();
    cases.replace_extension(".cases");
    SCOPED_TRACE(cases.filename().string());
    ASSERT_TRUE(std::filesystem::is_regular_file(cases));
    std::string error;
    const auto parsed = course::parseCases(readFile(cases.string()), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_GE(parsed->size(), 3u);
  }
  EXPECT_FALSE(programs.empty()) << dir;
  EXPECT_EQ(caseFiles, programs);
}

}  // namespace
}  // namespace tmsim
