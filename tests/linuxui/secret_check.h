#pragma once

// Whether an edit of a key or password is the program's secret edit: bullets while it has no
// focus, and a key typed after focusing it goes on from the text that is there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include "linuxui/secret_edit.h"

namespace qor::test {

inline void ExpectSecretEdit(QLineEdit* Edit) {
  ASSERT_NE(Edit, nullptr);
  EXPECT_NE(dynamic_cast<TSecretEdit*>(Edit), nullptr) << "a plain line edit";
  const QString before = Edit->text();
  const QString key = before.isEmpty() ? QStringLiteral("a-long-key") : before;
  Edit->setText(key);
  if (!Edit->hasFocus()) {
    EXPECT_NE(Edit->displayText(), key) << "shown without the focus";
  }
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(Edit, &in);
  Edit->end(false);
  QTest::keyClick(Edit, Qt::Key_X);
  EXPECT_EQ(Edit->text(), key + "x") << "the key was lost to the first typed character";
  // Typed back, so that a grid that stores each typed change keeps its cell.
  QTest::keyClick(Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit->text(), key);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(Edit, &out);
  EXPECT_NE(Edit->displayText(), Edit->text());
  if (before.isEmpty()) Edit->setText(before);
}

}  // namespace qor::test
