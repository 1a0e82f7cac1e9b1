/*
 * Draws the numbered steps of a device transfer and runs the panel around them. A Begin method
 * loads "key=caption" items and starts the redraw timer; after that SetStepState reports progress
 * by key. Steps are changed in memory and marked as changed, and the timer tick later paints the
 * marked ones into the text box, one text block per step. One stopwatch is shared by all steps and
 * times the current one, so moving to another step closes the previous one and restarts it.
 * Certain keys also drive the panel: DONE turns Cancel into Close, SAVE asks where to put the
 * logs, and MD5 can offer the original file.
 */
#include "editor/dialogs/progress_frames.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

#include <fmt/format.h>

#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/file_io.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

constexpr uint8_t cWaiting = 1;
constexpr uint8_t cRunning = 2;
constexpr uint8_t cDone = 3;
constexpr uint8_t cFailed = 4;
constexpr uint8_t cSkipped = 5;
// Unlike cDone, this state shows neither time nor note, but it is drawn in bold like a running
// step.
constexpr uint8_t cFinal = 6;

// Minutes are not wrapped into hours: 125430 ms gives 02:05.430 and 3600000 ms gives 60:00.000.
QString ElapsedText(int64_t Milliseconds) {
  return QString::asprintf("%02lld:%02lld.%03lld", static_cast<long long>(Milliseconds / 60000),
                           static_cast<long long>(Milliseconds / 1000 % 60),
                           static_cast<long long>(Milliseconds % 1000));
}

}  // namespace

// The setters compare before they assign, so setting an equal value causes no redraw. Changed
// stays set until DrawLine clears it; writing a field directly skips the mark.
void TProgressLine::SetText(const QString& Value) {
  if (Text != Value) Changed = true;
  Text = Value;
}

void TProgressLine::SetState(uint8_t Value) {
  if (State != Value) Changed = true;
  State = Value;
}

void TProgressLine::SetElapsed(int64_t Value) {
  if (Elapsed != Value) Changed = true;
  Elapsed = Value;
}

QString TProgressLine::GetDisplayText() const {
  if (State == cRunning || State == cDone || State == cFailed) {
    // The number takes four characters for steps 1 to 99, as in " 2. MD5 check (00:01.250) ".
    // DrawLine relies on that width when it formats the caption, so both must change together.
    return QString::asprintf("%2d. ", Index + 1) + Caption + " (" + ElapsedText(Elapsed) + ") " +
           Text;
  }
  return QString::asprintf("%2d. ", Index + 1) + Caption;
}

void TProgressLineList::Add(const QString& Item) {
  FItems.push_back({Item, nullptr});
}

TProgressLine* TProgressLineList::GetLine(int Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  TItem& item = FItems[static_cast<std::size_t>(Index)];
  // The line is made on first access: "MD5=MD5 check" gives key "MD5" and caption "MD5 check",
  // while an item without "=" is all key with an empty caption. The line is held by pointer, so
  // its address survives growth of the vector, but not Clear.
  if (!item.Line) {
    item.Line = std::make_unique<TProgressLine>();
    const qsizetype equals = item.Text.indexOf(QChar(u'='));
    item.Line->Key = equals < 0 ? item.Text : item.Text.left(equals);
    item.Line->Caption = equals < 0 ? QString() : item.Text.mid(equals + 1);
    item.Line->Index = Index;
    item.Line->State = cWaiting;
  }
  return item.Line.get();
}

