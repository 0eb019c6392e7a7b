// The program entry in the web page: the page as the terminal, files in the
// browser's own directory, and a new start after each end.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/headless.h"
#include "console/textfile.h"
#include "console/web_terminal.h"
#include "course/graph.h"
#include "display/views.h"
#include "editor/editor.h"
#include "editor/explore_screen.h"
#include "editor/run_screen.h"
#include "machine/program_file.h"

// The user's programs are here, in memory: web/page.js fills the directory from
// IndexedDB before main and writes each saved file back. The examples ship
// read-only beside it.
#define USER_DIR "/tmsim"
#define EXAMPLES_DIR "/examples"
// Where the page puts a machine it loads for the user (the last session):
// loading from here leaves it unsaved.
#define PAGE_DIR USER_DIR "/.sitzung"

// Starts writing the saved file to IndexedDB (its own record, by name).
EM_JS(void, tmsim_page_written, (const char* path), { Module.page.written(UTF8ToString(path)); });

namespace {

// What the page asks about the machine while the program waits for a key.
struct PageState {
  const tmsim::MachineStore* store = nullptr;
  std::string clean;  // the writer's output of the file last saved or loaded
  std::string named;  // the file named last, still to be compared
  std::string text;   // the writer's output now
} page;

// Plain stdio: iostreams would double the size of the page's wasm.
std::string fileText(const std::string& path) {
  std::string text;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
  }
  return text;
}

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

// A name was resolved: a load or a save may follow. Whether it was a load
// shows later: the machine then reads exactly as that file does.
std::string confineAndNote(const std::string& path) {
  std::string real = confine(path);
  if (!real.empty() && real.rfind(PAGE_DIR "/", 0) != 0) page.named = real;
  return real;
}

void written(const std::string& path) {
  page.clean = tmsim::formatProgram(*page.store);
  page.named.clear();
  tmsim_page_written(path.c_str());
}

// The page has 16 MB in all: the explorer keeps to a few of them.
constexpr tmsim::HistoryLimits PAGE_HISTORY{uint64_t{3} << 20, 1u << 14};
constexpr uint64_t PAGE_MEMO_BYTES = uint64_t{2} << 20;

// The run explorer on the machine being edited, where R would start its run;
// only while the command loop waits for a key, and the machine stays as it
// is. It reads the machine as the session restore does, from a hidden file.
void exploreFromPage(tmsim::WebTerminal& terminal) {
  using namespace tmsim;
  static bool exploring = false;
  const EditorState* editor = commandLoopWaiting();
  if (exploring || editor == nullptr || page.store == nullptr) return;
  const std::string path = PAGE_DIR "/lauf.tur";
  const std::string text = formatProgram(*page.store);
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  auto program = std::make_unique<MachineStore>();
  resetMachine(*program);
  const std::string bytes = fileText(path);
  TextFileReader reader(bytes);
  readProgram(*program, reader);
  exploring = true;
  const Screen editorScreen = terminal.shown();
  setMacroMemoCapBytes(PAGE_MEMO_BYTES);
  ExploreSetup setup;
  setup.limits = PAGE_HISTORY;
  Console console(terminal);
  exploreRun(console, *program, RunPosition{0, editor->headCell, editor->tapeOffset}, setup);
  terminal.present(editorScreen);
  exploring = false;
}

}  // namespace

