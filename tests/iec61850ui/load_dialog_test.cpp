/*
 * Drives the ICD/SCD load dialog through its widgets and checks what it leaves in the
 * configuration, the two lists and the count memo. The fixture owns the configuration and answers
 * a file choice with Chosen, so a press of the add button runs a load without a file box. Modal
 * runs go through ExecPressing, which queues the click before the dialog's event loop starts;
 * message boxes are answered by a TModalAnswer that must be armed before the click that raises
 * them. Tests clear the modified flag before a step, so that a flag seen afterwards comes from
 * that step.
 */
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <unistd.h>
#include <algorithm>
#include <fstream>

#include "../editor/modal_answer.h"
#include "../focus_marks.h"
#include "editor/helpers/dialog_entries.h"
#include "foundation/constants.h"
#include "foundation/folders.h"
#include "foundation/tcpip_conf.h"
#include "iec61850ui/compare_dialog.h"
#include "iec61850ui/load_dialog.h"
#include "scl_dialog_fixture.h"

namespace qor::test {
namespace {

// Looks widgets up by object name on each call, so the names here must match those set in the
// form. Child records a failure with the missing name when the form has no such widget.
class LoadDialog : public SclDialogTest {
 protected:
  TForm_iec61850LoadForm* Form() { return GetForm_iec61850LoadForm(); }
  QListWidget* Files() { return Child<QListWidget>(Form(), "ListBox_files"); }
  QListWidget* IEDs() { return Child<QListWidget>(Form(), "ListBox_IED"); }
  QToolButton* Adv() { return Child<QToolButton>(Form(), "SpeedButton_adv"); }
  QCheckBox* Create() { return Child<QCheckBox>(Form(), "CheckBox_Create"); }
  // click() runs the connected slots before it returns, so results can be checked on the next
  // line. On a disabled button it does nothing.
  void Click(const char* Name) { Child<QPushButton>(Form(), Name)->click(); }
  // One entry per memo line, in the order IEDs, datasets, objects; the tests address the lines by
  // that index.
  QStringList Counts() {
    return Child<QPlainTextEdit>(Form(), "Memo_info")->toPlainText().split('\n');
  }
  // The number of a count line, which must keep its caption and width.
  int Count(int Line, const QString& Caption) {
    // value() gives an empty string for a missing line, so a short memo fails the caption check
    // instead of reading out of range.
    const QString line = Counts().value(Line);
    EXPECT_TRUE(line.startsWith(Caption)) << line.toStdString();
    // Captions are padded so that the numbers end in one column: "IED count:" has 10 characters
    // and is followed by 11 blanks and "0", which makes 22.
    EXPECT_EQ(line.size(), 22) << line.toStdString();
    // Column 15 lies behind the longest caption, "Dataset count:" with 14 characters. For 11
    // datasets the remaining 7 characters are five blanks and "11", read as 11.
    return line.mid(15).trimmed().toInt();
  }
  // Chosen keeps its value after the press, so a later choice gets the same answer unless Add is
  // called with other paths. An empty vector plays the cancelled choice.
  void Add(std::vector<std::string> Paths) {
    Chosen = std::move(Paths);
    Click("Button_Add");
  }
  // Runs the dialog modally and presses the button Name once it is up.
  int ExecPressing(const char* Name) {
    // exec() blocks, so the click is queued first and fires once the modal event loop runs. Name
    // is captured as a pointer and must live until then; the string literals passed here do.
    QTimer::singleShot(0, [this, Name] {
      // The click is meant for this dialog alone: nothing is pressed while another modal window is
      // on top.
      if (QApplication::activeModalWidget() == Form()) Click(Name);
    });
    return Form()->exec();
  }
};

TEST_F(LoadDialog, RegisteredWithTheEditorsDialogEntries) {
  // The fixture starts without an open reader, so the reader found on the next line was set by
  // this call.
  RegisterIec61850UI({[this] { return &Config; }});
  EXPECT_TRUE(Registered61850OpenReader());
  EXPECT_EQ(GetForm_iec61850Load(), Form());
  EXPECT_EQ(GetForm_Compare61850(), GetForm_Compare61850Form());
  // No scoped registration of the fixture covers these two getters, so they are cleared by hand to
  // keep later tests from seeing them.
  EditorDialogGetters().Load61850 = nullptr;
  EditorDialogGetters().Compare61850 = nullptr;
}

// The keyboard sees where it is on every Tab stop, the Adv toggle and the counts included; the
// list's buttons never stand as the default button.
TEST_F(LoadDialog, FocusShowsOnEveryTabStopAndTheListsButtonsAreNoDefault) {
  Form()->show();
  Form()->activateWindow();
  // Focus is shown only in an active window, so the test stops here if the window doesn't become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form()));
  EXPECT_EQ(StopsWithoutVisibleFocus(*Form()), std::vector<std::string>{});
  std::vector<std::string> stops;
  for (QWidget* stop : TabStops(*Form())) stops.push_back(FocusName(stop));
  // The empty list above would also result if these two had dropped out of the Tab order, so their
  // presence is checked separately.
  for (const char* name : {"SpeedButton_adv", "Memo_info"}) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), name), stops.end()) << name;
  }
  for (const char* name : {"Button_Add", "Button_Remove"}) {
    auto* button = Child<QPushButton>(Form(), name);
    EXPECT_FALSE(button->isDefault()) << name;
    // Qt makes push buttons in a dialog auto-default unless told otherwise, and such a button
    // becomes the default while it has the focus. Enter would then press it, hence both properties
    // are checked.
    EXPECT_FALSE(button->autoDefault()) << name;
  }
  Form()->hide();
}

