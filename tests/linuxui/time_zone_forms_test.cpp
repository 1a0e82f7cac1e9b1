#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include <string>
#include <vector>

#include "editor/grids/grid.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "editor/modal_answer.h"
#include "foundation/time_zone.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxui/time_zone_forms.h"
#include "linuxui_fixture.h"
#include "test_access.h"

namespace qor::test {
namespace {

constexpr const char* kEET = "EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00";

// Marked invalid by the dialog's check.
bool IsMarked(const QWidget* Control) {
  return GetTag(Control) == -1;
}

bool IsRed(QWidget* Control) {
  if (auto* combo = qobject_cast<QComboBox*>(Control)) Control = combo->lineEdit();
  return Control->palette().color(QPalette::Text) == QColor(Qt::red);
}

// Types Text into the control as a user does, replacing what it holds.
void TypeIntoControl(QWidget* Control, const QString& Text) {
  auto* edit = qobject_cast<QLineEdit*>(Control);
  if (edit == nullptr) edit = qobject_cast<QComboBox*>(Control)->lineEdit();
  edit->selectAll();
  edit->del();
  if (!Text.isEmpty()) QTest::keyClicks(edit, Text);
}

class TimeZoneFrameTest : public LinuxUITest {
 protected:
  TimeZoneFrameTest() {
    Frame_.SetZone(&Zone);
    Frame_.LoadLines(std::string("Tallinn\r\n") + kEET);
  }
  std::string Str() const {
    return QStringToAnsi(TTimeZoneFormsTestAccess::Edit_str(Frame_)->text());
  }

