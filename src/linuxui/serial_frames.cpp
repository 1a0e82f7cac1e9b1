/*
 * Edits serial PPP interfaces. Each form owns a copy of one entry: Load fills the copy and shows
 * it, and Entry reads the fields back into it through the field guard. The item around a form
 * derives its caption from the id and adds the entry to the list on saving; the list creates items
 * and hands them the free ports.
 */
#include "linuxui/serial_frames.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

#include "editor/helpers/qt_services.h"
#include "linuxui/interface_frames.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

// The configuration's ports are numbered from 1; a device has at most 256 of them.
constexpr int kMaxSerialPort = 256;
constexpr int kMaxBaudRate = 4000000;

}  // namespace

// Starts as a new interface holding the entry that Create returns. The fields are registered and
// filled before the guard is told they are loaded. OnIdChange is looked up at each change of the
// id text, since the owner sets it only after construction.
TFrame_serialif::TFrame_serialif(TKXSetupCData* Configuration, QWidget* Parent)
    : QWidget(Parent), FEntry(TLinuxConf_SerialIF_data::Create(Configuration)) {
  auto* layout = new QFormLayout(this);
  Edit_id = new TEditUpDown(0, 4095, 0, this);
  Edit_localIP = new QLineEdit(this);
  Edit_remoteIP = new QLineEdit(this);
  ComboBox_port = new QComboBox(this);
  ComboBox_port->setEditable(true);
  Edit_baud = new QLineEdit(this);
  Edit_mru = new TEditUpDown(128, 16384, 200, this);
  Edit_mtu = new TEditUpDown(128, 16384, 200, this);
  layout->addRow("id:", Edit_id);
  layout->addRow("Local ip:", Edit_localIP);
  layout->addRow("Remote ip:", Edit_remoteIP);
  layout->addRow("Port:", ComboBox_port);
  layout->addRow("Baudrate:", Edit_baud);
  layout->addRow("MRU:", Edit_mru);
  layout->addRow("MTU:", Edit_mtu);
  FFields.Add(Edit_id, "id");
  FFields.Add(Edit_localIP, "local ip", InterfaceAddressCheck(true));
  FFields.Add(Edit_remoteIP, "remote ip", InterfaceAddressCheck(true));
  FFields.Add(ComboBox_port, "port", checks::WholeNumber(1, kMaxSerialPort));
  FFields.Add(Edit_baud, "baud rate", checks::WholeNumber(1, kMaxBaudRate));
  FFields.Add(Edit_mru, "MRU");
  FFields.Add(Edit_mtu, "MTU");
  Show();
  FFields.Loaded(false);
  connect(Edit_id->LineEdit(), &QLineEdit::textChanged, this, [this] {
    if (OnIdChange) OnIdChange();
  });
}

// The up-down fields get the value first and the text last, so the text left standing is the
// entry's own number.
void TFrame_serialif::Show() {
  Edit_id->SetValue(FEntry->InterfaceNumber);
  Edit_id->SetText(QString::number(FEntry->InterfaceNumber));
  Edit_localIP->setText(AnsiToQString(FEntry->LocalIP));
  Edit_remoteIP->setText(AnsiToQString(FEntry->RemoteIP));
  Edit_mru->SetValue(FEntry->MRU);
  Edit_mru->SetText(QString::number(FEntry->MRU));
  Edit_mtu->SetValue(FEntry->MTU);
  Edit_mtu->SetText(QString::number(FEntry->MTU));
  ComboBox_port->setEditText(QString::number(FEntry->PortNumber));
  Edit_baud->setText(QString::number(FEntry->BaudRate));
}

// A null entry keeps the present one and shows it again, which drops what was typed.
void TFrame_serialif::Load(const TLinuxConf_SerialIF_data* Entry, bool Saved) {
  if (Entry != nullptr) FEntry->Assign(*Entry);
  Show();
  FFields.Loaded(Saved);
  // Called explicitly because textChanged stays silent when the new id equals the old text, and
  // because a change signalled during Show came before the guard was told of the load.
  if (OnIdChange) OnIdChange();
}

