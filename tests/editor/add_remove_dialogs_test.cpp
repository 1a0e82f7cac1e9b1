/*
 * Drives the editor's modal add and remove dialogs as a user would and compares the setup data
 * before and after. A test fills Setup, sets the dialog's selected fields and then hands Run a
 * callback that works the controls while exec blocks. Selections count from 0, as Setup's getters
 * do, while the number boxes count from 1. A dialog is kept between runs, so a value can carry
 * over to the next one. Message boxes are answered by a TModalAnswer, which must be armed before
 * the click that opens the box.
 */
#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/status_road.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "editor/helpers/interposers.h"
#include "editor_fixture.h"
#include "frames_access.h"
#include "model/formula_object.h"
#include "model/setup_data.h"

namespace qor::test {
namespace {

class AddRemoveDialogs : public EmptyConfigurationTest {
 protected:
  TAddRemoveDialogs& Dialogs() { return Editor->Session().EditingRoad().AddRemoveDialogs(); }

  // Runs the dialog modally; Act plays the user once it is shown. The dialog's result.
  static int Run(QDialog* Dialog, std::function<void()> Act) {
    // The zero timer fires only once exec has started its event loop, so Act finds the dialog
    // shown. Act must see to it that the dialog closes, by its own button or by accept or reject,
    // or exec does not return.
    QTimer::singleShot(0, Dialog, [Act] { Act(); });
    return Dialog->exec();
  }

  // sendEvent delivers at once and straight to the target, so the effect can be checked on the
  // next line and the widget needs no focus.
  static void Key(QWidget* Target, int Key) {
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &release);
  }

  // Typing replaces the box's text; no arrow is stepped.
  static void Type(TUpDownEdit* Box, const QString& Text) {
    Box->findChild<QLineEdit*>()->setText(Text);
  }

  // A default port carries its original number in its comment and keeps it when others go, so a
  // gap in these names shows which port was removed.
  std::vector<std::string> PortNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < Setup->GetPrtCount(); ++i) names.push_back(Setup->GetPrt(i)->GetComment());
    return names;
  }
};

TEST_F(AddRemoveDialogs, CaptionsAndTheirGroupBoxes) {
  struct Case {
    QDialog* Dialog;
    const char* Caption;
    const char* Group;
  };
  const Case cases[] = {
      {Dialogs().AddPort(), "Add Ports", "Add Ports Options"},
      {Dialogs().RemovePort(), "Remove Ports", "Remove Port Range"},
      {Dialogs().AddDevice(), "Add Devices", "Add Devices Options"},
      {Dialogs().RemoveDevice(), "Remove Devices", "Remove Device Range"},
      {Dialogs().AddFormula(), "Add Formulas", "Add new Formulas"},
      {Dialogs().RemoveFormula(), "Remove Formula", "Remove Formulas"},
      {Dialogs().AddObject(), "Add Objects to Device", "Add Objects to Selected Device"},
      {Dialogs().RemoveObject(), "Remove Objects from Device",
       "Remove Objects from Selected Device"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Dialog->windowTitle(), c.Caption);
    auto* group = c.Dialog->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr) << c.Caption;
    EXPECT_EQ(group->title(), c.Group);
  }
  // Asking twice gives the same dialog object, which is why settings made before Run are still
  // there when it opens.
  EXPECT_EQ(Dialogs().AddPort(), Dialogs().AddPort());
}

