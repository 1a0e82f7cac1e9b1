/*
 * Redirects a controller to a numbered device by posting one word to it and polling for the
 * result. Activation takes two rounds: the word 0 clears the old redirection, and when that
 * succeeds a single-shot timer sends the wanted number. FRequested carries the number across both
 * rounds, FOperation tells which one is running, and FActive changes only when a round succeeds.
 * Timer1Timer drives each round and decides what follows. Closing the dialog with an active
 * redirection first tries to clear it, and waits for a limited number of polls.
 */
#include "editor/dialogs/redirection_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>
#include <vector>

#include "comm/iec_channels.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/text_utils.h"

namespace qor {

namespace {

// The controller the editor's serial roads address.
constexpr uint16_t kController = 1;
constexpr uint8_t kAsduRedirection = 128;
// Values of FOperation, which is 0 when no round is running.
constexpr int kActivating = 4;
constexpr int kClearing = 2;
// Starting poll state; being above 1, it makes the first tick ask for the real state instead of
// ending the round.
constexpr int kJustPosted = 10;
// The limit grows with the state last read: state 3 allows 60 polls in a round, the starting state
// 10 allows 200.
constexpr int kPollsPerState = 20;
// A close waits this many polls (6 s) for the deactivation to end.
constexpr int kClosePolls = 60;
constexpr int kLinkRunning = 2;
constexpr const char* kSpinner[] = {"-", "\\", "|", "/"};

// Keys refused here include the arrows, but only a change of the text is undone, so moving the
// cursor still works.
bool AllowedKey(const QKeyEvent& Key) {
  switch (Key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
      return true;
    default:
      // Digits of the main keyboard only.
      return Key.key() >= Qt::Key_0 && Key.key() <= Qt::Key_9 &&
             !Key.modifiers().testFlag(Qt::KeypadModifier);
  }
}

}  // namespace

TKXF_QJN_RedirForm::TKXF_QJN_RedirForm(THost Host, QWidget* Parent)
    : QDialog(Parent), FHost(std::move(Host)) {
  setObjectName(QStringLiteral("KXF_QJN_RedirForm"));
  setWindowTitle(QStringLiteral("KXF & QJN Conf. Redirection"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFont(QFont(QStringLiteral("Tahoma")));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  KXF_QJN_RedirPanel = new QWidget(this);
  KXF_QJN_RedirPanel->setObjectName(QStringLiteral("KXF_QJN_RedirPanel"));
  outer->addWidget(KXF_QJN_RedirPanel);
  auto* layout = new QHBoxLayout(KXF_QJN_RedirPanel);
  layout->addWidget(new QLabel(QStringLiteral("Device no:"), KXF_QJN_RedirPanel));
  EditDevNo = new QLineEdit(QStringLiteral("0"), KXF_QJN_RedirPanel);
  EditDevNo->setObjectName(QStringLiteral("EditDevNo"));
  layout->addWidget(EditDevNo);
  ButtonActivate = new QPushButton(QStringLiteral("Activate"), KXF_QJN_RedirPanel);
  ButtonActivate->setObjectName(QStringLiteral("ButtonActivate"));
  ButtonDeactivate = new QPushButton(QStringLiteral("Deactivate"), KXF_QJN_RedirPanel);
  ButtonDeactivate->setObjectName(QStringLiteral("ButtonDeactivate"));
  ButtonActivate->setEnabled(false);
  ButtonDeactivate->setEnabled(false);
  layout->addWidget(ButtonActivate);
  layout->addWidget(ButtonDeactivate);
  setFixedSize(sizeHint());

  // The filter sees a key before the line edit does, which is how the text from before the key can
  // be saved.
  EditDevNo->installEventFilter(this);
  connect(EditDevNo, &QLineEdit::textEdited, this, [this] { EditDevNoChange(); });
  connect(ButtonActivate, &QPushButton::clicked, this, [this] { ButtonActivateClick(); });
  connect(ButtonDeactivate, &QPushButton::clicked, this, [this] { ButtonDeactivateClick(); });
}

// Both timer callbacks capture this, so neither may outlive the dialog.
TKXF_QJN_RedirForm::~TKXF_QJN_RedirForm() {
  StopTimer1();
  if (FTimer2 != 0) {
    if (TMainThreadService* main = MainThread()) main->StopTimer(FTimer2);
  }
}

void TKXF_QJN_RedirForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. They must not overwrite a number being typed.
  if (Event->spontaneous()) return;
  EditDevNo->setText(QString::number(FActive));
  UpdateButtons();
}

void TKXF_QJN_RedirForm::closeEvent(QCloseEvent* Event) {
  FormClose();
  QDialog::closeEvent(Event);
}

// Records the text and the verdict but lets the key through; EditDevNoChange undoes its effect
// afterwards.
bool TKXF_QJN_RedirForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == EditDevNo && Event->type() == QEvent::KeyPress) {
    FTextBeforeKey = EditDevNo->text();
    FKeyAllowed = AllowedKey(*static_cast<QKeyEvent*>(Event));
  }
  return QDialog::eventFilter(Watched, Event);
}

