// The browser page as the terminal: cells go to the page's grid, keys come from
// its keyboard events. Only the web program entry makes one; it compiles with
// Emscripten alone.
#pragma once

#include <array>
#include <cstdint>

#include "console/backend.h"
#include "console/screen.h"

namespace tmsim {

class WebTerminal : public Backend {
 public:
  void present(const Screen& screen) override;
  void poll(KeyQueue& keys) override;
  // Sleeps until the page has a key; the browser runs meanwhile.
  void wait(KeyQueue& keys) override;

  // After the program's end: the last screen stays, the page says so and
  // offers a new start; returns when the user takes it.
  void waitForRestart();

  // What the page asks for between keys (it sends PAGE_REQUEST among them):
  // `handler` runs inside the next wait, which then goes on waiting. A plain
  // function: Asyncify leaves std::function's call uninstrumented, and the
  // handler waits for keys.
  using RequestHandler = void (*)(WebTerminal&);
  void onRequest(RequestHandler handler) { handler_ = handler; }
  // The screen shown last, for a handler that draws its own and gives it back.
  const Screen& shown() const { return shown_; }

 private:
  RequestHandler handler_ = nullptr;
  bool requested_ = false;
  Screen shown_;
  // One cell for the page: code point << 8 | background << 4 | foreground.
  std::array<uint32_t, SCREEN_COLS * SCREEN_ROWS> cells_{};
};

}  // namespace tmsim
