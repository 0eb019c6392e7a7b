// What must hold after every pass of the command loop, whatever keys came:
// shared by the soak test, the key-stream fuzz target and its regressions.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor.h"
#include "machine/store.h"

namespace tmsim::test {

// Empty when the command loop's invariants hold, else what is wrong.
std::string editorStateFaults(const EditorState& s);
// Empty when the rules that tie alphabet, table and tape hold.
std::string storeFaults(const MachineStore& store);

// Feeds `bytes` as key codes (a '/' becomes '.', so no name leaves the working
// directory) through the command loop on a headless console, then Esc and
// Enter to end a fast run, restarting the loop when it ends, and checks the
// invariants after every pass. Empty when they held.
std::string checkKeyStream(std::string_view bytes);

}  // namespace tmsim::test
