/*
 * Seeds the generator with the system clock's nanoseconds, so the seed follows the start time.
 */
#include "console/random.h"

#include <chrono>

namespace tmsim {

Random Random::fromTimeOfDay() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return Random(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

}  // namespace tmsim
