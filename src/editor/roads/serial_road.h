#pragma once

// The editor's serial roads to the device: the configuration image read and written over the IEC
// link, the device header and its error information, reset codes, and the IEC state image.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDialog;

namespace qor {

class TCheckRoad;
class TConfLoaderSaver;
class TFrame_KXDStatus;
class TFrame_Status;
class TEditorDocument;
class TEditorSessionServices;
class TFileRoad;
class TGridRefresher;
class TStatusRoad;
struct TEditorView;
class TIecCom;
class TIecComTimerBased;
class TProductConfSettings;
class TresetForm;

// The IEC link settings dialog, shown without waiting, and the options dialog's tick for a reset
// after a serial write: each comes with its part, which registers it (the previous one is
// returned). Until then the button opens nothing and the tick reads as off.
using TIecSettingsDialogGetter = std::function<QDialog*()>;
TIecSettingsDialogGetter RegisterIecSettingsDialog(TIecSettingsDialogGetter Getter);
using TResetAfterSerialWriteOption = std::function<bool()>;
TResetAfterSerialWriteOption RegisterResetAfterSerialWrite(TResetAfterSerialWriteOption Option);

class TSerialRoad : public QObject {
 public:
  // The road's actions, made with it; the form places them in its bars and menus.
  struct TActions {
    // The buttons of the main bar.
    QAction* Settings = nullptr;
    QAction* Status = nullptr;
    QAction* Read = nullptr;
    QAction* Write = nullptr;
    QAction* Reset = nullptr;
    // The items of the Common menu.
    QAction* ReadMenu = nullptr;
    QAction* WriteMenu = nullptr;
    QAction* Cancel = nullptr;
    QAction* ResetMenu = nullptr;
  };

  // Check runs the check before a write. The status frame of IEC devices stands on the view's
  // statusInfoPage, made when first needed (StatusFrame). The SSH status frame, made after the
  // road, is attached by whoever makes it (AttachSshStatusFrame).
  TSerialRoad(TEditorDocument& Document, TConfLoaderSaver& LoaderSaver,
              TProductConfSettings& Product, TEditorSessionServices& Session, TStatusRoad& Status,
              TGridRefresher& Grids, TCheckRoad& Check, TFileRoad& File, TEditorView& View);
  const TActions& Actions() const { return FActions; }
  ~TSerialRoad() override;

  void ReadConfiguration1Click();
  void WriteConfiguration1Click();
  void SendReset1Click();
  void CancelActiveTransfer1Click();
  void Label50Click();
  void ButtonUpdateKXDInfoClick();
  void ButtonErrorInfoUpdateClick();
  // The SSH status frame, once made, shows the link and takes the header and error buttons.
  void AttachSshStatusFrame(TFrame_Status& Frame);
  // The launcher's IEC state word: "ROHELINE" 7, "PUNANE" 8, "KOLLANE" 9, any other 10.
  void SetIecStatusImage(const std::string& Text);
  int IecStatusImage() const { return FIecStatusImage; }
  TIecComTimerBased& IecCom() { return *FIecCom; }
  // The reset-code dialog, made on first use and kept.
  TresetForm& ResetForm();
  // The sizes, header and transfer statistics of a device on the IEC link, and its error
  // information: made when first asked for (its page shows, error information arrives) and
  // kept. Until then Frame_KXDStatus1 is null.
  TFrame_KXDStatus* StatusFrame();
  TFrame_KXDStatus* Frame_KXDStatus1 = nullptr;
  // Whether the status frame shows the error information; a frame not yet made takes it when
  // made.
  void SetStatusErrorInfoVisible(bool Visible);

 private:
  void IecGetData(TIecCom* Link, std::vector<uint16_t>& Data, int32_t& Length);
  void IecChanged(TIecCom* Link);
  void IecTransferFinished(TIecCom& Link);
  void SetSerialTransferRunning(bool Running);
  // The image, its icon and the link's online mark, without the SSH status frame.
  void ShowIecStatusImage(const std::string& Text);
  // A read image was loaded: it has no file, and the grids show it.
  void ImageLoaded();

  TEditorDocument& FDocument;
  TConfLoaderSaver& FLoaderSaver;
  TProductConfSettings& FProductSettings;
  TEditorSessionServices& FSession;
  TStatusRoad& FStatus;
  TGridRefresher& FGrids;
  TCheckRoad& FCheck;
  TFileRoad& FFile;
  TEditorView& FView;
  TActions FActions;
  std::unique_ptr<TIecComTimerBased> FIecCom;
  std::vector<uint16_t> FSerialWriteBuffer;
  std::unique_ptr<TresetForm> FResetForm;
  int FIecStatusImage = 10;
  bool FStatusErrorInfoVisible = true;
};

}  // namespace qor
