#pragma once

// The network side of one port on products with IP settings: the peer or local address, the
// interface, the TCP port and the GPRS identification; for a WebServer port also the web-server
// options, the SSL certificate and key, and a folder of custom pages, which live in the Linux
// settings. OK regenerates the Linux files that depend on ports.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "editor/helpers/dialog_entries.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class TEditorDocument;
class TFrame_HTTP_Options;
class TLinuxConf;
class TLinuxConf_WebServerFiles;
class TLinuxConf_WebServerSSL;

class TForm_IPSettings3Form : public TForm_IPSettings3 {
 public:
  TForm_IPSettings3Form(TEditorDocument& Document, QWidget* Parent = nullptr);

  void SetPort(Port* Prt) override { FPort = Prt; }

  // The platform's choosers; tests replace them. An empty answer chooses nothing.
  std::function<QString(const QString& Title, const QString& Filter)> PickFile;
  std::function<QString(const QString& Title, const QString& Start)> PickFolder;

  void UpdateSSLVisual();
  void UpdateCustomVisual();
  void Button_OKClick();

  TLinuxConf_WebServerSSL* CertificateSet() const { return FSSL; }
  TLinuxConf_WebServerFiles* PageSet() const { return FFiles; }
  // Cancel changes nothing: the web server sets that the dialog added while shown go again.
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TIpSettingsDialogTestAccess;

  QGroupBox* GroupBoxIP = nullptr;
  QLabel* LabelAddress = nullptr;
  QLineEdit* EditAddress = nullptr;
  QComboBox* ComboInterface = nullptr;
  QLabel* LabelInterfaceIP = nullptr;
  QLabel* LabelPort = nullptr;
  QLineEdit* EditPort = nullptr;
  QLabel* LabelRfc1006 = nullptr;
  QLineEdit* EditRfc1006 = nullptr;
  QGroupBox* GroupBoxGPRS = nullptr;
  QCheckBox* CheckDeviceId = nullptr;
  QLineEdit* EditDeviceId = nullptr;
  QGroupBox* GroupBoxSSL = nullptr;
  QCheckBox* CheckEnableSSL = nullptr;
  QCheckBox* CheckDeviceKey = nullptr;
  QPushButton* ButtonCert = nullptr;
  QPushButton* ButtonKey = nullptr;
  QLineEdit* EditCert = nullptr;
  QLineEdit* EditKey = nullptr;
  QGroupBox* GroupBoxCustom = nullptr;
  QLabel* LabelPath = nullptr;
  QLabel* LabelSize = nullptr;
  QPushButton* ButtonFolder = nullptr;
  QPushButton* ButtonRemove = nullptr;
  TFrame_HTTP_Options* HttpOptions = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;

  TLinuxConf* Linux() const;
  bool WebServerMode() const;
  void EnableSSLClick();
  void PickSSLFile(bool Key);
  // Reads a file the user names into the certificate (key) of the set; false when unreadable.
  bool LoadSSLFile(const QString& FileName, bool Key);
  void FolderClick();
  void RemoveClick();
  void ShowInterfaceAddress();
  int PortEditNumber() const;
  // The certificate set's working copy from its files, remembered for a refused file name.
  void FillCertificateSet();

  TEditorDocument& FDocument;
  Port* FPort = nullptr;
  int FPortNumber = 0;
  TLinuxConf_WebServerSSL* FSSL = nullptr;
  TLinuxConf_WebServerFiles* FFiles = nullptr;
  // How many sets the Linux settings held when the dialog showed.
  int FSSLSetsShown = 0;
  int FPageSetsShown = 0;
  std::vector<std::pair<std::string, std::string>> FInterfaceIPs;
  std::string FLoadedCertificate;
  std::string FLoadedKey;
  TFieldGuard FFields;
};

}  // namespace qor
