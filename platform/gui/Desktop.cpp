#include "platform/gui/Desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform::gui {
namespace {
OpenUrlHook& Hook() {
  static OpenUrlHook hook;
  return hook;
}
}  // namespace

void OpenUrl(const QString& address) {
  if (const OpenUrlHook& hook = Hook()) {
    hook(address);
    return;
  }
  QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void SetOpenUrlHook(OpenUrlHook hook) { Hook() = std::move(hook); }

}  // namespace platform::gui
