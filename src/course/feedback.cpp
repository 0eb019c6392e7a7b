/*
 * Writes one text report per graded file, to a path built from the file's place below the folder
 * that all the files share. The constructor finds that folder and works out every target, so a
 * clash throws before anything is written. Later, write renders the whole report in memory and
 * then saves it in one go.
 */
#include "course/feedback.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "console/textfile.h"
#include "course/glyphs.h"
#include "course/program_input.h"
#include "course/reports.h"

namespace tmsim::course {
namespace {

namespace fs = std::filesystem;

fs::path absoluteOf(const std::string& file) { return fs::absolute(fs::path(programPath(file))).lexically_normal(); }

// The longest folder every file lies in.
fs::path commonFolder(const std::vector<std::string>& files) {
  fs::path common;
  bool first = true;
  for (const std::string& file : files) {
    const fs::path folder = absoluteOf(file).parent_path();
    if (first) {
      common = folder;
      first = false;
      continue;
    }
    // Compared name by name, not letter by letter: /a/bc and /a/b share only /a.
    fs::path shared;
    for (auto a = common.begin(), b = folder.begin(); a != common.end() && b != folder.end() && *a == *b; ++a, ++b) {
      shared /= *a;
    }
    common = shared;
  }
  return common;
}

}  // namespace

Feedback::Feedback(std::string dir, const std::vector<std::string>& files)
    : dir_(std::move(dir)), common_(commonFolder(files).string()) {
  std::set<std::string> seen;
  for (const std::string& file : files) {
    if (!seen.insert(target(file)).second) {
      throw InputError{"--feedback: " + shownText(target(file)) + " käme für zwei Dateien vor, zuletzt " +
                       shownText(file)};
    }
  }
}

std::string Feedback::target(const std::string& file) const {
  // With the common folder /k, /k/ann/t.tm goes to ann/t.txt below dir_. Files t.tm and t.tur in
  // one folder would both give t.txt, which the constructor refuses.
  fs::path below = absoluteOf(file).lexically_relative(common_);
  below.replace_extension(".txt");
  return (fs::path(dir_) / below).string();
}

void Feedback::write(const Plan& plan, const std::string& file, const FileVerdict& verdict) const {
  const fs::path path = target(file);
  // The error code is not looked at: if the folder is missing, the write below fails and throws.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // Whole or not at all, as a save: a student never finds half a text.
  std::ostringstream out;
  const std::unique_ptr<Report> report = textReport(out, TextOptions{false, true});
  Totals totals;
  totals.add(verdict);
  report->begin(plan);
  report->file(plan, verdict);
  report->end(plan, totals);
  if (!writeFileAtomically(path.string(), out.str())) {
    throw InputError{"--feedback: " + shownText(path.string()) + " kann nicht geschrieben werden"};
  }
}

}  // namespace tmsim::course
