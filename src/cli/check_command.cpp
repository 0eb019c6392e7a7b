// tmsim check: many programs against the cases of a case file, or against a
// model program on every short word; runs spread over the cores.
#include <algorithm>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/case_file.h"
#include "cli/commands.h"
#include "cli/glyphs.h"
#include "cli/json_text.h"
#include "cli/program_input.h"

namespace tmsim::cli {
namespace {

// Past this many words a grading run takes longer than anybody waits.
constexpr uint64_t MAX_WORDS = 1'000'000;

template <typename Task>
void parallelFor(size_t count, unsigned jobs, const Task& task) {
  jobs = std::min<size_t>(jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : jobs, count);
  if (jobs <= 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) task(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

// What one program did on one input.
struct Outcome {
  bool ran = false;
  std::string error;  // why it could not run
  RunOutcome outcome = RunOutcome::StepLimit;
  std::string tape;  // UTF-8
  uint64_t steps = 0;

  bool same(const Outcome& o) const { return ran && o.ran && outcome == o.outcome && tape == o.tape; }
  std::string describe() const {
    if (!ran) return "Fehler: " + error;
    return std::string(outcomeWord(outcome)) + " mit Band \"" + tape + "\"";
  }
  nlohmann::ordered_json json() const {
    if (!ran) return {{"error", error}};
    return {{"outcome", outcomeWord(outcome)}, {"tape", tape}, {"steps", steps}};
  }
};

Outcome runOn(const MachineStore& program, const std::string& input, uint64_t maxSteps) {
  Outcome o;
  auto store = std::make_unique<MachineStore>(program);
  if (!placeTape(*store, input, o.error)) return o;
  const RunResult r = runHeadless(*store, store->StartPosition, RunLimits{maxSteps, true});
  o.ran = true;
  o.outcome = r.outcome;
  o.tape = textGlyphs(usedTape(*store, r.tape));
  o.steps = r.steps;
  return o;
}

struct Program {
  std::string path;
  std::string error;  // set when it could not be read
  std::unique_ptr<MachineStore> store;
};

std::vector<Program> loadPrograms(const std::vector<std::string>& files) {
  std::vector<Program> programs;
  for (const std::string& file : files) {
    Program p{programPath(file), {}, std::make_unique<MachineStore>()};
    if (!loadProgramFile(file, *p.store, p.error)) p.store.reset();
    programs.push_back(std::move(p));
  }
  return programs;
}

std::string countText(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The closing line and the exit code: a file that could not be read counts as
// a usage error, a failed case as a failure.
int finish(const std::vector<Program>& programs, size_t failed, bool json, nlohmann::ordered_json& report,
           std::ostream& out, std::ostream& err) {
  bool unreadable = false;
  for (const Program& p : programs) {
    if (!p.store) {
      err << "tmsim: " << p.error << "\n";
      unreadable = true;
    }
  }
  if (json) {
    report["passed"] = failed == 0 && !unreadable;
    out << jsonText(report) << "\n";
  } else if (failed == 0 && !unreadable) {
    out << (programs.size() == 1 ? "Die Datei hat bestanden.\n"
                                 : "Alle " + std::to_string(programs.size()) + " Dateien haben bestanden.\n");
  } else {
    out << failed << " von " << countText(programs.size(), "Datei", "Dateien") << " nicht bestanden.\n";
  }
  return unreadable ? EXIT_USAGE : failed == 0 ? 0 : 1;
}

int checkCases(const CheckOptions& o, std::ostream& out, std::ostream& err) {
  std::string error;
  const std::optional<std::string> text = readRegularFile(*o.cases, error);
  std::optional<std::vector<Case>> cases;
  if (text) {
    cases = parseCases(*text, error);
    if (!cases) error = *o.cases + ": " + error;
  }
  if (!cases) {
    err << "tmsim: " << error << "\n";
    return EXIT_USAGE;
  }
  const std::vector<Program> programs = loadPrograms(o.files);
  const size_t n = cases->size();
  std::vector<Outcome> results(programs.size() * n);
  parallelFor(results.size(), o.jobs, [&](size_t i) {
    const Program& p = programs[i / n];
    if (p.store) results[i] = runOn(*p.store, (*cases)[i % n].input, o.maxSteps);
  });

  nlohmann::ordered_json report;
  report["cases"] = *o.cases;
  report["files"] = nlohmann::ordered_json::array();
  size_t failedFiles = 0;
  for (size_t f = 0; f < programs.size(); ++f) {
    if (!programs[f].store) {
      report["files"].push_back({{"file", programs[f].path}, {"error", programs[f].error}});
      ++failedFiles;
      continue;
    }
    nlohmann::ordered_json file{
        {"file", programs[f].path}, {"passed", true}, {"cases", nlohmann::ordered_json::array()}};
    std::vector<std::string> failures;
    for (size_t c = 0; c < n; ++c) {
      const Case& k = (*cases)[c];
      const Outcome& got = results[f * n + c];
      const bool pass = got.ran && got.outcome == k.outcome && got.tape == k.expected;
      // Only when asked for: a report of every case costs more than a short run.
      if (o.json) {
        file["cases"].push_back({{"line", k.line},
                                 {"input", k.input},
                                 {"expected", {{"outcome", outcomeWord(k.outcome)}, {"tape", k.expected}}},
                                 {"result", got.json()},
                                 {"passed", pass}});
      }
      if (!pass) {
        failures.push_back("  Zeile " + std::to_string(k.line) + ", Eingabe \"" + k.input + "\": erwartet " +
                           std::string(outcomeWord(k.outcome)) + " mit Band \"" + k.expected + "\", erhalten " +
                           got.describe());
      }
    }
    file["passed"] = failures.empty();
    report["files"].push_back(std::move(file));
    if (!failures.empty()) ++failedFiles;
    if (o.json) continue;
    if (failures.empty()) {
      out << programs[f].path << ": bestanden (" << countText(n, "Fall", "Fälle") << ")\n";
    } else {
      out << programs[f].path << ": " << failures.size() << " von " << countText(n, "Fall", "Fällen")
          << " nicht bestanden\n";
      for (const std::string& line : failures) out << line << "\n";
    }
  }
  return finish(programs, failedFiles, o.json, report, out, err);
}

// Every word over `inputs` of length 0 to `upTo`, shortest first.
std::vector<std::string> wordsUpTo(const std::string& inputs, int upTo) {
  std::vector<std::string> words{""};
  size_t from = 0;
  for (int length = 1; length <= upTo; ++length) {
    const size_t to = words.size();
    for (size_t i = from; i < to; ++i) {
      for (char c : inputs) words.push_back(words[i] + c);
    }
    from = to;
  }
  return words;
}

uint64_t wordCount(size_t symbols, int upTo) {
  uint64_t total = 0, power = 1;
  for (int length = 0; length <= upTo && total <= MAX_WORDS; ++length) {
    total += power;
    power *= symbols;
  }
  return total;
}

// The characters the words are made of, as CP437 bytes.
bool inputCharacters(const CheckOptions& o, const MachineStore& model, std::string& inputs, std::string& error) {
  if (!o.inputs) {
    for (int slot = 1; slot < SYMBOL_COUNT; ++slot) {
      const uint8_t ch = model.Alphabet[static_cast<size_t>(slot)];
      if (ch != NO_SYMBOL && ch != model.blank() && inputs.find(static_cast<char>(ch)) == std::string::npos) {
        inputs += static_cast<char>(ch);
      }
    }
    return true;
  }
  const std::optional<std::string> cells = toCells(model, *o.inputs, error);
  if (!cells) {
    error = "--inputs: " + error;
    return false;
  }
  for (char ch : *cells) {
    if (inputs.find(ch) == std::string::npos) inputs += ch;
  }
  return true;
}

int checkAgainst(const CheckOptions& o, std::ostream& out, std::ostream& err) {
  std::string error;
  auto model = std::make_unique<MachineStore>();
  std::string inputs;
  if (!loadProgramFile(*o.against, *model, error) || !inputCharacters(o, *model, inputs, error)) {
    err << "tmsim: " << error << "\n";
    return EXIT_USAGE;
  }
  if (o.upTo < 0) {
    err << "tmsim: --up-to darf nicht negativ sein\n";
    return EXIT_USAGE;
  }
  if (const uint64_t count = wordCount(inputs.size(), o.upTo); count > MAX_WORDS) {
    err << "tmsim: mehr als " << MAX_WORDS << " Wörter bis Länge " << o.upTo << "; bitte --up-to kleiner wählen\n";
    return EXIT_USAGE;
  }
  std::vector<std::string> words = wordsUpTo(inputs, o.upTo);
  for (std::string& w : words) w = textGlyphs(w);
  std::vector<Outcome> expected(words.size());
  parallelFor(words.size(), o.jobs, [&](size_t i) { expected[i] = runOn(*model, words[i], o.maxSteps); });

  const std::vector<Program> programs = loadPrograms(o.files);
  const size_t n = words.size();
  // Only the shortest failing word is reported, so later words of a file that
  // already failed need not run.
  std::vector<std::atomic<size_t>> firstFailure(programs.size());
  for (auto& f : firstFailure) f = n;
  std::vector<Outcome> results(programs.size() * n);
  parallelFor(results.size(), o.jobs, [&](size_t i) {
    const size_t f = i / n, w = i % n;
    if (!programs[f].store || w > firstFailure[f]) return;
    results[i] = runOn(*programs[f].store, words[w], o.maxSteps);
    if (!results[i].same(expected[w])) {
      size_t seen = firstFailure[f];
      while (w < seen && !firstFailure[f].compare_exchange_weak(seen, w)) {
      }
    }
  });

  nlohmann::ordered_json report;
  report["model"] = programPath(*o.against);
  report["inputs"] = textGlyphs(inputs);
  report["up_to"] = o.upTo;
  report["words"] = n;
  report["files"] = nlohmann::ordered_json::array();
  size_t failedFiles = 0;
  for (size_t f = 0; f < programs.size(); ++f) {
    const Program& p = programs[f];
    if (!p.store) {
      report["files"].push_back({{"file", p.path}, {"error", p.error}});
      ++failedFiles;
      continue;
    }
    const size_t w = firstFailure[f];
    nlohmann::ordered_json file{{"file", p.path}, {"passed", w == n}};
    if (w < n) {
      ++failedFiles;
      file["word"] = words[w];
      file["expected"] = expected[w].json();
      file["result"] = results[f * n + w].json();
    }
    report["files"].push_back(std::move(file));
    if (o.json) continue;
    if (w == n) {
      out << p.path << ": bestanden (" << countText(n, "Wort", "Wörter") << " bis Länge " << o.upTo << ")\n";
    } else {
      out << p.path << ": nicht bestanden beim Wort \"" << words[w] << "\"\n"
          << "  Modell: " << expected[w].describe() << "\n"
          << "  Datei:  " << results[f * n + w].describe() << "\n";
    }
  }
  return finish(programs, failedFiles, o.json, report, out, err);
}

}  // namespace

int checkCommand(const CheckOptions& o, std::ostream& out, std::ostream& err) {
  return o.cases ? checkCases(o, out, err) : checkAgainst(o, out, err);
}

}  // namespace tmsim::cli
