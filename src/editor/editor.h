// The command loop and the commands bound to its keys.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/random.h"
#include "editor/editor_state.h"
#include "machine/store.h"

namespace tmsim {

// What every command works with besides the editor state.
struct EditorContext {
  Console& console;
  MachineStore& store;
  Random& random;
};

// Runs passes until Esc; returns with the last drawing on the screen.
void editorLoop(EditorContext& ctx);
// The program entry's part, the same in the terminal and in the page: a console
// on `backend`, the random generator seeded once from the time of day, and the
// command loop on `store` as the caller has it (empty, or loaded from a file).
// Shows the last screen and returns it, for a terminal that keeps it.
Screen runProgram(Backend& backend, MachineStore& store);
// The command loop's state while a pass waits for its key, else none: the
// page opens the run explorer only then, where R would start its run.
const EditorState* commandLoopWaiting();
// One pass: help panel, views, one key and its command. Returns false after Esc.
bool editorPass(EditorContext& ctx, EditorState& state);
void startEditor(EditorContext& ctx, EditorState& state);
// What a pass shows before it waits for its key: help panel and both views.
void drawEditorScreen(EditorContext& ctx, const EditorState& state);

// The help panel and the prompt line below it begin in this column.
inline constexpr int HELP_PANEL_COL = 57;
void drawHelpPanel(Console& console);
void moveHeadToStart(const MachineStore& store, EditorState& state);

// Enter: the entry under the cursor, or the alphabet symbol on the header line.
void editEntry(EditorContext& ctx, EditorState& state);
void editSymbol(EditorContext& ctx, EditorState& state);
// Tab: the tape editor.
void editTape(EditorContext& ctx, EditorState& state);
// L, N, S, Z.
void loadCommand(EditorContext& ctx, EditorState& state);
void newCommand(EditorContext& ctx, EditorState& state);
void saveCommand(EditorContext& ctx, EditorState& state);
void randomCommand(EditorContext& ctx, EditorState& state);
void makeRandomProgram(MachineStore& store, Random& random, int n);
uint8_t askYesNo(Console& console, EditorState& state, std::string_view question);

}  // namespace tmsim
