#pragma once

// Serial PPP interfaces ("serial%d"): one item per interface with its addresses, port, baud rate,
// MRU and MTU, listed below an Add button. Written to the model only by SaveAll. A refused field
// keeps what its interface held; a new interface with one is not added.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxconf/key_value_files.h"
#include "linuxui/interface_item_list.h"

class QComboBox;
class QLineEdit;

namespace qor {

class TEditUpDown;

class TFrame_serialif : public QWidget {
 public:
  explicit TFrame_serialif(TKXSetupCData* Configuration, QWidget* Parent = nullptr);

  // Saved false: a new interface.
  void Load(const TLinuxConf_SerialIF_data* Entry, bool Saved = true);
  // The number of a new interface.
  void SetNumber(int N);
  // The number Save writes.
  int GetNumber() const;
  // A new interface with a refused field is not added.
  bool IsSaved() const { return !(FFields.IsNew() && FFields.AnyRefused()); }
  void Report(const std::string& Item, std::vector<std::string>& Lines) const {
    FFields.Report(Item, "", Lines);
  }
  void Show();
  // The entry as Save writes it: a refused field gives what was loaded.
  const TLinuxConf_SerialIF_data& Entry();
  // The id handler; the item adds its caption.
  std::function<void()> OnIdChange;
  // The ports the port box offers; the typed text stays.
  void SetPortChoices(const TLines& Ports);

 private:
  // The entry loaded, or the template; Entry fills it from the fields.
  std::unique_ptr<TLinuxConf_SerialIF_data> FEntry;
  TFieldGuard FFields;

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
  bool IsSaved() const { return Frame_serialif1->IsSaved(); }
  void Report(std::vector<std::string>& Lines) const {
    Frame_serialif1->Report(GetInterfaceName(), Lines);
  }
  void SetPortChoices(const TLines& Ports) { Frame_serialif1->SetPortChoices(Ports); }

 private:
  friend struct TSerialFramesTestAccess;

  TFrame_serialif* Frame_serialif1 = nullptr;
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
