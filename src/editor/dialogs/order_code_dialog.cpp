/*
 * Asks for an order code and explains it while it is typed. Each change of the edit replaces the
 * text with its normalized form when it is valid, then fills the memo with a hint and a
 * description. The caller sets ProductCode before showing the dialog and reads it after OK. The
 * guard's view of the field decides whether OK has to ask first.
 */
#include "editor/dialogs/order_code_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "editor/helpers/qt_services.h"
#include "foundation/order_code_help.h"
#include "foundation/product_conf.h"

namespace qor {

namespace {

// The help texts break lines with CR LF; the memo wants line feeds alone.
QString MemoText(const std::string& Text) {
  QString text = AnsiToQString(Text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

TForm_Code::TForm_Code(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("Form_Code"));
  setWindowTitle(QStringLiteral("Order Code"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  Edit_PC = new QLineEdit(this);
  Edit_PC->setObjectName(QStringLiteral("Edit_PC"));
  layout->addWidget(Edit_PC);
  Memo_Info = new QPlainTextEdit(this);
  Memo_Info->setObjectName(QStringLiteral("Memo_Info"));
  Memo_Info->setReadOnly(true);
  Memo_Info->setFrameShape(QFrame::NoFrame);
  // With the button colour as its background and no frame, the read-only memo looks like part of
  // the dialog and not like a field.
  QPalette face = Memo_Info->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  Memo_Info->setPalette(face);
  Memo_Info->setPlainText(
      QStringLiteral("For example:\nKXQ, KXP-C1-D, KXH, \nKXH-0112-L1XX-C0, .."));
  layout->addWidget(Memo_Info, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_OK->setDefault(true);
  buttons->addWidget(Button_Cancel);
  buttons->addWidget(Button_OK);
  layout->addLayout(buttons);
  // A fixed size, wide enough for the longest help line the font gives.
  setFixedSize(QSize(272, 215).expandedTo(sizeHint()));
  FFields.Add(Edit_PC, "order code", [](const std::string& Text) {
    std::string normalized;
    return NormalizeProductCode(Text, normalized) ? std::string() : "is no order code";
  });
  connect(Edit_PC, &QLineEdit::textChanged, this, [this] { Edit_PCChange(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_Code::showEvent(QShowEvent* Event) {
  // Spontaneous show events come from the window system, as when a minimized window is restored;
  // reloading then would discard what the user has typed.
  if (!Event->spontaneous()) {
    // This normally fills the memo through textChanged. An empty code in an empty edit changes
    // nothing, so the examples from the constructor stay visible.
    Edit_PC->setText(AnsiToQString(ProductCode));
    FFields.Loaded();
    Edit_PC->setFocus();
  }
  QDialog::showEvent(Event);
}

void TForm_Code::Edit_PCChange() {
  std::string normalized;
  // The field's guard marks it.
  const bool valid = NormalizeProductCode(QStringToAnsi(Edit_PC->text()), normalized);
  const QString code = AnsiToQString(normalized);
  // Setting the text calls this method again before setText returns. That ends only because a
  // normalized code is expected to normalize to itself.
  if (valid && code != Edit_PC->text()) {
    const int caret = Edit_PC->cursorPosition();
    Edit_PC->setText(code);
    // setText moves the caret to the end, which would disturb typing in the middle of the code.
    Edit_PC->setCursorPosition(caret);
    return;  // the change of the text above has filled the memo
  }
  const std::string text = QStringToAnsi(Edit_PC->text());
  // Reached for invalid text too, so an unfinished code still gets its hint; the description is
  // added only when there is one.
  Memo_Info->setPlainText(MemoText(OrderCodeHint(text)));
  const std::string description = DescribeOrderCode(text);
  if (!description.empty()) Memo_Info->appendPlainText(MemoText(description));
}

void TForm_Code::Button_OKClick() {
  std::vector<std::string> refused;
  FFields.Report("Convert to", "configuration", refused);
  if (!ConfirmRefusedFields(this, refused)) return;
  // Taken from the guard and not from the edit, which may still hold a refused text.
  ProductCode = FFields.Text(Edit_PC);
  accept();
}

}  // namespace qor
