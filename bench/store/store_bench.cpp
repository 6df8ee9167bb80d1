// The term store at start-up and in a title search, beside the tools that read the same data:
// mdb-export (mdbtools) for the tables the start reads, the sqlite3 command-line tool for the
// same LIKE on the same rows.
//
//   StartSequence/N   open + "Select * from Article" + refresh + category load, N terms
//   MdbExport/N       mdb-export of Article and Class of the same file to /dev/null
//   TitleSearch/N     the title search on an open connection (keyword "12")
//   Sqlite3Search/N   sqlite3 <file> "Select * from Article where 标题 like '%12%'" > /dev/null
//   Sqlite3Start      sqlite3 <file> "Select 1" > /dev/null: what the tool's start costs alone

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "../../tests/store/fixture.h"
#include "store/TermStore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kShipped = 2648;
constexpr int kLarge = 100000;
constexpr char kKeyword[] = "12";

fs::path benchFolder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / "quorvia-store-bench";
    fs::create_directories(dir);
    return dir;
  }();
  return folder;
}

// <bench folder>/<terms>/data.mdb, written once per run.
fs::path programFolder(int terms) {
  static std::map<int, fs::path> written;
  auto found = written.find(terms);
  if (found != written.end()) return found->second;
  const fs::path folder = benchFolder() / std::to_string(terms);
  fs::create_directories(folder);
  jet::writeDatabase(store::DatabaseFile(folder), fixture::LargeTables(terms));
  return written[terms] = folder;
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// The same Article rows in an SQLite file for the command-line tool.
fs::path sqliteFile(int terms) {
  static std::map<int, fs::path> written;
  auto found = written.find(terms);
  if (found != written.end()) return found->second;
  const fs::path file = benchFolder() / (std::to_string(terms) + ".sqlite");
  fs::remove(file);
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db);
  check(sqlite3_exec(db,
                     "CREATE TABLE Article (编号 INTEGER, 标题 TEXT, 内容 TEXT, Editdate TEXT, "
                     "ClassName TEXT); BEGIN",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO Article VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr), db);
  const std::vector<jet::Table> tables = fixture::LargeTables(terms);
  for (const jet::Row& row : tables[0].rows) {
    sqlite3_bind_int64(insert, 1, std::get<std::int64_t>(row[0]));
    for (int i : {1, 2, 4}) {
      const auto& text = std::get<std::string>(row[static_cast<std::size_t>(i)]);
      sqlite3_bind_text(insert, i + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_text(insert, 4, "2010-10-10 09:00:00", -1, SQLITE_STATIC);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  return written[terms] = file;
}

double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the command once per iteration. Besides the wall time, the counter tool_cpu_ms gives the
// processor time the tool itself used, comparable with the CPU column of the in-process
// benchmarks when the machine is busy with other work.
void runTool(benchmark::State& state, const std::string& command) {
  const double before = childCpuSeconds();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
  state.counters["tool_cpu_ms"] = benchmark::Counter(
      (childCpuSeconds() - before) * 1000.0 / static_cast<double>(state.iterations()));
}

void StartSequence(benchmark::State& state) {
  const fs::path folder = programFolder(static_cast<int>(state.range(0)));
  int terms = 0;
  std::size_t categories = 0;
  for (auto _ : state) {
    ado::Connection connection;
    connection.setConnectionString(store::ConnectionString(folder));
    ado::Query main(connection);
    ado::Query classes(connection);
    store::ReplaceQuery(main, store::kSelectAll);
    store::ReplaceQuery(main, store::kRefresh);
    terms = main.recordCount();
    categories = store::LoadCategories(classes).names.size();
    benchmark::DoNotOptimize(terms);
  }
  state.counters["terms"] = terms;
  state.counters["categories"] = static_cast<double>(categories);
}
BENCHMARK(StartSequence)->Arg(kShipped)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void MdbExport(benchmark::State& state) {
  const std::string file = store::DatabaseFile(programFolder(static_cast<int>(state.range(0))));
  const std::string command = "mdb-export '" + file + "' Article > /dev/null && mdb-export '" +
                              file + "' Class > /dev/null";
  runTool(state, command);
}
BENCHMARK(MdbExport)->Arg(kShipped)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void TitleSearch(benchmark::State& state) {
  ado::Connection connection;
  connection.setConnectionString(store::ConnectionString(programFolder(static_cast<int>(state.range(0)))));
  ado::Query main(connection);
  store::ReplaceQuery(main, store::kSelectAll);
  for (auto _ : state) {
    store::ReplaceQuery(main, store::kTitleSearch, {store::LikePattern(kKeyword)});
    benchmark::DoNotOptimize(main.recordCount());
  }
  state.counters["found"] = main.recordCount();
}
BENCHMARK(TitleSearch)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void Sqlite3Search(benchmark::State& state) {
  const std::string command = "sqlite3 '" + sqliteFile(static_cast<int>(state.range(0))).string() +
                              "' \"Select * from Article where 标题 like '%" + kKeyword +
                              "%'\" > /dev/null";
  runTool(state, command);
}
BENCHMARK(Sqlite3Search)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void Sqlite3Start(benchmark::State& state) {
  const std::string command =
      "sqlite3 '" + sqliteFile(kLarge).string() + "' \"Select 1\" > /dev/null";
  runTool(state, command);
}
BENCHMARK(Sqlite3Start)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
