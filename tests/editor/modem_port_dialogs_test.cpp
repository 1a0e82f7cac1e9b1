/*
 * Drives the modem chat dialog and the SMS dialog through their widgets and checks what OK writes
 * to a port, what a refused value leaves alone and how the question words it. A test fills a port,
 * binds the dialog to it with SetPort, shows it, edits controls found by object name, clicks a
 * button and reads the port back. Questions go to a recorder that replies with a preset answer, so
 * no message box waits for a user, and reported exceptions gather in a list. Ports are indexed
 * from 0 here but numbered from 1 in the questions: PortAt(1) is "Port 2".
 */
#include "editor/dialogs/modem_port_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/dialogs/settings_dialogs.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/interposers.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Finds a child widget by type and object name, at any depth. ASSERT_ macros work only in
// functions returning void, so a missing control is recorded with EXPECT_NE and null is still
// returned. The names are those the dialogs give their widgets; renaming one there means renaming
// it here.
template <class T>
T* ModemControl(QWidget* Dialog, const char* Name) {
  T* control = Dialog->findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(control, nullptr) << Name;
  return control;
}

// Each test gets a fresh fixture, so recorded questions, errors and port values never carry over
// from one test to the next.
class ModemPortDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three ports give indexes 0 to 2. The modified flag is cleared afterwards so that a later
    // IsModified speaks for the dialog's OK and not for this insertion.
    Doc.Setup->InsertPorts(nullptr, -1, 3);
    Doc.Setup->ClearModified();
    // mkdtemp replaces the six X's in place, hence the writable string; afterwards it holds the
    // path of the new folder. A failure here is fatal and skips the test body.
    std::string pattern = (fs::temp_directory_path() / "qor-chat-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  // Removes a symbolic link itself, not what it points to.
  void TearDown() override { fs::remove_all(Dir); }
  Port& PortAt(int Index) { return *Doc.Setup->GetPrt(Index); }
  // Binary mode keeps "\r\n" as given. The temporary stream closes at the end of its statement, so
  // the file is complete before its path is returned.
  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string path = (Dir / Name).string();
    std::ofstream(path, std::ios::binary) << Text;
    return path;
  }

  // The declaration order matters: Dialogs is built from Doc and Ini, and the two registrations
  // below refer to Errors and Questions. Members are destroyed in reverse, so each user goes
  // before what it uses.
  TStandInDocument Doc;
  TQorOptionsIni Ini;
  TSettingsDialogs Dialogs{Doc, nullptr, nullptr, Ini};
  fs::path Dir;
  std::vector<std::string> Errors;
  // An empty Errors after a refused value shows that the refusal came as a question, not as a
  // reported exception.
  TScopedRegistration<TExceptionHandler> Handler{
      RegisterExceptionHandler, [this](std::string_view Message) { Errors.emplace_back(Message); }};
  TRecordedQuestions Questions;
  TScopedRegistration<TUiServices*> QuestionsGuard{SetUiServices, &Questions};
};

// The getter hands out one dialog per TSettingsDialogs, so a second call must give the same
// pointer. Each control is then changed away from its loaded value, so an OK that stored nothing
// could not pass.
TEST_F(ModemPortDialogs, ChatDialogShowsThePortAndStoresAtOK) {
  PortAt(1).ChatFileName = "gprs.chat";
  PortAt(1).SetModemChatFile("ABORT BUSY");
  PortAt(1).ConnectionCheckPeriod = 45;
  PortAt(1).UseDtrAsPower = 1;
  TChatFileDialog* dialog = Dialogs.GetChatFileForm();
  EXPECT_EQ(dialog, Dialogs.GetChatFileForm());
  dialog->SetPort(&PortAt(1));
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), "Modem Settings: gprs.chat");
  EXPECT_EQ(ModemControl<QPlainTextEdit>(dialog, "Memo1")->toPlainText(), "ABORT BUSY");
  EXPECT_EQ(ModemControl<QLineEdit>(dialog, "Edit1")->text(), "45");
  auto* dtr = ModemControl<QCheckBox>(dialog, "CheckBoxDTR");
  EXPECT_TRUE(dtr->isVisible());
  EXPECT_TRUE(dtr->isChecked());
  dtr->setChecked(false);
  ModemControl<QPlainTextEdit>(dialog, "Memo1")->setPlainText("OK AT");
  ModemControl<QLineEdit>(dialog, "Edit1")->setText("90");
  // click() runs the connected slots before it returns, so the results can be checked at once,
  // without an event loop.
  ModemControl<QPushButton>(dialog, "Button2")->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(PortAt(1).GetModemChatFile(), "OK AT");
  EXPECT_EQ(PortAt(1).ConnectionCheckPeriod, 90);
  EXPECT_EQ(PortAt(1).UseDtrAsPower, 0);
  EXPECT_TRUE(Doc.Setup->IsModified());
}

