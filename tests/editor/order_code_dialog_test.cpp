/*
 * Checks the order code dialog by typing into its field and pressing its buttons or Escape. The
 * first test works on the dialog without running it and follows the field's text, caret, tag and
 * explanation. The others run it modally, so their actions are queued before exec() and carried
 * out inside its event loop. ProductCode is both the code handed in and the result read
 * afterwards.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "editor/dialogs/order_code_dialog.h"
#include "editor/helpers/interposers.h"
#include "foundation/ui_services.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "test_access.h"

namespace qor::test {
namespace {

// Runs Act on the order-code dialog once it is the modal window.
void WhenShown(std::function<void(TForm_Code&)> Act) {
  // exec() blocks, so this must be queued before it. If the dialog is not the modal window yet
  // when the timer fires, the function queues itself again. Act is captured by copy because this
  // call returns before the timer runs.
  QTimer::singleShot(0, [Act] {
    if (auto* dialog = dynamic_cast<TForm_Code*>(QApplication::activeModalWidget())) {
      Act(*dialog);
    } else {
      WhenShown(Act);
    }
  });
}

TEST(OrderCodeDialog, NormalisesTheTypedCodeWhereTheCaretIsAndExplainsIt) {
  TForm_Code dialog;
  EXPECT_EQ(dialog.windowTitle(), "Order Code");
  EXPECT_EQ(TOrderCodeDialogTestAccess::Memo_Info(dialog)->toPlainText(),
            "For example:\nKXQ, KXP-C1-D, KXH, \nKXH-0112-L1XX-C0, ..");

  TOrderCodeDialogTestAccess::Edit_PC(dialog)->setText(QStringLiteral("kxp-c-d"));
  // The tag tells whether the text is a complete order code: -1 here, where the digit after "c" is
  // missing, and 1 once it is typed.
  EXPECT_EQ(GetTag(TOrderCodeDialogTestAccess::Edit_PC(dialog)), -1);
  EXPECT_EQ(TOrderCodeDialogTestAccess::Memo_Info(dialog)->toPlainText(), "No examples");
  // A "1" typed after the "c" completes the code.
  TOrderCodeDialogTestAccess::Edit_PC(dialog)->setCursorPosition(5);
  // Position 5 lies just behind the "c". After the insertion and the change to capitals the caret
  // stands at 6, behind the new digit, and not at the end, which would be 8.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
  QApplication::sendEvent(TOrderCodeDialogTestAccess::Edit_PC(dialog), &press);
  EXPECT_EQ(TOrderCodeDialogTestAccess::Edit_PC(dialog)->text(), "KXP-C1-D");
  EXPECT_EQ(TOrderCodeDialogTestAccess::Edit_PC(dialog)->cursorPosition(), 6);
  EXPECT_EQ(GetTag(TOrderCodeDialogTestAccess::Edit_PC(dialog)), 1);
  EXPECT_EQ(TOrderCodeDialogTestAccess::Memo_Info(dialog)->toPlainText(),
            "Example: KXP-C1-D\nKXP-C1-D\n  Processor: 1 - Base model\n"
            "  Expansion card: D - 8 DI and 3 DO");
}

TEST(OrderCodeDialog, OkTakesTheFieldAndCancelKeepsTheCode) {
  TForm_Code dialog;
  dialog.ProductCode = "KXH";
  QString shown;
  WhenShown([&shown](TForm_Code& D) {
    shown = TOrderCodeDialogTestAccess::Edit_PC(D)->text();
    TOrderCodeDialogTestAccess::Edit_PC(D)->setText(QStringLiteral("kxf"));
    TOrderCodeDialogTestAccess::Button_Cancel(D)->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(shown, "KXH");
  EXPECT_EQ(dialog.ProductCode, "KXH");

  WhenShown([](TForm_Code& D) {
    TOrderCodeDialogTestAccess::Edit_PC(D)->setText(QStringLiteral("kxf"));
    TOrderCodeDialogTestAccess::Button_OK(D)->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.ProductCode, "KXF");

  // Escape cancels.
  WhenShown([](TForm_Code& D) {
    // KXQ is one of the dialog's own examples, so the unchanged KXF comes from cancelling and not
    // from a refused code.
    TOrderCodeDialogTestAccess::Edit_PC(D)->setText(QStringLiteral("KXQ"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(TOrderCodeDialogTestAccess::Edit_PC(D), &escape);
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(dialog.ProductCode, "KXF");
}

// A code that is no order code is named on OK: No keeps the dialog open with it, Yes closes it
// with the code it was given.
TEST(OrderCodeDialog, AnInvalidCodeIsNamedAndTheCodeKept) {
  TRecordedQuestions questions;
  TScopedRegistration<TUiServices*> guard{SetUiServices, &questions};
  TForm_Code dialog;
  dialog.ProductCode = "KXH-0112-L1XX-C0";
  bool stayed = false;
  // Both clicks fit in one action because No leaves the dialog running. The state in between is
  // kept in a variable, since it can no longer be seen once exec() returns.
  WhenShown([&](TForm_Code& D) {
    QLineEdit* edit = TOrderCodeDialogTestAccess::Edit_PC(D);
    edit->setText(QStringLiteral("KXH-9999-Z999-C9;reboot"));
    EXPECT_EQ(GetTag(edit), -1);
    questions.Answer = mb::IDNO;
    TOrderCodeDialogTestAccess::Button_OK(D)->click();
    stayed = D.isVisible() && edit->text() == "KXH-9999-Z999-C9;reboot";
    questions.Answer = mb::IDYES;
    TOrderCodeDialogTestAccess::Button_OK(D)->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(stayed);
  // Each OK asks anew, so No and Yes leave two entries, and the size check guards the access to
  // the first.
  ASSERT_EQ(questions.Asked.size(), 2U);
  EXPECT_EQ(questions.Asked[0],
            "These values are invalid and are not saved:\n"
            "Convert to: order code \"KXH-9999-Z999-C9;reboot\" is no order code; the "
            "configuration keeps KXH-0112-L1XX-C0\n"
            "Save the other changes?");
  EXPECT_EQ(dialog.ProductCode, "KXH-0112-L1XX-C0");
}

}  // namespace
}  // namespace qor::test
