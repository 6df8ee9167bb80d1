// The browser pane shows local static pages only: no script runs, nothing comes from the network.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "platform/codepage.h"
#include "platform/gui/WebBrowser.h"

namespace {

using platform::gui::WebBrowser;

QString WritePage(const QTemporaryDir& dir, const QString& name, const std::string& utf8) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray::fromStdString(platform::WideCharToMultiByte(platform::GetACP(), utf8)));
  return path;
}

bool Load(WebBrowser& pane, const QString& address) {
  QSignalSpy loaded(pane.view(), &QWebEngineView::loadFinished);
  pane.Navigate(address);
  return loaded.wait(15000);
}

TEST(BrowserPane, InlineAndFilePagesShow) {
  WebBrowser pane;
  pane.resize(400, 300);
  pane.show();
  ASSERT_TRUE(Load(pane, QString::fromUtf8("about:<head><title>说明</title><body>x</body>")));
  EXPECT_EQ(pane.view()->title(), QString::fromUtf8("说明"));
  QTemporaryDir dir;
  ASSERT_TRUE(Load(pane, WritePage(dir, QStringLiteral("p.htm"), "<title>气血</title>气血")));
  EXPECT_EQ(pane.view()->title(), QString::fromUtf8("气血"));
}

TEST(BrowserPane, RunsNoScript) {
  WebBrowser pane;
  QTemporaryDir dir;
  const QString page = WritePage(dir, QStringLiteral("s.htm"),
                                 "<title>before</title><script>document.title='after';</script>");
  ASSERT_TRUE(Load(pane, page));
  QTest::qWait(200);
  EXPECT_EQ(pane.view()->title(), QStringLiteral("before"));
}

TEST(BrowserPane, LoadsNothingFromTheNetwork) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const std::string base = "http://127.0.0.1:" + std::to_string(server.serverPort());
  WebBrowser pane;
  pane.resize(400, 300);
  pane.show();
  QTemporaryDir dir;
  const QString page =
      WritePage(dir, QStringLiteral("n.htm"),
                "<link rel=\"stylesheet\" href=\"" + base + "/a.css\"><img src=\"" + base +
                    "/b.png\"><iframe src=\"" + base + "/c.htm\"></iframe>");
  ASSERT_TRUE(Load(pane, page));
  ASSERT_TRUE(Load(pane, QString::fromStdString("about:<img src=\"" + base + "/d.png\">")));
  EXPECT_FALSE(server.waitForNewConnection(1000));
  // A remote address given to the pane itself is not fetched either.
  pane.Navigate(QString::fromStdString(base + "/e.htm"));
  EXPECT_FALSE(server.waitForNewConnection(1000));
}

}  // namespace
