#pragma once

// The editor's file road: New, Open, Save, Save As, recent files, drops, the automatic save,
// backups, the write through a temporary file, the file dialogs, CSV table export and import, the
// separator question and the answers to the events of the file formats.

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/helpers/deadline_timer.h"
#include "foundation/read_error.h"

class QAction;
class QMenu;
class QWidget;

namespace qor {

class TConfLoaderSaver;
class TEditorDocument;
class TFileFormat;
class TFileFormatEventsI;
class TFileRoad;
class TLinuxConfFrame;
class TProductConfSettings;
class TEditingRoad;
class TEditorSessionServices;
class TPlcRoad;
class TStatusRoad;
struct TEditorView;
struct TLeftOut;

// The save dialog: a change of filter and the closing are the file road's to answer. A folder
// named in it is entered; any other name, bare, relative to the dialog's folder or full, names
// the file.
class TSaveConfDialog : public QFileDialog {
 public:
  TSaveConfDialog(TFileRoad& Road, QWidget* Parent);
  void accept() override;
  // The name typed in the file-name box, as it stands.
  QString TypedName() const;
  void SetTypedName(const QString& Name);
  // Selects the typed name, so that typing replaces it.
  void SelectTypedName();
  // The full name of what the dialog names now: the typed name against the dialog's folder,
  // or the folder picked in its list; empty when it names several.
  QString NamedPath() const;
  // The file the dialog was closed with (full name); empty until it was accepted.
  const QString& ChosenFile() const { return FChosenFile; }
  // Clears the name box and the chosen file.
  void Reset();
  // Takes Name (full) as the file chosen; the dialog moves to its folder and shows its name.
  void Choose(const QString& Name);

 private:
  TFileRoad& FRoad;
  QString FChosenFile;
};

class TFileRoad : public QObject {
 public:
  // Local time of the backup time stamps; tests give a fixed one.
  using TNowSource = std::function<std::tm()>;

  // What the road makes and the form places: the File menu's items, the tool bar's file buttons
  // (Open's drop-down the recent files), the CSV table buttons, which the product shows, and the
  // XML generation switch.
  struct TActions {
    QAction* New = nullptr;
    QAction* NewMenu = nullptr;
    QAction* Open = nullptr;
    QAction* OpenMenu = nullptr;
    QAction* Save = nullptr;
    QAction* SaveMenu = nullptr;
    QAction* SaveAs = nullptr;
    QAction* Export = nullptr;
    QAction* Import = nullptr;
    QAction* ExportCsv = nullptr;
    QAction* ImportCsv = nullptr;
    QAction* DisableXmlGeneration = nullptr;
    // Ten hidden items, the Open button's drop-down.
    QMenu* RecentFiles = nullptr;
    // The same items as File's sub-menu: the button's arrow is not reached from the keyboard. A
    // menu of its own, since the button's drop-down is the Open action's.
    QMenu* RecentFilesMenu = nullptr;
  };
  // Roads: the roads and the session it calls, filled in after every road is made.
  TFileRoad(TEditorDocument& Document, TConfLoaderSaver& LoaderSaver, TProductConfSettings& Product,
            TEditorSessionServices& Session, TStatusRoad& Status, TPlcRoad& Plc,
            TEditingRoad& Editing, TEditorView& View);
  ~TFileRoad() override;

  const TActions& Actions() const { return FActions; }
  // Saves a modified configuration to its file at the interval the options set.
  TDeadlineTimer& AutoSaveTimer() { return FAutoSaveTimer; }

  void New1Click();
  void Open1Click();
  void Save1Click();
  void SaveAs1Click();
  void AutoSaveTimerTimer();
  void Export2Click();
  void Import2Click();
  // Import CSV of a chosen file: its devices and formulas replace the configuration's, its
  // ports overwrite the first ones. A refused file changes nothing and is named with the reason
  // in a box; what was imported is modified under the configuration's own name.
  bool ImportCsvFile(const std::string& FileName);
  void WarnCsvTablesOnce();
  // After a save: what the file of its Kind has no place for, said once for one file and loss.
  void TellLeftOut(const std::string& FileName, int Kind);
  void disableXMLGeneration1Click();
  void File1Click();
  int AskSaveChanges();
  bool CanDiscardChanges();
  // Before a device read: IDCANCEL when the read must not go on (cancelled, or the save asked
  // for failed). The edits stay modified until a read replaces them.
  int AskSaveBeforeRead();
  // After a read replaced the configuration (an open, a device read): what belongs to the
  // configuration follows it, the PLC project the default one when it brings none.
  void ConfigurationReplaced();
  bool ExecuteOpenDialog(int Kind, std::string& FileName);
  std::string GetOpenDialogFilter() const;
  void SetOpenDialogFilter(const std::string& Filter);
  bool LoadFile(const std::string& FileName);
  // Why the last LoadFile answered false: the reader's error, Kind None after a load that
  // worked.
  const TReadError& LastLoadError() const { return FLastLoadError; }
  // The file being read while LoadFile or another road's read runs, named in the load-error
  // window; empty otherwise.
  const std::string& LoadingFileName() const { return FLoadingFileName; }
  void SetLoadingFileName(const std::string& FileName) { FLoadingFileName = FileName; }
  // True when the configuration was written to a configuration file.
  bool Save();
  // The save dialog, then the save to the chosen file; an export leaves the current file.
  bool SaveAs();
  bool SaveFile();
  bool WriteFileAs(const std::string& FileName, int& Kind);
  bool MakeBackup(const std::string& FileName);
  void AddRecentFile(const std::string& FileName);
  // The list of the editor's product type, newest first.
  const std::vector<std::string>& RecentFiles() const;
  void PopupMenu_RecentFilesPopup();
  void MenuItem_ReopenRecentClick(int Tag);
  void DropFiles(const QStringList& Files);
  void UpdateFileDialogFilters();
  void OfferSeparatorConversion(bool Ask);
  void SyncViewsFromConfiguration();
  void SyncConfigurationFromViews();
  // How often each ran, for the tests that hold them to once per open and once per save.
  int ViewSyncs() const { return FViewSyncs; }
  int ConfigurationSyncs() const { return FConfigurationSyncs; }
  bool RunSaveDialog();
  void SaveDialog1TypeChange();
  bool SaveDialog1CanClose();
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExtFromKind(int Kind);
  // The working folder of the file dialogs; the user's documents folder when no file names one.
  std::string DialogFolder() const;
  void SetNowSource(TNowSource Now) { FNow = std::move(Now); }

