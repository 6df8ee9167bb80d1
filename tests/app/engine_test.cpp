// The browser pane's engine starts after the window is shown: the start page and any click made
// before then show once the engine is ready, and a close before then still removes the page
// folder and ends cleanly.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include "tests/app/fixtures.h"
#include "viewer/TermPage.h"

namespace {

using testkit::Folder;
using testkit::MessageBoxes;
namespace fs = std::filesystem;

QString PaneText(QWebEngineView* view) {
  QString text;
  QEventLoop loop;
  view->page()->toPlainText([&](const QString& t) {
    text = t;
    loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  return text;
}

// Makes the row with the title current and runs the click on it, as the grid does for a click.
void ClickTitle(TForm1& form, const std::string& title) {
  for (int row = 0; row < form.ADOQuery1.recordCount(); ++row) {
    if (form.ADOQuery1.text(row, 1) == title) {
      form.ADOQuery1.setRecNo(row);
      form.DBGrid1CellClick(1);
      return;
    }
  }
  ADD_FAILURE() << "no row titled " << title;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteSmallGlossary(folder.path());
    form = std::make_unique<TForm1>(folder.qpath());
    // What the window shows when the engine's view comes into being.
    QObject::connect(form->WebBrowser1, &platform::gui::WebBrowser::viewCreated, form.get(),
                     [this](QWebEngineView* view) {
                       ++created;
                       visibleAtCreation = form->isVisible();
                       rowsAtCreation = form->DBGrid1->model()->rowCount();
                       panelAtCreation = form->StatusBar1->panelText(1);
                       loads = std::make_unique<QSignalSpy>(view, &QWebEngineView::loadFinished);
                     });
  }
  // Waits until the engine has shown a page that holds the text.
  bool waitForPage(const QString& text) {
    for (int i = 0; i < 300; ++i) {
      if (loads && !loads->isEmpty() && PaneText(form->WebBrowser1->view()).contains(text)) {
        return true;
      }
      QTest::qWait(50);
    }
    return false;
  }

  Folder folder;
  MessageBoxes boxes;
  std::unique_ptr<TForm1> form;
  int created = 0;
  bool visibleAtCreation = false;
  int rowsAtCreation = -1;
  QString panelAtCreation;
  std::unique_ptr<QSignalSpy> loads;
};

TEST_F(Engine, StartsAfterTheWindowIsShownAndThenShowsTheStartPage) {
  EXPECT_FALSE(form->WebBrowser1->hasView());
  EXPECT_EQ(form->WebBrowser1->navigations(), QStringList{QString::fromUtf8(viewer::kStartPage)});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_TRUE(waitForPage(QString::fromUtf8("我们会定期对软件和数据库进行更新")));
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(visibleAtCreation);
  EXPECT_EQ(rowsAtCreation, 11);
  EXPECT_EQ(panelAtCreation, QString::fromUtf8("当前软件版本:1.2.20160122 数据库版本:11"));
  EXPECT_EQ(form->WebBrowser1->view()->title(), QString::fromUtf8("说明"));
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Engine, AClickBeforeTheEngineIsReadyShowsItsPageWhenItIs) {
  form->show();
  ClickTitle(*form, "经络");
  ASSERT_FALSE(form->WebBrowser1->hasView()) << "the engine started before the click";
  const fs::path page = folder / "Temp" / "经络.htm";
  EXPECT_TRUE(fs::is_regular_file(page));
  EXPECT_EQ(form->WebBrowser1->navigations().last(), QString::fromStdU16String(page.u16string()));
  ASSERT_TRUE(waitForPage(QString::fromUtf8("经脉和络脉的总称")));
  EXPECT_EQ(created, 1);
  EXPECT_FALSE(PaneText(form->WebBrowser1->view()).contains(QString::fromUtf8("敬请关注")));
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Engine, ClosingBeforeTheEngineIsReadyRemovesThePageFolderAndEndsCleanly) {
  form->show();
  ClickTitle(*form, "阴阳");
  ASSERT_TRUE(fs::exists(folder / "Temp"));
  form->close();
  EXPECT_FALSE(fs::exists(folder / "Temp"));
  QTest::qWait(300);  // the turn on which the engine would have started
  EXPECT_EQ(created, 0);
  form.reset();
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Engine, ClosingWhileTheStartPageLoadsRemovesThePageFolderAndEndsCleanly) {
  form->show();
  ClickTitle(*form, "阴阳");
  form->WebBrowser1->createView();  // the engine starts, its first page still loading
  ASSERT_EQ(created, 1);
  form->close();
  EXPECT_FALSE(fs::exists(folder / "Temp"));
  form.reset();
  QTest::qWait(200);
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
