// tmsim check: many programs against the cases of a case file, or against a
// model program on every short word. Files run one after the other, each one's
// trials spread over the cores, and each report goes out as its file finishes.
#include <memory>

#include "cli/case_file.h"
#include "cli/commands.h"
#include "cli/glyphs.h"
#include "cli/grading.h"
#include "cli/options.h"
#include "cli/program_input.h"
#include "cli/reports.h"

namespace tmsim::cli {
namespace {

// Past this many words a grading run takes longer than anybody waits.
constexpr uint64_t MAX_WORDS = 1'000'000;

Plan casePlan(const CheckOptions& o) {
  std::string error;
  const std::optional<std::string> text = readRegularFile(*o.cases, error);
  if (!text) throw InputError{error};
  std::optional<std::vector<Case>> cases = parseCases(*text, error);
  if (!cases) throw InputError{*o.cases + ": " + error};
  if (cases->empty()) throw InputError{*o.cases + ": enthält keinen Fall"};
  Plan plan;
  plan.source = *o.cases;
  plan.margin = o.margin;
  plan.trials.reserve(cases->size());
  for (Case& c : *cases) {
    Trial t{c.line, std::move(c.input), c.margin.value_or(o.margin), c.weight, c.hidden, {}};
    t.expected.ran = true;
    t.expected.outcome = c.outcome;
    t.expected.text = std::move(c.expected);
    plan.trials.push_back(std::move(t));
  }
  return plan;
}

// The letters of the words as CP437 bytes: --inputs as given (in the model's
// own symbols when it is another simulator's), else the characters of the
// model's own input, else its alphabet without slot 0.
std::string inputLetters(const CheckOptions& o, const MachineStore& model, const SymbolMap& symbols) {
  std::string letters, error;
  const auto add = [&](uint8_t ch) {
    if (ch != NO_SYMBOL && letters.find(static_cast<char>(ch)) == std::string::npos) {
      letters += static_cast<char>(ch);
    }
  };
  if (o.inputs) {
    // An empty --inputs is an unset variable in a script more often than a wish for the empty word alone.
    if (o.inputs->empty()) throw UsageError{"--inputs braucht mindestens ein Zeichen"};
    const std::optional<std::string> cells = toCells(model, *o.inputs, error, &symbols);
    if (!cells) throw InputError{"--inputs: " + error};
    for (char ch : *cells) add(static_cast<uint8_t>(ch));
    return letters;
  }
  CharSet onTape;
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) onTape.set(model.Tape[cell]);
  onTape.reset(model.blank());
  for (int slot = 1; slot < SYMBOL_COUNT; ++slot) {
    const uint8_t ch = model.Alphabet[static_cast<size_t>(slot)];
    if (ch != NO_SYMBOL && onTape.test(ch)) add(ch);
  }
  if (letters.empty()) {
    for (int slot = 1; slot < SYMBOL_COUNT; ++slot) {
      if (model.Alphabet[static_cast<size_t>(slot)] != model.blank()) add(model.Alphabet[static_cast<size_t>(slot)]);
    }
  }
  return letters;
}

uint64_t wordCount(size_t letters, int upTo) {
  uint64_t total = 0, power = 1;
  for (int length = 0; length <= upTo && total <= MAX_WORDS; ++length) {
    total += power;
    power *= letters;
  }
  return total;
}

// Every word over `letters` of length 0 to `upTo`, shortest first, as UTF-8.
std::vector<Trial> wordTrials(const std::string& letters, int upTo, int margin) {
  std::vector<Trial> trials(1);
  trials.reserve(wordCount(letters.size(), upTo));
  size_t from = 0;
  for (int length = 1; length <= upTo; ++length) {
    const size_t to = trials.size();
    for (size_t i = from; i < to; ++i) {
      for (char c : letters)
        trials.push_back(Trial{0, trials[i].input + textGlyphs(std::string(1, c)), 0, 1, false, {}});
    }
    from = to;
  }
  for (Trial& t : trials) t.margin = margin;
  return trials;
}

Plan modelPlan(const CheckOptions& o) {
  auto model = std::make_unique<MachineStore>();
  std::string error;
  SymbolMap symbols;
  if (!loadProgramFile(*o.against, *model, error, &symbols)) throw InputError{error};
  const std::string letters = inputLetters(o, *model, symbols);
  if (o.inputs && !symbols.empty()) {
    reportForeign(*o.against, "--inputs \"" + shownText(*o.inputs) + "\" in den Zeichen der Datei gelesen: \"" +
                                  textGlyphs(letters) + "\"; die Wörter stehen in den Zeichen von tmsim");
  }
  if (wordCount(letters.size(), o.upTo) > MAX_WORDS) {
    throw InputError{"mehr als " + std::to_string(MAX_WORDS) + " Wörter bis Länge " + std::to_string(o.upTo) +
                     "; bitte --up-to kleiner wählen"};
  }
  Plan plan;
  plan.againstModel = true;
  plan.source = programPath(*o.against);
  plan.inputs = textGlyphs(letters);
  plan.upTo = o.upTo;
  plan.margin = o.margin;
  plan.maxSteps = o.maxSteps;
  plan.show = o.show;
  plan.trials = wordTrials(letters, o.upTo, o.margin);
  parallelFor(plan.trials.size(), o.jobs, [&](size_t i) {
    Trial& t = plan.trials[i];
    t.expected = runTrial(*model, t.input, t.margin, o.maxSteps);
  });
  return plan;
}

}  // namespace

