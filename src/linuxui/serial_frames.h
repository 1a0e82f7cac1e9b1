#pragma once

// Serial PPP interfaces ("serial%d"): one item per interface with its addresses, port, baud rate,
// MRU and MTU, listed below an Add button. Written to the model only by SaveAll.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "linuxconf/key_value_files.h"
#include "linuxui/interface_item_list.h"

class QComboBox;
class QLineEdit;

namespace qor {

class TEditUpDown;
class TItemScrollBox;

class TFrame_serialif : public QWidget {
 public:
  explicit TFrame_serialif(TKXSetupCData* Configuration, QWidget* Parent = nullptr);

  void Load(const TLinuxConf_SerialIF_data* Entry);
  void SetNumber(int N);
  int GetNumber() const { return FEntry->InterfaceNumber; }
  bool IsValid() const;
  // Why the frame cannot be saved; empty when it can.
  std::string WhyInvalid() const;
  void Show();
  const TLinuxConf_SerialIF_data& Entry() const { return *FEntry; }
  // The id handler; the item adds its caption.
  std::function<void()> OnIdChange;
  // The ports the port box offers; the typed text stays.
  void SetPortChoices(const TLines& Ports);

 private:
  void NumberChange(TEditUpDown* Edit, int& Field);
  void AddressChange(QLineEdit* Edit, std::string& Field);
  void PlainNumberChange(QLineEdit* Edit, int& Field);

  std::unique_ptr<TLinuxConf_SerialIF_data> FEntry;

  friend struct TSerialFramesTestAccess;

  TEditUpDown* Edit_id = nullptr;
  QLineEdit* Edit_localIP = nullptr;
  QLineEdit* Edit_remoteIP = nullptr;
  QComboBox* ComboBox_port = nullptr;
  QLineEdit* Edit_baud = nullptr;
  TEditUpDown* Edit_mru = nullptr;
  TEditUpDown* Edit_mtu = nullptr;
};

class TFrame_serialif_item : public TInterfaceItem {
 public:
  explicit TFrame_serialif_item(TKXSetupCData* Configuration, QWidget* Parent = nullptr);

  void Load(const TLinuxConf_SerialIF_data* Entry);
  void Save(TLinuxConf_serialXList& List) const;
  int GetNumber() const override { return Frame_serialif1->GetNumber(); }
  void SetNumber(int N) { Frame_serialif1->SetNumber(N); }
  bool IsValid() const { return Frame_serialif1->IsValid(); }
  // Invalid, the item is saved as it was loaded; one added here is left out.
  bool KeepsLoaded() const;
  // The name Save writes.
  std::string SavedName() const;
  // Why the item cannot be saved as shown, and what is saved instead; empty when it can.
  std::string WhyLeftOut() const;
  void SetPortChoices(const TLines& Ports) { Frame_serialif1->SetPortChoices(Ports); }

 private:
  friend struct TSerialFramesTestAccess;

  TFrame_serialif* Frame_serialif1 = nullptr;
  // A copy of the entry as loaded.
  std::unique_ptr<TLinuxConf_SerialIF_data> FLoaded;
  TKXSetupCData* FConfiguration;
};

class TFrame_serialif_list : public TInterfaceList<TFrame_serialif_item, TLinuxConf_serialXList> {
 public:
  explicit TFrame_serialif_list(TKXSetupCData* Configuration, QWidget* Parent = nullptr);

  // The captions, and the free ports in each item's port list.
  void Refresh() override;
  // The 1-based numbers of the serial ports free for PPP.
  void SetFreePortsCallback(std::function<void(TLines&)> Callback) {
    FFreePorts = std::move(Callback);
  }

 protected:
  TFrame_serialif_item* CreateItem() override;

 private:
  TKXSetupCData* FConfiguration;
  std::function<void(TLines&)> FFreePorts;
};

}  // namespace qor
