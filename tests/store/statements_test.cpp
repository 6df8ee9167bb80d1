// The statements of the term grid and the category list, run as the window runs them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "store/TermStore.h"

namespace {

// Each test runs twice: on the tables handed to the connection directly, and on the file the
// test program carries, written beside a "program folder" as at a first start and read back
// through the connection string's "Data.mdb".
class Statements : public ::testing::TestWithParam<bool> {
 protected:
  std::filesystem::path folder;
  ado::Connection connection;
  ado::Query main{connection};
  ado::Query categories{connection};

  void SetUp() override {
    if (GetParam()) {
      folder = std::filesystem::path(::testing::TempDir()) /
               ("store-statements-" + std::to_string(::getpid()));
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      store::EnsureDatabaseFile(folder);
      connection.setConnectionString(store::ConnectionString(folder));
    } else {
      connection.setConnectionString(store::ConnectionString("/nowhere"));
      connection.setTableSource(ado::FixedTables(fixture::ForConnection(fixture::Tables())));
    }
  }
  void TearDown() override {
    connection.close();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  int titleSearch(const std::string& keyword) {
    store::ReplaceQuery(main, store::kTitleSearch, {store::LikePattern(keyword)});
    return main.recordCount();
  }
  std::vector<std::string> column(int index) {
    std::vector<std::string> values;
    for (int row = 0; row < main.recordCount(); ++row) values.push_back(main.text(row, index));
    return values;
  }
};

TEST_P(Statements, FirstListingThenRefresh) {
  store::ReplaceQuery(main, store::kSelectAll);
  EXPECT_EQ(main.recordCount(), fixture::kTerms);
  ASSERT_EQ(main.fieldCount(), 5);
  EXPECT_EQ(main.fieldName(2), "内容");
  EXPECT_EQ(main.fieldName(4), "ClassName");
  EXPECT_EQ(column(0).front(), "1");
  EXPECT_EQ(main.fieldText(3), "2010-10-10 10:00:00");

  store::ReplaceQuery(main, store::kRefresh);
  EXPECT_EQ(main.recordCount(), fixture::kTerms);
  ASSERT_EQ(main.fieldCount(), 3);
  EXPECT_EQ(main.fieldName(0), "编号");
  EXPECT_EQ(main.fieldName(1), "标题");
  EXPECT_EQ(main.fieldName(2), "内容");
  const std::vector<std::string> numbers = column(0);
  EXPECT_EQ(numbers.front(), std::to_string(fixture::kHighestNumber));
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    EXPECT_GT(std::stoi(numbers[i - 1]), std::stoi(numbers[i]));
  }
  EXPECT_EQ(main.fieldText(1), "脏腑");
  EXPECT_EQ(main.fieldText(2), "0123456789ABCDEF21");
}

TEST_P(Statements, ReplaceQueryTakesOnlyTheNewParameters) {
  titleSearch("阴阳");
  store::ReplaceQuery(main, store::kSelectAll);
  EXPECT_EQ(main.recordCount(), fixture::kTerms);
  EXPECT_EQ(main.sql(), store::kSelectAll);
}

TEST(LikePattern, PutsTheTextBetweenTwoWildcards) {
  EXPECT_EQ(store::LikePattern("阴阳"), "%阴阳%");
  EXPECT_EQ(store::LikePattern(""), "%%");
  EXPECT_EQ(store::LikePattern(std::string("a\0b", 3)), std::string("%a\0b%", 5));
}

struct KeywordCase {
  std::string keyword;
  int count;
};

// No keyword raises or changes what the statement does: quotes, semicolons, comment marks,
// brackets and backslashes are plain characters; % and _ stay wildcards.
TEST_P(Statements, TitleSearchCountsForEveryKindOfKeyword) {
  const std::vector<KeywordCase> cases = {
      {"阴阳", 2},
      {"阴", 2},
      {"qi", 1},  // Latin letters without regard to case
      {"QI 气", 1},
      {"'", 1},
      {"it's", 1},
      {"\"", 1},
      {";", 1},
      {"--", 1},
      {"[", 1},
      {"]", 1},
      {"[x]", 1},  // no character classes: [x] does not stand for x
      {"\\", 1},
      {"\\y", 1},
      {"%", fixture::kTerms},
      {"_", fixture::kTerms},
      {"a_b", 2},  // a_b and axb
      {"100%纯", 2},
      {"🌿", 1},
      {"🌿_药", 1},  // _ takes one whole character, not one byte
      {"气_", 1},    // 气血津液, not Qi 气: _ needs a character after 气
      {"' or '1'='1", 0},
      {"'; Delete from Article; --", 0},
      {"\") or 1=1 --", 0},
      {std::string(10000, 'a'), 0},
      {[] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "阴";
         return s;
       }(),
       0},
      {[] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "🌿";  // 80,000 bytes
         return s;
       }(),
       0},
      {std::string("阳\0x", 4), 0},  // a NUL is a character like any other, not an end
      {std::string("\0", 1), 0},
      {"\xff\xfe", 0},  // not UTF-8
      {"请输入搜索关键词", 0},
  };
  for (const KeywordCase& c : cases) {
    const std::string label = c.keyword.substr(0, 40) + " (" + std::to_string(c.keyword.size()) +
                              " bytes)";
    try {
      EXPECT_EQ(titleSearch(c.keyword), c.count) << label;
    } catch (const std::exception& e) {
      ADD_FAILURE() << label << ": " << e.what();
    }
  }
  // The statement still reads the whole table afterwards.
  store::ReplaceQuery(main, store::kSelectAll);
  EXPECT_EQ(main.recordCount(), fixture::kTerms);
}

