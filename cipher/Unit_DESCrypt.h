#pragma once
// The body cipher: DES (FIPS 46-3) in electronic codebook mode under a key folded from a key
// text of any length. Bodies are stored as hexadecimal text of the ciphertext.

#include <array>
#include <cstdint>
#include <string>

using DesBlock = std::array<std::uint8_t, 8>;

// Deciphers hex text (code-page bytes) with the key text; returns the plain code-page bytes up to
// the first zero byte. Never throws: every failure gives the empty text.
std::string DecryptStr(const std::string& hexText, const std::string& keyText) noexcept;

// The enciphering counterpart, for the maintainer tools only: the bytes padded with zero bytes to
// a multiple of 8, enciphered block by block, written as upper-case hex.
std::string EncryptStr(const std::string& plainText, const std::string& keyText);

// The inner steps, exposed for tests.
DesBlock FoldKey(const std::string& keyText);
void MakeRoundKeys(const DesBlock& key, bool encrypt);
DesBlock CryptBlock(const DesBlock& input);
