#include "platform/gui/MessageBox.h"

#include <QPointer>
#include <QTimer>

#include "platform/gui/Application.h"

namespace platform::gui {
namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

void Show(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  if (MessageBoxHook hook = Hook()) {
    QPointer<QMessageBox> guard(&box);
    QTimer::singleShot(0, &box, [guard, hook] {
      if (guard) hook(*guard);
    });
  }
  box.exec();
}

}  // namespace

void ShowMessage(QWidget* owner, const QString& text) { Show(owner, text, QMessageBox::NoIcon); }

void ShowError(QWidget* owner, const QString& text) { Show(owner, text, QMessageBox::Critical); }

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace platform::gui
