#include <gtest/gtest.h>
#include <openssl/des.h>

#include <random>
#include <string>

#include "cipher/Unit_DESCrypt.h"

namespace {

DesBlock FromHex(const std::string& hex) {
  DesBlock b{};
  for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return b;
}

std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

DesBlock OpenSslEcb(const DesBlock& key, const DesBlock& in, bool encrypt) {
  DES_cblock k;
  std::copy(key.begin(), key.end(), k);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&k, &schedule);
  DES_cblock input, output;
  std::copy(in.begin(), in.end(), input);
  DES_ecb_encrypt(&input, &output, &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  DesBlock out;
  std::copy(output, output + 8, out.begin());
  return out;
}

DesBlock Encipher(const DesBlock& key, const DesBlock& in) {
  MakeRoundKeys(key, true);
  return CryptBlock(in);
}
DesBlock Decipher(const DesBlock& key, const DesBlock& in) {
  MakeRoundKeys(key, false);
  return CryptBlock(in);
}

const std::string kKey = "8061935";

TEST(DesBlockCipher, PublishedKnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Encipher(FromHex(c.key), FromHex(c.plain)), FromHex(c.cipher));
    EXPECT_EQ(Decipher(FromHex(c.key), FromHex(c.cipher)), FromHex(c.plain));
  }
}

// The NBS variable-plaintext and variable-key sets: one bit set at each position.
TEST(DesBlockCipher, VariableTextAndKeySetsMatchReference) {
  const DesBlock oddKey = FromHex("0101010101010101");
  for (int bit = 0; bit < 64; ++bit) {
    DesBlock plain{};
    plain[bit / 8] = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    EXPECT_EQ(Encipher(oddKey, plain), OpenSslEcb(oddKey, plain, true)) << "plain bit " << bit;
  }
  for (int bit = 0; bit < 64; ++bit) {
    if (bit % 8 == 7) continue;  // parity positions play no part
    DesBlock key = oddKey;
    key[bit / 8] = static_cast<std::uint8_t>((0x80 >> (bit % 8)) | 0x01);
    const DesBlock zero{};
    EXPECT_EQ(Encipher(key, zero), OpenSslEcb(key, zero, true)) << "key bit " << bit;
  }
}

TEST(DesBlockCipher, RandomBlocksAgreeWithReferenceBothWays) {
  std::mt19937_64 rng(20161022);
  for (int i = 0; i < 10000; ++i) {
    DesBlock key, block;
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    ASSERT_EQ(Decipher(key, block), OpenSslEcb(key, block, false)) << "case " << i;
    ASSERT_EQ(Encipher(key, block), OpenSslEcb(key, block, true)) << "case " << i;
  }
}

TEST(FoldKey, AddsKeyBytesIntoPositionIModEight) {
  EXPECT_EQ(FoldKey(""), DesBlock{});
  EXPECT_EQ(FoldKey("8061935"), (DesBlock{0, '8', '0', '6', '1', '9', '3', '5'}));
  // Characters 8 and 9 wrap to bytes 0 and 1; sums are modulo 256.
  EXPECT_EQ(FoldKey("ABCDEFGHI"), (DesBlock{'H', 'A' + 'I', 'B', 'C', 'D', 'E', 'F', 'G'}));
  const std::string wraps = std::string(1, '\xF0') + std::string(7, 'a') + std::string(1, '\x20');
  EXPECT_EQ(FoldKey(wraps)[1], static_cast<std::uint8_t>(0xF0 + 0x20));
  EXPECT_EQ(FoldKey(std::string(17, '\x01'))[1], 3);
}

TEST(DecryptStr, DeciphersWhatTheReferenceEnciphered) {
  const DesBlock key = FoldKey(kKey);
  std::mt19937 rng(7);
  std::string plain;
  for (int i = 0; i < 203; ++i) plain += static_cast<char>(1 + rng() % 255);
  std::string padded = plain;
  padded.resize(208, '\0');
  std::string cipher;
  for (std::size_t b = 0; b < padded.size(); b += 8) {
    DesBlock in;
    std::copy(padded.begin() + static_cast<long>(b), padded.begin() + static_cast<long>(b) + 8, in.begin());
    const DesBlock out = OpenSslEcb(key, in, true);
    cipher.append(out.begin(), out.end());
  }
  EXPECT_EQ(DecryptStr(ToHex(cipher), kKey), plain);
}

