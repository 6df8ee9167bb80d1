#include "bench/support/bodies.h"

#include <random>

#include "cipher/Unit_DESCrypt.h"
#include "quorvia_config.h"

namespace benchsupport {

std::string StoredBody(std::size_t bytes) {
  std::mt19937 rng(static_cast<unsigned>(bytes));
  std::string plain;
  while (plain.size() + 4 <= bytes) {
    if (rng() % 10 == 0) {
      plain += "<br>";
    } else {
      plain += static_cast<char>(0xB0 + rng() % 40);
      plain += static_cast<char>(0xA1 + rng() % 94);
    }
  }
  while (plain.size() < bytes) plain += 'x';
  return EncryptStr(plain, quorvia::config::kContentKey);
}

}  // namespace benchsupport
