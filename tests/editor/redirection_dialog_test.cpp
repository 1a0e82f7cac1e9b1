/*
 * Runs the redirection dialog against a local IEC 104 outstation and checks three things: the
 * values the outstation was sent, the text in the launcher's information label and the state of
 * the two buttons. The fixture brings the launcher's link online before it fetches the dialog,
 * because the tests start from an enabled Activate button. A test then sets the edit, clicks and
 * pumps events until the dialog is no longer busy, since the writes and their answers come in
 * through polls. Later tests refuse, silence or remove the outstation to see where the waiting
 * ends.
 */
#include "editor/dialogs/redirection_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "editor/helpers/interposers.h"
#include "frames_access.h"
#include "iec_link_fixture.h"

namespace qor {
namespace {

using test::TIecOutstation;

// The dialog on a launcher whose link is online to a 104 outstation; the mailbox polled every
// 10 ms.
class RedirectionDialog : public test::IecLinkFixture {
 protected:
  // The order matters: the outstation is made first because its port goes into the settings, and
  // the settings must be complete before the link starts with them.
  void SetUp() override {
    IecLinkFixture::SetUp();
    Station = std::make_unique<TIecOutstation>(TIecOutstation::c104Tcp);
    TQorCommunicationIni& c = AppSettings().Communication;
    c.UseNetwork = true;
    c.NetworkIP = "127.0.0.1";
    c.NetworkPort = Station->Port();
    c.NetworkIEC = 104;
    c.ASDUAddressLength = 2;
    c.ObjectAddressLength = 3;
    Launcher->StartIecLink(true);
    ASSERT_TRUE(Online());
    Form = GetKXF_QJN_RedirForm();
    // Shortened before the first activation, so that a time-out of 60 polls takes about 0.6 s.
    Form->PollIntervalMs = 10;
    Form->show();
  }
  // The dialog is hidden, not closed, because a close would send a deactivation of its own. The
  // outstation outlives this step unless a test has reset it.
  void TearDown() override {
    Form->hide();
    IecLinkFixture::TearDown();
  }
  template <class T = QPushButton>
  T* Get(const char* Name) const {
    T* widget = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(widget, nullptr) << Name;
    return widget;
  }
  QLineEdit* Edit() const { return Get<QLineEdit>("EditDevNo"); }
  std::string Info() const {
    return TLauncherTestAccess::Label_IEC_ImportantInfo(Launcher)->text().toStdString();
  }
  // Drops the addresses and keeps the order of the writes, which is what the tests compare.
  std::vector<uint16_t> Sent() const {
    std::vector<uint16_t> values;
    for (const auto& [address, value] : Station->Written()) values.push_back(value);
    return values;
  }
  // Activates Text and waits until both steps have ended.
  void Activate(const QString& Text) {
    // A refused text never makes the dialog busy, so the wait then ends at once.
    Edit()->setText(Text);
    Get("ButtonActivate")->click();
    EXPECT_TRUE(Pump([&] { return !Form->Busy(); }));
  }
  // Sends the press and the release straight to the edit, with no focus needed. Modifiers is what
  // tells a keypad digit from one of the main keyboard.
  void Type(int Key, const QString& Text, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers, Text);
    QApplication::sendEvent(Edit(), &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Modifiers, Text);
    QApplication::sendEvent(Edit(), &release);
  }

  std::unique_ptr<TIecOutstation> Station;
  TKXF_QJN_RedirForm* Form = nullptr;
};

TEST_F(RedirectionDialog, ActivateClearsFirstThenSendsTheNumberAndDeactivateClears) {
  EXPECT_EQ(Form->windowTitle(), "KXF & QJN Conf. Redirection");
  EXPECT_EQ(Edit()->text(), "0");
  EXPECT_TRUE(Get("ButtonActivate")->isEnabled());
  EXPECT_FALSE(Get("ButtonDeactivate")->isEnabled());

  Activate("12");
  // One activation is two writes: a 0 that clears, then the number.
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{0, 12}));
  EXPECT_EQ(Info(), "KXF/QJN redirection active!! (12)");
  EXPECT_EQ(Edit()->text(), "12");
  EXPECT_EQ(Form->ActiveNumber(), 12);
  EXPECT_FALSE(Get("ButtonActivate")->isEnabled());
  EXPECT_TRUE(Get("ButtonDeactivate")->isEnabled());
  EXPECT_EQ(Get("ButtonActivate")->text(), "Activate");

  Get("ButtonDeactivate")->click();
  EXPECT_TRUE(Pump([&] { return !Form->Busy(); }));
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{0, 12, 0}));
  EXPECT_EQ(Info(), "");
  EXPECT_EQ(Edit()->text(), "0");
  EXPECT_TRUE(Get("ButtonActivate")->isEnabled());
  EXPECT_EQ(Get("ButtonDeactivate")->text(), "Deactivate");
}

TEST_F(RedirectionDialog, ClosingAfterADeactivationClearsTheInformation) {
  Activate("12");
  Form->close();
  // No events are pumped after the close, so the close itself must have waited until the 0 was
  // written.
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{0, 12, 0}));
  EXPECT_EQ(Form->ActiveNumber(), 0);
  EXPECT_EQ(Info(), "");
}

