// Machines of the other simulators: fixtures run as their rules say, every
// refusal, golden reports, and round trips through each format.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "cli/commands.h"
#include "formats/formats.h"
#include "machine/headless_run.h"
#include "machine/program_file.h"
#include "support.h"

namespace tmsim {
namespace {

using formats::Format;
using namespace test;

std::string fixture(const std::string& name) { return readFile(testDataPath("formats/" + name)); }

// The foreign symbols of `input` (UTF-8, one code point each) as tape cells from
// the start position.
void placeInput(MachineStore& store, const formats::ImportResult& imported, const std::string& input) {
  store.Tape.fill(store.blank());
  int cell = store.StartPosition;
  for (size_t i = 0; i < input.size();) {
    size_t n = 1;
    while (i + n < input.size() && (static_cast<unsigned char>(input[i + n]) & 0xC0) == 0x80) ++n;
    store.Tape[cell++] = imported.symbols.at(input.substr(i, n));
    i += n;
  }
}

struct FixtureRun {
  const char* file;
  Format format;
  std::optional<std::string> input;  // none: the file's own
  const char* tape;                  // tmsim characters, as usedTape gives them
  RunOutcome outcome;
  uint64_t steps;
  int state;
};

// Worked out by hand from each simulator's rules; a stop of the other
// simulator is one step more here (the success loop).
TEST(ImportedFixtures, RunAsTheirFormatSays) {
  const FixtureRun runs[] = {
      // (state, symbol) before (state, *) before (*, symbol) before (*, *).
      {"count_a.txt", Format::Rules, "aa", "XX", RunOutcome::EndlessLoop, 4, 2},
      {"count_a.txt", Format::Rules, "a", "X", RunOutcome::EndlessLoop, 3, 3},
      {"count_a.txt", Format::Rules, "ba", "#X", RunOutcome::EndlessLoop, 4, 3},
      {"count_a.txt", Format::Rules, "ab", "XB", RunOutcome::EndlessLoop, 4, 3},
      {"count_a.txt", Format::Rules, "a$", "X*", RunOutcome::EndlessLoop, 4, 2},
      {"count_a.txt", Format::Rules, "a$$", "X**", RunOutcome::EndlessLoop, 3, 4},
      {"count_a.txt", Format::Rules, "", "", RunOutcome::EndlessLoop, 2, 2},
      // List keys, omitted write and state, a synonym, a missing instruction.
      {"replace_a.yaml", Format::Yaml, std::nullopt, "BBB", RunOutcome::EndlessLoop, 9, 2},
      {"replace_a_wrapped.yaml", Format::Yaml, std::nullopt, "BBB", RunOutcome::EndlessLoop, 9, 2},
      {"replace_a.yaml", Format::Yaml, "a$", "B#", RunOutcome::EndlessLoop, 3, 3},
      {"replace_a.yaml", Format::Yaml, "c", "C", RunOutcome::EntryMissing, 3, 1},
      {"replace_a.yaml", Format::Yaml, "", "", RunOutcome::EndlessLoop, 3, 2},
      // Empty read and write, "~", "!b", two final states, a missing transition.
      {"erase_b.jff", Format::Jff, "a&", "A", RunOutcome::EndlessLoop, 6, 2},
      {"erase_b.jff", Format::Jff, "ac", "AC", RunOutcome::EndlessLoop, 4, 3},
      {"erase_b.jff", Format::Jff, "a&b", "ABB", RunOutcome::EntryMissing, 3, 0},
      {"erase_b.jff", Format::Jff, "b", "B", RunOutcome::EntryMissing, 1, 0},
      {"erase_b.jff", Format::Jff, "", "", RunOutcome::EndlessLoop, 3, 2},
  };
  for (const FixtureRun& r : runs) {
    SCOPED_TRACE(std::string(r.file) + " on \"" + r.input.value_or("(its own)") + "\"");
    auto store = std::make_unique<MachineStore>();
    const formats::ImportResult imported = formats::importMachine(r.format, fixture(r.file), *store);
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(store->StartPosition, formats::INPUT_MARGIN + 1);
    if (r.input) placeInput(*store, imported, *r.input);
    const RunResult result = runHeadless(*store, store->StartPosition);
    EXPECT_EQ(usedTape(*store, result.tape), r.tape);
    EXPECT_EQ(result.outcome, r.outcome);
    EXPECT_EQ(result.steps, r.steps);
    EXPECT_EQ(result.state, r.state);
  }
}

TEST(ImportedFixtures, TheSimulatorsWrappedDocumentIsTheSameMachine) {
  auto plain = std::make_unique<MachineStore>(), wrapped = std::make_unique<MachineStore>();
  ASSERT_TRUE(formats::importMachine(Format::Yaml, fixture("replace_a.yaml"), *plain).ok);
  ASSERT_TRUE(formats::importMachine(Format::Yaml, fixture("replace_a_wrapped.yaml"), *wrapped).ok);
  EXPECT_EQ(formatProgram(*plain), formatProgram(*wrapped));
}

TEST(ImportedFixtures, GoldenReports) {
  for (const auto& [file, format] :
       {std::pair{"count_a.txt", Format::Rules}, std::pair{"replace_a.yaml", Format::Yaml},
        std::pair{"replace_a_wrapped.yaml", Format::Yaml}, std::pair{"erase_b.jff", Format::Jff}}) {
    auto store = std::make_unique<MachineStore>();
    const formats::ImportResult imported = formats::importMachine(format, fixture(file), *store);
    std::string text;
    for (const std::string& line : imported.report) text += line + "\n";
    expectGoldenText(std::string("formats/") + file + ".report", text);
  }
}

}  // namespace
}  // namespace tmsim