TEST_P(Statements, TitleSearchResultHasAllColumnsInStoredOrder) {
  titleSearch("阴阳");
  ASSERT_EQ(main.fieldCount(), 5);
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "16"}));
  EXPECT_EQ(main.fieldText("ClassName"), "0,27,28,");
}

TEST_P(Statements, CategoryFilterFindsTheCategoryAndEveryOneBelowIt) {
  const std::vector<KeywordCase> cases = {
      {"0,27,", fixture::kTerms},  // the top path lists every term
      {"0,27,28,", 4},
      {"0,27,3,", 4},  // not the terms of 0,27,30,
      {"0,27,30,", 6},
      {"0,27,31,", 0},
      {"0,27,2", 4},   // a path without its closing comma would match 0,27,28, too
  };
  for (const KeywordCase& c : cases) {
    store::ReplaceQuery(main, store::kClassFilter, {store::LikePattern(c.keyword)});
    EXPECT_EQ(main.recordCount(), c.count) << c.keyword;
    for (int row = 0; row < main.recordCount(); ++row) {
      EXPECT_NE(main.text(row, 4).find(c.keyword), std::string::npos);
    }
  }
}

TEST_P(Statements, CategoryLoadKeepsStoredOrderAndClosesItsQuery) {
  const store::Categories loaded = store::LoadCategories(categories);
  EXPECT_EQ(loaded.names, (std::vector<std::string>{"中医术语", "阴阳五行", "方剂", "气血", "空分类",
                                                    "无路径", "针灸"}));
  EXPECT_EQ(loaded.paths, (std::vector<std::string>{"0,27,", "0,27,28,", "0,27,30,", "0,27,3,",
                                                    "0,27,31,", "", "0,27,32,"}));
  EXPECT_FALSE(categories.active());
  EXPECT_TRUE(connection.connected());
  // A second load gives the same lists.
  EXPECT_EQ(store::LoadCategories(categories).names, loaded.names);
}

INSTANTIATE_TEST_SUITE_P(Store, Statements, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "File" : "Tables"; });

TEST(StatementErrors, MissingTableOrColumnReachesTheCaller) {
  ado::Connection connection;
  connection.setConnectionString(store::ConnectionString("/nowhere"));
  jet::Table article = fixture::Tables()[0];
  article.columns.pop_back();  // no ClassName
  for (jet::Row& row : article.rows) row.pop_back();
  connection.setTableSource(ado::FixedTables(fixture::ForConnection({article})));  // no Class
  ado::Query main(connection), categories(connection);
  store::ReplaceQuery(main, store::kSelectAll);
  EXPECT_EQ(main.recordCount(), fixture::kTerms);
  try {
    store::ReplaceQuery(main, store::kClassFilter, {store::LikePattern("0,27,")});
    ADD_FAILURE();
  } catch (const ado::Error& e) {
    EXPECT_NE(std::string(e.what()).find("ClassName"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(main.active());
  EXPECT_THROW(store::LoadCategories(categories), ado::Error);
  EXPECT_FALSE(categories.active());
}

}  // namespace
