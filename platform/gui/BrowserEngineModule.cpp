// The module behind BrowserEngine.h: everything that touches the browser engine's own classes.

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Lets through nothing but pages and resources that are already on this machine.
class LocalOnly : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
        scheme != QLatin1String("about") && scheme != QLatin1String("qrc")) {
      info.block(true);
    }
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) QWidget* QuorviaMakeEngineView(QWidget* parent) {
  auto* profile = new QWebEngineProfile(parent);  // off the record: nothing is kept on disk
  profile->setUrlRequestInterceptor(new LocalOnly(profile));
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  auto* view = new QWebEngineView(parent);
  auto* page = new QWebEnginePage(profile, view);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  view->setPage(page);
  view->setContextMenuPolicy(Qt::NoContextMenu);
  // The parent deletes the view before the profile, which it owns as well: a page must go before
  // the profile it was made with.
  return view;
}

extern "C" __attribute__((visibility("default"))) void QuorviaSetEngineHtml(QWidget* view,
                                                                           const QString& html,
                                                                           const QUrl& base) {
  static_cast<QWebEngineView*>(view)->setHtml(html, base);
}
