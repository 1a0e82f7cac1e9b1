// The popups of the four grids, the change marks with the Confirm button, deleting objects
// whose upward address is 0, the dialog commands of the popups, the lock while an external
// editor runs and the exchange of the QJ radios with the configuration.

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/dialogs/formula_help.h"
#include "editor/dialogs/log_form.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/qj_frame.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/status_bar.h"
#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/external_editor_lock.h"
#include "editor/roads/tools_road.h"
#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Builds the context menus of the port, device, object and formula grids and runs their commands
// against the open configuration. Menu entries act on the cell last clicked, read from the shared
// grid settings, and mostly open a dialog or call the setup data directly. Objects can be marked
// instead of changed at once: marks set a pending flag on their device, the flags decide whether
// Confirm is visible, and Confirm deletes the red objects and resets the other marks. While an
// external editor holds the lock, adding and removing are disabled. The QJ radios are loaded from
// and stored into the configuration's reserved bytes.
constexpr uint8_t kMarkNone = 0;
constexpr uint8_t kMarkDelete = 3;
constexpr uint8_t kMarkToPLC = 4;

// Passed as the predicate to the setup's mark and delete calls, and used by CountUpAddressZero to
// decide whether those commands are offered.
bool UpAddressZero(const Objekt& Object) {
  return Object.GetAddressUp() == 0;
}

// A device without a port answers false, so callers need to check only the device pointer.
bool IsIec61850Client(Device& Dev) {
  Port* prt = Dev.GetPort();
  return prt != nullptr && prt->GetProtocol() == prIec61850Down;
}

// Looks at every object because a device stays pending as long as a single mark is left on it.
bool HasMark(const Device& Dev) {
  for (int i = 0; i < Dev.GetObjectCount(); ++i) {
    if (Dev.GetObject(i)->GetChangeMark() != kMarkNone) return true;
  }
  return false;
}

// Status objects are not counted, so a device whose only zero address is on its status object gets
// no delete entry in the menu.
int CountUpAddressZero(const Device& Dev) {
  int n = 0;
  for (int i = 0; i < Dev.GetObjectCount(); ++i) {
    const Objekt& object = *Dev.GetObject(i);
    if (!object.IsDeviceStatusObject() && UpAddressZero(object)) ++n;
  }
  return n;
}

// The comparison window, modeless and brought to the front; no device compares them all.
void ShowCompare(Device* Dev) {
  if (TForm_Compare61850* form = GetForm_Compare61850()) {
    form->SetDevice(Dev);
    form->show();
    form->raise();
    form->activateWindow();
  }
}

