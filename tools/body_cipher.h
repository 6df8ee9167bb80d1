#pragma once
// Enciphering of term bodies for the database build. It is the same DES in electronic codebook
// mode as the program's cipher unit, arranged for throughput (64-bit words, byte-indexed
// permutation tables, combined S-box and P tables), since the build enciphers every body while the
// program only ever deciphers one at a time.

#include <array>
#include <cstdint>
#include <string>

namespace glossary {

class BodyCipher {
 public:
  explicit BodyCipher(const std::string& keyText);
  // The code-page bytes padded with zero bytes to a multiple of 8, enciphered, as upper-case hex.
  std::string Encipher(const std::string& codePageText) const;
  std::uint64_t EncipherBlock(std::uint64_t block) const;

 private:
  std::array<std::uint64_t, 16> roundKeys_{};
};

}  // namespace glossary
