/*
 * Runs the SSH settings window. Its fields are loaded from the connection object on every show and
 * copied back on OK and before each action, except the start of PuTTY; the actions themselves are
 * calls on that object. Output of the SSH tools arrives through the listener set by
 * ListenToSshSession: it goes to the dialog's log if the dialog exists, and otherwise waits in a
 * bounded queue that the dialog's constructor takes over, stamps included. Only OK asks about
 * refused fields and writes the setup version into the configuration.
 */
#include "editor/dialogs/ssh_settings_dialog.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "comm/ssh_jobs.h"
#include "comm/ssh_session.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/product_conf.h"
#include "foundation/ui_services.h"
#include "model/general_settings.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr int cSshClientWidth = 496;
constexpr int cSshClientHeight = 387;
constexpr int cMinWidth = 300;
// Parameter groups of the product settings.
constexpr int cGroupLinuxSettings = 9;
constexpr int cGroupLogs = 16;

// Turns null when the dialog is destroyed, for example with its parent. Tool output then goes to
// the waiting queue again, and the next request makes a new dialog.
QPointer<TSCPSettingsForm2> gSettingsForm;

// The SSH tools' output before the dialog is made: stamped as it comes, handed to the dialog's
// log when the dialog is first asked for.
// They belong to the window that listens: with it they go.
struct TPendingLog {
  // Null once the window is destroyed, which marks the waiting lines as nobody's.
  QPointer<QWidget> Owner;
  // Kept with the lines because it remembers the last full date; the dialog takes over both, so
  // its stamps carry on where the queue stopped.
  TLogStamper Stamper;
  std::deque<QString> Lines;
};

// One queue for the whole program, made on first use.
TPendingLog& PendingLog() {
  static TPendingLog log;
  return log;
}

// The lowest setup version the dialog offers; the configuration holds it in one word.
constexpr int cLowestSetupVersion = 3;
// 65535, the largest value of the 16 bits that OkClick casts the version to.
constexpr long long cHighestSetupVersion = 0xFFFF;

// A user name as the device's accounts take it; plink gets it as part of user@host.
std::string WhyNoSshUser(std::string_view Text) {
  // An empty result means the text is accepted; otherwise it is the end of a sentence that begins
  // with the field's name. WhyNoSshHost uses the same check for the part before its @.
  if (Text.empty()) return "is empty";
  // "op-1" passes and "-op" does not: a dash at the front would make user@host look like an option
  // on a command line.
  const bool ok = Text.front() != '-' && std::all_of(Text.begin(), Text.end(), [](char C) {
                    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                           (C >= '0' && C <= '9') || C == '_' || C == '-' || C == '.';
                  });
  return ok ? std::string() : "is no user name (letters, digits, \"_\", \"-\" and \".\")";
}

// "host" or "user@host": a host name or an IPv4 address, with a user as the user field takes it.
std::string WhyNoSshHost(const std::string& Text) {
  // Split at the first @, and both parts must pass. "@host" is refused because its user is empty,
  // and a second @ would be left in the host part.
  const size_t at = Text.find('@');
  if (at != std::string::npos && WhyNoSshUser(std::string_view(Text).substr(0, at)).empty() &&
      IsValidSshHost(std::string_view(Text).substr(at + 1)))
    return {};
  if (at == std::string::npos && IsValidSshHost(Text)) return {};
  return "is no host name or IPv4 address (a user@ before it allowed)";
}

// Goes on behind the inserted text, so a To that contains From is not replaced again. From must
// not be empty: it would be found at every position and the loop would not end.
std::string Replace(std::string Text, std::string_view From, std::string_view To) {
  for (std::size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at)) {
    Text.replace(at, From.size(), To);
    at += To.size();
  }
  return Text;
}

}  // namespace

// Gives the full date for the first line of a log and when the hour has changed since the last
// full stamp, otherwise the time alone: after a full stamp at 10:59:58, a line at 11:00:02 gets
// the date again. FClock, when set, takes the place of the system clock.
QString TLogStamper::Stamp(bool LogEmpty) {
  const QDateTime now = FClock ? FClock() : QDateTime::currentDateTime();
  if (!LogEmpty && FLastFull.isValid() && now.time().hour() == FLastFull.time().hour()) {
    return now.toString(QStringLiteral("hh:mm:ss"));
  }
  // Only a full stamp is remembered; short ones do not move the hour that later lines are compared
  // with.
  FLastFull = now;
  return now.toString(QStringLiteral("yyyy.dd.MM hh:mm:ss"));
}

