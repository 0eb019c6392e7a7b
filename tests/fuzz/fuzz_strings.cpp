// libFuzzer: the bytes of a terminal string, framed, through the key decoder: none is a key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/decoder_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault =
      tmsim::test::checkStringsPassedOver(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "terminal string typed keys: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
