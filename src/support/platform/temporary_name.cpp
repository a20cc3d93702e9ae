/*
 * Mixes the process id, a steady clock reading and a counter into 64 bits, then takes eight
 * base-36 digits from them.
 */
#include "support/platform/temporary_name.h"

#include <atomic>
#include <chrono>

namespace vmfv::internal {

std::string randomNameSuffix(uint64_t processId) {
  static std::atomic<uint64_t> counter{0};
  uint64_t x = processId << 32;
  x ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Calls that read the same clock value still differ here, since fetch_add gives each its own
  // count.
  x += 0x9E3779B97F4A7C15u * (counter.fetch_add(1) + 1);
  // splitmix64's finaliser: every input bit reaches every output bit.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(8, 'x');
  for (char& c : suffix) {
    c = kAlphabet[x % 36];
    x /= 36;
  }
  return suffix;
}

}  // namespace vmfv::internal