// CR, LF and CR LF each end one line. Empty lines in between are kept, but a break at the end adds
// none: "a\r\n\r\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> SplitLogLines(const std::string& Text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < Text.size()) {
    const std::size_t end = Text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(Text.substr(start));
      break;
    }
    lines.push_back(Text.substr(start, end - start));
    // CR LF is skipped as a pair; taken singly, its LF would add an empty line after each line.
    start = end + (Text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Reads the names of PuTTY's saved sessions, one file each, from the folder in PUTTYDIR or else
// from .putty in the home folder. A variable set to an empty text counts as not set; with neither,
// the list is empty.
std::vector<std::string> ListSessions() {
  namespace fs = std::filesystem;
  fs::path folder;
  if (const char* putty = std::getenv("PUTTYDIR"); putty != nullptr && *putty != '\0') {
    folder = putty;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folder = fs::path(home) / ".putty";
  } else {
    return {};
  }
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms do not throw on file errors: a missing folder gives an empty list, and an
  // error on the way ends the loop with the names found so far.
  for (fs::directory_iterator it(folder / "sessions", error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error))
      names.push_back(Replace(it->path().filename().string(), "%20", " "));
  }
  // A directory is listed in no particular order, so the names are sorted here.
  std::sort(names.begin(), names.end());
  return names;
}

