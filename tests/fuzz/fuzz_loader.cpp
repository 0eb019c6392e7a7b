// libFuzzer: arbitrary bytes through the program file reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/loader_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault =
      tmsim::test::checkLoaderRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "loader property broken: %s\n", fault.c_str());
    // libFuzzer records a failing input when the process crashes, so a broken property has to
    // abort; the message goes out first.
    std::abort();
  }
  return 0;
}
