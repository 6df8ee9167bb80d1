// The click from the stored body to the written page: decipher, convert, write. Bodies: one of
// 26,336 hex digits (13,168 bytes of code-page text), a typical one of 192 bytes, and the largest
// body of the shipped database.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/support/bodies.h"
#include "cipher/Unit_DESCrypt.h"
#ifdef QUORVIA_DATABASE_FOLDER
#include "store/TermStore.h"
#endif
#include "quorvia_config.h"
#include "viewer/TermPage.h"

namespace {

namespace fs = std::filesystem;

using benchsupport::StoredBody;

class ProgramFolder {
 public:
  ProgramFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorvia-viewer-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void BM_ClickToPage(benchmark::State& state) {
  const std::string stored = StoredBody(static_cast<std::size_t>(state.range(0)));
  ProgramFolder program;
  for (auto _ : state) {
    const fs::path page = viewer::WriteTermPage(program.path(), "阴阳", viewer::DecipherBody(stored));
    benchmark::DoNotOptimize(fs::is_regular_file(page));
  }
  state.counters["hex_digits"] = static_cast<double>(stored.size());
}
BENCHMARK(BM_ClickToPage)->Arg(13168)->Arg(192)->Unit(benchmark::kMillisecond);

#ifdef QUORVIA_DATABASE_FOLDER
// Title and stored body of the term with the longest body in the shipped database.
std::pair<std::string, std::string> LargestShippedBody() {
  ado::Connection connection;
  connection.setConnectionString(store::ConnectionString(QUORVIA_DATABASE_FOLDER));
  ado::Query query(connection);
  store::ReplaceQuery(query, store::kSelectAll);
  std::pair<std::string, std::string> largest;
  for (; !query.eof(); query.next()) {
    std::string body = query.fieldText(2);
    if (body.size() > largest.second.size()) largest = {query.fieldText(1), std::move(body)};
  }
  connection.close();
  return largest;
}

void BM_ClickToPageShippedLargest(benchmark::State& state) {
  const auto [title, stored] = LargestShippedBody();
  ProgramFolder program;
  for (auto _ : state) {
    const fs::path page = viewer::WriteTermPage(program.path(), title, viewer::DecipherBody(stored));
    benchmark::DoNotOptimize(fs::is_regular_file(page));
  }
  state.counters["hex_digits"] = static_cast<double>(stored.size());
}
BENCHMARK(BM_ClickToPageShippedLargest)->Unit(benchmark::kMillisecond);
#endif

void BM_DeleteDir(benchmark::State& state) {
  ProgramFolder program;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < state.range(0); ++i)
      viewer::WriteTermPage(program.path(), "词" + std::to_string(i), "体");
    state.ResumeTiming();
    benchmark::DoNotOptimize(viewer::DeleteDir(viewer::PageFolder(program.path())));
  }
}
BENCHMARK(BM_DeleteDir)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