void TKXF_QJN_RedirForm::EditDevNoChange() {
  if (FKeyAllowed) return;
  // setText() does not emit textEdited, so this does not call itself again.
  EditDevNo->setText(FTextBeforeKey);
}

// Starts one round: 0 clears, another number activates. Without a running link or a timer service
// it returns before posting, and FOperation and the poll state stay as they were.
void TKXF_QJN_RedirForm::SendDevNo(uint16_t Number) {
  if (!FHost.IecState || FHost.IecState() != kLinkRunning) return;
  TMainThreadService* main = MainThread();
  if (main == nullptr) return;
  FSpinner = 0;
  FOperation = Number != 0 ? kActivating : kClearing;
  FWord = Number;
  Write(&FWord, 1);
  FPollState = kJustPosted;
  // A timer left from an earlier round would otherwise keep ticking with its id lost.
  StopTimer1();
  FTimer1 = main->StartRepeating(PollIntervalMs, [this] { Timer1Timer(); });
}

void TKXF_QJN_RedirForm::Write(const uint16_t* Words, uint16_t Count) {
  IecChannels().PostTransferRequest(kController, Words, Count, kAsduRedirection);
}

// At most one button is enabled, depending on whether a redirection is active. A host without an
// IecState callback counts as not running.
void TKXF_QJN_RedirForm::UpdateButtons() {
  const bool running = FHost.IecState && FHost.IecState() == kLinkRunning;
  ButtonActivate->setEnabled(FActive == 0 && running);
  ButtonDeactivate->setEnabled(FActive > 0 && running);
}

void TKXF_QJN_RedirForm::SetLinkState(uint8_t State) {
  // Repeated reports of one state are dropped, so the buttons are not reset on each of them. Here
  // 0 means online, while SendDevNo compares the host's own state with kLinkRunning.
  if (State == FLastLinkState) return;
  FLastLinkState = State;
  const bool online = State == 0;
  KXF_QJN_RedirPanel->setEnabled(online);
  ButtonActivate->setEnabled(online && FActive == 0);
  ButtonDeactivate->setEnabled(online && FActive > 0);
}

void TKXF_QJN_RedirForm::SetInfo(const std::string& Text) {
  FInfo = Text;
  if (FHost.ShowInfo) FHost.ShowInfo(AnsiToQString(Text));
}

// Sends 0 first even when no redirection is known; Timer1Timer sends the number once the clearing
// succeeds. Text that does not parse counts as 0, and then nothing follows the clearing.
void TKXF_QJN_RedirForm::ButtonActivateClick() {
  if (Timer1Running()) return;
  const std::string text = QStringToAnsi(EditDevNo->text());
  int32_t number = 0;
  if (const std::optional<int32_t> value = TryStrToInt(text)) number = *value;
  // The device number is one 16-bit word: a larger one would redirect to its remainder.
  const bool valid = number >= 0 && number <= 0xFFFF;
  // 70000 is marked invalid and not sent; cut to 16 bits it would be 70000 - 65536 = 4464.
  TForm::SetEditValid(EditDevNo, valid);
  if (!valid) return;
  FRequested = static_cast<uint16_t>(number);
  SendDevNo(0);
}

void TKXF_QJN_RedirForm::ButtonDeactivateClick() {
  if (Timer1Running()) return;
  FRequested = 0;
  SendDevNo(0);
}

void TKXF_QJN_RedirForm::Timer2Timer() {
  // The shot has fired, so its id is forgotten before the second round starts.
  FTimer2 = 0;
  SendDevNo(FRequested);
}

