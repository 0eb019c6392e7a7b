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
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "console/shown_text.h"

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

// SIGWINCH lands here, so that a wait for keys wakes up at once on a resize
// (without the pipe, the signal still ends the wait).
int resizePipe[2] = {-1, -1};
volatile sig_atomic_t resized = 0;

void onResizeSignal(int) {
  const int saved_errno = errno;
  resized = 1;
  const char byte = 1;
  if (resizePipe[1] >= 0) {
    ssize_t ignored = write(resizePipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void installResizeSignal() {
  if (pipe2(resizePipe, O_NONBLOCK | O_CLOEXEC) != 0) resizePipe[0] = resizePipe[1] = -1;
  setHandler(SIGWINCH, onResizeSignal, SA_RESTART);
}

// True when a resize was signalled since the last look.
bool takeResizeSignal() {
  char bytes[64];
  while (resizePipe[0] >= 0 && read(resizePipe[0], bytes, sizeof bytes) > 0) {
  }
  const bool any = resized != 0;
  resized = 0;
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
void writeRaw(const char* bytes, size_t length, int fd = STDOUT_FILENO) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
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
// short enough that Esc still stops a fast run at once (the decoder waits this
// long after an Esc for the rest of a sequence).
constexpr int DEFAULT_ESCAPE_DELAY_MS = 100;

// ESCDELAY as ncurses documents it, in milliseconds, when set; read as the
// command line's options read their numbers.
int escapeDelay() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr) return DEFAULT_ESCAPE_DELAY_MS;
  const auto ms = parseCount(text, 10000);
  if (!ms) {
    throw ConsoleError(ERROR_BAD_SETTING,
                       "ESCDELAY: \"" + shownText(text) + "\" ist keine Wartezeit von 0 bis 10000 (ms)");
  }
  return static_cast<int>(*ms);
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
    const std::string shown = shownText(std::string_view(name != nullptr ? name : "").substr(0, 40));
    throw ConsoleError(ERROR_CONSOLE_WRITE, "Terminal ohne Cursorsteuerung (TERM=" + shown + ")");
  }
}

constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The terminal's own names for its keys, for the decoder to know them too.
void addTerminfoKeys(KeyDecoder& decoder) {
  for (const TerminfoKey& k : terminfoKeys()) {
    const char* bytes = tigetstr(const_cast<char*>(k.capability));
    if (bytes != nullptr && bytes != reinterpret_cast<char*>(-1)) decoder.addSequence(bytes, k.key);
  }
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
  Screen last;   // the screen as the program last presented it
  Screen drawn;  // what stdscr holds, to send only changed cells
  bool drawnValid = false;
  bool tooSmall = false;
  short pairs[16][8] = {};
  short nextPair = 1;
  bool asking = false;  // the size request is unanswered
  bool outputLost = false;
  int askedRows = 0, askedCols = 0;
  std::chrono::steady_clock::time_point askedAt;
  KeyDecoder decoder{std::chrono::milliseconds(DEFAULT_ESCAPE_DELAY_MS)};
  std::vector<PcKey> decoded;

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

  // ncurses passes over a write to the terminal that fails (doupdate still
  // says OK), so the error its write left behind is what tells.
  static bool lostBy(int error) {
    return error == EIO || error == EPIPE || error == ENOSPC || error == EBADF || error == ENXIO || error == ENODEV ||
           error == EFBIG || error == EDQUOT;
  }

  void update() {
    errno = 0;
    outputLost = doupdate() == ERR || lostBy(errno);
    if (outputLost) throw ConsoleError(ERROR_CONSOLE_WRITE, "Ausgabe auf das Terminal fehlgeschlagen");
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

  void deliver(KeyQueue& keys) {
    // While the window is too small nobody can see what a key would do.
    for (const PcKey& key : decoded) {
      if (tooSmall) break;
      if (key.extended) {
        keys.pushExtended(key.code);
      } else {
        keys.push(key.code);
      }
    }
    decoded.clear();
  }

  // Takes what the keyboard has sent, without waiting; the bytes go to the
  // decoder, which also completes what waited the escape delay by now.
  void read(KeyQueue& keys) {
    for (;;) {
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&fd, 1, 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) throw ConsoleError(ERROR_CONSOLE_READ, "Lesen von der Tastatur fehlgeschlagen");
      if (ready == 0) break;
      char bytes[256];
      const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // The end of the input, or a terminal that went away.
      if (n <= 0) throw ConsoleError(ERROR_CONSOLE_READ, "Lesen von der Tastatur fehlgeschlagen");
      decoder.feed({bytes, static_cast<size_t>(n)}, KeyDecoder::Clock::now(), decoded);
      if (static_cast<size_t>(n) < sizeof bytes) break;
    }
    decoder.flush(KeyDecoder::Clock::now(), decoded);
    deliver(keys);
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
  impl_->decoder = KeyDecoder(std::chrono::milliseconds(delay));
  addTerminfoKeys(impl_->decoder);
  // Every line drawn in full, even with keys waiting: ncurses would stop a
  // refresh part-way for them, and it never reads them here.
  typeahead(-1);
  saved.exitLength = 0;
  for (const char* cap : {"rmcup", "rmkx", "sgr0", "cnorm"}) appendCapability(cap);
  saved.active = 1;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  if (has_colors()) start_color();
  curs_set(1);
  keypad(stdscr, TRUE);  // the terminal in keypad mode, as programs expect; both forms are read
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
  // What endwin could not send where the output failed may still reach the
  // terminal by the error output, where that is the terminal too.
  if (impl_->outputLost && isatty(STDERR_FILENO)) writeRaw(saved.exitSequence, saved.exitLength, STDERR_FILENO);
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
  impl_->read(keys);
}

void CursesTerminal::wait(KeyQueue& keys) {
  for (;;) {
    poll(keys);
    if (!keys.empty()) return;
    // Bytes held for a sequence wait at most the escape delay.
    int timeout = -1;
    if (impl_->decoder.waiting()) {
      const auto left = impl_->decoder.deadline() - KeyDecoder::Clock::now();
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
      if (timeout < 0) timeout = 0;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {resizePipe[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
      throw ConsoleError(ERROR_CONSOLE_READ, "Lesen von der Tastatur fehlgeschlagen");
    }
  }
}

}  // namespace tmsim
