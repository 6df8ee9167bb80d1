#include "platform/gui/BrowserEngine.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace platform::gui::engine {
namespace {

using MakeViewFunction = QWidget* (*)(QWidget*);
using SetHtmlFunction = void (*)(QWidget*, const QString&, const QUrl&);

struct Module {
  MakeViewFunction makeView = nullptr;
  SetHtmlFunction setHtml = nullptr;
};

// The module travels as a resource of the program; it is loaded from an anonymous in-memory file,
// so nothing is written to disk and no file beside the program is needed.
Module Load() {
  QFile resource(QStringLiteral(":/engine/quorvia_engine.so"));
  if (!resource.open(QIODevice::ReadOnly)) throw std::runtime_error("the program carries no browser engine module");
  const QByteArray bytes = resource.readAll();
  const int fd = ::memfd_create("quorvia-engine", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot hold the browser engine module in memory");
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot hold the browser engine module in memory");
    }
    done += n;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);  // the loaded module keeps its own mapping
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw std::runtime_error(std::string("cannot load the browser engine: ") + (why ? why : "?"));
  }
  Module module;
  module.makeView = reinterpret_cast<MakeViewFunction>(::dlsym(handle, "QuorviaMakeEngineView"));
  module.setHtml = reinterpret_cast<SetHtmlFunction>(::dlsym(handle, "QuorviaSetEngineHtml"));
  if (module.makeView == nullptr || module.setHtml == nullptr) {
    throw std::runtime_error("the browser engine module lacks its entry points");
  }
  return module;  // never unloaded: the engine lives until the process ends
}

const Module& TheModule() {
  static const Module module = Load();
  return module;
}

}  // namespace

QWidget* MakeView(QWidget* parent) { return TheModule().makeView(parent); }

void SetHtml(QWidget* view, const QString& html, const QUrl& base) {
  TheModule().setHtml(view, html, base);
}

}  // namespace platform::gui::engine