TEST(DecryptStr, RoundTripsCodePageText) {
  // "阴阳" and friends in code page 936, ASCII markup, a length that is a multiple of 8 and not.
  const std::string samples[] = {"\xD2\xF5\xD1\xF4", "<b>x</b>", "12345678", "a", std::string(5000, 'z')};
  for (const auto& s : samples) EXPECT_EQ(DecryptStr(EncryptStr(s, kKey), kKey), s);
}

TEST(DecryptStr, HexDigitsInAnyCase) {
  const std::string hex = EncryptStr("Quorvia body", kKey);
  std::string lower = hex, mixed = hex;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
  EXPECT_EQ(DecryptStr(lower, kKey), "Quorvia body");
  EXPECT_EQ(DecryptStr(mixed, kKey), "Quorvia body");
}

TEST(DecryptStr, MalformedHexGivesEmptyText) {
  const std::string good = EncryptStr("some text that spans blocks", kKey);
  ASSERT_FALSE(DecryptStr(good, kKey).empty());
  const std::string bad[] = {"", " " + good, good + " ", good + "\r\n", good.substr(0, 16) + "-" + good.substr(16),
                             good.substr(0, 10) + "G" + good.substr(11), good + "\n", "+1"};
  for (const auto& text : bad) EXPECT_EQ(DecryptStr(text, kKey), "") << '"' << text << '"';
}

TEST(DecryptStr, BlockingOfDecodedBytes) {
  // Nine decoded bytes make two blocks, the ninth byte followed by seven zero bytes; an odd last
  // digit stands alone as one byte.
  const DesBlock key = FoldKey(kKey);
  const std::string nineBytes = "0123456789ABCDEF0A";
  const std::string oddDigits = "0123456789ABCDEFA";
  DesBlock second{};
  second[0] = 0x0A;
  const DesBlock p1 = OpenSslEcb(key, FromHex("0123456789ABCDEF"), false);
  const DesBlock p2 = OpenSslEcb(key, second, false);
  std::string expected(p1.begin(), p1.end());
  expected.append(p2.begin(), p2.end());
  expected = expected.substr(0, expected.find('\0'));
  EXPECT_EQ(DecryptStr(nineBytes, kKey), expected);
  EXPECT_EQ(DecryptStr(oddDigits, kKey), expected);
}

TEST(DecryptStr, ResultEndsBeforeFirstZeroByte) {
  // Find ciphertexts whose plaintext has no zero byte and whose first byte is zero.
  const DesBlock key = FoldKey(kKey);
  auto cipherOf = [&](const std::string& plainHex) {
    const DesBlock c = OpenSslEcb(key, FromHex(plainHex), true);
    return ToHex(std::string(c.begin(), c.end()));
  };
  const std::string whole = cipherOf("4142434445464748") + cipherOf("494A4B4C4D4E4F50");
  EXPECT_EQ(DecryptStr(whole, kKey), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(DecryptStr(cipherOf("0041424344454647") + cipherOf("4142434445464748"), kKey), "");
  EXPECT_EQ(DecryptStr(cipherOf("4142004445464748") + cipherOf("4142434445464748"), kKey), "AB");
}

TEST(DecryptStr, KeysDifferingInParityBitsDecipherAlike) {
  const std::string hex = EncryptStr("parity bits play no part", kKey);
  std::string other = kKey;
  other[2] ^= 0x01;  // '0' -> '1': only the least significant bit of key byte 3 changes
  other[6] ^= 0x01;
  EXPECT_EQ(DecryptStr(hex, other), "parity bits play no part");
  std::string wrong = kKey;
  wrong[2] ^= 0x02;
  EXPECT_NE(DecryptStr(hex, wrong), "parity bits play no part");
}

}  // namespace
