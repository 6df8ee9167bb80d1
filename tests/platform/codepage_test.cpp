#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/codepage.h"

namespace {

using platform::MultiByteToWideChar;
using platform::WideCharToMultiByte;

constexpr unsigned kGbk = 936;
const std::string kReplacement = "\xEF\xBF\xBD";

std::size_t Utf8Chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(CodePage, AnsiCodePageIsTheBuildSetting) { EXPECT_EQ(platform::GetACP(), 936u); }

TEST(CodePage, KnownConversions) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"", ""},
      {"Quorvia 1.2", "Quorvia 1.2"},
      {"阴阳", "\xD2\xF5\xD1\xF4"},
      {"免费版！", "\xC3\xE2\xB7\xD1\xB0\xE6\xA3\xA1"},
      {"\r\n<td>", "\r\n<td>"},
      {"€", "\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideCharToMultiByte(kGbk, c.text), c.bytes) << c.text;
    EXPECT_EQ(MultiByteToWideChar(kGbk, c.bytes), c.text) << c.text;
  }
}

TEST(CodePage, UnrepresentableCharactersBecomeTheDefaultCharacter) {
  // Hangul, an emoji outside the BMP, a Cyrillic-supplement letter: none is in code page 936.
  EXPECT_EQ(WideCharToMultiByte(kGbk, "a한b😀c"), "a?b?c");
  EXPECT_FALSE(platform::Representable(kGbk, "a한b"));
  EXPECT_TRUE(platform::Representable(kGbk, "中医术语"));
  // Malformed UTF-8 input is treated the same way, one byte at a time.
  EXPECT_EQ(WideCharToMultiByte(kGbk, std::string("x\xC3y")), "x?y");
}

TEST(CodePage, InvalidSequencesBecomeReplacementCharacter) {
  // A lead byte at the end, a lead byte with a trail that is not one, a byte no sequence starts with.
  EXPECT_EQ(MultiByteToWideChar(kGbk, "ab\xD2"), "ab" + kReplacement);
  EXPECT_EQ(MultiByteToWideChar(kGbk, "\xD2\x20x"), kReplacement + " x");
  EXPECT_EQ(MultiByteToWideChar(kGbk, "\xFF" "A"), kReplacement + "A");
}

TEST(CodePage, UnknownCodePageIsAnError) {
  EXPECT_THROW(WideCharToMultiByte(4242, "x"), platform::CodePageError);
  EXPECT_THROW(MultiByteToWideChar(4242, "x"), platform::CodePageError);
}

// Every double-byte character of code page 936 converts to one character and back to itself, and
// every GB2312 character is a character of code page 936 with the same meaning.
TEST(CodePage, EveryGbkAndGb2312CharacterRoundTrips) {
  iconv_t gb2312 = iconv_open("UTF-8", "GB2312");
  ASSERT_NE(gb2312, reinterpret_cast<iconv_t>(-1));
  int gbkChars = 0, gb2312Chars = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string text = MultiByteToWideChar(kGbk, bytes);
      if (text.find(kReplacement) != std::string::npos) continue;
      ++gbkChars;
      ASSERT_EQ(Utf8Chars(text), 1u) << std::hex << lead << ' ' << trail;
      ASSERT_EQ(WideCharToMultiByte(kGbk, text), bytes) << std::hex << lead << ' ' << trail;

      if (lead >= 0xA1 && trail >= 0xA1) {
        char in[2] = {bytes[0], bytes[1]};
        char out[8];
        char* ip = in;
        char* op = out;
        std::size_t il = 2, ol = sizeof out;
        if (iconv(gb2312, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1)) {
          ++gb2312Chars;
          // The GB2312 table gives two punctuation marks as other Unicode look-alikes (U+30FB for
          // the middle dot, U+2015 for the dash); the code page writes both back to these bytes.
          const std::string gbText(out, static_cast<std::size_t>(op - out));
          if (gbText != text) {
            const bool variant = (lead == 0xA1 && (trail == 0xA4 || trail == 0xAA));
            ASSERT_TRUE(variant) << std::hex << lead << ' ' << trail;
          }
        }
        iconv(gb2312, nullptr, nullptr, nullptr, nullptr);
      }
    }
  }
  iconv_close(gb2312);
  EXPECT_EQ(gb2312Chars, 7445);  // 6,763 hanzi and 682 other characters
  EXPECT_EQ(gbkChars, 21791);    // the double-byte characters of code page 936
}

}  // namespace