  TPosixTimezoneString Zone;
  TTimeZone_Frame Frame_;
};

TEST_F(TimeZoneFrameTest, UncheckingDSTLeavesTheStandardPart) {
  EXPECT_TRUE(TTimeZoneFormsTestAccess::DST_CheckBox(Frame_)->isChecked());
  EXPECT_FALSE(TTimeZoneFormsTestAccess::ComboBox_name(Frame_)->isVisibleTo(&Frame_));
  TTimeZoneFormsTestAccess::DST_CheckBox(Frame_)->click();
  EXPECT_EQ(Str(), "EET+2");
  EXPECT_EQ(Zone.GetRule(), "EET+2");
  EXPECT_FALSE(TTimeZoneFormsTestAccess::DST_Panel(Frame_)->isVisibleTo(&Frame_));
  // Checked again, the DST part the panel shows is the zone's again.
  TTimeZoneFormsTestAccess::DST_CheckBox(Frame_)->click();
  EXPECT_EQ(Zone.GetRule(), kEET);
}

TEST_F(TimeZoneFrameTest, EachPartIsCheckedStoredAndShownInTheRule) {
  struct Case {
    QWidget* Control;
    const char* Text;
    bool Red;
    const char* Rule;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {TTimeZoneFormsTestAccess::ComboBox_std(Frame_), "eet", true, "eet+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00"},
      {TTimeZoneFormsTestAccess::ComboBox_std(Frame_), "EET", false, kEET},
      {TTimeZoneFormsTestAccess::Edit_offset1(Frame_), "", true, "EETEEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00"},
      {TTimeZoneFormsTestAccess::Edit_offset1(Frame_), "+2", false, kEET},
      {TTimeZoneFormsTestAccess::Edit_offset2(Frame_), "", false, "EET+2EEST,M3.5.0/03:00:00,M10.5.0/04:00:00"},
      {TTimeZoneFormsTestAccess::Edit_offset2(Frame_), "+24", true, "EET+2EEST+24,M3.5.0/03:00:00,M10.5.0/04:00:00"},
      {TTimeZoneFormsTestAccess::Edit_offset2(Frame_), "+1", false, kEET},
      {TTimeZoneFormsTestAccess::Edit_start(Frame_), "M13.5.0", true, "EET+2EEST+1,M13.5.0/03:00:00,M10.5.0/04:00:00"},
      {TTimeZoneFormsTestAccess::Edit_start(Frame_), "J60", false, "EET+2EEST+1,J60/03:00:00,M10.5.0/04:00:00"},
      {TTimeZoneFormsTestAccess::Edit_time2(Frame_), "", false, "EET+2EEST+1,J60/03:00:00,M10.5.0"},
      {TTimeZoneFormsTestAccess::Edit_time2(Frame_), "4:60", true, "EET+2EEST+1,J60/03:00:00,M10.5.0/4:60"},
      {TTimeZoneFormsTestAccess::ComboBox_dst(Frame_), "EEST", false, "EET+2EEST+1,J60/03:00:00,M10.5.0/4:60"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TypeIntoControl(c.Control, QString::fromLatin1(c.Text));
    EXPECT_EQ(IsMarked(c.Control), c.Red) << c.Control->objectName().toStdString() << " " << c.Text;
    EXPECT_EQ(Str(), c.Rule) << c.Text;
    EXPECT_EQ(Zone.GetRule(), c.Rule) << c.Text;
    EXPECT_EQ(IsMarked(TTimeZoneFormsTestAccess::Edit_str(Frame_)),
              !TPosixTimezoneString::IsValidRule(c.Rule))
        << c.Text;
  }
  EXPECT_EQ(Zone.GetStdName(), "EET");
}

TEST_F(TimeZoneFrameTest, ATypedRuleRefillsThePartsOnlyWhenValid) {
  // Each change of the rule counts, so the whole text comes at once.
  TTimeZoneFormsTestAccess::Edit_str(Frame_)->setText(
      "CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
  EXPECT_FALSE(IsMarked(TTimeZoneFormsTestAccess::Edit_str(Frame_)));
  EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_std(Frame_)->currentText(), "CET");
  EXPECT_EQ(TTimeZoneFormsTestAccess::Edit_time1(Frame_)->text(), "02:00:00");

  TTimeZoneFormsTestAccess::Edit_str(Frame_)->setText("WET0WEST,M3.5.0/01:00:00,M13");
  EXPECT_TRUE(IsMarked(TTimeZoneFormsTestAccess::Edit_str(Frame_)));
  EXPECT_EQ(Zone.GetRule(), "WET0WEST,M3.5.0/01:00:00,M13");
  EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_std(Frame_)->currentText(), "CET");
  EXPECT_EQ(TTimeZoneFormsTestAccess::Edit_time1(Frame_)->text(), "02:00:00");
}

TEST_F(TimeZoneFrameTest, FillingTheControlsStoresNothing) {
  // The end date does not parse, so the zone keeps its old one; a handler run by the filling
  // would store that and rebuild the rule.
  const std::string odd = "EET+2EEST+1,M3.5.0/03:00:00,M13.5.0";
  Frame_.LoadLines("Odd\r\n" + odd);
  EXPECT_EQ(Zone.GetRule(), odd);
  EXPECT_EQ(Str(), odd);
  EXPECT_EQ(TTimeZoneFormsTestAccess::Edit_end(Frame_)->text(), "M10.5.0");
  EXPECT_EQ(Frame_.OldName(), "Odd");
}

TEST_F(TimeZoneFrameTest, ANamePickedFromTheListTakesItsZone) {
  Frame_.FillNames(Config.GetTimeZones());
  ASSERT_EQ(TTimeZoneFormsTestAccess::ComboBox_name(Frame_)->count(), 4);
  EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_name(Frame_)->itemData(2).toInt(), 3);
  emit TTimeZoneFormsTestAccess::ComboBox_name(Frame_)->activated(2);
  EXPECT_EQ(Zone.GetDescription(), "Stockholm,Sweden");
  EXPECT_EQ(Str(), "CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
  EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_std(Frame_)->currentText(), "CET");
  TTimeZoneFormsTestAccess::ComboBox_name(Frame_)->setEditText("Custom..");
  EXPECT_TRUE(IsRed(TTimeZoneFormsTestAccess::ComboBox_name(Frame_)));
  TTimeZoneFormsTestAccess::ComboBox_name(Frame_)->setEditText("Custom");
  EXPECT_FALSE(IsRed(TTimeZoneFormsTestAccess::ComboBox_name(Frame_)));
}

TEST_F(TimeZoneFrameTest, SavingRenamesAddsOrUpdatesAndNeverStoresCustom) {
  TTimeZoneList& list = Config.GetTimeZones();
  const int count = list.Count();
  Frame_.LoadLines(list.GetZone(0)->GetLines());
  // A refused name keeps the saved zone's.
  for (const char* name : {"custom..", "", "Riga#2"}) {
    SCOPED_TRACE(name);
    TypeIntoControl(TTimeZoneFormsTestAccess::Edit_name(Frame_), name);
    EXPECT_TRUE(IsMarked(TTimeZoneFormsTestAccess::Edit_name(Frame_)));
    EXPECT_TRUE(Frame_.Save(list));
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(list.GetZone(0)->GetDescription(), "Tallinn,Estonia");
  }

  // Renamed: the zone of the old name takes the new one.
  TypeIntoControl(TTimeZoneFormsTestAccess::Edit_name(Frame_), "Riga");
  EXPECT_TRUE(Frame_.Save(list));
  EXPECT_EQ(list.Count(), count);
  EXPECT_EQ(list.GetZone(0)->GetDescription(), "Riga");

  // Renamed to another zone's name: that zone is updated.
  Frame_.LoadLines(list.GetZone(1)->GetLines());
  TypeIntoControl(TTimeZoneFormsTestAccess::Edit_name(Frame_), "UTC");
  EXPECT_TRUE(Frame_.Save(list));
  EXPECT_EQ(list.Count(), count);
  EXPECT_EQ(list.FindRule("UTC"), "EET+2EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");
  EXPECT_EQ(list.GetZone(1)->GetDescription(), "Helsinki,Finland");

  // A new zone named "custom.." is not added.
  Frame_.LoadLines("TZ4\r\nUTC", false);
  TypeIntoControl(TTimeZoneFormsTestAccess::Edit_name(Frame_), "custom..");
  EXPECT_FALSE(Frame_.Save(list));
  EXPECT_EQ(list.Count(), count);
}

// Each refused part is named with its reason and keeps what the saved zone held; the parts typed
// well are saved; a rule that parts typed well make but the device cannot read is named too.
TEST_F(TimeZoneFrameTest, ARefusedPartKeepsItsSavedValueAndTheOthersAreSaved) {
  TTimeZoneList& list = Config.GetTimeZones();
  Frame_.LoadLines(list.GetZone(0)->GetLines());
  TypeIntoControl(TTimeZoneFormsTestAccess::Edit_offset1(Frame_), "+3");
  TypeIntoControl(TTimeZoneFormsTestAccess::Edit_start(Frame_), "M13.5.0");
  TypeIntoControl(TTimeZoneFormsTestAccess::ComboBox_dst(Frame_), "E;ST");
  std::vector<std::string> names;
  Frame_.GetRefusedFields(names);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Time zone \"Tallinn,Estonia\": DST name \"E;ST\" is no abbreviation of "
                       "capital letters A-Z; the zone keeps EEST",
                       "Time zone \"Tallinn,Estonia\": DST start \"M13.5.0\" is no date Mm.w.d, Jn "
                       "or n; the zone keeps M3.5.0"}));
  EXPECT_TRUE(Frame_.Save(list));
  EXPECT_EQ(list.GetZone(0)->GetRule(), "EET+3EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");

  // Each part well typed, together no zone the device reads: the saved rule stays.
  Frame_.LoadLines(list.GetZone(0)->GetLines());
  TypeIntoControl(TTimeZoneFormsTestAccess::Edit_offset1(Frame_), "+23");
  TypeIntoControl(TTimeZoneFormsTestAccess::Edit_offset2(Frame_), "+2");
  names.clear();
  Frame_.GetRefusedFields(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "Time zone \"Tallinn,Estonia\": rule \"EET+23EEST+2,M3.5.0/03:00:00,M10.5.0/"
                "04:00:00\" is no valid rule; the zone keeps EET+3EEST+1,M3.5.0/03:00:00,M10.5.0/"
                "04:00:00"}));
  EXPECT_TRUE(Frame_.Save(list));
  EXPECT_EQ(list.GetZone(0)->GetRule(), "EET+3EEST+1,M3.5.0/03:00:00,M10.5.0/04:00:00");

  // A rule as a file gave it stays while nothing is typed.
  list.SetZone("Odd", "EET+2EEST+1,M3.5.0/03:00:00,M13");
  Frame_.LoadLines(list.FindZone("Odd")->GetLines());
  names.clear();
  Frame_.GetRefusedFields(names);
  EXPECT_TRUE(names.empty()) << names.front();
  EXPECT_TRUE(Frame_.Save(list));
  EXPECT_EQ(list.FindRule("Odd"), "EET+2EEST+1,M3.5.0/03:00:00,M13");
}