void TFrame_serialif::SetNumber(int N) {
  Edit_id->SetValue(N);
  Edit_id->SetText(QString::number(N));
  // For a new interface the assigned number then counts as loaded content, not as something typed.
  // A saved one keeps its loaded state.
  if (FFields.IsNew()) FFields.Loaded(false);
}

int TFrame_serialif::GetNumber() const {
  return TextToIntDef(FFields.Text(Edit_id->LineEdit()), FEntry->InterfaceNumber);
}

// Writes the fields into the frame's own entry and returns a reference to it, so a later Load or
// Entry call changes what the caller sees. Text that is no number leaves the held value: with
// 115200 held, an empty text from the guard still gives 115200.
const TLinuxConf_SerialIF_data& TFrame_serialif::Entry() {
  auto number = [this](const QWidget* Field, int& Value) {
    Value = TextToIntDef(FFields.Text(Field), Value);
  };
  number(Edit_id->LineEdit(), FEntry->InterfaceNumber);
  number(ComboBox_port, FEntry->PortNumber);
  number(Edit_baud, FEntry->BaudRate);
  number(Edit_mru->LineEdit(), FEntry->MRU);
  number(Edit_mtu->LineEdit(), FEntry->MTU);
  // A link has no prefix length, so a typed one is dropped.
  int prefix = 0;
  SplitTypedAddress(FFields.Text(Edit_localIP), FEntry->LocalIP, prefix);
  SplitTypedAddress(FFields.Text(Edit_remoteIP), FEntry->RemoteIP, prefix);
  return *FEntry;
}

// Clearing and refilling the box would change its edit text, so the text is saved first and put
// back last: a typed 5 stays even if only 2 and 3 are offered. The blocker keeps the box's own
// signals quiet meanwhile.
void TFrame_serialif::SetPortChoices(const TLines& Ports) {
  const QString text = ComboBox_port->currentText();
  const QSignalBlocker blocker(ComboBox_port);
  ComboBox_port->clear();
  for (const std::string& port : Ports) ComboBox_port->addItem(AnsiToQString(port));
  ComboBox_port->setEditText(text);
}

// ---------------------------------------------------------------------------------------------

TFrame_serialif_item::TFrame_serialif_item(TKXSetupCData* Configuration, QWidget* Parent)
    : TInterfaceItem("serial", Parent) {
  setObjectName("GroupBox_serialx");
  Frame_serialif1 = new TFrame_serialif(Configuration, this);
  // Set after the form is built, so the filling done in its constructor does not reach
  // UpdateCaption.
  Frame_serialif1->OnIdChange = [this] { UpdateCaption(); };
  PlaceFrame(Frame_serialif1);
}

void TFrame_serialif_item::Load(const TLinuxConf_SerialIF_data* Entry) {
  if (Entry == nullptr) return;
  Frame_serialif1->Load(Entry);
  UpdateCaption();
}

// Skips only a new interface with a refused field; a loaded one is still written, with the held
// value in place of the refused one.
void TFrame_serialif_item::Save(TLinuxConf_serialXList& List) const {
  if (IsSaved()) List.AddCopy(Frame_serialif1->Entry());
}

// ---------------------------------------------------------------------------------------------

TFrame_serialif_list::TFrame_serialif_list(TKXSetupCData* Configuration, QWidget* Parent)
    : TInterfaceList("Add Serial PPP Interface", "Frame_SX_n", Parent),
      FConfiguration(Configuration) {}

TFrame_serialif_item* TFrame_serialif_list::CreateItem() {
  return new TFrame_serialif_item(FConfiguration);
}

// The free ports are fetched once and every item is offered the same list. Without a callback the
// list is empty and the boxes keep just their text.
void TFrame_serialif_list::Refresh() {
  UpdateCaptions();
  TLines free;
  if (FFreePorts) FFreePorts(free);
  for (TFrame_serialif_item* item : Items()) item->SetPortChoices(free);
}

}  // namespace qor
