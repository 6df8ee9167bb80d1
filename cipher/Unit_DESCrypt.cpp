// DES as FIPS 46-3 defines it, table-driven with one byte per bit.

#include "cipher/Unit_DESCrypt.h"

#include <array>
#include <cstddef>
#include <new>

#include "cipher/DesTables.h"

namespace {

using u8 = std::uint8_t;

using namespace des_tables;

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
