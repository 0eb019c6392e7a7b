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
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
  char sizeBack[32] = {};  // the request for the window size at start, once one was honoured
  size_t sizeBackLength = 0;
  volatile sig_atomic_t active = 0;
};
Saved saved;

void setHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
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

// Straight to the terminal, past ncurses (whose output is flushed by then).
void writeRaw(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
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

// Long enough for an arrow key whose bytes arrive apart over a slow remote link,
// short enough that Esc still stops a fast run at once (ncurses waits this long
// after an Esc for the rest of a sequence).
constexpr int DEFAULT_ESCAPE_DELAY_MS = 100;

// ESCDELAY as ncurses documents it, in milliseconds, when set.
int escapeDelay() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr) return DEFAULT_ESCAPE_DELAY_MS;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || ms < 0 || ms > 10000) {
    throw ConsoleError(ERROR_BAD_ESCDELAY, "ESCDELAY muss 0 bis 10000 (ms) sein");
  }
  return static_cast<int>(ms);
}

// Refuses, before anything is written, a terminal that ncurses does not know
// or that cannot put the cursor anywhere (TERM=dumb): the screen would stay blank.
void checkTerminalType() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    throw ConsoleError(ERROR_CONSOLE_WRITE, "Terminal nicht nutzbar (TERM prüfen)");
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    const char* name = std::getenv("TERM");
    char message[128];
    std::snprintf(message, sizeof message, "Terminal ohne Cursorsteuerung (TERM=%.40s)", name != nullptr ? name : "");
    throw ConsoleError(ERROR_CONSOLE_WRITE, message);
  }
}

constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A key as the PC delivers it: one code, or an extended key's second code.
struct PcKey {
  bool extended = false;
  uint8_t code = 0;
};

// The keys ncurses names, and what the PC gives for them.
struct CursesKey {
  int curses;
  PcKey pc;
};
const CursesKey CURSES_KEYS[] = {
    {KEY_UP, {true, SCAN_UP}},          {KEY_DOWN, {true, SCAN_DOWN}},
    {KEY_LEFT, {true, SCAN_LEFT}},      {KEY_RIGHT, {true, SCAN_RIGHT}},
    {KEY_PPAGE, {true, SCAN_PGUP}},     {KEY_NPAGE, {true, SCAN_PGDN}},
    {KEY_HOME, {true, SCAN_HOME}},      {KEY_END, {true, SCAN_END}},
    {KEY_IC, {true, SCAN_INS}},         {KEY_DC, {true, SCAN_DEL}},
    {KEY_BTAB, {true, SCAN_SHIFT_TAB}}, {KEY_F(11), {true, SCAN_F11}},
    {KEY_F(12), {true, SCAN_F12}},      {KEY_BACKSPACE, {false, CODE_BACKSPACE}},
    {KEY_ENTER, {false, CODE_ENTER}},
};

// Translates what ncurses read into a PC key; false for keys the PC has no code for.
bool toPcKey(int kind, wint_t ch, PcKey& key) {
  if (kind == KEY_CODE_YES) {
    for (const CursesKey& k : CURSES_KEYS) {
      if (k.curses == static_cast<int>(ch)) {
        key = k.pc;
        return true;
      }
    }
    if (ch >= KEY_F(1) && ch <= KEY_F(10)) {
      key = {true, static_cast<uint8_t>(SCAN_F1 + (ch - KEY_F(1)))};
      return true;
    }
    return false;
  }
  if (ch == 0) return false;  // a NUL would read as the start of an extended key
  if (ch == '\n') ch = CODE_ENTER;
  if (ch == 127) ch = CODE_BACKSPACE;
  const auto code = unicodeToCp437(static_cast<char32_t>(ch));
  if (code) key = {false, *code};
  return code.has_value();
}

void push(const PcKey& key, KeyQueue& keys) {
  if (key.extended) {
    keys.pushExtended(key.code);
  } else {
    keys.push(key.code);
  }
}

// Esc and then a key within the escape delay is how terminals send Alt with
// that key; the PC gives an extended key for it (or nothing), never an Esc.
bool withAlt(const PcKey& key, PcKey& alt) {
  if (!key.extended && key.code == CODE_SPACE) {
    alt = key;  // Alt+Space is a space on the PC
    return true;
  }
  alt = {true, altScanCode(key.extended, key.code)};
  return alt.code != 0;
}

}  // namespace

