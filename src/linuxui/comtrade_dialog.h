#pragma once

// Collection of disturbance records from IEC 61850 IEDs: which client ports collect into which
// local folder, where the records are stored, and the servers they are uploaded to over SSH with
// which identity. A refused folder, server cell or size is named before OK and keeps what was
// saved; a new server row or newly collecting port with one is not added.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxconf/name_values.h"
#include "linuxui/settings_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class Device;
class Port;
class TEditListGrid;
class TEditUpDown;
class TKXSetupData;
class TLinuxConf_Comtrade;
class TLinuxConf_Comtrade_settings;
class TQorGrid;

// The file the identity is read from; empty when the user chose none. Tests replace it.
using TIdentityFileChooser = std::function<std::string(QWidget* Owner)>;
TIdentityFileChooser SetIdentityFileChooser(TIdentityFileChooser Chooser);

class TFrame_comtrade : public QWidget {
 public:
  enum TProviderCol {
    pcCollect,
    pcPort,
    pcDevice,
    pcIED,
    pcPortComment,
    pcDeviceComment,
    pcProviderIP,
    pcIEDIP,
    pcFolder,
    pcCount
  };
  static constexpr int kAccountCol = 2;
  static constexpr int kServerCol = 3;
  static constexpr int kFolderCol = 4;
  // The most an identity file may hold.
  static constexpr std::uint64_t kMaxIdentitySize = 1024 * 1024;

  explicit TFrame_comtrade(QWidget* Parent = nullptr);

  // A device on an IEC 61850 client port and its index in the configuration; not owned.
  struct TDeviceEntry {
    Device* Object = nullptr;
    int Index = 0;
  };
  // In device order.
  void SetDevices(std::vector<TDeviceEntry> Devices);
  void BuildPortsGrid();
  void LoadServers(const TLinuxConf_Comtrade& Comtrade);
  void SaveServers(TLinuxConf_Comtrade& Comtrade) const;
  // A row whose folder is refused leaves its port as it was.
  void SavePorts() const;
  void SetIdentity(const TLines& Lines);
  // The storage settings: the SD card, deleting the oldest files, the size limit.
  void LoadSettings(const TLinuxConf_Comtrade_settings& Settings);
  void SaveSettings(TLinuxConf_Comtrade_settings& Settings) const;
  // The question's line for a refused size limit; empty when it is taken.
  std::string WhyStorageInvalid() const;
  const TLines& Identity() const { return FIdentity; }
  // Reads the chosen file into the identity; a file it refuses gets a message naming it.
  void SelectIdentity();
  void UpdateLayout();

  // The four choices of a row's local folder.
  std::vector<std::string> FolderChoices(int Row) const;
  bool IsSharedFolder(int Row) const;
  // A collecting row whose folder the list file would leave out.
  bool IsUnsafeFolder(int Row) const;
  // Why a collecting row's typed folder is refused; a folder as loaded is taken.
  std::string WhyFolderRefused(int Row) const;
  // Why a server cell is refused: what the upload list's reader cannot take safely.
  static std::string WhyServerCellRefused(int Col, const std::string& Text);
  void GetRefusedFields(std::vector<std::string>& Names) const;

  bool RowCollects(int Row) const;
  void SetRowCollects(int Row, bool On);
  const std::string& RowFolder(int Row) const;
  void SetRowFolder(int Row, const std::string& Text);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  struct TProviderRow {
    Port* PortObject = nullptr;
    Device* DeviceObject = nullptr;
    int DeviceIndex = 0;
    bool Collect = false;
    std::string Folder;
    std::string IEDName;
    // As built from the port.
    bool LoadedCollect = false;
    std::string LoadedFolder;
  };
  void AttachProviderHandlers();
  void ProviderText(int Col, int Row, std::string& Value) const;
  const TProviderRow* RowAt(int Row) const;
  TProviderRow* RowAt(int Row);

  std::vector<TDeviceEntry> FDevices;
  std::vector<TProviderRow> FRows;
  TLines FIdentity;
  TFieldGuard FStorageFields;

  friend struct TComtradeDialogTestAccess;

  QGroupBox* GroupBox_Ports = nullptr;
  TQorGrid* AdvStringGrid_Provider = nullptr;
  QGroupBox* GroupBox_Server = nullptr;
  TEditListGrid* AdvStringGrid_Server = nullptr;
  QWidget* Panel_ID = nullptr;
  QPushButton* Button_ID = nullptr;
  QLabel* Label_ID = nullptr;
  QGroupBox* GroupBox_Storage = nullptr;
  QCheckBox* CheckBox_UseSD = nullptr;
  QCheckBox* CheckBox_DeleteOld = nullptr;
  TEditUpDown* UpDown_IEDMaxSize = nullptr;
  QLineEdit* Edit_IEDMaxSize = nullptr;
};

class TForm_Comtrade : public TSettingsDialog {
 public:
  explicit TForm_Comtrade(QWidget* Parent = nullptr);

 protected:
  void ParseFiles() override;
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  friend struct TComtradeDialogTestAccess;

  TFrame_comtrade* Frame_comtrade1 = nullptr;
};

QDialog* GetComtradeDialog();

}  // namespace qor
