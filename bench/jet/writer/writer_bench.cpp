// Writing the term table: 2,648 rows (the shipped size) and 100,000 rows, with bodies of 64 to
// 26,336 hex digits, half of them at most 384 and few long ones, as in the shipped data.
// Reported: wall time per file, file size, the size of the input text, the resident memory with
// the input rows built, the peak while writing and what the write added to it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "jet/writer.h"

namespace {

// Peak resident memory since the last resetPeak() (Linux: VmHWM, reset through clear_refs).
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
  return 0;
}
double currentRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::vector<jet::Table> terms(std::size_t rows, std::size_t& inputBytes) {
  jet::Table article = jet::articleTable();
  article.rows.reserve(rows);
  std::uint64_t x = 88172645463325252ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  inputBytes = 0;
  std::int64_t number = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
    std::size_t len;
    if (i % 2 == 0) len = 64 + static_cast<std::size_t>(u * 321);
    else len = 384 + static_cast<std::size_t>(25953 * std::pow(u, 31));
    if (i == 1) len = 26336;
    len = std::max<std::size_t>(64, len / 16 * 16);
    std::string body(len, '0');
    for (auto& c : body) c = "0123456789ABCDEF"[next() & 15];
    number += 1 + static_cast<std::int64_t>(next() % 50 == 0);
    std::string title = "中医术语" + std::to_string(number);
    inputBytes += body.size() + title.size() + 16;
    article.rows.push_back(jet::Row{number, std::move(title), std::move(body),
                                    jet::DateTime{40461.0 + static_cast<double>(i % 3) + 0.5},
                                    std::string("0,27,") + std::to_string(28 + i % 15) + ","});
  }
  jet::Table cls = jet::classTable();
  for (std::int64_t id = 27; id <= 42; ++id)
    cls.rows.push_back(jet::Row{id, std::string("类别") + std::to_string(id), id == 27 ? 0 : std::int64_t(27), id - 27,
                                std::string("类别") + std::to_string(id),
                                id == 27 ? std::string("0,27,") : "0,27," + std::to_string(id) + ",", std::monostate{}, false});
  std::vector<jet::Table> tables;
  tables.push_back(std::move(article));
  tables.push_back(std::move(cls));
  return tables;
}

void BM_WriteArticleFile(benchmark::State& state) {
  std::size_t inputBytes = 0;
  const auto tables = terms(static_cast<std::size_t>(state.range(0)), inputBytes);
  const auto file = std::filesystem::temp_directory_path() / ("quorvia-writer-bench-" + std::to_string(::getpid()) + ".mdb");
  const double before = currentRssMb();
  resetPeak();
  for (auto _ : state) jet::writeDatabase(file, tables);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  state.counters["input_MB"] = static_cast<double>(inputBytes) / 1e6;
  state.counters["rss_with_input_MB"] = before;
  state.counters["peak_rss_MB"] = peakRssMb();
  state.counters["write_extra_MB"] = peakRssMb() - before;
  std::filesystem::remove(file);
}
BENCHMARK(BM_WriteArticleFile)->Arg(2648)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