TEST_F(RedirectionDialog, ARefusedNumberIsReportedAndClearedAgain) {
  Station->NegativeBlock = 1;
  Activate("12");
  EXPECT_EQ(Info(), "KXF/QJN redirection error");
  // The 12 went out and was refused; the last 0 follows without a click on Deactivate.
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{0, 12, 0}));
  EXPECT_EQ(Form->ActiveNumber(), 0);
  EXPECT_EQ(Edit()->text(), "0");
}

TEST_F(RedirectionDialog, ASilentOutstationTimesOut) {
  Station->Silent = true;
  // The counter runs on over the dialog's life, so the test compares a difference.
  const int before = Form->PollsMade();
  Activate("12");
  EXPECT_EQ(Info(), "KXF/QJN redirection timed out");
  // 60 polls, not the 200 of a fresh post.
  EXPECT_EQ(Form->PollsMade() - before, 60);
  EXPECT_EQ(Form->ActiveNumber(), 0);
}

TEST_F(RedirectionDialog, AnEmptyEditSendsZeroOnly) {
  Activate("");
  // With no number to set, the activation ends after its clearing step.
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{0}));
  EXPECT_EQ(Info(), "");
  EXPECT_EQ(Form->ActiveNumber(), 0);
}

TEST_F(RedirectionDialog, ANumberAboveSixteenBitsSendsNothing) {
  Activate("70000");
  EXPECT_FALSE(Form->Busy());
  // 70000 is above 65535, so the edit is marked with -1 and not even the clearing 0 is sent. The
  // next good number takes the mark away.
  EXPECT_EQ(GetTag(Edit()), -1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Channel1().RequestPosted, 0);
  Activate("7");
  EXPECT_EQ(GetTag(Edit()), 1);
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{0, 7}));
}

TEST_F(RedirectionDialog, OnlyMainKeyboardDigitsChangeTheNumber) {
  Edit()->setText("1");
  // Behind the "1", so that a typed 2 makes 12 and Backspace takes the 2 away again.
  Edit()->setCursorPosition(1);
  Type(Qt::Key_2, "2");
  EXPECT_EQ(Edit()->text(), "12");
  Type(Qt::Key_3, "3", Qt::KeypadModifier);
  EXPECT_EQ(Edit()->text(), "12");
  Type(Qt::Key_A, "a");
  EXPECT_EQ(Edit()->text(), "12");
  Type(Qt::Key_Backspace, "");
  EXPECT_EQ(Edit()->text(), "1");
}

TEST_F(RedirectionDialog, TheLaunchersStatesEnableTheButtons) {
  Launcher->SetIecState(1);
  EXPECT_FALSE(Get("ButtonActivate")->isEnabled());
  EXPECT_FALSE(Get("ButtonDeactivate")->isEnabled());
  // Not sent while the link is down.
  Get("ButtonActivate")->click();
  EXPECT_FALSE(Form->Busy());
  Launcher->SetIecState(2);
  EXPECT_TRUE(Get("ButtonActivate")->isEnabled());
  // Only the dialog is told of the lost connection. The launcher still holds state 2, which lets
  // its tick undo this.
  Form->SetLinkState(cIecStateNoConnection);
  EXPECT_FALSE(Get<QWidget>("KXF_QJN_RedirPanel")->isEnabled());
  // The launcher's second tick hands over the controller's state again.
  EXPECT_TRUE(Pump([&] {
    Launcher->Timer3Timer();
    return Get<QWidget>("KXF_QJN_RedirPanel")->isEnabled();
  }));
  EXPECT_TRUE(Get("ButtonActivate")->isEnabled());
}

// A close waits for the deactivation, but no longer than 60 polls.
TEST_F(RedirectionDialog, ClosingAgainstAStoppedOutstationReturnsAfterTheTimeOut) {
  Activate("12");
  ASSERT_EQ(Info(), "KXF/QJN redirection active!! (12)");
  Station.reset();
  const int before = Form->PollsMade();
  Form->close();
  // An upper limit, not an exact count: the broken connection may be reported as an error before
  // the 60 polls are over.
  EXPECT_LE(Form->PollsMade() - before, 60);
  EXPECT_FALSE(Form->Busy());
  // Not cleared: the device may still redirect, and the launcher says so.
  EXPECT_EQ(Form->ActiveNumber(), 12);
  EXPECT_TRUE(Info() == "KXF/QJN redirection timed out" || Info() == "KXF/QJN redirection error")
      << Info();
}

TEST_F(RedirectionDialog, ClosingWithoutAnAnsweringControllerStopsWaiting) {
  Activate("12");
  ASSERT_EQ(Info(), "KXF/QJN redirection active!! (12)");
  // The state query answers "no such controller", which alone would keep it polling.
  IecChannels().Access([](TIecTableData& data) { data.Channels[1].ChannelActive = 0; });
  const int before = Form->PollsMade();
  Form->close();
  EXPECT_EQ(Form->PollsMade() - before, 60);
  // With the timer stopped, nothing goes on polling behind the closed dialog.
  EXPECT_FALSE(Form->Timer1Running());
  EXPECT_EQ(Info(), "KXF/QJN redirection timed out");
  EXPECT_EQ(Get("ButtonDeactivate")->text(), "Deactivate");
}

}  // namespace
}  // namespace qor