// Ssh is kept as a reference and must outlive the dialog. The order below matters: the log exists
// before the waiting lines are taken over, and the checks are registered before the first version
// is set.
TSCPSettingsForm2::TSCPSettingsForm2(TPuttySSHComX& Ssh, QWidget* Parent)
    : QDialog(Parent, Qt::Tool), FSsh(Ssh) {
  setObjectName(QStringLiteral("SCPSettingsForm2"));
  setWindowTitle(QStringLiteral("SSH Settings"));
  setSizeGripEnabled(true);
  resize(cSshClientWidth, cSshClientHeight);
  setMinimumWidth(cMinWidth);

  auto button = [this](const char* Name, const char* Text, const char* Hint = nullptr) {
    auto* b = new QPushButton(QString::fromLatin1(Text), this);
    b->setObjectName(QString::fromLatin1(Name));
    // Buttons in a QDialog are auto-default, and the one with the focus would answer Enter.
    // Switched off here, Enter stays with OK, the default set below.
    b->setAutoDefault(false);
    if (Hint != nullptr) b->setToolTip(QString::fromLatin1(Hint));
    return b;
  };
  auto edit = [this](const char* Name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
  };
  EditUser = edit("EditUser");
  EditIP = edit("EditIP");
  EditPassword = edit("EditPassword");
  EditPassword->setEchoMode(QLineEdit::Password);
  Label_Session = new QLabel(QStringLiteral("Session:"), this);
  ComboBox_Sessions = new QComboBox(this);
  ComboBox_Sessions->setObjectName(QStringLiteral("ComboBox_Sessions"));
  ComboBox_Sessions->setEditable(true);
  Button_Load = button("Button_Load", "L");
  // Nothing shows them: the session name is always empty.
  for (QWidget* hidden :
       std::initializer_list<QWidget*>{Label_Session, ComboBox_Sessions, Button_Load}) {
    hidden->hide();
  }
  Label_ver = new QLabel(QStringLiteral("Setup version:"), this);
  Label_ver->setObjectName(QStringLiteral("Label_ver"));
  ComboBox_ver = new QComboBox(this);
  ComboBox_ver->setObjectName(QStringLiteral("ComboBox_ver"));
  ComboBox_ver->setEditable(true);
  ComboBox_ver->addItems({QStringLiteral("3"), QStringLiteral("4")});
  Label_ver->hide();
  ComboBox_ver->hide();

  QPushButton* putty = button("Button_Putty", "Putty");
  QPushButton* terminal = button("Button_OpenTerminal", "Open Remote Terminal");
  QPushButton* password = button("Button_ChangePassword", "Change Password");
  QPushButton* test = button("Button_Test", "Test", "Test connection");
  QPushButton* ok = button("Button_OK", "OK");
  ok->setDefault(true);
  QFont bold = ok->font();
  bold.setBold(true);
  ok->setFont(bold);
  Button_GetLogs = button("Button_GetLogs", "Get Logs");
  QPushButton* r1 = button("Button_R1", "R1", "Reset");
  QPushButton* r2 = button("Button_R2", "R2", "Reset + Clear Buffers");
  QPushButton* r3 = button("Button_R3", "R3", "Reset + Clear Setup");
  // The tag is the number ResetClick hands to SendReset, and the tooltip names the action in its
  // question and log line; the two have to match on each button.
  SetTag(r1, 1);
  SetTag(r2, 2);
  SetTag(r3, 3);
  QPushButton* reboot = button("Button_Reboot", "Reboot");
  // The reset buttons as wide as their captions leave the fields the room of an address; no
  // button gives up its caption to the fields.
  for (QPushButton* b : {putty, terminal, password, test, ok, Button_GetLogs, reboot}) {
    b->setMinimumWidth(b->sizeHint().width());
  }
  for (QPushButton* r : {r1, r2, r3}) {
    // The caption's width plus 24 pixels for the button's edges.
    r->setFixedWidth(r->fontMetrics().horizontalAdvance(r->text()) + 24);
  }

  MemoLog = new QPlainTextEdit(this);
  MemoLog->setObjectName(QStringLiteral("MemoLog"));
  MemoLog->setReadOnly(true);
  MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Beyond this count the document drops its oldest lines; the waiting queue keeps to the same
  // limit.
  MemoLog->document()->setMaximumBlockCount(TLogStamper::cMaxLines);
  TPendingLog& pending = PendingLog();
  // Lines whose window is gone are not shown. The others already carry their stamps, so they are
  // appended directly and not through AddLogLines, which would stamp them twice.
  if (pending.Owner) {
    for (const QString& line : pending.Lines) MemoLog->appendPlainText(line);
    FStamper = pending.Stamper;
  }
  // Emptied even when nothing was taken over, so old lines cannot turn up in a later dialog.
  pending = {};

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("User:"), this), 0, 0);
  fields->addWidget(EditUser, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("IP:"), this), 1, 0);
  fields->addWidget(EditIP, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("Password:"), this), 2, 0);
  fields->addWidget(EditPassword, 2, 1);
  fields->addWidget(Label_Session, 3, 0);
  auto* sessionRow = new QHBoxLayout;
  sessionRow->addWidget(ComboBox_Sessions, 1);
  sessionRow->addWidget(Button_Load);
  fields->addLayout(sessionRow, 3, 1);
  fields->addWidget(Label_ver, 4, 0);
  fields->addWidget(ComboBox_ver, 4, 1);

  auto* resetPanel = new QHBoxLayout;
  auto* resetLabel = new QLabel(QStringLiteral("Reset:"), this);
  resetLabel->setMinimumWidth(resetLabel->sizeHint().width());
  resetPanel->addWidget(resetLabel);
  for (QPushButton* r : {r1, r2, r3}) resetPanel->addWidget(r);
  auto* buttons = new QGridLayout;
  buttons->addWidget(putty, 0, 0);
  buttons->addWidget(terminal, 0, 1);
  buttons->addWidget(password, 1, 0);
  buttons->addWidget(test, 1, 1);
  buttons->addWidget(Button_GetLogs, 2, 0);
  buttons->addWidget(ok, 2, 1);
  buttons->addLayout(resetPanel, 3, 0);
  buttons->addWidget(reboot, 3, 1);

  auto* top = new QHBoxLayout;
  top->addLayout(fields, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(new QLabel(QStringLiteral("SSH Log:"), this));
  layout->addWidget(MemoLog, 1);

  // Each check returns an empty text for an accepted entry or the reason against it; OkClick
  // collects these reasons through Report.
  FFields.Add(EditUser, "user", [](const std::string& Text) { return WhyNoSshUser(Text); });
  FFields.Add(EditIP, "IP", WhyNoSshHost);
  // plink takes the password from a file of its own, of which PuTTY reads the first line.
  FFields.Add(
      EditPassword, "password", [](const std::string& Text) { return WhyNoSshPassword(Text); },
      true);
  FFields.Add(ComboBox_ver, "setup version",
              checks::WholeNumber(cLowestSetupVersion, cHighestSetupVersion));

  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(test, &QPushButton::clicked, this, [this] { TestClick(); });
  connect(reboot, &QPushButton::clicked, this, [this] { RebootClick(); });
  for (QPushButton* r : {r1, r2, r3}) {
    // The button is captured by value, since the loop variable is gone by the time of the click.
    connect(r, &QPushButton::clicked, this, [this, r] { ResetClick(r); });
  }
  connect(Button_GetLogs, &QPushButton::clicked, this, [this] { GetLogsClick(); });
  connect(terminal, &QPushButton::clicked, this, [this] { TerminalClick(); });
  connect(putty, &QPushButton::clicked, this, [this] { PuttyClick(); });
  connect(password, &QPushButton::clicked, this, [this] { ChangePasswordClick(); });
  connect(ComboBox_ver, &QComboBox::currentTextChanged, this, [this] { UpdateLogsButton(); });

  // Comes after the checks and connections: the changed text runs UpdateLogsButton, which needs
  // Button_GetLogs and asks FFields about the version. 4 stands until SetSetupData brings the
  // version of a configuration.
  SetSetupVersion(4);
  LoadFromConnection();
}

