#include "platform/gui/WebBrowser.h"

#include <QFile>
#include <QtQuickWidgets/QQuickWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <string>
#include <utility>

#include "platform/codepage.h"

namespace platform::gui {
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

constexpr char kAbout[] = "about:";

}  // namespace

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The pane takes the focus also before its view exists; the view takes it over when it comes.
  setFocusPolicy(Qt::StrongFocus);
  // The engine's view is a widget that draws into a texture, and a window on the screen that gets
  // its first such child is made anew by the toolkit (it vanishes and comes back). A hidden
  // stand-in of the same kind, there before the window is first shown, spares that.
  standIn_ = new QQuickWidget(this);
  standIn_->setObjectName(QStringLiteral("qt_engine_stand_in"));
  standIn_->hide();
}

QWebEngineView* WebBrowser::view() {
  createView();
  return view_;
}

void WebBrowser::createView() {
  if (view_ != nullptr) return;
  profile_ = new QWebEngineProfile(this);  // off the record: nothing is kept on disk
  profile_->setUrlRequestInterceptor(new LocalOnly(profile_));
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  view_ = new QWebEngineView(this);
  auto* page = new QWebEnginePage(profile_, view_);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  view_->setPage(page);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  layout()->addWidget(view_);
  delete standIn_;
  standIn_ = nullptr;
  const bool focused = hasFocus();
  setFocusProxy(view_);
  if (focused) view_->setFocus();
  emit viewCreated(view_);
  // What was asked for before the view existed shows now: the last address given.
  if (!pending_.isEmpty()) showAddress(std::exchange(pending_, QString()));
}

WebBrowser::~WebBrowser() {
  // The page must go before the profile it was made with.
  delete view_;
  view_ = nullptr;
}

void WebBrowser::Navigate(const QString& address) {
  navigations_.append(address);
  emit navigateRequested(address);
  if (view_ == nullptr) {
    pending_ = address;
    return;
  }
  showAddress(address);
}

void WebBrowser::showAddress(const QString& address) {
  if (address.startsWith(QLatin1String(kAbout))) {
    view_->setHtml(address.mid(static_cast<int>(sizeof kAbout - 1)));
    return;
  }
  // A page file has no charset of its own: it is in the ANSI code page.
  QFile file(address);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  const std::string text = platform::MultiByteToWideChar(
      platform::GetACP(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  view_->setHtml(QString::fromStdString(text), QUrl::fromLocalFile(address));
}

}  // namespace platform::gui
