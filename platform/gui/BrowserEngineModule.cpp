// The module behind BrowserEngine.h: everything that touches the browser engine's own classes.

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/gui/PanePolicy.h"

extern "C" __attribute__((visibility("default"))) QWidget* QuorviaMakeEngineView(QWidget* parent) {
  auto* profile = new QWebEngineProfile(parent);  // off the record: nothing is kept on disk
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  auto* view = new QWebEngineView(parent);
  // Loads the page shown and nothing else.
  auto* page = new platform::gui::GuardedPage(profile, view);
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
  auto* engineView = static_cast<QWebEngineView*>(view);
  static_cast<platform::gui::GuardedPage*>(engineView->page())->setShownPage(base);
  engineView->setHtml(html, base);
}