TSCPSettingsForm2::~TSCPSettingsForm2() = default;

// Keeps the pointer without owning it, so the data must live as long as the dialog uses it. With
// null the version stays as it was, and OkClick has no configuration to write to.
void TSCPSettingsForm2::SetSetupData(TKXSetupData* Data) {
  FSetupData = Data;
  if (Data != nullptr) SetSetupVersion(Data->GetGeneralConf().GetSetupVer());
}

void TSCPSettingsForm2::SetSetupVersion(int Version) {
  // A lower version is raised to 3, so 2 is shown as 3. The member also serves GetSetupVersion as
  // the value to fall back on.
  FSetupVersion = std::max(Version, cLowestSetupVersion);
  ComboBox_ver->setCurrentText(QString::number(FSetupVersion));
}

int TSCPSettingsForm2::GetSetupVersion() const {
  // While the field holds a refused text such as "abc", the version last set by code counts, so a
  // half-typed entry does not reach the caller.
  if (!FFields.Why(ComboBox_ver).empty()) return FSetupVersion;
  bool ok = false;
  const int value = ComboBox_ver->currentText().trimmed().toInt(&ok);
  return ok ? value : FSetupVersion;
}

// Only the text matters to the log; the thread, the owner and the kind are ignored.
void TSCPSettingsForm2::ToolOutput(TDosThread*, const std::string& Text, TMainLinuxComClass*, int) {
  AddLog(Text);
}

void TSCPSettingsForm2::AddLog(const std::string& Text) {
  AddLogLines(SplitLogLines(Text));
}

void TSCPSettingsForm2::AddLogLines(const std::vector<std::string>& Lines) {
  // Has to come before Stamp, which may note a full date; with no line to carry it, that date
  // would be missing from the log.
  if (Lines.empty()) return;
  // One stamp for the whole call, so lines that arrive together show the same time.
  const QString stamp = FStamper.Stamp(MemoLog->document()->isEmpty());
  for (const std::string& line : Lines) {
    // The two-argument arg() fills both places in one pass, so a "%1" inside the tool's output is
    // left as it is.
    MemoLog->appendPlainText(QStringLiteral("%1: %2").arg(stamp, AnsiToQString(line)));
  }
  // A hidden log only collects its lines; scrolling to the end is left to the times when the
  // window can be seen.
  if (isVisible()) {
    MemoLog->moveCursor(QTextCursor::End);
    MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
  }
}

// Called before an action so that the tools work with what the fields show, even if OK was never
// pressed. It asks nothing about refused fields; that is done in OkClick.
void TSCPSettingsForm2::ApplyToConnection() {
  FSsh.SetUser(FFields.Text(EditUser));
  FSsh.SetHost(FFields.Text(EditIP));
  FSsh.SetPassword(FFields.Text(EditPassword));
  FSsh.SetSession(QStringToAnsi(ComboBox_Sessions->currentText()));
}

