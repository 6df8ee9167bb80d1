// Files that are no term database, or a damaged one: the start (open, first listing, refresh,
// category load) ends in ado::Error, never in a crash, a hang or another exception.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"
#include "quorvia_config.h"
#include "store/TermStore.h"

namespace fs = std::filesystem;

namespace {

class Damaged : public ::testing::Test {
 protected:
  fs::path folder;
  void SetUp() override {
    folder = fs::path(::testing::TempDir()) / ("store-damaged-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  void write(const std::string& bytes) {
    std::ofstream(store::DatabaseFile(folder), std::ios::binary | std::ios::trunc) << bytes;
  }
  // The start as the window runs it; the message of the error it ends in, or "" when it ran.
  std::string start() {
    ado::Connection connection;
    connection.setConnectionString(store::ConnectionString(folder));
    ado::Query main(connection), categories(connection);
    try {
      store::ReplaceQuery(main, store::kSelectAll);
      store::ReplaceQuery(main, store::kRefresh);
      store::LoadCategories(categories);
    } catch (const ado::Error& e) {
      EXPECT_FALSE(main.active());
      return e.what()[0] ? e.what() : "(empty message)";
    }
    return "";
  }
};

std::string fixtureBytes() {
  const std::vector<std::uint8_t> bytes = jet::buildDatabase(fixture::Tables());
  return {bytes.begin(), bytes.end()};
}

TEST_F(Damaged, TheIntactFileStarts) {
  write(fixtureBytes());
  EXPECT_EQ(start(), "");
}

TEST_F(Damaged, NoFileEmptyFileOrForeignContent) {
  EXPECT_NE(start().find("does not exist"), std::string::npos);
  const std::vector<std::string> contents = {
      "",
      "This is a text file, not a database.\n",
      std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, '\0'),
      std::string(4096 * 3, '\0'),
      std::string(4096 * 3, '\xff'),
  };
  for (const std::string& content : contents) {
    write(content);
    EXPECT_NE(start(), "") << content.size() << " bytes";
  }
  write("");
  EXPECT_NE(start().find("empty"), std::string::npos);
}

TEST_F(Damaged, FolderOfThatName) {
  fs::create_directories(store::DatabaseFile(folder));
  EXPECT_NE(start(), "");
}

// Opening a fifo for reading waits for a writer; the connection's open must not.
TEST_F(Damaged, FifoOfThatNameIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(store::DatabaseFile(folder).c_str(), 0600), 0);
  EXPECT_NE(start().find("not a regular file"), std::string::npos);
}

// Cut inside every page: always an error. Cut at every page boundary: an error whenever a page
// that holds rows, a table definition or the catalog is gone. The index pages at the end of the
// file are never read (nothing here searches by index), so a cut that only drops them leaves
// every row readable; then the start must deliver all of them, none silently missing.
TEST_F(Damaged, TruncatedAtAndInsideAPage) {
  const std::string whole = fixtureBytes();
  ASSERT_EQ(whole.size() % 4096, 0u);
  const std::size_t pages = whole.size() / 4096;
  const auto onlyIndexPagesFrom = [&](std::size_t first) {
    for (std::size_t page = first; page < pages; ++page) {
      const auto type = static_cast<unsigned char>(whole[page * 4096]);
      if (type != 0x03 && type != 0x04) return false;
    }
    return true;
  };
  int complete = 0;
  for (std::size_t page = 0; page < pages; ++page) {
    for (std::size_t cut : {page * 4096 + 1, page * 4096 + 2048, page * 4096 + 4095}) {
      write(whole.substr(0, cut));
      EXPECT_NE(start(), "") << "cut at " << cut << " of " << whole.size();
    }
    write(whole.substr(0, page * 4096));
    if (!onlyIndexPagesFrom(page)) {
      EXPECT_NE(start(), "") << "cut at page " << page << " of " << pages;
      continue;
    }
    ado::Connection connection;
    connection.setConnectionString(store::ConnectionString(folder));
    ado::Query main(connection), categories(connection);
    try {
      store::ReplaceQuery(main, store::kSelectAll);
      EXPECT_EQ(main.recordCount(), fixture::kTerms) << "cut at page " << page;
      EXPECT_EQ(store::LoadCategories(categories).names.size(),
                static_cast<std::size_t>(fixture::kCategories));
      ++complete;
    } catch (const ado::Error&) {
      // Refusing the file is as good.
    }
  }
  RecordProperty("complete_after_index_cut", complete);
}

TEST_F(Damaged, SharedDamagedFiles) {
  const fs::path damaged = fs::path(quorvia::config::kSharedDir) / "jet-damaged";
  if (!fs::is_directory(damaged)) GTEST_SKIP() << "no folder " << damaged;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(damaged)) {
    if (entry.path().extension() != ".mdb") continue;
    ++files;
    fs::copy_file(entry.path(), store::DatabaseFile(folder), fs::copy_options::overwrite_existing);
    const std::string message = start();
    EXPECT_NE(message, "") << entry.path().filename();
  }
  EXPECT_GT(files, 0);
}

// A real Access file without the term tables: it opens, and the statements name what is missing.
TEST_F(Damaged, AccessFileWithoutTheTermTables) {
  const fs::path sample = fs::path(quorvia::config::kSharedDir) / "jet-samples" / "mdbreader-V2000-test.mdb";
  if (!fs::is_regular_file(sample)) GTEST_SKIP() << "no file " << sample;
  fs::copy_file(sample, store::DatabaseFile(folder));
  EXPECT_NE(start().find("no such table: Article"), std::string::npos);
  ado::Connection connection;
  connection.setConnectionString(store::ConnectionString(folder));
  ado::Query query(connection);
  store::ReplaceQuery(query, "Select * from Table1");
  EXPECT_EQ(query.recordCount(), 2);
}

}  // namespace
