// The database file beside the program: names without regard to case, the resource it is written
// from, and the discard after a failed start.

#include <gtest/gtest.h>

#include <QFile>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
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

// A unix socket bound at path; the descriptor stays open until the caller closes it.
int BindSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (fd < 0 || name.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(DatabaseFile, NameHeldByNoRegularFileIsADamagedDatabaseAndNeverOpened) {
  // Each throws at once (opening a fifo for writing would wait for ever), the recovery's discard
  // removes the name, and the next start writes the database whole.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"socket", [](const fs::path& f) { ::close(BindSocket(f)); ASSERT_TRUE(fs::is_socket(f)); }},
      {"link to a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
  };
  const fs::path file = dir / "data.mdb";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(file);
    store::DatabaseIdentity used;
    EXPECT_THROW(store::EnsureDatabaseFile(dir, &used), std::runtime_error);
    EXPECT_TRUE(used.known);
    EXPECT_TRUE(store::DiscardDatabaseFile(dir, used));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    store::EnsureDatabaseFile(dir);
    EXPECT_EQ(readFile(file), resourceBytes(":/MDB/DATA"));
    fs::remove(file);
  }
  EXPECT_TRUE(fs::exists("/dev/zero"));
}

TEST_F(DatabaseFile, DiscardDeletesOnlyTheFileItFailedOn) {
  const fs::path file = dir / "data.mdb";
  std::ofstream(dir / "DATA.MDB") << "damaged";
  store::DatabaseIdentity used;
  store::EnsureDatabaseFile(dir, &used);
  ASSERT_TRUE(used.known);
  EXPECT_TRUE(store::DiscardDatabaseFile(dir, used));  // whatever its case
  EXPECT_FALSE(fs::exists(dir / "DATA.MDB"));
  EXPECT_TRUE(store::DiscardDatabaseFile(dir, used));  // gone already: nothing to do

  // Replaced since by another start's whole file: that one stays.
  std::ofstream(file) << "damaged";
  store::EnsureDatabaseFile(dir, &used);
  std::ofstream(dir / "other") << "whole";
  fs::rename(dir / "other", file);
  EXPECT_TRUE(store::DiscardDatabaseFile(dir, used));
  EXPECT_EQ(readFile(file), "whole");

  // A start that failed before it looked at the file leaves it alone.
  EXPECT_TRUE(store::DiscardDatabaseFile(dir, store::DatabaseIdentity{}));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(store::DiscardDatabaseFile(dir / "no" / "where", used));

  // A folder in the way is not removed, and says so.
  fs::remove(file);
  fs::create_directories(dir / "Data.mdb");
  EXPECT_THROW(store::EnsureDatabaseFile(dir, &used), std::runtime_error);
  EXPECT_FALSE(store::DiscardDatabaseFile(dir, used));
  EXPECT_TRUE(fs::is_directory(dir / "Data.mdb"));
}

TEST_F(DatabaseFile, DiscardInAFolderWithoutWriteAccessSaysSo) {
  // Root may remove anything, so the discard runs as "nobody" in a child process.
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\"";
  std::ofstream(dir / "data.mdb") << "damaged";
  ::chmod(dir.c_str(), 0555);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 2;
    if (::getuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
                            ::setuid(nobody->pw_uid) == 0)) {
      store::DatabaseIdentity used;
      try {
        store::EnsureDatabaseFile(dir, &used);
        code = store::DiscardDatabaseFile(dir, used) ? 1 : 0;
      } catch (...) {
        code = 3;
      }
    }
    ::_exit(code);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(dir.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
  EXPECT_EQ(readFile(dir / "data.mdb"), "damaged");
}

// The start as the window runs it, with its recovery; true when it ran.
bool Start(const fs::path& folder) {
  store::DatabaseIdentity used;
  try {
    store::EnsureDatabaseFile(folder, &used);
    ado::Connection connection;
    connection.setConnectionString(store::ConnectionString(folder));
    ado::Query main(connection), categories(connection);
    store::ReplaceQuery(main, store::kSelectAll);
    store::ReplaceQuery(main, store::kRefresh);
    store::LoadCategories(categories);
    return main.recordCount() > 0;
  } catch (...) {
    store::DiscardDatabaseFile(folder, used);
    return false;
  }
}

TEST_F(DatabaseFile, TwoStartsTogetherInAnEmptyFolderBothRunOnAWholeFile) {
  const std::string whole = resourceBytes(":/MDB/DATA");
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path folder = dir / std::to_string(round);
    fs::create_directory(folder);
    // Both children wait on the pipe until the parent closes it, then start at once.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        ::close(gate[1]);
        char c;
        while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(Start(folder) ? 0 : 1);
      }
      ASSERT_GT(child, 0);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a start failed";
    }
    EXPECT_EQ(readFile(folder / "data.mdb"), whole);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"data.mdb"}) << "nothing but the database stays";
    if (HasFailure()) break;
  }
}

}  // namespace
