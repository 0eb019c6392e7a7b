// L, N, S and Z: load, new, save and random program, each confirmed on the
// prompt line (row 10 from column 57).
#include "display/views.h"
#include "editor/editor.h"
#include "machine/program_file.h"

namespace tmsim {
namespace {

// Each command asks a J/N question on one shared prompt line, touches the store or a file only
// after J, and redraws the views its change affects. loadCommand and saveCommand hand their result
// to reportOnPromptLine, which leaves a failure text standing and records that in
// state.failureShown. askYesNo reads that flag at the next command, so the old text is cleared
// before a new question is written over it.
constexpr int PROMPT_COL = HELP_PANEL_COL;
constexpr int PROMPT_ROW = 10;

void clearPromptLine(Console& console) {
  console.moveTo(PROMPT_COL, PROMPT_ROW);
  console.clearToEndOfLine();
}

void askFileName(Console& console, EditorState& state) {
  clearPromptLine(console);
  console.writeText("Dateiname: ");
  state.fileName = console.readLine();
}

// A failure stays on the prompt line until a later command clears it.
void reportOnPromptLine(Console& console, EditorState& state, bool failed, std::string_view message) {
  clearPromptLine(console);
  if (failed) console.writeText(message);
  state.failureShown = failed;
}

}  // namespace

// Returns 'J' or 'N'. Lower-case answers count too, other keys are swallowed, and the answer also
// stays in state.lastKey.
uint8_t askYesNo(Console& console, EditorState& state, std::string_view question) {
  console.moveTo(PROMPT_COL, PROMPT_ROW);
  if (state.failureShown) console.clearToEndOfLine();
  state.failureShown = false;
  console.writeText(question);
  do {
    state.lastKey = upcase(console.readKey());
  } while (state.lastKey != 'J' && state.lastKey != 'N');
  return state.lastKey;
}

void loadCommand(EditorContext& ctx, EditorState& state) {
  bool failed = false;
  if (askYesNo(ctx.console, state, "Wirklich laden?") == 'J') {
    askFileName(ctx.console, state);
    if (!state.fileName.empty()) {
      const LoadResult result = loadProgram(ctx.store, state.fileName);
      failed = result != LoadResult::Loaded;
      // The head moves for a load that failed after opening the file as well; only NotOpened
      // leaves it where it was.
      if (result != LoadResult::NotOpened) moveHeadToStart(ctx.store, state);
    }
  }
  reportOnPromptLine(ctx.console, state, failed, "Laden fehlgeschlagen");
  drawTapeView(ctx.console, ctx.store, state);
  drawTableView(ctx.console, ctx.store, state);
}

void newCommand(EditorContext& ctx, EditorState& state) {
  if (askYesNo(ctx.console, state, "Wirklich Neues Prgm?") == 'J') {
    resetMachine(ctx.store);
    moveHeadToStart(ctx.store, state);
  }
  clearPromptLine(ctx.console);
  drawTapeView(ctx.console, ctx.store, state);
  drawTableView(ctx.console, ctx.store, state);
}

void saveCommand(EditorContext& ctx, EditorState& state) {
  bool failed = false;
  if (askYesNo(ctx.console, state, "Wirklich speichern?") == 'J') {
    askFileName(ctx.console, state);
    // An empty file name cancels: nothing is written and failed stays false, so no message
    // appears.
    if (!state.fileName.empty()) failed = !saveProgram(ctx.store, state.fileName);
  }
  reportOnPromptLine(ctx.console, state, failed, "Speichern fehlgeschlagen");
}

void randomCommand(EditorContext& ctx, EditorState& state) {
  if (askYesNo(ctx.console, state, "Wirklich Zufall?") != 'J') return;
  ctx.console.moveTo(PROMPT_COL, PROMPT_ROW);
  ctx.console.writeText("Wieviel Zust\x84nde: ");
  state.randomStateCount = ctx.console.readInt();
  makeRandomProgram(ctx.store, ctx.random, state.randomStateCount);
  drawTableView(ctx.console, ctx.store, state);
}

// States from n on are left cleared, as are the columns of unused alphabet slots. With n = 3,
// states 0 to 2 get entries; with n = 0 the whole table ends up empty.
void makeRandomProgram(MachineStore& store, Random& random, int n) {
  constexpr uint8_t MOVES[3] = {MOVE_NONE, MOVE_LEFT, MOVE_RIGHT};
  for (int q = 0; q < STATE_COUNT; ++q) {
    for (int s = 0; s < SYMBOL_COUNT; ++s) {
      TableEntry& e = store.entry(s, q);
      clearEntry(e);
      if (store.Alphabet[s] == NO_SYMBOL || q >= n) continue;
      int drawn = 0;
      // Draws again until the slot holds a symbol. The loop can end because the check above has
      // found one in slot s.
      do {
        drawn = random.random(SYMBOL_COUNT);
      } while (store.Alphabet[drawn] == NO_SYMBOL);
      e.Write = store.Alphabet[drawn];
      e.Next = static_cast<uint8_t>(random.random(n));
      e.Move = MOVES[random.random(3)];
    }
  }
}

}  // namespace tmsim
