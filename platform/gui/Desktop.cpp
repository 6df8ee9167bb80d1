#include "platform/gui/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "platform/gui/MessageBox.h"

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
  if (QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode))) return;
  // No web browser on this machine: the user can still copy the address from the message.
  ShowAddress(
      QApplication::activeWindow(),
      QStringLiteral("没有找到可以打开网址的浏览器。请复制下面的网址，在浏览器中打开：\n\n") +
          address);
}

void SetOpenUrlHook(OpenUrlHook hook) { Hook() = std::move(hook); }

}  // namespace platform::gui
