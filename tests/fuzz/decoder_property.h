// What must hold for any bytes a terminal may send: the decoder neither faults
// nor depends on how the bytes were split into reads within the escape delay,
// gives only codes the program can take, and holds nothing once the delay has
// passed.
#pragma once

#include <string>
#include <string_view>

namespace tmsim::test {

// Empty when the property holds, else what broke.
std::string checkKeyDecoder(std::string_view bytes);

}  // namespace tmsim::test
