#pragma once
// A window on the small glossary in a fresh program folder, shown as a user starts it, with a
// recorder at the message boxes.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "tests/app/fixtures.h"

namespace testkit {

class SmallGlossaryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSmallGlossary(folder.path());
    form = std::make_unique<TForm1>(folder.qpath());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  Folder folder;
  MessageBoxes boxes;
  std::unique_ptr<TForm1> form;
};

}  // namespace testkit
