// The writer's own guarantees: same bytes for the same input, the stored form of text, index
// trees beyond two levels, and refusal of input it cannot store.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "fixtures.h"
#include "quorvia_config.h"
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

TEST(WriterLayout, DatabaseWithoutUserTablesIsTheBareCatalog) {
  const auto bytes = jet::buildDatabase({});
  EXPECT_EQ(bytes.size(), 16u * 4096u);
  const Report report = checkFile(bytes);
  EXPECT_TRUE(report.problems.empty()) << report.problemText();
  EXPECT_TRUE(report.tables.empty());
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

TEST(WriterLayout, LargeFileKeepsAGlobalMapWindowAtItsEnd) {
  // Past about 32,000 pages the global map no longer fits one row from page 0: it becomes a
  // 512-page window over the end of the file.
  jet::Table t = jet::articleTable();
  for (std::int64_t i = 1; i <= 1100; ++i)
    t.rows.push_back(jet::Row{i, std::string("条目"), hexText(60000, static_cast<unsigned>(i)), editDate(1), std::string("0,27,")});
  const auto bytes = jet::buildDatabase({t});
  ASSERT_GT(bytes.size() / 4096, 32000u);
  const Report report = checkFile(bytes);
  EXPECT_TRUE(report.problems.empty()) << report.problemText();
  EXPECT_EQ(report.chainedValues, 1100u);
  const std::uint8_t* page1 = bytes.data() + 4096;
  const std::size_t row0 = page1[14] | page1[15] << 8;
  const std::uint32_t start = page1[row0 + 1] | page1[row0 + 2] << 8 | page1[row0 + 3] << 16;
  EXPECT_EQ(start % 8, 0u);
  EXPECT_LT(start, bytes.size() / 4096);
  EXPECT_GT(start + 512, bytes.size() / 4096);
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

TEST(WriterErrors, FailedWriteKeepsTheEarlierFileAndLeavesNoPartialOne) {
  auto tables = sampleTables();
  tables[0].rows.back()[1] = std::string(60, 'x');  // fails at the last row, after pages were written
  const auto file = tempFile("failed.mdb");
  EXPECT_THROW(jet::writeDatabase(file, tables), jet::FormatError);
  EXPECT_FALSE(std::filesystem::exists(file));
  const std::vector<jet::Table> good = {jet::classTable()};
  jet::writeDatabase(file, good);
  EXPECT_THROW(jet::writeDatabase(file, tables), jet::FormatError);
  EXPECT_TRUE(readAll(file) == jet::buildDatabase(good));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));
  EXPECT_THROW(jet::writeDatabase(tempFile("no-such-folder") / "x.mdb", sampleTables()), std::system_error);
}

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// The checker must notice a damaged file, else its silence above proves nothing.
TEST(InvariantChecker, ReportsDamagedFiles) {
  const auto good = jet::buildDatabase(sampleTables());
  const Report clean = checkFile(good);
  ASSERT_TRUE(clean.problems.empty()) << clean.problemText();
  const std::uint32_t article = clean.tables.at(0).tdefPage;
  auto firstPage = [&](const std::vector<std::uint8_t>& f, std::uint8_t type, const char owner[4]) -> std::size_t {
    for (std::size_t p = 2; p * 4096 < f.size(); ++p)
      if (f[p * 4096] == type && std::memcmp(&f[p * 4096 + 4], owner, 4) == 0) return p * 4096;
    throw std::runtime_error("no such page");
  };
  const char articleOwner[4] = {static_cast<char>(article), static_cast<char>(article >> 8), 0, 0};
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"row count one too high", [&](auto& f) { f[article * 4096 + 0x10] += 1; }},
      {"AutoNumber below the highest id", [&](auto& f) { f[article * 4096 + 0x14] -= 1; }},
      {"existing page marked free in the global map",
       [&](auto& f) { f[4096 + (f[4096 + 14] | f[4096 + 15] << 8) + 5] |= 0x08; }},
      {"index entry pointing at another row", [&](auto& f) { f[firstPage(f, 0x04, articleOwner) + 0x1E0 + 8] ^= 1; }},
      {"data page free-space field", [&](auto& f) { f[firstPage(f, 0x01, articleOwner) + 2] ^= 4; }},
      {"long-value page no longer marked LVAL", [&](auto& f) { f[firstPage(f, 0x01, "LVAL") + 4] = 'X'; }},
      {"last page cut off", [&](auto& f) { f.resize(f.size() - 4096); }},
  };
  for (const auto& c : cases) {
    auto bad = good;
    c.damage(bad);
    EXPECT_FALSE(checkFile(bad).problems.empty()) << c.what;
  }
}

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// Offsets of a system table definition where an Access-made file legitimately differs from a
// fresh one: row count, distinct-key counts, and bytes Access leaves as junk (fixed offsets of
// variable columns, unused key-column slots, the word at offset 42 of a real-index block).
std::vector<bool> variableFields(const std::uint8_t* d) {
  auto u16 = [d](std::size_t o) { return static_cast<std::size_t>(d[o] | d[o + 1] << 8); };
  auto u32 = [d, u16](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
  std::vector<bool> skip(u32(8), false);
  auto mark = [&](std::size_t o, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) skip.at(o + i) = true;
  };
  mark(0x10, 4);
  const std::size_t real = u32(0x33), cols = u16(0x2D);
  for (std::size_t i = 0; i < real; ++i) mark(0x3F + 12 * i + 4, 4);
  std::size_t o = 0x3F + 12 * real;
  for (std::size_t c = 0; c < cols; ++c, o += 25) {
    const std::uint8_t type = d[o];
    if (type == 0x09 || type == 0x0A || type == 0x0B || type == 0x0C) mark(o + 21, 2);
  }
  for (std::size_t c = 0; c < cols; ++c) o += 2 + u16(o);
  for (std::size_t i = 0; i < real; ++i, o += 52) {
    for (std::size_t k = 0; k < 10; ++k)
      if (u16(o + 4 + 3 * k) == 0xFFFF) mark(o + 4 + 3 * k, 3);
    mark(o + 42, 4);
  }
  return skip;
}

