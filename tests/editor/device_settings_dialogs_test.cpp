#include "editor/dialogs/device_settings_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/settings_dialogs.h"
#include "editor/helpers/dialog_placement.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/typed_spin_box.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "foundation/time_zone.h"
#include "foundation/ui_services.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "model/general_settings.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

// The lookup matches both the type and the object name, so renaming a control in a dialog breaks
// the tests that name it.
template <class T>
T* SettingsControl(QWidget* Dialog, const char* Name) {
  // A miss gives null and a failure that does not stop the test. The name is printed first,
  // because callers use the result without checking it.
  T* control = Dialog->findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(control, nullptr) << Name;
  return control;
}

// The order of the members matters. They are built from top to bottom and destroyed from bottom to
// top, so Doc and Ini exist before Dialogs takes them, and Errors and Questions outlive the
// registrations that point at them.
class DeviceSettingsDialogs : public ::testing::Test {
 protected:
  // Starts with a clean modified flag, so that a flag found set later comes from what the test did
  // and not from building the document.
  void SetUp() override { Doc.Setup->ClearModified(); }
  TGeneralConf& General() { return Doc.Setup->GetGeneralConf(); }
  // Opens the time form as a product with this many GPS choices would show it. The count goes in
  // before the filling, and values a test wants to see in the form must be in General() before
  // this call.
  TFormGeneralSettings* ShownTime(int GPSChoices) {
    Doc.Setup->GetProductSettings().GPSChoiceCount = GPSChoices;
    TFormGeneralSettings* form = Dialogs.GetFormGeneralSettings();
    form->FillFromGeneralSettings();
    form->show();
    return form;
  }
  // A name that is not listed ends this helper but not the calling test, which goes on with the
  // zone unchanged.
  void ChooseZone(QWidget* Form, const char* Name) {
    auto* zones = SettingsControl<QComboBox>(Form, "ComboBox_TZList");
    const int index = zones->findText(QString::fromLatin1(Name));
    ASSERT_GE(index, 0) << Name;
    zones->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to run what the form does on a real choice.
    emit zones->activated(index);
  }

  TStandInDocument Doc;
  TQorOptionsIni Ini;
  TSettingsDialogs Dialogs{Doc, nullptr, nullptr, Ini};
  std::vector<std::string> Errors;
  // Messages passed to the exception handler land in Errors, where a test can count them and
  // compare their text.
  TScopedRegistration<TExceptionHandler> Handler{
      RegisterExceptionHandler, [this](std::string_view Message) { Errors.emplace_back(Message); }};
  TRecordedQuestions Questions;
  // Questions put through the UI services get the answer preset in Questions.Answer, and their
  // text is kept in Questions.Asked, so no box waits for a user.
  TScopedRegistration<TUiServices*> QuestionsGuard{SetUiServices, &Questions};
};

// The count decides what is shown: 0 hides zones and GPS and leaves the correction editable, 1
// shows the zones and the GPS box, and 3 adds the port list. Where zones are listed the correction
// is disabled, as the chosen zone sets it.
TEST_F(DeviceSettingsDialogs, TimeSettingsFollowTheProductsGPSChoices) {
  struct Case {
    int Choices;
    bool Zones, EnableGPS, GPSPort, CorrectionEnabled;
    int Height;
  };
  for (const Case& c :
       {Case{0, false, false, false, true, 220}, Case{1, true, true, false, false, 274},
        Case{3, true, true, true, false, 274}}) {
    // The record says GPS is on in each pass, so an unticked box with 0 choices shows that the
    // product's lack of GPS outweighs the stored value.
    General().EnableGPS = 1;
    TFormGeneralSettings* form = ShownTime(c.Choices);
    EXPECT_EQ(SettingsControl<QComboBox>(form, "ComboBox_TZList")->isVisible(), c.Zones)
        << c.Choices;
    auto* enable = SettingsControl<QCheckBox>(form, "CheckBoxEnableGPS");
    EXPECT_EQ(enable->isVisible(), c.EnableGPS) << c.Choices;
    EXPECT_EQ(enable->isChecked(), c.EnableGPS) << c.Choices;
    EXPECT_EQ(SettingsControl<QComboBox>(form, "comboGPSPort")->isVisible(), c.GPSPort)
        << c.Choices;
    EXPECT_EQ(SettingsControl<QComboBox>(form, "ComboBox_TZCorr")->isEnabled(),
              c.CorrectionEnabled);
    // The listed height is a lower bound. With a larger font the layout may need more, for example
    // 290 instead of 274, and then the larger number is expected.
    EXPECT_EQ(form->height(), std::max(c.Height, form->minimumSizeHint().height())) << c.Choices;
    form->reject();
  }
  // The last pass ran with 3 choices, so the port list is complete here. The item data holds the
  // number to store, which for the third entry is 2.
  auto* ports = SettingsControl<QComboBox>(Dialogs.GetFormGeneralSettings(), "comboGPSPort");
  ASSERT_EQ(ports->count(), 3);
  EXPECT_EQ(ports->itemText(1), "3-RS232");
  EXPECT_EQ(ports->itemData(2).toInt(), 2);
}

