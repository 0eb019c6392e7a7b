/*
 * Builds key sequences for the tests, feeds them to a headless editor and checks the screen that
 * results. Keys go through Editor::press into the backend, from which the editor's passes read
 * until the script is empty. Screens go through expectGolden to expectGoldenText, which compares
 * them with a stored file or rewrites it. A differing golden is a test failure, while a missing
 * key script throws.
 */
#include "support.h"

#include "console/cp437.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tmsim::test {

Keys text(const std::string& s) {
  Keys k;
  for (char c : s) k.push_back(static_cast<uint8_t>(c));
  return k;
}

Keys ext(uint8_t scan) { return {0, scan}; }

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Keys repeat(const Keys& k, int times) {
  Keys out;
  for (int i = 0; i < times; ++i) out = out + k;
  return out;
}

Editor::Editor() { resetMachine(store); }

void Editor::start() { startEditor(ctx, state); }

// One pass may take several keys, since a command reads on by itself; if it wants more than are
// queued, ScriptExhausted leaves through here. A false return skips the closing draw, so the
// screen stays as the ending pass left it.
bool Editor::press(const Keys& keys) {
  backend.type(keys);
  while (!backend.scriptEmpty()) {
    if (!editorPass(ctx, state)) return false;
  }
  drawEditorScreen(ctx, state);  // as the next pass does before it waits
  return true;
}

void Editor::pressUntilWaiting(const Keys& keys) {
  EXPECT_THROW(press(keys), ScriptExhausted) << "the editor did not wait for another key";
}

void Editor::defineAlphabet(const std::string& symbols) {
  for (size_t slot = 0; slot < symbols.size(); ++slot) {
    // A space skips its slot: "_ 1" defines slots 0 and 2 and leaves slot 1 as it was.
    if (symbols[slot] != ' ') renameSymbol(store, static_cast<int>(slot), static_cast<uint8_t>(symbols[slot]));
  }
  rebuildSymbolSet(store);
}

RunReport runOnKeys(HeadlessBackend& backend, Console& console, MachineStore& store, EditorState& state,
                    const Keys& keys) {
  backend.type(keys);
  // The hold has to stand between the two: without it, polling during the run could take the
  // closing Enter as a key of the run.
  backend.hold();
  backend.type(ENTER);
  return runMachine(console, store, state);
}

void setEntry(MachineStore& store, int slot, int state, char write, int next, char move) {
  store.entry(slot, state) =
      TableEntry{static_cast<uint8_t>(write), static_cast<uint8_t>(next), static_cast<uint8_t>(move)};
}

void setTape(MachineStore& store, int from, const std::string& cells) {
  for (size_t i = 0; i < cells.size(); ++i) store.Tape[from + static_cast<int>(i)] = static_cast<uint8_t>(cells[i]);
}

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tmsim-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so it needs a writable buffer, and the final name is
  // known only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no scratch directory");
  dir_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

size_t ScratchDir::entries() const {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
}

void InScratchDir::SetUp() {
  old_ = std::filesystem::current_path();
  scratch_ = std::make_unique<ScratchDir>();
  std::filesystem::current_path(scratch_->dir());
}

void InScratchDir::TearDown() {
  // Leaves the directory before it is removed, so that the process does not stand in a deleted
  // one.
  std::filesystem::current_path(old_);
  scratch_.reset();
}

std::string screenText(const Screen& screen, int row, int from, int to) {
  std::string cells;
  for (int col = from; col <= to; ++col) cells += static_cast<char>(screen.at(col, row).ch);
  // On an all-blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole string is
  // erased. The cut comes before the conversion, while each cell is still one byte.
  cells.erase(cells.find_last_not_of(' ') + 1);
  std::string out;
  for (char c : cells) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// A file that cannot be opened reads as empty: script turns that into an exception,
// expectGoldenText into a mismatch with any non-empty text.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string testDataPath(const std::string& relative) { return std::string(TMSIM_TEST_DATA) + "/" + relative; }

void expectGolden(const std::string& name, const Screen& screen, bool withMask) {
  std::string actual = screen.text();
  if (withMask) actual += "--- inverse ---\n" + screen.inverseMask();
  expectGoldenText("golden/" + name + ".txt", actual);
}

void expectGoldenText(const std::string& relative, const std::string& actual) {
  const std::string path = testDataPath(relative);
  if (std::getenv("TMSIM_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  const std::string expected = readFile(path);
  if (expected != actual) {
    std::ofstream(path + ".actual", std::ios::binary) << actual;
    ADD_FAILURE() << "differs from golden " << path << " (actual written to " << path << ".actual)\n"
                  << "expected:\n"
                  << expected << "actual:\n"
                  << actual;
  }
}

}  // namespace tmsim::test

namespace tmsim::test {

// Words are split at blanks, so a space must be spelled Space. The line `Tab Right 1` gives 9, 0,
// 77, 49. A # in the first column comments out the line; elsewhere a lone # is a key.
Keys script(const std::string& name) {
  static const std::map<std::string, Keys> NAMED = {
      {"Up", UP},   {"Down", DOWN},  {"Left", LEFT},   {"Right", RIGHT},  {"Enter", ENTER},
      {"Tab", TAB}, {"Escape", ESC}, {"Space", SPACE}, {"BSpace", {8}},   {"DC", DEL},
      {"IC", INS},  {"PPage", PGUP}, {"NPage", PGDN},  {"Home", {0, 71}}, {"End", {0, 79}},
  };
  std::istringstream in(readFile(testDataPath("scripts/" + name + ".keys")));
  Keys keys;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word.size() == 1) {
        keys.push_back(static_cast<uint8_t>(word[0]));
      } else if (auto it = NAMED.find(word); it != NAMED.end()) {
        keys = keys + it->second;
      } else {
        throw std::runtime_error("unknown key in script " + name + ": " + word);
      }
    }
  }
  if (keys.empty()) throw std::runtime_error("no key script " + name);
  return keys;
}

}  // namespace tmsim::test

namespace tmsim::test {

long fromEnvironment(const char* name, long fallback) {
  const char* value = std::getenv(name);
  // A value that does not start with a number gives 0, not the fallback.
  return value != nullptr ? std::atol(value) : fallback;
}

}  // namespace tmsim::test