// Keeps the context menu from opening while Blocked answers true.
class TContextMenuBlocker : public QObject {
 public:
  // Blocked is asked at each context menu event, so the answer follows the configuration open at
  // that moment rather than the one open when the filter was installed.
  TContextMenuBlocker(QObject* Parent, std::function<bool()> Blocked)
      : QObject(Parent), FBlocked(std::move(Blocked)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::ContextMenu && FBlocked()) {
      // Returning true keeps the event from the watched widget; accepting it as well keeps Qt from
      // offering it to the parent widget.
      Event->accept();
      return true;
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<bool()> FBlocked;
};

// The connection ends when Context is destroyed, so Run is not called on a dead owner. The action
// is returned so that callers can disable it in the same statement.
QAction* AddItem(QMenu* Menu, const QString& Text, QObject* Context, std::function<void()> Run) {
  QAction* item = Menu->addAction(Text);
  QObject::connect(item, &QAction::triggered, Context, [Run = std::move(Run)] { Run(); });
  return item;
}

// For the fixed items of the port and device popups, which are built once and then shown, hidden
// or disabled through the kept pointers.
QAction* NamedItem(QMenu* Menu, const char* Name, const char* Text, QObject* Context,
                   std::function<void()> Run) {
  QAction* item = AddItem(Menu, QString::fromLatin1(Text), Context, std::move(Run));
  item->setObjectName(QString::fromLatin1(Name));
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

void TEditingRoad::BuildEditingControls(TDataToGridObjects& Objects,
                                        TDataToGridFormulas& Formulas) {
  FObjectsBinder = &Objects;
  FFormulasBinder = &Formulas;
  for (TDataToGridMain* binder : {static_cast<TDataToGridMain*>(FObjectsBinder),
                                  static_cast<TDataToGridMain*>(FFormulasBinder)}) {
    // Both binders share one handler; BuildGridPopup tells them apart by comparing the binder's
    // address with the two pointers stored above.
    binder->OnBuildPopup = [this](TDataToGridMain& Binder) { BuildGridPopup(Binder); };
  }
  // Product type 6 has no object popup at all: neither a click (on the viewport) nor the Menu key
  // (on the view) opens one.
  FView.objectConf->WhenViewMade([this](TQorTableView& GridView) {
    for (QWidget* target : {static_cast<QWidget*>(&GridView), GridView.viewport()}) {
      target->installEventFilter(new TContextMenuBlocker(
          this, [this] { return Setup() != nullptr && Setup()->GetProductType() == 6; }));
    }
  });

  portPopup = new QMenu(FView.portConf);
  portPopup->setObjectName(QStringLiteral("portPopup"));
  addPorts = NamedItem(portPopup, "addPorts", "Add Ports", this, [this] { addPortsClick(); });
  removePorts =
      NamedItem(portPopup, "removePorts", "Remove Ports", this, [this] { removePortsClick(); });
  clearPorts = NamedItem(portPopup, "clearPorts", "Clear", this, [this] { clearPortsClick(); });
  portPopup->addSeparator();
  MenuItem_PortTemplateCreate =
      NamedItem(portPopup, "MenuItem_PortTemplateCreate", "Create Template", this, [this] {
        // The port is read when the item is chosen, not when the menu is built, because this menu
        // is built once and reused for every click.
        Port* prt = GridSettings().ClickedCell.Prt;
        if (prt != nullptr) FSession.CreatePortTemplate(*prt);
      });
  menuOpenBrowser = NamedItem(portPopup, "menuOpenBrowser", "Open Browser", this, [this] {
    Port* prt = GridSettings().ClickedCell.Prt;
    if (prt != nullptr) FTools.OpenWebInterface(prt);
  });
  // Visibility depends on the clicked port, so it is worked out again just before each opening.
  connect(portPopup, &QMenu::aboutToShow, this, [this] { portPopupPopup(); });
  FView.portConf->SetPopupMenu(portPopup);

  devicePopup = new QMenu(FView.deviceConf);
  devicePopup->setObjectName(QStringLiteral("devicePopup"));
  AddDevices1 =
      NamedItem(devicePopup, "AddDevices1", "Add Devices", this, [this] { AddDevices1Click(); });
  RemoveDevices1 = NamedItem(devicePopup, "RemoveDevices1", "Remove Devices", this,
                             [this] { RemoveDevices1Click(); });
  Clear1 = NamedItem(devicePopup, "Clear1", "Clear", this, [this] { Clear1Click(); });
  devicePopup->addSeparator();
  ComparewithICDSCD1 =
      NamedItem(devicePopup, "ComparewithICDSCD1", "Compare with ICD/SCD", this, [this] {
        if (Device* dev = GridSettings().ClickedCell.Dev) ShowCompare(dev);
      });
  CompareAlldeviceswithICDSCD1 =
      NamedItem(devicePopup, "CompareAlldeviceswithICDSCD1", "Compare All devices with ICD/SCD",
                this, [] { ShowCompare(nullptr); });
  menuCreateTemplateDev =
      NamedItem(devicePopup, "menuCreateTemplateDev", "Create Template", this, [this] {
        Device* dev = GridSettings().ClickedCell.Dev;
        if (dev != nullptr) FSession.CreateDeviceTemplate(*dev);
      });
  connect(devicePopup, &QMenu::aboutToShow, this, [this] { devicePopupPopup(); });
  FView.deviceConf->SetPopupMenu(devicePopup);

  // The entries depend on which addresses are 0 at the moment, so the menu is filled again each
  // time it opens.
  connect(PopupMenu_delete, &QMenu::aboutToShow, this, [this] { PopupMenu_deletePopup(); });
  connect(FActions.Confirm, &QAction::triggered, this, [this] { Button_ConfirmClick(); });

  // Built now, no longer waiting for their parts.
  for (QAction* built : {FActions.Tips, FActions.About, FActions.Confirm}) built->setEnabled(true);
  connect(FActions.Tips, &QAction::triggered, this, [this] { menuTipsClick(); });
  connect(FActions.About, &QAction::triggered, this, [this] { About1Click(); });
  connect(FActions.SCD, &QAction::triggered, this, [this] { ToolButtonSCDClick(); });
  connect(FView.StatusBar1, &TCustStatsBar::doubleClicked, this,
          [this] { GetLogForm(FView.Window)->show(); });
}

// ---------------------------------------------------------------------------------------------
// Object and formula grid popups

void TEditingRoad::BuildGridPopup(TDataToGridMain& Binder) {
  QMenu* menu = Binder.GetPopupMenu();
  if (menu == nullptr || !Setup()) return;
  TKXSetupData& setup = *Setup();
  const TClickedCell& clicked = GridSettings().ClickedCell;
  const TKXObjectFields field = GridSettings().ClickedField;
  // Read once per build. The menu is rebuilt for each opening, so these items need no update in
  // FollowExternalEditorLock.
  const bool editable = !FLock.IsLocked();
  // The binder clears the items; the colour sub-menu of the last opening goes with them.
  for (QMenu* old : menu->findChildren<QMenu*>(QStringLiteral("ColorMenu"))) old->deleteLater();

  if (&Binder == FFormulasBinder) {
    // The edit entries need at least one formula and a click in the formula column; the entries
    // below appear for any column.
    if (setup.GetFrmObjCount() > 0 && field == kx_offFormula) {
      AddItem(menu, QStringLiteral("Edit Formula"), this, [this] { EditFormula(); });
      AddItem(menu, QStringLiteral("Edit with Vexcal"), this,
              [this] { FTools.EditFormulaWithVXClick(); });
      menu->addSeparator();
    }
    AddItem(menu, QStringLiteral("Add Formulas"), this, [this] {
      AddFormula1Click();
    })->setEnabled(editable);
    AddItem(menu, QStringLiteral("Remove Formulas"), this, [this] {
      RemoveFormulas1Click();
    })->setEnabled(editable);
    menu->addSeparator();
    AddItem(menu, QStringLiteral("Clear"), this, [this] { Clear2Click(); })->setEnabled(editable);
    menu->addSeparator();
    return;
  }
  // Product type 6 gets no object entries even if the binder asks for a menu, in line with the
  // event filter that blocks its opening.
  if (&Binder != FObjectsBinder || setup.GetProductType() == 6) return;

  AddItem(menu, QStringLiteral("Add Objects"), this, [this] {
    AddObjects1Click();
  })->setEnabled(editable);
  AddItem(menu, QStringLiteral("Remove Objects"), this, [this] {
    RemoveObjects1Click();
  })->setEnabled(editable);
  menu->addSeparator();
  if (FObjectsBinder->TreeMode) {
    AddItem(menu, QStringLiteral("Expand All"), this, [this] { ExpandAll1Click(); });
    AddItem(menu, QStringLiteral("Collapse All"), this, [this] { CollapseAll1Click(); });
    menu->addSeparator();
  }
  // Both compare entries depend on the product supporting group 10. The first also needs the
  // clicked device to be an IEC 61850 client, the second just one such device anywhere in the
  // setup.
  if (FSession.ProductSettings().IsSupported(10)) {
    Device* dev = clicked.Dev;
    if (dev != nullptr && IsIec61850Client(*dev)) {
      // The device is captured as a pointer now, so the entry keeps the device the menu was opened
      // on, whatever ClickedCell holds later.
      AddItem(menu, QStringLiteral("Compare with ICD/SCD"), this, [dev] { ShowCompare(dev); });
    }
    bool any = false;
    for (int i = 0; i < setup.GetDevCount() && !any; ++i) any = IsIec61850Client(*setup.GetDev(i));
    if (any) {
      AddItem(menu, QStringLiteral("Compare All devices with ICD/SCD"), this,
              [] { ShowCompare(nullptr); });
    }
  }
  menu->addSeparator();
  if (field == kx_ofForbPorts && setup.GetProductType() != 0) {
    // The entries quote the column's own caption, so their text follows whatever the grid calls
    // the column.
    const QString caption = QString::fromStdString(FObjectsBinder->GetCaption(kx_ofForbPorts));
    AddItem(menu, QStringLiteral("Add to [%1]").arg(caption), this,
            [this] { menuAddForbPorts1Click(); });
    AddItem(menu, QStringLiteral("Set [%1]").arg(caption), this,
            [this] { menuSetForbPorts1Click(); });
    AddItem(menu, QStringLiteral("Remove from [%1]").arg(caption), this,
            [this] { menuRemoveForbPorts1Click(); });
    menu->addSeparator();
  }
  if (clicked.Obj != nullptr && clicked.Dev != nullptr && !clicked.Obj->IsDeviceStatusObject()) {
    // The numbers shown are one-based: the object with index 4 in the device with index 0 gives
    // "Color 1-5".
    QMenu* colors = menu->addMenu(QString::fromStdString(
        fmt::format("Color {}-{}", clicked.Dev->Index + 1, clicked.Obj->Index + 1)));
    colors->setObjectName(QStringLiteral("ColorMenu"));
    // The entry for the mark the object already has is disabled: with mark 3, Red is disabled and
    // Gray is enabled; with no mark it is the other way round.
    const uint8_t mark = clicked.Obj->GetChangeMark();
    AddItem(colors, QStringLiteral("Gray(don't modify)"), this, [this] {
      Graydontmodify1Click();
    })->setEnabled(mark != kMarkNone);
    AddItem(colors, QStringLiteral("Red (delete)"), this, [this] {
      Reddelete1Click();
    })->setEnabled(mark != kMarkDelete);
    AddItem(colors, QStringLiteral("Blue(to PLC)"), this, [this] { BluetoPLC1Click(); });
  }
}

void TEditingRoad::ExpandAll1Click() {
  // The view is expanded first, then each device's state is written to the binder, so that both
  // hold the same state afterwards.
  FView.objectConf->ExpandAll();
  for (int i = 0; i < Setup()->GetDevCount(); ++i) {
    FObjectsBinder->SetNodeExpanded(*Setup()->GetDev(i), true);
  }
}

void TEditingRoad::CollapseAll1Click() {
  FView.objectConf->ContractAll();
  for (int i = 0; i < Setup()->GetDevCount(); ++i) {
    FObjectsBinder->SetNodeExpanded(*Setup()->GetDev(i), false);
  }
}

// ---------------------------------------------------------------------------------------------
// Change marks and Confirm

void TEditingRoad::SetClickedObjectMark(uint8_t Mark) {
  // All three colour commands end here. Without a clicked object and device, or on a status
  // object, nothing changes, so status objects cannot be marked from the colour menu.
  const TClickedCell& clicked = GridSettings().ClickedCell;
  Objekt* object = clicked.Obj;
  Device* dev = clicked.Dev;
  if (object == nullptr || dev == nullptr || object->IsDeviceStatusObject()) return;
  object->SetChangeMark(Mark);
  FView.objectConf->RepaintRow(clicked.Row);
  // The flag is worked out from all objects of the device, not from Mark. With two red objects,
  // turning one gray leaves the device pending; turning the second gray clears it.
  dev->SetPendingChanges(HasMark(*dev));
  UpdateConfirmButton();
}

void TEditingRoad::Graydontmodify1Click() {
  SetClickedObjectMark(kMarkNone);
}
void TEditingRoad::Reddelete1Click() {
  SetClickedObjectMark(kMarkDelete);
}
void TEditingRoad::BluetoPLC1Click() {
  SetClickedObjectMark(kMarkToPLC);
}

// Confirm is visible exactly when some device has pending changes; the search stops at the first
// one found.
void TEditingRoad::UpdateConfirmButton() {
  bool pending = false;
  for (int i = 0; i < Setup()->GetDevCount() && !pending; ++i) {
    pending = Setup()->GetDev(i)->PendingChanges != 0;
  }
  FActions.Confirm->setVisible(pending);
}

void TEditingRoad::Button_ConfirmClick() {
  // Grid edits are finished first, while the objects they may belong to still exist.
  FDocument.FinishGridEdits();
  // Deletion has to come before the marks are reset below; in the other order no object would
  // carry kMarkDelete any more and nothing would be deleted.
  const int deleted = Setup()->DeleteMarkedObjects(kMarkDelete);
  for (int d = 0; d < Setup()->GetDevCount(); ++d) {
    Device& dev = *Setup()->GetDev(d);
    // Devices without the pending flag are skipped, so their objects are not touched.
    if (dev.PendingChanges == 0) continue;
    for (int i = 1; i < dev.GetObjectCount(); ++i) dev.GetObject(i)->SetChangeMark(kMarkNone);
    dev.SetPendingChanges(false);
  }
  // With nothing deleted, only mark colours can have changed, and this repaint shows it.
  if (deleted == 0) FView.objectConf->RepaintAll();
  FActions.Confirm->setVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Objects with upward address 0

void TEditingRoad::PopupMenu_deletePopup() {
  QMenu* menu = PopupMenu_delete;
  // An address still being typed is finished before the zero addresses are counted, so the entries
  // match the stored values.
  FDocument.FinishGridEdits();
  menu->clear();
  if (!Setup()) return;
  // Offers up to two entries: one for the clicked device if it has a zero address, and one for the
  // whole setup if any device has. With neither, the menu stays empty.
  Device* clickedDev = GridSettings().ClickedCell.Dev;
  if (clickedDev != nullptr && CountUpAddressZero(*clickedDev) > 0) {
    // The caption counts devices from 1, so the device with index 2 is offered as "obj.upAddr=0 in
    // dev.3".
    AddItem(menu,
            QString::fromStdString(fmt::format("obj.upAddr=0 in dev.{}", clickedDev->Index + 1)),
            this, [this, clickedDev] { UpAddrZeroClick(clickedDev); });
  }
  bool any = false;
  for (int i = 0; i < Setup()->GetDevCount() && !any; ++i) {
    any = CountUpAddressZero(*Setup()->GetDev(i)) > 0;
  }
  if (any)
    AddItem(menu, QStringLiteral("obj.upAddr=0"), this, [this] { UpAddrZeroClick(nullptr); });
}

// A null Dev means all devices. A given Dev is only compared by pointer with the current device
// list before use, since it was captured when the menu was filled.
void TEditingRoad::UpAddrZeroClick(Device* Dev) {
  if (!Setup()) return;
  // The device may have gone since the menu was built.
  if (Dev != nullptr && Setup()->Devices().IndexOf(Dev) < 0) return;
  // In control-only mode the objects are marked for deletion and Confirm is shown, so they go only
  // when Button_ConfirmClick runs. Otherwise they are deleted at once, without a further question
  // here.
  if (TDataToGridCommonSettings::IsCtrlOnly()) {
    const int marked = Dev != nullptr ? Setup()->MarkDeviceObjects(kMarkDelete, *Dev, UpAddressZero)
                                      : Setup()->MarkObjects(kMarkDelete, UpAddressZero);
    if (marked > 0) {
      FView.objectConf->RepaintAll();
      FActions.Confirm->setVisible(true);
    }
  } else if (Dev != nullptr) {
    Setup()->DeleteDeviceObjectsWhere(*Dev, UpAddressZero);
  } else {
    Setup()->DeleteObjectsWhere(UpAddressZero);
  }
}

// ---------------------------------------------------------------------------------------------
// Port and device grid popups

void TEditingRoad::portPopupPopup() {
  Port* prt = GridSettings().ClickedCell.Prt;
  // A template can be made only from an upward IEC 60870 port, and the browser opened only for a
  // web server port; without a clicked port both entries are hidden.
  MenuItem_PortTemplateCreate->setVisible(prt != nullptr && prt->GetProtocol() == prIec60870Up);
  menuOpenBrowser->setVisible(prt != nullptr && prt->GetProtocol() == prWebServer);
}

void TEditingRoad::devicePopupPopup() {
  // Without a setup the items keep the state of the last opening.
  if (!Setup()) return;
  TKXSetupData& setup = *Setup();
  const int count = setup.GetDevCount();
  // These two states are set again at each opening from both the device count and the lock,
  // because FollowExternalEditorLock looks at the lock alone. After an unlock with no devices,
  // Remove is therefore disabled here again.
  RemoveDevices1->setEnabled(count > 0 && !FLock.IsLocked());
  // Adding stops at the limit: with a limit of 10, nine devices still allow it and ten do not.
  AddDevices1->setEnabled(count < setup.GetDeviceLimit() && !FLock.IsLocked());
  Device* clicked = GridSettings().ClickedCell.Dev;
  const bool group10 = FSession.ProductSettings().IsSupported(10);
  bool any = false;
  // Without group 10 the loop does not run at all, so any stays false and the compare-all entry is
  // hidden.
  for (int i = 0; i < count && group10 && !any; ++i) any = IsIec61850Client(*setup.GetDev(i));
  ComparewithICDSCD1->setVisible(group10 && clicked != nullptr && IsIec61850Client(*clicked));
  CompareAlldeviceswithICDSCD1->setVisible(any);
  menuCreateTemplateDev->setVisible(clicked != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Dialog commands

TAddRemoveDialogs& TEditingRoad::AddRemoveDialogs() {
  // Created on first use and kept for later commands. ReleaseAddRemoveDialogs drops it, after
  // which references handed out earlier are invalid and the next call creates a new one.
  if (!FAddRemoveDialogs) FAddRemoveDialogs = std::make_unique<TAddRemoveDialogs>(FDocument);
  return *FAddRemoveDialogs;
}

void TEditingRoad::ReleaseAddRemoveDialogs() {
  FAddRemoveDialogs.reset();
}

// Defaulted here rather than in the header because the dialogs' owner is a complete type in this
// file, which std::unique_ptr needs in order to delete it.
TEditingRoad::~TEditingRoad() = default;

void TEditingRoad::EditFormula() {
  EditClickedFormula(FDocument, FView.Window, FView.formulaConf);
}

void TEditingRoad::addPortsClick() {
  AddRemoveDialogs().AddPort()->exec();
  FocusPageGrid();
}

void TEditingRoad::removePortsClick() {
  TremovePort* form = AddRemoveDialogs().RemovePort();
  // Each port is a column, so the preselected port is the current column less the fixed ones. With
  // one fixed column, column 3 gives index 2, and column 0 would give -1 and is raised to 0.
  form->SelectedIndex = std::max(FView.portConf->CurrentCol() - FView.portConf->FixedCols(), 0);
  form->exec();
}

void TEditingRoad::clearPortsClick() {
  // The ports are cleared only after the user confirms; Clear1Click does the same for devices.
  if (ConfirmDeleteAllPorts(FView.Window)) Setup()->ClearPorts();
}

void TEditingRoad::AddDevices1Click() {
  AddRemoveDialogs().AddDevice()->exec();
  FocusPageGrid();
}

void TEditingRoad::RemoveDevices1Click() {
  TremoveDevice* form = AddRemoveDialogs().RemoveDevice();
  // Devices are columns too, so the index is found as in removePortsClick.
  form->SelectedIndex = std::max(FView.deviceConf->CurrentCol() - FView.deviceConf->FixedCols(), 0);
  form->exec();
}

void TEditingRoad::Clear1Click() {
  if (ConfirmDeleteAllDevices(FView.Window)) Setup()->ClearDevices();
}

void TEditingRoad::AddObjects1Click() {
  if (!CanAddObject()) return;
  const TClickedCell& clicked = GridSettings().ClickedCell;
  TaddObjectForm* form = AddRemoveDialogs().AddObject();
  // Device and object are preselected only as a pair; if either is missing, the dialog starts on
  // the first object of the first device.
  const bool known = clicked.Obj != nullptr && clicked.Dev != nullptr;
  form->SelectedDevice = known ? clicked.Dev->Index : 0;
  form->SelectedObject = known ? clicked.Obj->Index : 0;
  form->exec();
  FocusPageGrid();
}

void TEditingRoad::RemoveObjects1Click() {
  // Each device is counted as having one status object that cannot be erased. Four devices with
  // four objects in total therefore leave nothing to remove, and neither does an empty setup,
  // where 0 <= 0 holds.
  if (Setup()->GetTotalObjectCount() <= Setup()->GetDevCount()) {
    MessageBox("There are no objects to erase and Status objects cannot be erased.",
               "No Objects to erase", mb::MB_ICONERROR);
    return;
  }
  const TClickedCell& clicked = GridSettings().ClickedCell;
  TremoveObjectForm* form = AddRemoveDialogs().RemoveObject();
  const bool known = clicked.Obj != nullptr && clicked.Dev != nullptr;
  form->SelectedDevice = known ? clicked.Dev->Index : 0;
  form->SelectedObject = known ? clicked.Obj->Index : 0;
  form->exec();
}

void TEditingRoad::AddFormula1Click() {
  // Focus returns to the grid even when no formula can be added and the dialog is not opened.
  if (CanAddFormula()) AddRemoveDialogs().AddFormula()->exec();
  FocusPageGrid();
}

void TEditingRoad::RemoveFormulas1Click() {
  if (Setup()->GetFrmObjCount() == 0) {
    MessageBox("You have no formulas to erase, try adding some before erasing", "No Formulas",
               mb::MB_ICONERROR);
    return;
  }
  TremoveFormulaForm* form = AddRemoveDialogs().RemoveFormula();
  // Formulas are rows, unlike ports and devices, so the index comes from the top row of the
  // selection less the fixed rows, and is at least 0.
  form->SelectedIndex =
      std::max(FView.formulaConf->SelectionTopRow() - FView.formulaConf->FixedRows(), 0);
  form->exec();
}

void TEditingRoad::Clear2Click() {
  // The second button, No, is the default, so pressing Enter by habit does not erase the formulas.
  const int answer =
      MessageBox("ALL formulas will be erased form current configuration. Are You Sure?",
                 "Erasing Formulas", mb::MB_YESNO | mb::MB_ICONWARNING | mb::MB_DEFBUTTON2);
  if (answer == mb::IDYES) Setup()->ClearFormulaObjects();
}

void TEditingRoad::menuAddForbPorts1Click() {
  // The mode tells ForbiddenPortsClick what to do with the ports: 1 removes, 2 adds and 3 sets
  // them.
  ForbiddenPortsClick(2);
}
void TEditingRoad::menuSetForbPorts1Click() {
  ForbiddenPortsClick(3);
}
void TEditingRoad::menuRemoveForbPorts1Click() {
  ForbiddenPortsClick(1);
}

void TEditingRoad::ForbiddenPortsClick(int Mode) {
  const TClickedCell& clicked = GridSettings().ClickedCell;
  // The dialog takes a one-based device number: index 0 is passed as 1, and 1 is also used when no
  // device was clicked.
  FTools.PortGroups().ForbiddenPorts(Mode, clicked.Dev != nullptr ? clicked.Dev->Index + 1 : 1);
  FView.objectConf->RepaintCol(clicked.Col);
}

void TEditingRoad::menuTipsClick() {
  GetHelpForm(FView.Window)->show();
}

void TEditingRoad::About1Click() {
  GetAboutBox(FView.Window)->exec();
}

void TEditingRoad::ToolButtonSCDClick() {
  FDocument.FinishGridEdits();
  // The SCL load dialog comes with the IEC 61850 import; until then the button opens nothing.
  QDialog* load = GetForm_iec61850Load();
  // The grids are refreshed only after the dialog is accepted; a cancelled load leaves them as
  // they are.
  if (load != nullptr && load->exec() == QDialog::Accepted) FDocument.RefreshGrids(nullptr);
}

// ---------------------------------------------------------------------------------------------
// External-editor lock

void TEditingRoad::FollowExternalEditorLock(bool Locked) {
  // The flag is shared through the grid settings; the buttons and fixed menu items below are
  // switched one by one.
  GridSettings().ReadOnly = Locked;
  const bool on = !Locked;
  ToolButton_Add->setEnabled(on);
  ToolButton_Remove->setEnabled(on);
  for (QAction* item : {addPorts, AddDevices1, removePorts, RemoveDevices1, clearPorts, Clear1,
                        FActions.SCD, FActions.Confirm}) {
    // Actions that do not exist are skipped. The object and formula popups are not listed because
    // BuildGridPopup asks the lock itself.
    if (item != nullptr) item->setEnabled(on);
  }
}

// ---------------------------------------------------------------------------------------------
// QJ I/O choices

TFrame_QJio* TEditingRoad::QJFrame() {
  // The frame is created on the first call and returned unchanged afterwards. Its parent is the QJ
  // page, which deletes it under Qt's ownership rules.
  if (Frame_QJio1 != nullptr) return Frame_QJio1;
  Frame_QJio1 = new TFrame_QJio(FView.QJIOPage);
  if (auto* layout = qobject_cast<QVBoxLayout*>(FView.QJIOPage->layout())) {
    layout->addWidget(Frame_QJio1);
  }
  Frame_QJio1->OnPanelRadioClick = [this] { RadioButtonDIIndicator1Click(); };
  Frame_QJio1->OnAcknowledgeClick = [this] { RadioButtonDIIndicator1Click(); };
  Frame_QJio1->SetCommonSettings(&GridSettings());
  // The open configuration's choices, as a load gives them to a frame that is there.
  LoadQJChoices();
  return Frame_QJio1;
}

void TEditingRoad::LoadQJChoices() {
  if (!Setup() || Frame_QJio1 == nullptr) return;
  const auto& radios = Frame_QJio1->PanelRadioButtons();
  const auto& choices = Setup()->ReservedBytes;
  // The radios come in pairs, one from each half of the list: radio i and radio i + kPanels belong
  // to the same panel.
  constexpr int kPanels = TFrame_QJio::kPanelRadioCount / 2;
  // While this is set, RadioButtonDIIndicator1Click does not store. Otherwise a handler called
  // halfway through could write radios not yet loaded over the bytes still being read.
  FIORadioLoading = true;
  for (int i = 0; i < kPanels; ++i) {
    const size_t first = static_cast<size_t>(i);
    // A non-zero byte checks the radio in the first half, zero the one in the second. With 4
    // panels, choices[1] = 1 checks radio 1 and choices[1] = 0 checks radio 5.
    radios[choices[first] != 0 ? first : first + kPanels]->setChecked(true);
  }
  // Called before the flag is cleared, so a store it may trigger is still ignored.
  Frame_QJio1->MMBAcknowledgeClick();
  FIORadioLoading = false;
}

void TEditingRoad::StoreQJChoices() {
  if (!Setup() || Frame_QJio1 == nullptr) return;
  const auto& radios = Frame_QJio1->PanelRadioButtons();
  for (size_t i = 0; i < radios.size(); ++i) {
    // Every radio has its own byte, so both halves are written, though LoadQJChoices reads only
    // the first. With 4 panels, choosing radio 5 stores byte 1 as 0 and byte 5 as 1.
    Setup()->ReservedBytes[i] = radios[i]->isChecked() ? 1 : 0;
  }
}

// Handles both the panel radios and the acknowledge click; each user change stores all radios
// again, not just the one clicked.
void TEditingRoad::RadioButtonDIIndicator1Click() {
  if (!FIORadioLoading) StoreQJChoices();
}

}  // namespace qor
