// Our rows against what mdb-export (mdbtools) prints for every table of the real Access files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.h"
#include "jet/reader.h"
#include "jet/writer.h"
#include "quorvia_config.h"
#include "tests/jet/reader/mdb_export_format.h"

namespace {

namespace fs = std::filesystem;

// Both tests that read real files resolve them under the jet-samples folder of the configured
// shared directory.
fs::path samplesDir() { return fs::path(quorvia::config::kSharedDir) / "jet-samples"; }

// Lists only the .mdb files directly in that folder, without recursion, and sorts them so files
// are visited in a fixed order. A missing folder gives an empty list instead of a
// directory_iterator exception.
std::vector<fs::path> sampleFiles() {
  std::vector<fs::path> out;
  if (!fs::is_directory(samplesDir())) return out;
  for (const auto& e : fs::directory_iterator(samplesDir())) {
    if (e.path().extension() == ".mdb") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// For each sample, the user table list must equal mdb-export's. Then every table, including system
// ones, is read and each row is formatted like mdb-export and compared line by line.
TEST(ReaderOracle, EveryTableOfEverySampleEqualsMdbExport) {
  if (!fs::is_directory(samplesDir())) GTEST_SKIP() << "no sample folder at " << samplesDir();
  if (!jettest::haveMdbTools()) GTEST_SKIP() << "mdb-export is not installed";
  int compared = 0;
  for (const fs::path& file : sampleFiles()) {
    SCOPED_TRACE(file.filename().string());
    jet::Reader reader(file);
    EXPECT_EQ(reader.tableNames(), jettest::mdbTables(file, false));
    // Passing true includes system tables. A table that fails to parse is accepted only if it is
    // missing from the user list and its error names an unsupported type.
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
      // ASSERT ends the test on a count mismatch, so the loop below never indexes past the shorter
      // vector.
      ASSERT_EQ(ours.size(), expected.size());
      for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], expected[i]) << "row " << i;
      ++compared;
    }
  }
  // Requires at least one real comparison, so a run where every table was skipped or failed with
  // an accepted error does not pass.
  EXPECT_GT(compared, 0);
}

// The temporary ofstream closes at the end of the statement, so the bytes are flushed before the
// reader or mdb-export opens the file.
void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns the value's in-memory bytes. On a little-endian host these match the little-endian
// encoding searched for in the file.
std::vector<std::uint8_t> le(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return {b, b + n};
}

// Returns the needle's position and fails via EXPECT if the needle is absent or appears more than
// once, since an ambiguous match could patch the wrong value. When the needle is absent, the
// position equals hay.size().
std::size_t findOnce(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  EXPECT_NE(it, hay.end());
  EXPECT_EQ(std::search(it + 1, hay.end(), needle.begin(), needle.end()), hay.end());
  return static_cast<std::size_t>(it - hay.begin());
}

