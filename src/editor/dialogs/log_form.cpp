#include "editor/dialogs/log_form.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "editor/helpers/qt_services.h"

namespace qor {

namespace {

QPointer<TLogForm> gLogForm;

// The locale's long time without its time zone: hours, minutes and seconds.
QString TimeFormatWithSeconds(const QLocale& Locale) {
  QString format = Locale.timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
  return format.trimmed();
}

}  // namespace

TLogForm::TLogForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("LogForm"));
  setWindowTitle(QStringLiteral("Log"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The document drops its first block itself, in the same update as the append.
  RichEdit1->setMaximumBlockCount(kMaxLines);
  layout->addWidget(RichEdit1);
  // Room for a line of date, tag and a message, and for a screenful of lines.
  const QFontMetrics metrics(RichEdit1->font());
  resize(metrics.horizontalAdvance(QLatin1Char('0')) * kShownColumns + 40,
         metrics.lineSpacing() * kShownLines + 40);
}

void TLogForm::AddLine(std::string_view Tag, std::string_view Text) {
  try {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(now.time(), TimeFormatWithSeconds(locale));
    RichEdit1->appendPlainText(
        QStringLiteral("%1: [%2] %3").arg(stamp, AnsiToQString(Tag), AnsiToQString(Text)));
  } catch (...) {
    // A log line is never worth an error of its own.
  }
}

TLogForm* GetLogForm(QWidget* Parent) {
  if (gLogForm.isNull()) gLogForm = new TLogForm(Parent);
  return gLogForm.data();
}

}  // namespace qor
