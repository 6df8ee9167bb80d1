#pragma once
// Runs a command as a fresh process and measures it: wall time from its start to its end and its
// maximum resident set.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace benchsupport {

struct ChildRun {
  bool ok = false;  // started and exited with status 0
  double seconds = 0;
  double peakMiB = 0;
};

// Starts args (searched on PATH) with its standard output on /dev/null and waits for it.
ChildRun SpawnAndWait(const std::vector<std::string>& args);

// Linux hands a parent's peak resident set on to a child it starts, so the command is started
// from a small fresh process of this program ("--measure <fd> <command...>"), which reports back
// through a pipe. The program's main must end in BenchmarkMain.
ChildRun MeasureInFreshProcess(const std::vector<std::string>& args);

// Times every iteration of the benchmark (manual time) by one fresh process of args and returns
// the largest resident set seen; a failed run marks the benchmark failed.
double TimeFreshProcesses(benchmark::State& state, const std::vector<std::string>& args);

// The main of a benchmark program that measures fresh processes of itself: runs and measures
// the command of "--measure <fd> <command...>" and reports on fd, or else runs the benchmarks.
int BenchmarkMain(int argc, char** argv);

}  // namespace benchsupport
