// DES as FIPS 46-3 defines it. The round keys are built bit by bit; the blocks go through as
// 64-bit words with tables that join each permutation step.

#include "cipher/Unit_DESCrypt.h"

#include <array>
#include <cstddef>
#include <new>

#include "cipher/DesTables.h"

namespace {

using u8 = std::uint8_t;

using namespace des_tables;

// Round-key selection: for round n and key bit j, the position (1..56) in C0 followed by D0
// that PC-2 picks after the cumulative rotations of round n. Rotation and PC-2 become one lookup.
struct KeySelection {
  u8 pos[16][48];
};
constexpr KeySelection MakeKeySelection() {
  KeySelection t{};
  for (int n = 0; n < 16; ++n)
    for (int j = 0; j < 48; ++j) {
      const int v = kPC2[j];
      const int r = kRotations[n];
      t.pos[n][j] = static_cast<u8>(v <= 28 ? ((v - 1 + r) % 28) + 1 : 28 + ((v - 29 + r) % 28) + 1);
    }
  return t;
}
constexpr KeySelection kKeySelection = MakeKeySelection();

// The permutations and the round function as word operations: each table entry holds what one
// byte (or one 6-bit group) of the input contributes to the output, with bit 1 of a block as the
// most significant bit of a 64-bit word.
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Output word of a permutation of `outBits` bits taken from an input of `inBits` bits, for each
// input byte position and value.
struct BytePermutation {
  u64 part[8][256];
};
template <std::size_t N>
constexpr BytePermutation MakeBytePermutation(const u8 (&table)[N], int inBits) {
  BytePermutation t{};
  for (int byte = 0; byte < inBits / 8; ++byte)
    for (int v = 0; v < 256; ++v) {
      u64 out = 0;
      for (std::size_t i = 0; i < N; ++i) {
        const int from = table[i] - 1;  // input bit, 0 = most significant
        if (from / 8 == byte && ((v >> (7 - from % 8)) & 1)) out |= u64{1} << (N - 1 - i);
      }
      t.part[byte][v] = out;
    }
  return t;
}
constexpr BytePermutation kIPBytes = MakeBytePermutation(kIP, 64);
constexpr BytePermutation kFPBytes = MakeBytePermutation(kFP, 64);
constexpr BytePermutation kEBytes = MakeBytePermutation(kE, 32);  // 32 bits in, 48 out

// S-box s followed by P, for the group of six bits b1 ... b6 (b1 most significant).
struct SPBox {
  u32 out[8][64];
};
constexpr SPBox MakeSPBox() {
  SPBox t{};
  for (int s = 0; s < 8; ++s)
    for (int x = 0; x < 64; ++x) {
      const int row = ((x >> 4) & 2) | (x & 1);
      const int value = kSBox[s][row * 16 + ((x >> 1) & 15)];
      u32 word = 0;
      for (int p = 0; p < 32; ++p) {
        const int from = kP[p] - 1;  // bit of the S-box output, 4 per box
        if (from / 4 == s && ((value >> (3 - from % 4)) & 1)) word |= u32{1} << (31 - p);
      }
      t.out[s][x] = word;
    }
  return t;
}
constexpr SPBox kSPBox = MakeSPBox();

u64 Permute(const BytePermutation& table, u64 in, int bytes) {
  u64 out = 0;
  for (int b = 0; b < bytes; ++b) out |= table.part[b][(in >> (8 * (bytes - 1 - b))) & 0xFF];
  return out;
}

// --- unit-level storage, shared by every call ----------------------------------------------
u8 g_roundKeys[16][48];
u64 g_roundKeyWords[16];  // the same rows, 48 bits each, bit 1 most significant
u32 g_L, g_R;
u8 g_C0D0[56];  // C0 (28 bits) followed by D0 (28 bits)

inline u8 BitOf(const DesBlock& block, int position) {  // position 1..64
  const int i = position - 1;
  return (block[static_cast<std::size_t>(i >> 3)] >> (7 - (i & 7))) & 1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

DesBlock FoldKey(const std::string& keyText) {
  DesBlock key{};
  for (std::size_t i = 1; i <= keyText.size(); ++i)
    key[i % 8] = static_cast<u8>(key[i % 8] + static_cast<u8>(keyText[i - 1]));
  return key;
}

void MakeRoundKeys(const DesBlock& key, bool encrypt) {
  for (int i = 0; i < 56; ++i) g_C0D0[i] = BitOf(key, kPC1[i]);
  for (int n = 0; n < 16; ++n) {
    u8* row = g_roundKeys[encrypt ? n : 15 - n];
    for (int j = 0; j < 48; ++j) row[j] = g_C0D0[kKeySelection.pos[n][j] - 1];
  }
  for (int n = 0; n < 16; ++n) {
    u64 word = 0;
    for (int j = 0; j < 48; ++j) word = (word << 1) | g_roundKeys[n][j];
    g_roundKeyWords[n] = word;
  }
}

DesBlock CryptBlock(const DesBlock& input) {
  u64 block = 0;
  for (const u8 byte : input) block = (block << 8) | byte;
  const u64 permuted = Permute(kIPBytes, block, 8);
  g_L = static_cast<u32>(permuted >> 32);
  g_R = static_cast<u32>(permuted);
  for (int n = 0; n < 16; ++n) {
    // E, the round key, the eight S-boxes and P; then the halves change places.
    const u64 mixed = Permute(kEBytes, g_R, 4) ^ g_roundKeyWords[n];
    u32 f = 0;
    for (int s = 0; s < 8; ++s) f ^= kSPBox.out[s][(mixed >> (42 - 6 * s)) & 63];
    const u32 right = g_L ^ f;
    g_L = g_R;
    g_R = right;
  }
  // FP over R followed by L undoes the last exchange of halves.
  const u64 out = Permute(kFPBytes, (u64{g_R} << 32) | g_L, 8);
  DesBlock result{};
  for (int i = 0; i < 8; ++i) result[static_cast<std::size_t>(i)] = static_cast<u8>(out >> (56 - 8 * i));
  return result;
}

std::string DecryptStr(const std::string& hexText, const std::string& keyText) noexcept {
  try {
    MakeRoundKeys(FoldKey(keyText), false);

    if (hexText.empty()) return {};
    std::string bytes;
    bytes.reserve(hexText.size() / 2 + 8);
    for (std::size_t p = 0; p < hexText.size(); p += 2) {
      const int hi = HexValue(hexText[p]);
      if (hi < 0) return {};
      if (p + 1 == hexText.size()) {  // an odd last digit stands alone
        bytes.push_back(static_cast<char>(hi));
        break;
      }
      const int lo = HexValue(hexText[p + 1]);
      if (lo < 0) return {};
      bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');

    std::string plain;
    plain.resize(bytes.size());
    for (std::size_t b = 0; b < bytes.size(); b += 8) {
      DesBlock in;
      for (std::size_t i = 0; i < 8; ++i) in[i] = static_cast<u8>(bytes[b + i]);
      const DesBlock out = CryptBlock(in);
      for (std::size_t i = 0; i < 8; ++i) plain[b + i] = static_cast<char>(out[i]);
    }
    const std::size_t zero = plain.find('\0');
    if (zero != std::string::npos) plain.resize(zero);
    return plain;
  } catch (...) {  // exhausted memory while the result grows
    return {};
  }
}

std::string EncryptStr(const std::string& plainText, const std::string& keyText) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  MakeRoundKeys(FoldKey(keyText), true);
  std::string padded = plainText;
  padded.resize((padded.size() + 7) / 8 * 8, '\0');
  std::string hex;
  hex.reserve(padded.size() * 2);
  for (std::size_t b = 0; b < padded.size(); b += 8) {
    DesBlock in;
    for (std::size_t i = 0; i < 8; ++i) in[i] = static_cast<u8>(padded[b + i]);
    for (const u8 byte : CryptBlock(in)) {
      hex.push_back(kDigits[byte >> 4]);
      hex.push_back(kDigits[byte & 15]);
    }
  }
  return hex;
}
