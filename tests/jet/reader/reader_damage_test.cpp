// Damaged files: every one ends in FormatError or reads whole, quickly and in bounded memory.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "jet/reader.h"
#include "jet/writer.h"
#include "quorvia_config.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> mdbFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".mdb") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every table of the file, read in full; the names of those that failed, with the reason.
struct Outcome {
  std::map<std::string, std::vector<jet::Row>> tables;  // read whole
  std::string error;                                     // set when opening failed
  std::map<std::string, std::string> failed;             // table -> FormatError text
};

Outcome readAll(std::vector<std::uint8_t> bytes) {
  Outcome o;
  try {
    const jet::Reader r = jet::Reader::fromBytes(std::move(bytes));
    for (const std::string& name : r.allTableNames()) {
      try {
        o.tables[name] = r.rows(name);
      } catch (const jet::FormatError& e) {
        o.failed[name] = e.what();
      }
    }
  } catch (const jet::FormatError& e) {
    o.error = e.what();
  }
  return o;
}

enum class ChildResult { Finished, OtherException, Killed };

// Runs `work` in a child process with `seconds` of CPU time and `extraBytes` of address space
// beyond what the process already uses; a hang, a crash or an allocation beyond the limit shows
// as Killed (or OtherException when the allocation throws).
ChildResult runBounded(const std::function<void()>& work, unsigned seconds, std::size_t extraBytes, int* signal) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::ifstream statm("/proc/self/statm");
    std::size_t vmPages = 0;
    statm >> vmPages;
    const rlim_t as = static_cast<rlim_t>(vmPages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
    const struct rlimit mem = {as, as};
    ::setrlimit(RLIMIT_AS, &mem);
    const struct rlimit cpu = {seconds, seconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::alarm(seconds * 2);
    try {
      work();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? ChildResult::Finished : ChildResult::OtherException;
  *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return ChildResult::Killed;
}

TEST(ReaderDamagedFiles, EndInFormatErrorWithinOneSecondAndBoundedMemory) {
  const fs::path dir = fs::path(quorvia::config::kSharedDir) / "jet-damaged";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no damaged-file folder at " << dir;
  for (const fs::path& file : mdbFiles(dir)) {
    SCOPED_TRACE(file.filename().string());
    std::vector<std::uint8_t> bytes = readFile(file);
    const std::size_t limit = 8 * bytes.size() + (64u << 20);
    int sig = 0;
    // Whatever a table does, reading it returns or throws FormatError; nothing else.
    const ChildResult r = runBounded([&] { (void)readAll(bytes); }, 1, limit, &sig);
    EXPECT_EQ(r, ChildResult::Finished) << "signal " << sig;
    const Outcome o = readAll(bytes);
    std::size_t errors = o.failed.size() + (o.error.empty() ? 0 : 1);
    EXPECT_GT(errors, 0u) << "no table of a damaged file failed";
    // A file cut inside a page is refused at once; its whole pages get the same treatment.
    if (bytes.size() % 4096 != 0) {
      EXPECT_NE(o.error.find("does not end on a page boundary"), std::string::npos) << o.error;
      bytes.resize(bytes.size() / 4096 * 4096);
      EXPECT_EQ(runBounded([&] { (void)readAll(bytes); }, 1, limit, &sig), ChildResult::Finished) << "signal " << sig;
    }
  }
}

// Cuts a file at every page boundary: each table then reads exactly as from the whole file, or
// ends in FormatError; no cut leaves a table short of rows.
void expectEveryTruncationWholeOrError(const std::vector<std::uint8_t>& whole) {
  const Outcome full = readAll(whole);
  ASSERT_TRUE(full.error.empty()) << full.error;
  std::size_t cutsFailed = 0;
  for (std::size_t pages = 1; pages * 4096 < whole.size(); ++pages) {
    const Outcome cut = readAll(std::vector<std::uint8_t>(whole.begin(), whole.begin() + pages * 4096));
    if (!cut.error.empty()) {
      ++cutsFailed;
      continue;
    }
    for (const auto& [name, rows] : cut.tables) {
      auto it = full.tables.find(name);
      ASSERT_NE(it, full.tables.end()) << "table " << name << " appears only in the file cut at page " << pages;
      EXPECT_EQ(rows, it->second) << "table " << name << " read differently from the file cut at page " << pages;
    }
    cutsFailed += cut.failed.empty() ? 0 : 1;
  }
  EXPECT_GT(cutsFailed, 0u);
}

TEST(ReaderDamagedFiles, EveryPageBoundaryTruncationOfTheSamples) {
  const fs::path dir = fs::path(quorvia::config::kSharedDir) / "jet-samples";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no sample folder at " << dir;
  for (const fs::path& file : mdbFiles(dir)) {
    SCOPED_TRACE(file.filename().string());
    expectEveryTruncationWholeOrError(readFile(file));
  }
}

// A file from our writer with the project's two tables: long memos in chains, several data
// pages, indexes. Read whole it gives back what was written; cut short, whole or FormatError.
TEST(ReaderDamagedFiles, EveryPageBoundaryTruncationOfAWrittenFile) {
  std::vector<jet::Table> tables = jet_test::sampleTables();
  tables[0] = jet_test::articleRows(300, 9000);
  const std::vector<std::uint8_t> file = jet::buildDatabase(tables);
  const jet::Reader reader = jet::Reader::fromBytes(file);
  ASSERT_EQ(reader.tableNames(), (std::vector<std::string>{"Article", "Class"}));
  for (const jet::Table& t : tables) EXPECT_EQ(reader.rows(t.name), t.rows) << t.name;
  expectEveryTruncationWholeOrError(file);
}

}  // namespace