// Only the second port has the DTR line: the box is hidden elsewhere and never stored there.
TEST_F(ModemPortDialogs, ThirdPortNeverChangesItsDtrFlag) {
  // The two flags differ on purpose: a tick left over from the second port and stored through the
  // hidden box would turn the third port's 0 into 1.
  PortAt(1).UseDtrAsPower = 1;
  PortAt(2).UseDtrAsPower = 0;
  TChatFileDialog* dialog = Dialogs.GetChatFileForm();
  dialog->SetPort(&PortAt(1));
  dialog->show();
  ModemControl<QPushButton>(dialog, "Button2")->click();
  dialog->SetPort(&PortAt(2));
  dialog->show();
  EXPECT_FALSE(ModemControl<QCheckBox>(dialog, "CheckBoxDTR")->isVisible());
  ModemControl<QPushButton>(dialog, "Button2")->click();
  EXPECT_EQ(PortAt(2).UseDtrAsPower, 0);
  EXPECT_EQ(PortAt(1).UseDtrAsPower, 1);
}

// Invalid, unlike Intermediate, makes the line edit refuse the keystroke. validate takes both
// arguments by non-const reference, hence the named variables.
TEST_F(ModemPortDialogs, PeriodTakesDigitsOnly) {
  TChatFileDialog* dialog = Dialogs.GetChatFileForm();
  auto* period = ModemControl<QLineEdit>(dialog, "Edit1");
  int position = 0;
  QString typed = QStringLiteral("12a");
  EXPECT_EQ(period->validator()->validate(typed, position), QValidator::Invalid);
  typed = QStringLiteral("-1");
  EXPECT_EQ(period->validator()->validate(typed, position), QValidator::Invalid);
  typed = QStringLiteral("120");
  EXPECT_EQ(period->validator()->validate(typed, position), QValidator::Acceptable);
}

// A period that is no number in range is marked and named in the question, where the dialog is
// (not behind it): No stores nothing and keeps the dialog, and its typing, open; Yes stores the
// rest and keeps the period.
TEST_F(ModemPortDialogs, PeriodThatIsNoNumberInRangeIsNamedAndKept) {
  // The empty text has no number at all; 99999999999 is all digits but above 2147483647, so a
  // check for digits alone would let it through. The port is reset in each round because the Yes
  // of the round before has stored "NEW" and the new file name.
  for (const char* text : {"", "99999999999"}) {
    SCOPED_TRACE(text);
    PortAt(1).SetModemChatFile("OLD");
    PortAt(1).ChatFileName = "old.chat";
    PortAt(1).ConnectionCheckPeriod = 20;
    PortAt(1).UseDtrAsPower = 0;
    Doc.Setup->ClearModified();
    TChatFileDialog* dialog = Dialogs.GetChatFileForm();
    dialog->SetPort(&PortAt(1));
    dialog->show();
    ModemControl<QPlainTextEdit>(dialog, "Memo1")->setPlainText("NEW");
    ModemControl<QCheckBox>(dialog, "CheckBoxDTR")->setChecked(true);
    // The file does not exist, so only the name is taken and the "NEW" typed before must survive.
    // The name waits in the dialog: the port keeps "old.chat" after No and gets the new one after
    // Yes.
    dialog->OpenChatFile(QStringLiteral("/nonexistent/new.chat"));
    auto* period = ModemControl<QLineEdit>(dialog, "Edit1");
    // setText bypasses the validator, which is how a text that typing might not produce gets into
    // the field.
    period->setText(QString::fromLatin1(text));
    EXPECT_EQ(GetTag(period), -1);
    // Without this the second round would start with the two questions of the first, one for No
    // and one for Yes, and the size check would fail.
    Questions.Asked.clear();
    Questions.Answer = mb::IDNO;
    ModemControl<QPushButton>(dialog, "Button2")->click();
    ASSERT_EQ(Questions.Asked.size(), 1U);
    EXPECT_NE(Questions.Asked[0].find(std::string("Port 2: connection check period \"") + text +
                                      "\" is no whole number in 0..2147483647; the port keeps 20"),
              std::string::npos)
        << Questions.Asked[0];
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ModemControl<QPlainTextEdit>(dialog, "Memo1")->toPlainText(), "NEW");
    EXPECT_EQ(period->text().toStdString(), text);
    EXPECT_EQ(PortAt(1).GetModemChatFile(), "OLD");
    EXPECT_EQ(PortAt(1).ChatFileName, "old.chat");
    EXPECT_EQ(PortAt(1).UseDtrAsPower, 0);
    EXPECT_FALSE(Doc.Setup->IsModified());

    // Nothing is retyped: the same contents are put to the question again, and this time all but
    // the period are stored.
    Questions.Answer = mb::IDYES;
    ModemControl<QPushButton>(dialog, "Button2")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(PortAt(1).GetModemChatFile(), "NEW");
    EXPECT_EQ(PortAt(1).ChatFileName, "/nonexistent/new.chat");
    EXPECT_EQ(PortAt(1).UseDtrAsPower, 1);
    EXPECT_EQ(PortAt(1).ConnectionCheckPeriod, 20);
    EXPECT_TRUE(Doc.Setup->IsModified());
  }
}

