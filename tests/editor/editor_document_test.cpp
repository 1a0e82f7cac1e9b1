// The grids' rules and the add and remove dialogs work on a document without the editor form.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_rows.h"
#include "frames_access.h"
#include "model/device.h"
#include "model/setup_data.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

class DocumentWithoutForm : public ::testing::Test {
 protected:
  void SetUp() override {
    Document.Setup->GetProductSettings().SetProductCode("KXH");
    Document.Setup->InsertDevices(nullptr, false, -1, 2);
  }

  // Column 0 keeps the row's kind as a number in the cell's object pointer, so the pointer is cast
  // back and compared, never followed. Row 0 is the header; -1 means that no row has this kind.
  static int RowOf(TQorGrid& Grid, int Kind) {
    for (int row = 1; row < Grid.RowCount(); ++row) {
      if (reinterpret_cast<uintptr_t>(Grid.GetObject(0, row)) == static_cast<uintptr_t>(Kind)) {
        return row;
      }
    }
    return -1;
  }

  TStandInDocument Document;
};

TEST_F(DocumentWithoutForm, DeviceGridAsksTheDocumentForLockAndObjectsPage) {
  TQorGrid grid;
  TGridRules rules(Document);
  rules.BuildDeviceGrid(&grid);
  // One caption column and one column for each of the two devices.
  ASSERT_EQ(grid.ColCount(), 3);
  const int comment = RowOf(grid, kx_dfComment);
  ASSERT_GT(comment, 0);
  for (const bool locked : {false, true}) {
    Document.Locked = locked;
    bool canEdit = !locked;
    rules.DeviceConfCanEditCell(&grid, comment, 2, canEdit);
    EXPECT_EQ(canEdit, !locked) << "locked " << locked;
  }
  const int objects = RowOf(grid, kx_dfObjects);
  ASSERT_GT(objects, 0);
  // Device columns start at 1, so column 2 belongs to the device at index 1.
  rules.DeviceConfDblClickCell(&grid, objects, 2);
  ASSERT_EQ(Document.Shown.size(), 1u);
  EXPECT_EQ(Document.Shown[0], Document.Setup->GetDev(1));
}

TEST_F(DocumentWithoutForm, AddObjectsDialogInsertsIntoTheDocumentsConfiguration) {
  Document.Setup->InsertObjects(0, nullptr, -1, 2);
  Document.Setup->GetDev(0)->GetObject(1)->SetComment("second");
  TAddRemoveDialogs dialogs(Document);
  TaddObjectForm* form = dialogs.AddObject();
  // The form is made once and handed out again, so what is set on it below is still there when it
  // runs.
  EXPECT_EQ(form, dialogs.AddObject());
  form->SelectedDevice = 0;
  form->SelectedObject = 1;
  // Queued before exec, which blocks; the click on Add has to end the dialog, as nothing else here
  // closes it.
  QTimer::singleShot(0, form, [form] {
    TAddRemoveDialogsTestAccess::RadioOnDevice(form)->setChecked(true);
    TAddRemoveDialogsTestAccess::edNrToAdd(form)->setValue(2);
    TAddRemoveDialogsTestAccess::ButtonAdd(form)->click();
  });
  form->exec();
  const Device& dev = *Document.Setup->GetDev(0);
  // The status object, the 2 inserted above and the 2 added by the dialog.
  ASSERT_EQ(dev.GetObjectCount(), 5);
  // The new objects follow the selected one at index 1 and take over its comment, so they stand at
  // 2 and 3.
  EXPECT_EQ(dev.GetObject(2)->GetComment(), "second");
  EXPECT_EQ(dev.GetObject(3)->GetComment(), "second");
  EXPECT_TRUE(Document.IsModified());
}

}  // namespace
}  // namespace qor::test