// ---------------------------------------------------------------------------------------------

class TimeZoneListTest : public LinuxUITest {
 protected:
  TFrame_TImezoneList& List() { return *Form.Frame(); }
  TQorGrid& Grid() { return *TTimeZoneFormsTestAccess::AdvStringGrid_TZList(List()); }
  TTimeZoneList& Zones() { return Config.GetTimeZones(); }
  std::string TZ() const { return Linux->GetTZFile()->GetText(); }

  // Shows the list modally, runs Action inside it and answers with OK or Cancel.
  int Run(std::function<void()> Action, bool Ok = true) {
    WhenModal([this, Action, Ok](QWidget*) {
      Action();
      Ok ? Form.accept() : Form.reject();
    });
    return Form.exec();
  }
  // Double clicks Row; Editor runs inside the zone editor, which is then closed with Ok.
  void DblClick(int Row, std::function<void(TTimezoneForm&)> Editor, bool Ok) {
    WhenModal([Editor, Ok](QWidget* Modal) {
      auto* editor = dynamic_cast<TTimezoneForm*>(Modal);
      ASSERT_NE(editor, nullptr);
      Editor(*editor);
      Ok ? editor->accept() : editor->reject();
    });
    List().DblClickRow(Row);
  }

  TForm_TZList Form;
};

