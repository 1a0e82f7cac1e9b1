#pragma once

// The device's OpenVPN client tunnels, at most four, one a tab; one frame shows the tunnel of the
// selected tab and writes into it when another tab is selected or OK is pressed. Certificates and
// keys are read from files on this computer; the edits show only file names. A refused field is
// named before OK and keeps what the tunnel held; a saved tunnel is never dropped for one, a new
// tunnel with one is not added. Tunnels beyond the fourth have no tab and are kept as they are.

#include <QGroupBox>

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/dialogs/field_guard.h"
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

// What a tunnel's fields held when its tab was left that showing it again would not bring back.
struct TVpnLeftFields {
  // The refused fields as typed.
  std::vector<std::pair<QLineEdit*, QString>> Typed;
  // Values read that the frame shows changed, each while its field shows the change: the field,
  // what it shows, and what the question says of it.
  struct TNote {
    QLineEdit* Edit;
    QString Shown;
    std::string Text;
  };
  std::vector<TNote> Notes;
};

class TVPNFrame : public QGroupBox {
 public:
  // Certificates and keys are small; a larger file or one that is no regular file is not read.
  static constexpr std::uint64_t kMaxKeyFileSize = 1024 * 1024;

  explicit TVPNFrame(QWidget* Parent = nullptr);

  // Shows the tunnel and remembers it; none only refreshes. Saved false: a new tunnel, which OK
  // does not add while one of its fields is refused.
  void Load(TLinuxConf_VPN* Tunnel, bool Saved = true);
  // Into the tunnel last loaded, when there is one; a refused field keeps what it held.
  void Save();
  // No field is refused.
  bool IsValid() const { return !FFields.AnyRefused(); }
  bool IsNew() const { return FFields.IsNew(); }
  // The question's lines for the shown tunnel: refused fields, values read that are saved
  // changed, and values read that the client file cannot take.
  void Report(std::vector<std::string>& Lines) const;
  // What Load would not show again of the shown tunnel; Restore, after Load, shows it.
  TVpnLeftFields LeftFields() const;
  void Restore(const TVpnLeftFields& Left);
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
    // The file last read for the edit's text, and its text.
    std::string ReadName;
    std::string ReadText;
  };
  std::string* KeyText(TKeyFile Which) const;
  std::string WhyKeyFile(TKeyFile Which, const std::string& Text) const;
  void PickFile(TKeyFile Which);
  void FileEditChange(TKeyFile Which);
  void ShowHint(QLineEdit* Edit, const QString& Hint);
  void ShowNumber(TEditUpDown* Field, int Value);
  // Marks the fields whose note applies.
  void MarkNotes() const;
  void RoutesClick();

  TFileField FFiles[kfCount]{};
  TLinuxConf_VPN* FTunnel = nullptr;
  TFieldGuard FFields;
  std::vector<TVpnLeftFields::TNote> FNotes;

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
  struct TLeftTunnel {
    TVpnLeftFields Fields;
    // The question's lines as they stood when its tab was left.
    std::vector<std::string> Lines;
  };
  void TabAdded(int Index);
  void TabChange(int Index);
  // The frame saves the tunnel it shows and keeps what showing it again would not bring back.
  void LeaveShown();
  void ShowTunnel(TLinuxConf_VPN* Tunnel);
  // Whether OK adds the tunnel of a tab: a saved one always, a new one without a refused field.
  bool IsAdded(const TLinuxConf_VPN* Tunnel) const;
  void RemoveClick();
  // Drops the tabs and the frame's tunnel without saving.
  void ForgetTunnels();

  // Active tunnels that got no tab, kept as they are.
  std::vector<TLinuxConf_VPN*> FWithoutTab;
  // Tunnels "Add" made since the dialog was shown.
  std::set<const TLinuxConf_VPN*> FNew;
  // Tunnels shown before whose tab was left with something to name.
  std::map<const TLinuxConf_VPN*, TLeftTunnel> FLeft;
  int FLoading = 0;

  friend struct TVpnClientTestAccess;

  TDynamicTabs* TabControl_VPN = nullptr;
  TVPNFrame* Frame_VPN = nullptr;
  QPushButton* Button_Delete = nullptr;
};

// Registers the dialog's getter; the dialog is made on first request.
void RegisterVPNDialog();

}  // namespace qor
