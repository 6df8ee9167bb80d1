#include "platform/gui/ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace platform::gui {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
  const bool onItem = event->button() == Qt::LeftButton && itemAt(event->position().toPoint());
  QListWidget::mouseReleaseEvent(event);
  if (onItem) emit chosen();
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  if (currentRow() != before && currentRow() >= 0) emit chosen();
}

}  // namespace platform::gui
