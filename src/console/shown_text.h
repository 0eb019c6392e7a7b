// Text from outside (a name, a symbol, a file name, a line of a file or an
// argument) as a message may show it on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tmsim {

// Valid, printable UTF-8 stays; the C0 controls, DEL, the C1 controls
// (U+0080 to U+009F) and every byte of a broken sequence become \xNN, so that
// no terminal takes them as commands and no reader chokes on them. Text that
// went through it once comes out unchanged the second time.
std::string shownText(std::string_view text);

}  // namespace tmsim
