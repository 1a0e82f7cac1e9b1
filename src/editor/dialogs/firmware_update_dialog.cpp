/*
 * Drives firmware uploads and result fetches over an SSH session and logs what the session
 * reports. While the form is shown it stands in for the session's output and done listeners, logs
 * each event and passes it to the listeners it replaced; hiding or destroying the form puts those
 * back. The two buttons only start jobs, and their outcome comes back through ToolDone, which
 * tells a finished result fetch from other work. The session has to be set before the form is
 * shown, or nothing is listened to.
 */
#include "editor/dialogs/firmware_update_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "comm/ssh_session.h"
#include "editor/helpers/qt_services.h"

namespace qor {

namespace {

constexpr int cClientWidth = 336;
constexpr int cClientHeight = 220;

// Turns null when a parent deletes the form, so GetSSHUpdateForm then makes a new one instead of
// returning a dead pointer.
QPointer<TSSHUpdateForm> gUpdateForm;

const QColor cGreen(Qt::darkGreen);
const QColor cRed(Qt::red);

}  // namespace

TSSHUpdateForm::TSSHUpdateForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("SSHUpdateForm"));
  setWindowTitle(QStringLiteral("Firmware Update"));
  resize(cClientWidth, cClientHeight);
  auto* fromFile = new QPushButton(QStringLiteral("Update from File"), this);
  fromFile->setObjectName(QStringLiteral("Button_UpdateFromFile"));
  // Buttons in a QDialog are auto-default otherwise, and Enter could start an upload.
  fromFile->setAutoDefault(false);
  auto* result = new QPushButton(QStringLiteral("Get Result"), this);
  result->setObjectName(QStringLiteral("Button_GetResult"));
  result->setAutoDefault(false);
  RichEdit_Log = new QTextEdit(this);
  RichEdit_Log->setObjectName(QStringLiteral("RichEdit_Log"));
  RichEdit_Log->setReadOnly(true);
  RichEdit_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Once the limit is reached, Qt drops the oldest lines as new ones come in.
  RichEdit_Log->document()->setMaximumBlockCount(TLogStamper::cMaxLines);
  auto* top = new QHBoxLayout;
  top->addWidget(fromFile);
  top->addWidget(result);
  top->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(RichEdit_Log, 1);
  connect(fromFile, &QPushButton::clicked, this, [this] { UpdateFromFileClick(); });
  connect(result, &QPushButton::clicked, this, [this] { GetResultClick(); });
  FChooser = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("Update file (*.7z)"));
  };
}

// Needed for a form destroyed while shown: when QDialog's destructor hides the window, this
// class's hideEvent is no longer reached.
TSSHUpdateForm::~TSSHUpdateForm() {
  RestoreListeners();
}

void TSSHUpdateForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A show event also comes when a minimised window is restored. Saving the listeners twice would
  // save the form's own, and ToolOutput would then call itself without end.
  if (FListening || FSsh == nullptr) return;
  FSavedOutput = FSsh->OnOutput;
  FSavedDone = FSsh->OnDone;
  // The listeners hold a guarded pointer, so an event that arrives after the form is gone does
  // nothing.
  const QPointer<TSSHUpdateForm> form(this);
  FSsh->OnOutput = [form](TDosThread* Thread, const std::string& Text, TMainLinuxComClass* Owner,
                          int Kind) {
    if (form) form->ToolOutput(Thread, Text, Owner, Kind);
  };
  FSsh->OnDone = [form](TDosThread* Thread, const std::string& Text, int ExitCode) {
    if (form) form->ToolDone(Thread, Text, ExitCode);
  };
  FListening = true;
}

void TSSHUpdateForm::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  // A spontaneous hide comes from the window system, as on minimising; the form goes on logging
  // then.
  if (!Event->spontaneous()) RestoreListeners();
}

// The flag makes a second call harmless, as when the form is hidden and then destroyed.
void TSSHUpdateForm::RestoreListeners() {
  if (!FListening) return;
  FListening = false;
  if (FSsh == nullptr) return;
  FSsh->OnOutput = std::move(FSavedOutput);
  FSsh->OnDone = std::move(FSavedDone);
  // A moved-from std::function has no defined content, so both are emptied explicitly.
  FSavedOutput = nullptr;
  FSavedDone = nullptr;
}

