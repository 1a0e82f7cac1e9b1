/*
 * Runs the real modal dialogs that edit an object's upward and downward sub-type byte, and checks
 * which lists they show and what they write back. A test makes an object, queues the user's
 * actions with WhenSubtypeModal and then calls the Edit method, which blocks until those actions
 * have ended the dialog. Only after that are the return value and the stored byte compared. The
 * queueing has to come first, since nothing after the Edit call runs while the dialog is up. The
 * fixture's document, dialogs and watchdog are shared by the cases of one test.
 */
#include "editor/dialogs/subtype_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "editor/grids/grid_binder.h"
#include "editor/helpers/interposers.h"
#include "foundation/constants.h"
#include "frames_access.h"
#include "modal_answer.h"
#include "model/base_types.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

// Plays the user once the next modal dialog is up. Act must end the dialog.
void WhenSubtypeModal(std::function<void(QDialog&)> Act) {
  // The zero timer fires from the next event loop that runs, which is the dialog's own once the
  // Edit call has opened it. If no modal dialog is active yet, the action queues itself again, so
  // it keeps waiting instead of being lost.
  QTimer::singleShot(0, [Act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      WhenSubtypeModal(Act);
      return;
    }
    Act(*dialog);
  });
}

QStringList ComboItems(const QComboBox* Box) {
  QStringList items;
  for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
  return items;
}

void PressEscape(QWidget* Target) {
  // The key goes straight to the widget, so the result does not depend on which window has the
  // focus. sendEvent does not take ownership, which is why the event can live on the stack.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(Target, &press);
}

// A device on a port of the given protocol, one on the virtual port; objects are made on demand.
class SubTypeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    TKXSetupData& setup = Conf();
    setup.InsertPortsSilent(nullptr, -1, 1);
    setup.InsertDevicesSilent(nullptr, false, -1, 2);
    // Device 0 stands for the serial case and device 1 for the virtual one; Make picks between
    // them by these indexes.
    setup.GetDev(0)->PortIndex = 0;
    setup.GetDev(1)->PortIndex = kVirtualPortIndex;
    // A dialog that should not have come up fails the test instead of hanging it.
    Watchdog.Start(5000);
  }

  TKXSetupData& Conf() { return *Document.Setup; }

  // Appends a new object on each call and sets only the sub-type byte of the asked direction. Both
  // ports get the protocol, so it holds whichever device is chosen; objects from earlier calls sit
  // on the same ports and change protocol with them.
  Objekt& Make(int Protocol, TObjectKind Kind, int Byte, bool Up, bool Virtual = false) {
    Conf().GetPrt(0)->SetProtocol(static_cast<uint8_t>(Protocol));
    Conf().GetVirtualPort()->SetProtocol(static_cast<uint8_t>(Protocol));
    Objekt& object = *Conf().InsertObjectsSilent(Virtual ? 1 : 0, nullptr, -1, 1);
    object.SetTypeRaw(Kind);
    if (Up) {
      object.SetSubTypeUp(Byte);
    } else {
      object.SetSubTypeDown(Byte);
    }
    return object;
  }

  TobjectSybTypeUpForm& Up() { return *Dialogs.GetObjectSubTypeUpForm(); }
  TobjectSybTypeDownForm& Down() { return *Dialogs.GetObjectSubTypeDownForm(); }

  TStandInDocument Document;
  TObjectSubTypeDialogs Dialogs{nullptr};
  TDialogWatchdog Watchdog;
};

