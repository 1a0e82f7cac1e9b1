#pragma once

// Serial PPP interfaces ("serial%d"): one item per interface with its addresses, port, baud rate,
// MRU and MTU, listed below an Add button. Written to the model only by SaveAll.

#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linuxconf/key_value_files.h"
#include "linuxui/replace_interface.h"

class QComboBox;
class QLineEdit;
class QPushButton;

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

  TEditUpDown* Edit_id = nullptr;
  QLineEdit* Edit_localIP = nullptr;
  QLineEdit* Edit_remoteIP = nullptr;
  QComboBox* ComboBox_port = nullptr;
  QLineEdit* Edit_baud = nullptr;
  TEditUpDown* Edit_mru = nullptr;
  TEditUpDown* Edit_mtu = nullptr;

 private:
  void NumberChange(TEditUpDown* Edit, int& Field);
  void AddressChange(QLineEdit* Edit, std::string& Field);
  void PlainNumberChange(QLineEdit* Edit, int& Field);

  std::unique_ptr<TLinuxConf_SerialIF_data> FEntry;
};

class TFrame_serialif_item : public QGroupBox {
 public:
  explicit TFrame_serialif_item(TKXSetupCData* Configuration, QWidget* Parent = nullptr);

  void Load(const TLinuxConf_SerialIF_data* Entry);
  void Save(TLinuxConf_serialXList& List) const;
  std::string GetInterfaceName() const;
  void SetPortsText(const std::string& Text);
  void UpdateCaption();
  // Invalid, the item is saved as it was loaded; one added here is left out.
  bool KeepsLoaded() const;
  // The name Save writes.
  std::string SavedName() const;
  // Why the item cannot be saved as shown, and what is saved instead; empty when it can.
  std::string WhyLeftOut() const;

  TFrame_serialif* Frame_serialif1 = nullptr;
  QPushButton* BitBtn_delete = nullptr;

 private:
  std::string FPortsText;
  // A copy of the entry as loaded.
  std::unique_ptr<TLinuxConf_SerialIF_data> FLoaded;
  TKXSetupCData* FConfiguration;
};

class TFrame_serialif_list : public QWidget {
 public:
  explicit TFrame_serialif_list(TKXSetupCData* Configuration, QWidget* Parent = nullptr);

  void SetList(TLinuxConf_serialXList* List);
  void SaveAll();
  void GetNames(TLines& Strings, bool IncludeInvalid) const;
  void GetLeftOutItems(std::vector<std::string>& Names) const;
  void Refresh();
  void Button_AddClick();
  void DeleteClick(TFrame_serialif_item* Item);

  void SetRemovalCallback(TRemovalCallback Callback) { FRemoval = std::move(Callback); }
  void SetPortsCallback(TPortsCallback Callback) { FPorts = std::move(Callback); }
  // The 1-based numbers of the serial ports free for PPP.
  void SetFreePortsCallback(std::function<void(TLines&)> Callback) {
    FFreePorts = std::move(Callback);
  }
  const std::vector<TFrame_serialif_item*>& Items() const { return FItems; }

  TItemScrollBox* ScrollBox1 = nullptr;
  QWidget* Panel_Buttons = nullptr;
  QPushButton* Button_Add = nullptr;

 private:
  TFrame_serialif_item* NewItem();
  void UpdateCaptions();

  TKXSetupCData* FConfiguration;
  std::vector<TFrame_serialif_item*> FItems;
  int FCounter = 0;
  TLinuxConf_serialXList* FList = nullptr;
  TRemovalCallback FRemoval;
  TPortsCallback FPorts;
  std::function<void(TLines&)> FFreePorts;
};

}  // namespace qor
