#pragma once

// Virtual network interfaces ("virtual%d"): one item per interface with its id, address and mask,
// listed below an Add button. Written to the model only by SaveAll; saved entries are enabled.

#include <QWidget>

#include <string>

#include "linuxconf/network_interfaces.h"
#include "linuxui/interface_frames.h"
#include "linuxui/interface_item_list.h"

class QLabel;
class QLineEdit;

namespace qor {

class TEditUpDown;
class TItemScrollBox;

class TFrame_IDIPMask : public QWidget {
 public:
  explicit TFrame_IDIPMask(QWidget* Parent = nullptr);

  void Load(const TLinuxConf_IpAndMask* Entry);
  void SetId(int N);
  void SetPrefix(int N);
  int GetId() const { return FEntry.GetId(); }
  const std::string& GetAddress() const { return FEntry.Address; }
  std::string GetAddressText() const { return FEntry.GetAddressText(); }
  int GetPrefix() const { return FEntry.PrefixLength; }
  bool IsValid() const;
  void Show();
  std::function<void()> OnIdChange;
  // The id, address and mask edits hold the texts of Loaded.
  bool ShowsTexts(const TLoadedEntry& Loaded) const;
  // Why the id, address or mask cannot be saved; empty when they can.
  std::string WhyInvalid() const;

 private:
  void IdChange();
  void IPChange();
  void MaskChange();

  TLinuxConf_IpAndMask FEntry;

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
  int GetNumber() const override { return Frame_IDIPMask1->GetId(); }
  void SetNumber(int N) { Frame_IDIPMask1->SetId(N); }
  // Invalid, the item is saved as it was loaded; one added here is left out.
  bool IsValid() const;
  bool KeepsLoaded() const { return !IsValid() && FLoaded.has_value(); }
  // The name Save writes.
  std::string SavedName() const;
  // Why the item cannot be saved as shown, and what is saved instead; empty when it can.
  std::string WhyLeftOut() const;

 private:
  friend struct TVirtualFramesTestAccess;

  TFrame_IDIPMask* Frame_IDIPMask1 = nullptr;
  std::optional<TLoadedEntry> FLoaded;
};

class TFrame_VirtualInterfaces
    : public TInterfaceList<TFrame_VirtualInterface, TLinuxConf_VifList> {
 public:
  explicit TFrame_VirtualInterfaces(QWidget* Parent = nullptr);

 protected:
  TFrame_VirtualInterface* CreateItem() override { return new TFrame_VirtualInterface; }
};

}  // namespace qor
