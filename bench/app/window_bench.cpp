// How long the main window takes to come up, and what it costs in memory.
//
//   build/bench/app/app_bench                      in-process figures (offscreen platform)
//   xvfb-run -a build/bench/app/app_bench          also the whole program, start to window shown

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "cipher/Unit_DESCrypt.h"
#include "jet/writer.h"
#include "platform/codepage.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "quorvia_config.h"

#ifdef QUORVIA_BENCH_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

namespace fs = std::filesystem;

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
  }
  return 0;
}

double HeapInUseMiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A program folder holding a database of the given number of terms (0: the shipped one).
class ProgramFolder {
 public:
  explicit ProgramFolder(int terms) {
    path_ = fs::path(dir_.path().toStdU16String());
    if (terms == 0) {
      QFile shipped(QStringLiteral(":/MDB/DATA"));
      shipped.open(QIODevice::ReadOnly);
      QFile out(dir_.filePath(QStringLiteral("data.mdb")));
      out.open(QIODevice::WriteOnly);
      out.write(shipped.readAll());
      return;
    }
    jet::Table article = jet::articleTable();
    article.rows.reserve(static_cast<size_t>(terms));
    const std::string body =
        EncryptStr(platform::WideCharToMultiByte(936,
                                                 "气是构成人体和维持人体生命活动的最基本物质。"
                                                 "气的运动称为气机，升降出入是其基本形式。"),
                   quorvia::config::kContentKey);
    for (int id = 1; id <= terms; ++id) {
      const std::string path = "0,27," + std::to_string(28 + id % 15) + ",";
      article.rows.push_back({jet::Value(std::int64_t{id}), jet::Value("术语" + std::to_string(id)),
                              jet::Value(body), jet::Value(jet::DateTime{40461.5}),
                              jet::Value(path)});
    }
    jet::Table klass = jet::classTable();
    klass.rows.push_back({jet::Value(std::int64_t{27}), jet::Value(std::string("总论")),
                          jet::Value(std::int64_t{0}), jet::Value(std::int64_t{1}),
                          jet::Value(std::string("总论")), jet::Value(std::string("0,27,")),
                          jet::Value(std::monostate{}), jet::Value(false)});
    for (int c = 28; c <= 42; ++c) {
      const std::string name = "分类" + std::to_string(c);
      klass.rows.push_back({jet::Value(std::int64_t{c}), jet::Value(name),
                            jet::Value(std::int64_t{27}), jet::Value(std::int64_t{c - 27}),
                            jet::Value(name), jet::Value("0,27," + std::to_string(c) + ","),
                            jet::Value(std::monostate{}), jet::Value(false)});
    }
    jet::writeDatabase(path_ / "data.mdb", {article, klass});
  }
  QString qpath() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  fs::path path_;
};

void FailOnMessageBoxes(benchmark::State& state) {
  platform::gui::SetMessageBoxHook([&state](QMessageBox& box) {
    state.SkipWithError(box.text().toStdString().c_str());
    box.accept();
  });
}

// Construction of the window: the database opened, the full list in the grid, both status
// panels and the category list set (everything the start-up handler does).
void BM_WindowToFullList(benchmark::State& state) {
  const int terms = static_cast<int>(state.range(0));
  ProgramFolder folder(terms);
  FailOnMessageBoxes(state);
  { TForm1 warm(folder.qpath()); }  // the browser engine starts once per process
  QCoreApplication::processEvents();
  const double heapBefore = HeapInUseMiB();
  double during = 0;
  double heapWindow = 0;
  int rows = 0;
  for (auto _ : state) {
    auto form = std::make_unique<TForm1>(folder.qpath());
    state.PauseTiming();
    rows = form->DBGrid1->model()->rowCount();
    during = std::max(during, ResidentMiB());
    heapWindow = std::max(heapWindow, HeapInUseMiB() - heapBefore);
    form.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  platform::gui::SetMessageBoxHook({});
  state.counters["terms"] = rows;
  state.counters["rss_MiB_window_up"] = during;
  // Heap that one window holds (database tables, query rows, grid, widgets).
  state.counters["heap_MiB_window"] = heapWindow;
  state.counters["peak_rss_MiB"] = PeakMiB();
}
BENCHMARK(BM_WindowToFullList)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef QUORVIA_BENCH_X11
Window FindWindow(Display* d, Window w, const char* prefix) {
  XTextProperty name;
  if (XGetWMName(d, w, &name) && name.value != nullptr) {
    const bool match =
        std::strncmp(reinterpret_cast<const char*>(name.value), prefix, std::strlen(prefix)) == 0;
    XFree(name.value);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && found == 0; ++i) found = FindWindow(d, children[i], prefix);
    if (children != nullptr) XFree(children);
  }
  return found;
}

bool Viewable(Display* d, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

void CloseWindow(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

// The whole program, copied beside the shipped database: process start until its window is on
// the screen with the composed caption.
void BM_ProcessStartToWindowShown(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  ProgramFolder folder(0);
  const QString exe = QDir(folder.qpath()).filePath(QStringLiteral("quorvia"));
  QFile::copy(QStringLiteral(QUORVIA_EXECUTABLE), exe);
  const char* caption = "Quorvia 1.2.20160122";
  for (auto _ : state) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(exe, {});
    Window w = 0;
    while (clock.elapsed() < 30000) {
      w = FindWindow(display, DefaultRootWindow(display), caption);
      if (w != 0 && Viewable(display, w)) break;
      w = 0;
      QThread::msleep(2);
    }
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    if (w == 0) {
      process.kill();
      process.waitForFinished();
      state.SkipWithError("the window did not show");
      break;
    }
    CloseWindow(display, w);
    if (!process.waitForFinished(10000)) process.kill();
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_ProcessStartToWindowShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
#endif

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::gui::PrepareApplication();
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  platform::gui::Application application(qtArgc, qtArgv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
