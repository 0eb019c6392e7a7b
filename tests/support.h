// Shared test helpers: a headless editor, key scripts, golden screens.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/random.h"
#include "editor/editor.h"
#include "editor/run_screen.h"
#include "machine/store.h"

namespace tmsim::test {

// Key scripts: plain characters as text, extended keys as 0 and their code.
struct Keys : std::vector<int> {
  using std::vector<int>::vector;
};
Keys text(const std::string& s);
Keys ext(uint8_t scan);
inline const Keys UP = {0, 72}, DOWN = {0, 80}, LEFT = {0, 75}, RIGHT = {0, 77}, DEL = {0, 83};
inline const Keys PGUP = {0, 73}, PGDN = {0, 81}, INS = {0, 82};
inline const Keys ENTER = {13}, TAB = {9}, ESC = {27}, SPACE = {32};
// Polling sees no key beyond a hold; only a waiting read passes it.
inline const Keys HOLD = {HeadlessBackend::HOLD};
Keys operator+(Keys a, const Keys& b);
Keys repeat(const Keys& k, int times);
// A key script from tests/scripts/<name>.keys, shared with an end-to-end test.
Keys script(const std::string& name);

// A whole editor on a headless console, with its own store.
struct Editor {
  HeadlessBackend backend;
  Console console{backend, ConsoleTiming::eager()};
  MachineStore store;
  Random random{12345};
  EditorContext ctx{console, store, random};
  EditorState state;

  Editor();
  // Starts the command loop as the program does.
  void start();
  // Runs passes on `keys` until they are used up and the next pass has drawn its
  // screen; returns false if a pass ended the loop.
  bool press(const Keys& keys);
  // Presses `keys`, after which the editor must be in the middle of a command,
  // waiting for one more key.
  void pressUntilWaiting(const Keys& keys);
  std::string screenText() const { return console.screen().text(); }
  // Defines symbols slot by slot from slot 0, as Enter on the header line does.
  void defineAlphabet(const std::string& symbols);
};

// A run as R starts it: `keys` for the run, then Enter for the closing prompt,
// which only a waiting read gets.
RunReport runOnKeys(HeadlessBackend& backend, Console& console, MachineStore& store, EditorState& state,
                    const Keys& keys);

// Columns from..to of a screen row as UTF-8 text, trailing blanks cut.
std::string screenText(const Screen& screen, int row, int from = 1, int to = SCREEN_COLS);

// A store with the given alphabet in slots 0.. and entries set directly.
void setEntry(MachineStore& store, int slot, int state, char write, int next, char move);
void setTape(MachineStore& store, int from, const std::string& cells);

// Compares the screen with tests/golden/<name>.txt (and its inverse mask when
// `withMask`). TMSIM_UPDATE_GOLDEN=1 rewrites the file; a mismatch leaves
// <name>.actual beside it.
void expectGolden(const std::string& name, const Screen& screen, bool withMask = true);
// The same for any text, at tests/<relative>.
void expectGoldenText(const std::string& relative, const std::string& actual);

// A working directory of its own, so that names typed at a prompt land there.
// A directory of its own, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& dir() const { return dir_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const;
  size_t entries() const;

 private:
  std::filesystem::path dir_;
};

class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path old_;
  std::unique_ptr<ScratchDir> scratch_;
};

// A count from the environment, for longer soaks by hand.
long fromEnvironment(const char* name, long fallback);
std::string readFile(const std::string& path);
std::string testDataPath(const std::string& relative);

}  // namespace tmsim::test
