#pragma once

// The device's OpenVPN client tunnels, at most four, one a tab; one frame shows the tunnel of the
// selected tab and writes into it when another tab is selected or OK is pressed. Certificates and
// keys are read from files on this computer; the edits show only file names.

#include <QGroupBox>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "linuxui/settings_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qor {

class TDynamicTabs;
class TEditUpDown;
class TLinuxConf_VPN;

// The file the user picks for Title, with a filter in the form "name|pattern|name|pattern"; empty
// when none was picked. One function, which tests replace; returns the one it replaces (an empty
// one restores the file dialog).
using TPickFileFunc =
    std::function<std::string(QWidget* Parent, const QString& Title, const QString& Filter)>;
TPickFileFunc SetPickFileFunc(TPickFileFunc Pick);

class TVPNFrame : public QGroupBox {
 public:
  // Certificates and keys are small; a larger file or one that is no regular file is not read.
  static constexpr std::uint64_t kMaxKeyFileSize = 1024 * 1024;

  explicit TVPNFrame(QWidget* Parent = nullptr);

  // Shows the tunnel and remembers it; none only refreshes.
  void Load(TLinuxConf_VPN* Tunnel);
  // Into the tunnel last loaded, when there is one.
  void Save();
  bool IsValid() const;
  // Why OK cannot save the shown tunnel as shown, one line each: the invalid fields that drop
  // it, and numbers out of range (which keep the tunnel's values).
  std::vector<std::string> WhyLeftOut() const;
  void Refresh();
  // Forgets the tunnel without saving: the model may have freed it.
  void Forget() { FTunnel = nullptr; }
  TLinuxConf_VPN* Tunnel() const { return FTunnel; }

 private:
  enum TKeyFile { kfCA, kfCert, kfKey, kfTLSKey, kfCount };
  struct TFileField {
    QPushButton* Button;
    QLineEdit* Edit;
    const char* Title;
    const char* Filter;
  };
  std::string* KeyText(TKeyFile Which) const;
  void PickFile(TKeyFile Which);
  void FileEditChange(TKeyFile Which);
  void CheckAddress(QLineEdit* Edit, bool Server);
  void CheckPort();
  void CheckKeyFiles();
  void RoutesClick();

  TFileField FFiles[kfCount]{};
  TLinuxConf_VPN* FTunnel = nullptr;

  friend struct TVpnClientTestAccess;

  QLineEdit* Edit_ServerIP = nullptr;
  TEditUpDown* Edit_ServerPort = nullptr;
  QLineEdit* Edit_localIP = nullptr;
  QLineEdit* Edit_remoteIP = nullptr;
  QCheckBox* CheckBox_VPNServerRoutes = nullptr;
  TEditUpDown* Edit_Fragment = nullptr;
  QCheckBox* CheckBox_LZOcompression = nullptr;
  TEditUpDown* Edit_tls_timeout = nullptr;
  TEditUpDown* Edit_inactive = nullptr;
  TEditUpDown* Edit_ping = nullptr;
  TEditUpDown* Edit_ping_exit = nullptr;
  TEditUpDown* Edit_replay_window_n = nullptr;
  TEditUpDown* Edit_replay_window_t = nullptr;
  QPushButton* Button_CACert = nullptr;
  QLineEdit* Edit_CA = nullptr;
  QPushButton* Button_Cert = nullptr;
  QLineEdit* Edit_Cert = nullptr;
  QPushButton* Button_Key = nullptr;
  QLineEdit* Edit_Key = nullptr;
  QPushButton* Button_TLSKey = nullptr;
  QLineEdit* Edit_TLSKey = nullptr;
};

class TForm_VPN : public TSettingsDialog {
 public:
  static constexpr int kMaxTunnels = 4;

  explicit TForm_VPN(QWidget* Parent = nullptr);

  // "Add", shown while no tunnel has a tab.
  QPushButton* Button1() const;
  TLinuxConf_VPN* TabTunnel(int Index) const;

 protected:
  void hideEvent(QHideEvent* Event) override;
  void ParseFiles() override;
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  void TabAdded(int Index);
  void TabChange(int Index);
  void RemoveClick();
  // Drops the tabs and the frame's tunnel without saving.
  void ForgetTunnels();

  // Active tunnels that got no tab: OK would drop them.
  std::vector<std::string> FWithoutTab;
  // What a tunnel shown before held that OK cannot save, as named when its tab was left.
  std::map<const TLinuxConf_VPN*, std::vector<std::string>> FLeftOut;
  int FLoading = 0;

  friend struct TVpnClientTestAccess;

  TDynamicTabs* TabControl_VPN = nullptr;
  TVPNFrame* Frame_VPN = nullptr;
  QPushButton* Button_Delete = nullptr;
};

// Registers the dialog's getter; the dialog is made on first request.
void RegisterVPNDialog();

}  // namespace qor