// Reads the key from the item text instead of the line, so a search creates no lines. With
// duplicate keys the first one wins; an unknown key gives -1.
int TProgressLineList::IndexOfName(const QString& Key) const {
  for (int i = 0; i < Count(); ++i) {
    const QString& text = FItems[static_cast<std::size_t>(i)].Text;
    const qsizetype equals = text.indexOf(QChar(u'='));
    if ((equals < 0 ? text : text.left(equals)) == Key) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------

TFrame_ProgressSteps::TFrame_ProgressSteps(QWidget* Parent) : QWidget(Parent) {
  RichEdit1 = new QTextEdit(this);
  RichEdit1->setReadOnly(true);
  RichEdit1->setEnabled(false);
  RichEdit1->setFrameStyle(QFrame::NoFrame);
  // Wrapping would spread a long note over several rows; without it a step stays on one.
  RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
  RichEdit1->setStyleSheet("QTextEdit { background: palette(button); }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(RichEdit1);
  Timer_ProgressUpdate = new QTimer(this);
  Timer_ProgressUpdate->setInterval(cUpdateMs);
  connect(Timer_ProgressUpdate, &QTimer::timeout, this, [this] { Timer_ProgressUpdateTimer(); });
}

void TFrame_ProgressSteps::Reset() {
  // The old pointer may refer to a line that Clear has destroyed, so Reset must follow every
  // refill of the list before a step is set or drawn.
  FCurrent = nullptr;
  RichEdit1->clear();
  FStopwatch.Restart();
  QTextCursor cursor(RichEdit1->document());
  // A cleared document still has one empty block, so the loop starts at 1: five steps need four
  // more blocks. DrawLine finds a step by block number and draws nothing if its block is absent.
  for (int i = 1; i < FLines.Count(); ++i) cursor.insertBlock();
  DrawAll();
}

// A successful search also makes the found line the current one. An unknown key returns null and
// leaves the current line as it was.
TProgressLine* TFrame_ProgressSteps::FindLine(const QString& Key) {
  if (FCurrent && FCurrent->Key == Key) return FCurrent;
  const int index = FLines.IndexOfName(Key);
  if (index < 0) return nullptr;
  FCurrent = FLines.GetLine(index);
  return FCurrent;
}

void TFrame_ProgressSteps::SetStep(const QString& Key, int State, const QString& Text) {
  // Must be read before FindLine, which moves FCurrent to the new step.
  TProgressLine* previous = FCurrent;
  TProgressLine* line = FindLine(Key);
  if (State == cSkipped) {
    if (line) {
      line->SetState(cSkipped);
      // Skipping a step does not enter it: the earlier step stays current and its stopwatch runs
      // on.
      FCurrent = previous;
    }
    return;
  }
  if (previous) {
    // Also done when the same step is reported again, so its time is up to date; the restart below
    // happens when the step changes.
    previous->SetElapsed(FStopwatch.Elapsed());
    if (previous != line) {
      // A step that is left counts as done.
      previous->SetState(cDone);
      FStopwatch.Restart();
    }
  }
  if (!line) return;
  // A general "#..." note does not replace a more specific one on the same state; the "#" only
  // says so and is not shown.
  if (!Text.isEmpty() && (!Text.startsWith('#') || line->Text.isEmpty() || line->State != State)) {
    line->SetText(Text.startsWith('#') ? Text.mid(1) : Text);
  }
  line->SetState(static_cast<uint8_t>(State));
}

void TFrame_ProgressSteps::SetFormat(int Start, int Length, const QColor& Color, bool Bold,
                                     bool StrikeOut) {
  QTextCursor cursor(RichEdit1->document());
  // characterCount includes the closing paragraph separator, so the last valid cursor position is
  // one less. Callers may ask for one character past the text, which on the last line would
  // otherwise be out of range.
  const int end = std::min(Start + Length, RichEdit1->document()->characterCount() - 1);
  if (end <= Start) return;
  cursor.setPosition(Start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(Color);
  format.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
  format.setFontStrikeOut(StrikeOut);
  cursor.setCharFormat(format);
}

void TFrame_ProgressSteps::DrawLine(TProgressLine* Line) {
  if (!Line) Line = FCurrent;
  if (!Line) return;
  // This refresh marks the line as changed when the time has moved on, which is what makes a
  // running step's clock advance on screen.
  if (Line->State == cRunning || Line->State == cFinal) Line->SetElapsed(FStopwatch.Elapsed());
  if (!Line->Changed) return;
  Line->Changed = false;
  QTextDocument* document = RichEdit1->document();
  const QTextBlock block = document->findBlockByNumber(Line->Index);
  if (!block.isValid()) return;
  const QString text = Line->GetDisplayText();
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  // Inserting over the selection replaces the old text, and the empty format keeps a former
  // strike-out or colour from carrying over.
  cursor.insertText(text, QTextCharFormat());
  const int start = block.position();
  const QColor windowText = palette().color(QPalette::WindowText);
  const QColor grey(Qt::gray);
  // setCharFormat replaces the whole format, so the order matters: first the full line, then the
  // number, then the caption by state.
  SetFormat(start, static_cast<int>(text.size()) + 1, Line->State == cWaiting ? grey : windowText,
            false, false);
  SetFormat(start, 3, windowText, true, false);
  const int caption = start + 4;
  // One extra character takes in the space after the caption: "MD5 check" has 9 characters, so
  // offsets 4 to 13 are formatted.
  const int captionLength = static_cast<int>(Line->Caption.size()) + 1;
  switch (Line->State) {
    case cRunning:
    case cFinal:
      SetFormat(caption, captionLength, windowText, true, false);
      break;
    case cFailed:
      SetFormat(caption, captionLength, QColor(Qt::red), true, false);
      break;
    case cSkipped:
      SetFormat(caption, captionLength, grey, false, true);
      break;
    default:
      break;
  }
}

void TFrame_ProgressSteps::DrawAll() {
  for (int i = 0; i < FLines.Count(); ++i) {
    TProgressLine* line = FLines.GetLine(i);
    // Without the mark DrawLine would return early for lines that have not changed since they were
    // last drawn.
    line->Changed = true;
    DrawLine(line);
  }
}

void TFrame_ProgressSteps::DrawChanged() {
  for (int i = 0; i < FLines.Count(); ++i) {
    TProgressLine* line = FLines.GetLine(i);
    if (line->Changed) DrawLine(line);
  }
}

void TFrame_ProgressSteps::Timer_ProgressUpdateTimer() {
  // The current line goes first to refresh its time; DrawChanged then catches others, such as the
  // step just left, which is no longer current.
  DrawLine(nullptr);
  DrawChanged();
}

// ---------------------------------------------------------------------------------------------

TFrame_ProgressInfo::TFrame_ProgressInfo(QWidget* Parent) : QWidget(Parent) {
  resize(564, 139);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QWidget(this);
  top->setFixedHeight(28);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  Label_Info = new QLabel("()", top);
  Button_Cancel = new QPushButton("Cancel R/W", top);
  topLayout->addWidget(Label_Info, 1);
  topLayout->addWidget(Button_Cancel);
  layout->addWidget(top);
  auto* body = new QHBoxLayout;
  Frame_ProgressSteps1 = new TFrame_ProgressSteps(this);
  body->addWidget(Frame_ProgressSteps1, 1);
  auto* buttons = new QVBoxLayout;
  Button_Save = new QPushButton("Save", this);
  Button_SaveOrig = new QPushButton("Save original", this);
  Button_Save->hide();
  Button_SaveOrig->hide();
  buttons->addWidget(Button_Save);
  buttons->addWidget(Button_SaveOrig);
  buttons->addStretch();
  body->addLayout(buttons);
  layout->addLayout(body, 1);

  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
  // Qt calls connected slots in the order of connection, so this signal must be connected after
  // the frame's own handler to be sent after it.
  connect(Button_Cancel, &QPushButton::clicked, this, &TFrame_ProgressInfo::CancelClicked);
  connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
  connect(Button_SaveOrig, &QPushButton::clicked, this, [this] { Button_SaveOrigClick(); });
}

void TFrame_ProgressInfo::Begin(const std::vector<QString>& Items, uint8_t Kind, uint8_t Read,
                                int Height, const QString& Title) {
  FileKind = Kind;
  IsRead = Read;
  TProgressLineList& lines = Frame_ProgressSteps1->Lines();
  // Clearing destroys the lines the step frame may still point to; Reset below drops that pointer
  // and rebuilds the text blocks for the new items.
  lines.Clear();
  for (const QString& item : Items) lines.Add(item);
  Frame_ProgressSteps1->Reset();
  // The height is stored for others to read; the frame does not resize itself here.
  PanelHeight = Height;
  Label_Info->setText(QString("[%1] %2").arg(
      QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat), Title));
  Button_Cancel->setText("Cancel");
  CancelTag = 0;
  Button_Save->hide();
  Button_SaveOrig->hide();
  Frame_ProgressSteps1->Timer_ProgressUpdate->start();
}

namespace {

// The part before "=" is the key that SetStepState receives and partly tests by name, so it must
// match the callers; the captions can change freely. The order is the display order.
const std::vector<QString> cReadItems = {"DOWNLOAD=Read file", "MD5=MD5 check", "OPEN=Open file",
                                         "DONE=Done"};
const std::vector<QString> cWriteItems = {"UPLOAD=Write file", "MD5=MD5 check",
                                          "ASKAPPLY=Apply confirmation",
                                          "APPLY=Applying and sending reset", "DONE=Done"};

}  // namespace

void TFrame_ProgressInfo::BeginReadBin() {
  Begin(cReadItems, 2, 1, 85, "Read bin");
}

void TFrame_ProgressInfo::BeginReadTarXz() {
  Begin(cReadItems, 3, 1, 85, "Read tar.xz");
}

void TFrame_ProgressInfo::BeginWriteBin() {
  Begin(cWriteItems, 2, 0, 100, "Write bin");
}

void TFrame_ProgressInfo::BeginWriteTarXz() {
  Begin(cWriteItems, 3, 0, 100, "Write tar.xz");
}

void TFrame_ProgressInfo::BeginGetLogs() {
  Begin({"CMD=Send request", "REMPROGRES=Device is packing", "DOWNLOAD=Read file", "MD5=MD5 check",
         "SAVE=Save logs file", "DONE=Done"},
        0, 1, 110, "Get logs");
}

void TFrame_ProgressInfo::BeginFirmwareUpdate(const QString& Caption) {
  Begin({"DOWNLOADHTTP=Download upgrade", "EXTRACT=Extracting", "PREPARE=Prepare device",
         "UPLOAD=Write FW", "ASKAPPLY=Apply confirmation", "APPLY=Apply and reboot", "DONE=Done"},
        0, 1, 135, Caption);
}

// Updates the step first, then the buttons. A running SAVE opens a modal dialog from inside this
// call, and SaveLogs calls back here with DONE or a failed SAVE, so the call may return with the
// road already ended.
void TFrame_ProgressInfo::SetStepState(const QString& Key, int State, const QString& Text) {
  Frame_ProgressSteps1->SetStep(Key, State, Text);
  if (Key == "DONE") {
    Button_Cancel->setText("Close");
    CancelTag = 1;
    if (Frame_ProgressSteps1->Timer_ProgressUpdate->isActive()) {
      // The last changes are painted by hand because no tick follows once the timer has stopped.
      Frame_ProgressSteps1->DrawChanged();
      Frame_ProgressSteps1->Timer_ProgressUpdate->stop();
    }
  } else if (Key == "SAVE" && State == cRunning) {
    Button_Save->show();
    SaveLogs(true);
  } else if (Key == "MD5") {
    if (IsRead && (FileKind == cFileKindBIN || FileKind == cFileKindTarXz)) Button_SaveOrig->show();
  }
  // A failure leaves the timer running, so the next tick paints the failed line in red.
  if (State == cFailed) {
    Button_Cancel->setText("Close");
    CancelTag = 1;
  }
}

void TFrame_ProgressInfo::StopProgressTimer() {
  Frame_ProgressSteps1->Timer_ProgressUpdate->stop();
}

void TFrame_ProgressInfo::Button_CancelClick() {
  // CancelTag is 0 while a road can still be cancelled. CancelClicked is sent in either case, so a
  // listener that must tell Cancel from Close has to look at CancelTag.
  if (CancelTag == 0 && OnCancelTransfers) OnCancelTransfers();
}

QFileDialog& TFrame_ProgressInfo::SaveDialog1() {
  if (FSaveDialog1 == nullptr) {
    FSaveDialog1 = new QFileDialog(this, "Save Logs");
    FSaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog1->setDefaultSuffix("tar.gz");
    FSaveDialog1->setNameFilter("tar.gz (*.tar.gz)");
  }
  return *FSaveDialog1;
}

QFileDialog& TFrame_ProgressInfo::SaveDialog2() {
  if (FSaveDialog2 == nullptr) {
    FSaveDialog2 = new QFileDialog(this, "Save configuration");
    FSaveDialog2->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog2->setDefaultSuffix("tar.xz");
    FSaveDialog2->setNameFilter("tar.xz (*.tar.xz)");
  }
  return *FSaveDialog2;
}

bool TFrame_ProgressInfo::Button_SaveClick() {
  return SaveLogs(false);
}

bool TFrame_ProgressInfo::SaveLogs(bool EndsRoad) {
  // The road is done once the archive is where the user wants it, or is not wanted; its time
  // stops then, not when the box that says so is closed.
  const auto endRoad = [this, EndsRoad] {
    if (EndsRoad) SetStepState("DONE", cFinal, QString());
  };
  const QString host = DeviceHost ? DeviceHost() : QString();
  // Suggests a name such as host_2024_0131_0915 for 31 January 2024, 09:15. Both values go into
  // one arg call, so a percent sign in the host is not taken for a placeholder.
  SaveDialog1().selectFile(
      QString("%1_%2").arg(host, QDateTime::currentDateTime().toString("yyyy_MMdd_hhmm")));
  const bool chosen = ExecDialog(SaveDialog1());
  const QStringList files = chosen ? SaveDialog1().selectedFiles() : QStringList();
  // Declining to save is not a failure, hence true; in the road it also completes the DONE step.
  if (files.isEmpty() || !SaveLogsTo) {
    endRoad();
    return true;
  }
  QString error;
  if (SaveLogsTo(files.front(), error)) {
    endRoad();
    ShowMessageBox(this, fmt::format(cFileWrittenFmt, "Logs", files.front().toStdString()),
                   cFileWrittenCaption, mb::MB_OK | mb::MB_ICONINFORMATION);
    return true;
  }
  // A log archive that was not saved does not end the road as done.
  SetStepState("SAVE", cFailed, error);
  return false;
}

void TFrame_ProgressInfo::Button_SaveOrigClick() {
  // The dialog is shared by both file kinds, so filter and suffix are set again before each use.
  if (FileKind == cFileKindBIN) {
    SaveDialog2().setNameFilter("bin (*.bin)");
    SaveDialog2().setDefaultSuffix("bin");
  } else if (FileKind == cFileKindTarXz) {
    SaveDialog2().setNameFilter("tar.xz (*.tar.xz)");
    SaveDialog2().setDefaultSuffix("tar.xz");
  }
  if (!ExecDialog(SaveDialog2())) return;
  const QStringList files = SaveDialog2().selectedFiles();
  const QString source = DownloadedFile ? DownloadedFile(FileKind) : QString();
  if (files.isEmpty() || source.isEmpty()) return;
  const std::string target = files.front().toStdString();
  QFile in(source);
  std::string why;
  bool written = false;
  if (!in.open(QIODevice::ReadOnly)) {
    why = "the read configuration is gone: " + in.errorString().toStdString();
  } else {
    const QByteArray bytes = in.readAll();
    // The copy replaces an existing file only once it is complete.
    written = WriteFileAtomically(
        target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), false,
        &why);
  }
  if (written) {
    ShowMessageBox(this, fmt::format(cFileWrittenFmt, "Configuration", target), cFileWrittenCaption,
                   mb::MB_OK | mb::MB_ICONINFORMATION);
  } else {
    ShowMessageBox(this, "Configuration not written\r\n" + target + "\r\n" + why,
                   cFileWrittenCaption, mb::MB_OK | mb::MB_ICONERROR);
  }
}

void TFrame_ProgressInfo::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  QTimer* timer = Frame_ProgressSteps1->Timer_ProgressUpdate;
  if (height() > 20) {
    // Restarting an active timer would begin its interval anew, and a steady drag of the border
    // could then hold back the redraw. At a height of 20 or less the frame counts as collapsed and
    // is not redrawn.
    if (!timer->isActive()) timer->start();
  } else {
    timer->stop();
  }
}

}  // namespace qor