void TKXF_QJN_RedirForm::StopTimer1() {
  if (FTimer1 == 0) return;
  if (TMainThreadService* main = MainThread()) main->StopTimer(FTimer1);
  FTimer1 = 0;
}

void TKXF_QJN_RedirForm::Timer1Timer() {
  // A result of 1 or less ends the round, but only on the next tick: this branch reads the state,
  // turns the spinner and returns.
  if (FPollState > 1 && FSpinner < FPollState * kPollsPerState) {
    uint16_t position = 0;
    uint16_t length = 0;
    std::vector<uint16_t> buffer;
    FPollState = IecChannels().GetTransferState(kController, position, length, buffer);
    ++FSpinner;
    // Unlike FSpinner, which each round resets, this count runs on, so FormClose can measure from
    // any point.
    ++FPolls;
    const QString spin = QString::fromLatin1(kSpinner[FSpinner % 4]);
    // During an activation both rounds turn the "Activate" caption, since that button is the
    // enabled one.
    if (ButtonActivate->isEnabled()) {
      ButtonActivate->setText(QStringLiteral("Activate %1").arg(spin));
    } else if (ButtonDeactivate->isEnabled()) {
      ButtonDeactivate->setText(QStringLiteral("Deactivate %1").arg(spin));
    }
    return;
  }
  StopTimer1();
  ButtonActivate->setText(QStringLiteral("Activate"));
  ButtonDeactivate->setText(QStringLiteral("Deactivate"));
  switch (FPollState) {
    case cIecResultError:
      SetInfo("KXF/QJN redirection error");
      break;
    case cIecQueryRunning:
      SetInfo("KXF/QJN redirection timed out");
      break;
    case cIecResultOk:
      if (FOperation == kActivating) {
        // The redirection counts as active only now that the device has accepted the number.
        FActive = FRequested;
        if (FActive != 0) {
          SetInfo("KXF/QJN redirection active!! (" + std::to_string(FActive) + ")");
          ButtonActivate->setEnabled(false);
          ButtonDeactivate->setEnabled(true);
        } else {
          ButtonDeactivate->setEnabled(false);
          SetInfo("");
          ButtonActivate->setEnabled(true);
        }
      } else if (FOperation == kClearing) {
        FActive = 0;
        ButtonDeactivate->setEnabled(false);
        ButtonActivate->setEnabled(true);
        SetInfo("");
        // The second round is delayed rather than sent from here: the end of this method sets
        // FOperation to 0 and would wipe the new operation.
        if (FRequested != 0) {
          if (TMainThreadService* main = MainThread())
            FTimer2 = main->StartSingleShot(PollIntervalMs, [this] { Timer2Timer(); });
        }
      }
      break;
    default:
      break;
  }
  // A refused activation is cleared again on the device.
  if (FOperation == kActivating && FPollState != cIecResultOk && FRequested != 0)
    ButtonDeactivateClick();
  FOperation = 0;
  // Shows what is in force, not what was asked for. Between the two rounds of an activation this
  // is 0, while FRequested still holds the number.
  EditDevNo->setText(QString::number(FActive));
}

// With no active redirection only the info text is cleared. Otherwise the wait ends when the poll
// timer stops or after 60 more polls, and success shows as FActive being 0.
void TKXF_QJN_RedirForm::FormClose() {
  if (FActive > 0) {
    ButtonDeactivateClick();
    // Only the mailbox poll runs meanwhile, and not for long: an answer that never comes (no
    // such controller) would keep it polling for minutes. Counted in polls, not in time: on a
    // busy machine, whose polls come late, the answer gets as many chances.
    if (TMainThreadService* main = MainThread()) {
      const int from = FPolls;
      main->PumpUntil([this, from] { return !Timer1Running() || FPolls - from >= kClosePolls; },
                      -1);
    }
    // Still polling after the limit: the round is abandoned, with the captions and FOperation
    // reset here because Timer1Timer will not get to do it.
    if (Timer1Running()) {
      StopTimer1();
      FOperation = 0;
      ButtonActivate->setText(QStringLiteral("Activate"));
      ButtonDeactivate->setText(QStringLiteral("Deactivate"));
      SetInfo("KXF/QJN redirection timed out");
    }
    // A redirection that could not be cleared stays shown.
    if (FActive > 0) return;
  }
  SetInfo("");
}

}  // namespace qor
