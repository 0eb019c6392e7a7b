// What must hold for any bytes given to an importer: no fault; a refusal with
// a message, or a store that keeps the editor's rules and survives an export
// to the same format and an import again.
#pragma once

#include <string>
#include <string_view>

#include "formats/formats.h"

namespace tmsim::test {

// Empty when the property holds, else what broke.
std::string checkImport(formats::Format format, std::string_view bytes);

}  // namespace tmsim::test