TEST_F(LoadDialog, WithoutFilesTheListsAreEmptyAndTheCountsZero) {
  Form()->show();
  EXPECT_EQ(Form()->windowTitle(), "Load ICD/SCD");
  EXPECT_EQ(Files()->count(), 0);
  EXPECT_EQ(IEDs()->count(), 0);
  // isHidden() tells whether the widget itself was hidden, so it is meaningful even though the
  // form is shown.
  EXPECT_TRUE(IEDs()->isHidden());
  EXPECT_EQ(Counts(), QStringList({"IED count:           0", "Dataset count:       0",
                                   "Obejct count:        0"}));
}

TEST_F(LoadDialog, CountsFollowTheSelectedFilesAndWithAdvTheSelectedIEDs) {
  REQUIRE_SHARED_DATA("scl");
  Form()->show();
  Add({Scl("valid2007B4.scd"), Scl("reportcontrol.scd")});
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  ASSERT_EQ(Files()->count(), 2);
  EXPECT_EQ(Files()->item(0)->text(), "valid2007B4.scd");
  EXPECT_EQ(Files()->item(1)->text(), "reportcontrol.scd");
  // The last file added is the one selected.
  EXPECT_EQ(Files()->selectedItems().size(), 1);
  EXPECT_TRUE(Files()->item(1)->isSelected());
  EXPECT_TRUE(Config.IsModified());

  // With several files selected the counts are sums over them. The expected sums are taken from
  // the loaded data below.
  Files()->selectAll();
  const T61850DataList& list = *Config.Get61850List();
  int objects = 0;
  int setsOfIEDs = 0;
  int objectsOfIEDs = 0;
  for (int i = 0; i < list.Count(); ++i) {
    // A file holds its own object list beside those of its IEDs. The file's list is what counts
    // while Adv is up, the IEDs' lists while it is down, so both are summed.
    objects += list.GetData(i)->Objects.Count();
    for (const auto& ied : list.GetData(i)->IEDs) {
      setsOfIEDs += ied->Datasets.Count();
      objectsOfIEDs += ied->Objects.Count();
    }
  }
  // Keeps the object comparison below from passing as 0 against 0.
  ASSERT_GT(objects, 0);
  EXPECT_EQ(Count(0, "IED count:"), 9);
  EXPECT_EQ(Count(1, "Dataset count:"), 11);
  EXPECT_EQ(Count(2, "Obejct count:"), objects);
  // The IED list is filled even while it is hidden.
  EXPECT_EQ(IEDs()->count(), 9);

  // "Adv" down: every IED is selected and counted; up again hides the list.
  Adv()->click();
  EXPECT_FALSE(IEDs()->isHidden());
  EXPECT_EQ(IEDs()->selectedItems().size(), 9);
  EXPECT_EQ(Count(0, "IED count:"), 9);
  EXPECT_EQ(Count(1, "Dataset count:"), setsOfIEDs);
  EXPECT_EQ(Count(2, "Obejct count:"), objectsOfIEDs);
  // Adv selected all nine, so the selection is cleared first to leave a single IED to count.
  IEDs()->clearSelection();
  IEDs()->item(0)->setSelected(true);
  EXPECT_EQ(Count(0, "IED count:"), 1);
  Adv()->click();
  EXPECT_TRUE(IEDs()->isHidden());
  // With Adv up the IED selection no longer matters: one IED is still selected, yet the count is
  // back at 9.
  EXPECT_EQ(Count(0, "IED count:"), 9);
}

