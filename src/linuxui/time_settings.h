#pragma once

// The device's time settings: the initialisation time-out, the local time zone, the GPS receiver
// and the NTP client and server. A refused number or server is named before OK and keeps what
// was loaded; a new server with a refused host is not added.

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "linuxui/settings_dialog.h"
#include "linuxui/time_zone_forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class TPosixTimezoneString;
struct TLinuxConf_NTP;
class TEditListGrid;
class TEditUpDown;

// Edits the NTP settings it was loaded from, in place on save.
class TFrame_NTP_Client_Server : public QWidget {
 public:
  static constexpr int kHostCol = 2;

  explicit TFrame_NTP_Client_Server(QWidget* Parent = nullptr);

  void Load(TLinuxConf_NTP* NTP);
  TLinuxConf_NTP* Save();
  void Refresh();
  // The refused time-out, stratum and server hosts, with what each keeps.
  void GetRefusedFields(std::vector<std::string>& Names) const;
  // Why a typed host cannot go into the NTP files; empty when it can.
  static std::string WhyHostRefused(const std::string& Host);

  bool ClientEnabled() const;
  void SetClientEnabled(bool Enabled);
  void SetServerEnabled(bool Enabled);
  // Called after the user switches the client or the server on or off, once the frame is
  // refreshed.
  std::function<void()> OnEnableClick;

 private:
  // The server line a host was loaded from, written again while the host is unchanged.
  std::string LineOf(const std::string& Host) const;

  TLinuxConf_NTP* FNTP = nullptr;
  std::vector<std::pair<std::string, std::string>> FLoadedLines;
  bool FLoadedServer = false;
  std::string FLoadedStratum;
  TFieldGuard FClientFields;
  TFieldGuard FServerFields;

  friend struct TTimeSettingsTestAccess;

  QGroupBox* GroupBox_Client = nullptr;
  QCheckBox* CheckBox_NTPClient_enable = nullptr;
  TEditListGrid* AdvStringGrid_servers = nullptr;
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

  // ShowLocalZone false: "Localtime:" keeps the zone chosen.
  void RefreshDialog(bool ShowLocalZone = true);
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
  // The zone list's OK (under "Custom") changed the zones and /etc/TZ at once.
  void CancelChanges() override;
  void AddState(std::vector<std::string>& State) const override;

 private:
  // The zone chosen in "Localtime:", null when none is.
  const TPosixTimezoneString* ChosenZone() const;

  TFieldGuard FFields;
  TZoneListState FShownZones;
  std::string FShownTZ;
  // The local zone as loaded: the time-zone correction follows a changed one only.
  std::string FLoadedLocalZone;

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
