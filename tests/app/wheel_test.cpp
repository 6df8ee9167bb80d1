// The wheel over the term grid: one record per wheel event, whatever its distance.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "tests/app/fixtures.h"

namespace {

using testkit::Folder;
using testkit::MessageBoxes;

class Wheel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<testkit::Term> terms;
    for (int id = 1; id <= 60; ++id) {
      terms.push_back({id, "术语" + std::to_string(id), "正文", "0,27,28,"});
    }
    testkit::WriteDatabase(folder / "data.mdb", terms, {{27, "总论", 0, "0,27,"}});
    form = std::make_unique<TForm1>(folder.qpath());
    ASSERT_TRUE(boxes.boxes().empty()) << boxes.texts().join(" | ").toStdString();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    rows = testkit::GridRows(*form);
  }
  // One wheel event, delivered where the grid receives it; returns whether something took it.
  bool turn(QPoint distance, QWidget* target = nullptr) {
    QWidget* to = target != nullptr ? target : form->DBGrid1->viewport();
    const QPointF at(5, 5);
    QWheelEvent event(at, to->mapToGlobal(at), QPoint(), distance, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(to, &event);
    return event.isAccepted();
  }
  void moveTo(int row) {
    form->ADOQuery1.setRecNo(row);
    ASSERT_EQ(form->ADOQuery1.recNo(), row);
  }
  int current() const { return form->ADOQuery1.recNo(); }

  Folder folder;
  MessageBoxes boxes;
  std::unique_ptr<TForm1> form;
  int rows = 0;
};

TEST_F(Wheel, EachEventStepsOneRecord) {
  ASSERT_GT(rows, 20);
  struct Case {
    int start;  // -1: the last row
    int distance;
    int expected;  // -1: the last row
  };
  const int middle = rows / 2;
  const Case cases[] = {
      {0, -240, 1},
      {0, -120, 1},
      {0, -30, 1},
      {0, 0, 0},
      {0, 120, 0},
      {middle, -240, middle + 1},
      {middle, -120, middle + 1},
      {middle, -30, middle + 1},
      {middle, 0, middle - 1},
      {middle, 120, middle - 1},
      {-1, -240, -1},
      {-1, -120, -1},
      {-1, -30, -1},
      {-1, 0, rows - 2},
      {-1, 120, rows - 2},
  };
  const int navigations = form->WebBrowser1->navigations().size();
  for (const Case& c : cases) {
    const int start = c.start < 0 ? rows - 1 : c.start;
    const int expected = c.expected < 0 ? rows - 1 : c.expected;
    SCOPED_TRACE(testing::Message() << "from " << start << " by " << c.distance);
    moveTo(start);
    EXPECT_TRUE(turn(QPoint(0, c.distance)));
    EXPECT_EQ(current(), expected);
    // The grid follows: its current row is the record, and it is in view.
    EXPECT_EQ(testkit::CurrentGridRow(*form), expected);
    const QRect cell = form->DBGrid1->visualRect(form->DBGrid1->currentIndex());
    EXPECT_TRUE(form->DBGrid1->viewport()->rect().intersects(cell));
  }
  // Over the title row and the scroll bar the wheel steps as well.
  moveTo(middle);
  turn(QPoint(0, -120), form->DBGrid1->horizontalHeader()->viewport());
  turn(QPoint(0, -120), form->DBGrid1->verticalScrollBar());
  EXPECT_EQ(current(), middle + 2);
  EXPECT_EQ(form->WebBrowser1->navigations().size(), navigations);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Wheel, HorizontalWheelReachesTheGridUnchanged) {
  moveTo(3);
  QScrollBar* across = form->DBGrid1->horizontalScrollBar();
  for (int i = 0; i < 100 && across->maximum() == 0; ++i) QTest::qWait(10);
  ASSERT_GT(across->maximum(), 0) << "the 300 px title column is wider than the grid";
  across->setValue(0);
  turn(QPoint(-120, 0));
  EXPECT_EQ(current(), 3);
  EXPECT_GT(across->value(), 0);
}

TEST_F(Wheel, ClosedQueryReportsAnErrorAndKeepsRunning) {
  form->ADOQuery1.close();
  turn(QPoint(0, -120));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes().front().icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.boxes().front().title, QStringLiteral("Quorvia"));
  EXPECT_FALSE(boxes.boxes().front().text.isEmpty());
  // Still hooked, still running.
  turn(QPoint(0, -120));
  EXPECT_EQ(boxes.boxes().size(), 2u);
  QTest::mouseClick(form->Button_Refresh, Qt::LeftButton);
  EXPECT_EQ(testkit::GridRows(*form), rows);
  EXPECT_EQ(boxes.boxes().size(), 2u);
}

TEST_F(Wheel, KeysAndClicksMoveTheRecord) {
  form->DBGrid1->setFocus();
  QTest::keyClick(form->DBGrid1, Qt::Key_Down);
  QTest::keyClick(form->DBGrid1, Qt::Key_Down);
  EXPECT_EQ(current(), 2);
  const QRect row5 = form->DBGrid1->visualRect(form->DBGrid1->model()->index(5, 1));
  QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, {}, row5.center());
  EXPECT_EQ(current(), 5);
  EXPECT_EQ(form->DBGrid1->verticalHeader()->model()->headerData(5, Qt::Vertical).toString(),
            QStringLiteral("▶"));
  EXPECT_TRUE(form->DBGrid1->model()->headerData(4, Qt::Vertical).toString().isEmpty());
  // The mark is drawn in the current row's section of the indicator column, and in no other.
  QHeaderView* indicator = form->DBGrid1->verticalHeader();
  const QImage drawn = indicator->grab().toImage();
  const auto darkPixels = [&](int section) {
    const int top = indicator->sectionViewportPosition(section);
    int dark = 0;
    for (int y = top; y < top + indicator->sectionSize(section); ++y) {
      for (int x = 0; x < drawn.width(); ++x) dark += qGray(drawn.pixel(x, y)) < 64 ? 1 : 0;
    }
    return dark;
  };
  EXPECT_GT(darkPixels(5), 20);
  EXPECT_EQ(darkPixels(4), 0);
  EXPECT_EQ(darkPixels(6), 0);
}

}  // namespace