// A zone's standard offset in whole hours selects the correction; anything else "0".
TEST_F(DeviceSettingsDialogs, ChoosingAZoneSetsCorrectionAndDaylight) {
  // In these entries the text before ## is the name by which the list box and FindRule find the
  // zone.
  TTimeZoneList& zones = Doc.Setup->GetTimeZones();
  zones.AddItem("Auckland##NZST+12");
  zones.AddItem("Kolkata##IST+5:30");
  zones.AddItem("Far##FAR+13");
  // The second abbreviation and the two change dates make this a zone with daylight saving, the
  // one case below that ticks the box.
  zones.AddItem("Azores##AZOT-1AZOST+1,M3.5.0/00:00:00,M10.5.0/01:00:00");
  TFormGeneralSettings* form = ShownTime(1);
  auto* correction = SettingsControl<QComboBox>(form, "ComboBox_TZCorr");
  auto* daylight = SettingsControl<QCheckBox>(form, "CheckBoxDaylightSavings");
  struct Case {
    const char* Zone;
    const char* Shown;
    bool Daylight;
  };
  // +12 is in the correction list and gives "12". +5:30 is no whole hour and +13 has no entry, so
  // both give "0". Azores takes its standard offset -1, not the summer one of +1.
  for (const Case& c : {Case{"Auckland", "12", false}, Case{"Kolkata", "0", false},
                        Case{"Far", "0", false}, Case{"Azores", "-1", true}}) {
    ChooseZone(form, c.Zone);
    EXPECT_EQ(correction->currentText(), c.Shown) << c.Zone;
    EXPECT_EQ(daylight->isChecked(), c.Daylight) << c.Zone;
    // The tooltip carries the rule of the chosen zone, so it has to change with each choice.
    EXPECT_EQ(SettingsControl<QComboBox>(form, "ComboBox_TZList")->toolTip().toStdString(),
              zones.FindRule(c.Zone));
  }
  form->reject();
}

// Follows one choice through to all the places OK writes to: the general settings, the local zone
// of the list and the text of the device's time zone file.
TEST_F(DeviceSettingsDialogs, OKStoresAndWritesTheChosenZonesDeviceRule) {
  TTimeZoneList& zones = Doc.Setup->GetTimeZones();
  zones.AddItem("Auckland##NZST+12");
  // The setup hands out a more general type, and the time zone file is reached through TLinuxConf,
  // hence the cast and the check for null.
  auto* linux = dynamic_cast<TLinuxConf*>(Doc.Setup->GetLinuxConf());
  ASSERT_NE(linux, nullptr);
  // Kept for comparison below: if OK wrote the first zone instead of the chosen one, the two rules
  // would be equal.
  const std::string firstRule = zones.GetZone(0)->GetDeviceRule();
  // Off before the form opens, so the 1 found after OK can only come from ticking the box.
  General().EnableGPS = 0;
  TFormGeneralSettings* form = ShownTime(3);
  ChooseZone(form, "Auckland");
  SettingsControl<QSpinBox>(form, "UpDown1")->setValue(45);
  SettingsControl<QCheckBox>(form, "CheckBoxEnableGPS")->setChecked(true);
  SettingsControl<QComboBox>(form, "comboGPSPort")->setCurrentIndex(2);
  SettingsControl<QPushButton>(form, "Button_OK")->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(General().DevInitTimeout, 45);
  EXPECT_EQ(General().TimeZoneCorr, 12);
  // The record holds the opposite of the check box: Auckland has no daylight saving, the box is
  // unticked, and "not in use" becomes 1.
  EXPECT_EQ(General().DaySavNotInUse, 1);
  EXPECT_EQ(General().EnableGPS, 1);
  EXPECT_EQ(General().GetGPSPort(), 2);
  ASSERT_NE(zones.GetLocalZone(), nullptr);
  EXPECT_EQ(zones.GetLocalZone()->GetDescription(), "Auckland");
  const std::string rule = zones.FindZone("Auckland")->GetDeviceRule();
  EXPECT_NE(rule, firstRule);
  EXPECT_NE(linux->GetTZFile()->GetText().find(rule), std::string::npos);
  // The view of the Linux files is refreshed once for the whole OK, not once for each changed
  // value.
  EXPECT_EQ(Doc.LinuxViewRefreshes, 1);
  EXPECT_TRUE(Doc.Setup->IsModified());
}

