// tmsim check: many programs against the cases of a case file, or against a
// model program on every short word. Files run one after the other, each one's
// trials spread over the cores, and its results go to the report a chunk at a
// time; a class of many small files runs side by side, its reports in file order.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "cli/commands.h"
#include "cli/options.h"
#include "course/case_file.h"
#include "course/class_grading.h"
#include "course/diagnose.h"
#include "course/feedback.h"
#include "course/glyphs.h"
#include "course/grading.h"
#include "course/program_input.h"
#include "course/reports.h"
#include "course/trial_table.h"
#include "machine/run_context.h"

namespace tmsim::cli {
namespace {

// Past this many words a grading run takes longer than anybody waits.
constexpr uint64_t MAX_WORDS = 1'000'000;
// Without --up-to: the words and the model's steps a class of a hundred
// grades in seconds; two letters reach length 13.
constexpr uint64_t WORD_BUDGET = 20'000;
constexpr uint64_t STEP_BUDGET = 20'000'000;
// A model with at most this many different tapes answers like a decider.
constexpr size_t MAX_ANSWER_TAPES = 10;

Plan casePlan(const CheckOptions& o) {
  std::string error;
  // "-" and /dev/stdin: the cases come through a pipe.
  const bool piped = *o.cases == "-" || *o.cases == "/dev/stdin";
  std::optional<std::string> text = piped ? readStandardInput(error) : readRegularFile(*o.cases, error);
  if (!text) throw InputError{error};
  Plan plan;
  plan.source = *o.cases;
  plan.margin = o.margin;
  // Straight into the table, room for one a line: a list of cases beside it would double the peak.
  auto table = std::make_shared<CaseTable>();
  table->reserve(static_cast<size_t>(std::count(text->begin(), text->end(), '\n')) + 1, text->size());
  // The inputs are symbols for another simulator's file only; without one they would only take room.
  const bool foreign =
      std::any_of(o.files.begin(), o.files.end(), [](const std::string& f) { return foreignFormat(f); });
  const bool parsed = parseCases(*text, error, [&](Case&& c) {
    if (foreign) addForeignSymbols(c.input);
    table->add(std::move(c), o.margin);
  });
  text.reset();
  if (!parsed) throw InputError{*o.cases + ": " + error};
  if (table->size() == 0) throw InputError{*o.cases + ": enthält keinen Fall"};
  plan.table = std::move(table);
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

bool neverEnds(RunOutcome outcome) { return outcome == RunOutcome::Cycle || outcome == RunOutcome::StepLimit; }

// Whether --skip leaves out a word the model ends so on.
bool skipped(const CheckOptions& o, const Result& expected) {
  for (const std::string& name : o.skip) {
    RunOutcome ending{};
    if (outcomeFromWord(name, ending) ? expected.outcome == ending : neverEnds(expected.outcome)) return true;
  }
  return false;
}

// The model's results on the words numbered `from` to `to` into the table, a
// chunk at a time, but those --skip leaves out; the steps they took.
uint64_t runModel(const CheckOptions& o, const MachineStore& model, const MachineStore& probe, const Plan& plan,
                  WordTable& table, uint64_t from, uint64_t to) {
  uint64_t steps = 0;
  std::vector<Result> got;
  const uint64_t probeId = RunContext::programId();
  for (uint64_t at = from; at < to; at += CHUNK_TRIALS) {
    got.clear();
    got.resize(static_cast<size_t>(std::min<uint64_t>(CHUNK_TRIALS, to - at)));
    parallelFor(got.size(), o.jobs, [&](size_t k) {
      got[k] = runTrial(probe, table.word(at + k), o.margin, plan.limits, nullptr, &model, probeId);
    });
    for (size_t k = 0; k < got.size(); ++k) {
      steps += got[k].steps;
      if (!skipped(o, got[k])) table.add(at + k, got[k]);
    }
  }
  return steps;
}

// The words up to --up-to, or without it the longest length whose words fit
// the word budget and whose model runs fit the step budget, so that a program
// that knows only the short words cannot pass. Leaves out the words on which
// the model ends as --skip names.
void modelWords(const CheckOptions& o, const MachineStore& model, const std::string& letters, Plan& plan,
                WordTable& table) {
  const auto probe = std::make_unique<MachineStore>(probeOf(model));
  // A word's tape is about as long as the word; a longer one only grows the table.
  const uint64_t words = o.upTo ? wordCount(letters.size(), *o.upTo) : WORD_BUDGET;
  table.reserve(words, words * static_cast<size_t>(o.upTo.value_or(16) + 2));
  uint64_t steps = runModel(o, model, *probe, plan, table, 0, 1);
  plan.upToChosen = !o.upTo;
  plan.upTo = 0;
  for (int length = 1; length <= o.upTo.value_or(64); ++length) {
    const size_t from = table.size();
    if (!o.upTo && (letters.empty() || wordCount(letters.size(), length) > WORD_BUDGET)) break;
    steps += runModel(o, model, *probe, plan, table, wordCount(letters.size(), length - 1),
                      wordCount(letters.size(), length));
    if (!o.upTo && steps > STEP_BUDGET) {
      table.truncate(from);
      break;
    }
    plan.upTo = length;
  }
  plan.skip = o.skip;
  plan.skipped = wordCount(letters.size(), plan.upTo) - table.size();
}

// The model's answers: its ending, with its tape where it gives at most
// MAX_ANSWER_TAPES different ones, as a decider does. With --semi-decider
// every run that does not end is one answer, whatever its tape.
void groupWords(Plan& plan, WordTable& table, bool semiDecider) {
  std::set<std::string, std::less<>> tapes;
  for (size_t i = 0; i < table.size() && tapes.size() <= MAX_ANSWER_TAPES; ++i) {
    if (!(semiDecider && neverEnds(table.outcome(i)))) tapes.emplace(table.tape(i));
  }
  const bool withTape = tapes.size() <= MAX_ANSWER_TAPES;
  table.setSemiDecider(semiDecider);
  std::map<std::string, uint32_t> index;
  plan.groupOf.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    std::string name(outcomeWord(table.outcome(i)));
    if (semiDecider && neverEnds(table.outcome(i))) {
      name = CYCLE_OR_LIMIT;
    } else if (withTape) {
      name += " \"" + std::string(table.tape(i)) + "\"";
    }
    const auto [at, added] = index.emplace(name, static_cast<uint32_t>(plan.groupNames.size()));
    if (added) plan.groupNames.push_back(name);
    plan.groupOf.push_back(at->second);
  }
}

Plan modelPlan(const CheckOptions& o) {
  auto model = std::make_unique<MachineStore>();
  std::string error;
  SymbolMap symbols;
  if (o.inputs) addForeignSymbols(*o.inputs);
  if (!loadProgramFile(*o.against, *model, error, &symbols)) throw InputError{error};
  const std::string letters = inputLetters(o, *model, symbols);
  if (o.inputs && !symbols.empty()) {
    reportForeign(*o.against, "--inputs \"" + shownText(*o.inputs) + "\" in den Zeichen der Datei gelesen: \"" +
                                  textGlyphs(letters) + "\"; die Wörter stehen in den Zeichen von tmsim");
  }
  if (o.upTo && wordCount(letters.size(), *o.upTo) > MAX_WORDS) {
    throw InputError{"mehr als " + std::to_string(MAX_WORDS) + " Wörter bis Länge " + std::to_string(*o.upTo) +
                     "; bitte --up-to kleiner wählen"};
  }
  Plan plan;
  plan.againstModel = true;
  plan.source = programPath(*o.against);
  plan.inputs = textGlyphs(letters);
  plan.margin = o.margin;
  plan.limits.maxSteps = o.maxSteps;
  plan.show = o.show;
  plan.lengthsScore = o.lengthsScore;
  std::vector<std::string> glyphs;
  for (const char c : letters) glyphs.push_back(textGlyphs(std::string(1, c)));
  auto table = std::make_shared<WordTable>(std::move(glyphs), o.margin);
  modelWords(o, *model, letters, plan, *table);
  groupWords(plan, *table, o.semiDecider);
  plan.table = std::move(table);
  plan.model = std::move(model);
  return plan;
}

}  // namespace

std::unique_ptr<Report> checkReport(const CheckOptions& o, std::ostream& out) {
  if (o.format == ReportFormat::Csv) return csvReport(out, CsvOptions{o.summary, o.header});
  if (o.format == ReportFormat::Text) return textReport(out, TextOptions{o.summary, false});
  return makeReport(o.format, out);
}

// The I-th of N contiguous slices of the files in the order given: the
// slices of one class, joined, are the files of one run.
std::vector<std::string> shardFiles(const CheckOptions& o) {
  const size_t n = o.files.size();
  const size_t from = n * (o.shard - 1) / o.shards, to = n * o.shard / o.shards;
  return {o.files.begin() + static_cast<std::ptrdiff_t>(from), o.files.begin() + static_cast<std::ptrdiff_t>(to)};
}

int checkCommand(const CheckOptions& o, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> files = shardFiles(o);
  if (o.format == ReportFormat::Gradescope && files.size() > 1) {
    throw UsageError{"--gradescope bewertet genau eine DATEI, nicht " + std::to_string(files.size())};
  }
  const std::unique_ptr<Feedback> feedback = o.feedback ? std::make_unique<Feedback>(*o.feedback, o.files) : nullptr;
  Plan plan = o.cases ? casePlan(o) : modelPlan(o);
  plan.limits.maxSteps = o.maxSteps;
  plan.diagnose = o.format != ReportFormat::Csv;
  plan.coverage = o.coverage;
  if (o.coverage && plan.model) {
    plan.modelUnused =
        unusedEntries(*plan.model, plan, nullptr, o.jobs, [&](size_t i) { return plan.trial(i).expected.steps; });
  }
  plan.maxStates = o.maxStates;
  const std::unique_ptr<Report> report = checkReport(o, out);
  report->begin(plan);
  checkWritten(out);
  Totals totals;
  // Each file's results go to the report as they come; the verdict keeps what is left to say.
  ResultSink sink;
  sink.start = [&](const FileVerdict& v) { report->fileStart(plan, v); };
  sink.results = [&](const FileVerdict& v, size_t from, const std::vector<Result>& got) {
    report->results(plan, v, from, got);
    checkWritten(out);
  };
  sink.keepFailures = report->keepsFailures() || feedback != nullptr;
  sink.everyResult = report->writesEveryResult(plan);
  gradeFiles(plan, files, o.jobs, err, sink, [&](const std::string& file, const FileVerdict& verdict) {
    if (!verdict.readable()) err << "tmsim: " << shownText(verdict.error) << "\n";
    report->file(plan, verdict);
    checkWritten(out);
    if (feedback) feedback->write(plan, file, verdict);
    totals.add(verdict);
  });
  report->end(plan, totals);
  checkWritten(out);
  return totals.unreadable > 0 ? EXIT_USAGE : totals.passedFiles == totals.files ? 0 : 1;
}

namespace {

struct CheckTexts {
  CheckOptions o;
  std::string upTo, margin, show, jobs, maxSteps, skip, score, maxStates, shard;
  bool json = false, csv = false, gradescope = false, noHeader = false;
};

void defineReports(CLI::App& app, CheckTexts& t) {
  app.add_flag("--json", t.json, "Bericht als JSON");
  app.add_flag("--csv", t.csv, "Bericht als CSV, eine Zeile je Datei und Fall");
  app.add_flag("--coverage", t.o.coverage, "die definierten Einträge nennen, die kein Fall und kein Wort benutzt");
  app.add_flag("--gradescope", t.gradescope, "results.json für den Autograder von Gradescope (eine DATEI)");
  app.add_flag("--summary", t.o.summary, "eine Zeile je Datei: file,passed,total,score,max_score (CSV oder Text)");
  app.add_flag("--no-header", t.noHeader, "CSV ohne Kopfzeile, für die Teile nach dem ersten (--shard)");
  app.add_option("--feedback", t.o.feedback, "je Datei einen Bericht für die Studierenden in diesen Ordner schreiben")
      ->type_name("ORDNER");
  app.add_option("--max-states", t.maxStates, "eine Datei mit mehr Zuständen mit Einträgen besteht nicht")
      ->type_name("N");
  app.add_option("--shard", t.shard, "nur den I-ten von N zusammenhängenden Teilen der Dateien prüfen")
      ->type_name("I/N");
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
  app.add_option("--up-to", t.upTo,
                 "Wörter der Länge 0 bis N (Vorgabe: die längste Länge, deren Wörter und Schritte des Musters in "
                 "etwa 20000 Wörter und 20000000 Schritte passen)")
      ->type_name("N")
      ->needs(against);
  app.add_option("--skip", t.skip, "Wörter auslassen, auf denen das Muster so endet (Liste mit Kommas)")
      ->type_name("ENDEN")
      ->needs(against);
  app.add_flag("--semi-decider", t.o.semiDecider,
               "wo das Muster nicht endet, besteht jeder Lauf, der auch nicht endet (cycle-or-limit)")
      ->needs(against);
  app.add_option("--score", t.score,
                 "Punkte nach den Antworten des Musters (answers, Vorgabe) oder je Wortlänge (lengths)")
      ->type_name("REGEL")
      ->needs(against);
  app.add_option("--show", t.show, "so viele nicht bestandene Wörter je Datei zeigen (Vorgabe 5)")
      ->type_name("N")
      ->needs(against);
  app.add_option("--margin", t.margin,
                 "so viele leere Zellen vor jeder Eingabe (Vorgabe " + std::to_string(CHECK_MARGIN) + ")")
      ->type_name("M");
  app.add_option("-j,--jobs", t.jobs, "so viele Läufe gleichzeitig (Vorgabe: alle freien Kerne)")->type_name("N");
  addMaxSteps(app, t.maxSteps, "höchstens so viele Schritte je Lauf");
  defineReports(app, t);
}

// The endings --skip names, as case files name them.
std::vector<std::string> skipList(const std::string& text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  for (size_t from = 0; from <= text.size();) {
    const size_t comma = std::min(text.find(',', from), text.size());
    const std::string name = text.substr(from, comma - from);
    RunOutcome ending{};
    if (!outcomeFromWord(name, ending) && name != CYCLE_OR_LIMIT) {
      throw UsageError{"--skip: \"" + name +
                       "\" ist kein Ende (erlaubt: endless-loop, missing-entry, tape-end, cycle, step-limit, "
                       "cycle-or-limit)"};
    }
    names.push_back(name);
    from = comma + 1;
  }
  return names;
}

// "I/N" with 1 <= I <= N.
void parseShard(const std::string& text, CheckOptions& o) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) throw UsageError{"--shard: \"" + text + "\" ist nicht I/N"};
  o.shards = number<size_t>("--shard", text.substr(slash + 1), 1, 1'000'000);
  o.shard = number<size_t>("--shard", text.substr(0, slash), 1, o.shards);
}

