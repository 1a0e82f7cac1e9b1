#pragma once

// The RTU I/O-module editor: the common parameters of one module in a panel and its four tables
// in grids, kept between sessions in a working file, started from built-in defaults. The module
// kind is chosen by the launcher's four actions; the exchange with a module over the IEC link
// lives in rtu_modules_transfer.cpp.

#include <QMainWindow>
#include <QPoint>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "formats/rtu_module_csv.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTabWidget;
class QTimer;
class QWidget;

namespace qor {

class TQorGrid;

// A grid cell's typed text that its check refused, and why.
struct TRTURefusedCell {
  std::string Typed;
  std::string Why;
};

class TRTUModules : public QMainWindow {
 public:
  // What the window asks of its owner: the folders it keeps its working files in, each with a
  // trailing "/" (the data folder may be empty).
  struct THost {
    std::string StartFolder;
    std::string DataFolder;
  };
  explicit TRTUModules(THost Host, QWidget* Parent = nullptr);
  ~TRTUModules() override;
  TRTUModules(const TRTUModules&) = delete;
  TRTUModules& operator=(const TRTUModules&) = delete;

  // Each selects its kind, lays the window out for it and loads the working file. While the
  // window is open the working file of the kind shown so far is saved first.
  void SelectDIModule();
  void SelectAIModule();
  void SelectDOModule();
  void SelectCombiModule();
  TRTUModuleKind SelectedKind() const { return FData.Selected; }

  // Caption, pages, grid rows, numbering and the parameter image's counts of the kind.
  void ConfigureModule();
  void LoadWorkingFile();
  void SaveWorkingFile();
  // The working file a save goes to: in the start folder when it is there, else in the data
  // folder when it is there, else in the start folder.
  std::string WorkingFileToSave() const;
  // Where a load finds the working file; empty when neither folder has it.
  std::string WorkingFileToLoad() const;
  void LoadDefaults();
  // A refused file is told in a box and leaves the window as it was. Values read that their
  // field's check refuses are kept as read, marked while unchanged, and named in a box.
  // False when the file was refused (a box said why).
  bool LoadCSVFile(const std::string& FileName);
  // False (the reason told in a box) when the file could not be written.
  bool SaveCSVFile(const std::string& FileName);
  void ReadCSVLines(const std::vector<std::string>& Lines);
  std::vector<std::string> BuildCSVLines() const;

  void CommonToControls();
  void CommonFromControls();
  void UpdateDoubleInputs();
  void UpdateAnalogColumns();
  // Data rows from 0; a second half of a digital-input pair gives the row above's.
  const std::string& GetParamCell(TRTUTable Table, int Row, int Column) const;
  void EndGridEdits();
  void AutoSizeGrids();
  // A typed value the checks refuse (a panel field, a grid cell) is shown marked and keeps
  // what the data held; one line each, as the question before a save names them.
  std::vector<std::string> RefusedValues() const;
  // Before a save: asks whether to save without the refused values; true with none or on Yes.
  // No leaves everything as typed.
  bool ConfirmRefusedValues();
  // The values the last file open read that their checks refuse and that the fields and cells
  // still show, one line each, as the box at the open names them.
  std::vector<std::string> AsReadValues() const;

  // The message panel; "OK" also sets the progress bar to 0.
  void SetMessage(const std::string& Text);
  std::string Message() const;

  // The module's texts. After changing them, DataChanged shows them again.
  TRTUModuleData& Data() { return FData; }
  const TRTUModuleData& Data() const { return FData; }
  void DataChanged();
  TQorGrid* Grid(TRTUTable Table) const { return FGrids[static_cast<size_t>(Table)]; }
  QProgressBar* ProgressBar() const { return RTUProgressBar; }
  QLineEdit* ControllerNumberEdit() const { return EditContrNr; }

  // Toolbar commands.
  void NewClick();
  void OpenClick();
  void SaveAsClick();

  // Decimals are shown and written with it; the user's locale by default.
  char DecimalSeparator = '.';
  // Shows a file dialog modally; true when the user chose a file. Tests replace it.
  std::function<bool(QFileDialog& Dialog)> ExecDialog;

