// The term store as a user waits for it, beside the tools that do the same work on the same rows.
// Every run, ours and the peers', is a fresh process (wall time from its start to its end; the
// counter peak_MiB is its maximum resident set). The sqlite3 tool gets the page cache our
// in-memory database has (PRAGMA cache_size = -262144) and prints its rows to /dev/null.
//
//   StartSequence/N    open, "Select * from Article", the refresh, the category load
//   MdbExport/N        mdb-export of Article and Class (every row, bodies included) to /dev/null
//   TitleSearch/N      open, the title search for "12", every field of every row found read
//   Sqlite3Search/N    sqlite3: Select * from Article where 标题 like '%12%'
//   CategoryFilter/N   open, the category filter for one of the 15 lower categories, every field
//                      of every row found read
//   Sqlite3Filter/N    sqlite3: Select * from Article where ClassName like '%0,27,30,%'
//
// N = 0 is the database the program carries, at the size it has when the benchmark runs (the
// counter terms tells it); other N are databases of the shipped shape (16 categories, bodies of
// 64 to 26,336 hex digits, half of them at most 384), written once into the temporary folder and
// kept there for later runs.
//
//   store_bench [benchmark options]
//   store_bench --start|--search|--filter <program folder>   (our side, one fresh process)
//   store_bench --measure <fd> <command...>                     (runs and measures a command)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "../../tests/store/fixture.h"
#include "jet/reader.h"
#include "store/TermStore.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char kKeyword[] = "12";
constexpr char kCategoryPath[] = "0,27,30,";
constexpr char kSqliteCache[] = "PRAGMA cache_size = -262144";

fs::path benchFolder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / "quorvia-store-bench";
    fs::create_directories(dir);
    return dir;
  }();
  return folder;
}

std::vector<jet::Table> shippedTables() {
  const jet::Reader reader{fs::path(QUORVIA_SHIPPED_DATABASE)};
  jet::Table article = jet::articleTable();
  article.rows = reader.rows("Article");
  jet::Table klass = jet::classTable();
  klass.rows = reader.rows("Class");
  return {article, klass};
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// The same Article rows in an SQLite file for the command-line tool.
void writeSqlite(const fs::path& file, const jet::Table& article) {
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
  for (const jet::Row& row : article.rows) {
    sqlite3_bind_int64(insert, 1, std::get<std::int64_t>(row[0]));
    for (int i : {1, 2, 4}) {
      const auto* text = std::get_if<std::string>(&row[static_cast<std::size_t>(i)]);
      if (text == nullptr) {
        sqlite3_bind_null(insert, i + 1);
      } else {
        sqlite3_bind_text(insert, i + 1, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
      }
    }
    sqlite3_bind_text(insert, 4, "2010-10-10 09:00:00", -1, SQLITE_STATIC);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

struct Data {
  fs::path folder;  // holds data.mdb
  fs::path sqlite;  // the same Article rows for sqlite3
  int terms = 0;
};

// The program folder and the peer's file for N terms (0: the shipped database), written once.
const Data& data(int terms) {
  static std::map<int, Data> made;
  auto found = made.find(terms);
  if (found != made.end()) return found->second;
  Data d;
  d.folder = benchFolder() / (terms == 0 ? std::string("shipped") : std::to_string(terms));
  d.sqlite = d.folder / "article.sqlite";
  const fs::path done = d.folder / "complete";
  if (terms == 0 || !fs::exists(done)) {
    fs::remove_all(d.folder);
    fs::create_directories(d.folder);
    const std::vector<jet::Table> tables = terms == 0 ? shippedTables() : fixture::LargeTables(terms);
    jet::writeDatabase(store::DatabaseFile(d.folder), tables);
    writeSqlite(d.sqlite, tables[0]);
    std::FILE* f = std::fopen(done.c_str(), "w");
    if (f != nullptr) std::fclose(f);
  }
  const jet::Reader reader{store::DatabaseFile(d.folder)};
  d.terms = static_cast<int>(reader.table("Article").rowCount);
  return made[terms] = d;
}

void report(benchmark::State& state, const std::vector<std::string>& args, int terms) {
  state.counters["peak_MiB"] = benchsupport::TimeFreshProcesses(state, args);
  state.counters["terms"] = terms;
}

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

void StartSequence(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  report(state, {self(), "--start", d.folder.string()}, d.terms);
}

void MdbExport(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  const std::string file = store::DatabaseFile(d.folder).string();
  report(state,
         {"sh", "-c", "mdb-export \"$0\" Article > /dev/null && mdb-export \"$0\" Class > /dev/null",
          file},
         d.terms);
}

void TitleSearch(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  report(state, {self(), "--search", d.folder.string()}, d.terms);
}

void Sqlite3Search(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  report(state,
         {"sqlite3", "-cmd", kSqliteCache, d.sqlite.string(),
          std::string("Select * from Article where 标题 like '%") + kKeyword + "%'"},
         d.terms);
}

void CategoryFilter(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  report(state, {self(), "--filter", d.folder.string()}, d.terms);
}

void Sqlite3Filter(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  report(state,
         {"sqlite3", "-cmd", kSqliteCache, d.sqlite.string(),
          std::string("Select * from Article where ClassName like '%") + kCategoryPath + "%'"},
         d.terms);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(2648)->Arg(100000)->Arg(1000000);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(StartSequence)->Apply(Sizes);
BENCHMARK(MdbExport)->Apply(Sizes);
BENCHMARK(TitleSearch)->Apply(Sizes);
BENCHMARK(Sqlite3Search)->Apply(Sizes);
BENCHMARK(CategoryFilter)->Apply(Sizes);
BENCHMARK(Sqlite3Filter)->Apply(Sizes);

// Reads every field of every row of the query, as printing them would.
std::size_t readAll(ado::Query& query) {
  std::size_t bytes = 0;
  const int fields = query.fieldCount();
  for (query.first(); !query.eof(); query.next()) {
    for (int i = 0; i < fields; ++i) bytes += query.fieldText(i).size();
  }
  return bytes;
}

// Our side: one fresh process per run.
int runOurs(const std::string& mode, const fs::path& folder) {
  try {
    ado::Connection connection;
    connection.setConnectionString(store::ConnectionString(folder));
    ado::Query main(connection);
    std::size_t result = 0;
    if (mode == "--start") {
      ado::Query classes(connection);
      store::ReplaceQuery(main, store::kSelectAll);
      result += static_cast<std::size_t>(main.recordCount());
      store::ReplaceQuery(main, store::kRefresh);
      result += static_cast<std::size_t>(main.recordCount());
      result += store::LoadCategories(classes).names.size();
    } else if (mode == "--search") {
      store::ReplaceQuery(main, store::kTitleSearch, {store::LikePattern(kKeyword)});
      result = readAll(main);
    } else {
      store::ReplaceQuery(main, store::kClassFilter, {store::LikePattern(kCategoryPath)});
      result = readAll(main);
    }
    std::printf("%zu\n", result);
    connection.close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::string(argv[1]) == "--start" || std::string(argv[1]) == "--search" ||
                    std::string(argv[1]) == "--filter")) {
    return runOurs(argv[1], argv[2]);
  }
  return benchsupport::BenchmarkMain(argc, argv);
}