TEST_F(TimeZoneListTest, RowsShowTheZonesAndTheNewRow) {
  Zones().AddItem("Broken##EET+2EEST+1,M3.5.0/03:00:00,M13");
  Run([&] {
    ASSERT_EQ(Grid().RowCount(), 6);
    EXPECT_EQ(Grid().CellText(0, 0), "1.");
    EXPECT_EQ(Grid().CellText(1, 0), "Tallinn,Estonia");
    EXPECT_EQ(Grid().CellText(2, 0), kEET);
    EXPECT_EQ(Grid().CellText(0, 5), "new");
    EXPECT_EQ(Grid().height(), 6 * Grid().DefaultRowHeight() + 3);
    EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_TZList(List())->count(), 5);
    EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_TZList(List())->currentText(), "Tallinn,Estonia");
    QColor background;
    QColor text;
    Grid().CellColors(2, 4, background, text);
    EXPECT_EQ(background, cInvalidColor);
    Grid().CellColors(2, 3, background, text);
    EXPECT_NE(background, cInvalidColor);
  });
}

TEST_F(TimeZoneListTest, DeleteSparesTheLocalZoneAndTheNewRowAndOKDropsTheZone) {
  // Only the list changes, so only the deletion can mark the configuration modified.
  Linux->GetTZFile()->SetText(Zones().GetLocalZone()->GetDeviceRule());
  Run([&] {
    auto pressDelete = [&](int Row) {
      Grid().View()->setCurrentIndex(Grid().Model()->index(Row, 1));
      QTest::keyClick(Grid().View(), Qt::Key_Delete);
    };
    pressDelete(0);  // the local zone
    pressDelete(4);  // "new"
    EXPECT_EQ(Grid().RowCount(), 5);
    pressDelete(1);
    EXPECT_EQ(Grid().RowCount(), 4);
    EXPECT_EQ(Grid().CellText(1, 1), "Stockholm,Sweden");
    // Nothing leaves the list before OK.
    EXPECT_EQ(Zones().Count(), 4);
  });
  EXPECT_EQ(Zones().Count(), 3);
  EXPECT_EQ(Zones().FindZone("Helsinki,Finland"), nullptr);
  EXPECT_TRUE(Config.IsModified());
}

TEST_F(TimeZoneListTest, CancelKeepsTheList) {
  Run(
      [&] {
        List().DeleteRow(1);
        EXPECT_EQ(Grid().RowCount(), 4);
      },
      false);
  EXPECT_EQ(Zones().Count(), 4);
  EXPECT_FALSE(Config.IsModified());
}

// The zone editor's OK changes the zones at once; the list's Cancel puts them back.
TEST_F(TimeZoneListTest, CancelUndoesWhatTheZoneEditorsOkChanged) {
  const std::string tz = TZ();
  Run(
      [&] {
        DblClick(
            3,
            [](TTimezoneForm& Editor) {
              TypeIntoControl(TTimeZoneFormsTestAccess::Edit_offset1(*Editor.Frame()), "+2");
            },
            true);
        DblClick(
            4, [](TTimezoneForm&) {}, true);
        EXPECT_EQ(Zones().GetZoneItem(3), "UTC##UTC+2");
        EXPECT_EQ(Zones().Count(), 5);
      },
      false);
  EXPECT_EQ(Zones().Count(), 4);
  EXPECT_EQ(Zones().GetZoneItem(3), "UTC##UTC");
  EXPECT_EQ(Zones().GetLocalZone()->GetDescription(), "Tallinn,Estonia");
  EXPECT_EQ(TZ(), tz);
  EXPECT_FALSE(Config.IsModified());
}

