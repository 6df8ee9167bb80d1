// Our rows against what mdb-export (mdbtools) prints for every table of the real Access files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/reader.h"
#include "quorvia_config.h"
#include "tests/jet/reader/mdb_export_format.h"

namespace {

namespace fs = std::filesystem;

fs::path samplesDir() { return fs::path(quorvia::config::kSharedDir) / "jet-samples"; }

std::vector<fs::path> sampleFiles() {
  std::vector<fs::path> out;
  if (!fs::is_directory(samplesDir())) return out;
  for (const auto& e : fs::directory_iterator(samplesDir())) {
    if (e.path().extension() == ".mdb") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReaderOracle, EveryTableOfEverySampleEqualsMdbExport) {
  if (!fs::is_directory(samplesDir())) GTEST_SKIP() << "no sample folder at " << samplesDir();
  if (!jettest::haveMdbTools()) GTEST_SKIP() << "mdb-export is not installed";
  int compared = 0;
  for (const fs::path& file : sampleFiles()) {
    SCOPED_TRACE(file.filename().string());
    jet::Reader reader(file);
    EXPECT_EQ(reader.tableNames(), jettest::mdbTables(file, false));
    for (const std::string& name : jettest::mdbTables(file, true)) {
      SCOPED_TRACE(name);
      jet::TableInfo info;
      try {
        info = reader.table(name);
      } catch (const jet::FormatError& e) {
        // Access keeps tables of its own with column types outside Jet 4; only those may fail.
        const std::vector<std::string> users = reader.tableNames();
        const bool user = std::find(users.begin(), users.end(), name) != users.end();
        EXPECT_FALSE(user) << e.what();
        EXPECT_NE(std::string(e.what()).find("unsupported type"), std::string::npos) << e.what();
        continue;
      }
      const std::vector<std::string> expected = jettest::mdbExport(file, name);
      std::vector<std::string> ours;
      for (const jet::Row& row : reader.rows(name)) ours.push_back(jettest::formatLikeMdbExport(info, row));
      ASSERT_EQ(ours.size(), expected.size());
      for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], expected[i]) << "row " << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