// A negative correction is stored as its byte and shown again as the same hours.
TEST_F(DeviceSettingsDialogs, NegativeCorrectionRoundTrips) {
  // As an unsigned byte -5 is 251. The form has to read it as signed, or it would look for a
  // correction of 251 hours.
  General().TimeZoneCorr = static_cast<uint8_t>(-5);
  TFormGeneralSettings* form = ShownTime(0);
  EXPECT_EQ(SettingsControl<QComboBox>(form, "ComboBox_TZCorr")->currentText(), "-5");
  SettingsControl<QComboBox>(form, "ComboBox_TZCorr")->setCurrentText(QStringLiteral("-12"));
  SettingsControl<QPushButton>(form, "Button_OK")->click();
  // -12 is stored as 244, and the cast back to a signed byte gives -12 again.
  EXPECT_EQ(static_cast<int8_t>(General().TimeZoneCorr), -12);
}

// Without a correction nothing is stored and the dialog stays open.
TEST_F(DeviceSettingsDialogs, TimeSettingsWithoutCorrectionStoreNothing) {
  // The stored 20 and the typed 99 differ on purpose: if OK stored the timeout before it found the
  // missing correction, 99 would show up here.
  General().DevInitTimeout = 20;
  TFormGeneralSettings* form = ShownTime(0);
  SettingsControl<QSpinBox>(form, "UpDown1")->setValue(99);
  // With no entry selected the current text is empty, which is the '' quoted in the error message.
  SettingsControl<QComboBox>(form, "ComboBox_TZCorr")->setCurrentIndex(-1);
  SettingsControl<QPushButton>(form, "Button_OK")->click();
  ASSERT_EQ(Errors.size(), 1U);
  EXPECT_EQ(Errors[0], "'' is not a valid integer value");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(General().DevInitTimeout, 20);
  EXPECT_EQ(Doc.LinuxViewRefreshes, 0);
  EXPECT_FALSE(Doc.Setup->IsModified());
  form->reject();
}

// Two separate guards are tested: the number fields cut a value that is too large down to their
// maximum, and the validators decide which characters can be typed at all.
TEST_F(DeviceSettingsDialogs, ModemEditsClampAndTakeOnlyTheirCharacters) {
  TFormModemSettings* form = Dialogs.GetFormModemSettings();
  form->show();
  struct Case {
    const char* Edit;
    const char* Typed;
    const char* Shown;
  };
  // The pairs sit on both sides of each limit: 255 stays while 256 and 300 become 255, and 65535
  // stays while 65536 and 70000 become 65535.
  for (const Case& c :
       {Case{"LabeledEditConnTimeout", "300", "255"}, Case{"LabeledEditConnTimeout", "255", "255"},
        Case{"LabeledEditMinCallLen", "256", "255"},
        Case{"LabeledEditMaxConnDur", "70000", "65535"}, Case{"LabeledEditDevId", "65536", "65535"},
        Case{"LabeledEditDevId", "65535", "65535"}}) {
    auto* edit = SettingsControl<QLineEdit>(form, c.Edit);
    // QLineEdit does not run its validator on setText, so the cut comes from the form's own
    // reaction to the changed text.
    edit->setText(QString::fromLatin1(c.Typed));
    EXPECT_EQ(edit->text(), c.Shown) << c.Edit << " " << c.Typed;
  }
  // The same "+12" is refused by the device ID and accepted by a phone number, where a leading
  // plus is allowed.
  int position = 0;
  QString text = QStringLiteral("+12");
  EXPECT_EQ(
      SettingsControl<QLineEdit>(form, "LabeledEditDevId")->validator()->validate(text, position),
      QValidator::Invalid);
  EXPECT_EQ(SettingsControl<QLineEdit>(form, "LabeledEditCallOutNr1")
                ->validator()
                ->validate(text, position),
            QValidator::Acceptable);
  text = QStringLiteral("12a");
  EXPECT_EQ(SettingsControl<QLineEdit>(form, "LabeledEditCallInNr2")
                ->validator()
                ->validate(text, position),
            QValidator::Invalid);
  form->reject();
}