void restoreTerminalInEmergency() {
  if (!saved.active) return;
  saved.active = 0;
  writeRaw(saved.exitSequence, saved.exitLength);
  writeRaw(saved.sizeBack, saved.sizeBackLength);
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
  bool asking = false;  // the size request is unanswered
  int askedRows = 0, askedCols = 0;
  std::chrono::steady_clock::time_point askedAt;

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

  // Too small a window at start: the xterm request to become 80x25, once. Many
  // terminals honour it (a resize follows at once); tmux and others ignore it.
  void askForFullSize() {
    askedRows = LINES;
    askedCols = COLS;
    askedAt = std::chrono::steady_clock::now();
    asking = true;
    const char request[] = "\x1b[8;25;80t";
    writeRaw(request, sizeof request - 1);
  }

  // A resize soon after the request, to exactly 80x25, is its answer: the old
  // size is then given back at exit.
  void answerToAsk() {
    if (!asking) return;
    asking = false;
    const bool soon = std::chrono::steady_clock::now() - askedAt < std::chrono::seconds(2);
    if (!soon || COLS != SCREEN_COLS || LINES != SCREEN_ROWS) return;
    const int n = std::snprintf(saved.sizeBack, sizeof saved.sizeBack, "\x1b[8;%d;%dt", askedRows, askedCols);
    saved.sizeBackLength = n > 0 ? static_cast<size_t>(n) : 0;
  }

  void showTooSmall() {
    werase(stdscr);
    char size[64];
    std::snprintf(size, sizeof size, "jetzt %d x %d Zeichen.", COLS, LINES);
    // Keys are dropped now, Esc too: say how to get on, and how to get out.
    const char* message[] = {"Das Fenster ist zu klein:", "tmsim braucht 80 x 25,", size, "Bitte vergrößern.",
                             "Strg+C beendet ohne zu speichern."};
    for (int i = 0; i < 5 && i < LINES; ++i) mvwaddnstr(stdscr, i, 0, message[i], COLS > 0 ? COLS : 0);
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
    answerToAsk();
    drawnValid = false;
    if (tooSmall) {
      showTooSmall();
    } else {
      werase(stdscr);
      clearok(curscr, TRUE);
      draw();
    }
  }

  // The next thing ncurses has without waiting; false when nothing came. A
  // resize is handled here and comes back as an unknown key.
  bool next(PcKey& key, bool& known) {
    wint_t ch = 0;
    const int kind = wget_wch(input, &ch);
    if (kind == ERR) return false;
    // Only when the resize pipe could not be made does ncurses watch SIGWINCH itself.
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      onResize();
      known = false;
      return true;
    }
    known = toPcKey(kind, ch, key);
    return true;
  }

  void deliver(const PcKey& key, KeyQueue& keys) {
    // While the window is too small nobody can see what a key would do.
    if (!tooSmall) push(key, keys);
  }

  // After Esc [ or Esc O: false when nothing follows (it was Alt with that
  // key); otherwise the rest of a sequence ncurses does not know is passed over
  // whole rather than read as Alt and characters.
  bool skipSequence(uint8_t introducer) {
    PcKey key;
    bool known = false;
    if (!next(key, known)) return false;
    while (known && !key.extended && introducer == '[' && (key.code < 0x40 || key.code > 0x7E)) {
      if (!next(key, known)) break;
    }
    return true;
  }

  // One key from ncurses; false when none came.
  bool read(KeyQueue& keys) {
    PcKey key;
    bool known = false;
    if (!next(key, known)) return false;
    // ncurses has waited the escape delay after an Esc; whatever came within it
    // is waiting now, and nothing is when the Esc came alone.
    while (known && !key.extended && key.code == CODE_ESC) {
      PcKey after;
      bool afterKnown = false;
      if (!next(after, afterKnown)) break;
      if (!afterKnown) return true;
      if (!after.extended && after.code == CODE_ESC) {  // two quick Escs are two Escs
        deliver(key, keys);
        key = after;
        continue;
      }
      const bool introducer = !after.extended && (after.code == '[' || after.code == 'O');
      if (introducer && skipSequence(after.code)) return true;
      known = withAlt(after, key);
    }
    if (known) deliver(key, keys);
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
  const int delay = escapeDelay();
  checkTerminalType();
  impl_->term = newterm(nullptr, stdout, stdin);
  if (impl_->term == nullptr) throw ConsoleError(ERROR_CONSOLE_WRITE, "Terminal nicht nutzbar (TERM prüfen)");
  set_escdelay(delay);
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
  if (impl_->tooSmall) impl_->askForFullSize();
}

CursesTerminal::~CursesTerminal() { close(nullptr); }

void CursesTerminal::close(const Screen* lastScreen) {
  if (impl_->term == nullptr) return;
  // Still the size the terminal took on request: back to the one it had.
  const bool sizeBack = saved.sizeBackLength > 0 && COLS == SCREEN_COLS && LINES == SCREEN_ROWS;
  endwin();
  saved.active = 0;
  if (saved.haveTty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.tty);
  delscreen(impl_->term);
  impl_->term = nullptr;
  if (sizeBack) writeRaw(saved.sizeBack, saved.sizeBackLength);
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
