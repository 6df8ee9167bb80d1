// quorvia-db build on synthetic glossaries: sources parsed and checked, bodies enciphered, the
// database written. Run one size at a time (--benchmark_filter) to read its peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "quorvia_config.h"
#include "tools/glossary.h"

namespace fs = std::filesystem;

namespace {

// Body lengths like the shipped data: 64 to 26,336 hex digits, half of them at most 384, about
// 780 on average (a 2,648-term database of some 4 MB).
std::string SyntheticBody(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double x = u(rng);
  const double hexDigits = x < 0.5 ? 64 + x * 2 * 320 : 384 * std::pow(26336.0 / 384, std::pow((x - 0.5) * 2, 8));
  const std::size_t chars = std::max<std::size_t>(4, static_cast<std::size_t>(hexDigits / 4) - 1);
  static const char* pool[] = {"阴", "阳", "气", "血", "津", "液", "脏", "腑", "经", "络", "寒", "热", "，", "。"};
  std::string body;
  for (std::size_t i = 0; i < chars; ++i) body += pool[rng() % 14];
  return body;
}

fs::path WriteSources(int terms) {
  const fs::path dir = fs::temp_directory_path() / ("quorvia-bench-src-" + std::to_string(terms) + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "c27.txt") << "[category]\nid = 27\nname = 中医术语\nparent = 0\norder = 0\n";
  std::mt19937 rng(42);
  const int perBranch = (terms + 14) / 15;
  int id = 1;
  for (int k = 1; k <= 15; ++k) {
    std::ofstream out(dir / ("c" + std::to_string(27 + k) + ".txt"));
    out << "[category]\nid = " << 27 + k << "\nname = 分类" << k << "\nparent = 27\norder = " << k << "\n";
    for (int i = 0; i < perBranch && id <= terms; ++i, ++id)
      out << "\n[term]\nid = " << id << "\ntitle = 术语" << id << "\ndate = 2026-11-03 10:20:00\nbody = "
          << SyntheticBody(rng) << "\n";
  }
  return dir;
}

void BM_QuorviaDbBuild(benchmark::State& state) {
  const int terms = static_cast<int>(state.range(0));
  const fs::path src = WriteSources(terms);
  const fs::path out = src.string() + ".mdb";
  for (auto _ : state) glossary::Build(src, out, quorvia::config::kContentKey);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  fs::remove_all(src);
  fs::remove(out);
}
BENCHMARK(BM_QuorviaDbBuild)->Arg(2648)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
