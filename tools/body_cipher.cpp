#include "tools/body_cipher.h"

#include "cipher/Unit_DESCrypt.h"

namespace glossary {
namespace {

using u64 = std::uint64_t;
using u32 = std::uint32_t;

constexpr int kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
                         62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
                         57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,
                         61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
constexpr int kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                         38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                         36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                         34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr int kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                        12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                        22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr int kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr int kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr int kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                          23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                          41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                          44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr int kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr std::uint8_t kSBox[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11,
     9, 5, 3, 8, 4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5,
     11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10,
     6, 9, 11, 5, 0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2,
     11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14,
     12, 11, 15, 1, 13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7,
     4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12,
     1, 10, 14, 9, 10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8,
     9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10,
     3, 9, 8, 6, 4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13,
     6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14,
     0, 11, 3, 8, 9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10,
     11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12,
     2, 15, 8, 6, 1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7,
     9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11,
     0, 14, 9, 2, 7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13,
     15, 12, 9, 0, 3, 5, 6, 11}};

// Bits are numbered from 1 at the most significant end of a word of `width` bits.
u64 Permute(u64 in, const int* table, int outBits, int inBits) {
  u64 out = 0;
  for (int i = 0; i < outBits; ++i)
    if ((in >> (inBits - table[i])) & 1) out |= u64{1} << (outBits - 1 - i);
  return out;
}

struct Tables {
  u64 ip[8][256];
  u64 fp[8][256];
  u64 e[4][256];
  u32 sp[8][64];
  Tables() {
    for (int b = 0; b < 8; ++b)
      for (int v = 0; v < 256; ++v) {
        const u64 placed = static_cast<u64>(v) << (56 - 8 * b);
        ip[b][v] = Permute(placed, kIP, 64, 64);
        fp[b][v] = Permute(placed, kFP, 64, 64);
      }
    for (int b = 0; b < 4; ++b)
      for (int v = 0; v < 256; ++v) e[b][v] = Permute(static_cast<u64>(v) << (24 - 8 * b), kE, 48, 32);
    for (int s = 0; s < 8; ++s)
      for (int x = 0; x < 64; ++x) {
        const int row = ((x >> 4) & 2) | (x & 1);
        const int col = (x >> 1) & 15;
        const u64 placed = static_cast<u64>(kSBox[s][row * 16 + col]) << (28 - 4 * s);
        sp[s][x] = static_cast<u32>(Permute(placed, kP, 32, 32));
      }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

u64 Lookup(const u64 (*table)[256], u64 x, int bytes) {
  u64 out = 0;
  for (int b = 0; b < bytes; ++b) out |= table[b][(x >> (8 * (bytes - 1 - b))) & 0xFF];
  return out;
}

}  // namespace

BodyCipher::BodyCipher(const std::string& keyText) {
  const DesBlock folded = FoldKey(keyText);
  u64 key = 0;
  for (auto byte : folded) key = (key << 8) | byte;
  const u64 cd = Permute(key, kPC1, 56, 64);
  u32 c = static_cast<u32>(cd >> 28), d = static_cast<u32>(cd & 0xFFFFFFF);
  for (int n = 0; n < 16; ++n) {
    for (int s = 0; s < kShifts[n]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
    }
    roundKeys_[static_cast<std::size_t>(n)] = Permute((static_cast<u64>(c) << 28) | d, kPC2, 48, 56);
  }
}

std::uint64_t BodyCipher::EncipherBlock(std::uint64_t block) const {
  const Tables& t = T();
  const u64 permuted = Lookup(t.ip, block, 8);
  u32 l = static_cast<u32>(permuted >> 32), r = static_cast<u32>(permuted);
  for (const u64 k : roundKeys_) {
    const u64 x = Lookup(t.e, r, 4) ^ k;
    u32 f = 0;
    for (int s = 0; s < 8; ++s) f |= t.sp[s][(x >> (42 - 6 * s)) & 63];
    const u32 next = l ^ f;
    l = r;
    r = next;
  }
  return Lookup(t.fp, (static_cast<u64>(r) << 32) | l, 8);
}

std::string BodyCipher::Encipher(const std::string& codePageText) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t blocks = (codePageText.size() + 7) / 8;
  std::string hex(blocks * 16, '0');
  for (std::size_t b = 0; b < blocks; ++b) {
    u64 block = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const std::size_t at = b * 8 + i;
      block = (block << 8) | (at < codePageText.size() ? static_cast<unsigned char>(codePageText[at]) : 0u);
    }
    const u64 out = EncipherBlock(block);
    for (int i = 0; i < 16; ++i) hex[b * 16 + static_cast<std::size_t>(i)] = kDigits[(out >> (60 - 4 * i)) & 15];
  }
  return hex;
}

}  // namespace glossary