  // ---- events of the file formats
  void HandleFormatMessage(TFileFormat* Sender, int Code, const std::string& Text,
                           const std::string& Caption, int& Answer);
  void BeforeLoad(TFileFormatEventsI* Sender);
  void AfterLoad(TFileFormatEventsI* Sender);
  // A file format is reading into the configuration.
  bool Reading() const { return FLoadDepth > 0; }
  void BeforeSave(TFileFormatEventsI* Sender);
  void AfterSave(TFileFormatEventsI* Sender);

  // The file dialogs, each made on its first use.
  QFileDialog* OpenDialog1();
  TSaveConfDialog* SaveDialog1();
  QFileDialog* OpenDialog_Import();
  QFileDialog* SaveDialog_Export();

 private:
  // The save question when the configuration is modified; Yes saves, No changes nothing.
  int AskToSave();
  // Asks before a read that may replace the configuration.
  bool CanReplaceConfiguration();
  // The product's filters for Kinds, its default kind's selected.
  void ApplyProductFilters(QFileDialog& Dialog, uint8_t Kinds);
  int FilterKind(uint8_t Kinds, int FilterIndex) const;
  int FilterIndexOfKind(uint8_t Kinds, int Kind) const;
  bool SaveFileTo(const std::string& Name, const std::string& Target, const std::string& Temp);
  // The box after a write that failed: the file chosen, whether it Existed before, and Why with
  // Temp named as the file.
  void TellNotSaved(const std::string& Name, const std::string& Temp, bool Existed,
                    std::string Why);
  // After an export wrote its file: What ("Point list") and the file, in a box and in the status
  // bar, where it replaces an earlier error.
  void TellExported(std::string_view What, const std::string& FileName);
  // After a load cut to the limits: the load-error window hides when the limit warnings are all
  // it shows, since the cut load's box says it.
  void HideLimitWarningsOnly(const TLeftOut& LeftOut);

  TEditorDocument& FDocument;
  TConfLoaderSaver& FLoaderSaver;
  TProductConfSettings& FProductSettings;
  TEditorSessionServices& FSession;
  TStatusRoad& FStatus;
  TPlcRoad& FPlc;
  TEditingRoad& FEditing;
  TEditorView& FView;
  TActions FActions;
  TDeadlineTimer FAutoSaveTimer{[this] { AutoSaveTimerTimer(); }};
  bool FAutoSaving = false;
  std::string FLoadingFileName;
  std::array<std::vector<std::string>, 9> FRecentFiles;
  std::string FDefaultExt;
  QFileDialog* FOpenDialog1 = nullptr;
  TSaveConfDialog* FSaveDialog1 = nullptr;
  QFileDialog* FOpenDialog_Import = nullptr;
  QFileDialog* FSaveDialog_Export = nullptr;
  // What SetOpenDialogFilter set; empty: the product's open kinds.
  std::string FOpenDialogFilter;
  bool FShowCsvImportWarning = true;
  std::string FLeftOutTold;
  TNowSource FNow;
  TReadError FLastLoadError;
  // The last error a format reported; a save clears it before it writes.
  std::string FLastFormatError;
  // The user said No to saving formulas as 0.
  bool FSaveDeclined = false;
  // While a configuration file is written.
  bool FSaving = false;
  // Saves in progress: a snapshot's members are saves inside its own.
  int FSaveDepth = 0;
  int FLoadDepth = 0;
  int FViewSyncs = 0;
  int FConfigurationSyncs = 0;
};

// What a format writes, for messages ("tar.xz snapshot").
std::string FormatDescription(const TFileFormat* Format);
// The name with its extension made Ext (empty Ext: unchanged).
std::string FixFileExtension(const std::string& FileName, const std::string& Ext);
// "Text|pattern|Text|pattern" as Qt name filters: each pair's text with the pattern in brackets.
QStringList FilterToNameFilters(const std::string& Filter);
// The backup name of FileName in Folder at the given local time.
std::string BackupFileName(const std::string& Folder, const std::string& FileName,
                           const std::tm& Time);

}  // namespace qor