// Unticking the number check disables the incoming numbers, but OK still stores what they contain,
// so a number is not lost while checking is off.
TEST_F(DeviceSettingsDialogs, ModemOKStoresEveryValueAlsoDisabledInNumbers) {
  TModemSettingsData& modem = Doc.Setup->ModemSettings();
  // Set before the form opens, so that the field starts enabled and the change to disabled can be
  // seen.
  modem.SetEnNrChk(true);
  modem.SetInNr2("5550001");
  TFormModemSettings* form = Dialogs.GetFormModemSettings();
  form->show();
  EXPECT_TRUE(SettingsControl<QLineEdit>(form, "LabeledEditCallInNr2")->isEnabled());
  EXPECT_EQ(SettingsControl<QLineEdit>(form, "LabeledEditCallInNr2")->text(), "5550001");
  SettingsControl<QCheckBox>(form, "CheckBoxNRCheckingEnabled")->setChecked(false);
  EXPECT_FALSE(SettingsControl<QLineEdit>(form, "LabeledEditCallInNr2")->isEnabled());
  SettingsControl<QLineEdit>(form, "LabeledEditCallInNr2")->setText(QStringLiteral("+3725550002"));
  SettingsControl<QLineEdit>(form, "LabeledEditConnTimeout")->setText(QStringLiteral("30"));
  SettingsControl<QLineEdit>(form, "LabeledEditMaxConnDur")->setText(QStringLiteral("600"));
  SettingsControl<QLineEdit>(form, "LabeledEditDevId")->setText(QStringLiteral("4242"));
  SettingsControl<QLineEdit>(form, "LabeledEditMinCallLen")->setText(QStringLiteral("5"));
  SettingsControl<QLineEdit>(form, "LabeledEditCallOutNr3")->setText(QStringLiteral("112"));
  SettingsControl<QPushButton>(form, "ButtonOK")->click();
  EXPECT_TRUE(Doc.Messages.empty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(modem.GetEnNrChk());
  EXPECT_EQ(modem.GetInNr2(), "+3725550002");
  // The connecting timeout field is kept in the record under the name DCDTimeOut.
  EXPECT_EQ(modem.GetDCDTimeOut(), 30);
  EXPECT_EQ(modem.GetMaxConnDur(), 600);
  EXPECT_EQ(modem.GetDevId(), 4242);
  EXPECT_EQ(modem.GetMinCallLen(), 5);
  EXPECT_EQ(modem.GetNrToCall3(), "112");
  EXPECT_TRUE(Doc.Setup->IsModified());
}

// A value the record cannot take is named with its reason, the phone numbers under the message
// of their own; No leaves the record as it was and the dialog open, Yes stores the rest.
TEST_F(DeviceSettingsDialogs, ModemOKWithABadValueNamesItAndKeepsIt) {
  // Named is a part of the question that has to appear in it, and Phone tells whether the heading
  // for phone numbers is expected as well. The ends of the messages show what is kept: the stored
  // value, or "no" number where none is stored.
  struct Case {
    const char* Edit;
    const char* Text;
    const char* Named;
    bool Phone;
  };
  // clang-format off
  const Case cases[] = {
      {"LabeledEditConnTimeout", "", "Modem settings: connection connecting timeout \"\" is no whole number in 0..255; the configuration keeps 7", false},
      {"LabeledEditDevId",       "", "Modem settings: unique device ID \"\" is no whole number in 0..65535", false},
      {"LabeledEditCallOutNr2", "+", "Phone number(s) are erroneus: number to call 2 \"+\" is no phone number (digits, a leading + allowed); the configuration keeps no number to call 2", true},
      {"LabeledEditCallInNr3", "1+2", "Phone number(s) are erroneus: incoming number 3 \"1+2\" is no phone number", true},
      // Fourteen digits fit the field, but not the record: the digits before the last nine make
      // 99999.
      {"LabeledEditCallOutNr1", "99999999999999", "Phone number(s) are erroneus: number to call 1 \"99999999999999\" does not fit the modem settings: at most 15 digits, and those before the last nine make at most 9999; the configuration keeps 123", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Edit);
    TModemSettingsData& modem = Doc.Setup->ModemSettings();
    // Assigns into the same record instead of making another, so each case starts from known
    // values: 7, 3 and "123" are what the bad fields must fall back to.
    modem = TModemSettingsData{};
    modem.SetDCDTimeOut(7);
    modem.SetDevId(3);
    modem.SetNrToCall1("123");
    modem.SetEnNrChk(true);
    Doc.Setup->ClearModified();
    // A copy of the raw words, so that after No the whole record is compared and not just the
    // field under test.
    const auto before = modem.Words;
    TFormModemSettings* form = Dialogs.GetFormModemSettings();
    form->show();
    auto* edit = SettingsControl<QLineEdit>(form, c.Edit);
    // Another field changes too.
    SettingsControl<QLineEdit>(form, "LabeledEditMaxConnDur")->setText(QStringLiteral("99"));
    edit->setText(QString::fromLatin1(c.Text));
    // The tag marks the field at once, before OK is clicked: -1 for a text that cannot be stored,
    // 1 for one that can.
    EXPECT_EQ(GetTag(edit), -1);
    // Asked grows over the cases, so it is emptied to make Asked[0] this case's question. The
    // answer has to be set before the click, because the question is asked and answered within it.
    Questions.Asked.clear();
    Questions.Answer = mb::IDNO;
    SettingsControl<QPushButton>(form, "ButtonOK")->click();
    ASSERT_EQ(Questions.Asked.size(), 1U);
    const std::string& question = Questions.Asked[0];
    EXPECT_NE(question.find(c.Named), std::string::npos) << question;
    EXPECT_EQ(question.find(kPhoneNumbersErrorMsg) != std::string::npos, c.Phone) << question;
    EXPECT_TRUE(Doc.Messages.empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(edit->text().toStdString(), c.Text);
    EXPECT_EQ(modem.Words, before);
    EXPECT_FALSE(Doc.Setup->IsModified());

    // The form is still open with the same texts, so this second click asks again and now gets
    // Yes.
    Questions.Answer = mb::IDYES;
    SettingsControl<QPushButton>(form, "ButtonOK")->click();
    EXPECT_FALSE(form->isVisible());
    // The good field is stored although another one was bad, while the bad ones keep what the
    // record had: 7, 3, "123", or an empty number.
    EXPECT_EQ(modem.GetMaxConnDur(), 99);
    EXPECT_EQ(modem.GetDCDTimeOut(), 7);
    EXPECT_EQ(modem.GetDevId(), 3);
    EXPECT_EQ(modem.GetNrToCall1(), "123");
    EXPECT_EQ(modem.GetNrToCall2(), "");
    EXPECT_EQ(modem.GetInNr3(), "");
    EXPECT_TRUE(Doc.Setup->IsModified());
  }
}

TEST_F(DeviceSettingsDialogs, IntervalGroupsLoadAndStore) {
  General().AnalogGroup1 = 2;
  General().AnalogGroup2 = 4;
  General().AnalogGroup3 = 8;
  TIntervalGroupsForm* form = Dialogs.GetIntervalGroupsForm();
  // Asking again gives the same form, so a caller need not keep the pointer.
  EXPECT_EQ(form, Dialogs.GetIntervalGroupsForm());
  form->show();
  EXPECT_EQ(SettingsControl<QSpinBox>(form, "UpDown2")->value(), 4);
  EXPECT_EQ(SettingsControl<QSpinBox>(form, "UpDown3")->maximum(), 32767);
  // The two ends of the range, 32767 and 0, are stored as they are, and the untouched second group
  // keeps its 4.
  SettingsControl<QSpinBox>(form, "UpDown1")->setValue(32767);
  SettingsControl<QSpinBox>(form, "UpDown3")->setValue(0);
  SettingsControl<QPushButton>(form, "Button_OK")->click();
  EXPECT_EQ(General().AnalogGroup1, 32767);
  EXPECT_EQ(General().AnalogGroup2, 4);
  EXPECT_EQ(General().AnalogGroup3, 0);
  EXPECT_TRUE(Doc.Setup->IsModified());
}

// A value read beyond the boxes' range shows as read, unmarked, and an OK that left it keeps it;
// the window is wide enough for its whole caption.
TEST_F(DeviceSettingsDialogs, IntervalGroupsKeepAValueReadBeyondTheRangeAndShowTheWholeCaption) {
  // 40000 fits the record but not the box, whose maximum is 32767. A plain spin box would pull it
  // down to 32767, and an OK with no edits would then change the configuration.
  General().AnalogGroup2 = 40000;
  TIntervalGroupsForm* form = Dialogs.GetIntervalGroupsForm();
  form->show();
  auto* group2 = SettingsControl<QSpinBox>(form, "UpDown2");
  // The text is compared, not value(), as the text is what shows the number that was read.
  EXPECT_EQ(group2->text(), "40000");
  EXPECT_EQ(GetTag(group2), 1);
  EXPECT_GE(form->width(), CaptionWidth(*form));
  SettingsControl<QPushButton>(form, "Button_OK")->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(General().AnalogGroup2, 40000);
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// The shared number box keeps a text out of its range through each event on which Qt's own puts
// the last number in range back: leaving it, Enter, its window losing the focus to a question,
// its window hidden and shown again; typed key by key or pasted.
TEST(TypedSpinBox, KeepsWhatWasTypedThroughWhatWouldRewriteIt) {
  QDialog window;
  auto* box = new TTypedSpinBox(&window);
  box->setRange(0, 32767);
  // A second field that can take the focus, so that Tab has somewhere to go.
  auto* next = new QLineEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(box);
  layout->addWidget(next);
  window.show();
  struct Case {
    const char* Name;
    // The event under test. It runs after the typing, while the text is still unfinished in the
    // box.
    std::function<void()> Act;
  };
  const Case cases[] = {
      {"Tab",
       [box] {
         QTest::keyClick(box, Qt::Key_Tab);
         // The focus loss is also sent directly, so the box gets it even where the platform has
         // not made the window active.
         QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
         QApplication::sendEvent(box, &out);
       }},
      {"Enter", [box] { QTest::keyClick(box, Qt::Key_Return); }},
      {"the window inactive",
       [box] {
         // Only the event is sent and the window itself stays as it is. This stands for a question
         // box taking over the focus.
         QEvent change(QEvent::ActivationChange);
         QApplication::sendEvent(box, &change);
       }},
      {"hidden and shown again",
       [&window] {
         window.hide();
         window.show();
       }},
  };
  for (const Case& c : cases) {
    // One text above the range, one below it and one that is no number.
    for (const char* typed : {"99999", "-5", "1x"}) {
      SCOPED_TRACE(std::string(c.Name) + " " + typed);
      // Gives the box a valid number to fall back to, so a rewrite would show as 20 or another
      // number in range instead of the typed text.
      box->setValue(20);
      box->setFocus();
      // Selects the old text so that typing replaces it. Otherwise "99999" would be added to the
      // 20.
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(box, QString::fromLatin1(typed));
      c.Act();
      EXPECT_EQ(box->Typed().toStdString(), typed);
      EXPECT_EQ(GetTag(box), -1);
      EXPECT_FALSE(box->TypedInRange());
    }
  }
  // Pasting brings in the whole text at once, without the valid numbers in between that typing
  // passes through (4, 40, 400, 4000).
  QApplication::clipboard()->setText(QStringLiteral("40000"));
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box->Typed(), "40000");
  // A number in range is taken, and marked so.
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, QStringLiteral("300"));
  EXPECT_EQ(box->value(), 300);
  EXPECT_EQ(GetTag(box), 1);
}

}  // namespace
}  // namespace qor::test
