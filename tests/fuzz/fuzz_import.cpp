// libFuzzer: arbitrary bytes through one importer, the one TMSIM_FUZZ_FORMAT
// names (Rules, Yaml, Jff or Bb).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/import_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = tmsim::test::checkImport(tmsim::formats::Format::TMSIM_FUZZ_FORMAT,
                                                     std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "import property broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
