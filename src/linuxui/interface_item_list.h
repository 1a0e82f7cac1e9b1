#pragma once

// A list of numbered interfaces of one kind ("serial%d", "virtual%d"): one item per interface,
// a group box with the frame of its fields and a Delete button, listed below an Add button.
// Written to the model only by SaveAll.

#include <QGroupBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "linuxconf/name_values.h"
#include "linuxui/replace_interface.h"
#include "linuxui/shared_widgets.h"

namespace qor {

// One item: titled with its interface name and the ports that use it.
class TInterfaceItem : public QGroupBox {
 public:
  // The name is NamePrefix and the item's number.
  TInterfaceItem(std::string NamePrefix, QWidget* Parent);

  virtual int GetNumber() const = 0;
  std::string GetInterfaceName() const { return InterfaceName(GetNumber()); }
  std::string InterfaceName(int Number) const { return FNamePrefix + std::to_string(Number); }
  void SetPortsText(const std::string& Text);
  void UpdateCaption();
  // Handler runs when the user asks to delete the item.
  void OnDeleteClick(std::function<void()> Handler);

 protected:
  // Lays out Frame above the Delete button; the derived item calls it once its frame is made.
  void PlaceFrame(QWidget* Frame);

 private:
  std::string FNamePrefix;
  std::string FPortsText;

  friend struct TInterfaceItemListTestAccess;

  QPushButton* BitBtn_delete = nullptr;
};

// The Add button above the items, and the callbacks the items' removal and captions ask.
class TInterfaceListFrame : public QWidget {
 public:
  void SetRemovalCallback(TRemovalCallback Callback) { FRemoval = std::move(Callback); }
  void SetPortsCallback(TPortsCallback Callback) { FPorts = std::move(Callback); }

 protected:
  TInterfaceListFrame(const char* AddCaption, QWidget* Parent);
  // Handler runs when the user asks for a new item.
  void OnAddClick(std::function<void()> Handler);
  // Places a new hidden item below After (the Add button without one), named ItemName<counter>.
  void PlaceItem(TInterfaceItem* Item, QWidget* After, const char* ItemName);
  // Asks the removal callback; true when the item may go.
  bool AllowRemoval(TInterfaceItem* Item);
  // The items' captions from the ports callback.
  void UpdateCaptions(const std::vector<TInterfaceItem*>& Items) const;

 private:
  int FCounter = 0;
  TRemovalCallback FRemoval;
  TPortsCallback FPorts;

  friend struct TInterfaceItemListTestAccess;

  TItemScrollBox* ScrollBox1 = nullptr;
  QWidget* Panel_Buttons = nullptr;
  QPushButton* Button_Add = nullptr;
};

// TItem is a TInterfaceItem with Load(const entry*), Save(TList&), SetNumber, IsSaved (false for a
// new item with a refused field, which Save leaves out) and Report(Lines); TList has Clear() and
// Items().
template <class TItem, class TList>
class TInterfaceList : public TInterfaceListFrame {
 public:
  void SetList(TList* List) {
    FList = List;
    for (TItem* item : FItems) delete item;
    FItems.clear();
    if (List == nullptr) return;
    for (const auto& entry : List->Items()) {
      TItem* item = NewItem();
      item->Load(entry.get());
      item->show();
    }
  }

  void SaveAll() {
    if (FList == nullptr) return;
    FList->Clear();
    for (TItem* item : FItems) item->Save(*FList);
  }

  // The names Save writes; with IncludeInvalid also those of the items it leaves out.
  void GetNames(TLines& Strings, bool IncludeInvalid) const {
    for (TItem* item : FItems) {
      if (IncludeInvalid || item->IsSaved()) Strings.push_back(item->GetInterfaceName());
    }
  }

  void GetRefusedFields(std::vector<std::string>& Names) const {
    for (TItem* item : FItems) item->Report(Names);
  }

  virtual void Refresh() { UpdateCaptions(); }

  void Button_AddClick() {
    std::vector<int> used;
    for (TItem* item : FItems) used.push_back(item->GetNumber());
    TItem* item = NewItem();
    item->SetNumber(FirstFreeId(0, 1000, used, 2));
    item->show();
    Refresh();
  }

  void DeleteClick(TItem* Item) {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it == FItems.end()) return;
    if (AllowRemoval(Item)) {
      FItems.erase(it);
      Item->hide();
      Item->deleteLater();
    }
    UpdateCaptions();
  }

  const std::vector<TItem*>& Items() const { return FItems; }

 protected:
  TInterfaceList(const char* AddCaption, const char* ItemName, QWidget* Parent)
      : TInterfaceListFrame(AddCaption, Parent), FItemName(ItemName) {
    OnAddClick([this] { Button_AddClick(); });
  }

  virtual TItem* CreateItem() = 0;

  void UpdateCaptions() const {
    TInterfaceListFrame::UpdateCaptions({FItems.begin(), FItems.end()});
  }

 private:
  TItem* NewItem() {
    TItem* item = CreateItem();
    PlaceItem(item, FItems.empty() ? nullptr : FItems.back(), FItemName);
    item->OnDeleteClick([this, item] { DeleteClick(item); });
    FItems.push_back(item);
    return item;
  }

  const char* FItemName;
  std::vector<TItem*> FItems;
  TList* FList = nullptr;
};

}  // namespace qor
