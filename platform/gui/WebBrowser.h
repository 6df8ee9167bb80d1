#pragma once
// The browser pane. It shows local static pages only: it runs no script and loads nothing from
// the network. An "about:" address carries its page inline (the text after "about:" is the
// page); any other address is the path of a local page file written in the ANSI code page.

#include <QString>
#include <QStringList>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace platform::gui {

class WebBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit WebBrowser(QWidget* parent = nullptr);
  ~WebBrowser() override;

  void Navigate(const QString& address);

  // Every address given to Navigate, in order.
  const QStringList& navigations() const { return navigations_; }
  QWebEngineView* view() const { return view_; }

 signals:
  void navigateRequested(const QString& address);

 private:
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QStringList navigations_;
};

}  // namespace platform::gui
