#include "tools/body_cipher.h"

#include "cipher/DesTables.h"
#include "cipher/Unit_DESCrypt.h"

namespace glossary {
namespace {

using u64 = std::uint64_t;
using u32 = std::uint32_t;
using namespace des_tables;

// Bits are numbered from 1 at the most significant end of a word of `width` bits.
u64 Permute(u64 in, const u8* table, int outBits, int inBits) {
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
  const u32 c0 = static_cast<u32>(cd >> 28), d0 = static_cast<u32>(cd & 0xFFFFFFF);
  auto rotate = [](u32 half, int by) { return ((half << by) | (half >> (28 - by))) & 0xFFFFFFF; };
  for (int n = 0; n < 16; ++n) {
    const int by = kRotations[n] % 28;
    roundKeys_[static_cast<std::size_t>(n)] =
        Permute((static_cast<u64>(rotate(c0, by)) << 28) | rotate(d0, by), kPC2, 48, 56);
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