// Whether the machine differs from the last file saved or loaded; its text is
// then at tmsim_web_text().
extern "C" EMSCRIPTEN_KEEPALIVE int tmsim_web_changed() {
  if (page.store == nullptr) return 0;
  page.text = tmsim::formatProgram(*page.store);
  if (!page.named.empty()) {
    tmsim::MachineStore file;
    tmsim::resetMachine(file);
    const std::string bytes = fileText(page.named);
    tmsim::TextFileReader reader(bytes);
    tmsim::readProgram(file, reader);
    if (!bytes.empty() && tmsim::formatProgram(file) == page.text) page.clean = page.text;
    page.named.clear();
  }
  return page.text != page.clean;
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* tmsim_web_text() { return page.text.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int tmsim_web_text_size() { return static_cast<int>(page.text.size()); }

// The steps of the editor's run going on now, -1 without one: the page shows
// them beside the screen. A double holds every count a run can reach in a page.
extern "C" EMSCRIPTEN_KEEPALIVE double tmsim_web_run_steps() { return static_cast<double>(tmsim::runStepsNow()); }

// The frame direct steps show after `steps` steps of the editor's run
// going on: the strip and the trace line of the step taken last, or with
// `pending` of the step to come (as single steps show it), as the screen's
// text (UTF-8 rows); empty without a run. For the browser test of the fast
// run, which holds the page's screen against it; the direct run goes on from the
// last call while the run and the counts go on.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tmsim_web_direct_frame(double steps, int pending) {
  using namespace tmsim;
  static std::string frame;
  static uint64_t serial = 0;
  static std::unique_ptr<MachineRun> direct;
  const RunStart run = runStartNow();
  frame.clear();
  if (run.program == nullptr) return frame.c_str();
  const auto target = static_cast<uint64_t>(steps);
  if (direct == nullptr || serial != run.serial || direct->steps() > target) {
    direct = std::make_unique<MachineRun>(*run.program, run.start, EngineChoice::Direct);
    serial = run.serial;
  }
  direct->runTo(target, nullptr);
  HeadlessBackend backend;
  Console console(backend);
  drawTraceLine(console, pending != 0 ? direct->pending() : direct->lastTrace());
  MachineStore shown = *run.program;
  shown.Tape = direct->tape();
  EditorState view;
  view.headCell = direct->position().headCell;
  view.tapeOffset = direct->position().tapeOffset;
  drawTapeView(console, shown, view);
  frame = console.screen().text();
  return frame.c_str();
}

// The whole table as the command line's table command prints it (UTF-8).
extern "C" EMSCRIPTEN_KEEPALIVE const char* tmsim_web_table() {
  static std::string table;
  table = page.store != nullptr ? tmsim::course::formatTable(*page.store) : "";
  return table.c_str();
}

// The state diagram as tmsim dot prints it (UTF-8), for the page's diagram.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tmsim_web_dot() {
  static std::string dot;
  dot = page.store != nullptr ? tmsim::course::formatDot(*page.store) : "";
  return dot.c_str();
}

// Whether the prompt for a name can type the character: names of uploads are
// made of those.
extern "C" EMSCRIPTEN_KEEPALIVE int tmsim_web_typeable(int cp) {
  const auto code = tmsim::unicodeToCp437(static_cast<char32_t>(cp));
  return code && *code >= 32 && *code != 127 && *code != 255;
}
// The slot whose symbol shows as this glyph, or -1: the live region names the
// slot of the column the cursor is in.
extern "C" EMSCRIPTEN_KEEPALIVE int tmsim_web_slot(int cp) {
  if (page.store == nullptr) return -1;
  for (int slot = 0; slot < tmsim::SYMBOL_COUNT; ++slot) {
    const uint8_t symbol = page.store->Alphabet[slot];
    if (symbol != tmsim::NO_SYMBOL && tmsim::cp437ToUnicode(symbol) == static_cast<char32_t>(cp)) return slot;
  }
  return -1;
}
// The glyph a cell with this byte shows.
extern "C" EMSCRIPTEN_KEEPALIVE int tmsim_web_glyph(int code) {
  return static_cast<int>(tmsim::cp437ToUnicode(static_cast<uint8_t>(code)));
}

int main() {
  using namespace tmsim;
  setFileHooks(FileHooks{confineAndNote, written});
  umask(022);  // Emscripten starts with 0777, which would save files nobody may read
  chdir(USER_DIR);
  chmod(EXAMPLES_DIR, 0555);
  mkdir(PAGE_DIR, 0755);
  WebTerminal terminal;
  terminal.onRequest(exploreFromPage);
  for (;;) {
    MachineStore store;
    resetMachine(store);
    page = PageState{&store, formatProgram(store), "", ""};
    runProgram(terminal, store);
    terminal.waitForRestart();
    page.store = nullptr;
  }
}
