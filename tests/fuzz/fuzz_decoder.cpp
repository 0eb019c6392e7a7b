// libFuzzer: arbitrary bytes from a terminal through the key decoder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/decoder_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = tmsim::test::checkKeyDecoder(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "key decoder property broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
