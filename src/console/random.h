// The pseudo-random generator: seeded once, then random(m) in 0..m-1.
#pragma once

#include <cstdint>
#include <random>

namespace tmsim {

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  // Seeded from the time of day, as the program does once at start.
  static Random fromTimeOfDay();

  // 0..m-1; 0 for m <= 0.
  int random(int m) {
    if (m <= 0) return 0;
    return static_cast<int>(std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(m - 1))(engine_));
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace tmsim
