// libFuzzer: stores and limits from bytes through every engine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/engines_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = tmsim::test::checkEnginesAgree(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "engines differ: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