TEST(WriterCatalog, SystemTableDefinitionsMatchAnAccessMadeDatabase) {
  const std::filesystem::path sample = std::filesystem::path(quorvia::config::kSharedDir) / "jet-samples" / "empty-V2000.mdb";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "shared sample folder absent: " << sample;
  const auto real = readAll(sample);
  const auto ours = jet::buildDatabase({jet::articleTable()});
  for (std::size_t page = 2; page <= 5; ++page) {
    const std::uint8_t* a = ours.data() + page * 4096;
    const std::uint8_t* b = real.data() + page * 4096;
    ASSERT_EQ(std::memcmp(a + 8, b + 8, 4), 0) << "definition length of page " << page;
    const auto skip = variableFields(a);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < skip.size(); ++i)
      if (!skip[i] && a[i] != b[i] && ++differing <= 5)
        ADD_FAILURE() << "page " << page << " offset 0x" << std::hex << i << ": ours " << int(a[i]) << ", Access " << int(b[i]);
    EXPECT_EQ(differing, 0u) << "page " << page;
  }
}

// Keys of an index leaf page, each without its 4-byte row pointer.
std::set<std::vector<std::uint8_t>> leafKeys(const std::uint8_t* page) {
  std::set<std::vector<std::uint8_t>> keys;
  std::size_t start = 0;
  for (std::size_t bit = 1; bit <= 3616; ++bit)
    if (page[0x1B + bit / 8] >> (bit % 8) & 1) {
      keys.emplace(page + 0x1E0 + start, page + 0x1E0 + bit - 4);
      start = bit;
    }
  return keys;
}

TEST(WriterCatalog, CatalogIndexKeysMatchAnAccessMadeDatabase) {
  // The Access template holds the same containers and system tables plus Access's own objects,
  // so every key of a bare database must occur in its leaves: ParentIdName (7), Id (8), ObjectId (9).
  const std::filesystem::path sample = std::filesystem::path(quorvia::config::kSharedDir) / "jet-samples" / "empty-V2000.mdb";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "shared sample folder absent: " << sample;
  const auto real = readAll(sample);
  const auto ours = jet::buildDatabase({});
  for (std::size_t page : {7u, 8u, 9u}) {
    const auto mine = leafKeys(ours.data() + page * 4096);
    const auto theirs = leafKeys(real.data() + page * 4096);
    EXPECT_FALSE(mine.empty()) << "page " << page;
    for (const auto& k : mine) EXPECT_TRUE(theirs.count(k)) << "page " << page << ": key of " << k.size() << " bytes not in the Access file";
  }
}

}  // namespace
}  // namespace jet_test