// The chat file is single-byte text: characters its code page lacks are marked and named, and
// Yes keeps the port's chat rather than a text of "?"; the code page's own characters are taken.
TEST_F(ModemPortDialogs, ChatCharactersTheCodePageLacksAreNamedAndTheChatKept) {
  PortAt(1).SetModemChatFile("OLD");
  PortAt(1).ChatFileName = "old.chat";
  PortAt(1).ConnectionCheckPeriod = 20;
  TChatFileDialog* dialog = Dialogs.GetChatFileForm();
  dialog->SetPort(&PortAt(1));
  dialog->show();
  auto* memo = ModemControl<QPlainTextEdit>(dialog, "Memo1");
  EXPECT_NE(GetTag(memo), -1);
  // Six Cyrillic letters and one emoji. The emoji is a surrogate pair in a QString, yet the
  // question must list it as the single code point U+1F600.
  memo->setPlainText(QString::fromUtf8("ATD \u041F\u0440\u0438\u0432\u0435\u0442 \U0001F600"));
  EXPECT_EQ(GetTag(memo), -1);
  // A valid change beside the bad chat, to show that Yes still stores the other fields: the period
  // goes from 20 to 30.
  ModemControl<QLineEdit>(dialog, "Edit1")->setText("30");
  Questions.Asked.clear();
  Questions.Answer = mb::IDNO;
  ModemControl<QPushButton>(dialog, "Button2")->click();
  ASSERT_EQ(Questions.Asked.size(), 1U);
  EXPECT_NE(Questions.Asked[0].find("Port 2: the modem chat holds characters that its code page "
                                    "(Windows-1252) lacks (U+041F, U+0440, U+0438, U+0432, "
                                    "U+0435, U+0442, U+1F600); the port keeps its chat"),
            std::string::npos)
      << Questions.Asked[0];
  EXPECT_TRUE(dialog->isVisible());
  Questions.Answer = mb::IDYES;
  ModemControl<QPushButton>(dialog, "Button2")->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(PortAt(1).GetModemChatFile(), "OLD");
  EXPECT_EQ(PortAt(1).ChatFileName, "old.chat");
  EXPECT_EQ(PortAt(1).ConnectionCheckPeriod, 30);

  // Shown again without SetPort: the chat dialog stays bound to its port after OK, while the SMS
  // dialog has to be bound anew.
  dialog->show();
  // Windows-1252 has both characters: U+00E9 is byte E9 and U+20AC is byte 80, so the port
  // receives one byte for each.
  memo->setPlainText(QString::fromUtf8("ATD \u00E9\u20AC"));
  EXPECT_NE(GetTag(memo), -1);
  Questions.Asked.clear();
  ModemControl<QPushButton>(dialog, "Button2")->click();
  EXPECT_TRUE(Questions.Asked.empty());
  EXPECT_EQ(PortAt(1).GetModemChatFile(), "ATD \xE9\x80");
}

