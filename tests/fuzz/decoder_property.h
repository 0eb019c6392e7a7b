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

// What the bytes inside a terminal string (OSC, DCS, APC, PM, SOS, chosen with
// its terminator by the first byte) hold never becomes a key: framed by two
// letters, in one read and in reads of a few bytes, only the letters arrive.
std::string checkStringsPassedOver(std::string_view bytes);

}  // namespace tmsim::test