// The samples hold few numbers; this puts other values into Table1 of a copy (Double, Single,
// Currency, Date/Time) and compares with mdb-export on the copy.
TEST(ReaderOracle, NumbersAndDatesOfAPatchedSampleEqualMdbExport) {
  const fs::path sample = samplesDir() / "mdbreader-V2000-test.mdb";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample file " << sample;
  if (!jettest::haveMdbTools()) GTEST_SKIP() << "mdb-export is not installed";
  std::ifstream in(sample, std::ios::binary);
  const std::vector<std::uint8_t> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Row 0 of Table1: F Double 444.555, then G Date 27293.0 and H Currency 35000 side by side.
  const double f = 444.555, g = 27293.0;
  // Both values are found by their exact 8-byte patterns. The Currency cell is taken to follow the
  // Date cell directly, as the comment above states.
  const std::size_t doubleAt = findOnce(original, le(&f, 8));
  const std::size_t dateAt = findOnce(original, le(&g, 8));
  const std::size_t moneyAt = dateAt + 8;
  // F's column descriptor: type 0x07, magic, column number 5.
  const std::size_t fTypeAt = findOnce(original, {0x07, 0x59, 0x06, 0x00, 0x00, 0x05, 0x00});

  auto put = [](std::vector<std::uint8_t>& b, std::size_t at, const void* v, std::size_t n) {
    std::memcpy(b.data() + at, v, n);
  };
  // Each patch is applied to a fresh copy of the original, so patches never stack and each case
  // changes one value.
  std::vector<std::function<void(std::vector<std::uint8_t>&)>> patches;
  for (double d : {1.0 / 3, 1e20, 1.5e-7, 123456.7890123457, -0.1, 1e15, 1e16, 0.0}) {
    patches.push_back([=](auto& b) { put(b, doubleAt, &d, 8); });
  }
  // 16777217.0f cannot be held exactly in a float and rounds to 16777216, so the comparison uses
  // the stored value.
  for (float x : {1.0f / 3, 444.555f, 1.5e-7f, 123456.789f, 16777217.0f, -2.5f}) {
    patches.push_back([=](auto& b) {
      b[fTypeAt] = 0x06;
      put(b, doubleAt, &x, 4);
    });
  }
  // Currency cells are written as raw 64-bit integers, covering both signs and small magnitudes.
  for (std::int64_t m : {std::int64_t{-1234567}, std::int64_t{922337203685477}, std::int64_t{5}, std::int64_t{-5}}) {
    patches.push_back([=](auto& b) { put(b, moneyAt, &m, 8); });
  }
  // 0.5/86400 is exactly half a second past day 0 and 0.49/86400 is just under it. Together with
  // 40461.999994 and 40461.999995 near midnight, they probe how seconds are rounded.
  for (double d : {40461.5, 40461.999994, 40461.999995, 36526.123456, 0.5 / 86400, 0.49 / 86400, 1.0}) {
    patches.push_back([=](auto& b) { put(b, dateAt, &d, 8); });
  }
  // One temp path is overwritten for each patch and removed after the loop.
  const fs::path copy = fs::path(::testing::TempDir()) / "jet_reader_patched.mdb";
  for (std::size_t i = 0; i < patches.size(); ++i) {
    SCOPED_TRACE("patch " + std::to_string(i));
    std::vector<std::uint8_t> bytes = original;
    patches[i](bytes);
    writeFile(copy, bytes);
    const jet::Reader reader(copy);
    const std::vector<std::string> expected = jettest::mdbExport(copy, "Table1");
    // An empty export means mdb-export could not read the patched copy, which would make the
    // comparison meaningless.
    ASSERT_FALSE(expected.empty());
    // Only row 0 is compared, because every patch targets cells of row 0.
    EXPECT_EQ(jettest::formatLikeMdbExport(reader.table("Table1"), reader.rows("Table1").at(0)), expected[0]);
  }
  fs::remove(copy);
}

// A file from our writer: Chinese text compressed and not, memos up to 60,000 characters, NULLs.
TEST(ReaderOracle, AWrittenFileEqualsMdbExport) {
  if (!jettest::haveMdbTools()) GTEST_SKIP() << "mdb-export is not installed";
  const fs::path file = fs::path(::testing::TempDir()) / "jet_reader_written.mdb";
  // The file is built by the writer rather than taken from samples, so this test needs only
  // mdb-export and checks writer and reader against it together.
  writeFile(file, jet::buildDatabase(jet_test::sampleTables()));
  const jet::Reader reader(file);
  EXPECT_EQ(reader.tableNames(), jettest::mdbTables(file, false));
  // Only user tables are compared here, unlike the sample test, which also reads system tables.
  for (const std::string& name : reader.tableNames()) {
    SCOPED_TRACE(name);
    const jet::TableInfo info = reader.table(name);
    const std::vector<std::string> expected = jettest::mdbExport(file, name);
    const std::vector<jet::Row> rows = reader.rows(name);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(jettest::formatLikeMdbExport(info, rows[i]), expected[i]) << "row " << i;
    }
  }
  fs::remove(file);
}

}  // namespace
