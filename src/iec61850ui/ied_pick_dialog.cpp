/*
 * Lets the user bind one device to an IED of a loaded description and choose which of its data
 * sets and DO and AO objects to take. SetDevice must come before exec, because showing the dialog
 * fills the controls from the device, file, IED and selection it stored. Data flows one way: the
 * file decides the IED list, the IED decides the data sets, and the stored selection then sets the
 * check marks. UpdateInfo closes the circle by reading the controls back into that selection and
 * counting the objects. Button_OKClick writes the filter, the objects and the port's address.
 */
#include "iec61850ui/ied_pick_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <fmt/format.h>
#include "editor/helpers/qt_services.h"

#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "foundation/ipv4_network.h"
#include "foundation/tcpip_conf.h"
#include "foundation/ui_services.h"
#include "foundation/validators.h"
#include "iec61850ui/compare_dialog.h"
#include "iec61850ui/dialog_blocks.h"
#include "iec61850ui/iec61850ui.h"
#include "model/containers.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// UpdateNetworkSettings takes only the IP address from the IED and pairs it with this fixed TCP
// port.
constexpr uint16_t kIedTcpPort = 7001;

// The filter as OK would leave it: its source texts and its selection.
std::string FilterState(const T61850Filter& Filter) {
  // The line breaks keep neighbouring fields apart: without them "ab" followed by "c" would read
  // the same as "a" followed by "bc", and a change could pass unnoticed.
  return Filter.FileName + '\n' + Filter.MD5 + '\n' + Filter.IEDName + '\n' +
         Filter.Selection->GetText();
}

}  // namespace

