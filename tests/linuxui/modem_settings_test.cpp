/*
 * Checks the modem settings dialog from the typed value to the generated file. The fixture
 * prepares two SIMs, Run shows the dialog modally and enters a lambda that edits widgets and
 * clicks OK or cancels, and the assertions after Run compare the model, the general settings and
 * the chat and conf files. Where OK asks about refused values, a TModalAnswer has to be armed
 * before the click, because the click does not return until the question is answered. The last
 * test reaches the modem and VPN dialogs through the editor's menu instead.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "editor/form/editor_form.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "foundation/text_utils.h"
#include "kxp_fixture.h"
#include "linuxui/modem_settings.h"
#include "linuxui/secret_edit.h"
#include "linuxui/vpn_client.h"
#include "model/general_settings.h"
#include "test_access.h"

namespace qor::test {
namespace {

// Starts each test from a modem that is switched on, with status address 300 and two unlike SIMs:
// the first has a PIN, an operator and mode 22, the second has no PIN, no operator and mode 12.
// Tests that change the model directly do so before Run, and regenerate the files when they look
// at those afterwards.
class ModemSettingsTest : public KXPDialogTest {
 protected:
  ModemSettingsTest() {
    // The first four values are APN, PIN, network mode and operator code, as the assertions below
    // read them back.
    Linux->SIMSettings[0] = {"internet.one", "4711", 22, "26201", false};
    Linux->SIMSettings[1] = {"m2m.two", "", 12, "", false};
    Config.GetGeneralConf().GPRSInUse = 1;
    Config.GetGeneralConf().GPRSStatusAddress = 300;
    // Assigning the fields writes no file, so the files are generated here to match the model
    // before a test takes its first snapshot.
    Linux->GenerateModemFiles();
  }

  // Shows the dialog modally and runs Action inside it.
  int Run(std::function<void(TFrame_Modem_settings2&)> Action) {
    // Armed before exec(), which blocks in its own event loop until the dialog closes; the poll
    // fires inside that loop. Action therefore has to close the dialog, by an accepted OK or by
    // reject(), or exec() does not return. The result is exec()'s code, for example
    // QDialog::Rejected after a cancel.
    WhenModal([this, Action](QWidget*) {
      Action(*TModemSettingsTestAccess::Frame_Modem_settings(Dialog));
    });
    return Dialog.exec();
  }
  // Presses the real button, so validation and the question about refused values run too. The
  // dialog may still be open afterwards, when that question was answered No.
  void ClickOK() { Dialog.Buttons()->button(QDialogButtonBox::Ok)->click(); }

  // Compares whole lines, leading blanks included, and looks in one given file. Inside these tests
  // it hides the fixture's free function of the same name, which strips leading blanks and
  // searches the start scripts.
  static bool HasLine(const TLinuxConfFile& File, const std::string& Line) {
    for (const std::string& line : File.Lines()) {
      if (line == Line) return true;
    }
    return false;
  }
  // Dereferences without a check, so Which must name a root file the configuration has.
  const TLinuxConfFile& Root(TLinuxConf::TRootFile Which) { return *Linux->GetRootFile(Which); }

  // Constructed before the fixture's constructor body fills the model, and tests change the model
  // later still. The expected texts appear all the same, so the dialog has to load its values when
  // it is shown, not when it is made.
  TForm_KXP_Modem_Settings Dialog;
};

TEST_F(ModemSettingsTest, TheOperatorTableIsCodeAndQuotedName) {
  const std::vector<TOperatorLine>& table = OperatorTable();
  ASSERT_GT(table.size(), 100u);
  EXPECT_EQ(table[0].Text, "auto");
  EXPECT_EQ(table[0].Code, "");
  for (size_t i = 1; i < table.size(); ++i) {
    const std::vector<std::string> fields = SplitCommaLine(table[i].Text);
    ASSERT_EQ(fields.size(), 3u) << table[i].Text;
    EXPECT_EQ(fields[0], "");
    EXPECT_EQ(fields[1].size(), 5u) << table[i].Text;
    EXPECT_TRUE(IsDigits(fields[1])) << table[i].Text;
    EXPECT_FALSE(fields[2].empty()) << table[i].Text;
    // Splitting takes the quotes away, so only the raw text can show that the name was quoted.
    EXPECT_NE(table[i].Text.find(",\"" + fields[2] + "\""), std::string::npos) << table[i].Text;
    EXPECT_EQ(table[i].Code, fields[1]);
  }
  // A quoted field keeps its commas; a doubled quote is one.
  EXPECT_EQ(SplitCommaLine(",1,\"a, \"\"b\"\"\""), (std::vector<std::string>{"", "1", "a, \"b\""}));
}

TEST_F(ModemSettingsTest, ShowsTheModelAndOKWritesItBack) {
  // Taken from the table instead of written out, so the test does not depend on which operator
  // comes first. SIM2 then has to show index 1, as index 0 is "auto".
  const std::string firstCode = OperatorTable()[1].Code;
  Linux->SIMSettings[1].Operator = firstCode;
  Run([&](TFrame_Modem_settings2& Modem) {
    EXPECT_TRUE(TModemSettingsTestAccess::CheckBox_GPRSModem_enable(Modem)->isChecked());
    EXPECT_EQ(TModemSettingsTestAccess::Edit_GPRSModem_UpAddr(Modem)->text(), "300");
    TFrame_SIM_Modem_Settings& sim1 = *TModemSettingsTestAccess::Frame_SIM1(Modem);
    EXPECT_EQ(sim1.title(), "SIM1");
    EXPECT_EQ(TModemSettingsTestAccess::Frame_SIM2(Modem)->title(), "SIM2");
    EXPECT_EQ(TModemSettingsTestAccess::Edit_SIM_APN(sim1)->text(), "internet.one");
    // The stored mode 22 is one of three on offer; picking index 2 further down is saved as 25.
    // The model holds the mode number, not the list index.
    EXPECT_EQ(TModemSettingsTestAccess::ComboBox_Network(sim1)->currentText(), "Fixed to UTRAN");
    EXPECT_EQ(TModemSettingsTestAccess::ComboBox_Network(sim1)->count(), 3);
    EXPECT_EQ(TModemSettingsTestAccess::ComboBox_Operator(sim1)->maxVisibleItems(), 16);
    // isHidden() asks for the widget's own hidden state, so a parent that is not visible could not
    // make this pass.
    EXPECT_TRUE(TModemSettingsTestAccess::CheckBox_QoS(sim1)->isHidden());
    // The table check allows the code to be quoted or bare, since splitting removes quotes, so
    // either spelling is taken here.
    EXPECT_TRUE(
        TModemSettingsTestAccess::ComboBox_Operator(sim1)->currentText().contains("\"26201\"") ||
        TModemSettingsTestAccess::ComboBox_Operator(sim1)->currentText().startsWith(",26201,"));
    // The first table line, by its code.
    EXPECT_EQ(
        TModemSettingsTestAccess::ComboBox_Operator(*TModemSettingsTestAccess::Frame_SIM2(Modem))
            ->currentIndex(),
        1);
    // The surrounding blanks are there on purpose: the model and the conf file must get
    // "web.provider" without them.
    TModemSettingsTestAccess::Edit_SIM_APN(sim1)->setText("  web.provider ");
    TModemSettingsTestAccess::Edit_SIM_PIN(sim1)->setText("1234");
    TModemSettingsTestAccess::ComboBox_Network(sim1)->setCurrentIndex(2);
    TModemSettingsTestAccess::ComboBox_Operator(sim1)->setCurrentIndex(0);
    // The highest address the dialog takes; its range is -1..16777215.
    TModemSettingsTestAccess::Edit_GPRSModem_UpAddr(Modem)->setText("16777215");
    ClickOK();
  });
  const TLinuxConf_ChatFile& sim1 = Linux->SIMSettings[0];
  EXPECT_EQ(sim1.APN, "web.provider");
  EXPECT_EQ(sim1.PIN, "1234");
  EXPECT_EQ(sim1.NetworkMode, 25);
  EXPECT_EQ(sim1.Operator, "");
  EXPECT_EQ(Linux->SIMSettings[1].Operator, firstCode);
  EXPECT_EQ(Config.GetGeneralConf().GPRSStatusAddress, 16777215);
  EXPECT_TRUE(Config.IsModified());
  // SIM1 has two chat scripts and both must follow the model: the typed PIN turns into
  // at+cpin=1234, and the empty operator that index 0 stands for turns into at+cops=0.
  for (auto which : {TLinuxConf::rfSim1Chat, TLinuxConf::rfVMX53Sim1Chat}) {
    EXPECT_TRUE(HasLine(Root(which), "\"\" at+cpin=1234")) << Root(which).GetText();
    EXPECT_TRUE(HasLine(Root(which), "\"\" at+cops=0"));
  }
  EXPECT_TRUE(HasLine(Root(TLinuxConf::rfSim1Conf), "APN=web.provider"));
  ExpectShellParses(*Linux->GetFirewallScript());
}

// Shown as "auto"; an OK that changed nothing keeps it, one that changed something saves "auto".
TEST_F(ModemSettingsTest, AnOperatorNotInTheTableShowsAutoAndSavesEmpty) {
  Linux->SIMSettings[0].Operator = "99999";
  // Both passes share one model, and their order matters: the unedited OK has to leave 99999 in
  // place for the second pass to start from. In the second pass the changed PIN causes a save, and
  // the operator then comes from the list, where index 0 means empty.
  for (bool edit : {false, true}) {
    Run([&](TFrame_Modem_settings2& Modem) {
      TFrame_SIM_Modem_Settings& sim = *TModemSettingsTestAccess::Frame_SIM1(Modem);
      EXPECT_EQ(TModemSettingsTestAccess::ComboBox_Operator(sim)->currentIndex(), 0);
      if (edit) TModemSettingsTestAccess::Edit_SIM_PIN(sim)->setText("1234");
      ClickOK();
    });
    EXPECT_EQ(Linux->SIMSettings[0].Operator, edit ? "" : "99999");
  }
}

TEST_F(ModemSettingsTest, SwitchedOffOnlyTheAPNsAreEmptied) {
  Run([&](TFrame_Modem_settings2& Modem) {
    // The fixture has the modem switched on, so the first click switches it off, the second on
    // again and the third off.
    TModemSettingsTestAccess::CheckBox_GPRSModem_enable(Modem)->click();
    // While the modem is off the address reads -1, and the same number is what OK stores below.
    EXPECT_EQ(TModemSettingsTestAccess::Edit_GPRSModem_UpAddr(Modem)->text(), "-1");
    EXPECT_FALSE(TModemSettingsTestAccess::Edit_GPRSModem_UpAddr(Modem)->isEnabled());
    EXPECT_FALSE(
        TModemSettingsTestAccess::Edit_SIM_APN(*TModemSettingsTestAccess::Frame_SIM1(Modem))
            ->isEnabled());
    EXPECT_FALSE(
        TModemSettingsTestAccess::ComboBox_Operator(*TModemSettingsTestAccess::Frame_SIM2(Modem))
            ->isEnabled());
    // Typed while on, not saved while off.
    TModemSettingsTestAccess::CheckBox_GPRSModem_enable(Modem)->click();
    // Switching on again offers 0, not the 300 that was there before: the old address is not
    // remembered across the two clicks.
    EXPECT_EQ(TModemSettingsTestAccess::Edit_GPRSModem_UpAddr(Modem)->text(), "0");
    TModemSettingsTestAccess::Edit_SIM_PIN(*TModemSettingsTestAccess::Frame_SIM1(Modem))
        ->setText("9999");
    TModemSettingsTestAccess::CheckBox_GPRSModem_enable(Modem)->click();
    ClickOK();
  });
  EXPECT_EQ(Config.GetGeneralConf().GPRSInUse, 0);
  EXPECT_EQ(Config.GetGeneralConf().GPRSStatusAddress, -1);
  const TLinuxConf_ChatFile& sim1 = Linux->SIMSettings[0];
  // Only the APN goes. PIN, mode and operator keep the model's values, and the 9999 typed in
  // between is dropped although it is a valid PIN.
  EXPECT_EQ(sim1.APN, "");
  EXPECT_EQ(sim1.PIN, "4711");
  EXPECT_EQ(sim1.NetworkMode, 22);
  EXPECT_EQ(sim1.Operator, "26201");
  EXPECT_EQ(Linux->SIMSettings[1].APN, "");
  // Without an APN a SIM's chat script and conf file have no lines, which is how the switched-off
  // modem shows in the files.
  EXPECT_TRUE(Root(TLinuxConf::rfSim1Chat).Lines().empty());
  EXPECT_TRUE(Root(TLinuxConf::rfSim2Conf).Lines().empty());
  ExpectShellParses(*Linux->GetFirewallScript());
}

TEST_F(ModemSettingsTest, AModeTheListLacksSurvivesOK) {
  Linux->SIMSettings[0].NetworkMode = 99;
  Run([&](TFrame_Modem_settings2& Modem) {
    // No entry stands for 99, so the box has no selection at all. OK must not turn that -1 into a
    // mode, or opening and confirming the dialog would alter the SIM.
    EXPECT_EQ(
        TModemSettingsTestAccess::ComboBox_Network(*TModemSettingsTestAccess::Frame_SIM1(Modem))
            ->currentIndex(),
        -1);
    ClickOK();
  });
  EXPECT_EQ(Linux->SIMSettings[0].NetworkMode, 99);
}

TEST_F(ModemSettingsTest, ABlankAPNIsMarkedAndATypedOneKeepsTheSIMAndItsFiles) {
  // Blank as read: marked, but nothing was typed, so nothing to ask.
  Linux->SIMSettings[0].APN.clear();
  Linux->GenerateModemFiles();
  TModalAnswer asked;
  // Armed although no question is expected: if one came up it would be answered instead of
  // blocking the test, and Seen would give it away.
  asked.Arm(QMessageBox::Yes);
  Run([&](TFrame_Modem_settings2& Modem) {
    // The tag carries the verdict on the text: -1 for a refused one, 1 for an accepted one.
    EXPECT_EQ(GetTag(TModemSettingsTestAccess::Edit_SIM_APN(
                  *TModemSettingsTestAccess::Frame_SIM1(Modem))),
              -1);
    ClickOK();
  });
  EXPECT_FALSE(asked.Seen) << asked.Text.toStdString();
  EXPECT_EQ(Linux->SIMSettings[0].APN, "");

  // Blanked by the user: refused like any bad value; the SIM keeps its APN and every file.
  const std::map<std::string, std::string> before = Files();
  TModalAnswer yes;
  Run([&](TFrame_Modem_settings2& Modem) {
    QLineEdit* apn =
        TModemSettingsTestAccess::Edit_SIM_APN(*TModemSettingsTestAccess::Frame_SIM2(Modem));
    // Blanks alone count as empty, a usable text lifts the mark, and emptying the field sets it
    // again. OK goes by the last state, so the "m2m" in between must leave no trace and the
    // message names an empty APN.
    apn->setText("   ");
    EXPECT_EQ(GetTag(apn), -1);
    apn->setText("m2m");
    EXPECT_EQ(GetTag(apn), 1);
    apn->setText("");
    yes.Arm(QMessageBox::Yes);
    ClickOK();
  });
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "SIM2: APN \"\" is empty; the SIM keeps m2m.two\n"
            "Save the other changes?");
  // Yes saves the other changes, and there are none here, so the model and the complete set of
  // files stay as they were.
  EXPECT_EQ(Linux->SIMSettings[1].APN, "m2m.two");
  EXPECT_EQ(Files(), before);
  for (auto which : {TLinuxConf::rfSim2Chat, TLinuxConf::rfVMX53Sim2Chat, TLinuxConf::rfSim2Conf})
    EXPECT_FALSE(Root(which).Lines().empty()) << which;
}

// A refused APN, PIN or address is marked and named (a PIN never shown); answered No the dialog
// stays open, answered Yes every other value is saved and the SIM keeps its values and files.
TEST_F(ModemSettingsTest, RefusedValuesAreNamedAndKeepWhatWasSaved) {
  // One row of typed values and the lines the question must list for them. Their order is fixed:
  // the modem's address first, then the SIM's APN, then its PIN.
  struct Case {
    const char* APN;
    const char* PIN;
    const char* Address;
    std::vector<std::string> Named;
  };
  const std::string apnWhy = "may hold only letters, digits, \".\", \"-\" and \"_\"";
  // Three ways to fail: 99999999999 is too large even for 32 bits, so a conversion that wrapped
  // around would show, -2 lies just below the range, and "x" is no number.
  const std::string addressWhy = "is no whole number in -1..16777215; the modem keeps 300";
  // clang-format off
  const Case cases[] = {
      {"x\",\"y",      "12a",   "300",
       {"SIM1: APN \"x\",\"y\" " + apnWhy + "; the SIM keeps internet.one",
        "SIM1: PIN may hold only digits; the SIM keeps its PIN"}},
      {"my apn",       "4711",  "300",
       {"SIM1: APN \"my apn\" " + apnWhy + "; the SIM keeps internet.one"}},
      {"internet.one", "1 234", "99999999999",
       {"Modem: status object up address \"99999999999\" " + addressWhy,
        "SIM1: PIN may hold only digits; the SIM keeps its PIN"}},
      {"internet.one", "4711",  "-2",
       {"Modem: status object up address \"-2\" " + addressWhy}},
      {"internet.one", "4711",  "x",
       {"Modem: status object up address \"x\" " + addressWhy}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.APN) + " / " + c.PIN + " / " + c.Address);
    const std::map<std::string, std::string> before = Files();
    TModalAnswer no;
    TModalAnswer yes;
    Run([&](TFrame_Modem_settings2& Modem) {
      TFrame_SIM_Modem_Settings& sim1 = *TModemSettingsTestAccess::Frame_SIM1(Modem);
      TModemSettingsTestAccess::Edit_SIM_APN(sim1)->setText(c.APN);
      TModemSettingsTestAccess::Edit_SIM_PIN(sim1)->setText(c.PIN);
      TModemSettingsTestAccess::Edit_GPRSModem_UpAddr(Modem)->setText(c.Address);
      // Saved with the rest.
      TModemSettingsTestAccess::ComboBox_Network(sim1)->setCurrentIndex(2);
      // One side is made a std::string because comparing two char pointers would compare
      // addresses. In this table the fixture's own values are the only valid ones.
      const bool apnValid = c.APN == std::string("internet.one");
      const bool pinValid = c.PIN == std::string("4711");
      EXPECT_EQ(GetTag(TModemSettingsTestAccess::Edit_SIM_APN(sim1)) == 1, apnValid);
      EXPECT_EQ(GetTag(TModemSettingsTestAccess::Edit_SIM_PIN(sim1)) == 1, pinValid);
      // A refused PIN explains itself in the tooltip, and an accepted one has none.
      EXPECT_EQ(TModemSettingsTestAccess::Edit_SIM_PIN(sim1)->toolTip().isEmpty(), pinValid);
      EXPECT_EQ(GetTag(TModemSettingsTestAccess::Edit_GPRSModem_UpAddr(Modem)) == 1,
                c.Address == std::string("300"));
      // Two rounds on one open dialog. No must leave it visible with the typed text and untouched
      // files, so that the second OK asks again; Yes then closes it and lets exec() return.
      no.Arm(QMessageBox::No);
      ClickOK();
      EXPECT_TRUE(no.Seen);
      EXPECT_TRUE(Dialog.isVisible());
      EXPECT_EQ(Files(), before);
      EXPECT_EQ(TModemSettingsTestAccess::Edit_SIM_APN(sim1)->text(), c.APN);
      yes.Arm(QMessageBox::Yes);
      ClickOK();
    });
    std::string expected = "These values are invalid and are not saved:\n";
    for (const std::string& line : c.Named) expected += line + "\n";
    EXPECT_EQ(no.Text.toStdString(), expected + "Save the other changes?");
    const TLinuxConf_ChatFile& sim1 = Linux->SIMSettings[0];
    EXPECT_EQ(sim1.APN, "internet.one");
    EXPECT_EQ(sim1.PIN, "4711");
    // The list was set to index 2, saved as 25, which proves that Yes stored the valid change next
    // to the refused ones.
    EXPECT_EQ(sim1.NetworkMode, 25);
    EXPECT_EQ(Config.GetGeneralConf().GPRSStatusAddress, 300);
    for (auto which : {TLinuxConf::rfSim1Chat, TLinuxConf::rfVMX53Sim1Chat})
      EXPECT_TRUE(HasLine(Root(which), "\"\" at+cpin=4711")) << Root(which).GetText();
    EXPECT_TRUE(HasLine(Root(TLinuxConf::rfSim1Conf), "APN=internet.one"));
    EXPECT_TRUE(HasLine(Root(TLinuxConf::rfSim1Conf), "PIN=4711"));
    // Mode 25 was saved, so the SIM is set back to the fixture's values and its files are
    // regenerated; otherwise the next case would start from this one's result.
    Linux->SIMSettings[0] = {"internet.one", "4711", 22, "26201", false};
    Linux->GenerateModemFiles();
  }
}

// A SIM read from a device file with a value the chat script cannot take is saved as it was,
// and its files stay empty: OK says so, also with nothing typed.
TEST_F(ModemSettingsTest, ASavedSIMTheChatScriptCannotTakeIsNamed) {
  // The blank is what the rule for APNs forbids. It is put into the model directly, since the
  // dialog would refuse it as typed text.
  Linux->SIMSettings[1].APN = "m2m two";
  Linux->GenerateModemFiles();
  TModalAnswer yes;
  yes.Arm(QMessageBox::Yes);
  Run([&](TFrame_Modem_settings2& Modem) {
    EXPECT_EQ(TModemSettingsTestAccess::Edit_SIM_APN(*TModemSettingsTestAccess::Frame_SIM2(Modem))
                  ->text(),
              "m2m two");
    ClickOK();
  });
  // The wording differs from that for a refused edit: it gives the reason for the stored SIM and
  // says what becomes of its files, as there is no earlier value to keep.
  EXPECT_EQ(yes.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "SIM2: The APN may hold only letters, digits, \".\", \"-\" and \"_\". The SIM's chat "
            "scripts and conf file are left empty.\n"
            "Save the other changes?");
  EXPECT_EQ(Linux->SIMSettings[1].APN, "m2m two");
  EXPECT_TRUE(Root(TLinuxConf::rfSim2Chat).Lines().empty());
}

TEST_F(ModemSettingsTest, CancelAfterEditsLeavesEveryFile) {
  const std::map<std::string, std::string> before = Files();
  const auto sims = Linux->SIMSettings;
  const int result = Run([&](TFrame_Modem_settings2& Modem) {
    TModemSettingsTestAccess::CheckBox_GPRSModem_enable(Modem)->click();
    TModemSettingsTestAccess::Edit_SIM_APN(*TModemSettingsTestAccess::Frame_SIM1(Modem))
        ->setText("other");
    TModemSettingsTestAccess::ComboBox_Operator(*TModemSettingsTestAccess::Frame_SIM2(Modem))
        ->setCurrentIndex(3);
    // Leaves without OK after switching the modem off and changing an APN and an operator. All
    // three live only in the widgets until OK, so neither model nor files may show them.
    Dialog.reject();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Linux->SIMSettings[0].APN, sims[0].APN);
  EXPECT_EQ(Config.GetGeneralConf().GPRSInUse, 1);
  EXPECT_FALSE(Config.IsModified());
}

TEST_F(ModemSettingsTest, ThePINShowsBulletsUntilItIsEdited) {
  // Shown without exec(), so the test itself can move the focus and wait for it.
  Dialog.show();
  TSecretEdit* pin = TModemSettingsTestAccess::Edit_SIM_PIN(*TModemSettingsTestAccess::Frame_SIM1(
      *TModemSettingsTestAccess::Frame_Modem_settings(Dialog)));
  QLineEdit* apn = TModemSettingsTestAccess::Edit_SIM_APN(*TModemSettingsTestAccess::Frame_SIM1(
      *TModemSettingsTestAccess::Frame_Modem_settings(Dialog)));
  EXPECT_EQ(pin->text(), "4711");
  // text() gives the real PIN even while it is masked. The mask character depends on the style, so
  // the test only asks that the display differs.
  EXPECT_NE(pin->displayText(), "4711");
  // A widget gets keyboard focus only in the active window, and it arrives through the event loop,
  // hence the waiting below.
  Dialog.activateWindow();
  pin->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pin->hasFocus(); }));
  EXPECT_EQ(pin->displayText(), "4711");
  // Typing goes on from what is there; copying takes nothing.
  QTest::keyClick(pin, Qt::Key_End);
  QTest::keyClick(pin, Qt::Key_5);
  EXPECT_EQ(pin->text(), "47115");
  // A known text in the clipboard shows whether Copy or Cut wrote to it. Cut must not remove the
  // selection either, so the PIN is still 47115 afterwards.
  QGuiApplication::clipboard()->setText("before");
  pin->selectAll();
  QTest::keySequence(pin, QKeySequence::Copy);
  QTest::keySequence(pin, QKeySequence::Cut);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_EQ(pin->text(), "47115");
  // The PIN is masked again only when the focus leaves it, so another field has to take it.
  apn->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return apn->hasFocus(); }));
  EXPECT_NE(pin->displayText(), "47115");
  Dialog.reject();
}

TEST_F(ModemSettingsTest, TheGetterMakesOneDialog) {
  TScopedRegistration<TDialogGetter> restore(
      [](TDialogGetter Getter) {
        return RegisterLinuxDialogGetter(TLinuxDialog::KXPModem, std::move(Getter));
      },
      nullptr);
  RegisterModemSettingsDialog();
  QDialog* dialog = GetForm_KXP_Modem_Settings();
  ASSERT_NE(dialog, nullptr);
  // Asking again gives the same pointer: the dialog is made once and then reused.
  EXPECT_EQ(dialog, GetForm_KXP_Modem_Settings());
  EXPECT_EQ(dialog->windowTitle(), "Modem Settings");
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// The editor's menu entries, with the getters registered as the program's start-up does.
TEST(LinuxDialogMenuTest, TheModemAndVPNEntriesOpenTheirDialogs) {
  TScopedRegistration<TLinuxUIContext> context(
      &SetLinuxUIContext,
      EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  auto restore = [](TLinuxDialog Which) {
    return [Which](TDialogGetter Getter) {
      return RegisterLinuxDialogGetter(Which, std::move(Getter));
    };
  };
  TScopedRegistration<TDialogGetter> modem(restore(TLinuxDialog::KXPModem), nullptr);
  TScopedRegistration<TDialogGetter> vpn(restore(TLinuxDialog::VPN), nullptr);
  RegisterModemSettingsDialog();
  RegisterVPNDialog();
  // The VPN entry shows only for products with OpenVPN; the modem entry opens the Linux modem
  // dialog for products with its group, else the editor's older one.
  struct Case {
    // Linux tells whether the product is expected to offer the VPN entry and the Linux modem
    // dialog.
    const char* Product;
    bool Linux;
  };
  for (const Case& c : {Case{"KXP", true}, Case{"KXD/QJ", false}}) {
    SCOPED_TRACE(c.Product);
    // Each product gets a fresh editor, so no menu state of the previous one carries over.
    DestroyMainform_kxd();
    TMainform_kxd* editor = GetMainform_kxd();
    editor->Session().GetProductSettings().SetProductCode(c.Product);
    editor->ShowEditor();
    auto* vpnItem = editor->findChild<QAction*>(QStringLiteral("menuVPN1"));
    auto* modemItem = editor->findChild<QAction*>(QStringLiteral("ModemSettings1"));
    EXPECT_EQ(vpnItem->isEnabled(), c.Linux);
    struct Entry {
      QAction* Action;
      QDialog* Dialog;
      bool Opens;
    };
    // The modem entry is tried for both products, always against the Linux dialog; for KXD/QJ
    // Opens is false, as a different dialog has to come up. The VPN entry joins only for KXP,
    // because it is disabled for the other.
    std::vector<Entry> entries{{modemItem, GetForm_KXP_Modem_Settings(), c.Linux}};
    if (c.Linux) entries.push_back({vpnItem, GetForm_VPN(), true});
    for (const Entry& entry : entries) {
      SCOPED_TRACE(entry.Action->text().toStdString());
      EXPECT_TRUE(entry.Action->isEnabled());
      bool shown = false;
      std::string name;
      WhenModal([&](QWidget* Modal) {
        // Compared by pointer, so a second dialog of the same kind would not pass. The object name
        // is kept for the case where the older dialog is expected, and reject() lets trigger()
        // return.
        shown = Modal == entry.Dialog;
        name = Modal->objectName().toStdString();
        qobject_cast<QDialog*>(Modal)->reject();
      });
      entry.Action->trigger();
      EXPECT_EQ(shown, entry.Opens);
      if (!entry.Opens) EXPECT_EQ(name, "FormModemSettings");
    }
    DestroyMainform_kxd();
  }
  DestroyLinuxDialogs();
}

}  // namespace
}  // namespace qor::test
