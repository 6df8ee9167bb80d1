// The reader on tiny files built byte by byte: values of every type, and one named error for
// each kind of damage.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jet/reader.h"
#include "tests/jet/reader/tiny_mdb.h"

namespace {

using jet::ColumnType;
using jet::Value;
using tiny::Bytes;
using tiny::Cell;

std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

jet::Reader open(const Bytes& file) { return jet::Reader::fromBytes(file); }

// Expects reading the whole of T (catalog, definition, rows) to fail with a message holding `part`.
void expectFormatError(const Bytes& file, const std::string& part) {
  try {
    jet::Reader r = open(file);
    (void)r.rows("T");
    ADD_FAILURE() << "no error; expected one mentioning \"" << part << "\"";
  } catch (const jet::FormatError& e) {
    EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << "message: " << e.what();
  }
}

TEST(ReaderValues, EveryTypeAndNull) {
  tiny::Builder b({{"byte", ColumnType::Byte},
                   {"int", ColumnType::Integer},
                   {"long", ColumnType::Long},
                   {"money", ColumnType::Currency},
                   {"single", ColumnType::Single},
                   {"double", ColumnType::Double},
                   {"date", ColumnType::DateTime},
                   {"yes", ColumnType::Boolean},
                   {"text", ColumnType::Text, true},
                   {"binary", ColumnType::Binary},
                   {"guid", ColumnType::Guid},
                   {"decimal", ColumnType::Numeric},
                   {"ole", ColumnType::Ole}});
  float single = -1.5f;
  std::uint32_t singleBits;
  std::memcpy(&singleBits, &single, 4);
  const Bytes guid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  // Decimal -12345.67 at scale 2: sign byte, then the magnitude in four words, high word first.
  Bytes decimal = tiny::concat({{0x80}, tiny::le32(0), tiny::le32(0), tiny::le32(0), tiny::le32(1234567)});
  b.addRow({Bytes{250}, tiny::le16(static_cast<std::uint16_t>(-2)), tiny::le32(static_cast<std::uint32_t>(-70000)),
            tiny::le64(static_cast<std::uint64_t>(-35000)), tiny::le32(singleBits), tiny::f64(444.555),
            tiny::f64(27293.25), Bytes{1}, Bytes{0xFF, 0xFE, 'a', 'b', 'c'}, Bytes{0x00, 0x01, 0xFF}, guid, decimal,
            tiny::memoInline({1, 2, 3})});
  b.addRow({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            Bytes{0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  Bytes file = b.build();
  // The decimal column's scale sits in byte 12 of its descriptor.
  file[tiny::kTableDefPage * tiny::kPage + 0x3F + 25 * 11 + 12] = 2;

  const jet::Reader r = open(file);
  const std::vector<jet::Row> rows = r.rows("T");
  ASSERT_EQ(rows.size(), 2u);
  const jet::Row expected0 = {std::int64_t{250}, std::int64_t{-2}, std::int64_t{-70000}, jet::Currency{-35000},
                              -1.5, 444.555, jet::DateTime{27293.25}, true, std::string("abc"),
                              jet::Bytes{0x00, 0x01, 0xFF}, std::string("{00112233-4455-6677-8899-AABBCCDDEEFF}"),
                              std::string("-12345.67"), jet::Bytes{1, 2, 3}};
  EXPECT_EQ(rows[0], expected0);
  jet::Row expected1(13, Value{});
  expected1[7] = false;
  EXPECT_EQ(rows[1], expected1);
}

// Rows of a table without variable columns end after the null mask, with no offset table.
TEST(ReaderValues, TableWithFixedColumnsOnly) {
  tiny::Builder b({{"id", ColumnType::Long}, {"yes", ColumnType::Boolean}, {"n", ColumnType::Integer}});
  b.addRow({tiny::le32(9), Bytes{1}, std::nullopt});
  b.addRow({tiny::le32(10), Bytes{0}, tiny::le16(7)});
  const std::vector<jet::Row> rows = open(b.build()).rows("T");
  EXPECT_EQ(rows, (std::vector<jet::Row>{{std::int64_t{9}, true, Value{}}, {std::int64_t{10}, false, std::int64_t{7}}}));
}

TEST(ReaderValues, TextForms) {
  struct Case {
    const char* what;
    Bytes stored;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"compressed ASCII", {0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
      {"compressed, switching to UCS-2 and back",
       {0xFF, 0xFE, 0x00, 0x07, 0x68, 0x98, 0x98, 0x00, 'J', 'e', 't'},
       u8(u8"标题Jet")},
      {"compressed Latin-1", {0xFF, 0xFE, 0xE9, 't', 0xE9}, u8(u8"été")},
      {"UCS-2", tiny::ucs2(u"中文 text"), u8(u8"中文 text")},
      {"UCS-2 surrogate pair", tiny::ucs2(u"\U0001F600"), u8(u8"\U0001F600")},
      {"UCS-2 lone surrogate", tiny::le16(0xD800), u8(u8"\uFFFD")},
      {"empty", {}, ""},
  };
  tiny::Builder b({{"t", ColumnType::Text, true}});
  for (const Case& c : cases) b.addRow({c.stored});
  const std::vector<jet::Row> rows = open(b.build()).rows("T");
  ASSERT_EQ(rows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rows[i][0], Value(cases[i].text)) << cases[i].what;
  }
}

TEST(ReaderValues, MemosInlineSingleChainedEmptyAndNull) {
  tiny::Builder b({{"id", ColumnType::Long}, {"memo", ColumnType::Memo}});
  const std::u16string single(1000, u'x');
  std::u16string chained;
  for (int i = 0; i < 700; ++i) chained.push_back(static_cast<char16_t>(u'A' + i % 26));
  const Bytes chainBytes = tiny::ucs2(chained);  // 1400 bytes in chunks of 500, 500, 400
  const std::uint32_t third = b.addLongValueRow(tiny::concat({tiny::le32(0), Bytes(chainBytes.begin() + 1000, chainBytes.end())}));
  const std::uint32_t second =
      b.addLongValueRow(tiny::concat({tiny::le32(third), Bytes(chainBytes.begin() + 500, chainBytes.begin() + 1000)}));
  const std::uint32_t first =
      b.addLongValueRow(tiny::concat({tiny::le32(second), Bytes(chainBytes.begin(), chainBytes.begin() + 500)}));
  const std::uint32_t one = b.addLongValueRow(tiny::ucs2(single));
  b.addRow({tiny::le32(1), tiny::memoInline(tiny::ucs2(u"short"))});
  b.addRow({tiny::le32(2), tiny::memoSingle(2000, one)});
  b.addRow({tiny::le32(3), tiny::memoChain(1400, first)});
  b.addRow({tiny::le32(4), tiny::memoInline({})});
  b.addRow({tiny::le32(5), std::nullopt});
  const std::vector<jet::Row> rows = open(b.build()).rows("T");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][1], Value(std::string("short")));
  EXPECT_EQ(rows[1][1], Value(std::string(1000, 'x')));
  EXPECT_EQ(rows[2][1], Value(std::string(chained.begin(), chained.end())));
  EXPECT_EQ(rows[3][1], Value(std::string()));
  EXPECT_EQ(rows[4][1], Value());
}

TEST(ReaderCatalog, ListsUserTablesAndDescribesColumns) {
  tiny::Builder b({{"编号", ColumnType::Long}, {"title", ColumnType::Text, true, 50}, {"body", ColumnType::Memo}});
  b.addRow({tiny::le32(7), tiny::ucs2(u"x"), std::nullopt});
  const jet::Reader r = open(b.build());
  EXPECT_EQ(r.tableNames(), std::vector<std::string>{"T"});
  EXPECT_EQ(r.allTableNames(), (std::vector<std::string>{"MSysObjects", "T"}));
  const jet::TableInfo info = r.table("t");  // Jet names ignore case
  EXPECT_EQ(info.name, "T");
  EXPECT_EQ(info.rowCount, 1u);
  ASSERT_EQ(info.columns.size(), 3u);
  EXPECT_EQ(info.columns[1].name, "title");
  EXPECT_EQ(info.columns[1].type, ColumnType::Text);
  EXPECT_EQ(info.columns[1].maxChars, 50);
  EXPECT_TRUE(info.columns[1].compressed);
  EXPECT_EQ(info.columns[2].type, ColumnType::Memo);
  EXPECT_FALSE(info.columns[2].compressed);
  try {
    (void)r.table("Missing");
    ADD_FAILURE() << "no error for a missing table";
  } catch (const jet::FormatError& e) {
    EXPECT_EQ(std::string(e.what()), "no table 'Missing' in the database");
  }
  std::vector<std::int64_t> seen;
  r.forEachRow("T", [&](jet::Row& row) { seen.push_back(std::get<std::int64_t>(row[0])); });
  EXPECT_EQ(seen, std::vector<std::int64_t>{7});
}

// Jet does not keep the stored row count of its own tables exact (Access-made files have more
// MSysACEs rows than stated): there extra rows are accepted, missing ones are not.
TEST(ReaderCatalog, JetsOwnTablesMayHoldMoreRowsThanStatedButNotFewer) {
  const Bytes good = tiny::Builder({{"a", ColumnType::Long}}).build();
  const std::size_t countAt = tiny::kCatalogDefPage * tiny::kPage + 0x10;
  Bytes more = good;
  tiny::put32(more, countAt, 1);
  EXPECT_EQ(open(more).rows("MSysObjects").size(), 2u);
  Bytes fewer = good;
  tiny::put32(fewer, countAt, 3);
  expectFormatError(fewer, "the catalog (MSysObjects): holds 2 rows, but its definition states 3");
}

TEST(ReaderHeader, RefusesWhatIsNotJet4) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Jet 3", [](Bytes& f) { f[0x14] = 0; }, "Jet 3 (Access 97)"},
      {"Access 2007", [](Bytes& f) { std::memcpy(f.data() + 4, "Standard ACE DB", 15); f[0x14] = 2; },
       "Access 2007 or later (ACE)"},
      {"Access 2010 version byte", [](Bytes& f) { f[0x14] = 3; }, "Access 2007 or later (ACE)"},
      {"MS Money", [](Bytes& f) { std::memcpy(f.data() + 4, "MSISAM Database", 15); }, "engine name"},
      {"no header", [](Bytes& f) { f[1] = 0x55; }, "no database header"},
      {"too short", [](Bytes& f) { f.resize(100); }, "only 100 bytes"},
      {"cut inside a page", [](Bytes& f) { f.resize(f.size() - 10); }, "does not end on a page boundary"},
      {"enciphered", [](Bytes& f) { f[0x3E] ^= 0x01; }, "enciphered"},
  };
  const Bytes good = tiny::Builder({{"a", ColumnType::Long}}).build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    c.change(f);
    expectFormatError(f, c.message);
  }
  EXPECT_NO_THROW(open(good));
}

