// The connection and query layer on tables handed in directly (no file involved), so that what
// is checked here is the SQL side: connection strings, statements, the cursor and the values;
// last, the values that stay in a file until a field asks for them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/ado.h"

namespace {

// The file does not exist. Fixtures replace the table source, so it is never opened, but the path
// still appears in error messages.
constexpr char kGoodString[] =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nowhere/Data.mdb;Persist Security Info=False";

// The table source is set, but nothing is opened here; the first query opened is what connects.
struct Connected : ::testing::Test {
  ado::Connection connection;
  Connected() {
    connection.setConnectionString(kGoodString);
    connection.setTableSource(ado::FixedTables(fixture::ForConnection(fixture::Tables())));
  }
  // Closing first lets one query be run again with new SQL. The statement and its parameters must
  // be set before open.
  void run(ado::Query& query, const std::string& sql, std::vector<std::string> params = {}) {
    query.close();
    query.setSql(sql);
    query.setParameters(std::move(params));
    query.open();
  }
};

// --- Connection strings -----------------------------------------------------------------------

struct ConnectionStringCase {
  const char* text;
  // When expectedFile is null, open must throw an ado::Error whose message holds messagePart.
  const char* expectedFile;  // nullptr: the open must fail
  // It is only checked on failures; an empty part matches any message.
  const char* messagePart;
};

class ConnectionStrings : public ::testing::TestWithParam<ConnectionStringCase> {};

TEST_P(ConnectionStrings, ParsesOrRefusesClearly) {
  const ConnectionStringCase& c = GetParam();
  std::filesystem::path seen;
  ado::Connection connection;
  connection.setConnectionString(c.text);
  // The source only records the path it is handed and adds no tables, so open succeeds without
  // touching any file.
  connection.setTableSource([&seen](const std::filesystem::path& file, ado::TableSink&) {
    seen = file;
  });
  if (c.expectedFile) {
    connection.open();
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(seen, std::filesystem::path(c.expectedFile));
  } else {
    try {
      connection.open();
      FAIL() << "no error for " << c.text;
    } catch (const ado::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
    EXPECT_FALSE(connection.connected());
  }
}

// Keys are matched without regard to case and spaces around values are trimmed. Double quotes
// allow a semicolon inside a value, single quotes take '' for an apostrophe, and an unknown key
// such as Mode is accepted. Refused: other providers (named in the message), a missing Provider or
// Data Source, an empty source, an unclosed quote, and a part with no equals sign.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionStrings,
    ::testing::Values(
        ConnectionStringCase{kGoodString, "/nowhere/Data.mdb", ""},
        ConnectionStringCase{"provider=microsoft.jet.oledb.4.0; data source = /x/y.mdb ;", "/x/y.mdb", ""},
        ConnectionStringCase{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a;b/c.mdb\";Mode=Read",
                             "/a;b/c.mdb", ""},
        ConnectionStringCase{"Provider='Microsoft.Jet.OLEDB.4.0';Data Source='/it''s.mdb'",
                             "/it's.mdb", ""},
        ConnectionStringCase{"Provider=SQLOLEDB;Data Source=/x.mdb", nullptr, "SQLOLEDB"},
        ConnectionStringCase{"Provider=Microsoft.Jet.OLEDB.3.51;Data Source=/x.mdb", nullptr,
                             "Microsoft.Jet.OLEDB.3.51"},
        ConnectionStringCase{"Data Source=/x.mdb", nullptr, "Provider"},
        ConnectionStringCase{"", nullptr, "Provider"},
        ConnectionStringCase{"Provider=Microsoft.Jet.OLEDB.4.0", nullptr, "Data Source"},
        ConnectionStringCase{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", nullptr, "Data Source"},
        ConnectionStringCase{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/x.mdb", nullptr,
                             "quoted"},
        ConnectionStringCase{"Provider=Microsoft.Jet.OLEDB.4.0;junk;Data Source=/x.mdb", nullptr,
                             "junk"}));

TEST(Connection, FindsTheFileWithoutRegardToCase) {
  // The folder is cleared first so leftovers from an earlier run cannot change what is found.
  const auto folder = std::filesystem::path(::testing::TempDir()) / "ado-case";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // On disk the name is lower case while the string says Data.mdb. The source must be handed the
  // name that actually exists.
  std::ofstream(folder / "data.mdb") << "x";
  std::filesystem::path seen;
  ado::Connection connection;
  connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 (folder / "Data.mdb").string());
  connection.setTableSource([&seen](const std::filesystem::path& file, ado::TableSink&) {
    seen = file;
  });
  connection.open();
  EXPECT_EQ(seen, folder / "data.mdb");
  std::filesystem::remove_all(folder);
}

TEST(Connection, FailureOfTheSourceIsAnErrorNamingTheFile) {
  ado::Connection connection;
  connection.setConnectionString(kGoodString);
  // The source's own exception has to come back as an ado::Error carrying both the file path and
  // the original message.
  connection.setTableSource([](const std::filesystem::path&, ado::TableSink&) {
    throw std::runtime_error("page 7 is damaged");
  });
  ado::Query query(connection);
  query.setSql("Select * from Article");
  try {
    // This open is what opens the connection, so the source's failure surfaces here.
    query.open();
    FAIL();
  } catch (const ado::Error& e) {
    EXPECT_NE(std::string(e.what()).find("/nowhere/Data.mdb"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("page 7 is damaged"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(connection.connected());
  EXPECT_FALSE(query.active());
}

TEST(Connection, MissingFileThroughTheJetSourceIsAnError) {
  ado::Connection connection;
  // No table source is set, so the default Jet source reads the path and fails on the missing
  // file.
  connection.setConnectionString(
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nonexistent-folder/Data.mdb");
  ado::Query query(connection);
  query.setSql("Select * from Article");
  EXPECT_THROW(query.open(), ado::Error);
}

// --- Statements and results ---------------------------------------------------------------------

TEST_F(Connected, FirstQueryOpensTheConnectionAndCloseClosesEveryQuery) {
  ado::Query main(connection), classes(connection);
  EXPECT_FALSE(connection.connected());
  run(main, "Select * from Article");
  EXPECT_TRUE(connection.connected());
  run(classes, "Select Classid,ClassName,ClassIDPath from Class");
  // Closing the connection deactivates every query on it. A closed query reports eof and refuses
  // recordCount.
  connection.close();
  EXPECT_FALSE(connection.connected());
  EXPECT_FALSE(main.active());
  EXPECT_FALSE(classes.active());
  EXPECT_TRUE(main.eof());
  EXPECT_THROW(main.recordCount(), ado::Error);
  // A later open opens the connection again.
  main.open();
  EXPECT_EQ(main.recordCount(), fixture::kTerms);
}

TEST_F(Connected, SelectAllGivesTheColumnsInStoredOrderAndTheRowsAsStored) {
  ado::Query query(connection);
  run(query, "Select * from Article");
  ASSERT_EQ(query.fieldCount(), 5);
  const std::vector<std::string> names = {"编号", "标题", "内容", "Editdate", "ClassName"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(query.fieldName(i), names[static_cast<std::size_t>(i)]);
  EXPECT_EQ(query.recordCount(), fixture::kTerms);
  EXPECT_EQ(query.fieldText(0), "1");
  EXPECT_EQ(query.fieldText(1), "阴阳");
  // Looking a field up by name ignores case.
  EXPECT_EQ(query.fieldText("editDATE"), "2010-10-10 10:00:00");
  EXPECT_EQ(query.text(fixture::kTerms - 1, 0), std::to_string(fixture::kHighestNumber));
  EXPECT_EQ(query.text(2, 1), "Qi 气");
}

TEST_F(Connected, ErrorsOfAStatementLeaveTheQueryClosed) {
  // Each pair is a statement and a part its error message must contain: an unknown table, an
  // unknown column, two statements, a placeholder with no parameters, and an empty statement.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Select * from Nothing", "Nothing"},
      {"Select 编号,标题,没有 from Article", "没有"},
      {"Select * from Article; Delete from Article", "more than one statement"},
      {"Select * from Article where 标题 like ?", "parameters"},
      {"", "no statement"},
  };
  for (const auto& [sql, part] : cases) {
    ado::Query query(connection);
    query.setSql(sql);
    try {
      query.open();
      ADD_FAILURE() << "no error for " << sql;
    } catch (const ado::Error& e) {
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
    EXPECT_FALSE(query.active());
  }
  // Nothing was deleted by the refused second statement.
  ado::Query check(connection);
  // The whole third statement was refused, so its Delete never ran and every row is still there.
  run(check, "Select * from Article");
  EXPECT_EQ(check.recordCount(), fixture::kTerms);
}

TEST_F(Connected, ClosedQueryAndOutOfRangeAccessAreErrors) {
  ado::Query query(connection);
  // Before any open: access throws, recNo is -1 and eof is true.
  EXPECT_THROW(query.recordCount(), ado::Error);
  EXPECT_THROW(query.fieldText(0), ado::Error);
  EXPECT_THROW(query.moveBy(1), ado::Error);
  EXPECT_EQ(query.recNo(), -1);
  EXPECT_TRUE(query.eof());
  run(query, "Select 编号,标题,内容 from Article");
  // Only three columns are selected, so index 3, index -1 and a column left out all throw, as does
  // row kTerms, one past the last.
  EXPECT_THROW(query.fieldText(3), ado::Error);
  EXPECT_THROW(query.fieldText(-1), ado::Error);
  EXPECT_THROW(query.fieldText("Editdate"), ado::Error);
  EXPECT_THROW(query.text(fixture::kTerms, 0), ado::Error);
  EXPECT_THROW(query.setRecNo(fixture::kTerms), ado::Error);
}

TEST_F(Connected, EmptyResultHasNoCurrentRecord) {
  ado::Query query(connection);
  // With no rows there is no position (-1), bof and eof are both true and moveBy moves 0. A field
  // reads as empty and null instead of throwing, and its name is still known.
  run(query, "Select * from Article where 编号 < 0");
  EXPECT_EQ(query.recordCount(), 0);
  EXPECT_TRUE(query.eof());
  EXPECT_TRUE(query.bof());
  EXPECT_EQ(query.recNo(), -1);
  EXPECT_EQ(query.moveBy(3), 0);
  EXPECT_EQ(query.fieldText(1), "");
  EXPECT_TRUE(query.fieldIsNull(1));
  EXPECT_EQ(query.fieldName(1), "标题");
}

// --- Cursor -------------------------------------------------------------------------------------

struct MoveCase {
  // start is the recNo set first, distance what moveBy is asked, and moved what it reports; end,
  // bof and eof are the state afterwards.
  int start;
  int distance;
  int moved;
  int end;
  bool bof;
  bool eof;
};

class MoveBy : public Connected, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveBy, StopsAtTheEndsAndReportsTheRowsMoved) {
  const MoveCase& c = GetParam();
  ado::Query query(connection);
  run(query, "Select 编号,标题,内容 from Article order by 编号 desc");
  ASSERT_EQ(query.recordCount(), fixture::kTerms);
  query.setRecNo(c.start);
  EXPECT_EQ(query.moveBy(c.distance), c.moved);
  EXPECT_EQ(query.recNo(), c.end);
  EXPECT_EQ(query.bof(), c.bof);
  EXPECT_EQ(query.eof(), c.eof);
}

// The last row's index; recNo runs from 0 to kLast.
constexpr int kLast = fixture::kTerms - 1;
// Moves clamp at 0 and kLast, and moved reports the clamped distance, e.g. from 5 by 100 it moves
// kLast - 5. eof is set only when a forward move is stopped at the end; landing exactly on the
// last row leaves it false. INT_MIN and INT_MAX clamp the same way without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveBy,
    ::testing::Values(MoveCase{0, -1, 0, 0, true, false},          // back at the first
                      MoveCase{kLast, 1, 0, kLast, false, true},   // forward at the last
                      MoveCase{5, 1, 1, 6, false, false},          // middle, one forward
                      MoveCase{5, -1, -1, 4, false, false},        // middle, one back
                      MoveCase{5, 100, kLast - 5, kLast, false, true},
                      MoveCase{5, -100, -5, 0, true, false},
                      MoveCase{5, kLast - 5, kLast - 5, kLast, false, false},
                      MoveCase{5, 0, 0, 5, false, false},
                      MoveCase{5, INT_MIN, -5, 0, true, false},
                      MoveCase{5, INT_MAX, kLast - 5, kLast, false, true}));

// Calling next on the last row sets eof and stays put, so the loop reads each row exactly once and
// recNo ends at kLast.
TEST_F(Connected, NextWalksEveryRecordOnceThenStaysOnTheLast) {
  ado::Query query(connection);
  run(query, "Select 编号 from Article order by 编号 desc");
  std::vector<std::string> seen;
  while (!query.eof()) {
    seen.push_back(query.fieldText(0));
    query.next();
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(fixture::kTerms));
  EXPECT_EQ(seen.front(), std::to_string(fixture::kHighestNumber));
  EXPECT_EQ(seen.back(), "1");
  EXPECT_EQ(query.recNo(), kLast);
  query.first();
  EXPECT_EQ(query.recNo(), 0);
  EXPECT_TRUE(query.bof());
  EXPECT_FALSE(query.eof());
}

struct CountingListener : ado::DataSetListener {
  int dataSets = 0;
  int records = 0;
  void dataSetChanged() override { ++dataSets; }
  void recordChanged() override { ++records; }
};

// The listener is registered once. Open counts as one data set change. Among the moves, moveBy(-1)
// at the first row and setRecNo(4) at row 4 stay put, so only next, moveBy(3) and first count: 3.
// Closing the connection is the second data set change; after removal, open is not heard. run's
// close on a query that was not yet open was not heard either.
TEST_F(Connected, ListenersHearOpenCloseAndRealMovesOnly) {
  ado::Query query(connection);
  CountingListener listener;
  query.addListener(&listener);
  query.addListener(&listener);  // once is enough
  run(query, "Select * from Article");
  EXPECT_EQ(listener.dataSets, 1);
  query.moveBy(-1);  // at the first: no move
  query.next();
  query.moveBy(3);
  query.setRecNo(4);  // already there
  query.first();
  EXPECT_EQ(listener.records, 3);
  connection.close();
  EXPECT_EQ(listener.dataSets, 2);
  query.removeListener(&listener);
  query.open();
  EXPECT_EQ(listener.dataSets, 2);
}

TEST(Query, OutlivingItsConnectionIsAnErrorNotACrash) {
  // The connection is on the heap so it can be destroyed while the query still exists.
  auto connection = std::make_unique<ado::Connection>();
  connection->setConnectionString(kGoodString);
  connection->setTableSource(ado::FixedTables(fixture::ForConnection(fixture::Tables())));
  ado::Query query(*connection);
  query.setSql("Select * from Class");
  query.open();
  // Destroying the connection deactivates the query; a later open throws instead of using the
  // connection.
  connection.reset();
  EXPECT_FALSE(query.active());
  EXPECT_THROW(query.open(), ado::Error);
}

// --- Values -------------------------------------------------------------------------------------

TEST(Values, EveryColumnTypeAppearsAsDocumented) {
  using jet::ColumnType;
  ado::Table table{"Types",
                   {{"Flag", ColumnType::Boolean},
                    {"Small", ColumnType::Integer},
                    {"Money", ColumnType::Currency},
                    {"Real", ColumnType::Double},
                    {"When", ColumnType::DateTime},
                    {"Blob", ColumnType::Binary},
                    {"Note", ColumnType::Memo}},
                   {}};
  // One value per column, each of the column's own type.
  table.rows.push_back({true, std::int64_t{-7}, jet::Currency{123456}, 2.5,
                        jet::DateTime{0.0}, jet::Bytes{'a', 0, 'b'}, std::string("x\0y", 3)});
  // The second row has false in the Boolean column and null in every other column.
  table.rows.push_back({false, std::monostate{}, std::monostate{}, std::monostate{},
                        std::monostate{}, std::monostate{}, std::monostate{}});
  ado::Connection connection;
  connection.setConnectionString(kGoodString);
  connection.setTableSource(ado::FixedTables({table}));
  ado::Query query(connection);
  query.setSql("Select * from Types");
  query.open();
  // Currency 123456 reads 12.3456 (four decimal places); DateTime 0.0 is 1899-12-30 at midnight;
  // Binary and Memo keep their NUL bytes.
  const std::vector<std::string> first = {"1", "-7", "12.3456", "2.5", "1899-12-30 00:00:00",
                                          std::string("a\0b", 3), std::string("x\0y", 3)};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(query.fieldText(i), first[static_cast<std::size_t>(i)]) << query.fieldName(i);
    EXPECT_FALSE(query.fieldIsNull(i));
  }
  query.next();
  // false reads as "0" and is not null; null columns read as "" with fieldIsNull true.
  EXPECT_EQ(query.fieldText(0), "0");
  for (int i = 1; i < 7; ++i) {
    EXPECT_EQ(query.fieldText(i), "") << query.fieldName(i);
    EXPECT_TRUE(query.fieldIsNull(i));
  }
  // Integers compare as numbers, not as text.
  query.close();
  // Only the first row has Flag 1, and its Small of -7 is below 5; the second row's Small is null.
  // The count is 1.
  query.setSql("Select count(*) from Types where Small < 5 and Flag = 1");
  query.open();
  EXPECT_EQ(query.fieldText(0), "1");
}

struct DateCase {
  // Days counted from 1899-12-30, with the fraction as the time of day.
  double days;
  const char* text;
};

TEST(Values, DateTimeReadsAsYearMonthDayTime) {
  // For example 36526 days is 2000-01-01, and 1/86400 of a day adds one second.
  const std::vector<DateCase> cases = {
      {0.0, "1899-12-30 00:00:00"},
      {1.5, "1899-12-31 12:00:00"},
      {-1.25, "1899-12-29 06:00:00"},  // before the epoch the fraction still counts forward
      {-0.5, "1899-12-30 12:00:00"},
      {fixture::kFirstEditDays, "2010-10-10 09:00:00"},
      {36526.0 + 1.0 / 86400.0, "2000-01-01 00:00:01"},
      {36585.0, "2000-02-29 00:00:00"},
      {40461.999999999, "2010-10-11 00:00:00"},  // rounded to the second, into the next day
      {2958465.0, "9999-12-31 00:00:00"},
      {-657434.0, "0100-01-01 00:00:00"},
      {-693959.0, "0000-01-01 00:00:00"},
      {-694324.0, "-001-01-01 00:00:00"},   // beyond four digits either way: printf's form
      {2958466.0 + 0.75, "10000-01-01 18:00:00"},
  };
  ado::Table table{"Dates", {{"When", jet::ColumnType::DateTime}}, {}};
  // One row per case, in order, so row i is checked against case i.
  for (const DateCase& c : cases) table.rows.push_back({jet::DateTime{c.days}});
  ado::Connection connection;
  connection.setConnectionString(kGoodString);
  connection.setTableSource(ado::FixedTables({table}));
  ado::Query query(connection);
  query.setSql("Select * from Dates");
  query.open();
  ASSERT_EQ(query.recordCount(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(query.text(static_cast<int>(i), 0), cases[i].text) << cases[i].days;
  }
}

// The index on a table's key is made only once a statement could be planned with it. Whether it
// is there or not, every statement gives the same rows in the same order: the rows are stored
// out of key order, and a statement that may read them through the index (naming the key, the
// row id, an ordering by place) gives the same result on a fresh connection as after an ordering
// by the key has made the index.
TEST(Values, StatementsGiveTheSameRowsBeforeAndAfterTheKeyIndexIsMade) {
  ado::Table table{"T", {{"编号", jet::ColumnType::Long, 0, true}, {"Name", jet::ColumnType::Text}}, {}};
  for (std::int64_t key : {5, 3, 9, 1, 7, 2, 8}) {
    // Keys go in as 5,3,9,1,7,2,8. Name is n plus key % 3, so the names repeat, which is what
    // distinct and group by work on.
    table.rows.push_back({key, std::string("n") + std::to_string(key % 3)});
  }
  // Each call uses a fresh connection. The first statement, if given, is opened and closed before
  // sql runs. Each row comes back as its values joined with |.
  const auto results = [&table](const std::string& first, const std::string& sql) {
    ado::Connection connection;
    connection.setConnectionString(kGoodString);
    connection.setTableSource(ado::FixedTables({table}));
    ado::Query query(connection);
    if (!first.empty()) {
      query.setSql(first);
      query.open();
      query.close();
    }
    query.setSql(sql);
    query.open();
    std::vector<std::string> rows;
    for (int r = 0; r < query.recordCount(); ++r) {
      std::string row;
      for (int c = 0; c < query.fieldCount(); ++c) row += query.text(r, c) + "|";
      rows.push_back(row);
    }
    return rows;
  };
  for (const char* sql : {"Select 编号 from T", "Select rowid from T", "Select _ROWID_, Name from T",
                          "Select * from T order by 1 desc", "Select distinct Name from T",
                          "Select min(编号), count(*) from T", "Select * from T where Name = 'n1'",
                          "Select * from T where 编号 > 2", "Select * from T group by Name"}) {
    // Every statement must give the same rows on a fresh connection as after an ordering by the
    // key.
    EXPECT_EQ(results("", sql), results("Select * from T order by 编号", sql)) << sql;
  }
  // Ordered by the key, descending, whatever the stored order.
  EXPECT_EQ(results("", "Select 编号 from T order by 编号 desc"),
            (std::vector<std::string>{"9|", "8|", "7|", "5|", "3|", "2|", "1|"}));
}

// LIKE compares characters, also where a subject holds bytes that are no UTF-8 and where a pattern
// is a plain %text% (which is looked for as bytes).
TEST(Values, LikeMatchesCharactersAroundBrokenUtf8) {
  struct Case {
    std::string pattern;
    std::string subject;
    bool matches;
  };
  // A stray or cut lead byte before 阴 still lets it match; 阴\xFF阳 has no adjacent 阴阳. qi matches
  // QI but é does not match É. A cut sequence matches only the same cut bytes, a NUL can be part
  // of a pattern, %% matches an empty string, and ,27, needs its commas around 27.
  const std::vector<Case> cases = {
      {"%阴%", "\xE4阴", true},
      {"%阴%", "\xE4\xB8阴", true},
      {"%12%", "\xF0" "12", true},
      {"%阴阳%", "阴\xFF阳", false},
      {"%é%", "É", false},
      {"%qi%", "QI", true},
      {"%\xE9\x98%", "\xE9\x98\xB4", false},  // a cut sequence is no part of the character 阴
      {"%\xE9\x98%", "\xE9\x98", true},
      {std::string("%\0%", 3), std::string("a\0b", 3), true},
      {"%%", "", true},
      {"%,27,%", "0,27,30,", true},
      {"%,27,%", "0,2,7,", false},
  };
  ado::Table table{"T", {{"S", jet::ColumnType::Text}}, {}};
  for (const Case& c : cases) table.rows.push_back({c.subject});
  ado::Connection connection;
  connection.setConnectionString(kGoodString);
  connection.setTableSource(ado::FixedTables({table}));
  ado::Query query(connection);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    query.close();
    // rowid = ? picks the one row of case i; rowids count from 1, hence i + 1. Parameters fill the
    // ? marks in order.
    query.setSql("Select count(*) from T where rowid = ? and S like ?");
    query.setParameters({std::to_string(i + 1), cases[i].pattern});
    query.open();
    EXPECT_EQ(query.fieldText(0), cases[i].matches ? "1" : "0") << i << ": " << cases[i].pattern;
  }
}

TEST(Values, RowOfTheWrongWidthIsAnError) {
  ado::Table table{"T", {{"A", jet::ColumnType::Long}, {"B", jet::ColumnType::Long}}, {}};
  // One value for two columns makes the connection's open throw and leaves it closed, before any
  // query.
  table.rows.push_back({std::int64_t{1}});
  ado::Connection connection;
  connection.setConnectionString(kGoodString);
  connection.setTableSource(ado::FixedTables({table}));
  EXPECT_THROW(connection.open(), ado::Error);
  EXPECT_FALSE(connection.connected());
}

}  // namespace

// --- Values kept in the file ---------------------------------------------------------------------

// Memo values stay in the file and are read when a field asks for them: inline, on a page of their
// own and in chains of pages, through every shape of statement that delivers them.
// Rows go into SQL in batches: every row of every table arrives once, in stored order, with its
// own values and its own body, whatever the count (here two batches and a rest, then a table of
// three rows).
TEST(ValuesInTheFile, ManyRowsKeepTheirOrderValuesAndBodies) {
  using jet::ColumnType;
  jet::Table notes{"Notes", {{"Id", ColumnType::Long}, {"Tag", ColumnType::Text, 20}, {"Note", ColumnType::Memo}}, {}, {}};
  // Each body's length varies with its id, e.g. id 3 gives 111 x's followed by "3", so the bodies
  // differ in size.
  const auto body = [](std::int64_t id) { return std::string(static_cast<std::size_t>(id * 37 % 500), 'x') + std::to_string(id); };
  for (std::int64_t id = 1; id <= 150; ++id) {
    // 151 is prime, so id * 7 % 151 gives 150 distinct values out of key order (id 22 gives 3).
    // Every fifth Tag and every ninth Note is null.
    notes.rows.push_back({id * 7 % 151, id % 5 == 0 ? jet::Value{} : jet::Value{"标签" + std::to_string(id)},
                          id % 9 == 0 ? jet::Value{} : jet::Value{body(id)}});
  }
  jet::Table small{"Small", {{"K", ColumnType::Long}}, {}, {}};
  // Stored as 30, 10, 20; reading "301020" back shows stored order, not key order.
  for (std::int64_t k : {30, 10, 20}) small.rows.push_back({k});
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("ado-many-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // A real file is written, and the connection below reads it through the Jet source.
  jet::writeDatabase(folder / "Data.mdb", {notes, small});

  ado::Connection connection;
  connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 (folder / "Data.mdb").string());
  ado::Query query(connection);
  query.setSql("Select * from Notes");
  query.open();
  ASSERT_EQ(query.recordCount(), 150);
  for (int r = 0; r < 150; ++r) {
    const std::int64_t id = r + 1;
    SCOPED_TRACE("row " + std::to_string(id));
    EXPECT_EQ(query.text(r, 0), std::to_string(id * 7 % 151));
    EXPECT_EQ(query.text(r, 1), id % 5 == 0 ? "" : "标签" + std::to_string(id));
    EXPECT_EQ(query.text(r, 2), id % 9 == 0 ? "" : body(id));
  }
  query.close();
  query.setSql("Select * from Small");
  query.open();
  ASSERT_EQ(query.recordCount(), 3);
  EXPECT_EQ(query.text(0, 0) + query.text(1, 0) + query.text(2, 0), "301020");
  connection.close();
  std::filesystem::remove_all(folder);
}

TEST(ValuesInTheFile, ReadBackWholeThroughEveryShapeOfStatement) {
  using jet::ColumnType;
  // Memos range from empty to over 30000 bytes, one of them ending in a multi-byte character.
  const std::string memos[] = {"", "短", std::string(3000, 'a'), std::string(30000, 'b') + "尾"};
  jet::Table table{"Notes", {{"Id", ColumnType::Long}, {"Note", ColumnType::Memo}}, {}, {}};
  for (std::int64_t id = 1; id <= 4; ++id) table.rows.push_back({id, memos[id - 1]});
  // Row 5's memo is null; row 1's is empty but not null.
  table.rows.push_back({std::int64_t{5}, std::monostate{}});
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("ado-later-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  jet::writeDatabase(folder / "Data.mdb", {table});

  ado::Connection connection;
  connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 (folder / "Data.mdb").string());
  ado::Query query(connection);
  struct Shape {
    const char* sql;
    std::vector<std::string> parameters;
    // id and note are the result columns that hold Id and Note for this shape.
    int id, note;  // positions in the result
  };
  // All columns, the columns swapped and ordered descending, and a subquery with aliases and a
  // parameter.
  for (const Shape& shape :
       {Shape{"Select * from Notes", {}, 0, 1},
        Shape{"Select Note, Id from Notes order by Id desc", {}, 1, 0},
        Shape{"Select n.Note as N, n.Id from (Select * from Notes) n where n.Id > ?", {"0"}, 1, 0}}) {
    query.close();
    query.setSql(shape.sql);
    query.setParameters(shape.parameters);
    query.open();
    ASSERT_EQ(query.recordCount(), 5) << shape.sql;
    for (; !query.eof(); query.next()) {
      // The shapes give the rows in different orders, so the expected memo is found through the Id
      // read from the row itself.
      const int id = std::stoi(query.fieldText(shape.id));
      SCOPED_TRACE(std::string(shape.sql) + ", row " + std::to_string(id));
      if (id == 5) {
        EXPECT_TRUE(query.fieldIsNull(shape.note));
        EXPECT_EQ(query.fieldText(shape.note), "");
        continue;
      }
      EXPECT_FALSE(query.fieldIsNull(shape.note));
      EXPECT_EQ(query.fieldText(shape.note), memos[id - 1]);
      // Reading by row and column must give the same whole body as the current field.
      EXPECT_EQ(query.text(query.recNo(), shape.note), memos[id - 1]);
    }
  }
  connection.close();
  std::filesystem::remove_all(folder);
}

// --- Tables read ahead ----------------------------------------------------------------------------

namespace {

struct ReadAhead : ::testing::Test {
  std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("ado-ahead-" + std::to_string(::getpid()));
  std::filesystem::path file = folder / "data.mdb";
  ReadAhead() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  ~ReadAhead() override { std::filesystem::remove_all(folder); }
  // Ids run from 1 in the order the texts are given.
  static jet::Table notes(std::initializer_list<const char*> texts) {
    using jet::ColumnType;
    jet::Table table{"Notes", {{"Id", ColumnType::Long}, {"Note", ColumnType::Memo}}, {}, {}};
    std::int64_t id = 0;
    for (const char* text : texts) table.rows.push_back({++id, std::string(text)});
    return table;
  }
  // Every note of the file in Id order, through a connection that names it in other case.
  std::vector<std::string> read(bool* fromPrefetch = nullptr) {
    ado::Connection connection;
    connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                   (folder / "Data.mdb").string());
    ado::Query query(connection);
    query.setSql("Select Note from Notes order by Id");
    query.open();
    std::vector<std::string> found;
    for (; !query.eof(); query.next()) found.push_back(query.fieldText(0));
    if (fromPrefetch != nullptr) *fromPrefetch = connection.openedFromPrefetch();
    return found;
  }
};

}  // namespace

TEST_F(ReadAhead, TheConnectionTakesTheTablesReadAheadOnceAndReadsTheFileItselfAfter) {
  jet::writeDatabase(file, {notes({"甲", "乙", std::string(20000, 'c').c_str()})});
  const std::vector<std::string> expected{"甲", "乙", std::string(20000, 'c')};
  // The read ahead starts before any connection exists; the first connection to the file takes it.
  ado::PrefetchJetTables(file);
  bool ahead = false;
  EXPECT_EQ(read(&ahead), expected);
  EXPECT_TRUE(ahead);
  EXPECT_EQ(read(&ahead), expected);  // the read ahead is taken once
  EXPECT_FALSE(ahead);
}

TEST_F(ReadAhead, StatementsRunAheadGiveTheirRowsOnceAndNotAfterAWrite) {
  jet::writeDatabase(file, {notes({"甲", std::string(5000, 'x').c_str(), "丙"})});
  // The named statements are run ahead as well as the tables read.
  ado::PrefetchJetTables(file, {"Select Note from Notes order by Id", "Select Id from Notes"});
  ado::Connection connection;
  connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string());
  ado::Query query(connection);
  const auto run = [&](const std::string& sql) {
    query.close();
    query.setSql(sql);
    query.open();
    std::vector<std::string> found;
    for (; !query.eof(); query.next()) found.push_back(query.fieldText(0));
    return found;
  };
  const std::vector<std::string> notesInOrder{"甲", std::string(5000, 'x'), "丙"};
  EXPECT_EQ(run("Select Note from Notes order by Id"), notesInOrder);  // the body from the file
  EXPECT_TRUE(connection.openedFromPrefetch());
  // The same statement a second time still gives the same rows.
  EXPECT_EQ(run("Select Note from Notes order by Id"), notesInOrder);
  run("Update Notes set Id = 9 where Id = 1");
  // The Update changed the table, so Select Id shows the new 9, in stored order, instead of the
  // rows run ahead.
  EXPECT_EQ(run("Select Id from Notes"), (std::vector<std::string>{"9", "2", "3"}));
}

TEST_F(ReadAhead, AFileChangedOrReplacedSinceIsReadAgain) {
  jet::writeDatabase(file, {notes({"旧"})});
  ado::PrefetchJetTables(file);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the old file is read by now
  std::filesystem::remove(file);
  // The file is replaced by one with different rows, and read must return the new ones.
  jet::writeDatabase(file, {notes({"新", "新二"})});
  EXPECT_EQ(read(), (std::vector<std::string>{"新", "新二"}));

  ado::PrefetchJetTables(file);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The same file, written to since (its time of change is all that tells).
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
  bool ahead = true;
  EXPECT_EQ(read(&ahead), (std::vector<std::string>{"新", "新二"}));
  EXPECT_FALSE(ahead);
}

TEST_F(ReadAhead, AFailedReadAheadLeavesTheErrorToTheConnection) {
  {
    std::ofstream damaged(file, std::ios::binary);
    // 8192 bytes that are no database; the read ahead of this file fails.
    damaged << std::string(8192, '\x7f');
  }
  // Neither this read ahead nor the one of the missing file throws; the error only comes from the
  // connection's own open.
  ado::PrefetchJetTables(file);
  EXPECT_THROW(read(), ado::Error);
  ado::PrefetchJetTables(folder / "missing.mdb");
  jet::writeDatabase(file, {notes({"有"})});
  bool ahead = true;
  // The rewritten file is read by the connection itself, not from a read ahead (ahead is false).
  EXPECT_EQ(read(&ahead), std::vector<std::string>{"有"});
  EXPECT_FALSE(ahead);
}
