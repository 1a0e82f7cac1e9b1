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

struct T61850MergeLeftOut;

// The "Create" check box (Caption), and at the row's end the "Adv" toggle that opens the finer
// choice: both made on Parent and added to Row.
void AddCreateRow(QWidget* Parent, QHBoxLayout* Row, const QString& Caption, QCheckBox*& Create,
                  QToolButton*& Adv);

// "Memo_info": a read-only text in the fixed font, unwrapped; its owner sets its height.
QPlainTextEdit* NewInfoMemo(QWidget* Parent);

// "OK" and "Cancel" made on Parent and added to the end of Row.
void AddOkCancel(QWidget* Parent, QHBoxLayout* Row, QPushButton*& OK, QPushButton*& Cancel);

// Tells, in a box over Parent, what a merge of SCL objects left out at the configuration's
// limits (ObjectLimit objects); nothing when it left nothing out.
void TellMergeLeftOut(QWidget* Parent, const T61850MergeLeftOut& LeftOut, int ObjectLimit);

}  // namespace qor
