// Files made by the writer, read back by libmdb, by mdb-reader and by the invariant checker.

#include <gtest/gtest.h>

#include <QProcess>

#include "fixtures.h"
#include "jet/reader.h"
#include "invariants.h"
#include "oracles.h"
#include "test_support.h"

namespace jet_test {
namespace {

std::string libmdbType(jet::ColumnType t) { return std::to_string(static_cast<int>(t)); }

// Checker: no rule broken, and the decoded tables equal the written ones value for value.
void expectCheckedAndDecoded(const Report& report, const std::vector<jet::Table>& written) {
  EXPECT_TRUE(report.problems.empty()) << report.problemText();
  ASSERT_EQ(report.tables.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto& w = written[i];
    const auto& d = report.tables[i];
    EXPECT_EQ(d.name, w.name);
    ASSERT_EQ(d.columns.size(), w.columns.size());
    for (std::size_t c = 0; c < w.columns.size(); ++c) {
      EXPECT_EQ(d.columns[c].name, w.columns[c].name);
      EXPECT_EQ(d.columns[c].type, w.columns[c].type);
      EXPECT_EQ(d.columns[c].autoNumber, w.columns[c].autoNumber);
      EXPECT_EQ(d.columns[c].compressed, w.columns[c].compressed);
      if (w.columns[c].type == jet::ColumnType::Text) {
        EXPECT_EQ(d.columns[c].maxChars, w.columns[c].maxChars);
      }
    }
    EXPECT_EQ(d.storedRowCount, w.rows.size());
    ASSERT_EQ(d.rows.size(), w.rows.size());
    std::size_t mismatches = 0;
    for (std::size_t r = 0; r < w.rows.size(); ++r)
      if (d.rows[r] != w.rows[r] && ++mismatches <= 3) ADD_FAILURE() << "checker decoded " << w.name << " row " << r << " differently";
    EXPECT_EQ(mismatches, 0u);
  }
}

// Our own reader: same tables, columns and values (NULL and empty apart, exact numbers).
void expectReadByReader(const std::filesystem::path& file, const std::vector<jet::Table>& tables) {
  const jet::Reader reader(file);
  std::vector<std::string> names;
  for (const auto& t : tables) names.push_back(t.name);
  ASSERT_EQ(reader.tableNames(), names);
  for (const auto& t : tables) {
    const jet::TableInfo info = reader.table(t.name);
    ASSERT_EQ(info.columns.size(), t.columns.size()) << t.name;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      EXPECT_EQ(info.columns[c].name, t.columns[c].name);
      EXPECT_EQ(info.columns[c].type, t.columns[c].type) << t.columns[c].name;
    }
    EXPECT_EQ(info.rowCount, t.rows.size()) << t.name;
    const auto rows = reader.rows(t.name);
    ASSERT_EQ(rows.size(), t.rows.size()) << t.name;
    std::size_t mismatches = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r] != t.rows[r] && ++mismatches <= 3) ADD_FAILURE() << "Reader: " << t.name << " row " << r << " differs";
    EXPECT_EQ(mismatches, 0u) << t.name;
  }
}

void expectReadByOracles(const std::filesystem::path& file, const std::vector<jet::Table>& tables) {
  expectReadByReader(file, tables);
  expectSameTables(tables, readWithLibmdb(file.string()), libmdbText, libmdbType, "libmdb");
  std::string error;
  const auto viaNode = readWithMdbReader(file.string(), error);
  ASSERT_TRUE(error.empty()) << error << " (run tools/setup.sh to install the npm oracle)";
  expectSameTables(tables, viaNode, mdbReaderText, readerTypeName, "mdb-reader");
  for (std::size_t i = 0; i < tables.size() && i < viaNode.size(); ++i)
    EXPECT_EQ(viaNode[i].rowCount, static_cast<long long>(tables[i].rows.size())) << "mdb-reader rowCount of " << tables[i].name;
}