// Overwrites the fields on each show, so edits that neither OK nor an action has applied are
// dropped when the window is opened again.
void TSCPSettingsForm2::LoadFromConnection() {
  EditUser->setText(AnsiToQString(FSsh.GetUser()));
  EditIP->setText(AnsiToQString(FSsh.GetHost()));
  EditPassword->setText(AnsiToQString(FSsh.GetPassword()));
  // Each field shows an address or its own text whole; the dialog grows to hold them.
  for (QLineEdit* edit : {EditUser, EditIP, EditPassword}) {
    const QFontMetrics metrics(edit->font());
    // A password is measured as a row of bullets, one per character, because that is what the
    // field displays; eight characters are measured as eight bullets.
    const int text = edit->echoMode() == QLineEdit::Normal
                         ? metrics.horizontalAdvance(edit->text())
                         : metrics.horizontalAdvance(
                               edit->text().size() > 0 ? QString(edit->text().size(), QChar(0x25CF))
                                                       : QString());
    edit->setMinimumWidth(
        std::max(metrics.horizontalAdvance(QStringLiteral("255.255.255.255")), text) + 16);
  }
  FitToContents();
  // The version row shows when there is no configuration to ask, or when the product supports the
  // group in some version.
  const bool versions =
      FSetupData == nullptr ||
      FSetupData->GetProductSettings().IsSupportedInAnyVersion(cGroupLinuxSettings);
  Label_ver->setVisible(versions);
  ComboBox_ver->setVisible(versions);
  ReloadSessions();
  // What the connection and the configuration hold is taken as it is until the user changes it.
  FFields.Loaded();
  UpdateLogsButton();
}

// Raises the lower limit to what the layout needs. A window the user has made wider keeps its
// width, and the height is not changed.
void TSCPSettingsForm2::FitToContents() {
  // Never narrower than what its controls need to show their texts whole.
  setMinimumWidth(std::max(cMinWidth, layout()->minimumSize().width()));
  if (width() < minimumWidth()) resize(minimumWidth(), height());
}

// Runs on each load and again after PuTTY has ended, as sessions may have been saved there. Adding
// the first name makes it the current one, so the text is emptied after the filling; otherwise
// ApplyToConnection would pass on that session.
void TSCPSettingsForm2::ReloadSessions() {
  ComboBox_Sessions->clear();
  for (const std::string& name : ListSessions()) ComboBox_Sessions->addItem(AnsiToQString(name));
  // The user picks none: the text stays empty.
  ComboBox_Sessions->setCurrentText(QString());
}

// The button shows if the configuration supports the group, or for any version above 3: version 4
// is enough by itself, version 3 needs the support. Runs at each change of the version text, so
// the button follows the typing.
void TSCPSettingsForm2::UpdateLogsButton() {
  const bool supported =
      FSetupData != nullptr && FSetupData->GetProductSettings().IsSupported(cGroupLogs);
  Button_GetLogs->setVisible(supported || GetSetupVersion() > 3);
}

// True only for OK. The callers ask before they apply or log anything, so a cancelled question
// leaves the connection and the log as they were.
bool TSCPSettingsForm2::ConfirmSend(const std::string& Action) {
  const std::string text = fmt::format("Send {}\r\n{}\r\n{}", Action,
                                       FSsh.Query().Info().GetProductCode(), FSsh.GetHost());
  return ShowMessageBox(this, text, Action, mb::MB_ICONQUESTION | mb::MB_OKCANCEL) == mb::IDOK;
}

void TSCPSettingsForm2::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  LoadFromConnection();
  EditIP->setFocus();
  // With the address selected, typing replaces it at once.
  EditIP->selectAll();
}

void TSCPSettingsForm2::OkClick() {
  std::vector<std::string> refused;
  FFields.Report("SSH", "connection", refused);
  // If the user turns the question down, the dialog stays open and nothing has been applied yet.
  if (!ConfirmRefusedFields(this, refused)) return;
  ApplyToConnection();
  if (FSetupData != nullptr) {
    TGeneralConf& general = FSetupData->GetGeneralConf();
    const int version = GetSetupVersion();
    // An unchanged version is not written, so a plain OK does not mark the configuration as
    // modified. The range is checked before the cast to 16 bits, which would turn 65536 into 0.
    if (version != general.GetSetupVer() && version >= 0 && version <= 0xFFFF) {
      general.SetSetupVer(static_cast<uint16_t>(version));
      // A changed version is a change of the configuration: it must not be lost at close.
      FSetupData->SetModified(true);
    }
  }
  // After ApplyToConnection, so the reset finds the new user, host and password in place.
  FSsh.ResetConnection();
  close();
}