TEST_F(SubTypeDialogs, NoDialogWhereNoneApplies) {
  struct Case {
    int Protocol;
    TObjectKind Kind;
    bool Up;
  };
  // clang-format off
  const Case cases[] = {
      {prIec60870Up,   kTypeDO, true},
      {prIec60870Down, kTypeAO, true},
      {prModbusDown,   kTypeCN, true},
      {prIec60870Up,   kTypeDI, false},
      {prIec60870Up,   kTypeAI, false},
      {prIec60870Up,   kTypeCN, false},
      {prSpaBusDown,   kTypeDO, false},
      {prSpaBusDown,   kTypeAO, false},
      {prModbusUp,     kTypeDO, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Nothing is queued to answer a dialog here, so one that came up would stay until the watchdog
    // steps in. The byte 5 has to survive the refused edit.
    Objekt& object = Make(c.Protocol, c.Kind, 5, c.Up);
    const bool shown =
        c.Up ? Dialogs.EditObjectSubTypeUp(object) : Dialogs.EditObjectSubTypeDown(object, Conf());
    EXPECT_FALSE(shown) << c.Protocol << " " << int(c.Kind) << " " << c.Up;
    EXPECT_EQ(c.Up ? object.GetSubTypeUp() : object.GetSubTypeDown(), 5);
  }
}

// The byte holds the type in its low five bits and the time choice in the upper three. 0x61 is 1 +
// 3 * 32, so it shows type 1, Double, and time 3. Choosing type 0 and time 4 gives 0 + 4 * 32 =
// 128. Each half is kept on its own: 6 + 7 * 32 has no item in either list, and choosing only type
// 1 stores 1 + 7 * 32.
TEST_F(SubTypeDialogs, UpwardListsShowAndWriteTheByte) {
  struct Case {
    TObjectKind Kind;
    int Byte;
    QStringList Types;
    int Type;  // shown, -1 none
    int Time;
    int ChooseType;  // -1 leaves the list as shown
    int ChooseTime;
    int Stored;
  };
  const QStringList di{"Single", "Double"};
  const QStringList ai{"Normalized", "Floating Point", "Step Position"};
  // clang-format off
  const Case cases[] = {
      {kTypeDI, 0x61,         di, 1,  3,  -1, -1, 0x61},
      {kTypeDI, 0x60,         di, 0,  3,  1,  0,  1},
      {kTypeAI, 2 + 32,       ai, 2,  1,  0,  4,  128},
      // Values without an item leave their list without a choice and come back as they were.
      {kTypeAI, 5 + 7 * 32,   ai, -1, -1, -1, -1, 5 + 7 * 32},
      {kTypeAI, 6 + 7 * 32,   ai, -1, -1, 1,  -1, 1 + 7 * 32},
      {kTypeAI, 7 + 32,       ai, -1, 1,  -1, 2,  7 + 64},
  };
  // clang-format on
  for (const Case& c : cases) {
    Objekt& object = Make(prIec60870Down, c.Kind, c.Byte, true);
    WhenSubtypeModal([&](QDialog& Dialog) {
      EXPECT_EQ(Dialog.windowTitle(), "Object Sub Type Up");
      EXPECT_FALSE(TSubtypeDialogsTestAccess::GroupBox1(Up())->isVisible());
      EXPECT_TRUE(TSubtypeDialogsTestAccess::GroupBox2(Up())->isVisible());
      EXPECT_EQ(TSubtypeDialogsTestAccess::GroupBox2(Up())->title(), "Input Object SubType");
      EXPECT_EQ(ComboItems(TSubtypeDialogsTestAccess::cmbType(Up())), c.Types);
      EXPECT_EQ(TSubtypeDialogsTestAccess::cmbTime(Up())->count(), 5);
      EXPECT_EQ(TSubtypeDialogsTestAccess::cmbType(Up())->currentIndex(), c.Type) << c.Byte;
      EXPECT_EQ(TSubtypeDialogsTestAccess::cmbTime(Up())->currentIndex(), c.Time) << c.Byte;
      if (c.ChooseType >= 0)
        TSubtypeDialogsTestAccess::cmbType(Up())->setCurrentIndex(c.ChooseType);
      if (c.ChooseTime >= 0)
        TSubtypeDialogsTestAccess::cmbTime(Up())->setCurrentIndex(c.ChooseTime);
      TSubtypeDialogsTestAccess::btnOK(Up())->click();
    });
    EXPECT_TRUE(Dialogs.EditObjectSubTypeUp(object));
    EXPECT_EQ(object.GetSubTypeUp(), c.Stored) << c.Byte;
  }
  // Read with the dialog already closed, so the form has to outlive its run.
  EXPECT_EQ(TSubtypeDialogsTestAccess::cmbTime(Up())->itemText(3),
            "With Short Time if got with time tag");
}

TEST_F(SubTypeDialogs, OutputUpwardByteIsANumberAndARefusedOneKeepsIt) {
  TRecordedQuestions questions;
  // Declared after questions, so it is destroyed first and the registration never outlasts the
  // object it points to.
  TScopedRegistration<TUiServices*> guard{SetUiServices, &questions};

  // A digital output on this protocol gets the plain number box instead of the two lists, so the
  // whole byte is typed in.
  Objekt& object = Make(prModbusDown, kTypeDO, 17, true);
  WhenSubtypeModal([&](QDialog&) {
    EXPECT_TRUE(TSubtypeDialogsTestAccess::GroupBox1(Up())->isVisible());
    EXPECT_FALSE(TSubtypeDialogsTestAccess::GroupBox2(Up())->isVisible());
    EXPECT_EQ(TSubtypeDialogsTestAccess::GroupBox1(Up())->title(),
              "Other Output Object SubTypes for other Protocols");
    EXPECT_EQ(TSubtypeDialogsTestAccess::Edit1(Up())->placeholderText(), "Input Number Here");
    EXPECT_EQ(TSubtypeDialogsTestAccess::Edit1(Up())->text(), "17");
    TSubtypeDialogsTestAccess::Edit1(Up())->setText(QStringLiteral("200"));
    TSubtypeDialogsTestAccess::btnDone(Up())->click();
  });
  EXPECT_TRUE(Dialogs.EditObjectSubTypeUp(object));
  // This 200 is the value the refused entries below must leave in place.
  EXPECT_EQ(object.GetSubTypeUp(), 200);
  EXPECT_EQ(questions.Asked, std::vector<std::string>{});

  // No text, a byte too large: named; No keeps the dialog open, Yes ends it and keeps the byte.
  for (const char* bad : {"abc", "300"}) {
    questions.Asked.clear();
    WhenSubtypeModal([&](QDialog& Dialog) {
      TSubtypeDialogsTestAccess::Edit1(Up())->setText(QString::fromLatin1(bad));
      // The tag is already -1 before Done is clicked, so the entry is judged as the text changes.
      EXPECT_EQ(GetTag(TSubtypeDialogsTestAccess::Edit1(Up())), -1);
      // The click runs the question and its answer before it returns, so each answer must be set
      // ahead of its click. The two clicks are the two questions counted below.
      questions.Answer = mb::IDNO;
      TSubtypeDialogsTestAccess::btnDone(Up())->click();
      EXPECT_TRUE(Dialog.isVisible());
      questions.Answer = mb::IDYES;
      TSubtypeDialogsTestAccess::btnDone(Up())->click();
    });
    // Giving up the bad value with Yes still counts as an accepted dialog: the call returns true
    // although the byte did not change.
    EXPECT_TRUE(Dialogs.EditObjectSubTypeUp(object));
    EXPECT_EQ(object.GetSubTypeUp(), 200);
    // An assertion that stops the test, because Asked[0] is read next.
    ASSERT_EQ(questions.Asked.size(), 2U) << bad;
    const std::string named = "Object: upward sub-type \"" + std::string(bad) +
                              "\" is no whole number in 0..255; the object keeps 200";
    EXPECT_EQ(questions.Asked[0], "These values are invalid and are not saved:\n" + named +
                                      "\nSave the other changes?");
  }

  // Escape cancels the upward dialog.
  WhenSubtypeModal([&](QDialog& Dialog) {
    // 3 is a valid entry, so only the cancel can keep it from being stored.
    TSubtypeDialogsTestAccess::Edit1(Up())->setText(QStringLiteral("3"));
    PressEscape(&Dialog);
  });
  EXPECT_FALSE(Dialogs.EditObjectSubTypeUp(object));
  EXPECT_EQ(object.GetSubTypeUp(), 200);
}

// The types at index 0, 1 and 2 stand for 0, 1 and 4 in the byte, and Select Execute adds 2. So 6
// is 4 + 2 and shows type 2 with execution 1, while 3 is 1 + 2 and drops to 1 when Direct Execute
// is chosen. A 4 on the serial port matches no item there, yet choosing Select Execute still gives
// 4 + 2 = 6.
TEST_F(SubTypeDialogs, DownwardListsShowAndWriteTheByte) {
  struct Case {
    int Protocol;
    TObjectKind Kind;
    bool Virtual;
    int Byte;
    QStringList Types;
    int Type;  // shown, -1 none
    int Execution;
    int ChooseExecution;  // before the type; -1 leaves it
    int ChooseType;
    bool ExecutionEnabled;
    int Stored;
  };
  const QStringList ao{"Normalized", "Scaled", "Floating point"};
  const QStringList dout{"Single", "Double"};
  const QStringList led{"Single", "Double", "LED"};
  // clang-format off
  const Case cases[] = {
      {prIec60870Down, kTypeAO, false, 6, ao,   2,  1, -1, -1, true,  6},
      {prModbusDown,   kTypeAO, false, 1, ao,   1,  0, 1,  0,  true,  2},
      {prIec61850Down, kTypeDO, true,  0, led,  0,  0, 1,  2,  false, 6},
      {prIec60870Up,   kTypeDO, true,  4, led,  2,  0, -1, -1, false, 4},
      {prIec60870Up,   kTypeDO, false, 3, dout, 1,  1, 0,  -1, true,  1},
      // A stored LED on a serial port has no item: the variant is kept, the execution chosen.
      {prIec60870Up,   kTypeDO, false, 4, dout, -1, 0, 1,  -1, true,  6},
      {prIec60870Up,   kTypeDO, false, 4, dout, -1, 0, -1, -1, true,  4},
  };
  // clang-format on
  for (const Case& c : cases) {
    Objekt& object = Make(c.Protocol, c.Kind, c.Byte, false, c.Virtual);
    WhenSubtypeModal([&](QDialog& Dialog) {
      EXPECT_EQ(Dialog.windowTitle(), "Object Sub Type Down");
      EXPECT_TRUE(TSubtypeDialogsTestAccess::GroupBox2(Down())->isVisible());
      EXPECT_EQ(TSubtypeDialogsTestAccess::GroupBox2(Down())->title(), "Output Object SubType");
      EXPECT_EQ(ComboItems(TSubtypeDialogsTestAccess::cmbType(Down())), c.Types);
      EXPECT_EQ(ComboItems(TSubtypeDialogsTestAccess::cmbType2(Down())),
                (QStringList{"Direct Execute", "Select Execute"}));
      EXPECT_EQ(TSubtypeDialogsTestAccess::cmbType(Down())->currentIndex(), c.Type) << c.Byte;
      EXPECT_EQ(TSubtypeDialogsTestAccess::cmbType2(Down())->currentIndex(), c.Execution) << c.Byte;
      // Execution is chosen first because picking LED disables its box. The earlier choice still
      // counts: in the LED row Select Execute and then LED store 2 + 4 = 6.
      if (c.ChooseExecution >= 0)
        TSubtypeDialogsTestAccess::cmbType2(Down())->setCurrentIndex(c.ChooseExecution);
      if (c.ChooseType >= 0)
        TSubtypeDialogsTestAccess::cmbType(Down())->setCurrentIndex(c.ChooseType);
      EXPECT_EQ(TSubtypeDialogsTestAccess::cmbType2(Down())->isEnabled(), c.ExecutionEnabled);
      TSubtypeDialogsTestAccess::btnOK(Down())->click();
    });
    EXPECT_TRUE(Dialogs.EditObjectSubTypeDown(object, Conf()));
    EXPECT_EQ(object.GetSubTypeDown(), c.Stored) << c.Byte;
  }
}

TEST_F(SubTypeDialogs, DownwardEscapeEndsWithOkAndWritesNothing) {
  Objekt& object = Make(prIec60870Up, kTypeAO, 6, false);
  WhenSubtypeModal([&](QDialog& Dialog) {
    // If it were written, this choice would turn 6 into 2, as Normalized adds 0 and Select Execute
    // 2. Unlike the upward dialog, this one returns true on Escape, so the caller cannot tell a
    // cancel from the result.
    TSubtypeDialogsTestAccess::cmbType(Down())->setCurrentIndex(0);
    PressEscape(&Dialog);
  });
  EXPECT_TRUE(Dialogs.EditObjectSubTypeDown(object, Conf()));
  EXPECT_EQ(object.GetSubTypeDown(), 6);
}

TEST_F(SubTypeDialogs, QJFilterObjectsGetNoLed) {
  // An ordinary digital output on the virtual port with this protocol is offered LED in the list
  // test above, so the shorter list here comes from the object itself. It is fetched from the
  // setup, not built by Make.
  Conf().GetVirtualPort()->SetProtocol(prIec60870Up);
  Objekt* object = Conf().GetQJModuleObject(0, 16);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->GetType(), kTypeDO);
  WhenSubtypeModal([&](QDialog&) {
    EXPECT_EQ(ComboItems(TSubtypeDialogsTestAccess::cmbType(Down())),
              (QStringList{"Single", "Double"}));
    TSubtypeDialogsTestAccess::btnOK(Down())->click();
  });
  EXPECT_TRUE(Dialogs.EditObjectSubTypeDown(*object, Conf()));
}

}  // namespace
}  // namespace qor::test