TEST(WriterOracles, ArticleAndClassReadBackByEveryReader) {
  const auto tables = sampleTables();
  const auto file = tempFile("sample.mdb");
  jet::writeDatabase(file, tables);

  const Report report = checkFile(readAll(file));
  expectCheckedAndDecoded(report, tables);
  EXPECT_GT(report.inlineValues, 0u);
  EXPECT_GT(report.singleValues, 0u);
  EXPECT_GT(report.chainedValues, 0u);
  EXPECT_GT(report.compressedTexts, 0u);
  expectReadByOracles(file, tables);

  // mdb-schema reads the index definitions: primary keys and the plain indexes of Class.
  QProcess schema;
  schema.start("mdb-schema", {QString::fromStdString(file.string()), "postgres"});
  ASSERT_TRUE(schema.waitForFinished(30000));
  const std::string ddl = schema.readAllStandardOutput().toStdString();
  EXPECT_NE(ddl.find("\"article_pkey\" PRIMARY KEY (\"编号\")"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("\"class_pkey\" PRIMARY KEY (\"classid\")"), std::string::npos) << ddl;
  for (const char* column : {"classid", "parentid", "classorderid"})
    EXPECT_NE(ddl.find(std::string("ON \"class\" (\"") + column + "\")"), std::string::npos) << column << "\n" << ddl;
}

TEST(WriterOracles, HundredThousandArticleRows) {
  const std::vector<jet::Table> tables = {articleRows(100000, 400), jet::classTable()};
  const auto file = tempFile("large.mdb");
  jet::writeDatabase(file, tables);

  const Report report = checkFile(readAll(file));
  expectCheckedAndDecoded(report, tables);
  EXPECT_GT(report.referenceMaps, 0u) << "the table outgrows an inline usage map";
  ASSERT_NE(report.table("Article"), nullptr);
  EXPECT_EQ(report.table("Article")->indexDepths, std::vector<int>{2});
  EXPECT_EQ(report.table("Article")->storedAutoNumber, std::get<std::int64_t>(tables[0].rows.back()[0]));
  expectReadByOracles(file, tables);
}

TEST(WriterOracles, OtherTypesEmptyTablesAndLongDefinitions) {
  jet::Table numbers;
  numbers.name = "Numbers";  // fixed-length columns only: rows without a variable part
  auto col = [](const std::string& name, jet::ColumnType type) {
    jet::Column c;
    c.name = name;
    c.type = type;
    return c;
  };
  numbers.columns = {col("B", jet::ColumnType::Byte),     col("I", jet::ColumnType::Integer), col("L", jet::ColumnType::Long),
                     col("S", jet::ColumnType::Single),   col("D", jet::ColumnType::Double),  col("T", jet::ColumnType::DateTime),
                     col("Y", jet::ColumnType::Boolean)};
  numbers.indexes = {jet::Index{"L", {2}, false, false}};
  numbers.rows = {
      {std::int64_t(0), std::int64_t(-32768), std::int64_t(-2147483647 - 1), 1.5, -0.25, jet::DateTime{1.5}, true},
      {std::int64_t(255), std::int64_t(32767), std::int64_t(2147483647), -1024.5, 3.141592653589793, jet::DateTime{73050.75}, false},
      {std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, false},
  };
  jet::Table empty = jet::articleTable();
  empty.name = "EmptyArticle";
  jet::Table wide;
  wide.name = "Wide_Table_1";  // a definition spread over several pages
  for (int i = 0; i < 200; ++i) {
    jet::Column c = col("第" + std::to_string(i) + "列 with a long column name to fill the definition", jet::ColumnType::Long);
    if (i % 3 == 1) {
      c.type = jet::ColumnType::Text;
      c.maxChars = 10;
      c.compressed = i % 2 == 0;
    }
    wide.columns.push_back(c);
  }
  for (int r = 0; r < 3; ++r) {
    jet::Row row;
    for (int i = 0; i < 200; ++i) {
      if (i % 3 == 1) row.push_back(r == 2 ? jet::Value() : jet::Value("v" + std::to_string(r * 1000 + i)));
      else row.push_back(std::int64_t(r * 1000 + i));
    }
    wide.rows.push_back(row);
  }
  const std::vector<jet::Table> tables = {numbers, empty, wide};
  const auto file = tempFile("shapes.mdb");
  jet::writeDatabase(file, tables);

  const Report report = checkFile(readAll(file));
  expectCheckedAndDecoded(report, tables);
  ASSERT_NE(report.table("Wide_Table_1"), nullptr);
  EXPECT_GE(report.table("Wide_Table_1")->definitionPages, 3u);

  expectReadByReader(file, tables);
  std::string error;
  const auto viaNode = readWithMdbReader(file.string(), error);
  ASSERT_TRUE(error.empty()) << error;
  expectSameTables(tables, viaNode, mdbReaderText, readerTypeName, "mdb-reader");
  // libmdb prints floating-point values in its own format; the tables, columns and the
  // integer-valued tables must still agree.
  const auto viaLibmdb = readWithLibmdb(file.string());
  ASSERT_EQ(viaLibmdb.size(), 3u);
  EXPECT_EQ(viaLibmdb[0].rows.size(), 3u);
  expectSameTables({empty, wide}, {viaLibmdb[1], viaLibmdb[2]}, libmdbText, libmdbType, "libmdb");
}

}  // namespace
}  // namespace jet_test
