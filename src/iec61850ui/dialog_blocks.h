#pragma once

// Widget blocks that the SCL dialogs build alike.

class QCheckBox;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QString;
class QToolButton;
class QWidget;

namespace qor {

// The "Create" check box (Caption), and at the row's end the "Adv" toggle that opens the finer
// choice: both made on Parent and added to Row.
void AddCreateRow(QWidget* Parent, QHBoxLayout* Row, const QString& Caption, QCheckBox*& Create,
                  QToolButton*& Adv);

// "Memo_info": a read-only text in the fixed font, unwrapped; its owner sets its height.
QPlainTextEdit* NewInfoMemo(QWidget* Parent);

// "OK" and "Cancel" made on Parent and added to the end of Row.
void AddOkCancel(QWidget* Parent, QHBoxLayout* Row, QPushButton*& OK, QPushButton*& Cancel);

}  // namespace qor