// A row moved elsewhere leaves an overflow slot (0x4000) holding a pointer to it; the moved row
// (0x8000) comes where it is stored, once. Here row 1 moved to slot 2 of the same page.
TEST(ReaderMovedRows, MovedRowIsReturnedOnceAndEveryBrokenPairingIsAnError) {
  tiny::Builder b({{"id", ColumnType::Long}, {"name", ColumnType::Text}});
  b.addRow({tiny::le32(1), tiny::ucs2(u"one")});
  b.addRow({tiny::le32(99), tiny::ucs2(u"old place")});
  b.addRow({tiny::le32(2), tiny::ucs2(u"two")});
  b.setStoredRowCount(2);
  Bytes good = b.build();
  const std::size_t entries = tiny::kTableRowsPage * tiny::kPage + 0x0E;
  const auto flag = [&](Bytes& f, unsigned slot, std::uint16_t bits) {
    tiny::put16(f, entries + 2 * slot, static_cast<std::uint16_t>(tiny::get16(f, entries + 2 * slot) | bits));
  };
  const auto point = [&](Bytes& f, unsigned slot, std::uint32_t pointer) {
    tiny::put32(f, tiny::rowOffset(f, tiny::kTableRowsPage, slot), pointer);
  };
  flag(good, 1, 0x4000);
  flag(good, 2, 0x8000);
  point(good, 1, tiny::kTableRowsPage << 8 | 2);
  const std::vector<jet::Row> rows = open(good).rows("T");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (jet::Row{std::int64_t{1}, u8(u8"one")}));
  EXPECT_EQ(rows[1], (jet::Row{std::int64_t{2}, u8(u8"two")}));

  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"overflow flag on a live slot, stored count lowered", [&](Bytes& f) {
         tiny::Builder two({{"id", ColumnType::Long}, {"name", ColumnType::Text}});
         two.addRow({tiny::le32(1), tiny::ucs2(u"one")});
         two.addRow({tiny::le32(2), tiny::ucs2(u"two")});
         two.setStoredRowCount(1);
         f = two.build();
         flag(f, 1, 0x4000);
       }, "which is no moved row of this table"},
      {"pointer to a row not moved", [&](Bytes& f) { point(f, 1, tiny::kTableRowsPage << 8 | 0); },
       "points to row 0 of page 6, which is no moved row"},
      {"pointer to a row of another table", [&](Bytes& f) { point(f, 1, tiny::kCatalogRowsPage << 8 | 1); },
       "points to row 1 of page 4, which is no moved row"},
      {"pointer past the page's rows", [&](Bytes& f) { point(f, 1, tiny::kTableRowsPage << 8 | 7); },
       "points to row 7 of page 6"},
      {"pointer beyond the file", [&](Bytes& f) { point(f, 1, 0x7FFFFF00u); }, "which is no moved row"},
      {"overflow slot too short for a pointer", [&](Bytes& f) {
         tiny::put16(f, entries + 2, static_cast<std::uint16_t>((tiny::get16(f, entries) - 2) | 0x4000));
       }, "the overflow slot at row 1 of page 6 holds 2 bytes"},
      {"moved row nobody points at", [&](Bytes& f) { flag(f, 1, 0x8000); },  // its slot now deleted
       "row 2 of page 6 is marked as moved, but no overflow slot points to it"},
      {"two slots pointing at one moved row", [&](Bytes& f) {
         flag(f, 0, 0x4000);
         point(f, 0, tiny::kTableRowsPage << 8 | 2);
       }, "the overflow slots at row 0 of page 6 and at row 1 of page 6 both point to row 2 of page 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    c.change(f);
    expectFormatError(f, c.message);
  }
}

