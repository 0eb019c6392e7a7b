// Diagnoses of failing trials and the coverage of a table, each from direct
// replays of the runs concerned only, so that grading itself keeps its speed.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "course/diagnosis.h"
#include "course/grading.h"
#include "course/program_input.h"

namespace tmsim::course {

// The failures of `v` a report shows (every case of a case file, the first
// plan.show words against a model): why each run ended so and what to blame.
std::vector<Diagnosis> diagnoseFailures(const Plan& plan, const MachineStore& program, const SymbolMap* symbols,
                                        const FileVerdict& v, unsigned jobs);
// The same for the failing `trials` given, in order, with what each run gave.
std::vector<Diagnosis> diagnoseTrials(const Plan& plan, const MachineStore& program, const SymbolMap* symbols,
                                      const std::vector<size_t>& trials,
                                      const std::function<const Result&(size_t)>& got, unsigned jobs);
const Diagnosis* diagnosisOf(const FileVerdict& v, size_t trial);

// The defined entries of `program` that no trial of `plan` took, in the order
// of states, then slots; `steps(i)` says how far trial i ran.
std::vector<EntryRef> unusedEntries(const MachineStore& program, const Plan& plan, const SymbolMap* symbols,
                                    unsigned jobs, const std::function<uint64_t(size_t)>& steps);

// The words of the text report (UTF-8), each without its indent and line end.
std::string blameLine(const Blame& b);
std::string entriesText(const std::vector<EntryRef>& entries);
// Their JSON: {"cell", "step", "state", "symbol"} and [{"state", "symbol"}, …].
nlohmann::ordered_json blameJson(const Blame& b);
nlohmann::ordered_json entriesJson(const std::vector<EntryRef>& entries);

// A diagnosis in the text report: a line for the explanation and one for the
// blame, each after `indent`; empty for none.
std::string diagnosisText(const Diagnosis* d, const std::string& indent);
// Its keys "explanation" and "blame" on a case's JSON object, and as compact
// text to go before the object's closing brace.
void addDiagnosis(nlohmann::ordered_json& j, const Diagnosis* d);
std::string diagnosisJsonFields(const Diagnosis* d);
// The lines of --coverage for a file or the model ("Fall" or "Wort").
std::string coverageText(const std::vector<EntryRef>& unused, const char* unit);

}  // namespace tmsim::course