int checkCommand(const CheckOptions& o, std::ostream& out, std::ostream& err) {
  if (o.format == ReportFormat::Gradescope && o.files.size() > 1) {
    throw UsageError{"--gradescope bewertet genau eine DATEI, nicht " + std::to_string(o.files.size())};
  }
  Plan plan = o.cases ? casePlan(o) : modelPlan(o);
  plan.maxSteps = o.maxSteps;
  const std::unique_ptr<Report> report = makeReport(o.format, out);
  report->begin(plan);
  checkWritten(out);
  Totals totals;
  for (const std::string& file : o.files) {
    const FileVerdict verdict = gradeFile(plan, file, o.jobs, err);
    if (!verdict.readable()) err << "tmsim: " << verdict.error << "\n";
    report->file(plan, verdict);
    checkWritten(out);
    totals.add(verdict);
  }
  report->end(plan, totals);
  checkWritten(out);
  return totals.unreadable > 0 ? EXIT_USAGE : totals.passedFiles == totals.files ? 0 : 1;
}

namespace {

struct CheckTexts {
  CheckOptions o;
  std::string upTo, margin, show, jobs, maxSteps;
  bool json = false, csv = false, gradescope = false;
};

void defineReports(CLI::App& app, CheckTexts& t) {
  app.add_flag("--json", t.json, "Bericht als JSON");
  app.add_flag("--csv", t.csv, "Bericht als CSV, eine Zeile je Datei und Fall");
  app.add_flag("--gradescope", t.gradescope, "results.json für den Autograder von Gradescope (eine DATEI)");
}

void defineCheckOptions(CLI::App& app, CheckTexts& t) {
  app.add_option("DATEI", t.o.files, "die zu prüfenden Programme")->required()->type_name("");
  CLI::Option* cases = app.add_option("--cases", t.o.cases, "die Falldatei, ein Fall je Zeile")->type_name("FÄLLE");
  CLI::Option* against = app.add_option("--against", t.o.against, "Musterprogramm, mit dem jedes Wort verglichen wird")
                             ->type_name("MUSTER");
  cases->excludes(against);
  app.add_option("--inputs", t.o.inputs,
                 "Eingabezeichen der Wörter (Vorgabe: die Zeichen auf dem Band des Musterprogramms)")
      ->type_name("ABC")
      ->needs(against);
  app.add_option("--up-to", t.upTo, "Wörter der Länge 0 bis N (Vorgabe 6)")->type_name("N")->needs(against);
  app.add_option("--show", t.show, "so viele nicht bestandene Wörter je Datei zeigen (Vorgabe 5)")
      ->type_name("N")
      ->needs(against);
  app.add_option("--margin", t.margin, "so viele leere Zellen vor jeder Eingabe (Vorgabe 100)")->type_name("M");
  app.add_option("-j,--jobs", t.jobs, "so viele Läufe gleichzeitig (Vorgabe: alle freien Kerne)")->type_name("N");
  addMaxSteps(app, t.maxSteps, "höchstens so viele Schritte je Lauf");
  defineReports(app, t);
}

CheckOptions checkOptions(const CheckTexts& t) {
  CheckOptions o = t.o;
  if (!o.cases && !o.against) throw UsageError{"check braucht --cases FÄLLE oder --against MUSTER"};
  o.upTo = numberOr<int>("--up-to", t.upTo, 0, 64, 6);
  o.margin = numberOr<int>("--margin", t.margin, 0, MAX_MARGIN, 100);
  o.show = numberOr<size_t>("--show", t.show, 0, MAX_WORDS, 5);
  o.jobs = numberOr<unsigned>("--jobs", t.jobs, 1, 1024, 0);
  o.maxSteps = numberOr<uint64_t>("--max-steps", t.maxSteps, 0, UINT64_MAX, DEFAULT_MAX_STEPS);
  if (int{t.json} + int{t.csv} + int{t.gradescope} > 1) {
    throw UsageError{"--json, --csv und --gradescope schließen einander aus"};
  }
  o.format = t.json         ? ReportFormat::Json
             : t.csv        ? ReportFormat::Csv
             : t.gradescope ? ReportFormat::Gradescope
                            : ReportFormat::Text;
  return o;
}

}  // namespace

Runner defineCheck(CLI::App& app) {
  auto t = std::make_shared<CheckTexts>();
  defineCheckOptions(app, *t);
  return [t](std::ostream& out, std::ostream& err) { return checkCommand(checkOptions(*t), out, err); };
}

}  // namespace tmsim::cli
