#pragma once

// The small dialog in which the user types an order code, with the help for the text typed so
// far below it.

#include <QDialog>

#include <string>

#include "editor/dialogs/field_guard.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qor {

class TForm_Code : public QDialog {
 public:
  explicit TForm_Code(QWidget* Parent = nullptr);

  // Put into the field when shown; OK copies the field back, Cancel leaves it. A code that is no
  // order code is named in a question: No keeps the dialog open, Yes closes it with the code
  // unchanged.
  std::string ProductCode;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TOrderCodeDialogTestAccess;

  QLineEdit* Edit_PC = nullptr;
  QPlainTextEdit* Memo_Info = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_OK = nullptr;
  TFieldGuard FFields;

  void Edit_PCChange();
  void Button_OKClick();
};

}  // namespace qor
