#include "platform/gui/WebBrowser.h"

#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/gui/PanePolicy.h"

namespace platform::gui {
namespace {

constexpr char kAbout[] = "about:";

}  // namespace

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The pane takes the focus also before its view exists; the view takes it over when it comes.
  setFocusPolicy(Qt::StrongFocus);
  // The engine's view is a widget that draws into an OpenGL texture, and a window on the screen
  // that gets its first such child is made anew by the toolkit (it vanishes and comes back). A
  // hidden stand-in of that kind, there before the window is first shown, spares that. Only
  // window systems whose windows compose OpenGL widgets need it (and can hold one).
  const QString platform = QGuiApplication::platformName();
  if ((platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) &&
      QOpenGLContext::globalShareContext() != nullptr) {
    standIn_ = new QOpenGLWidget(this);
    standIn_->setObjectName(QStringLiteral("qt_engine_stand_in"));
    standIn_->hide();
  }
}

QWebEngineView* WebBrowser::view() {
  createView();
  return view_;
}

void WebBrowser::createView() {
  if (view_ != nullptr) return;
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
