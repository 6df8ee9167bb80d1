#include "platform/gui/Stacking.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace platform::gui {
namespace {

class Stack : public QObject {
 public:
  Stack(QWidget* upper, int upperHeight, QWidget* lower, int lowerMinimum)
      : QObject(upper), upper_(upper), lower_(lower), height_(upperHeight), minimum_(lowerMinimum) {
    upper->parentWidget()->installEventFilter(this);
    fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) fit();
    return QObject::eventFilter(watched, event);
  }

 private:
  void fit() {
    if (upper_ == nullptr || lower_ == nullptr) return;
    const int column = upper_->parentWidget()->height();
    lower_->setMinimumHeight(minimum_);
    upper_->setFixedHeight(std::clamp(column - minimum_, 0, height_));
  }

  QPointer<QWidget> upper_;
  QPointer<QWidget> lower_;
  int height_;
  int minimum_;
};

}  // namespace

void StackAbove(QWidget* upper, int upperHeight, QWidget* lower, int lowerMinimum) {
  new Stack(upper, upperHeight, lower, lowerMinimum);
}

}  // namespace platform::gui
