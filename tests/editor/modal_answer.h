#pragma once

// Answers the next modal message box from a timer, as a user would: records its caption and
// text, then presses the button. Arm it before the call that shows the box.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

namespace qor::test {

struct TModalAnswer {
  QString Caption;
  QString Text;
  QString DefaultButtonText;
  bool Seen = false;

  // Presses the box's standard button Button; polls until a modal box appears.
  void Arm(QMessageBox::StandardButton Button) {
    QTimer::singleShot(0, [this, Button] { Answer(Button); });
  }

 private:
  void Answer(QMessageBox::StandardButton Button) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(5, [this, Button] { Answer(Button); });
      return;
    }
    Seen = true;
    Caption = box->windowTitle();
    Text = box->text();
    if (auto* def = box->defaultButton()) DefaultButtonText = def->text();
    if (auto* button = box->button(Button)) {
      button->click();
    } else {
      box->reject();
    }
  }
};

}  // namespace qor::test
