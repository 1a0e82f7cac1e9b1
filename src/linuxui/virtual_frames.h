#pragma once

// Virtual network interfaces ("virtual%d"): one item per interface with its id, address and mask,
// listed below an Add button. Written to the model only by SaveAll; saved entries are enabled.

#include <QGroupBox>
#include <QWidget>

#include <string>
#include <vector>

#include "linuxconf/network_interfaces.h"
#include "linuxui/interface_frames.h"
#include "linuxui/replace_interface.h"

class QLabel;
class QLineEdit;
class QPushButton;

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

  TEditUpDown* Edit_id = nullptr;
  QLineEdit* Edit_IP = nullptr;
  TEditUpDown* Edit_mask = nullptr;
  QLabel* Label_mask2 = nullptr;

 private:
  void IdChange();
  void IPChange();
  void MaskChange();

  TLinuxConf_IpAndMask FEntry;
};

class TFrame_VirtualInterface : public QGroupBox {
 public:
  explicit TFrame_VirtualInterface(QWidget* Parent = nullptr);

  void Load(const TLinuxConf_Network_VifX* Entry);
  void Save(TLinuxConf_VifList& List) const;
  std::string GetInterfaceName() const;
  void SetPortsText(const std::string& Text);
  void UpdateCaption();
  // Invalid, the item is saved as it was loaded; one added here is left out.
  bool IsValid() const;
  bool KeepsLoaded() const { return !IsValid() && FLoaded.has_value(); }
  // The name Save writes.
  std::string SavedName() const;
  // Why the item cannot be saved as shown, and what is saved instead; empty when it can.
  std::string WhyLeftOut() const;

  TFrame_IDIPMask* Frame_IDIPMask1 = nullptr;
  QPushButton* BitBtn_delete = nullptr;

 private:
  std::string FPortsText;
  std::optional<TLoadedEntry> FLoaded;
};

class TFrame_VirtualInterfaces : public QWidget {
 public:
  explicit TFrame_VirtualInterfaces(QWidget* Parent = nullptr);

  void SetList(TLinuxConf_VifList* List);
  void SaveAll();
  void GetNames(TLines& Strings, bool IncludeInvalid) const;
  void GetLeftOutItems(std::vector<std::string>& Names) const;
  void Refresh();
  void Button_AddClick();
  void DeleteClick(TFrame_VirtualInterface* Item);
  void SetRemovalCallback(TRemovalCallback Callback) { FRemoval = std::move(Callback); }
  void SetPortsCallback(TPortsCallback Callback) { FPorts = std::move(Callback); }
  const std::vector<TFrame_VirtualInterface*>& Items() const { return FItems; }

  QWidget* Panel_Buttons = nullptr;
  QPushButton* Button_Add = nullptr;
  TItemScrollBox* ScrollBox1 = nullptr;

 private:
  TFrame_VirtualInterface* NewItem();

  std::vector<TFrame_VirtualInterface*> FItems;
  int FCounter = 0;
  TLinuxConf_VifList* FList = nullptr;
  TRemovalCallback FRemoval;
  TPortsCallback FPorts;
};

}  // namespace qor
