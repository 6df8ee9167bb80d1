// File names matched without regard to case give the answers Qt's case-insensitive comparison of
// the same names gives (the program matched them with Qt before, and its users' files keep their
// names).

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

bool qtSame(const std::string& a, const std::string& b) {
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                      Qt::CaseInsensitive) == 0;
}

std::string utf8(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

// Every character against its folded, upper, lower and title case forms and its neighbour.
TEST(Names, EveryCharacterFoldsAsQtFoldsIt) {
  int checked = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string name = utf8(c);
    for (const char32_t other : std::initializer_list<char32_t>{QChar::toCaseFolded(c), QChar::toUpper(c), QChar::toLower(c),
                           QChar::toTitleCase(c), static_cast<char32_t>(c + 1)}) {
      if (other >= 0xD800 && other <= 0xDFFF) continue;
      if (other > 0x10FFFF) continue;
      const std::string otherName = utf8(other);
      ASSERT_EQ(platform::SameNameNoCase(name, otherName), qtSame(name, otherName))
          << std::hex << static_cast<unsigned>(c) << " " << static_cast<unsigned>(other);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0x10FFFF);
}

TEST(Names, WholeNamesIncludingBrokenUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Data.mdb", "data.MDB"},
      {"data.mdb", "data.mdb "},
      {"", ""},
      {"", "a"},
      {"ΣΊΣΥΦΟΣ.mdb", "σίσυφος.mdb"},
      {"ς", "σ"},
      {"Straße", "STRASSE"},
      {"ǅ", "ǆ"},
      {"数据.MDB", "数据.mdb"},
      {"𐐀", "𐐨"},
      {"a\xFF", "a\xFE"},
      {"a\xFF", "A\xEF\xBF\xBD"},
      {"\xC3", "\xC3\xA4"},
      {"\xE4\xB8", "\xEF\xBF\xBD"},
      {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x90\x90", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\xE4\xB8y", "X\xEF\xBF\xBDY"},
      {"x\xE4\xB8y", "X\xEF\xBF\xBD\xEF\xBF\xBDY"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& [a, b] : cases) {
    EXPECT_EQ(platform::SameNameNoCase(a, b), qtSame(a, b)) << a << " / " << b;
    EXPECT_EQ(platform::SameNameNoCase(b, a), qtSame(b, a)) << b << " / " << a;
  }
}

}  // namespace
