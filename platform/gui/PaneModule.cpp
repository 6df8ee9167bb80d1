// The module that holds the browser engine: the pane's view with its page policy, and the
// reader's tools on the view.

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/gui/Application.h"
#include "platform/gui/PaneEngine.h"
#include "platform/gui/PanePolicy.h"
#include "platform/gui/PaneTools.h"
#include "platform/gui/WebBrowser.h"

namespace platform::gui {
namespace {

class Engine final : public PaneEngine {
 public:
  explicit Engine(WebBrowser* pane) {
    profile_ = new QWebEngineProfile(pane);  // off the record: nothing is kept on disk
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    view_ = new QWebEngineView(pane);
    page_ = new GuardedPage(profile_, view_);  // loads the page shown and nothing else
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
  }
  ~Engine() override {
    // The page must go before the profile it was made with.
    delete view_;
    delete profile_;
  }
  QWebEngineView* view() const override { return view_; }
  QWidget* widget() const override { return view_; }
  void show(const QString& html, const QUrl& page) override {
    page_->setShownPage(page);
    if (page.isEmpty()) {
      view_->setHtml(html);
    } else {
      view_->setHtml(html, page);
    }
  }

 private:
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  GuardedPage* page_ = nullptr;
};

}  // namespace
}  // namespace platform::gui

extern "C" Q_DECL_EXPORT platform::gui::PaneEngine* QuorviaMakePaneEngine(
    platform::gui::WebBrowser* pane) {
  // The pane draws the engine's frames in software: the window then needs no OpenGL surface, and
  // neither the window nor the program waits for an OpenGL driver to load. Text pages draw as
  // fast this way.
  static const bool prepared = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The engine's own texts (its menus and messages) in Chinese, as all of the program's.
    platform::gui::InstallChineseTranslation("qtwebengine");
    return true;
  }();
  (void)prepared;
  auto* engine = new platform::gui::Engine(pane);
  new platform::gui::PaneTools(pane);
  return engine;
}
