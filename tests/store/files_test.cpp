// The database file beside the program: names without regard to case, the resource it is written
// from, and the discard after a failed start.

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/files.h"
#include "store/TermStore.h"
#include "store/res.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string resourceBytes(const char* path) {
  QFile resource(path);
  if (!resource.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = resource.readAll();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A fresh, empty folder per test, removed afterwards.
struct Folder : ::testing::Test {
  fs::path dir;
  Folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(::testing::TempDir()) /
          (std::string("store-") + info->test_suite_name() + "-" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Folder() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// --- Names without regard to case ----------------------------------------------------------------

using ResolvePath = Folder;

TEST_F(ResolvePath, FindsEveryComponentInWhateverCaseItWasWritten) {
  fs::create_directories(dir / "Program Files" / "Quorvia");
  std::ofstream(dir / "Program Files" / "Quorvia" / "data.mdb") << "x";
  EXPECT_EQ(platform::ResolvePathNoCase(dir / "program files" / "QUORVIA" / "Data.mdb"),
            dir / "Program Files" / "Quorvia" / "data.mdb");
  EXPECT_EQ(platform::ResolvePathNoCase(dir / "Program Files" / "Quorvia" / "data.mdb"),
            dir / "Program Files" / "Quorvia" / "data.mdb");
  // Nothing of that name: the path as asked for, also below a missing folder.
  EXPECT_EQ(platform::ResolvePathNoCase(dir / "PROGRAM FILES" / "other.mdb"),
            dir / "Program Files" / "other.mdb");
  EXPECT_EQ(platform::ResolvePathNoCase(dir / "nothing" / "Data.mdb"), dir / "nothing" / "Data.mdb");
}

TEST_F(ResolvePath, ExactSpellingWinsOverOtherCases) {
  std::ofstream(dir / "DATA.MDB") << "upper";
  std::ofstream(dir / "Data.mdb") << "mixed";
  EXPECT_EQ(platform::ResolvePathNoCase(dir / "Data.mdb"), dir / "Data.mdb");
  EXPECT_EQ(platform::ResolvePathNoCase(dir / "data.mdb"), dir / "DATA.MDB");  // first by name
}

TEST_F(ResolvePath, MatchesNonLatinLettersWithoutRegardToCase) {
  std::ofstream(dir / "Ärzte.mdb") << "x";
  EXPECT_EQ(platform::ResolvePathNoCase(dir / "ärzte.MDB"), dir / "Ärzte.mdb");
}

// --- Resources ----------------------------------------------------------------------------------

using ExtractResource = Folder;

TEST_F(ExtractResource, WritesTheResourceWholeWhateverTheCaseOfNameAndType) {
  const std::string expected = resourceBytes(":/Blob/Sample");
  ASSERT_EQ(expected.size(), 262u);
  for (const auto& [name, type] : {std::pair{"Sample", "Blob"}, std::pair{"SAMPLE", "blob"},
                                   std::pair{"sample", "BLOB"}}) {
    const fs::path out = dir / (std::string(name) + type + ".bin");
    ExtractRes(name, type, out);
    EXPECT_EQ(readFile(out), expected) << name << " " << type;
  }
}

TEST_F(ExtractResource, ReplacesALongerFileWhole) {
  const fs::path out = dir / "x.bin";
  std::ofstream(out) << std::string(10000, 'z');
  ExtractRes("sample", "blob", out);
  EXPECT_EQ(readFile(out), resourceBytes(":/Blob/Sample"));
}

TEST_F(ExtractResource, FailuresAreThrown) {
  fs::create_directories(dir / "folder.bin");
  std::ofstream(dir / "plain") << "x";
  const std::vector<std::tuple<std::string, std::string, fs::path>> cases = {
      {"nothing", "blob", dir / "a.bin"},        // no such name
      {"sample", "nothing", dir / "a.bin"},      // no such type
      {"", "", dir / "a.bin"},
      {"sample", "blob", dir / "folder.bin"},    // a folder is in the way
      {"sample", "blob", dir / "plain" / "a"},   // below a file: no folder to write into
      {"sample", "blob", dir / "missing" / "a"},
  };
  for (const auto& [name, type, path] : cases) {
    EXPECT_THROW(ExtractRes(name, type, path), std::runtime_error) << name << " " << path;
  }
  EXPECT_FALSE(fs::exists(dir / "a.bin"));
}

// --- Database file ------------------------------------------------------------------------------

using DatabaseFile = Folder;

TEST_F(DatabaseFile, NamesAndConnectionString) {
  EXPECT_EQ(store::DatabaseFile("/opt/quorvia"), fs::path("/opt/quorvia/data.mdb"));
  EXPECT_EQ(store::ConnectionString("/opt/quorvia"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/quorvia/Data.mdb;"
            "Persist Security Info=False");
}

TEST_F(DatabaseFile, FolderNameCannotAddToTheConnectionString) {
  const fs::path odd = dir / "x;Provider=Other;Data Source=\"elsewhere";
  fs::create_directories(odd);
  store::EnsureDatabaseFile(odd);
  ado::Connection connection;
  connection.setConnectionString(store::ConnectionString(odd));
  ado::Query query(connection);
  store::ReplaceQuery(query, store::kLoadClasses);
  EXPECT_GT(query.recordCount(), 0);
}

TEST_F(DatabaseFile, FirstStartWritesTheResourceSecondLeavesTheFile) {
  store::EnsureDatabaseFile(dir);
  const fs::path file = dir / "data.mdb";
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(readFile(file), resourceBytes(":/MDB/DATA"));

  const auto old = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, old);
  store::EnsureDatabaseFile(dir);
  EXPECT_EQ(fs::last_write_time(file), old);
}

TEST_F(DatabaseFile, AnyExistingFileIsUsedUnchangedWhateverItsCase) {
  std::ofstream(dir / "DATA.MDB") << "not a database";
  store::EnsureDatabaseFile(dir);
  EXPECT_EQ(readFile(dir / "DATA.MDB"), "not a database");
  EXPECT_FALSE(fs::exists(dir / "data.mdb"));

  std::ofstream(dir / "elsewhere") << "";
  fs::remove(dir / "DATA.MDB");
  fs::create_symlink(dir / "elsewhere", dir / "data.mdb");  // the test follows links
  store::EnsureDatabaseFile(dir);
  EXPECT_EQ(readFile(dir / "elsewhere"), "");
}

TEST_F(DatabaseFile, FolderInTheWayOrNoWritableFolderThrows) {
  fs::create_directories(dir / "a" / "data.mdb");
  EXPECT_THROW(store::EnsureDatabaseFile(dir / "a"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "data.mdb"));

  // A program folder that cannot take a file, also for root: it is a file itself.
  std::ofstream(dir / "b") << "x";
  EXPECT_THROW(store::EnsureDatabaseFile(dir / "b"), std::runtime_error);
}

TEST_F(DatabaseFile, DiscardDeletesTheFileInAnyCaseAndIsSilentOtherwise) {
  std::ofstream(dir / "data.mdb") << "x";
  store::DiscardDatabaseFile(dir);
  EXPECT_FALSE(fs::exists(dir / "data.mdb"));

  store::DiscardDatabaseFile(dir);                 // nothing there
  store::DiscardDatabaseFile(dir / "no" / "where");
  fs::create_directories(dir / "Data.mdb");
  store::DiscardDatabaseFile(dir);                 // a folder is not the file
  EXPECT_TRUE(fs::is_directory(dir / "Data.mdb"));
}

}  // namespace