void TSSHUpdateForm::ToolOutput(TDosThread* Thread, const std::string& Text,
                                TMainLinuxComClass* Owner, int Kind) {
  AddLog(Text, false, palette().color(QPalette::WindowText));
  // A copy: the listener may change the session's listeners.
  if (TSshOutputEvent saved = FSavedOutput) saved(Thread, Text, Owner, Kind);
}

// The replaced listener runs first, so whatever it changes in the session is already in place when
// the run is looked at below.
void TSSHUpdateForm::ToolDone(TDosThread* Thread, const std::string& Text, int ExitCode) {
  if (TDosDoneEvent saved = FSavedDone) saved(Thread, Text, ExitCode);
  if (FSsh == nullptr) return;
  const QColor text = palette().color(QPalette::WindowText);
  // With a thread, the end counts as a result fetch only if it is the current run's own thread at
  // the results step. Without one there is nothing to match, and the request noted by
  // GetResultClick decides.
  const TSshRunPtr& run = FSsh->Firmware().DownloadSlot().Run();
  // A fetch that could not start ends without a console thread.
  const bool result = Thread != nullptr
                          ? run && run->Thread == Thread && run->Step == cStepFirmwareResults
                          : FResultPending;
  if (result) {
    FResultPending = false;
    if (ExitCode != 0) {
      AddLog("Failed getting result!", true, cRed);
      return;
    }
    // Both headings appear even when a file had no lines, since AddLogLines adds nothing for an
    // empty list.
    AddLog("res.txt", true, text);
    AddLogLines(FSsh->Firmware().ResultLines, false, cGreen);
    AddLog("err.txt", true, text);
    AddLogLines(FSsh->Firmware().ErrorLines, false, cRed);
  } else if (Thread != nullptr && ExitCode != 0) {
    AddLog("Failed!", true, cRed);
  }
}

void TSSHUpdateForm::AddLog(const std::string& Text, bool Bold, const QColor& Color) {
  AddLogLines(SplitLogLines(Text), Bold, Color);
}

void TSSHUpdateForm::AddLogLines(const std::vector<std::string>& Lines, bool Bold,
                                 const QColor& Color) {
  if (Lines.empty()) return;
  // One stamp serves the whole batch, and it is taken before the first insertion because it
  // depends on whether the log is still empty.
  const QString stamp = FStamper.Stamp(RichEdit_Log->document()->isEmpty());
  QTextCharFormat format;
  format.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
  format.setForeground(Color);
  QTextCursor cursor(RichEdit_Log->document());
  for (const std::string& line : Lines) {
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; a new one here would leave a blank first line.
    if (!RichEdit_Log->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(QStringLiteral("%1: %2").arg(stamp, AnsiToQString(line)), format);
  }
  if (isVisible()) {
    RichEdit_Log->moveCursor(QTextCursor::End);
    RichEdit_Log->verticalScrollBar()->setValue(RichEdit_Log->verticalScrollBar()->maximum());
  }
}

void TSSHUpdateForm::UpdateFromFileClick() {
  if (FSsh == nullptr || !FChooser) return;
  const QString file = FChooser(this);
  if (file.isEmpty()) return;
  FSsh->Firmware().UploadFirmware(QStringToAnsi(file), QStringToAnsi(QFileInfo(file).fileName()),
                                  true);
}

void TSSHUpdateForm::GetResultClick() {
  if (FSsh == nullptr) return;
  // Set before the call, so that a fetch which fails to start and reports its end at once is still
  // recognised.
  FResultPending = true;
  FSsh->Firmware().GetResult();
}

// Parent counts only when a form is made; later calls return the existing form under its first
// parent.
TSSHUpdateForm* GetSSHUpdateForm(QWidget* Parent) {
  if (gUpdateForm.isNull()) gUpdateForm = new TSSHUpdateForm(Parent);
  return gUpdateForm;
}

}  // namespace qor