// The period field shows its longest number whole, also in a narrow window.
TEST_F(ModemPortDialogs, PeriodFieldShowsTheLongestPeriod) {
  TChatFileDialog* dialog = Dialogs.GetChatFileForm();
  dialog->SetPort(&PortAt(2));
  dialog->resize(200, 300);
  dialog->show();
  auto* period = ModemControl<QLineEdit>(dialog, "Edit1");
  // The width must exceed the digits alone, since the field's frame and margins take part of it.
  EXPECT_GT(period->width(), period->fontMetrics().horizontalAdvance(QStringLiteral("2147483647")));
  dialog->reject();
}

// Open takes the name always, the text only from a regular file of at most 1 MiB.
TEST_F(ModemPortDialogs, OpenReadsOnlySmallRegularFiles) {
  const std::string small = Write("small.chat", "ATZ\r\nATD*99#");
  // Twice the limit of 1 MiB.
  const std::string big = Write("big.chat", std::string(2 * 1024 * 1024, 'A'));
  const std::string fifo = (Dir / "fifo.chat").string();
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (Dir / "link.chat").string();
  fs::create_symlink(small, link);
  TChatFileDialog* dialog = Dialogs.GetChatFileForm();
  dialog->SetPort(&PortAt(1));
  dialog->show();
  auto* memo = ModemControl<QPlainTextEdit>(dialog, "Memo1");
  struct Case {
    std::string File;
    bool Read;
  };
  // /dev/zero never ends and has no useful size, so it must be refused by its type. The link leads
  // to a small regular file and is read. The missing file comes last because its name is the one
  // OK stores below.
  for (const Case& c :
       {Case{small, true}, Case{big, false}, Case{fifo, false}, Case{"/dev/zero", false},
        Case{link, true}, Case{(Dir / "missing").string(), false}}) {
    // Reset in each round, or the text read from an earlier file could pass for a fresh read.
    memo->setPlainText("unchanged");
    // Stands in for the file dialog. The lambda holds c by reference, which is good for this round
    // only; the next round installs its own.
    dialog->SetFileChooser([&c](QWidget*) { return QString::fromStdString(c.File); });
    ModemControl<QPushButton>(dialog, "Button1")->click();
    EXPECT_EQ(dialog->ChatFileName().toStdString(), c.File);
    // The file's "\r\n" arrives in the memo as a single line break.
    EXPECT_EQ(memo->toPlainText(), c.Read ? "ATZ\nATD*99#" : "unchanged") << c.File;
  }
  ModemControl<QLineEdit>(dialog, "Edit1")->setText("5");
  ModemControl<QPushButton>(dialog, "Button2")->click();
  EXPECT_EQ(PortAt(1).ChatFileName, (Dir / "missing").string());
}

// The count is marked as typed, never rewritten; OK stores what was typed when it is taken.
TEST_F(ModemPortDialogs, SmsDialogLoadsMarksAndStores) {
  PortAt(2).SmsData = ProtoSMSData{"+3725551234", 7, 1, 0};
  TSmsDialog* dialog = Dialogs.GetForm_SMS();
  EXPECT_EQ(dialog, Dialogs.GetForm_SMS());
  dialog->SetPort(&PortAt(2));
  dialog->show();
  EXPECT_TRUE(ModemControl<QWidget>(dialog, "Frame_SMS")->isEnabled());
  EXPECT_EQ(ModemControl<QLineEdit>(dialog, "Edit_Phone")->text(), "+3725551234");
  auto* count = ModemControl<QLineEdit>(dialog, "Edit_MaxSMSCount");
  EXPECT_EQ(count->text(), "7");
  struct Case {
    const char* Typed;
    bool Valid;
  };
  // 65536 is one past the largest 16-bit number. "012" is valid despite its leading zero and stays
  // as typed. "30" comes last, so it is the count that OK stores.
  for (const Case& c : {Case{"abc", false}, Case{"99999999999", false}, Case{"12x", false},
                        Case{"65536", false}, Case{"012", true}, Case{"30", true}}) {
    count->setText(QString::fromLatin1(c.Typed));
    EXPECT_EQ(count->text(), c.Typed);
    EXPECT_EQ(GetTag(count), c.Valid ? 1 : -1) << c.Typed;
  }
  EXPECT_TRUE(ModemControl<QCheckBox>(dialog, "CheckBox_AllowReboot")->isChecked());
  ModemControl<QCheckBox>(dialog, "CheckBox_AllowCommands")->setChecked(true);
  // Forbid starts ticked, and OK then also forbids the port on objects; unticked, the test stays
  // with the port's own fields.
  ModemControl<QCheckBox>(dialog, "CheckBox_Forbid")->setChecked(false);
  ModemControl<QPushButton>(dialog, "Button_OK")->click();
  EXPECT_TRUE(Questions.Asked.empty());
  EXPECT_EQ(PortAt(2).SmsData.MaxSMSCount, 30);
  EXPECT_EQ(PortAt(2).SmsData.AllowCommands, 1);
  EXPECT_EQ(PortAt(2).SmsData.PhoneNumber, "+3725551234");
  EXPECT_TRUE(Doc.Setup->IsModified());
  // Without a bound port the frame is off and OK stores nothing but still marks the change.
  Doc.Setup->ClearModified();
  dialog->show();
  EXPECT_FALSE(ModemControl<QWidget>(dialog, "Frame_SMS")->isEnabled());
  ModemControl<QPushButton>(dialog, "Button_OK")->click();
  EXPECT_TRUE(Doc.Setup->IsModified());
}

