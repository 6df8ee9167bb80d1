#include "bench/support/measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace benchsupport {

ChildRun SpawnAndWait(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  ChildRun run;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

ChildRun MeasureInFreshProcess(const std::vector<std::string>& args) {
  int fds[2];
  ChildRun run;
  if (::pipe(fds) != 0) return run;
  std::vector<std::string> measure = {"/proc/self/exe", "--measure", std::to_string(fds[1])};
  measure.insert(measure.end(), args.begin(), args.end());
  const ChildRun outer = SpawnAndWait(measure);
  ::close(fds[1]);
  char buf[256] = {};
  const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  int ok = 0;
  if (!outer.ok || n <= 0 || std::sscanf(buf, "%lf %lf %d", &run.seconds, &run.peakMiB, &ok) != 3) {
    return run;
  }
  run.ok = ok != 0;
  return run;
}

double TimeFreshProcesses(benchmark::State& state, const std::vector<std::string>& args) {
  double peak = 0;
  for (auto _ : state) {
    const ChildRun run = MeasureInFreshProcess(args);
    if (!run.ok) {
      state.SkipWithError("the measured process failed");
      break;
    }
    peak = std::max(peak, run.peakMiB);
    state.SetIterationTime(run.seconds);
  }
  return peak;
}

int BenchmarkMain(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--measure") {
    const int report = std::stoi(argv[2]);
    const ChildRun run = SpawnAndWait(std::vector<std::string>(argv + 3, argv + argc));
    dprintf(report, "%.6f %.3f %d\n", run.seconds, run.peakMiB, run.ok ? 1 : 0);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsupport
