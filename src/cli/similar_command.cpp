// tmsim similar: the pairs of a class's programs that differ in the fewest
// entries once their states and symbols are numbered canonically.
#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/options.h"
#include "course/glyphs.h"
#include "course/json_text.h"
#include "course/program_input.h"
#include "course/similar.h"

namespace tmsim::cli {
namespace {

// Loads the given programs, turns each into a canonical table and reports the pairs that differ
// least. similarCommand keeps paths and tables in step, so the indices a and b that rankPairs
// takes from the tables also find the file names. Both writers rely on the order of rankPairs and
// list only the first `shown` pairs, but count the distances over all of them.
struct SimilarOptions {
  std::vector<std::string> files;
  size_t show = 10;  // 0: every pair
  bool json = false;
};

std::string pairsWord(size_t n) { return std::to_string(n) + (n == 1 ? " Paar" : " Paare"); }

// `shown` must not exceed pairs.size(), as the loop indexes without a check; similarCommand caps
// it.
void writeText(const std::vector<std::string>& paths, const std::vector<SimilarPair>& pairs, size_t shown,
               std::ostream& out) {
  out << pairsWord(pairs.size()) << " aus " << paths.size() << " Dateien, die " << shown
      << " ähnlichsten (Zahl der verschiedenen Einträge nach kanonischer Nummerierung):\n";
  for (size_t i = 0; i < shown; ++i) {
    out << "  " << pairs[i].distance << "  " << shownText(paths[pairs[i].a]) << "  " << shownText(paths[pairs[i].b])
        << "\n";
  }
  // The map sorts by distance: the distances 5, 2 and 2 print as "2 (2 Paare), 5 (1 Paar)".
  std::map<int, size_t> counts;
  for (const SimilarPair& p : pairs) ++counts[p.distance];
  out << "Abstände in der Klasse:";
  bool first = true;
  for (const auto& [distance, n] : counts) {
    out << (first ? " " : ", ") << distance << " (" << pairsWord(n) << ")";
    first = false;
  }
  out << "\n";
}

void writeJson(const std::vector<std::string>& paths, const std::vector<SimilarPair>& pairs, size_t shown,
               std::ostream& out) {
  nlohmann::ordered_json j;
  j["files"] = paths.size();
  // Set explicitly so that the key is there as [] even when no pair is listed.
  j["pairs"] = nlohmann::ordered_json::array();
  for (size_t i = 0; i < shown; ++i) {
    j["pairs"].push_back({{"a", paths[pairs[i].a]}, {"b", paths[pairs[i].b]}, {"distance", pairs[i].distance}});
  }
  std::map<int, size_t> counts;
  for (const SimilarPair& p : pairs) ++counts[p.distance];
  j["distances"] = nlohmann::ordered_json::array();
  for (const auto& [distance, n] : counts) j["distances"].push_back({{"distance", distance}, {"pairs", n}});
  out << jsonText(j) << "\n";
}

int similarCommand(const SimilarOptions& o, std::ostream& out, std::ostream& err) {
  std::vector<std::string> paths;
  std::vector<CanonicalTable> tables;
  bool unreadable = false;
  auto store = std::make_unique<MachineStore>();
  for (const std::string& file : o.files) {
    std::string error;
    if (!loadProgramFile(file, *store, error)) {
      err << "tmsim: " << shownText(error) << "\n";
      unreadable = true;
      continue;
    }
    // Both lists grow only after a successful load, so paths[i] belongs to tables[i]. If the
    // second of three files fails, the third gets index 1 in both.
    paths.push_back(programPath(file));
    tables.push_back(canonicalTable(*store));
  }
  const std::vector<SimilarPair> pairs = rankPairs(tables);
  // Four programs make 6 pairs, so the default of 10 shows 6.
  const size_t shown = o.show == 0 ? pairs.size() : std::min(o.show, pairs.size());
  if (o.json) {
    writeJson(paths, pairs, shown, out);
  } else {
    writeText(paths, pairs, shown, out);
  }
  // The readable files are still compared and reported; the exit code tells that some were left
  // out.
  return unreadable ? EXIT_USAGE : 0;
}

}  // namespace

Runner defineSimilar(CLI::App& app) {
  auto o = std::make_shared<SimilarOptions>();
  auto show = std::make_shared<std::string>();
  app.add_option("DATEI", o->files, "die Programme, mindestens zwei")->required()->type_name("");
  app.add_option("--show", *show, "so viele der ähnlichsten Paare zeigen, 0 = alle (Vorgabe 10)")->type_name("N");
  app.add_flag("--json", o->json, "Ergebnis als JSON");
  return [o, show](std::ostream& out, std::ostream& err) {
    SimilarOptions options = *o;
    // This replaces the default in SimilarOptions each time, so a new default has to be set here
    // and in the help text.
    options.show = numberOr<size_t>("--show", *show, 0, SIZE_MAX, 10);
    // Counts the names given, before it is known which of them can be loaded.
    if (options.files.size() < 2) throw UsageError{"similar braucht mindestens zwei DATEIen"};
    return similarCommand(options, out, err);
  };
}

}  // namespace tmsim::cli
