/*
 * Edits the virtual interfaces of the configuration, one item each with an id, an address and a
 * mask. An item's Load copies an entry into the controls and has the field guard remember them;
 * the getters then read through that guard, so Save passes the loaded value for a refused field. A
 * change of id is passed up by callback to refresh the item's caption, and a change of mask
 * refreshes the netmask shown beside it.
 */
#include "linuxui/virtual_frames.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "editor/helpers/qt_services.h"
#include "foundation/ipv4_network.h"
#include "foundation/validators.h"
#include "linuxui/interface_frames.h"
#include "linuxui/shared_widgets.h"

namespace qor {

TFrame_IDIPMask::TFrame_IDIPMask(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QFormLayout(this);
  Edit_id = new TEditUpDown(0, 4095, 2, this);
  Edit_IP = new QLineEdit(this);
  Edit_mask = new TEditUpDown(kMaskPrefixMin, kVirtualMaskPrefixMax, 24, this);
  Label_mask2 = new QLabel(this);
  auto* mask = new QWidget(this);
  auto* maskLayout = new QHBoxLayout(mask);
  maskLayout->setContentsMargins(0, 0, 0, 0);
  maskLayout->addWidget(Edit_mask);
  maskLayout->addWidget(Label_mask2, 1);
  layout->addRow("id:", Edit_id);
  layout->addRow("IP:", Edit_IP);
  layout->addRow("Mask:", mask);
  FFields.Add(Edit_id, "id");
  FFields.Add(Edit_IP, "IP address", InterfaceAddressCheck(true));
  FFields.Add(Edit_mask->LineEdit(), "mask", InterfaceMaskCheck(Edit_mask->Max()));
  connect(Edit_id->LineEdit(), &QLineEdit::textChanged, this, [this] {
    if (OnIdChange) OnIdChange();
  });
  connect(Edit_mask->LineEdit(), &QLineEdit::textChanged, this, [this] { MaskChange(); });
  // Set after the connects, so MaskChange fills the netmask label at once. Loaded(false) must
  // follow it, as it marks the item new with the values then shown.
  SetPrefix(32);
  FFields.Loaded(false);
}

void TFrame_IDIPMask::MaskChange() {
  // A taken mask is shown written out: "24" gives 255.255.255.0. A refused text empties the label,
  // so no netmask of an earlier value stays beside it.
  const std::string text = QStringToAnsi(Edit_mask->Text());
  Label_mask2->setText(IsInterfaceMask(text, Edit_mask->Max())
                           ? AnsiToQString(PrefixToNetmask(MaskTextToPrefix(text, 32)))
                           : QString());
}

int TFrame_IDIPMask::GetId() const {
  return TextToIntDef(FFields.Text(Edit_id->LineEdit()), 0);
}

std::string TFrame_IDIPMask::GetAddress() const {
  std::string address;
  int prefix = 32;
  // The guard judges address and mask in one call. GetPrefix makes the same call and keeps the
  // other half, so the two getters agree as long as the fields don't change between them.
  GuardedAddress(FFields, Edit_IP, Edit_mask->LineEdit(), address, prefix);
  return address;
}

int TFrame_IDIPMask::GetPrefix() const {
  std::string address;
  int prefix = 32;
  GuardedAddress(FFields, Edit_IP, Edit_mask->LineEdit(), address, prefix);
  return prefix;
}

void TFrame_IDIPMask::SetId(int N) {
  Edit_id->SetValue(N);
  Edit_id->SetText(QString::number(N));
  // A new item takes its given id as the loaded one, so an id refused later falls back to this
  // number and not to the one before it.
  if (FFields.IsNew()) FFields.Loaded(false);
}

void TFrame_IDIPMask::SetPrefix(int N) {
  Edit_mask->SetValue(N);
  Edit_mask->SetText(QString::number(N));
}

void TFrame_IDIPMask::Load(const TLinuxConf_IpAndMask* Entry, bool Saved) {
  if (Entry != nullptr) {
    Edit_id->SetValue(Entry->GetId());
    Edit_id->SetText(QString::number(Entry->GetId()));
    Edit_IP->setText(AnsiToQString(Entry->Address));
    SetPrefix(Entry->PrefixLength);
  }
  // Reached for a null entry too: the controls keep what they show, and that becomes the loaded
  // state.
  FFields.Loaded(Saved);
  if (OnIdChange) OnIdChange();
}

// ---------------------------------------------------------------------------------------------

TFrame_VirtualInterface::TFrame_VirtualInterface(QWidget* Parent)
    : TInterfaceItem("virtual", Parent) {
  setObjectName("GroupBox_vif");
  Frame_IDIPMask1 = new TFrame_IDIPMask(this);
  Frame_IDIPMask1->OnIdChange = [this] { UpdateCaption(); };
  PlaceFrame(Frame_IDIPMask1);
}

void TFrame_VirtualInterface::Load(const TLinuxConf_Network_VifX* Entry) {
  if (Entry == nullptr) return;
  Frame_IDIPMask1->Load(Entry);
  UpdateCaption();
}

void TFrame_VirtualInterface::Save(TLinuxConf_VifList& List) const {
  if (!IsSaved()) return;
  // The clamp comes before the cast, as a uint8_t would wrap: 300 would become 44, while clamped
  // it stays at 255.
  List.AddInterface(Frame_IDIPMask1->GetId(), Frame_IDIPMask1->GetAddress(),
                    static_cast<uint8_t>(std::clamp(Frame_IDIPMask1->GetPrefix(), 0, 255)));
}

// ---------------------------------------------------------------------------------------------

TFrame_VirtualInterfaces::TFrame_VirtualInterfaces(QWidget* Parent)
    : TInterfaceList("Add Virtual Interface", "Frame_VIF_n", Parent) {}

}  // namespace qor