TEST_F(AddRemoveDialogs, AddPortsWithoutPortsTakesTheDefaultsAndAppends) {
  TaddPort* form = Dialogs().AddPort();
  // Set before the dialog opens: with no port to copy, showing it has to switch back to the
  // defaults and disable this choice.
  TAddRemoveDialogsTestAccess::RadioBasedOn(form)->setChecked(true);
  const int result = Run(form, [form] {
    EXPECT_TRUE(TAddRemoveDialogsTestAccess::RadioDefault(form)->isChecked());
    EXPECT_FALSE(TAddRemoveDialogsTestAccess::RadioBasedOn(form)->isEnabled());
    EXPECT_EQ(TAddRemoveDialogsTestAccess::nrToAdd(form)->maximum(), TKXSetupBaseData::kLimitPorts);
    TAddRemoveDialogsTestAccess::nrToAdd(form)->setValue(3);
    TAddRemoveDialogsTestAccess::ButtonAdd(form)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(PortNames(), (std::vector<std::string>{"Port1", "Port2", "Port3"}));

  // Copies of port 2 go after the last; the count is bounded by what the limit leaves.
  Setup->GetPrt(1)->SetProtocol(prModbusDown);
  Run(form, [form] {
    // Three ports exist by now, so three fewer than the limit can still be added.
    EXPECT_EQ(TAddRemoveDialogsTestAccess::nrToAdd(form)->maximum(),
              TKXSetupBaseData::kLimitPorts - 3);
    EXPECT_EQ(TAddRemoveDialogsTestAccess::BasedOnList(form)->count(), 3);
    EXPECT_EQ(TAddRemoveDialogsTestAccess::nrToAdd(form)->value(), 3);  // kept from the last use
    TAddRemoveDialogsTestAccess::nrToAdd(form)->setValue(1);
    TAddRemoveDialogsTestAccess::RadioBasedOn(form)->setChecked(true);
    // Index 1 is port 2, whose changed protocol marks it as the source: the new port at index 3
    // must carry the same protocol.
    TAddRemoveDialogsTestAccess::BasedOnList(form)->setCurrentIndex(1);
    TAddRemoveDialogsTestAccess::ButtonAdd(form)->click();
  });
  ASSERT_EQ(Setup->GetPrtCount(), 4);
  EXPECT_EQ(Setup->GetPrt(3)->GetProtocol(), prModbusDown);
}

TEST_F(AddRemoveDialogs, AnInsertThatRaisesIsReportedAndStillClosesWithOk) {
  // The list calls this hook during the insert, so the exception starts inside the dialog's add
  // action, where no test code could catch it.
  Setup->Devices().SetOnBaseItemChanged([](TKXBaseTypeList&, TBaseType*, int Kind) {
    if (Kind == kx_icAdded) throw std::runtime_error("insert refused");
  });
  TaddDevice* form = Dialogs().AddDevice();
  const int result = Run(form, [form] { TAddRemoveDialogsTestAccess::ButtonAdd(form)->click(); });
  // The hook belongs to the list and not to the dialog, so it would go on refusing inserts if it
  // were left in place.
  Setup->Devices().SetOnBaseItemChanged(nullptr);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Editor->Session().StatusRoad().StatusMessage(), "insert refused");
  // The refused device must not stay behind in the list, even though the dialog closed as if it
  // had succeeded.
  EXPECT_EQ(Setup->GetDevCount(), 0);
}

TEST_F(AddRemoveDialogs, RemovePortsTypedUntilBelowFromRemovesTheFromPortOnly) {
  Setup->InsertPorts(nullptr, -1, 5);
  TremovePort* form = Dialogs().RemovePort();
  // The third port; the dialog shows it as 3 in both range boxes.
  form->SelectedIndex = 2;
  TModalAnswer confirm;
  const int result = Run(form, [form, &confirm] {
    EXPECT_EQ(TAddRemoveDialogsTestAccess::fromEdit(form)->value(), 3);
    EXPECT_EQ(TAddRemoveDialogsTestAccess::untilEdit(form)->value(), 3);
    // Typed text does not couple the boxes as an arrow step does, so until can be left at 2 while
    // from stays at 3.
    Type(TAddRemoveDialogsTestAccess::untilEdit(form), "2");
    EXPECT_EQ(TAddRemoveDialogsTestAccess::fromEdit(form)->value(), 3);
    confirm.Arm(QMessageBox::Yes);
    TAddRemoveDialogsTestAccess::ButtonRemove(form)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  // A range that ends before it starts counts as the from port alone, and the question already
  // says so.
  EXPECT_EQ(confirm.Text, "Port 3 is about to be deleted. Are you sure?");
  EXPECT_EQ(PortNames(), (std::vector<std::string>{"Port1", "Port2", "Port4", "Port5"}));
}

TEST_F(AddRemoveDialogs, ArrowStepsCoupleTheRangeBoxes) {
  Setup->InsertDevices(nullptr, false, -1, 6);
  TremoveDevice* form = Dialogs().RemoveDevice();
  // Both boxes open at 2, and the steps below are counted from there.
  form->SelectedIndex = 1;
  Run(form, [form] {
    Key(TAddRemoveDialogsTestAccess::fromEdit(form), Qt::Key_Up);
    EXPECT_EQ(TAddRemoveDialogsTestAccess::fromEdit(form)->value(), 3);
    // Stepping from up to 3 passed until, which was at 2 and is pulled along.
    EXPECT_EQ(TAddRemoveDialogsTestAccess::untilEdit(form)->value(), 3);
    Key(TAddRemoveDialogsTestAccess::untilEdit(form), Qt::Key_Down);
    Key(TAddRemoveDialogsTestAccess::untilEdit(form), Qt::Key_Down);
    EXPECT_EQ(TAddRemoveDialogsTestAccess::untilEdit(form)->value(), 1);
    // The two steps take until from 3 to 1, and from follows it down so that the range never runs
    // backwards.
    EXPECT_EQ(TAddRemoveDialogsTestAccess::fromEdit(form)->value(), 1);
    // Closing through accept leaves out the remove button, so all six devices must remain.
    form->accept();
  });
  EXPECT_EQ(Setup->GetDevCount(), 6);
}

TEST_F(AddRemoveDialogs, RemoveAllAnsweredNoRemovesNothingAndStaysOpen) {
  Setup->InsertDevices(nullptr, false, -1, 2);
  TremoveDevice* form = Dialogs().RemoveDevice();
  TModalAnswer no;
  bool openAfterNo = false;
  Run(form, [form, &no, &openAfterNo] {
    no.Arm(QMessageBox::No);
    TAddRemoveDialogsTestAccess::ButtonRemoveAll(form)->click();
    // Read before accept closes the dialog; afterwards it would be false whatever the answer No
    // had done.
    openAfterNo = form->isVisible();
    form->accept();
  });
  EXPECT_TRUE(no.Seen);
  EXPECT_EQ(no.Caption, "Objects in danger");
  EXPECT_EQ(no.Text,
            "All the objects that were associtated with these devices WILL BE deleted. Are you "
            "sure you want to continue?");
  // The expected label comes from a real No button, so the comparison holds whatever text the
  // platform or a translation gives it.
  EXPECT_EQ(
      no.DefaultButtonText,
      QMessageBox(QMessageBox::Warning, {}, {}, QMessageBox::No).button(QMessageBox::No)->text());
  EXPECT_TRUE(openAfterNo);
  EXPECT_EQ(Setup->GetDevCount(), 2);

  TModalAnswer yes;
  Setup->InsertPorts(nullptr, -1, 2);
  TremovePort* ports = Dialogs().RemovePort();
  // Unlike the callback above, this one closes nothing itself: after Yes the dialog must end on
  // its own, or the test hangs here.
  const int result = Run(ports, [ports, &yes] {
    yes.Arm(QMessageBox::Yes);
    TAddRemoveDialogsTestAccess::ButtonRemoveAll(ports)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(yes.Caption, "Ports deletion");
  EXPECT_EQ(yes.Text, "All the ports WILL BE deleted. Are you sure you want to continue?");
  EXPECT_EQ(Setup->GetPrtCount(), 0);
}

TEST_F(AddRemoveDialogs, EscapeClosesWithOkAndChangesNothing) {
  Setup->InsertPorts(nullptr, -1, 3);
  TremovePort* form = Dialogs().RemovePort();
  form->SelectedIndex = 0;
  const int result = Run(form, [form] {
    // With from at 1 this range covers all three ports, so a removal triggered by Escape would
    // show in the count.
    Type(TAddRemoveDialogsTestAccess::untilEdit(form), "3");
    Key(TAddRemoveDialogsTestAccess::untilEdit(form), Qt::Key_Escape);
  });
  // Escape does not give the usual Rejected, so a caller cannot tell from the result whether
  // anything was removed.
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Setup->GetPrtCount(), 3);
}

TEST_F(AddRemoveDialogs, RemoveObjectsNeverOffersTheStatusObject) {
  Setup->InsertDevices(nullptr, false, -1, 2);
  Setup->InsertObjects(1, nullptr, -1, 4);  // device 2: status object and 4 more
  TremoveObjectForm* form = Dialogs().RemoveObject();
  // Index 0 is the status object, which would show as 1 and is raised to 2; index 1 shows as 2
  // anyway. Both must therefore open alike.
  for (int selected : {0, 1}) {
    form->SelectedDevice = 1;
    form->SelectedObject = selected;
    Run(form, [form] {
      EXPECT_EQ(TAddRemoveDialogsTestAccess::edFromObj(form)->minimum(), 2);
      EXPECT_EQ(TAddRemoveDialogsTestAccess::edFromObj(form)->value(), 2);
      EXPECT_EQ(TAddRemoveDialogsTestAccess::edUntObj(form)->value(), 2);
      // The status object counts in the numbering: 1 and the 4 inserted make 5.
      EXPECT_EQ(TAddRemoveDialogsTestAccess::edFromObj(form)->maximum(), 5);
      Key(TAddRemoveDialogsTestAccess::edFromObj(form), Qt::Key_Down);
      // The box already stands at its minimum, so the step down must not reach the status object.
      EXPECT_EQ(TAddRemoveDialogsTestAccess::edFromObj(form)->value(), 2);
      form->accept();
    });
  }
  // From 3, until 4 typed: objects 3 and 4 go.
  form->SelectedObject = 2;
  TModalAnswer confirm;
  const int result = Run(form, [form, &confirm] {
    EXPECT_EQ(TAddRemoveDialogsTestAccess::edFromObj(form)->value(), 3);
    Type(TAddRemoveDialogsTestAccess::edUntObj(form), "4");
    confirm.Arm(QMessageBox::Yes);
    TAddRemoveDialogsTestAccess::ButtonRemove(form)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  // Five objects less the two in the range 3 to 4 leave three.
  EXPECT_EQ(Setup->GetDev(1)->GetObjectCount(), 3);
}

TEST_F(AddRemoveDialogs, RemoveObjectsRefusedStaysOpen) {
  Setup->InsertDevices(nullptr, false, -1, 1);
  Setup->InsertObjects(0, nullptr, -1, 2);
  TremoveObjectForm* form = Dialogs().RemoveObject();
  form->SelectedDevice = 0;
  form->SelectedObject = 1;
  TModalAnswer no;
  bool open = false;
  Run(form, [form, &no, &open] {
    no.Arm(QMessageBox::No);
    TAddRemoveDialogsTestAccess::ButtonRemove(form)->click();
    open = form->isVisible();
    // The refused dialog is still open, and without this exec would go on waiting.
    form->accept();
  });
  EXPECT_TRUE(no.Seen);
  EXPECT_TRUE(open);
  // The status object and the two inserted ones are all still there.
  EXPECT_EQ(Setup->GetDev(0)->GetObjectCount(), 3);
}

TEST_F(AddRemoveDialogs, AddObjectsAfterTheChosenObject) {
  Setup->InsertDevices(nullptr, false, -1, 2);
  Setup->InsertObjects(0, nullptr, -1, 2);
  // The comment marks the object at index 1, so copies of it can be recognised after the add.
  Setup->GetDev(0)->GetObject(1)->SetComment("second");
  TaddObjectForm* form = Dialogs().AddObject();
  form->SelectedDevice = 0;
  form->SelectedObject = 1;
  Run(form, [form] {
    EXPECT_EQ(TAddRemoveDialogsTestAccess::edAftObj(form)->value(), 2);
    // The status object and two inserted ones make three possible places to insert after.
    EXPECT_EQ(TAddRemoveDialogsTestAccess::edAftObj(form)->maximum(), 3);
    EXPECT_FALSE(TAddRemoveDialogsTestAccess::edBasedDev(form)->isEnabled());
    TAddRemoveDialogsTestAccess::RadioOnDevice(form)->setChecked(true);
    // The device to copy from can be chosen only while this radio button is on.
    EXPECT_TRUE(TAddRemoveDialogsTestAccess::edBasedDev(form)->isEnabled());
    TAddRemoveDialogsTestAccess::edNrToAdd(form)->setValue(2);
    TAddRemoveDialogsTestAccess::ButtonAdd(form)->click();
  });
  const Device& dev = *Setup->GetDev(0);
  ASSERT_EQ(dev.GetObjectCount(), 5);
  // The two copies stand at indices 2 and 3, directly behind the original at index 1; the object
  // that was at index 2 has moved to 4.
  EXPECT_EQ(dev.GetObject(2)->GetComment(), "second");
  EXPECT_EQ(dev.GetObject(3)->GetComment(), "second");
  // The range follows the add, from 3 to 5 objects, although the dialog has closed.
  EXPECT_EQ(TAddRemoveDialogsTestAccess::edAftObj(form)->maximum(), 5);
  // Changing the device sets the after-object range to its count.
  Run(form, [form] {
    TAddRemoveDialogsTestAccess::edIntoDev(form)->setValue(2);
    // Device 2 has nothing but its status object, so 1 is the only place left.
    EXPECT_EQ(TAddRemoveDialogsTestAccess::edAftObj(form)->maximum(), 1);
    form->accept();
  });
}

TEST_F(AddRemoveDialogs, AddFormulasWithoutAChosenEntryAddsDefaults) {
  Setup->InsertFormulaObjects(nullptr, -1, 2);
  // Marks the first formula, so that a copy of it would give itself away below.
  Setup->GetFormulaObject(0)->SetComment("custom");
  TformulaAddForm* form = Dialogs().AddFormula();
  Run(form, [form] {
    EXPECT_TRUE(TAddRemoveDialogsTestAccess::RadioBasedOn(form)->isEnabled());
    EXPECT_EQ(TAddRemoveDialogsTestAccess::cmbBsdOn(form)->count(), 2);
    // The list is filled but nothing in it is chosen; choosing the radio button alone therefore
    // names no source, and the add falls back to a default formula.
    EXPECT_EQ(TAddRemoveDialogsTestAccess::cmbBsdOn(form)->currentIndex(), -1);
    TAddRemoveDialogsTestAccess::RadioBasedOn(form)->setChecked(true);
    TAddRemoveDialogsTestAccess::ButtonAdd(form)->click();
  });
  ASSERT_EQ(Setup->GetFrmObjCount(), 3);
  EXPECT_NE(Setup->GetFormulaObject(2)->GetComment(), "custom");
}

TEST_F(AddRemoveDialogs, RemoveFormulasByUntilOrByCount) {
  Setup->InsertFormulaObjects(nullptr, -1, 6);
  // Numbers the formulas from 1 as the dialog does, so the comments left at the end tell which
  // ones went.
  for (int i = 0; i < 6; ++i) Setup->GetFormulaObject(i)->SetComment(std::to_string(i + 1));
  TremoveFormulaForm* form = Dialogs().RemoveFormula();
  form->SelectedIndex = 9;  // above the count: lowered to it
  Run(form, [form] {
    EXPECT_EQ(TAddRemoveDialogsTestAccess::fromEdit(form)->value(), 6);
    EXPECT_EQ(TAddRemoveDialogsTestAccess::untilEdit(form)->value(), 6);
    EXPECT_FALSE(TAddRemoveDialogsTestAccess::countEdit(form)->isEnabled());
    Key(TAddRemoveDialogsTestAccess::fromEdit(form), Qt::Key_Down);
    Key(TAddRemoveDialogsTestAccess::fromEdit(form), Qt::Key_Down);
    Key(TAddRemoveDialogsTestAccess::fromEdit(form),
        Qt::Key_Down);  // from 3: at most 4 formulas to count
    // Three steps down take from to 3, and formulas 3 to 6 are the 4 that can still be counted.
    EXPECT_EQ(TAddRemoveDialogsTestAccess::countEdit(form)->maximum(), 4);
    // The radio button decides which box sets the end of the range, and only that box is enabled.
    TAddRemoveDialogsTestAccess::RadioCount(form)->setChecked(true);
    EXPECT_TRUE(TAddRemoveDialogsTestAccess::countEdit(form)->isEnabled());
    EXPECT_FALSE(TAddRemoveDialogsTestAccess::untilEdit(form)->isEnabled());
    TAddRemoveDialogsTestAccess::countEdit(form)->setValue(2);
    TAddRemoveDialogsTestAccess::ButtonRemove(form)->click();
  });
  ASSERT_EQ(Setup->GetFrmObjCount(), 4);
  // Two formulas counted from 3 are 3 and 4. That leaves 1, 2, 5 and 6, so index 2 now holds 5.
  EXPECT_EQ(Setup->GetFormulaObject(2)->GetComment(), "5");
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// Every number box of every add and remove dialog takes a number beyond its range, typed key by
// key: it stays as typed, marked, after Tab too; the dialog's action names it with the range and
// changes nothing, and the dialog stays open.
TEST_F(AddRemoveDialogs, ANumberTypedBeyondItsRangeIsNamedAndChangesNothing) {
  Setup->InsertPorts(nullptr, -1, 3);
  Setup->InsertDevices(nullptr, false, -1, 2);
  Setup->InsertObjects(0, nullptr, -1, 3);
  // Puts the three counts into one string, so that a single comparison covers them and a failure
  // shows which one moved.
  auto state = [this] {
    return std::to_string(Setup->GetPrtCount()) + " ports, " +
           std::to_string(Setup->GetDevCount()) + " devices, " +
           std::to_string(Setup->GetTotalObjectCount()) + " objects";
  };
  const std::string before = state();
  for (QDialog* dialog : std::initializer_list<QDialog*>{
           Dialogs().AddPort(), Dialogs().RemovePort(), Dialogs().AddDevice(),
           Dialogs().RemoveDevice(), Dialogs().AddObject(), Dialogs().RemoveObject()}) {
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    // The button is looked up by its object name, since the loop knows the dialogs only as
    // QDialog; an add dialog has the first name, a remove dialog the second.
    QPushButton* action = dialog->findChild<QPushButton*>(QStringLiteral("ButtonAdd"));
    if (action == nullptr) action = dialog->findChild<QPushButton*>(QStringLiteral("ButtonRemove"));
    ASSERT_NE(action, nullptr);
    int boxes = 0;
    Run(dialog, [&] {
      for (QSpinBox* spin : dialog->findChildren<QSpinBox*>()) {
        auto* box = dynamic_cast<TUpDownEdit*>(spin);
        // Boxes that are hidden or disabled in the current mode cannot be typed into by a user and
        // are passed over.
        if (box == nullptr || !box->isVisibleTo(dialog) || !box->isEnabled()) continue;
        ++boxes;
        // The smallest number that is too large. With three ports present, the add box allows
        // three fewer than the limit, so two fewer is typed.
        const QString typed = QString::number(box->maximum() + 1);
        box->setFocus();
        // Selects the old text, so the typed digits replace it instead of being added to it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Tab);
        // Sent by hand so that the box handles losing the focus even where the test window never
        // had it. That is the moment at which a spin box normally corrects its text.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
        EXPECT_EQ(box->Typed(), typed);
        // The tag of -1 is the mark of a refused entry.
        EXPECT_EQ(GetTag(box), -1);
        TModalAnswer refusal;
        refusal.Arm(QMessageBox::Ok);
        action->click();
        const std::string said = refusal.Text.toStdString();
        EXPECT_NE(said.find("\"" + typed.toStdString() + "\" is no whole number in " +
                            std::to_string(box->minimum()) + ".." + std::to_string(box->maximum())),
                  std::string::npos)
            << said;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(box->Typed(), typed);
        EXPECT_EQ(state(), before);
        // Back to a valid number, or the action would still object to this box when the next one
        // is tried.
        box->setValue(box->minimum());
      }
      // The refusals left the dialog open, so it has to be closed here for exec to return.
      dialog->reject();
    });
    // Guards against a loop that found no box to try and so passed without testing anything.
    EXPECT_GT(boxes, 0);
  }
}

}  // namespace
}  // namespace qor::test