TEST_F(LoadDialog, AFileAddedTwiceKeepsOneEntryAndChangesNothing) {
  REQUIRE_SHARED_DATA("scl");
  Form()->show();
  Add({Scl("valid2007B4.scd")});
  EXPECT_TRUE(Config.IsModified());
  // The first load set the flag; without this the check after the second Add would prove nothing.
  Config.ClearModified();
  Add({Scl("valid2007B4.scd")});
  EXPECT_EQ(Files()->count(), 1);
  EXPECT_EQ(Config.Get61850List()->Count(), 1);
  EXPECT_FALSE(Config.IsModified());
  // Qt applies modality when a window is shown. A form still visible would not become the active
  // modal widget in exec(), and ExecPressing would not click.
  Form()->hide();
  EXPECT_EQ(ExecPressing("Button_Cancel"), QDialog::Rejected);
  EXPECT_FALSE(Config.IsModified());
  // A cancelled choice loads nothing and marks nothing.
  Config.ClearModified();
  Add({});
  // Two loads and the empty choice make three; closing the dialog with Cancel asked for no file.
  EXPECT_EQ(Choices, 3);
  EXPECT_FALSE(Config.IsModified());
}

TEST_F(LoadDialog, OKCreatesDevicesOnlyWhenAsked) {
  REQUIRE_SHARED_DATA("scl");
  Form()->show();
  Add({Scl("valid2007B4.scd")});
  Form()->hide();
  Create()->setChecked(false);
  // OK without the check box ends as Rejected, so the caller sees Accepted here only for the run
  // that creates devices.
  EXPECT_EQ(ExecPressing("Button_OK"), QDialog::Rejected);
  EXPECT_EQ(Config.GetDevCount(), 0);
  // The file stays loaded whatever button closed the dialog.
  EXPECT_EQ(Config.Get61850List()->Count(), 1);

  Create()->setChecked(true);
  EXPECT_EQ(ExecPressing("Button_OK"), QDialog::Accepted);
  std::vector<std::string> addresses;
  // Collects addresses in port order, so the comparison below also fixes the order in which the
  // ports were created.
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    Port* port = Config.Ports().GetItem(i);
    if (port->GetProtocol() != prIec61850Down) continue;
    EXPECT_EQ(TcpIpConfGetPort(port->GetTcpIp()), 7001);
    addresses.push_back(TcpIpConfGetIP(port->GetTcpIp()));
  }
  EXPECT_EQ(addresses,
            (std::vector<std::string>{"192.168.210.111", "192.168.0.112", "192.168.0.113"}));
  EXPECT_TRUE(Config.IsModified());
}

// At the port limit an IED gets no port and no device, and the box names it.
TEST_F(LoadDialog, OKNamesTheIEDsTheLimitsLeaveOut) {
  REQUIRE_SHARED_DATA("scl");
  Form()->show();
  Add({Scl("valid2007B4.scd")});
  Form()->hide();
  Create()->setChecked(true);
  // Leaves room for one port. The file asks for three, as the test before shows, so one IED gets
  // its port and device and two are named in the box.
  Config.InsertPortsSilent(nullptr, -1, Config.GetPortLimit() - 1);
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  // The result is still Accepted although two IEDs were left out.
  EXPECT_EQ(ExecPressing("Button_OK"), QDialog::Accepted);
  EXPECT_EQ(Config.GetPrtCount(), Config.GetPortLimit());
  EXPECT_EQ(Config.GetDevCount(), 1);
  EXPECT_EQ(box.Caption, "IEC 61850");
  EXPECT_TRUE(box.Text.contains("No device for 2 IED(s), the port or device limit is met: "))
      << box.Text.toStdString();
}

