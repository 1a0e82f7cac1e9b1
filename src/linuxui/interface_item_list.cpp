/*
 * Builds the widgets that a list of numbered interfaces is made of, and keeps the items' captions
 * current. The list asks its owner through two optional callbacks: one may veto a removal, the
 * other supplies the ports text by interface name. That text is stored in the item, so its title
 * can be rebuilt without asking again.
 */
#include "linuxui/interface_item_list.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editor/helpers/qt_services.h"

namespace qor {

TInterfaceItem::TInterfaceItem(std::string NamePrefix, QWidget* Parent)
    : QGroupBox(Parent), FNamePrefix(std::move(NamePrefix)) {}

// Must not run before the derived item can answer GetNumber, since the caption set at the end
// calls it.
void TInterfaceItem::PlaceFrame(QWidget* Frame) {
  auto* layout = new QVBoxLayout(this);
  BitBtn_delete = new QPushButton("Delete", this);
  layout->addWidget(Frame);
  layout->addWidget(BitBtn_delete);
  UpdateCaption();
}

void TInterfaceItem::OnDeleteClick(std::function<void()> Handler) {
  // Each call adds another connection, so a second handler would run besides the first.
  connect(BitBtn_delete, &QPushButton::clicked, this, std::move(Handler));
}

void TInterfaceItem::SetPortsText(const std::string& Text) {
  FPortsText = Text;
  UpdateCaption();
}

void TInterfaceItem::UpdateCaption() {
  setTitle(AnsiToQString(GetInterfaceName() + " (" + FPortsText + ")"));
}

// ---------------------------------------------------------------------------------------------

TInterfaceListFrame::TInterfaceListFrame(const char* AddCaption, QWidget* Parent)
    : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox1 = new TItemScrollBox(this);
  layout->addWidget(ScrollBox1);
  Panel_Buttons = new QWidget(this);
  auto* buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  Button_Add = new QPushButton(AddCaption, Panel_Buttons);
  // It acts on Space or a click; it never stands as the dialog's default button.
  Button_Add->setAutoDefault(false);
  buttons->addWidget(Button_Add);
  buttons->addStretch(1);
  ScrollBox1->AddHead(Panel_Buttons);
}

void TInterfaceListFrame::OnAddClick(std::function<void()> Handler) {
  connect(Button_Add, &QPushButton::clicked, this, std::move(Handler));
}

void TInterfaceListFrame::PlaceItem(TInterfaceItem* Item, QWidget* After, const char* ItemName) {
  Item->hide();
  // The counter only grows, so object names stay unique after deletions: with three items placed
  // and one deleted, the next gets 4.
  Item->setObjectName(QString("%1%2").arg(ItemName).arg(++FCounter));
  ScrollBox1->Place(Item, After != nullptr ? After : Panel_Buttons);
}

bool TInterfaceListFrame::AllowRemoval(TInterfaceItem* Item) {
  // Without a callback this stays true and the item goes.
  bool allow = true;
  if (FRemoval) FRemoval(this, Item, allow, Item->GetInterfaceName());
  return allow;
}

void TInterfaceListFrame::UpdateCaptions(const std::vector<TInterfaceItem*>& Items) const {
  // With no callback or a null list, interface "serial0" is titled "serial0 ()".
  TLines* ports = FPorts ? FPorts() : nullptr;
  for (TInterfaceItem* item : Items)
    item->SetPortsText(ports != nullptr ? GetValue(*ports, item->GetInterfaceName()) : "");
}

}  // namespace qor
