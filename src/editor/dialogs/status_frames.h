#pragma once

// The editor's status pages: the name/value tables and the status frame of SSH devices, and the
// status frame of devices reached over the IEC link.

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace qor {

class TConfLoaderSaver;
class TIecCom;
class TKXSetupData;
class TLinuxDeviceInfo;
class TQorGrid;
class TSettings;

// The table cells hold markup: text from a device, a file or the settings goes through this
// before the program's own tags are added.
std::string HtmlEscape(std::string_view Text);
// What a cell shows, without markup.
QString MarkupToPlainText(const QString& Markup);

// Two columns over a list of "name=value" lines: names bold and right-aligned, values (markup)
// left-aligned; only values can be selected. The frame is as high as its rows.
class TFrame_NVLTable : public QWidget {
 public:
  static constexpr int kRowHeight = 18;

  explicit TFrame_NVLTable(QWidget* Parent = nullptr);

  // Adds "name=value" unless Value is empty; true when added.
  bool AddValue(std::string_view Name, std::string_view Value);
  void Clear();
  // Changes inside an update rebuild the grid once, at its end.
  void BeginUpdate();
  void EndUpdate();
  const std::vector<std::string>& Lines() const { return FLines; }
  int RowCount() const { return static_cast<int>(FLines.size()); }
  // The grid again from the lines; then OnChange.
  void Refill();
  // Column 0 name, 1 value, as shown (blanks included), without markup.
  QString ShownText(int Col, int Row) const;
  void CopySelected() const;
  void CopyAll() const;
  TQorGrid* Grid() const { return FGrid; }

  std::function<void(TFrame_NVLTable* Sender)> OnChange;
  // Asked after the table's own hint.
  std::function<void(int Row, int Col, std::string& Hint)> OnGridHint;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Changed();
  std::string CellText(int Col, int Row) const;
  void FitColumns();

  TQorGrid* FGrid = nullptr;
  QMenu* FPopup = nullptr;
  std::vector<std::string> FLines;
  int FUpdateCount = 0;
};

// What is known of an SSH device and the open configuration, in six groups that flow top to
// bottom, then left to right. Everything bound may be null.
class TFrame_Status : public QWidget {
 public:
  explicit TFrame_Status(QWidget* Parent = nullptr);

  void SetSetupData(TKXSetupData* Data);
  void SetConfLoaderSaver(TConfLoaderSaver* LoaderSaver) { FLoaderSaver = LoaderSaver; }
  void SetSettings(TSettings* Settings);
  void SetIecCom(TIecCom* Link);
  // ConnectionText: "user@host" of the identification.
  void SetDeviceInfo(const TLinuxDeviceInfo* Info, std::string ConnectionText = {});
  void RefreshAll();
  // The error information the editor read, with the time of the query.
  void ShowInfo(const std::string& Text);

  void UpdateVisibility();
  void FillSSH();
  void FillConfTables();
  void FillHistory();
  void FillCom();

  // The editor attaches its handlers: device query, device header, error information.
  QPushButton* UpdateSshButton() const { return BitBtn_UpdateSSH; }
  QPushButton* UpdateBinButton() const { return BitBtn_UpdateBin; }
  QPushButton* UpdateErrorButton() const { return Button_UpdateError; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void TableChanged(TFrame_NVLTable* Table);
  void FlowPanel1Resize();
  void LayOutBoxes();
  void BinGridHint(int Row, int Col, std::string& Hint);
  bool IsShown(const QGroupBox* Box) const;

  QWidget* FlowPanel1 = nullptr;
  QGroupBox* GroupBox_SSH = nullptr;
  QGroupBox* GroupBox_COM = nullptr;
  QGroupBox* GroupBox_Conf = nullptr;
  QGroupBox* GroupBox_bin = nullptr;
  QGroupBox* GroupBox_confHistory = nullptr;
  QGroupBox* GroupBox_Error = nullptr;
  TFrame_NVLTable* Frame_NVLTable_SSH = nullptr;
  TFrame_NVLTable* Frame_NVLTable_COM = nullptr;
  TFrame_NVLTable* Frame_NVLTable_Conf = nullptr;
  TFrame_NVLTable* Frame_NVLTable_bin = nullptr;
  TFrame_NVLTable* Frame_NVLTable_CH = nullptr;
  QPlainTextEdit* Memo_Info = nullptr;
  QPushButton* BitBtn_UpdateSSH = nullptr;
  QPushButton* BitBtn_UpdateBin = nullptr;
  QPushButton* Button_UpdateError = nullptr;

  const TLinuxDeviceInfo* FDeviceInfo = nullptr;
  std::string FConnectionText;
  TKXSetupData* FSetupData = nullptr;
  TIecCom* FIecCom = nullptr;
  TSettings* FSettings = nullptr;
  TConfLoaderSaver* FLoaderSaver = nullptr;
  int FirstErrorRow = -1;
};

// The size of the open configuration, the device information of its last image and the
// statistics of the last transfer over the IEC link, with the device's error information.
class TFrame_KXDStatus : public QWidget {
 public:
  explicit TFrame_KXDStatus(QWidget* Parent = nullptr);

  // Not owned; none leaves the checksums at "-".
  void SetLoaderSaver(TConfLoaderSaver* LoaderSaver) { FLoaderSaver = LoaderSaver; }
  void SetErrorInfoVisible(bool Value);
  bool ErrorInfoVisible() const { return FErrorInfoVisible; }
  // Either may be null.
  void ShowStatus(const TIecCom* Transfer, const TKXSetupData* Setup);

  // The error information: plain text.
  void SetErrorInformation(const QString& Text);
  void ClearErrorInformation();
  QString ErrorInformation() const;
  // The editor attaches its handlers: device header, error information.
  QPushButton* UpdateInfoButton() const { return ButtonUpdateKXDInfo; }
  QPushButton* UpdateErrorInfoButton() const { return ButtonErrorInfoUpdate; }

 private:
  QLabel* Value(std::string_view Name) const;
  void SetValue(std::string_view Name, const QString& Text);

  struct TRow {
    std::string_view Name;
    QLabel* Caption;
    QLabel* Value;
  };
  std::vector<TRow> FRows;
  QLabel* LabelErrorInformation = nullptr;
  QWidget* BevelErrorInformation = nullptr;
  QPlainTextEdit* MemoErrorInformation = nullptr;
  QPushButton* ButtonErrorInfoUpdate = nullptr;
  QPushButton* ButtonUpdateKXDInfo = nullptr;
  TConfLoaderSaver* FLoaderSaver = nullptr;
  bool FErrorInfoVisible = true;
};

}  // namespace qor
