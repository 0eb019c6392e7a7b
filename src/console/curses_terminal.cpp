#include "console/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "console/keys.h"

namespace tmsim {
namespace {

// What the emergency restore needs, prepared while it is still safe to prepare it.
struct Saved {
  termios tty{};
  bool haveTty = false;
  char exitSequence[256] = {};
  size_t exitLength = 0;
  volatile sig_atomic_t active = 0;
};
Saved saved;

void setHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// SIGWINCH lands here, so that a wait for keys wakes up at once on a resize.
int resizePipe[2] = {-1, -1};

void onResizeSignal(int) {
  const int saved_errno = errno;
  const char byte = 1;
  ssize_t ignored = write(resizePipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

void installResizeSignal() {
  if (pipe2(resizePipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  setHandler(SIGWINCH, onResizeSignal, SA_RESTART);
}

// True when a resize was signalled since the last look.
bool takeResizeSignal() {
  char bytes[64];
  bool any = false;
  while (resizePipe[0] >= 0 && read(resizePipe[0], bytes, sizeof bytes) > 0) any = true;
  return any;
}

void appendCapability(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  const size_t n = std::strlen(cap);
  if (saved.exitLength + n >= sizeof saved.exitSequence) return;
  std::memcpy(saved.exitSequence + saved.exitLength, cap, n);
  saved.exitLength += n;
}

void onFatalSignal(int sig) {
  restoreTerminalInEmergency();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void installSignalHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    setHandler(sig, onFatalSignal, SA_RESETHAND);
  }
}

void chooseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Translates what ncurses read into PC key codes.
void translateKey(int kind, wint_t ch, KeyQueue& keys) {
  if (kind == KEY_CODE_YES) {
    switch (ch) {
      case KEY_UP: keys.pushExtended(SCAN_UP); return;
      case KEY_DOWN: keys.pushExtended(SCAN_DOWN); return;
      case KEY_LEFT: keys.pushExtended(SCAN_LEFT); return;
      case KEY_RIGHT: keys.pushExtended(SCAN_RIGHT); return;
      case KEY_PPAGE: keys.pushExtended(SCAN_PGUP); return;
      case KEY_NPAGE: keys.pushExtended(SCAN_PGDN); return;
      case KEY_HOME: keys.pushExtended(SCAN_HOME); return;
      case KEY_END: keys.pushExtended(SCAN_END); return;
      case KEY_IC: keys.pushExtended(SCAN_INS); return;
      case KEY_DC: keys.pushExtended(SCAN_DEL); return;
      case KEY_BTAB: keys.pushExtended(15); return;
      case KEY_BACKSPACE: keys.push(CODE_BACKSPACE); return;
      case KEY_ENTER: keys.push(CODE_ENTER); return;
      default:
        if (ch >= KEY_F(1) && ch <= KEY_F(10)) keys.pushExtended(static_cast<uint8_t>(SCAN_F1 + (ch - KEY_F(1))));
        if (ch == KEY_F(11) || ch == KEY_F(12)) keys.pushExtended(static_cast<uint8_t>(133 + (ch - KEY_F(11))));
        return;
    }
  }
  if (ch == 0) return;  // a NUL would read as the start of an extended key
  if (ch == '\n') ch = CODE_ENTER;
  if (ch == 127) ch = CODE_BACKSPACE;
  if (auto code = unicodeToCp437(static_cast<char32_t>(ch))) keys.push(*code);
}

}  // namespace

void restoreTerminalInEmergency() {
  if (!saved.active) return;
  saved.active = 0;
  if (saved.exitLength > 0) {
    ssize_t ignored = write(STDOUT_FILENO, saved.exitSequence, saved.exitLength);
    (void)ignored;
  }
  if (saved.haveTty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.tty);
}

struct CursesTerminal::Impl {
  SCREEN* term = nullptr;
  WINDOW* input = nullptr;  // keys are read here, so reading never repaints stdscr
  Screen last;              // the screen as the program last presented it
  Screen drawn;             // what stdscr holds, to send only changed cells
  bool drawnValid = false;
  bool tooSmall = false;
  short pairs[16][8] = {};
  short nextPair = 1;

  short pairFor(uint8_t fg, uint8_t bg) {
    if (!has_colors()) return 0;
    short& p = pairs[fg & 15][bg & 7];
    if (p == 0 && nextPair < COLOR_PAIRS) {
      const short cfg = (fg >= 8 && COLORS >= 16) ? short(PC_TO_CURSES[fg & 7] + 8) : PC_TO_CURSES[fg & 7];
      init_pair(nextPair, cfg, PC_TO_CURSES[bg & 7]);
      p = nextPair++;
    }
    return p;
  }

  void putCell(int row, int col, const Cell& cell) {
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), 0};
    attr_t attrs = A_NORMAL;
    if (cell.fg >= 8 && COLORS < 16) attrs |= A_BOLD;
    if (!has_colors() && cell.bg != COLOR_BLACK) attrs |= A_REVERSE;
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pairFor(cell.fg, cell.bg), nullptr);
    mvwadd_wch(stdscr, row, col, &cc);  // ERR in the bottom-right cell is no failure
  }

