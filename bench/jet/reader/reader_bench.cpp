// Reads the Article table of files our writer made (2,648 and 100,000 rows, bodies of 64 to
// 26,336 hex digits, half of them at most 384) with our reader and with mdb-export. Every read
// runs in a fresh process so that wall time and peak memory (maximum resident set) compare like
// with like; mdb-export writes its CSV to /dev/null.
//
//   jet_reader_bench [benchmark options]
//   jet_reader_bench --read <file> <rows|visit> <expected rows>   (the reading process)
//   jet_reader_bench --measure <fd> <command...>                     (runs and measures a command)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "fixtures.h"
#include "jet/reader.h"
#include "jet/writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxBody = 26336;

// The test file for `rows` Article rows, written once and kept in the build folder.
fs::path articleFile(std::size_t rows) {
  static std::map<std::size_t, fs::path> made;
  auto it = made.find(rows);
  if (it != made.end()) return it->second;
  const fs::path dir = QUORVIA_BENCH_DATA_DIR;
  fs::create_directories(dir);
  const fs::path file = dir / ("article-" + std::to_string(rows) + ".mdb");
  if (!fs::exists(file)) {
    const fs::path part = file.string() + ".part";
    jet::writeDatabase(part, {jet_test::articleRows(rows, kMaxBody), jet::classTable()});
    fs::rename(part, file);
  }
  return made[rows] = file;
}

void report(benchmark::State& state, const std::vector<std::string>& args, const fs::path& file) {
  state.counters["peak_MB"] = benchsupport::TimeFreshProcesses(state, args);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
  state.counters["rows"] = static_cast<double>(state.range(0));
}

void BM_OurReaderRows(benchmark::State& state) {
  const fs::path file = articleFile(static_cast<std::size_t>(state.range(0)));
  report(state, {"/proc/self/exe", "--read", file.string(), "rows", std::to_string(state.range(0))}, file);
}

void BM_OurReaderVisit(benchmark::State& state) {
  const fs::path file = articleFile(static_cast<std::size_t>(state.range(0)));
  report(state, {"/proc/self/exe", "--read", file.string(), "visit", std::to_string(state.range(0))}, file);
}

void BM_MdbExport(benchmark::State& state) {
  const fs::path file = articleFile(static_cast<std::size_t>(state.range(0)));
  report(state, {"mdb-export", file.string(), "Article"}, file);
}

BENCHMARK(BM_OurReaderRows)->Arg(2648)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OurReaderVisit)->Arg(2648)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MdbExport)->Arg(2648)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The child: reads Article whole (`rows`: into a vector of rows; `visit`: one row at a time) and
// succeeds only when it got the expected number of rows.
int readOnce(const char* file, const std::string& mode, std::size_t expected) {
  try {
    const jet::Reader reader{fs::path(file)};
    std::size_t count = 0, chars = 0;
    if (mode == "rows") {
      const std::vector<jet::Row> rows = reader.rows("Article");
      count = rows.size();
      for (const jet::Row& r : rows) chars += std::get<std::string>(r[2]).size();
    } else {
      reader.forEachRow("Article", [&](jet::Row& r) {
        ++count;
        chars += std::get<std::string>(r[2]).size();
      });
    }
    std::printf("%zu rows, %zu body characters\n", count, chars);
    return count == expected ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--read") {
    return readOnce(argv[2], argv[3], std::stoul(argv[4]));
  }
  return benchsupport::BenchmarkMain(argc, argv);
}