// Each kind of damage on a file that is otherwise sound ends in one FormatError naming it.
TEST(ReaderDamage, EachFaultEndsInOneNamedError) {
  tiny::Builder b({{"id", ColumnType::Long}, {"name", ColumnType::Text}, {"memo", ColumnType::Memo}});
  const std::uint32_t tail = b.addLongValueRow(tiny::concat({tiny::le32(0), Bytes(600, 'b')}));
  const std::uint32_t head = b.addLongValueRow(tiny::concat({tiny::le32(tail), Bytes(400, 'a')}));
  b.addRow({tiny::le32(1), tiny::ucs2(u"one"), tiny::memoChain(1000, head)});
  b.addRow({tiny::le32(2), tiny::ucs2(u"two"), tiny::memoInline(tiny::ucs2(u"hi"))});
  const Bytes good = b.build();
  const std::size_t def = tiny::kTableDefPage * tiny::kPage;
  const std::size_t rowsPage = tiny::kTableRowsPage * tiny::kPage;
  const std::size_t lvPage = tiny::kLongValuePage * tiny::kPage;
  const std::size_t row0 = tiny::rowOffset(good, tiny::kTableRowsPage, 0);
  // Row 0: count(2) id(4) name "one"(6) memo header(12) at offset 12 ...
  const std::size_t memo0 = row0 + 12;

  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"stored row count too high", [&](Bytes& f) { tiny::put32(f, def + 0x10, 3); }, "holds 2 rows, but its definition states 3"},
      {"stored row count too low", [&](Bytes& f) { tiny::put32(f, def + 0x10, 1); }, "more rows than the 1"},
      {"long-value chain loops", [&](Bytes& f) {
         tiny::put32(f, tiny::rowOffset(f, tiny::kLongValuePage, 0), head);
         tiny::put32(f, memo0, 5000);
       },
       "comes back to row 1 of page 7"},
      {"long-value chain ends early", [&](Bytes& f) { tiny::put32(f, memo0, 1200); }, "ends after 1000 of its 1200 bytes"},
      {"long-value chain too long", [&](Bytes& f) { tiny::put32(f, memo0, 900); }, "holding more than its 900 bytes"},
      {"long value of unknown kind", [&](Bytes& f) { f[memo0 + 3] = 0x20; }, "unknown storage kind 0x20"},
      {"long value beyond the file", [&](Bytes& f) { tiny::put32(f, memo0 + 4, 0x123400); }, "beyond the end of the file"},
      {"long value on a missing row", [&](Bytes& f) { tiny::put32(f, memo0 + 4, tiny::kLongValuePage << 8 | 9); },
       "names row 9 of page 7, which holds 2 rows"},
      {"long value on a definition page", [&](Bytes& f) { tiny::put32(f, memo0 + 4, tiny::kTableDefPage << 8); },
       "not a data page"},
      {"long values larger than the file", [&](Bytes& f) { tiny::put32(f, memo0, 0x00FFFFFF); },
       "add up to more bytes than the file holds"},
      {"inline long value longer than its column", [&](Bytes& f) {
         const std::size_t row1 = tiny::rowOffset(f, tiny::kTableRowsPage, 1);
         tiny::put32(f, row1 + 12, 0x80000000u | 500);
       }, "claims 500 inline bytes"},
      {"usage map names a page past the end", [&](Bytes& f) {
         f[tiny::rowOffset(f, tiny::kMapPage, 1) + 5 + 40] = 0x01;
       }, "lists page 320, beyond the end of the file (8 pages)"},
      {"usage map names another table's page", [&](Bytes& f) {
         f[tiny::rowOffset(f, tiny::kMapPage, 1) + 5] |= 1u << tiny::kCatalogRowsPage;
       }, "belongs to another table"},
      {"usage map row too short for its start page", [&](Bytes& f) {
         const std::size_t table = tiny::kMapPage * tiny::kPage + 0x0E;
         tiny::put16(f, table + 2, static_cast<std::uint16_t>(tiny::get16(f, table) - 3));
       }, "row 1 of page 3 is too short: wanted 4 bytes at offset 1 of 3"},
      {"usage map of unknown type", [&](Bytes& f) { f[tiny::rowOffset(f, tiny::kMapPage, 1)] = 7; }, "unknown map type 0x07"},
      {"reference map pointing at a data page", [&](Bytes& f) {
         const std::size_t m = tiny::rowOffset(f, tiny::kMapPage, 1);
         f[m] = 1;
         tiny::put32(f, m + 1, tiny::kTableRowsPage);
       }, "as a map page, but its type is 0x01"},
      {"row offset inside the offset table", [&](Bytes& f) { tiny::put16(f, rowsPage + 0x0E, 0x0004); }, "lies outside its page"},
      {"rows overlapping", [&](Bytes& f) {
         // Row 1 claims to start inside row 0 while a deleted slot between them hides the overlap.
         tiny::put16(f, rowsPage + 0x0C, 3);
         tiny::put16(f, rowsPage + 0x12, tiny::get16(f, rowsPage + 0x10));
         tiny::put16(f, rowsPage + 0x10, static_cast<std::uint16_t>(0xC000 | 0xFF0));
       }, "overlaps the row stored before it"},
      {"page claims too many rows", [&](Bytes& f) { tiny::put16(f, rowsPage + 0x0C, 3000); }, "claims 3000 rows"},
      {"variable offset outside the row", [&](Bytes& f) {
         const std::size_t row1 = tiny::rowOffset(f, tiny::kTableRowsPage, 1);
         const std::size_t len = tiny::rowOffset(f, tiny::kTableRowsPage, 0) - row1;
         tiny::put16(f, row1 + len - 1 - 2 - 2, 0x0FFF);  // variable offset of `name`
       }, "column 'name' lies outside its row"},
      {"row too short for its null mask", [&](Bytes& f) {
         tiny::put16(f, tiny::rowOffset(f, tiny::kTableRowsPage, 0), 0xFFFF);
       }, "too short for 65535 columns"},
      {"definition pages in a loop", [&](Bytes& f) { tiny::put32(f, def + 4, tiny::kTableDefPage); },
       "comes back to page 5"},
      {"definition continued on a data page", [&](Bytes& f) { tiny::put32(f, def + 4, tiny::kTableRowsPage); },
       "page 6 should hold the table definition but has type 0x01"},
      {"definition with too many columns", [&](Bytes& f) { tiny::put16(f, def + 0x2D, 4000); }, "claims 4000 columns"},
      {"definition with too many indexes", [&](Bytes& f) { tiny::put32(f, def + 0x33, 0x10000000); }, "indexes, more than it can hold"},
      {"column name beyond the definition", [&](Bytes& f) {
         tiny::put16(f, def + 0x3F + 3 * 25, 0xF000);
       }, "a column name lies outside the table definition"},
      {"catalog names a page past the end", [&](Bytes& f) {
         tiny::put32(f, tiny::rowOffset(f, tiny::kCatalogRowsPage, 1) + 2, 0x00FFFF);
       }, "beyond the end of the file"},
      {"catalog definition damaged", [&](Bytes& f) { f[tiny::kCatalogDefPage * tiny::kPage] = 0x01; },
       "the catalog (MSysObjects): page 2 should hold the table definition"},
      {"long-value page lost", [&](Bytes& f) { std::fill(f.begin() + lvPage, f.begin() + lvPage + tiny::kPage, 0); },
       "not a data page"},
  };
  EXPECT_NO_THROW(open(good).rows("T"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    c.change(f);
    expectFormatError(f, c.message);
  }
}

}  // namespace
