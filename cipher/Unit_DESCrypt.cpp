// DES as FIPS 46-3 defines it, table-driven with one byte per bit.

#include "cipher/Unit_DESCrypt.h"

#include <array>
#include <cstddef>
#include <new>

namespace {

using u8 = std::uint8_t;

// --- FIPS 46-3 permutations, positions counted from 1 -------------------------------------

constexpr u8 kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
                        62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
                        57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,
                        61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

constexpr u8 kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                        38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                        36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                        34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr u8 kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                       12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                       22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr u8 kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr u8 kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                         10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                         63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                         14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr u8 kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                         23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                         41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                         44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Cumulative left rotations of C and D after each round.
constexpr u8 kRotations[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

constexpr u8 kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// S-box bit table: plane q holds bit q (0 = most significant) of every S-box value.
struct SBoxBits {
  u8 bit[4][8][64];
};
constexpr SBoxBits MakeSBoxBits() {
  SBoxBits t{};
  for (int q = 0; q < 4; ++q)
    for (int s = 0; s < 8; ++s)
      for (int i = 0; i < 64; ++i) t.bit[q][s][i] = (kSBox[s][i] >> (3 - q)) & 1;
  return t;
}
constexpr SBoxBits kSBoxBits = MakeSBoxBits();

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

// --- unit-level storage, shared by every call ----------------------------------------------
u8 g_roundKeys[16][48];
u8 g_L[32], g_R[32], g_F[32];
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
}

DesBlock CryptBlock(const DesBlock& input) {
  // The three halves rotate through the working storage: after a round the old R is the new L,
  // the new right half F is the new R, and the old L's storage takes the next F.
  u8* L = g_L;
  u8* R = g_R;
  u8* F = g_F;
  for (int i = 0; i < 32; ++i) {
    L[i] = BitOf(input, kIP[i]);
    R[i] = BitOf(input, kIP[i + 32]);
  }
  u8 sOut[32];
  for (int n = 0; n < 16; ++n) {
    const u8* k = g_roundKeys[n];
    for (int s = 0; s < 8; ++s) {
      const int o = 6 * s;
      const int b1 = k[o] ^ R[kE[o] - 1];
      const int b2 = k[o + 1] ^ R[kE[o + 1] - 1];
      const int b3 = k[o + 2] ^ R[kE[o + 2] - 1];
      const int b4 = k[o + 3] ^ R[kE[o + 3] - 1];
      const int b5 = k[o + 4] ^ R[kE[o + 4] - 1];
      const int b6 = k[o + 5] ^ R[kE[o + 5] - 1];
      const int index = b1 * 32 + b6 * 16 + b2 * 8 + b3 * 4 + b4 * 2 + b5;
      for (int q = 0; q < 4; ++q) sOut[4 * s + q] = kSBoxBits.bit[q][s][index];
    }
    for (int p = 0; p < 32; ++p) F[p] = L[p] ^ sOut[kP[p] - 1];
    u8* const oldL = L;
    L = R;
    R = F;
    F = oldL;
  }
  // FP over R followed by L undoes the last exchange of halves.
  DesBlock out{};
  for (int i = 0; i < 64; ++i) {
    const int from = kFP[i] - 1;
    const u8 bit = from < 32 ? R[from] : L[from - 32];
    out[static_cast<std::size_t>(i >> 3)] |= static_cast<u8>(bit << (7 - (i & 7)));
  }
  return out;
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
