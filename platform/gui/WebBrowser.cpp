#include "platform/gui/WebBrowser.h"

#include <QFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <string>

#include "platform/codepage.h"
#include "platform/gui/PanePolicy.h"

namespace platform::gui {
namespace {

constexpr char kAbout[] = "about:";

}  // namespace

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  profile_ = new QWebEngineProfile(this);  // off the record: nothing is kept on disk
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  view_ = new QWebEngineView(this);
  auto* page = new GuardedPage(profile_, view_);  // loads the page shown and nothing else
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  view_->setPage(page);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  layout->addWidget(view_);
  setFocusProxy(view_);
}

WebBrowser::~WebBrowser() {
  // The page must go before the profile it was made with.
  delete view_;
  view_ = nullptr;
}

void WebBrowser::Navigate(const QString& address) {
  navigations_.append(address);
  emit navigateRequested(address);
  auto* page = static_cast<GuardedPage*>(view_->page());
  if (address.startsWith(QLatin1String(kAbout))) {
    page->setShownPage(QUrl());
    view_->setHtml(address.mid(static_cast<int>(sizeof kAbout - 1)));
    return;
  }
  // A page file has no charset of its own: it is in the ANSI code page.
  QFile file(address);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  const std::string text = platform::MultiByteToWideChar(
      platform::GetACP(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  page->setShownPage(QUrl::fromLocalFile(address));
  view_->setHtml(QString::fromStdString(text), QUrl::fromLocalFile(address));
}

}  // namespace platform::gui
