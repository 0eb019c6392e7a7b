// The curses terminal as a terminal shows it: the real backend in a pseudo
// terminal, its output read by libvterm. After every update of seeded random
// screens, sent as a diff, and after a full redraw from a blank terminal, the
// terminal's cells and cursor are those of the screen presented.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "console/cp437.h"
#include "console/curses_terminal.h"
#include "console/keys.h"
#include "console/screen.h"

namespace tmsim {
namespace {

constexpr int SCREENS = 80;

// The next screen of a sequence: some runs of text in random colours, now and
// then a cleared line, a cleared screen, or text that wraps past row 25 and
// scrolls everything up.
void mutate(Screen& s, std::mt19937& rng) {
  std::uniform_int_distribution<int> col(1, SCREEN_COLS), row(1, SCREEN_ROWS), fg(0, 15), bg(0, 7), pct(0, 99),
      len(1, 30), ch(32, 254);
  if (pct(rng) < 4) s.clear();
  for (int runs = std::uniform_int_distribution<int>(1, 6)(rng); runs > 0; --runs) {
    // Mostly the program's two colour pairs, sometimes any.
    const int colours = pct(rng);
    if (colours < 45) {
      s.setColors(COLOR_LIGHT_GREY, COLOR_BLACK);
    } else if (colours < 80) {
      s.setColors(COLOR_BLACK, COLOR_LIGHT_GREY);
    } else {
      s.setColors(static_cast<uint8_t>(fg(rng)), static_cast<uint8_t>(bg(rng)));
    }
    s.moveTo(col(rng), pct(rng) < 5 ? SCREEN_ROWS : row(rng));
    if (pct(rng) < 10) {
      s.clearToEndOfLine();
      continue;
    }
    for (int n = len(rng); n > 0; --n) {
      const int c = ch(rng);
      s.writeChar(static_cast<uint8_t>(c == 127 ? ' ' : c));
    }
  }
  s.moveTo(col(rng), row(rng));
}

// The child: the real backend on the pseudo terminal, one screen per key.
[[noreturn]] void presentScreens(unsigned seed) {
  try {
    CursesTerminal terminal;
    KeyQueue keys;
    std::mt19937 rng(seed);
    Screen screen;
    for (int i = 0; i < SCREENS; ++i) {
      mutate(screen, rng);
      terminal.present(screen);
      terminal.wait(keys);
      keys.clear();
    }
    terminal.close(nullptr);
    _exit(0);
  } catch (...) {
    _exit(3);
  }
}

// Curses numbers its colours unlike the PC: blue is 4 there, 1 here.
constexpr int PC_TO_TERMINAL[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The first cell where the terminal differs from `expected`, or "".
std::string difference(VTerm* vt, const Screen& expected) {
  VTermScreen* vs = vterm_obtain_screen(vt);
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLS; ++c) {
      VTermScreenCell got{};
      vterm_screen_get_cell(vs, VTermPos{r - 1, c - 1}, &got);
      const Cell& want = expected.at(c, r);
      const uint32_t glyph = got.chars[0] == 0 ? U' ' : got.chars[0];
      const int fg = PC_TO_TERMINAL[want.fg & 7] + (want.fg >= 8 ? 8 : 0);
      const int bg = PC_TO_TERMINAL[want.bg & 7];
      const bool fgRight = glyph == U' ' || (VTERM_COLOR_IS_INDEXED(&got.fg) && got.fg.indexed.idx == fg);
      const bool bgRight = VTERM_COLOR_IS_INDEXED(&got.bg) && got.bg.indexed.idx == bg;
      if (glyph != cp437ToUnicode(want.ch) || !fgRight || !bgRight || got.attrs.reverse) {
        return "cell (" + std::to_string(c) + ", " + std::to_string(r) + "): character " + std::to_string(glyph) +
               " colours " + std::to_string(got.fg.indexed.idx) + "/" + std::to_string(got.bg.indexed.idx) +
               ", wanted code " + std::to_string(want.ch) + " colours " + std::to_string(fg) + "/" + std::to_string(bg);
      }
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  if (cursor.row != expected.row() - 1 || cursor.col != expected.col() - 1) return "cursor";
  return "";
}

struct Emulator {
  VTerm* vt;
  Emulator() : vt(vterm_new(SCREEN_ROWS, SCREEN_COLS)) {
    vterm_set_utf8(vt, 1);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
  }
  ~Emulator() { vterm_free(vt); }
};

// Feeds the terminal's output to `emu` until it shows `expected`; the last
// difference when it does not within five seconds.
std::string waitFor(int master, Emulator& emu, const Screen& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string diff = difference(emu.vt, expected);
  while (!diff.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return diff;
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char bytes[4096];
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return "the terminal closed: " + diff;
    vterm_input_write(emu.vt, bytes, static_cast<size_t>(n));
    diff = difference(emu.vt, expected);
  }
  return diff;
}

TEST(CursesTerminal, DiffUpdatesAndFullRedrawsShowThePresentedScreen) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    winsize size{};
    size.ws_row = SCREEN_ROWS;
    size.ws_col = SCREEN_COLS;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TERM", "xterm-256color", 1);
      unsetenv("ESCDELAY");
      presentScreens(seed);
    }
    auto emu = std::make_unique<Emulator>();
    std::mt19937 rng(seed);
    Screen expected;
    bool ok = true;
    for (int i = 0; i < SCREENS && ok; ++i) {
      mutate(expected, rng);
      const std::string diff = waitFor(master, *emu, expected);
      EXPECT_EQ(diff, "") << "screen " << i << ", as a diff";
      ok = diff.empty();
      if (ok && i % 10 == 9) {
        // A resize repaints everything: from a blank terminal it must give the same.
        emu = std::make_unique<Emulator>();
        kill(child, SIGWINCH);
        const std::string full = waitFor(master, *emu, expected);
        EXPECT_EQ(full, "") << "screen " << i << ", redrawn in full";
        ok = full.empty();
      }
      if (ok) {
        ASSERT_EQ(write(master, "x", 1), 1);
      }
    }
    if (!ok) kill(child, SIGKILL);
    int status = 0;
    // The child's last output must be read for it to end.
    for (char bytes[4096]; read(master, bytes, sizeof bytes) > 0;) {
    }
    waitpid(child, &status, 0);
    close(master);
    if (ok) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

}  // namespace
}  // namespace tmsim
