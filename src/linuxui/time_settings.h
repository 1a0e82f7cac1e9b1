#pragma once

// The device's time settings: the initialisation time-out, the local time zone, the GPS receiver
// and the NTP client and server.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "linuxui/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

struct TLinuxConf_NTP;
class TQorGrid;
class TEditUpDown;

// Edits the NTP settings it was loaded from, in place on save.
class TFrame_NTP_Client_Server : public QWidget {
 public:
  explicit TFrame_NTP_Client_Server(QWidget* Parent = nullptr);

  void Load(TLinuxConf_NTP* NTP);
  TLinuxConf_NTP* Save();
  void Refresh();
  // The server rows whose line the NTP files would leave out.
  void GetRefusedFields(std::vector<std::string>& Names) const;

  int RowCount() const { return static_cast<int>(FHosts.size()); }
  const std::string& Host(int Row) const { return FHosts[static_cast<size_t>(Row)]; }
  void SetHost(int Row, const std::string& Host);
  // Leaving a cell: the last row with text grows the grid, another one emptied goes.
  void HostEditDone(int Row);

  bool ClientEnabled() const;
  void SetClientEnabled(bool Enabled);
  void SetServerEnabled(bool Enabled);
  // Called after the user switches the client or the server on or off, once the frame is
  // refreshed.
  std::function<void()> OnEnableClick;

 private:
  TLinuxConf_NTP* FNTP = nullptr;
  std::vector<std::string> FHosts;

  friend struct TTimeSettingsTestAccess;

  QGroupBox* GroupBox_Client = nullptr;
  QCheckBox* CheckBox_NTPClient_enable = nullptr;
  TQorGrid* AdvStringGrid_servers = nullptr;
  QLineEdit* Edit_Timeout = nullptr;
  TEditUpDown* UpDown_Timeout = nullptr;
  QGroupBox* GroupBox_Server = nullptr;
  QCheckBox* CheckBox_NTPServer_enable = nullptr;
  QLineEdit* Edit_Stratum = nullptr;
  TEditUpDown* UpDown_Stratum = nullptr;
};

class TForm_Time_Settings : public TSettingsDialog {
 public:
  explicit TForm_Time_Settings(QWidget* Parent = nullptr);

  void RefreshDialog();
  // The GPS code of the selected port item; -1 when none is selected.
  int SelectedGPSCode() const;
  void GPSClicked();
  void GPSPortClosedUp();
  void CustomTimezoneClicked();

 protected:
  void ParseFiles() override;
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  friend struct TTimeSettingsTestAccess;

  QLineEdit* Edit_InitTimeout = nullptr;
  TEditUpDown* UpDown_InitTimeout = nullptr;
  QComboBox* ComboBox_TZList = nullptr;
  QPushButton* Button_CustomTimezone = nullptr;
  QGroupBox* GroupBox_GPS = nullptr;
  QCheckBox* CheckBox_GPS_enabled = nullptr;
  QLabel* Label_GPS_Port = nullptr;
  QComboBox* ComboBox_GPS_Port = nullptr;
  TFrame_NTP_Client_Server* Frame_NTP = nullptr;
};

// Registers the time settings and the time zone dialogs with the editor.
void RegisterTimeDialogs();

}  // namespace qor