// A file the reader refuses or that yields nothing is named with its reason and not added; the
// other files of the same choice are read, and only they mark the configuration modified.
TEST_F(LoadDialog, ARefusedOrEmptyFileIsNamedAndNotAdded) {
  REQUIRE_SHARED_DATA("scl");
  // The process id keeps test processes that run at the same time from sharing a file.
  const std::string broken = GetTempDir() + "qor-broken-" + std::to_string(::getpid()) + ".scd";
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the dialog reads it. It breaks off inside an attribute and is not well-formed XML.
  std::ofstream(broken) << "<SCL><IED name=";
  const std::string other = GetTempDir() + "qor-other-" + std::to_string(::getpid()) + ".scd";
  // Well-formed XML with a foreign root element: it parses, so the refusal has to come from the
  // content.
  std::ofstream(other) << "<?xml version=\"1.0\"?>\n<Other/>\n";
  struct Case {
    std::vector<std::string> Chosen;
    std::vector<std::string> Refused;  // named in the message, in this order
    QStringList Listed;
  };
  const Case cases[] = {
      {{Scl("invalid2007B.scd")}, {Scl("invalid2007B.scd")}, {}},
      {{broken}, {broken}, {}},
      {{other}, {other}, {}},
      {{Scl("valid2007B4.scd"), broken, Scl("invalid2007B.scd"), Scl("reportcontrol.scd")},
       {broken, Scl("invalid2007B.scd")},
       {"valid2007B4.scd", "reportcontrol.scd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chosen.front());
    // Each case starts from an empty list and a cleared flag, so counts and flag belong to that
    // case alone.
    Config.Get61850List()->DeleteAll();
    Config.ClearModified();
    Form()->show();
    TModalAnswer box;
    box.Arm(QMessageBox::Ok);
    Add(c.Chosen);
    ASSERT_TRUE(box.Seen);
    const QStringList lines = box.Text.split('\n');
    // One heading plus one line per refused file, 3 for the last case. The assertion also guards
    // the indexing below.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.Refused.size() + 1)) << box.Text.toStdString();
    EXPECT_EQ(lines[0], "These files were not added:");
    for (size_t i = 0; i < c.Refused.size(); ++i) {
      const QString line = lines[static_cast<qsizetype>(i + 1)];
      EXPECT_TRUE(line.startsWith(QString::fromStdString(c.Refused[i] + ": ")))
          << line.toStdString();
      // The file is named once.
      EXPECT_EQ(line.count(QString::fromStdString(c.Refused[i])), 1) << line.toStdString();
      if (c.Refused[i] == other)
        EXPECT_TRUE(line.contains("it is no SCL file")) << line.toStdString();
    }
    QStringList listed;
    for (int i = 0; i < Files()->count(); ++i) listed << Files()->item(i)->text();
    EXPECT_EQ(listed, c.Listed);
    EXPECT_EQ(Config.Get61850List()->Count(), c.Listed.size());
    // Set exactly when a file was added: the first three cases leave it clear, the mixed one sets
    // it.
    EXPECT_EQ(Config.IsModified(), !c.Listed.isEmpty());
    // A refusal is reported in the box and doesn't reach the handler of unhandled errors.
    EXPECT_TRUE(Errors.empty());
  }
  std::remove(broken.c_str());
  std::remove(other.c_str());
}

TEST_F(LoadDialog, RemovingAFileUnlinksTheDevicesBoundToIt) {
  REQUIRE_SHARED_DATA("scl");
  Form()->show();
  Add({Scl("reportcontrol.scd"), Scl("valid2007B4.scd")});
  T61850Data* data = Config.Get61850List()->FindByFileName("reportcontrol.scd");
  ASSERT_NE(data, nullptr);
  // The device is bound to a file by pointer as well as by name; removal has to drop the pointers,
  // since the data they refer to is freed.
  Device* dev = AddDevice(prIec61850Down, 1);
  dev->Get61850Filter().SetSource(data, data->FindIED("IED2"));
  ASSERT_TRUE(dev->Filter().IsResolved());
  Config.ClearModified();
  // The file added last is the selected one, so the selection moves to row 0 to remove the file
  // the device is bound to.
  Files()->clearSelection();
  Files()->item(0)->setSelected(true);
  Click("Button_Remove");
  EXPECT_TRUE(Config.IsModified());
  ASSERT_EQ(Files()->count(), 1);
  EXPECT_EQ(Files()->item(0)->text(), "valid2007B4.scd");
  EXPECT_EQ(IEDs()->count(), 0);
  // What the device held of the freed description is gone with it.
  EXPECT_EQ(dev->Filter().Data, nullptr);
  EXPECT_EQ(dev->Filter().IED, nullptr);
  // The file name survives the removal, so the device still tells which file it was bound to.
  EXPECT_EQ(Extract61850FileName(dev->Filter().FileName), "reportcontrol.scd");
}

}  // namespace
}  // namespace qor::test
