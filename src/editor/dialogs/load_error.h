#pragma once

// The window that lists the problems found while a configuration file was read.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace qor {

class TconfLoadErrorForm : public QDialog {
 public:
  explicit TconfLoadErrorForm(QWidget* Parent = nullptr);

  // The memo's lines, one QString each.
  QStringList Lines() const;
  void AddLine(const QString& Line);
  void ClearLines();
  bool IsEmpty() const;

 private:
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  QStringList FLines;
};

// Made on first use (owned by Parent, the editor) and kept.
TconfLoadErrorForm* GetConfLoadErrorForm(QWidget* Parent = nullptr);
// Null while it was not made.
TconfLoadErrorForm* ConfLoadErrorFormIfExists();

}  // namespace qor
