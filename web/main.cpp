// The program entry in the web page: the page as the terminal, files in the
// browser's own directory, and a new start after each end.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/textfile.h"
#include "console/web_terminal.h"
#include "editor/editor.h"

// The page keeps the user's programs here (IndexedDB, mounted by web/page.js)
// and ships the examples read-only beside it.
#define USER_DIR "/tmsim"
#define EXAMPLES_DIR "/examples"

// Starts writing the directory back to IndexedDB; the page waits for it before
// the next key wait ends, so a save is kept once the screen shows its result.
EM_JS(void, tmsim_page_persist, (), { Module.page.persist(); });

namespace {

// Every name is taken as if the user's directory were the whole file system:
// "/" and ".." stop at its top, so nothing outside it can be named. The one
// other place is examples/, which maps to the read-only examples.
std::string confine(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return "";
  const bool example = parts.size() > 1 && parts[0] == "examples";
  std::string real = example ? EXAMPLES_DIR : USER_DIR;
  for (size_t i = example ? 1 : 0; i < parts.size(); ++i) real += "/" + parts[i];
  return real;
}

void persist(const std::string&) { tmsim_page_persist(); }

}  // namespace

int main() {
  using namespace tmsim;
  setFileHooks(FileHooks{confine, persist});
  umask(022);  // Emscripten starts with 0777, which would save files nobody may read
  chdir(USER_DIR);
  chmod(EXAMPLES_DIR, 0555);
  WebTerminal terminal;
  for (;;) {
    MachineStore store;
    resetMachine(store);
    runProgram(terminal, store);
    terminal.waitForRestart();
  }
}