  void update() {
    if (doupdate() == ERR) throw ConsoleError(ERROR_CONSOLE_WRITE, "Ausgabe auf das Terminal fehlgeschlagen");
  }

  void showTooSmall() {
    werase(stdscr);
    char size[64];
    std::snprintf(size, sizeof size, "jetzt %d x %d Zeichen.", COLS, LINES);
    const char* message[] = {"Das Fenster ist zu klein:", "tmsim braucht 80 x 25,", size,
                           "Bitte vergr\xC3\xB6\xC3\x9F" "ern."};
    for (int i = 0; i < 4 && i < LINES; ++i) mvwaddnstr(stdscr, i, 0, message[i], COLS > 0 ? COLS : 0);
    wnoutrefresh(stdscr);
    update();
  }

  void draw() {
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
      for (int c = 1; c <= SCREEN_COLS; ++c) {
        const Cell& cell = last.at(c, r);
        if (!drawnValid || !(cell == drawn.at(c, r))) putCell(r - 1, c - 1, cell);
      }
    }
    drawn = last;
    drawnValid = true;
    wmove(stdscr, last.row() - 1, last.col() - 1);
    wnoutrefresh(stdscr);
    update();
  }

  void resizeFromTerminal() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    onResize();
  }

  void onResize() {
    tooSmall = COLS < SCREEN_COLS || LINES < SCREEN_ROWS;
    drawnValid = false;
    if (tooSmall) {
      showTooSmall();
    } else {
      werase(stdscr);
      clearok(curscr, TRUE);
      draw();
    }
  }

  // One key from ncurses; false when none came.
  bool read(KeyQueue& keys) {
    wint_t ch = 0;
    const int kind = wget_wch(input, &ch);
    if (kind == ERR) return false;
    // Only when the resize pipe could not be made does ncurses watch SIGWINCH itself.
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      onResize();
      return true;
    }
    // While the window is too small nobody can see what a key would do.
    if (!tooSmall) translateKey(kind, ch, keys);
    return true;
  }
};

CursesTerminal::CursesTerminal() : impl_(std::make_unique<Impl>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ConsoleError(ERROR_CONSOLE_READ, "tmsim braucht ein Terminal");
  }
  chooseUtf8Locale();
  saved.haveTty = tcgetattr(STDIN_FILENO, &saved.tty) == 0;
  installSignalHandlers();  // before ncurses, which then leaves them alone
  installResizeSignal();
  set_escdelay(25);
  impl_->term = newterm(nullptr, stdout, stdin);
  if (impl_->term == nullptr) throw ConsoleError(ERROR_CONSOLE_WRITE, "Terminal nicht nutzbar (TERM pr\xC3\xBC" "fen)");
  saved.exitLength = 0;
  for (const char* cap : {"rmcup", "rmkx", "sgr0", "cnorm"}) appendCapability(cap);
  saved.active = 1;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  if (has_colors()) start_color();
  curs_set(1);
  impl_->input = newwin(1, 1, 0, 0);
  keypad(impl_->input, TRUE);
  wrefresh(impl_->input);  // its first, pending repaint now rather than during a read
  impl_->onResize();
}

CursesTerminal::~CursesTerminal() { close(nullptr); }

void CursesTerminal::close(const Screen* lastScreen) {
  if (impl_->term == nullptr) return;
  endwin();
  saved.active = 0;
  if (saved.haveTty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.tty);
  delscreen(impl_->term);
  impl_->term = nullptr;
  if (lastScreen != nullptr) {
    std::string text = lastScreen->text();
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      size_t trimmed = text.find_last_not_of(' ', end - 1);
      out.append(text, start, trimmed == std::string::npos || trimmed < start ? 0 : trimmed + 1 - start);
      out += '\n';
      start = end + 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
}

void CursesTerminal::present(const Screen& screen) {
  impl_->last = screen;
  if (!impl_->tooSmall) impl_->draw();
}

void CursesTerminal::poll(KeyQueue& keys) {
  if (takeResizeSignal()) impl_->resizeFromTerminal();
  wtimeout(impl_->input, 0);
  while (impl_->read(keys)) {
  }
}

void CursesTerminal::wait(KeyQueue& keys) {
  int idle = 0;
  for (;;) {
    poll(keys);
    if (!keys.empty()) return;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {resizePipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw ConsoleError(ERROR_CONSOLE_READ, "Lesen von der Tastatur fehlgeschlagen");
    }
    const bool gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    // Readable yet nothing to read, again and again: the input is at its end.
    const bool stuck = (fds[0].revents & POLLIN) != 0 && ++idle > 1000;
    if (gone || stuck) throw ConsoleError(ERROR_CONSOLE_READ, "Lesen von der Tastatur fehlgeschlagen");
  }
}

}  // namespace tmsim