TEST_F(TimeZoneListTest, TheNewRowOpensTheEditorWithANumberedUTCZone) {
  Run([&] {
    ASSERT_EQ(Grid().RowCount(), 5);
    DblClick(
        4,
        [](TTimezoneForm& Editor) {
          EXPECT_EQ(TTimeZoneFormsTestAccess::Edit_name(*Editor.Frame())->text(), "TZ4");
          EXPECT_EQ(TTimeZoneFormsTestAccess::Edit_str(*Editor.Frame())->text(), "UTC");
          EXPECT_EQ(Editor.windowTitle(), "TZ4");
        },
        false);
    // Cancelled: no row.
    EXPECT_EQ(Grid().RowCount(), 5);
    DblClick(
        4,
        [](TTimezoneForm& Editor) {
          TypeIntoControl(TTimeZoneFormsTestAccess::Edit_offset1(*Editor.Frame()), "+3");
        },
        true);
    ASSERT_EQ(Grid().RowCount(), 6);
    EXPECT_EQ(Grid().CellText(0, 4), "5.");
    EXPECT_EQ(Grid().CellText(1, 4), "TZ4");
    EXPECT_EQ(Grid().CellText(2, 4), "UTC+3");
    EXPECT_EQ(Grid().CellText(0, 5), "new");
    EXPECT_EQ(List().RowZone(4), Zones().GetZone(4));
    EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_TZList(List())->count(), 5);
  });
  EXPECT_EQ(Zones().Count(), 5);
}

TEST_F(TimeZoneListTest, AnEditorThatAddsNothingAddsNoRow) {
  TModalAnswer yes;
  Run([&] {
    // "custom.." is never stored: named, and the new zone is not added.
    DblClick(
        4,
        [&](TTimezoneForm& Editor) {
          TypeIntoControl(TTimeZoneFormsTestAccess::Edit_name(*Editor.Frame()), "custom..");
          yes.Arm(QMessageBox::Yes);
        },
        true);
    EXPECT_NE(yes.Text.toStdString().find("\nTime zone \"TZ4\": name \"custom..\" is the "
                                          "list's placeholder name; the new zone is not added\n"),
              std::string::npos)
        << yes.Text.toStdString();
    // An existing zone's name updates that zone.
    DblClick(
        4,
        [](TTimezoneForm& Editor) {
          TypeIntoControl(TTimeZoneFormsTestAccess::Edit_name(*Editor.Frame()), "UTC");
          TypeIntoControl(TTimeZoneFormsTestAccess::Edit_str(*Editor.Frame()), "UTC+1");
        },
        true);
    EXPECT_EQ(Grid().RowCount(), 5);
    EXPECT_EQ(Grid().CellText(2, 3), "UTC+1");
    // The zone list stays as it was but for the update.
    EXPECT_EQ(List().RowZone(3), Zones().GetZone(3));
  });
  EXPECT_EQ(Zones().Count(), 4);
}

TEST_F(TimeZoneListTest, EditingARowRenamesItsZone) {
  Run([&] {
    DblClick(
        2,
        [](TTimezoneForm& Editor) {
          EXPECT_EQ(TTimeZoneFormsTestAccess::Edit_name(*Editor.Frame())->text(),
                    "Stockholm,Sweden");
          TypeIntoControl(TTimeZoneFormsTestAccess::Edit_name(*Editor.Frame()), "Oslo");
        },
        true);
    EXPECT_EQ(Grid().CellText(1, 2), "Oslo");
    EXPECT_EQ(TTimeZoneFormsTestAccess::ComboBox_TZList(List())->itemText(2), "Oslo");
  });
  EXPECT_EQ(Zones().GetZone(2)->GetDescription(), "Oslo");
}

