// What must hold for any bytes given to the loader: no fault, and a round trip
// through the writer that gives the same store back.
#pragma once

#include <string>
#include <string_view>

namespace tmsim::test {

// Empty when the property holds, else what broke.
std::string checkLoaderRoundTrip(std::string_view bytes);

}  // namespace tmsim::test