void TSCPSettingsForm2::TestClick() {
  ApplyToConnection();
  // Logged before the call, so the heading stands above the output the test brings.
  AddLog("Test");
  FSsh.TestConnection();
}

void TSCPSettingsForm2::RebootClick() {
  if (!ConfirmSend("Reboot")) return;
  ApplyToConnection();
  AddLog("Reboot");
  FSsh.SendReboot();
}

void TSCPSettingsForm2::ResetClick(QPushButton* Button) {
  // The tooltip doubles as the action's name, for example "Reset + Clear Buffers"; rewording it
  // also changes the question and the log line.
  const std::string hint = QStringToAnsi(Button->toolTip());
  if (!ConfirmSend(hint)) return;
  ApplyToConnection();
  AddLog(hint);
  FSsh.SendReset(GetTag(Button));
}

// Unlike the reboot and the resets, this goes ahead without a question.
void TSCPSettingsForm2::GetLogsClick() {
  ApplyToConnection();
  AddLog("Get Logs");
  FSsh.GetLogs();
}

void TSCPSettingsForm2::TerminalClick() {
  ApplyToConnection();
  FSsh.OpenTerminal();
}

void TSCPSettingsForm2::PuttyClick() {
  FSsh.StartPutty();
  // PuTTY may run longer than the dialog lives, so the callback holds a guarded pointer and does
  // nothing once the dialog is gone.
  FSsh.Runner().SetOnExit([form = QPointer<TSCPSettingsForm2>(this)](TExternalApp*) {
    if (form) form->ReloadSessions();
  });
}

void TSCPSettingsForm2::ChangePasswordClick() {
  // The fields go first, so the change is made with the user, host and password now shown.
  ApplyToConnection();
  FSsh.ChangePassword();
}

// Made on the first request, on the program's one SSH connection. Parent counts only in that call;
// afterwards the same dialog is returned.
TSCPSettingsForm2* GetSCPSettingsForm2(QWidget* Parent) {
  if (gSettingsForm.isNull()) gSettingsForm = new TSCPSettingsForm2(TSSHCom::Instance(), Parent);
  return gSettingsForm;
}

// Lets a caller ask without making the dialog, which GetSCPSettingsForm2 would do.
bool SCPSettingsForm2Exists() {
  return !gSettingsForm.isNull();
}

// OnOutput holds one listener, so a further call replaces the earlier one. The parent is held by a
// guarded pointer because the connection object may outlive the window.
void ListenToSshSession(QWidget* Parent) {
  TSSHCom::Instance().OnOutput = [parent = QPointer<QWidget>(Parent)](
                                     TDosThread* Thread, const std::string& Text,
                                     TMainLinuxComClass* Owner, int Kind) {
    // Once the listening window is gone, output is dropped.
    if (!parent) return;
    // A dialog that exists gets the output even while hidden; the queue serves only the time
    // without one.
    if (gSettingsForm) {
      gSettingsForm->ToolOutput(Thread, Text, Owner, Kind);
      return;
    }
    const std::vector<std::string> lines = SplitLogLines(Text);
    if (lines.empty()) return;
    TPendingLog& pending = PendingLog();
    // Output for another window starts with an empty queue and a fresh stamper, so its first line
    // gets the full date.
    if (pending.Owner != parent) pending = {parent, {}, {}};
    const QString stamp = pending.Stamper.Stamp(pending.Lines.empty());
    for (const std::string& line : lines) {
      pending.Lines.push_back(QStringLiteral("%1: %2").arg(stamp, AnsiToQString(line)));
      // The oldest line goes when the limit is passed, so a long run without the dialog does not
      // grow the queue without end.
      if (pending.Lines.size() > static_cast<size_t>(TLogStamper::cMaxLines)) {
        pending.Lines.pop_front();
      }
    }
  };
}

}  // namespace qor
