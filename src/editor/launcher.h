#pragma once

// The launcher: the program's main window and the only one made at start. From it the editor
// opens for a device family, a typed order code, a chosen or dropped configuration file.

#include <QMainWindow>
#include <QPixmap>

#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace qor {

class TForm2_main : public QMainWindow {
 public:
  // Runs the creation sequence (FormCreate).
  explicit TForm2_main(QWidget* Parent = nullptr);
  ~TForm2_main() override;
  TForm2_main(const TForm2_main&) = delete;
  TForm2_main& operator=(const TForm2_main&) = delete;

  // The IEC link state: 0 grey (none yet), 1 red (failed), 2 green (running).
  int IecState = 0;
  // The current folder when the launcher was made, with a trailing "/".
  std::string StartFolder;
  bool CreationFinished() const { return FCreationFinished; }

  // Handlers, named as the form names them.
  void FormShow();
  void FormClose();
  void Edit_PCChange();
  void Button_OpenPCClick();
  void Action1Execute();
  void OpenFamily(const std::string& ProductName);
  void HelpContents1Execute();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  // The first local file of a drop opens in the editor; the others are ignored.
  void DropFiles(const std::vector<std::string>& FileNames);

  // The IEC link and SSH status of the launcher; they do their part of the work once the link
  // roads exist.
  void SetIecState(int State);
  void StartIecLink(bool Restart);
  void ShutdownIecLink();
  void UpdateSshStatus();
  void ShowIecInfo(const std::string& Text);
  void SetMenuBusy(bool Busy);
  // The help file the editor registers; Help|Contents is enabled while one is set.
  void SetHelpFile(const std::string& FileName);

  QLineEdit* Edit_PC = nullptr;
  QPushButton* Button_OpenPC = nullptr;
  QGroupBox* GroupBox_Status = nullptr;
  QToolButton* SpeedButton_IEC_Settings = nullptr;
  QLabel* Image_IEC_Status = nullptr;
  QLabel* Label_IEC_Settings = nullptr;
  QLabel* Label_IEC_Info = nullptr;
  QLabel* Label_IEC_ImportantInfo = nullptr;
  QToolButton* SpeedButton_SSH_Settings = nullptr;
  QLabel* Image_SSH_Status = nullptr;
  QLabel* Label_SSH_Settings = nullptr;
  QToolButton* SpeedButton_SSH_Read = nullptr;
  QLabel* Label_SSH_Info = nullptr;
  QToolButton* SpeedButton_SSH_Dialog = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;
  QTimer* Timer3 = nullptr;

  QMenu* MenuDevice = nullptr;
  QMenu* MenuHelp = nullptr;
  QMenu* MenuRtuModules = nullptr;
  QAction* Communication1 = nullptr;
  QAction* Action1 = nullptr;
  QAction* KXD1 = nullptr;
  QAction* KXF = nullptr;
  QAction* KXH = nullptr;
  QAction* Action_KXP = nullptr;
  QAction* Action_KXQ = nullptr;
  QAction* QJL = nullptr;
  QAction* DI_mdl = nullptr;
  QAction* DO_mdl = nullptr;
  QAction* AI_mdl = nullptr;
  QAction* Cmb_mdl = nullptr;
  QAction* KXF_QJN_redir = nullptr;
  QAction* HelpContents1 = nullptr;
  QAction* About1 = nullptr;

  // 0 open folder, 1 green, 2 red, 3 yellow, 4 grey ball, 5 gear, 6 check mark, 7 globe,
  // 8-10 model badges.
  std::vector<QPixmap> ImageList1;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void CreateImages();
  QAction* AddFamilyAction(const QString& Caption, const std::string& ProductName,
                           const QString& ModelName);

  bool FCreationFinished = false;
  bool FShown = false;
  bool FClosing = false;
  std::string FHelpFile;
};

// The launcher made by the program entry; made on first call, kept until the end.
TForm2_main* GetForm2_main();
bool Form2_mainExists();
void DestroyForm2_main();

}  // namespace qor
