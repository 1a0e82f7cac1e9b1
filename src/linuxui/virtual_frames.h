#pragma once

// Virtual network interfaces ("virtual%d"): one item per interface with its id, address and mask,
// listed below an Add button. Written to the model only by SaveAll; saved entries are enabled. A
// refused field keeps what its interface held; a new interface with one is not added.

#include <QWidget>

#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxconf/network_interfaces.h"
#include "linuxui/interface_item_list.h"

class QLabel;
class QLineEdit;

namespace qor {

class TEditUpDown;

class TFrame_IDIPMask : public QWidget {
 public:
  explicit TFrame_IDIPMask(QWidget* Parent = nullptr);

  // Saved false: a new interface.
  void Load(const TLinuxConf_IpAndMask* Entry, bool Saved = true);
  // The id of a new interface.
  void SetId(int N);
  void SetPrefix(int N);
  // What Save writes: a refused field gives what was loaded.
  int GetId() const;
  std::string GetAddress() const;
  int GetPrefix() const;
  std::string GetAddressText() const { return GetAddress() + "/" + std::to_string(GetPrefix()); }
  // A new interface with a refused field is not added.
  bool IsSaved() const { return !(FFields.IsNew() && FFields.AnyRefused()); }
  void Report(const std::string& Item, std::vector<std::string>& Lines) const {
    FFields.Report(Item, "", Lines);
  }
  std::function<void()> OnIdChange;

 private:
  void MaskChange();

  TFieldGuard FFields;

  friend struct TVirtualFramesTestAccess;

  TEditUpDown* Edit_id = nullptr;
  QLineEdit* Edit_IP = nullptr;
  TEditUpDown* Edit_mask = nullptr;
  QLabel* Label_mask2 = nullptr;
};

class TFrame_VirtualInterface : public TInterfaceItem {
 public:
  explicit TFrame_VirtualInterface(QWidget* Parent = nullptr);

  void Load(const TLinuxConf_Network_VifX* Entry);
  void Save(TLinuxConf_VifList& List) const;
  // The id Save writes.
  int GetNumber() const override { return Frame_IDIPMask1->GetId(); }
  void SetNumber(int N) { Frame_IDIPMask1->SetId(N); }
  bool IsSaved() const { return Frame_IDIPMask1->IsSaved(); }
  void Report(std::vector<std::string>& Lines) const {
    Frame_IDIPMask1->Report(GetInterfaceName(), Lines);
  }

 private:
  friend struct TVirtualFramesTestAccess;

  TFrame_IDIPMask* Frame_IDIPMask1 = nullptr;
};

class TFrame_VirtualInterfaces
    : public TInterfaceList<TFrame_VirtualInterface, TLinuxConf_VifList> {
 public:
  explicit TFrame_VirtualInterfaces(QWidget* Parent = nullptr);

 protected:
  TFrame_VirtualInterface* CreateItem() override { return new TFrame_VirtualInterface; }
};

}  // namespace qor
