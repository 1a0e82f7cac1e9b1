#pragma once

// The owner of the port and device dialogs the grids and the settings menu open: the protocol
// sub-version dialog, the two port IP dialogs and the Ethernet address dialog. Each is made on
// first use and kept; while the owner lives, the grids' getters answer with them.

#include <QWidget>

#include <memory>

namespace qor {

class TEditorDocument;
class TForm_IPSettings3Form;
class TprotSubVerForm;
class TTcpIpForm2Form;
class TtcpIpForm;

class TPortDeviceDialogs {
 public:
  TPortDeviceDialogs(TEditorDocument& Document, QWidget* Owner);
  ~TPortDeviceDialogs();
  TPortDeviceDialogs(const TPortDeviceDialogs&) = delete;
  TPortDeviceDialogs& operator=(const TPortDeviceDialogs&) = delete;

  TprotSubVerForm* GetProtSubVer();
  TForm_IPSettings3Form* GetForm_IPSettings3();
  TTcpIpForm2Form* GetTcpIpForm2();
  TtcpIpForm* GetTcpIpForm();

 private:
  TEditorDocument& FDocument;
  QWidget* FOwner;
  std::unique_ptr<TprotSubVerForm> FProtSubVer;
  std::unique_ptr<TForm_IPSettings3Form> FIPSettings3;
  std::unique_ptr<TTcpIpForm2Form> FTcpIpForm2;
  std::unique_ptr<TtcpIpForm> FTcpIpForm;
};

}  // namespace qor
