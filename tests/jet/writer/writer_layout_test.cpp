// The writer's own guarantees: same bytes for the same input, the stored form of text, index
// trees beyond two levels, and refusal of input it cannot store.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures.h"
#include "invariants.h"
#include "test_support.h"

namespace jet_test {
namespace {

bool contains(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(WriterLayout, SameInputGivesSameBytesInMemoryAndOnDisk) {
  const auto tables = sampleTables();
  const auto first = jet::buildDatabase(tables);
  const auto second = jet::buildDatabase(tables);
  EXPECT_TRUE(first == second);
  const auto file = tempFile("determinism.mdb");
  jet::writeDatabase(file, tables);
  EXPECT_TRUE(readAll(file) == first);
  EXPECT_EQ(first.size() % 4096, 0u);
}

TEST(WriterLayout, IndexGrowsToThreeLevels) {
  // 401 Long entries fit a leaf and 278 children a node: 120,000 rows need a third level.
  jet::Table t;
  t.name = "Numbers";
  jet::Column id;
  id.name = "Id";
  id.autoNumber = true;
  jet::Column group;
  group.name = "Group";
  t.columns = {id, group};
  t.indexes = {jet::Index{"PrimaryKey", {0}, true, true}, jet::Index{"Group", {1}, false, false}};
  for (std::int64_t i = 0; i < 120000; ++i)
    t.rows.push_back(jet::Row{i * 3 + 1, i % 7 == 0 ? jet::Value() : jet::Value(std::int64_t(i % 1000 - 500))});
  const Report report = checkFile(jet::buildDatabase({t}));
  EXPECT_TRUE(report.problems.empty()) << report.problemText();
  ASSERT_EQ(report.tables.size(), 1u);
  ASSERT_EQ(report.tables[0].indexDepths.size(), 2u);
  EXPECT_EQ(report.tables[0].indexDepths[0], 3);
  EXPECT_EQ(report.tables[0].storedAutoNumber, 359998);
}

// The stored bytes of a text value: compressed (FF FE ...) only where allowed, safe and shorter.
TEST(WriterText, StoredFormOfTextValues) {
  struct Case {
    const char* text;
    bool compressedColumn;
    std::vector<std::uint8_t> stored;
  };
  const std::vector<Case> cases = {
      {"标题JetJet", true, {0xFF, 0xFE, 0x00, 0x07, 0x68, 0x98, 0x98, 0x00, 0x4A, 0x65, 0x74, 0x4A, 0x65, 0x74}},
      {"Plain ASCII", true, {0xFF, 0xFE, 'P', 'l', 'a', 'i', 'n', ' ', 'A', 'S', 'C', 'I', 'I'}},
      {"Plain ASCII", false, {'P', 0, 'l', 0, 'a', 0, 'i', 0, 'n', 0, ' ', 0, 'A', 0, 'S', 0, 'C', 0, 'I', 0, 'I', 0}},
      {"Xy", true, {'X', 0, 'y', 0}},                                        // under 3 characters
      {"阴阳五行", true, {0x34, 0x96, 0x33, 0x96, 0x94, 0x4E, 0x4C, 0x88}},  // compression would not be shorter
      {"一abcdefgh", true, {0x00, 0x4E, 'a', 0, 'b', 0, 'c', 0, 'd', 0}},    // U+4E00 cannot be in a compressed run
      {"ab气cdef", true, {0xFF, 0xFE, 'a', 'b', 0x00, 0x14, 0x6C, 0x00, 'c', 'd', 'e', 'f'}},
      {"﻿BOM", true, {0xFF, 0xFE, 0x00, 0xFF, 0xFE, 0x00, 'B', 'O', 'M'}},  // UCS-2 would start FF FE
      // Beyond the BMP: a surrogate pair, never compressed (libmdb decodes UCS-2 only and shows "??").
      {"𠀀字abc", true, {0x40, 0xD8, 0x00, 0xDC, 0x57, 0x5B, 'a', 0, 'b', 0, 'c', 0}},
  };
  for (const auto& c : cases) {
    jet::Table t;
    t.name = "T";
    jet::Column col;
    col.name = "Text";
    col.type = jet::ColumnType::Text;
    col.maxChars = 50;
    col.compressed = c.compressedColumn;
    t.columns = {col};
    t.rows = {{std::string(c.text)}};
    const auto bytes = jet::buildDatabase({t});
    EXPECT_TRUE(contains(bytes, c.stored)) << c.text << (c.compressedColumn ? " (compressed column)" : "");
    const Report report = checkFile(bytes);
    EXPECT_TRUE(report.problems.empty()) << report.problemText();
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].rows, t.rows) << c.text;
  }
}

TEST(WriterErrors, RejectsInputItCannotStore) {
  struct Case {
    const char* what;
    std::function<void(std::vector<jet::Table>&)> change;
  };
  const std::vector<Case> cases = {
      {"title of 51 characters", [](auto& t) { t[0].rows[0][1] = std::string(51, 'x'); }},
      {"NULL AutoNumber", [](auto& t) { t[0].rows[0][0] = std::monostate{}; }},
      {"duplicate primary key", [](auto& t) { t[0].rows[1][0] = t[0].rows[0][0]; }},
      {"NULL Yes/No", [](auto& t) { t[1].rows[0][7] = std::monostate{}; }},
      {"text in a Long column", [](auto& t) { t[1].rows[0][2] = std::string("27"); }},
      {"Long out of range", [](auto& t) { t[1].rows[0][3] = std::int64_t(1) << 31; }},
      {"malformed UTF-8", [](auto& t) { t[0].rows[0][2] = std::string("\xC3\x28"); }},
      {"row with too few values", [](auto& t) { t[0].rows[0].pop_back(); }},
      {"duplicate table name", [](auto& t) { t[1].name = "ARTICLE"; }},
      {"table name outside A-Z, 0-9, _", [](auto& t) { t[1].name = "类别"; }},
      {"system table name", [](auto& t) { t[1].name = "MSysClass"; }},
      {"duplicate column name", [](auto& t) { t[1].columns[1].name = "classid"; }},
      {"index on a Text column", [](auto& t) { t[1].indexes[1].columns = {1}; }},
      {"index column out of range", [](auto& t) { t[1].indexes[1].columns = {8}; }},
      {"Text of 256 characters", [](auto& t) { t[1].columns[1].maxChars = 256; }},
      {"AutoNumber on a Text column", [](auto& t) { t[1].columns[1].autoNumber = true; }},
      {"unsupported column type", [](auto& t) { t[1].columns[1].type = jet::ColumnType::Guid; }},
      {"U+FEFF first in a column without compression", [](auto& t) { t[0].rows[0][2] = std::string("\xEF\xBB\xBF" "abc"); }},
  };
  for (const auto& c : cases) {
    auto tables = sampleTables();
    c.change(tables);
    EXPECT_THROW(jet::buildDatabase(tables), jet::FormatError) << c.what;
  }
}

TEST(WriterErrors, FailedWriteLeavesNoFile) {
  auto tables = sampleTables();
  tables[0].rows.back()[1] = std::string(60, 'x');  // fails at the last row, after pages were written
  const auto file = tempFile("failed.mdb");
  EXPECT_THROW(jet::writeDatabase(file, tables), jet::FormatError);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_THROW(jet::writeDatabase(tempFile("no-such-folder") / "x.mdb", sampleTables()), std::system_error);
}

}  // namespace
}  // namespace jet_test
