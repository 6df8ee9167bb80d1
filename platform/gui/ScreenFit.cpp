#include "platform/gui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform::gui {
namespace {

// Room kept for a window manager's frame before the window has one: a title bar and borders.
constexpr QMargins kFrameAllowance(8, 40, 8, 8);

}  // namespace

ScreenFit::ScreenFit(QWidget* window, QSize layoutSize)
    : QObject(window), window_(window), layout_(layoutSize) {
  client_ = new QWidget;
  client_->setObjectName(QStringLiteral("ClientArea"));
  const QObjectList children = window->children();
  for (QObject* child : children) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget->isWindow()) continue;
    const bool hidden = widget->isHidden();
    const QRect place = widget->geometry();
    widget->setParent(client_);
    widget->setGeometry(place);
    widget->setVisible(!hidden);
  }
  client_->setFixedSize(layout_);

  area_ = new QScrollArea(window);
  area_->setObjectName(QStringLiteral("ClientScroller"));
  area_->setFrameShape(QFrame::NoFrame);
  area_->setWidgetResizable(false);
  area_->setFocusPolicy(Qt::NoFocus);
  area_->setWidget(client_);
  auto* box = new QVBoxLayout(window);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(area_);

  // A control that the keyboard moves the focus to is scrolled into view; a click or the program
  // moving the focus leaves the view where the user has put it.
  qApp->installEventFilter(this);
  window->installEventFilter(this);
}

QMargins ScreenFit::frameMargins() const {
  if (window_->isVisible()) {
    const QRect frame = window_->frameGeometry();
    const QRect inner = window_->geometry();
    const QMargins actual(inner.left() - frame.left(), inner.top() - frame.top(),
                          frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (!actual.isNull()) return actual;
  }
  if (window_->windowHandle() != nullptr && window_->windowHandle()->isVisible()) {
    return window_->windowHandle()->frameMargins();
  }
  return kFrameAllowance;
}

void ScreenFit::fit() {
  QScreen* screen = window_->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QMargins frame = frameMargins();
  fittedFrame_ = frame;
  const QSize room(available.width() - frame.left() - frame.right(),
                   available.height() - frame.top() - frame.bottom());
  if (layout_.width() <= room.width() && layout_.height() <= room.height()) {
    window_->setFixedSize(layout_);
  } else {
    const QSize size = layout_.boundedTo(room).expandedTo(QSize(160, 120));
    window_->setMinimumSize(QSize(160, 120));
    window_->setMaximumSize(layout_);
    window_->resize(size);
  }
  // The frame centred in the available area; where it is larger, its top-left corner shows.
  const QSize outer(window_->width() + frame.left() + frame.right(),
                    window_->height() + frame.top() + frame.bottom());
  const int left = available.left() + std::max(0, (available.width() - outer.width()) / 2);
  const int top = available.top() + std::max(0, (available.height() - outer.height()) / 2);
  window_->move(left, top);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    auto* now = static_cast<QWidget*>(watched);
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        client_->isAncestorOf(now)) {
      // The whole control where it fits, else its top left corner (not just an edit's caret).
      const QRect place(now->mapTo(client_, QPoint(0, 0)), now->size());
      area_->ensureVisible(place.right(), place.bottom(), 4, 4);
      area_->ensureVisible(place.left(), place.top(), 4, 4);
    }
    return false;
  }
  if (watched == window_) {
    if (event->type() == QEvent::Show) {
      fit();
      // Once the window manager has framed the window, the fit follows the frame's real size.
      QTimer::singleShot(250, this, [this] {
        if (window_->isVisible() && frameMargins() != fittedFrame_) fit();
      });
      if (QWindow* handle = window_->windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, &ScreenFit::fit, Qt::UniqueConnection);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform::gui
