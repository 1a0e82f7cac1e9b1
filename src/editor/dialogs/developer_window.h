#pragma once

// The developer window "Debug": a column of commands beside a text area. Each command shows
// internal state of the program or of the open configuration, opens another window, or runs a
// maintenance action on the open configuration. Modeless; made once by the editor and kept.

#include <QDialog>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qor {

class TConfLoaderSaver;
class TEditorDocument;
class TIntegerRange;
class TIntegerRangeList;
class TKXUpdateChecker;
class TLinuxDeviceInfo;
class TPortGroupDialogs;
class TQorGrid;

// The error the division-by-zero command raises to try the program's error handling.
class EDivByZero : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TForm_DebugTest : public QDialog {
 public:
  // What the window asks of the editor; a member left empty leaves its command without effect.
  struct TServices {
    std::function<TConfLoaderSaver*()> LoaderSaver;
    // The last SSH device query; null while there is none.
    std::function<const TLinuxDeviceInfo*()> DeviceInfo;
    // Read for the HTML export of the objects.
    const TQorGrid* ObjectGrid = nullptr;
    TPortGroupDialogs* PortGroupDialogs = nullptr;
    // The template maker without a preset device or port.
    std::function<void()> ShowTemplateMaker;
    // Starts the formula tool where it is there; nothing (and no message) where not.
    std::function<void()> RunVexcal;
    // The editor window and the size of its class, for the list of windows.
    const QWidget* Editor = nullptr;
    std::size_t EditorSize = 0;
  };

  TForm_DebugTest(TEditorDocument& Document, TServices Services, QWidget* Parent = nullptr);
  ~TForm_DebugTest() override;

  TKXUpdateChecker& UpdateChecker() const { return *FUpdateChecker; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TDeveloperWindowTestAccess;

  // The command button by caption; null when there is none.
  QPushButton* Command(const QString& Caption) const;
  QPushButton* AddCommand(QWidget* Panel, const char* Caption, std::function<void()> Run);
  void SetMemo(const std::vector<std::string>& Lines);
  void AddMemo(const std::vector<std::string>& Lines);

  // First panel
  void FormsClick();
  void ThreadsClick();
  void ObjAddrUpClick();
  void DeviceInfoClick();
  void QorConfClick();
  void DravikXMLClick();
  void AttachmentClick();
  void AppParamsClick();
  void LoadedLinuxFilesClick();
  void PrtGroupingClick();
  void ForbPortsClick(bool TenPorts);
  void QorPropClick();
  // Second panel
  void ExLogClick(bool Down);
  void UnlimitedConfClick(bool Down);
  void ObjToHtmlClick();
  void TestFileClick();
  void SaveCSVverClick();
  void Compare61850Click();
  void ObjAddrUpListClick();
  void ConfHistoryClick();
  void ConfCheckClick();
  void DelObjUpAddr0Click();
  void DelFrmUpAddr0Click();
  void RegenerateClick();
  void CheckUpdatesClick(bool ForDevice);
  void QorBuildsClick();
  void UpdateCheckDone(TKXUpdateChecker& Checker);
  void ShowDownloadState(TKXUpdateChecker& Checker);
  void ShowUpdateList(TKXUpdateChecker& Checker);

  // The file the user picks; empty when cancelled.
  std::string PickFile(bool Save, const QString& Title);

  TEditorDocument& FDocument;
  TServices FServices;
  QPlainTextEdit* Memo1 = nullptr;
  std::unique_ptr<TIntegerRange> FRange;
  std::unique_ptr<TIntegerRangeList> FRangeList;
  std::unique_ptr<TKXUpdateChecker> FUpdateChecker;
};

}  // namespace qor