TEST_F(TimeZoneListTest, OKWritesTheLocalZoneToTheDeviceAndMarksOnlyAChange) {
  // Nothing changed: nothing to save, and /etc/TZ stays as it was read.
  Linux->GetTZFile()->SetText("stale");
  Run([&] {});
  EXPECT_EQ(TZ(), "stale\r\n");
  EXPECT_FALSE(Config.IsModified());

  // No item chosen: the local zone stays and /etc/TZ is written from it again.
  Linux->GetTZFile()->SetText("stale");
  Run([&] { TTimeZoneFormsTestAccess::ComboBox_TZList(List())->setCurrentIndex(-1); });
  EXPECT_EQ(Zones().GetLocalZone(), Zones().GetZone(0));
  EXPECT_EQ(TZ(), "EET-2EEST-3,M3.5.0/03:00:00,M10.5.0/04:00:00\r\n");

  Config.ClearModified();
  Run([&] { TTimeZoneFormsTestAccess::ComboBox_TZList(List())->setCurrentIndex(3); });
  EXPECT_EQ(Zones().GetLocalZone(), Zones().GetZone(3));
  EXPECT_EQ(TZ(), "UTC0\r\n");
  EXPECT_TRUE(Config.IsModified());
}

// The zone a user cannot save changes nothing: named in the editor with its reasons (No keeps the
// editor open with what was typed), not added, and the device's zone stays.
TEST_F(TimeZoneListTest, ANewZoneWithARefusedPartIsNamedAndNotAdded) {
  TModalAnswer no;
  TModalAnswer yes;
  Run([&] {
    DblClick(
        4,
        [&](TTimezoneForm& Editor) {
          TypeIntoControl(TTimeZoneFormsTestAccess::ComboBox_std(*Editor.Frame()), "U;reboot");
          TypeIntoControl(TTimeZoneFormsTestAccess::Edit_offset1(*Editor.Frame()), "99");
          no.Arm(QMessageBox::No);
          Editor.accept();
          EXPECT_TRUE(Editor.isVisible());
          EXPECT_EQ(TTimeZoneFormsTestAccess::Edit_offset1(*Editor.Frame())->text(), "99");
          yes.Arm(QMessageBox::Yes);
        },
        true);
    EXPECT_EQ(Grid().RowCount(), 5);
    // Chosen as the local zone, the list's zones are all the device can read.
    TTimeZoneFormsTestAccess::ComboBox_TZList(List())->setCurrentIndex(3);
  });
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Time zone \"TZ4\": standard name \"U;reboot\" is no abbreviation of capital letters "
            "A-Z; the new zone is not added\n"
            "Time zone \"TZ4\": offset \"99\" is no offset [+-]hh[:mm[:ss]] (h 0-23, m and s "
            "0-59); the new zone is not added\n"
            "Save the other changes?");
  EXPECT_EQ(yes.Text, no.Text);
  EXPECT_EQ(Zones().Count(), 4);
  EXPECT_EQ(Zones().GetLocalZone()->GetDescription(), "UTC");
  EXPECT_EQ(TZ(), "UTC0\r\n");
}

// A zone whose rule the device cannot read (a file gave it) is not made the local zone.
TEST_F(TimeZoneListTest, AZoneWithARefusedRuleIsNotMadeLocal) {
  Zones().AddItem("Broken##EET+2EEST+1,M3.5.0/03:00:00,M13");
  Linux->GetTZFile()->SetText(Zones().GetLocalZone()->GetDeviceRule());
  const std::string tz = TZ();
  TModalAnswer no;
  TModalAnswer yes;
  WhenModal([&](QWidget*) {
    TTimeZoneFormsTestAccess::ComboBox_TZList(List())->setCurrentIndex(4);
    no.Arm(QMessageBox::No);
    Form.accept();
    EXPECT_TRUE(Form.isVisible());
    yes.Arm(QMessageBox::Yes);
    Form.accept();
  });
  EXPECT_EQ(Form.exec(), QDialog::Accepted);
  EXPECT_EQ(no.Text.toStdString(),
            "These values are invalid and are not saved:\n"
            "Localtime: zone \"Broken\" rule \"EET+2EEST+1,M3.5.0/03:00:00,M13\" is no valid "
            "rule; the device keeps Tallinn,Estonia\n"
            "Save the other changes?");
  EXPECT_EQ(Zones().GetLocalZone(), Zones().GetZone(0));
  EXPECT_EQ(TZ(), tz);
}

}  // namespace
}  // namespace qor::test
