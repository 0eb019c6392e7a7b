// What the reader and the save of text files share: the page's hooks.
#pragma once

#include <string>

#include "console/textfile.h"

namespace tmsim {

const FileHooks& fileHooks();
// The name as the file system gets it; "" when the sandbox refuses it.
std::string mapped(const std::string& path);

}  // namespace tmsim
