// Every program in examples/ has a case file beside it; each case is run here
// on the bare stepper, so that the cases are known to hold before the command
// line grades with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "machine/program_file.h"
#include "machine/step.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;

struct Case {
  int line;
  std::string input, tape, outcome;
};

// Skips blanks; returns the text inside the next pair of double quotes.
std::optional<std::string> quotedField(const std::string& line, size_t& at) {
  at = line.find_first_not_of(' ', at);
  if (at == std::string::npos || line[at] != '"') return std::nullopt;
  const size_t close = line.find('"', at + 1);
  if (close == std::string::npos) return std::nullopt;
  std::string inner = line.substr(at + 1, close - at - 1);
  at = close + 1;
  return inner;
}

// Just enough of the case format to read our own files; a line it cannot read fails the test.
std::vector<Case> parseCases(const std::string& text) {
  std::vector<Case> cases;
  int number = 0;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line[at] == '#') continue;
    Case c{number, {}, {}, "endless-loop"};
    const auto input = quotedField(line, at);
    const auto tape = input ? quotedField(line, at) : std::nullopt;
    if (!tape) {
      ADD_FAILURE() << "line " << number << ": two quoted tapes expected";
      continue;
    }
    c.input = *input;
    c.tape = *tape;
    std::string rest = line.substr(at);
    rest = rest.substr(0, rest.find('#'));
    rest.erase(0, rest.find_first_not_of(' '));
    rest.erase(rest.find_last_not_of(' ') + 1);
    if (!rest.empty()) c.outcome = rest;
    cases.push_back(c);
  }
  return cases;
}

const char* outcomeWord(StepEnd end) {
  switch (end) {
    case StepEnd::EntryMissing: return "missing-entry";
    case StepEnd::TapeEnd: return "tape-end";
    case StepEnd::EndlessLoop: return "endless-loop";
    case StepEnd::None: break;
  }
  return "step-limit";
}

// The tape editor's rule for where a typed input starts.
int16_t startOf(const MachineStore& store) {
  for (int cell = 1; cell <= 999; ++cell) {
    if (store.Tape[cell] != store.blank()) return static_cast<int16_t>(cell);
  }
  return 40;
}

std::string usedTape(const MachineStore& store) {
  int first = 1, last = TAPE_CELLS;
  while (first <= TAPE_CELLS && store.Tape[first] == store.blank()) ++first;
  while (last >= first && store.Tape[last] == store.blank()) --last;
  std::string cells;
  for (int cell = first; cell <= last; ++cell) cells += static_cast<char>(store.Tape[cell]);
  return cells;
}

struct Result {
  std::string outcome, tape;
};

Result runCase(const MachineStore& program, const std::string& input) {
  constexpr long STEP_LIMIT = 10'000'000;
  MachineStore store = program;
  store.Tape.fill(store.blank());
  setTape(store, 1, input);
  Stepper stepper(store);
  RunPosition pos;
  pos.headCell = startOf(store);
  pos.tapeOffset = pos.headCell > 40 ? static_cast<int16_t>(pos.headCell - 40) : int16_t{0};
  StepEnd end = StepEnd::None;
  for (long steps = 0; steps < STEP_LIMIT && end == StepEnd::None; ++steps) end = stepper.step(pos);
  return {outcomeWord(end), usedTape(store)};
}

TEST(ExampleCases, EveryExampleHasCasesAndPassesThem) {
  const std::filesystem::path dir = testDataPath("../examples");
  int programs = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    if (file.path().extension() != ".tur") continue;
    ++programs;
    const std::string name = file.path().stem().string();
    SCOPED_TRACE(name);
    MachineStore program;
    resetMachine(program);
    ASSERT_EQ(loadProgram(program, (dir / name).string()), LoadResult::Loaded);
    const std::string cases = readFile((dir / (name + ".cases")).string());
    ASSERT_FALSE(cases.empty()) << "no case file beside the program";
    const std::vector<Case> parsed = parseCases(cases);
    EXPECT_FALSE(parsed.empty());
    for (const Case& c : parsed) {
      const Result got = runCase(program, c.input);
      EXPECT_EQ(got.outcome, c.outcome) << "line " << c.line << ", input \"" << c.input << "\"";
      EXPECT_EQ(got.tape, c.tape) << "line " << c.line << ", input \"" << c.input << "\"";
    }
  }
  EXPECT_GT(programs, 0);
}

}  // namespace
}  // namespace tmsim
