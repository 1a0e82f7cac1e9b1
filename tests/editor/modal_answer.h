#pragma once

// Answers the next modal message box from a timer, as a user would: records its caption and
// text, then presses the button. Arm it before the call that shows the box.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace qor::test {

struct TModalAnswer {
  QString Caption;
  QString Text;
  QString DefaultButtonText;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int Width = 0;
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
    Icon = box->icon();
    Width = box->width();
    if (auto* def = box->defaultButton()) DefaultButtonText = def->text();
    if (auto* button = box->button(Button)) {
      button->click();
    } else {
      box->reject();
    }
  }

  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// A box no test answers would hang the suite: a modal dialog still open at the tick after the
// one that saw it fails the test and is closed. One that opened just before a tick keeps its
// answer.
class TDialogWatchdog {
 public:
  TDialogWatchdog() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog != nullptr && dialog == FWatched.data()) {
        ADD_FAILURE() << "unanswered dialog: " << dialog->windowTitle().toStdString();
        dialog->reject();
        dialog = nullptr;
      }
      FWatched = dialog;
    });
  }
  void Start(int IntervalMs) { FTimer.start(IntervalMs); }
  void Stop() { FTimer.stop(); }

 private:
  QTimer FTimer;
  QPointer<QDialog> FWatched;
};

}  // namespace qor::test