void reportChoices(const CheckTexts& t, CheckOptions& o) {
  if (t.o.summary && (t.json || t.gradescope)) throw UsageError{"--summary gilt nur für CSV und den Textbericht"};
  if (t.noHeader && !t.csv) throw UsageError{"--no-header gilt nur zusammen mit --csv"};
  o.header = !t.noHeader;
  if (!t.maxStates.empty()) o.maxStates = number<int>("--max-states", t.maxStates, 0, STATE_COUNT);
  if (!t.shard.empty()) parseShard(t.shard, o);
}

CheckOptions checkOptions(const CheckTexts& t) {
  CheckOptions o = t.o;
  if (!o.cases && !o.against) throw UsageError{"check braucht --cases FÄLLE oder --against MUSTER"};
  if (!t.upTo.empty()) o.upTo = number<int>("--up-to", t.upTo, 0, 64);
  o.skip = skipList(t.skip);
  if (!t.score.empty() && t.score != "answers" && t.score != "lengths") {
    throw UsageError{"--score: \"" + t.score + "\" ist weder answers noch lengths"};
  }
  o.lengthsScore = t.score == "lengths";
  o.margin = numberOr<int>("--margin", t.margin, 0, MAX_MARGIN, CHECK_MARGIN);
  o.show = numberOr<size_t>("--show", t.show, 0, MAX_WORDS, 5);
  o.jobs = numberOr<unsigned>("--jobs", t.jobs, 1, 1024, 0);
  o.maxSteps = numberOr<uint64_t>("--max-steps", t.maxSteps, 0, UINT64_MAX, DEFAULT_MAX_STEPS);
  if (int{t.json} + int{t.csv} + int{t.gradescope} > 1) {
    throw UsageError{"--json, --csv und --gradescope schließen einander aus"};
  }
  reportChoices(t, o);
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
