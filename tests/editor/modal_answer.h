#pragma once

// Answers the next modal message box from a timer, as a user would: records its caption and
// text, then presses the button. Arm it before the call that shows the box.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace qor::test {

struct TModalAnswer {
  QString Caption;
  QString Text;
  QString DefaultButtonText;
  bool Seen = false;

  TModalAnswer() = default;
  TModalAnswer(const TModalAnswer&) = delete;
  TModalAnswer& operator=(const TModalAnswer&) = delete;
  // A box that never came stops the polling once the answer is gone.
  ~TModalAnswer() { *FAlive = false; }

  // Presses the box's standard button Button; polls until a modal box appears.
  void Arm(QMessageBox::StandardButton Button) { Poll(Button, 0); }

 private:
  void Poll(QMessageBox::StandardButton Button, int DelayMs) {
    QTimer::singleShot(DelayMs, [this, Button, alive = FAlive] {
      if (*alive) Answer(Button);
    });
  }
  void Answer(QMessageBox::StandardButton Button) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      Poll(Button, 5);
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

  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace qor::test