TForm_iec61850IEDPickForm::TForm_iec61850IEDPickForm(QWidget* Parent)
    : TForm_iec61850IEDPick(Parent) {
  setObjectName(QStringLiteral("Form_iec61850IEDPick"));
  setWindowTitle(QStringLiteral("IED Pick"));
  auto* layout = new QVBoxLayout(this);
  // A fixed dialog as large as its visible panels.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* source = new QGridLayout;
  cbFile = new QComboBox(this);
  cbFile->setObjectName(QStringLiteral("cbFile"));
  cbFile->setMinimumWidth(260);
  cbIED = new QComboBox(this);
  cbIED->setObjectName(QStringLiteral("cbIED"));
  cbIED->setMinimumWidth(260);
  source->addWidget(new QLabel(QStringLiteral("File:"), this), 0, 0);
  source->addWidget(cbFile, 0, 1);
  source->addWidget(new QLabel(QStringLiteral("IED:"), this), 1, 0);
  source->addWidget(cbIED, 1, 1);
  layout->addLayout(source);

  auto* createRow = new QHBoxLayout;
  // AddCreateRow makes the check box and the arrow button and hands them back through its last two
  // arguments, so it has to run before the connect calls below use them.
  AddCreateRow(this, createRow, QStringLiteral("Create objects"), CheckBox_Create, SpeedButton_adv);
  layout->addLayout(createRow);

  Panel_ObjSelection = new QWidget(this);
  Panel_ObjSelection->setObjectName(QStringLiteral("Panel_ObjSelection"));
  auto* panel = new QVBoxLayout(Panel_ObjSelection);
  panel->setContentsMargins(0, 0, 0, 0);
  auto* datasetsRow = new QHBoxLayout;
  AdvControlDropDown_Datasets = new QToolButton(Panel_ObjSelection);
  AdvControlDropDown_Datasets->setObjectName(QStringLiteral("AdvControlDropDown_Datasets"));
  AdvControlDropDown_Datasets->setToolButtonStyle(Qt::ToolButtonTextOnly);
  AdvControlDropDown_Datasets->setArrowType(Qt::NoArrow);
  AdvControlDropDown_Datasets->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  datasetsRow->addWidget(new QLabel(QStringLiteral("DS:"), Panel_ObjSelection));
  datasetsRow->addWidget(AdvControlDropDown_Datasets, 1);
  panel->addLayout(datasetsRow);
  // The check list drops down below the button, as a popup of this dialog.
  FDatasetPopup = new QFrame(this, Qt::Popup);
  FDatasetPopup->setObjectName(QStringLiteral("DatasetPopup"));
  FDatasetPopup->setFrameShape(QFrame::StyledPanel);
  auto* popup = new QVBoxLayout(FDatasetPopup);
  popup->setContentsMargins(0, 0, 0, 0);
  cbDatasets = new QListWidget(FDatasetPopup);
  cbDatasets->setObjectName(QStringLiteral("cbDatasets"));
  popup->addWidget(cbDatasets);
  CheckBox_CreateDO = new QCheckBox(QStringLiteral("Create DO objects"), Panel_ObjSelection);
  CheckBox_CreateDO->setObjectName(QStringLiteral("CheckBox_CreateDO"));
  CheckBox_CreateDO->setChecked(true);
  CheckBox_CreateAO = new QCheckBox(QStringLiteral("Create AO objects"), Panel_ObjSelection);
  CheckBox_CreateAO->setObjectName(QStringLiteral("CheckBox_CreateAO"));
  CheckBox_CreateAO->setChecked(true);
  panel->addWidget(CheckBox_CreateDO);
  panel->addWidget(CheckBox_CreateAO);
  layout->addWidget(Panel_ObjSelection);

  CheckBox_UpdNet = new QCheckBox(QStringLiteral("Update network settings"), this);
  CheckBox_UpdNet->setObjectName(QStringLiteral("CheckBox_UpdNet"));
  layout->addWidget(CheckBox_UpdNet);

  Memo_info = NewInfoMemo(this);
  // Room for three text lines and a small margin; UpdateInfo writes two lines, and the fixed
  // height keeps the dialog from changing size with the text.
  Memo_info->setFixedHeight(QFontMetrics(Memo_info->font()).lineSpacing() * 3 + 8);
  layout->addWidget(Memo_info);

  auto* buttons = new QHBoxLayout;
  Button_Compare = new QPushButton(QStringLiteral("Compare"), this);
  Button_Compare->setObjectName(QStringLiteral("Button_Compare"));
  // In a QDialog a push button is auto-default unless told otherwise, so with the focus on Compare
  // the Enter key would press it instead of OK.
  Button_Compare->setAutoDefault(false);
  buttons->addWidget(Button_Compare);
  buttons->addStretch(1);
  AddOkCancel(this, buttons, Button_OK, Button_Cancel);
  layout->addLayout(buttons);

  // currentIndexChanged and itemChanged also fire when code changes the widgets, which is why the
  // Fill methods and SelectionToControls block signals. clicked fires for the user's action only,
  // so setChecked on the check boxes needs no such guard.
  connect(cbFile, &QComboBox::currentIndexChanged, this, [this] { cbFileChange(); });
  connect(cbIED, &QComboBox::currentIndexChanged, this, [this] { cbIEDChange(); });
  connect(CheckBox_Create, &QCheckBox::clicked, this, [this] { CheckBox_CreateClick(); });
  connect(CheckBox_UpdNet, &QCheckBox::clicked, this, [this] { CheckBox_CreateClick(); });
  connect(SpeedButton_adv, &QToolButton::clicked, this, [this] { SpeedButton_advClick(); });
  connect(AdvControlDropDown_Datasets, &QToolButton::clicked, this, [this] { ShowDatasetList(); });
  connect(cbDatasets, &QListWidget::itemChanged, this, [this] { cbDatasetsClickCheck(); });
  connect(CheckBox_CreateDO, &QCheckBox::clicked, this, [this] { CheckBox_DeleteClick(); });
  connect(CheckBox_CreateAO, &QCheckBox::clicked, this, [this] { CheckBox_DeleteClick(); });
  connect(Button_Compare, &QPushButton::clicked, this, [this] { Button_CompareClick(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Takes the starting state from the device's filter. The selection is copied through its text, so
// ticking boxes in the dialog changes FSelection and leaves the filter's own selection alone until
// OK.
void TForm_iec61850IEDPickForm::SetDevice(Device* Dev) {
  FDevice = Dev;
  if (Dev != nullptr) {
    const T61850Filter& filter = Dev->Get61850Filter();
    FData = filter.Data;
    FIED = filter.IED;
    FSelection.SetText(filter.Selection->GetText());
  } else {
    FData = nullptr;
    FIED = nullptr;
    FSelection.Clear();
  }
  FObjectNames.Clear();
}

int TForm_iec61850IEDPickForm::exec() {
  // Window-modal to the window the user came from, so that a window shown from here (the
  // comparison) is not blocked as everything else would be by an application-modal loop.
  QWidget* owner = QApplication::activeWindow();
  // The owner needs a native window of its own to serve as transient parent; with no such window
  // active the dialog falls back to blocking the whole application.
  if (owner != nullptr && owner != this && owner->windowHandle() != nullptr) {
    setWindowModality(Qt::WindowModal);
    // Asking for the id forces the native window into being. Before the first show windowHandle()
    // could still be null, and the next line follows it.
    winId();
    windowHandle()->setTransientParent(owner->windowHandle());
  } else {
    setWindowModality(Qt::ApplicationModal);
    // The dialog may be run again after a window-modal run, so a parent left from that run is
    // taken off.
    if (windowHandle() != nullptr) windowHandle()->setTransientParent(nullptr);
  }
  return TForm_iec61850IEDPick::exec();
}

void TForm_iec61850IEDPickForm::showEvent(QShowEvent* Event) {
  TForm_iec61850IEDPick::showEvent(Event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. Refilling then would reset the controls while the user is working in them.
  if (!Event->spontaneous()) FormShow();
}

// The order matters: FillFiles settles FData, FillIEDs needs it to settle FIED, FillDatasets lists
// that IED's data sets, and only then are there items for SelectionToControls to tick. UpdateInfo
// comes last because it overwrites FSelection with what the controls show.
void TForm_iec61850IEDPickForm::FormShow() {
  SpeedButton_adv->setChecked(false);
  SpeedButton_adv->setVisible(CheckBox_Create->isChecked());
  FillFiles();
  FillIEDs();
  Panel_ObjSelection->setVisible(SpeedButton_adv->isChecked());
  FillDatasets();
  SelectionToControls();
  UpdateInfo();
}

void TForm_iec61850IEDPickForm::FillFiles() {
  // clear and addItem move the current index, and cbFileChange would then run while FFiles and the
  // combo are still out of step.
  const QSignalBlocker quiet(cbFile);
  cbFile->clear();
  // Entry 0 is the null that belongs to "-". From here on both grow together, so a combo index is
  // also an index into FFiles.
  FFiles.assign(1, nullptr);
  cbFile->addItem(QStringLiteral("-"));
  TKXSetupData* setup = GetCurrentSetupData_61850();
  if (setup != nullptr) {
    TFastStringList<T61850Data*> names(false, TDuplicates::dupAccept);
    setup->Get61850List()->ListFileNames(names);
    for (int i = 0; i < names.Count(); ++i) {
      cbFile->addItem(AnsiToQString(names.Strings(i)));
      FFiles.push_back(names.Objects(i));
    }
  }
  int index = 0;
  for (size_t i = 1; i < FFiles.size(); ++i) {
    // The pointers are compared and not followed. With no match the index stays 0, which selects
    // "-" and sets FData to null below.
    if (FFiles[i] == FData) index = static_cast<int>(i);
  }
  cbFile->setCurrentIndex(index);
  // A description the configuration no longer holds is not followed.
  FData = FFiles[static_cast<size_t>(index)];
}

// Keeps FIED if the current description still lists it. After a change of file the former IED is
// not found, so the choice moves to the new file's first IED.
void TForm_iec61850IEDPickForm::FillIEDs() {
  const QSignalBlocker quiet(cbIED);
  cbIED->clear();
  FIEDs.assign(1, nullptr);
  cbIED->addItem(QStringLiteral("-"));
  if (FData != nullptr) {
    TFastStringList<TIEDItem*> names(false, TDuplicates::dupAccept);
    FData->ListIEDNames(names);
    for (int i = 0; i < names.Count(); ++i) {
      cbIED->addItem(AnsiToQString(names.Strings(i)));
      FIEDs.push_back(names.Objects(i));
    }
  }
  int index = 0;
  for (size_t i = 1; i < FIEDs.size(); ++i) {
    if (FIEDs[i] == FIED) index = static_cast<int>(i);
  }
  const int last = cbIED->count() - 1;
  // Entry 1 is preferred to "-" whenever it exists. With three IEDs last is 3, the minimum is 1,
  // and an index of 0 becomes 1; with "-" alone last is 0, the minimum is 0, and the index stays
  // 0, leaving FIED null.
  if (index < std::min(1, last)) index = 1;
  cbIED->setCurrentIndex(index);
  FIED = FIEDs[static_cast<size_t>(index)];
}

void TForm_iec61850IEDPickForm::FillDatasets() {
  const QSignalBlocker quiet(cbDatasets);
  cbDatasets->clear();
  // The plain captions are put back first, so that without an IED no counts of the former one
  // remain.
  CheckBox_CreateDO->setText(QStringLiteral("Create DO objects"));
  CheckBox_CreateAO->setText(QStringLiteral("Create AO objects"));
  if (FIED == nullptr) return;
  CheckBox_CreateDO->setText(
      QString::asprintf("Create DO objects (%d)", FIED->OwnObjects.CountOfKind(k61850KindDO)));
  CheckBox_CreateAO->setText(
      QString::asprintf("Create AO objects (%d)", FIED->OwnObjects.CountOfKind(k61850KindAO)));
  for (const auto& dataset : FIED->Datasets) {
    // Giving the list as parent appends the item, so row i stands for data set i of the IED. The
    // other methods rely on this equal order when they call Datasets.GetItem(i).
    auto* item = new QListWidgetItem(AnsiToQString(dataset->GetShortName() + " (" +
                                                   std::to_string(dataset->Objects.Count()) + ")"),
                                     cbDatasets);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // An item shows a check box only once it has a check state. The real marks are set by
    // SelectionToControls, which has to follow each refill.
    item->setCheckState(Qt::Unchecked);
  }
}

void TForm_iec61850IEDPickForm::SelectionToControls() {
  {
    // Each setCheckState would otherwise emit itemChanged and reach UpdateInfo, which rewrites
    // FSelection from the half-set controls while this loop is still reading it.
    const QSignalBlocker quiet(cbDatasets);
    if (FSelection.IsAll()) {
      SpeedButton_adv->setChecked(false);
      // A hidden panel is how the dialog says "everything": ControlsToSelection turns it back into
      // a selection of all. The boxes are ticked as well, so that opening the panel starts from
      // the full set.
      Panel_ObjSelection->hide();
      for (int i = 0; i < cbDatasets->count(); ++i) cbDatasets->item(i)->setCheckState(Qt::Checked);
      CheckBox_CreateDO->setChecked(true);
      CheckBox_CreateAO->setChecked(true);
    } else {
      SpeedButton_adv->setChecked(true);
      Panel_ObjSelection->setVisible(CheckBox_Create->isChecked());
      for (int i = 0; i < cbDatasets->count() && FIED != nullptr; ++i) {
        const TDatasetItem& dataset = *FIED->Datasets.GetItem(i);
        const bool on =
            FSelection.IsSelected(dataset.GetShortName()) || FSelection.IsSelected(dataset.Name);
        cbDatasets->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
      }
      CheckBox_CreateDO->setChecked(FSelection.IsDOSelected());
      CheckBox_CreateAO->setChecked(FSelection.IsAOSelected());
    }
  }
  UpdateDropDownText();
}

void TForm_iec61850IEDPickForm::ControlsToSelection(T61850DSObjectSelection& Selection) const {
  Selection.Clear();
  // isHidden tells whether the panel itself was hidden, whereas isVisible would also be false
  // while the dialog around it is not on screen. The check boxes are not consulted in this case.
  if (Panel_ObjSelection->isHidden()) {
    Selection.SelectAll(true);
    return;
  }
  for (int i = 0; i < cbDatasets->count() && FIED != nullptr; ++i) {
    Selection.SetSelected(FIED->Datasets.GetItem(i)->GetShortName(),
                          cbDatasets->item(i)->checkState() == Qt::Checked);
  }
  if (CheckBox_CreateDO->isChecked()) Selection.SetDOSelected(true);
  if (CheckBox_CreateAO->isChecked()) Selection.SetAOSelected(true);
}

void TForm_iec61850IEDPickForm::UpdateDropDownText() {
  const int count = cbDatasets->count();
  TIntegerRangeForbiddenPorts range;
  range.SetLimits(1, count);
  std::string names;
  int checked = 0;
  for (int i = 0; i < count; ++i) {
    if (cbDatasets->item(i)->checkState() != Qt::Checked || FIED == nullptr) continue;
    // Data sets are numbered from 1 in the button text, while the rows count from 0.
    range.AddValue(i + 1);
    names += (checked++ > 0 ? "," : "") + FIED->Datasets.GetItem(i)->GetShortName();
  }
  std::string text = range.GetText();
  // Names are added only to a partial choice. With four data sets and rows 0, 1 and 3 ticked, the
  // range gets 1, 2 and 4 and the three names follow, joined by commas; with all four or none
  // ticked the range text stands alone.
  if (checked > 0 && checked < count) text += ": " + names;
  // A button reads "&" as its shortcut mark.
  AdvControlDropDown_Datasets->setText(AnsiToQString(text).replace('&', QStringLiteral("&&")));
}

// Brings FSelection in line with the controls and then counts what it covers. Without an IED it
// returns before that, so the former selection survives a visit to "-" and applies again to the
// next IED.
void TForm_iec61850IEDPickForm::UpdateInfo() {
  if (FIED == nullptr) {
    Memo_info->clear();
    return;
  }
  ControlsToSelection(FSelection);
  FObjectNames.Clear();
  FIED->ListSelectedObjects(FObjectNames, &FSelection);
  int present = 0;
  // Until a comparison is made, every selected object counts as lacking: without a configuration
  // or a device, 12 selected objects show as (0+12-0).
  int lacking = FObjectNames.Count();
  int surplus = 0;
  TKXSetupData* setup = GetCurrentSetupData_61850();
  if (setup != nullptr && FDevice != nullptr) {
    TFastStringList<> references(true, TDuplicates::dupIgnore);
    for (int i = 0; i < FObjectNames.Count(); ++i) references.Add(FObjectNames.Strings(i));
    setup->CompareDeviceReferences(*FDevice, references, present, lacking, surplus);
  }
  const QString counts = QString::asprintf("(%d+%d-%d)", present, lacking, surplus);
  Memo_info->setPlainText(
      QString::asprintf("%-15s %4d", "Dataset count:", FIED->Datasets.Count()) + '\n' +
      QString::asprintf("%-15s %4d %-15s", "Obejct count:", FIED->Objects.Count(),
                        counts.toLatin1().constData()));
}

void TForm_iec61850IEDPickForm::cbFileChange() {
  const int index = cbFile->currentIndex();
  // A combo without a current entry reports -1, which must not be used as an index.
  if (index < 0 || index >= static_cast<int>(FFiles.size())) return;
  FData = FFiles[static_cast<size_t>(index)];
  FillIEDs();
  FillDatasets();
  SelectionToControls();
  UpdateInfo();
}

void TForm_iec61850IEDPickForm::cbIEDChange() {
  const int index = cbIED->currentIndex();
  if (index < 0 || index >= static_cast<int>(FIEDs.size())) return;
  FIED = FIEDs[static_cast<size_t>(index)];
  FillDatasets();
  SelectionToControls();
  UpdateInfo();
}

void TForm_iec61850IEDPickForm::CheckBox_CreateClick() {
  SpeedButton_adv->setVisible(CheckBox_Create->isChecked());
  Panel_ObjSelection->setVisible(SpeedButton_adv->isChecked());
}

void TForm_iec61850IEDPickForm::SpeedButton_advClick() {
  Panel_ObjSelection->setVisible(SpeedButton_adv->isChecked());
  // Opening or closing the panel changes what is selected, since a closed panel stands for the
  // whole IED, so the counts have to be made anew.
  UpdateInfo();
}

void TForm_iec61850IEDPickForm::cbDatasetsClickCheck() {
  UpdateDropDownText();
  UpdateInfo();
}

void TForm_iec61850IEDPickForm::CheckBox_DeleteClick() {
  UpdateInfo();
}

void TForm_iec61850IEDPickForm::ShowDatasetList() {
  // At least as wide as the button, and as tall as the rows up to 300 pixels: 5 rows of 18 pixels
  // give 98, while 20 rows would give 368 and are cut to 300, leaving the list to scroll.
  FDatasetPopup->resize(
      std::max(AdvControlDropDown_Datasets->width(), cbDatasets->sizeHintForColumn(0) + 8),
      std::min(300, cbDatasets->count() * cbDatasets->sizeHintForRow(0) + 8));
  FDatasetPopup->move(
      AdvControlDropDown_Datasets->mapToGlobal(QPoint(0, AdvControlDropDown_Datasets->height())));
  FDatasetPopup->show();
}

void TForm_iec61850IEDPickForm::Button_CompareClick() {
  TForm_Compare61850Form* compare = GetForm_Compare61850Form();
  // The comparison gets the file now chosen in the dialog, which may differ from the one in the
  // device's filter until OK is pressed.
  compare->SetDevice(FDevice);
  compare->SetData(FData);
  compare->show();
  compare->raise();
  compare->activateWindow();
}

void TForm_iec61850IEDPickForm::Button_OKClick() {
  TKXSetupData* setup = GetCurrentSetupData_61850();
  bool changed = false;
  int result = QDialog::Accepted;
  if (FDevice != nullptr) {
    T61850Filter& filter = FDevice->Get61850Filter();
    // The state is taken before SetSource and ControlsToSelection write into the filter, so
    // pressing OK without altering anything does not by itself mark the configuration as modified.
    const std::string before = FilterState(filter);
    filter.SetSource(FData, FIED);
    ControlsToSelection(*filter.Selection);
    changed = FilterState(filter) != before;
  }
  if (CheckBox_Create->isChecked()) {
    T61850MergeLeftOut leftOut;
    // The device is updated after its filter has been written above, so the filter already holds
    // the new source and selection at this point.
    if (FDevice != nullptr && setup != nullptr &&
        setup->UpdateDeviceFrom61850Model(*FDevice, true, &leftOut)) {
      changed = true;
      TellMergeLeftOut(this, leftOut, setup->GetObjectLimit());
    }
  } else {
    // Without "Create objects" the dialog ends as rejected even though the filter was written; a
    // caller cannot read the result as "nothing changed".
    result = QDialog::Rejected;
  }
  if (CheckBox_UpdNet->isChecked() && FIED != nullptr && FDevice != nullptr) {
    if (Port* port = FDevice->GetPort()) {
      if (UpdateNetworkSettings(*port)) changed = true;
    }
  }
  // The filter, the objects and the address are the configuration's, whatever the result.
  if (changed && setup != nullptr) setup->SetModified(true);
  done(result);
}

// FIED must not be null here; Button_OKClick checks it before the call. Each way out shows one
// message, and the return value tells whether the port was altered.
bool TForm_iec61850IEDPickForm::UpdateNetworkSettings(Port& Prt) {
  const std::string file = FData != nullptr ? FData->GetFileName() : std::string();
  const std::string& ip = FIED->IP;
  const uint8_t mode = Prt.GetCommunicationMode();
  // A serial port's record would keep the address unseen: no file writes it and no cell shows
  // it. Its mode is the user's to change.
  if (!IsTcpIpCommMode(mode)) {
    // A mode beyond the name table is shown as "?" instead of being used as an index.
    const std::string_view modeName =
        mode < CommModeNames.size() ? CommModeNames[mode] : std::string_view("?");
    ShowMessageBox(this,
                   fmt::format(cIedNoNetworkSettingsFmt, Prt.Index + 1, file, FIED->Name, modeName),
                   cIedNetworkCaption, mb::MB_OK | mb::MB_ICONWARNING);
    return false;
  }
  TPortTcpIpConf conf = Prt.GetTcpIp();
  // An IED whose file gives no address has "0.0.0.0": the port's own address is worth more.
  if (!IsValidIPv4(ip) || TryStrToIPv4(ip) == 0) {
    ShowMessageBox(
        this,
        fmt::format(cIedNoAddressFmt, file, FIED->Name, Prt.Index + 1, TcpIpConfGetEndpoint(conf)),
        cIedNetworkCaption, mb::MB_OK | mb::MB_ICONWARNING);
    return false;
  }
  TcpIpConfSetIP(conf, ip);
  TcpIpConfSetPort(conf, kIedTcpPort);
  // conf is a copy that has been edited, so comparing its bytes with the port's current ones shows
  // whether anything differs. A port that already has this address is not written and returns
  // false, but the user still gets the message.
  const bool changed = conf.Bytes != Prt.GetTcpIp().Bytes;
  if (changed) Prt.SetTcpIp(conf);
  ShowMessageBox(this,
                 fmt::format(cIedAddressTakenFmt, Prt.Index + 1, file, FIED->Name, ip, kIedTcpPort),
                 cIedNetworkCaption, mb::MB_OK | mb::MB_ICONINFORMATION);
  return changed;
}

}  // namespace qor