// A phone the device's files cannot carry is named; Yes stores the rest, the phone kept.
TEST_F(ModemPortDialogs, SmsPhoneWithSeparatorsIsNamedAndKept) {
  PortAt(2).SmsData = ProtoSMSData{"+3725551234", 7, 1, 0};
  TSmsDialog* dialog = Dialogs.GetForm_SMS();
  dialog->SetPort(&PortAt(2));
  dialog->show();
  // Holds a semicolon, a comma and both kinds of quote; the question must repeat the text
  // unaltered.
  ModemControl<QLineEdit>(dialog, "Edit_Phone")->setText(QStringLiteral("a;reboot\",x'"));
  ModemControl<QLineEdit>(dialog, "Edit_MaxSMSCount")->setText(QStringLiteral("12"));
  ModemControl<QCheckBox>(dialog, "CheckBox_Forbid")->setChecked(false);
  Questions.Answer = mb::IDYES;
  ModemControl<QPushButton>(dialog, "Button_OK")->click();
  ASSERT_EQ(Questions.Asked.size(), 1U);
  EXPECT_NE(Questions.Asked[0].find("Port 3: phone \"a;reboot\",x'\" is no phone number (digits, "
                                    "a leading + allowed); the port keeps +3725551234"),
            std::string::npos)
      << Questions.Asked[0];
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(PortAt(2).SmsData.PhoneNumber, "+3725551234");
  EXPECT_EQ(PortAt(2).SmsData.MaxSMSCount, 12);
}

// With Forbid left ticked, OK marks the bound port as forbidden on the device's objects and on the
// formula objects, which belong to a separate formula device.
TEST_F(ModemPortDialogs, SmsForbidReachesDeviceAndFormulaObjects) {
  Doc.Setup->InsertDevices(nullptr, false, -1, 1);
  Doc.Setup->InsertObjects(0, nullptr, -1, 2);
  Doc.Setup->InsertFormulaObjects(nullptr, -1, 1);
  TSmsDialog* dialog = Dialogs.GetForm_SMS();
  dialog->SetPort(&PortAt(2));
  dialog->show();
  ASSERT_TRUE(ModemControl<QCheckBox>(dialog, "CheckBox_Forbid")->isChecked());
  ModemControl<QPushButton>(dialog, "Button_OK")->click();
  Device* dev = Doc.Setup->GetDev(0);
  // Guards the loop, which would pass without checking anything if the device had no objects.
  ASSERT_GT(dev->GetObjectCount(), 0);
  for (int i = 0; i < dev->GetObjectCount(); ++i)
    EXPECT_TRUE(dev->GetObject(i)->IsPortForbidden(2)) << i;
  ASSERT_GT(Doc.Setup->FormulaDevice().GetObjectCount(), 0);
  EXPECT_TRUE(Doc.Setup->FormulaDevice().GetObject(0)->IsPortForbidden(2));
  // The flag is kept per port: forbidding index 2 must leave index 1 allowed.
  EXPECT_FALSE(dev->GetObject(0)->IsPortForbidden(1));
}

}  // namespace
}  // namespace qor::test
