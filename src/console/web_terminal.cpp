#include "console/web_terminal.h"

#include <emscripten.h>

#include "console/cp437.h"
#include "console/keys.h"

// The page's side of these calls is Module.page, set up by web/program.js.

EM_JS(void, tmsim_page_paint, (const uint32_t* cells, int count, int col, int row),
      { Module.page.paint(HEAPU32.subarray(cells >> 2, (cells >> 2) + count), col, row); });

// The next key the page has queued, or -1.
EM_JS(int, tmsim_page_take_key, (), { return Module.page.takeKey(); });

EM_ASYNC_JS(void, tmsim_page_key_ready, (), { await Module.page.keyReady(); });

EM_ASYNC_JS(void, tmsim_page_yield, (), { await Module.page.yieldToBrowser(); });

EM_ASYNC_JS(void, tmsim_page_ended, (), { await Module.page.ended(); });

namespace tmsim {
namespace {

// Marks a key the page sends as 0 + scan code; below it, a Unicode character.
constexpr int PAGE_EXTENDED = 0x1000000;
// Not a key: the page asks for what onRequest() was given.
constexpr int PAGE_REQUEST = 0x2000000;

void translateKey(int key, KeyQueue& keys) {
  if (key >= PAGE_EXTENDED) {
    keys.pushExtended(static_cast<uint8_t>(key - PAGE_EXTENDED));
    return;
  }
  if (key == 0) return;  // a NUL would read as the start of an extended key
  if (auto code = unicodeToCp437(static_cast<char32_t>(key))) keys.push(*code);
}

}  // namespace

void WebTerminal::present(const Screen& screen) {
  shown_ = screen;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLS; ++c) {
      const Cell& cell = screen.at(c, r);
      cells_[(r - 1) * SCREEN_COLS + (c - 1)] =
          static_cast<uint32_t>(cp437ToUnicode(cell.ch)) << 8 | (cell.bg & 7) << 4 | (cell.fg & 15);
    }
  }
  tmsim_page_paint(cells_.data(), static_cast<int>(cells_.size()), screen.col(), screen.row());
  // A screen is presented when the program is about to wait or a frame of the
  // fast run is due: either way the page should get to draw it and to take keys.
  tmsim_page_yield();
}

void WebTerminal::poll(KeyQueue& keys) {
  for (int key = tmsim_page_take_key(); key >= 0; key = tmsim_page_take_key()) {
    if (key == PAGE_REQUEST) {
      requested_ = true;
    } else {
      translateKey(key, keys);
    }
  }
}

void WebTerminal::wait(KeyQueue& keys) {
  for (;;) {
    poll(keys);
    if (!keys.empty()) return;
    if (requested_) {
      requested_ = false;
      if (handler_ != nullptr) handler_(*this);
      continue;
    }
    tmsim_page_key_ready();
  }
}

void WebTerminal::waitForRestart() { tmsim_page_ended(); }

}  // namespace tmsim
