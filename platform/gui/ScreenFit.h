#pragma once
// Keeps a window of a fixed pixel layout whole on its screen: where the layout fits, the window
// is exactly the layout; where it does not (a small screen, a large scale factor), the window
// takes the room the screen has and its client area scrolls, following the keyboard focus.

#include <QMargins>
#include <QObject>
#include <QSize>

class QScrollArea;
class QWidget;

namespace platform::gui {

class ScreenFit : public QObject {
  Q_OBJECT
 public:
  // Moves the window's child widgets, laid out on layoutSize, into a scrolling client area.
  ScreenFit(QWidget* window, QSize layoutSize);

  // Sizes the window for its screen and places its frame inside the screen's available area,
  // centred.
  void fit();

  QScrollArea* clientArea() const { return area_; }
  QWidget* client() const { return client_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMargins frameMargins() const;

  QWidget* window_;
  QWidget* client_;
  QScrollArea* area_;
  QSize layout_;
  QMargins fittedFrame_;
};

}  // namespace platform::gui