  // The module transfer (rtu_modules_transfer.cpp): the toolbar's read, write, interrupt and
  // command 2, the one-second timer, the early common display, and the window's events.
  void StartRead();
  void StartWrite();
  void Interrupt();
  void SendCommand(int Code);
  void Timer1Timer();
  void CommonArrived();

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  // A double click on a grid's top-left cell fits its columns.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Transfer state, defined with the transfer.
  struct TTransfer;
  struct TTransferDeleter {
    void operator()(TTransfer* Transfer) const;
  };
  // InitGrids: the transfer starts cleared.
  void InitTransfer();
  // FormShow: the write sequence starts anew.
  void ClearWriteSequence();
  // ConfigureModule: the parameter image's counts and the first write step of the kind.
  void ConfigureTransfer();

  void Select(TRTUModuleKind Kind);
  void CreateControls();
  void CreatePanel(QWidget* Parent);
  void InitGrids();
  void SetUpGrid(TRTUTable Table);
  void FormShow();
  void FormClose();
  void FormResize();
  // Data rows of a grid row; -1 for the caption and hint rows.
  int DataRow(TRTUTable Table, int GridRow) const;
  bool IsSecondHalfRow(TRTUTable Table, int GridRow) const;
  void StoreCell(TRTUTable Table, int Col, int GridRow, const std::string& Text);
  // The one way a typed, chosen or pasted text reaches a cell: taken when the check lets it
  // (or it is what the cell holds), else kept aside, shown marked, and the cell keeps its text.
  void EnterCell(TRTUTable Table, int Col, int GridRow, const std::string& Text);
  const TRTURefusedCell* RefusedCell(TRTUTable Table, int Col, int GridRow) const;
  // A cell still holding a file's value that its check refuses, and why.
  const TRTURefusedCell* AsReadCell(TRTUTable Table, int Col, int GridRow) const;
  void MarkValuesAsRead();
  void TellFileError(std::string_view What, const std::string& FileName, const std::string& Reason);
  // Refused texts of cells a load or a module read has filled, or that are gone (rows cut by the
  // kind, second inputs of a pair), go.
  void ForgetRefusedCells();
  void DropVanishedRefusedCells();
  void CellsChanged(TRTUTable Table);
  void RefreshGrids();
  // Caption, pages and grid rows of the selected kind.
  void ApplyLayout();

  THost FHost;
  TRTUModuleData FData;
  // The panel's fields; what they were filled with counts as loaded.
  TFieldGuard FCommonGuard;
  // Each guarded field of the panel and the common slot it shows.
  std::vector<std::pair<const QWidget*, TRTUCommonSlot>> FCommonSlots;
  // By table, data row and column.
  std::map<std::tuple<int, int, int>, TRTURefusedCell> FRefusedCells;
  // Values read from a file that their check refuses: what was read, and why.
  std::map<std::tuple<int, int, int>, TRTURefusedCell> FAsReadCells;
  bool FFillingCommon = false;
  // The working file of the kind shown when its read was refused: it is never written over.
  std::string FRefusedWorkingFile;
  std::unique_ptr<TTransfer, TTransferDeleter> FTransfer;

  // Layout memory: the designed places of the controls a version-5 or -6 panel moves.
  int FObjBaseLabelLeft = 0;
  int FObjBaseEditLeft = 0;
  QPoint FDisableSyncPos;

  QAction* ToolButton_New = nullptr;
  QAction* ToolButton4 = nullptr;
  QAction* ToolButton5 = nullptr;
  QAction* ToolButton1 = nullptr;
  QAction* ToolButton2 = nullptr;
  QAction* ToolButton8 = nullptr;
  QAction* ToolButton3 = nullptr;

  QGroupBox* PanelCommon = nullptr;
  QWidget* PanelContrNr = nullptr;
  QLineEdit* EditContrNr = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QComboBox* ComboBox3 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QComboBox* ComboBox5 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QLabel* Label7 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QLabel* LabelCommSpeed = nullptr;
  QLabel* LabelContrAddr = nullptr;
  QLabel* LabelAsduAddr = nullptr;
  QLabel* LabelObjBaseAddr = nullptr;
  QLabel* LabelHandshake = nullptr;
  QLabel* LabelGps = nullptr;

  QTabWidget* PageControl = nullptr;
  std::array<QWidget*, cRTUTableCount> FPages{};
  std::array<TQorGrid*, cRTUTableCount> FGrids{};

  QLabel* StatusPanel = nullptr;
  QLabel* MessagePanel = nullptr;
  QLabel* ProgressPanel = nullptr;
  QLabel* VersionPanel = nullptr;
  QProgressBar* RTUProgressBar = nullptr;
  QTimer* Timer1 = nullptr;
};

}  // namespace qor
