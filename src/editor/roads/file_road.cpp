#include "editor/roads/file_road.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "editor/dialogs/load_error.h"
#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/status_road.h"
#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/kept_areas.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/digest.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/product_conf.h"
#include "foundation/quit_signals.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "linuxconf/setup_bridge.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "plc/bridge/plc_editor_bridge.h"

namespace qor {

namespace {

// The file and why it was refused; the reason alone where it names the file already.
std::string FileNameWithReason(const std::string& FileName, const std::string& Reason,
                               std::string_view Between) {
  if (Reason.empty()) return FileName;
  if (Reason.find(FileName) != std::string::npos) return Reason;
  return FileName + std::string(Between) + Reason;
}

bool FileExists(const std::string& Name) {
  struct stat st {};
  return !Name.empty() && ::stat(Name.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& FileName) {
  const size_t slash = FileName.rfind('/');
  return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

std::string NameOf(const std::string& FileName) {
  const size_t slash = FileName.rfind('/');
  return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// The name box of a file dialog; null before the dialog made its widgets.
QLineEdit* NameBox(const QFileDialog& Dialog) {
  return Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// A file dialog's completion list is a window of its own, which the dialog's folder model may
// still open after the dialog has closed: it goes with the dialog and stays away until the
// dialog shows again.
class TCompletionCloser : public QObject {
 public:
  explicit TCompletionCloser(QFileDialog& Dialog) : QObject(&Dialog), FDialog(Dialog) {
    connect(&Dialog, &QDialog::finished, this, [this] { HideLists(); });
    Dialog.setProperty(kProperty, QVariant::fromValue<QObject*>(this));
  }

  static TCompletionCloser* Of(const QFileDialog& Dialog) {
    return static_cast<TCompletionCloser*>(Dialog.property(kProperty).value<QObject*>());
  }

  // Before each showing: the dialog's completers exist once its widgets do.
  void Watch() {
    for (QCompleter* completer : FDialog.findChildren<QCompleter*>()) {
      QAbstractItemView* list = completer->popup();
      if (!FWatched.contains(list)) {
        list->installEventFilter(this);
        FWatched.append(list);
      }
    }
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && !FDialog.isVisible()) {
      QTimer::singleShot(0, this, [this] { HideLists(); });
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  void HideLists() {
    for (const QPointer<QAbstractItemView>& list : FWatched) {
      if (!list.isNull()) list->hide();
    }
  }

  static constexpr const char* kProperty = "qorCompletionCloser";
  QFileDialog& FDialog;
  QList<QPointer<QAbstractItemView>> FWatched;
};

// Shows Dialog modally with its completion list kept to it. An open dialog starts with nothing
// named: a name typed for another folder, or an entry its list kept selected, would be looked
// for in this one.
int ExecFileDialog(QFileDialog& Dialog) {
  if (TCompletionCloser* closer = TCompletionCloser::Of(Dialog)) closer->Watch();
  if (Dialog.acceptMode() == QFileDialog::AcceptOpen) {
    for (QAbstractItemView* view : Dialog.findChildren<QAbstractItemView*>()) {
      if (view->selectionModel() != nullptr) view->selectionModel()->clearSelection();
    }
    if (QLineEdit* name = NameBox(Dialog)) name->clear();
  }
  return Dialog.exec();
}

// What the reading's window lists as values the read put right, as lines for a box: errors and
// warnings, not information, and not the descriptions that stay unlinked, which no value of the
// file changed. At most a screen's worth; the window holds the rest.
std::string FixedValuesText(const QStringList& Lines, const std::vector<std::string>& Unlinked) {
  QStringList unlinked;
  for (const std::string& file : Unlinked) {
    unlinked << AnsiToQString("WARNING: " + fmt::format(cDescriptionMissingFmt, file));
  }
  constexpr qsizetype kMostShown = 10;
  std::string text;
  qsizetype count = 0;
  // The first line names the file.
  for (qsizetype i = 1; i < Lines.size(); ++i) {
    const QString& line = Lines[i];
    if (line.startsWith(QLatin1String("INFO: ")) || unlinked.contains(line)) continue;
    if (++count <= kMostShown) text += "\r\n" + QStringToAnsi(line);
  }
  if (count > kMostShown) {
    text += fmt::format("\r\nand {} more in the window \"Errors Captured During Reading\"",
                        count - kMostShown);
  }
  return text;
}

// The extension with its dot; ".tar.xz" whole.
std::string ExtensionOf(const std::string& FileName) {
  const std::string name = NameOf(FileName);
  if (EndsWith(name, ".tar.xz")) return ".tar.xz";
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Copies Source to a new file Target with Source's mode; never over an existing file.
bool CopyNewFile(const std::string& Source, const std::string& Target) {
  const int in = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const mode_t mode = st.st_mode & 07777;
  const int out = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The copy is as private as its source, whatever the umask.
  if (ok && ::fchmod(out, mode) != 0) ok = false;
  if (ok && ::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  ::close(in);
  if (!ok) ::unlink(Target.c_str());
  return ok;
}

// The user's documents folder, else the home folder.
std::string DocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QStringToAnsi(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents
                                                                            : QDir::homePath());
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

constexpr const char* kSaveQuestion =
    "Configuration has been changed. Do you want to save changes?";
constexpr const char* kSaveCaption = "Configuration changed";
constexpr const char* kLeftOutCaption = "Configuration cut to the limits";
constexpr const char* kNotWholeText =
    "What was read is not the whole file, so it has no file name: Save asks for one.";
constexpr const char* kNotImportedText = "File not imported; the configuration is unchanged.";
constexpr const char* kNotImportedCaption = "Not configuration file?";
constexpr const char* kImportedFmt =
    "Imported: devices {} (before {}), formulas {} (before {}), ports {} (before {}; the file's "
    "ports overwrite the first ones)";

// "The file holds more than this product takes: 3840 devices and 92160 objects were left out..."
std::string LeftOutMessage(const TLeftOut& Left) {
  std::vector<std::string> parts;
  auto add = [&parts](int Count, const char* One, const char* Many) {
    if (Count > 0) parts.push_back(fmt::format("{} {}", Count, Count == 1 ? One : Many));
  };
  add(Left.Ports, "port", "ports");
  add(Left.Devices, "device", "devices");
  add(Left.Objects, "object", "objects");
  add(Left.Formulas, "formula", "formulas");
  std::string list;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) list += i + 1 == parts.size() ? " and " : ", ";
    list += parts[i];
  }
  const bool one = parts.size() == 1 && list.starts_with("1 ");
  return fmt::format(
      "The file holds more than this product takes: {} {} left out.\r\nWhat was read is not the "
      "whole file, so it has no file name: Save asks for one.\r\nTo load the whole file, start "
      "qor with --unlimited.",
      list, one ? "was" : "were");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

TFileRoad::TFileRoad(TEditorDocument& Document, TConfLoaderSaver& LoaderSaver,
                     TProductConfSettings& Product, TEditorSessionServices& Session,
                     TStatusRoad& Status, TPlcRoad& Plc, TEditingRoad& Editing, TEditorView& View)
    : FDocument(Document),
      FLoaderSaver(LoaderSaver),
      FProductSettings(Product),
      FSession(Session),
      FStatus(Status),
      FPlc(Plc),
      FEditing(Editing),
      FView(View) {
  auto action = [this](QAction*& Target, const char* Name, const QString& Text,
                       const QString& Hint = {}) {
    Target = MakeNamedAction(FView.Window, Name, Text, Hint);
  };
  TActions& a = FActions;
  action(a.New, "ToolButton_New", "New", "Opens New Empty Configuration File");
  action(a.Open, "ToolButton_Open", "Open", "Open saved conf file");
  action(a.Save, "ToolButton_Save", "Save As...", "Save current conf to file");
  action(a.ExportCsv, "ToolButton_ExportCSV", "Export CSV",
         "Export to csv. Not for saving configuration!");
  action(a.ImportCsv, "ToolButton_ImportCSV", "Import CSV",
         "Import Ports, Devices, Objects, Formulas from csv. Not for loading configuration!");
  action(a.NewMenu, "New1", "&New");
  a.NewMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  action(a.OpenMenu, "Open1", "&Open");
  a.OpenMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  action(a.SaveMenu, "Save1", "&Save");
  a.SaveMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  action(a.SaveAs, "SaveAs1", "Save &As...");
  action(a.Export, "Export2", "&Export");
  action(a.Import, "Import2", "&Import");
  action(a.DisableXmlGeneration, "disableXMLGeneration1", "&disable_InKX_XMLGeneration");
  a.DisableXmlGeneration->setCheckable(true);
  // Shown by product only.
  a.ExportCsv->setVisible(false);
  a.ImportCsv->setVisible(false);
  connect(a.ExportCsv, &QAction::triggered, a.Export, &QAction::trigger);
  connect(a.ImportCsv, &QAction::triggered, a.Import, &QAction::trigger);
  a.RecentFiles = new QMenu(FView.Window);
  a.RecentFiles->setObjectName(QStringLiteral("PopupMenu_RecentFiles"));
  for (int i = 0; i < 10; ++i) {
    QAction* item = a.RecentFiles->addAction(QString());
    item->setData(i);
    item->setVisible(false);
  }
  a.Open->setMenu(a.RecentFiles);
  a.RecentFilesMenu = new QMenu(QStringLiteral("&Recent Files"), FView.Window);
  a.RecentFilesMenu->setObjectName(QStringLiteral("RecentFiles1"));
  a.RecentFilesMenu->addActions(a.RecentFiles->actions());

  const std::pair<QAction*, void (TFileRoad::*)()> handlers[] = {
      {a.New, &TFileRoad::New1Click},
      {a.NewMenu, &TFileRoad::New1Click},
      {a.Open, &TFileRoad::Open1Click},
      {a.OpenMenu, &TFileRoad::Open1Click},
      {a.Save, &TFileRoad::Save1Click},
      {a.SaveMenu, &TFileRoad::Save1Click},
      {a.SaveAs, &TFileRoad::SaveAs1Click},
      {a.Export, &TFileRoad::Export2Click},
      {a.Import, &TFileRoad::Import2Click},
      {a.DisableXmlGeneration, &TFileRoad::disableXMLGeneration1Click},
  };
  for (const auto& [item, handler] : handlers) {
    connect(item, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
  }
  if (FView.File1 != nullptr) {
    connect(FView.File1, &QMenu::aboutToShow, this, [this] { File1Click(); });
  }
  const QList<QAction*> items = a.RecentFiles->actions();
  for (int i = 0; i < items.size(); ++i) {
    connect(items[i], &QAction::triggered, this, [this, i] { MenuItem_ReopenRecentClick(i); });
  }
  for (QMenu* menu : {a.RecentFiles, a.RecentFilesMenu})
    connect(menu, &QMenu::aboutToShow, this, [this] { PopupMenu_RecentFilesPopup(); });
}

// The dialogs are the road's, whoever their parent is.
TFileRoad::~TFileRoad() {
  delete FSaveDialog_Export;
  delete FOpenDialog_Import;
  delete FSaveDialog1;
  delete FOpenDialog1;
}

// ---------------------------------------------------------------------------------------------
// The file dialogs, made when first used: a file dialog is a large tree of widgets with a file
// system model, which an editor that opens no dialog should not pay for at its start.

QFileDialog* TFileRoad::OpenDialog1() {
  if (FOpenDialog1 == nullptr) {
    FOpenDialog1 = new QFileDialog(FView.Window, QStringLiteral("Open KX Configuration File..."));
    FOpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    FOpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    FOpenDialog1->setOption(QFileDialog::ReadOnly, false);
    FOpenDialog1->setFileMode(QFileDialog::ExistingFile);
    FOpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    if (FOpenDialogFilter.empty()) {
      ApplyProductFilters(*FOpenDialog1, FProductSettings.OpenKinds);
    } else {
      FOpenDialog1->setNameFilters(FilterToNameFilters(FOpenDialogFilter));
    }
    new TCompletionCloser(*FOpenDialog1);
  }
  return FOpenDialog1;
}

TSaveConfDialog* TFileRoad::SaveDialog1() {
  if (FSaveDialog1 == nullptr) {
    FSaveDialog1 = new TSaveConfDialog(*this, FView.Window);
    ApplyProductFilters(*FSaveDialog1, FProductSettings.SaveKinds);
    new TCompletionCloser(*FSaveDialog1);
  }
  return FSaveDialog1;
}

QFileDialog* TFileRoad::OpenDialog_Import() {
  if (FOpenDialog_Import == nullptr) {
    FOpenDialog_Import = new QFileDialog(FView.Window, QStringLiteral("Import tables"));
    FOpenDialog_Import->setObjectName(QStringLiteral("OpenDialog_Import"));
    FOpenDialog_Import->setOption(QFileDialog::DontUseNativeDialog);
    FOpenDialog_Import->setFileMode(QFileDialog::ExistingFile);
    FOpenDialog_Import->setNameFilters(FilterToNameFilters(BuildFileFilter(1u << cFileKindCSV)));
    new TCompletionCloser(*FOpenDialog_Import);
  }
  return FOpenDialog_Import;
}

QFileDialog* TFileRoad::SaveDialog_Export() {
  if (FSaveDialog_Export == nullptr) {
    FSaveDialog_Export = new QFileDialog(FView.Window, QStringLiteral("Export tables"));
    FSaveDialog_Export->setObjectName(QStringLiteral("SaveDialog_Export"));
    FSaveDialog_Export->setOption(QFileDialog::DontUseNativeDialog);
    FSaveDialog_Export->setOption(QFileDialog::DontConfirmOverwrite);
    FSaveDialog_Export->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog_Export->setDefaultSuffix(QStringLiteral("csv"));
    FSaveDialog_Export->setNameFilters(FilterToNameFilters(BuildFileFilter(1u << cFileKindCSV)));
    new TCompletionCloser(*FSaveDialog_Export);
  }
  return FSaveDialog_Export;
}

void TFileRoad::ApplyProductFilters(QFileDialog& Dialog, uint8_t Kinds) {
  Dialog.setNameFilters(FilterToNameFilters(BuildFileFilter(Kinds)));
  const QStringList filters = Dialog.nameFilters();
  const int index = FilterIndexOfKind(Kinds, FProductSettings.DefaultKind);
  if (index >= 1 && index <= filters.size()) Dialog.selectNameFilter(filters[index - 1]);
}

std::string FormatDescription(const TFileFormat* Format) {
  switch (Format != nullptr ? Format->GetKind() : cFileKindNone) {
    case cFileKindCSV:
      return "CSV file";
    case cFileKindBIN:
      return "BIN image";
    case cFileKindTarXz:
      return "tar.xz snapshot";
    case cFileKindPointList:
      return "point list";
    case cFileKindXML:
      return "XML file";
    case cFileKindSignalTable:
      return "signal table";
    default:
      return "file";
  }
}

std::string FixFileExtension(const std::string& FileName, const std::string& Ext) {
  if (Ext.empty()) return FileName;
  if (!EndsWith(FileName, ".tar.xz")) {
    const size_t dot = FileName.rfind('.');
    const std::string last = dot == std::string::npos ? FileName : FileName.substr(dot + 1);
    return last == Ext ? FileName : FileName + "." + Ext;
  }
  if (Ext == "tar.xz") return FileName;
  return FileName.substr(0, FileName.size() - 6) + Ext;
}

QStringList FilterToNameFilters(const std::string& Filter) {
  QStringList result;
  const std::vector<std::string> items = SplitDelimited(Filter, '|');
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    QString text = AnsiToQString(items[i]);
    const QString pattern = AnsiToQString(items[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (text.endsWith(QLatin1Char(')')) && open >= 0) {
      text = text.left(open + 1) + pattern + QLatin1Char(')');
    } else {
      text += QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    result << text;
  }
  return result;
}

std::string BackupFileName(const std::string& Folder, const std::string& FileName,
                           const std::tm& Time) {
  std::string folder = Folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string stamp =
      fmt::format("{:04}-{:02}{:02}-{:02}{:02}{:02}", Time.tm_year + 1900, Time.tm_mon + 1,
                  Time.tm_mday, Time.tm_hour, Time.tm_min, Time.tm_sec);
  return folder + fmt::format("{}-{}{}", NameOf(FileName), stamp, ExtensionOf(FileName));
}

int TFileRoad::FilterKind(uint8_t Kinds, int FilterIndex) const {
  int n = 0;
  for (int kind = 0; kind < 8; ++kind) {
    if ((Kinds & (1u << kind)) != 0 && ++n == FilterIndex) return kind;
  }
  return 0;
}

int TFileRoad::FilterIndexOfKind(uint8_t Kinds, int Kind) const {
  if (Kind < 0 || Kind > 7 || (Kinds & (1u << Kind)) == 0) Kind = cFileKindUnknown;
  int n = 0;
  for (int kind = 0; kind <= Kind; ++kind) {
    if ((Kinds & (1u << kind)) != 0) ++n;
  }
  return n;
}

void TFileRoad::SetDefaultExtFromKind(int Kind) {
  switch (Kind) {
    case cFileKindBIN:
      FDefaultExt = "bin";
      break;
    case cFileKindTarXz:
      FDefaultExt = "tar.xz";
      break;
    case cFileKindUnknown:
      FDefaultExt.clear();
      break;
    case cFileKindXML:
      FDefaultExt = "xml";
      break;
    default:
      FDefaultExt = "csv";
      break;
  }
}

std::string TFileRoad::DialogFolder() const {
  std::string folder = FolderOf(FDocument.CurrentFileName());
  if (folder.empty()) {
    if (const TQor_CLIparams* cli = AppSettings().CLIparams.get()) {
      folder = FolderOf(cli->setup_file);
      if (folder.empty()) folder = FolderOf(cli->setup_filew);
    }
  }
  // Not the program's current folder, which is wherever it was started from.
  if (folder.empty()) folder = DocumentsFolder();
  return folder;
}

// ---------------------------------------------------------------------------------------------
// Questions

int TFileRoad::AskToSave() {
  if (!FDocument.GetSetupData()->IsModified()) return mb::IDYES;
  const int answer =
      FDocument.MessageBox(kSaveQuestion, kSaveCaption, mb::MB_ICONWARNING | mb::MB_YESNOCANCEL);
  if (answer == mb::IDYES) Save();
  return answer;
}

int TFileRoad::AskSaveChanges() {
  const int answer = AskToSave();
  if (answer == mb::IDNO) FDocument.GetSetupData()->ClearModified();
  return answer;
}

bool TFileRoad::CanDiscardChanges() {
  const int answer = AskSaveChanges();
  return answer != mb::IDCANCEL && !FDocument.GetSetupData()->IsModified();
}

// The edits go only when a read replaces them, which clears the mark: a cancelled dialog or a
// refused file leaves them modified.
bool TFileRoad::CanReplaceConfiguration() {
  const int answer = AskToSave();
  return answer == mb::IDNO || (answer == mb::IDYES && !FDocument.GetSetupData()->IsModified());
}

int TFileRoad::AskSaveBeforeRead() {
  if (!FDocument.GetSetupData()->IsModified()) return -1;
  const int answer = FDocument.MessageBox(
      "You are about to read in new configuration,but the old configuration has been changed and "
      "not saved.Do you want to save changes?",
      kSaveCaption, mb::MB_ICONWARNING | mb::MB_YESNOCANCEL);
  // The edits are given up only by a read that replaces them: a read that fails keeps them, and
  // so does the question at the end.
  if (answer == mb::IDYES && (!Save() || FDocument.GetSetupData()->IsModified())) {
    return mb::IDCANCEL;
  }
  return answer;
}

void TFileRoad::ConfigurationReplaced() {
  TExternalPLCEditor2* bridge = FPlc.Bridge();
  if (bridge == nullptr || !FDocument.GetSetupData()->PlcProject().empty()) return;
  // A file without a project of its own starts from the default one, as "New" does: the
  // project of the configuration before must not add its formulas to this one.
  try {
    bridge->ResetToDefaultProject();
  } catch (const std::exception& error) {
    FDocument.Log("ERROR", error.what());
  }
}

// ---------------------------------------------------------------------------------------------
// New and open

void TFileRoad::New1Click() {
  FDocument.FinishGridEdits();
  if (!CanDiscardChanges()) return;
  FStatus.ClearMessage();
  if (FOpenDialog1 != nullptr) FOpenDialog1->selectFile(QString());
  if (FSaveDialog1 != nullptr) FSaveDialog1->selectFile(QString());
  FDocument.SetCurrentFile(std::string(), cFileKindNone);
  FSession.LoadDefaults();
  FDocument.RefreshGrids(nullptr);
  FDocument.GetSetupData()->ClearModified();
  FStatus.UpdateCaption({});
  // F2 edits at once, whichever grid shows, wherever the focus was when New was asked for.
  for (TQorGrid* grid : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
    if (grid != nullptr) grid->MakeFirstCellCurrent();
  }
  if (TQorGrid* grid = GridOnPage(FView.confPages->currentWidget())) grid->TakeFocus();
}

void TFileRoad::Open1Click() {
  FDocument.FinishGridEdits();
  if (!CanReplaceConfiguration()) return;
  std::string name;
  if (!ExecuteOpenDialog(0, name)) return;
  if (LoadFile(name)) {
    // An import is no configuration file to open again.
    if (FLoaderSaver.LastLoadWasImport()) return;
    AddRecentFile(name);
    TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
    if (FDocument.CurrentFileKind() == cFileKindCSV && errors != nullptr && errors->isVisible()) {
      const std::string fixed =
          FixedValuesText(errors->Lines(), FLoaderSaver.MissingDescriptions());
      if (!fixed.empty()) {
        FDocument.MessageBox(
            "Some values were missing or incorrect in the configuration file and were reset to "
            "defaults:" +
                fixed,
            "Configuration file fixed", mb::MB_ICONINFORMATION);
      }
    }
    OfferSeparatorConversion(true);
  } else {
    // Why, where the reader said it, as far as a box can show it: the reading's window, which
    // would only say it again, goes.
    const std::string why = DisplayableReason(FLastLoadError.Message);
    if (TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists()) {
      const QStringList lines = errors->Lines();
      const QString reason = AnsiToQString(FLastLoadError.Message);
      bool more = false;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] != reason && !lines[i].startsWith(QLatin1String("INFO: "))) more = true;
      }
      if (!more) errors->hide();
    }
    FDocument.MessageBox("File not read.\r\n" + FileNameWithReason(name, why, "\r\n"),
                         "Not configuration file?", mb::MB_ICONWARNING);
  }
}

bool TFileRoad::ExecuteOpenDialog(int Kind, std::string& FileName) {
  if (Kind == cFileKindNone) Kind = FDocument.CurrentFileKind();
  if (Kind == cFileKindNone) {
    Kind = FDocument.GetSetupData()->GetGeneralConf().GetSetupVer() < 4 ? cFileKindCSV
                                                                        : cFileKindTarXz;
  }
  OpenDialog1()->setDirectory(AnsiToQString(DialogFolder()));
  const QStringList filters = OpenDialog1()->nameFilters();
  const int index = FilterIndexOfKind(FProductSettings.OpenKinds, Kind);
  if (index >= 1 && index <= filters.size()) OpenDialog1()->selectNameFilter(filters[index - 1]);
  if (ExecFileDialog(*OpenDialog1()) != QDialog::Accepted) return false;
  const QStringList files = OpenDialog1()->selectedFiles();
  if (files.isEmpty()) return false;
  FileName = QStringToAnsi(files.first());
  return !FileName.empty();
}

std::string TFileRoad::GetOpenDialogFilter() const {
  return FOpenDialogFilter;
}

void TFileRoad::SetOpenDialogFilter(const std::string& Filter) {
  FOpenDialogFilter = Filter;
  if (FOpenDialog1 != nullptr) FOpenDialog1->setNameFilters(FilterToNameFilters(Filter));
}

bool TFileRoad::LoadFile(const std::string& FileName) {
  FLastLoadError = {};
  if (Trim(FileName).empty() || !FileExists(FileName)) {
    FLastLoadError = {TReadErrorKind::Unreadable, 0, 0, -1, "There is no such file"};
    return false;
  }
  FDocument.FinishGridEdits();
  FStatus.ClearMessage();
  // A new read: what the window listed belongs to the last one.
  if (TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists()) {
    errors->hide();
    errors->ClearLines();
  }
  bool loaded = false;
  bool reported = false;
  FLoadingFileName = FileName;
  try {
    loaded = FLoaderSaver.OpenFile(FileName, FProductSettings.GetProductCode());
    FLastLoadError = FLoaderSaver.LastError();
    reported = FLoaderSaver.LastErrorReported();
  } catch (const std::exception& error) {
    FLastLoadError = ReadErrorOf(error, TReadErrorKind::Unreadable);
    reported = true;
    int answer = 0;
    HandleFormatMessage(nullptr, cFormatMsgError, error.what(), {}, answer);
  }
  FLoadingFileName.clear();
  if (loaded) FLastLoadError = {};
  if (!loaded) {
    // A run nobody watches prints why, where no reader's message did.
    if (IsUnattended() && !reported) {
      ReportUnattended("File not read", FileNameWithReason(FileName, FLastLoadError.Message, ": "));
    }
    // A refused file leaves the configuration, and so the current file, as they were. What a
    // read that failed halfway left is no file's content: it must not be saved over the old one.
    if (FLoaderSaver.LastLoadChangedData()) {
      FDocument.SetCurrentFile(std::string(), cFileKindNone);
      FDocument.RefreshGrids(nullptr);
      FStatus.UpdateCaption({});
    }
    return false;
  }
  if (FLoaderSaver.LastLoadWasImport()) {
    // Merged into the configuration, which keeps its name (Save writes no import file) and is
    // modified; its list told each line taken otherwise than it stands.
    FDocument.RefreshGrids(nullptr);
    FStatus.UpdateCaption({});
    return true;
  }
  ConfigurationReplaced();
  FDocument.RefreshGrids(nullptr);
  const TFileFormat* format = FLoaderSaver.LastFormat;
  const bool notWhole = format != nullptr && !format->GetMissingParts().empty();
  if (format != nullptr && (format->GetLeftOut().Any() || notWhole)) {
    // Saved under the file's name, the cut configuration would replace the whole file.
    FDocument.SetCurrentFile(std::string(), cFileKindNone);
    FStatus.UpdateCaption({});
    if (notWhole) {
      // The list of the read named what the file lacks; it says what that means for a save.
      int answer = 0;
      FLoadingFileName = FileName;
      HandleFormatMessage(nullptr, cFormatMsgInfo, kNotWholeText, {}, answer);
      FLoadingFileName.clear();
    }
    if (format->GetLeftOut().Any()) {
      HideLimitWarningsOnly(format->GetLeftOut());
      FDocument.MessageBox(LeftOutMessage(format->GetLeftOut()), kLeftOutCaption,
                           mb::MB_ICONWARNING);
    }
    return true;
  }
  FStatus.UpdateCaption(FileName);
  FDocument.SetCurrentFile(FileName, format != nullptr ? format->GetKind() : cFileKindNone);
  return true;
}

void TFileRoad::HideLimitWarningsOnly(const TLeftOut& LeftOut) {
  TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists();
  if (errors == nullptr || !errors->isVisible()) return;
  // The first line names the file; information lines do not show the window.
  const QStringList lines = errors->Lines();
  qsizetype shown = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (!lines[i].startsWith(QLatin1String("INFO: "))) ++shown;
  }
  if (shown <= LeftOut.Reports) errors->hide();
}

// ---------------------------------------------------------------------------------------------
// Recent files and drops

const std::vector<std::string>& TFileRoad::RecentFiles() const {
  return FRecentFiles[std::min<size_t>(FProductSettings.ProductType, FRecentFiles.size() - 1)];
}

void TFileRoad::AddRecentFile(const std::string& FileName) {
  if (FileName.empty() || !FileExists(FileName)) return;
  auto& list =
      FRecentFiles[std::min<size_t>(FProductSettings.ProductType, FRecentFiles.size() - 1)];
  std::erase_if(list, [&](const std::string& Entry) { return SameText(Entry, FileName); });
  list.insert(list.begin(), FileName);
  if (list.size() > 10) list.resize(10);
}

void TFileRoad::PopupMenu_RecentFilesPopup() {
  FDocument.FinishGridEdits();
  const QList<QAction*> items = FActions.RecentFiles->actions();
  const std::vector<std::string>& list = RecentFiles();
  for (int n = 0; n < items.size(); ++n) {
    QAction* item = items[n];
    const bool used = static_cast<size_t>(n) < list.size();
    item->setVisible(used);
    if (used) item->setText(AnsiToQString(fmt::format("&{} {}", n, list[static_cast<size_t>(n)])));
  }
}

void TFileRoad::MenuItem_ReopenRecentClick(int Tag) {
  const auto& list = FRecentFiles[std::min<size_t>(FDocument.GetSetupData()->GetProductType(),
                                                   FRecentFiles.size() - 1)];
  if (Tag < 0 || static_cast<size_t>(Tag) >= list.size()) return;
  const std::string name = list[static_cast<size_t>(Tag)];
  if (CanReplaceConfiguration()) LoadFile(name);
}

void TFileRoad::DropFiles(const QStringList& Files) {
  if (Files.isEmpty()) return;
  if (CanReplaceConfiguration()) LoadFile(QStringToAnsi(Files.first()));
}

// ---------------------------------------------------------------------------------------------
// Save

void TFileRoad::Save1Click() {
  FDocument.FinishGridEdits();
  Save();
}

void TFileRoad::SaveAs1Click() {
  SaveAs();
}

bool TFileRoad::Save() {
  if (!FDocument.CurrentFileName().empty()) return SaveFile();
  return SaveAs();
}

bool TFileRoad::SaveAs() {
  const std::string name = FDocument.CurrentFileName();
  const int kind = FDocument.CurrentFileKind();
  if (!RunSaveDialog()) return false;
  const int chosen = FDocument.CurrentFileKind();
  // The XML document, the point list and the signal table are exports: Open reads none of them
  // into a configuration.
  if (chosen != cFileKindPointList && chosen != cFileKindSignalTable && chosen != cFileKindXML) {
    // A save that wrote nothing leaves the file the configuration came from current.
    auto keepOld = [&] {
      FDocument.SetCurrentFile(name, kind);
      FStatus.UpdateCaption({});
    };
    bool saved = false;
    try {
      saved = SaveFile();
    } catch (...) {
      keepOld();
      throw;
    }
    if (!saved) keepOld();
    return saved;
  }
  // An export holds no configuration to open again: the configuration file stays the current
  // file, and edits stay unsaved until they are in one.
  const bool modified = FDocument.GetSetupData()->IsModified();
  auto restore = [&] {
    FDocument.SetCurrentFile(name, kind);
    FDocument.GetSetupData()->SetModified(modified);
    FStatus.UpdateCaption({});
  };
  bool written = false;
  std::string exported;
  try {
    written = SaveFile();
    exported = FDocument.CurrentFileName();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (written) {
    const std::string what = chosen == cFileKindPointList     ? "Point list"
                             : chosen == cFileKindSignalTable ? "Signal table"
                                                              : "XML file";
    TellExported(what, exported);
  }
  return false;
}

bool TFileRoad::RunSaveDialog() {
  int kind = FDocument.CurrentFileKind();
  if (kind == cFileKindNone) {
    kind = FDocument.GetSetupData()->GetGeneralConf().GetSetupVer() < 4 ? cFileKindCSV
                                                                        : cFileKindTarXz;
  }
  SaveDialog1()->setDirectory(AnsiToQString(DialogFolder()));
  SaveDialog1()->Reset();
  const QStringList filters = SaveDialog1()->nameFilters();
  const int index = FilterIndexOfKind(FProductSettings.SaveKinds, kind);
  if (index >= 1 && index <= filters.size()) SaveDialog1()->selectNameFilter(filters[index - 1]);
  if (ExecFileDialog(*SaveDialog1()) != QDialog::Accepted) return false;
  if (SaveDialog1()->ChosenFile().isEmpty()) return false;
  const std::string file = QStringToAnsi(SaveDialog1()->ChosenFile());
  kind = FilterKind(FProductSettings.SaveKinds,
                    static_cast<int>(filters.indexOf(SaveDialog1()->selectedNameFilter())) + 1);
  // With "All Files" the name's extension says what is written.
  if (kind == cFileKindUnknown) {
    const int named = TConfLoaderSaver::KindFromExtension(file);
    if (named != cFileKindUnknown) kind = named;
  }
  FDocument.SetCurrentFile(file, kind);
  return true;
}

void TFileRoad::SaveDialog1TypeChange() {
  const QStringList filters = SaveDialog1()->nameFilters();
  const int kind =
      FilterKind(FProductSettings.SaveKinds,
                 static_cast<int>(filters.indexOf(SaveDialog1()->selectedNameFilter())) + 1);
  SetDefaultExtFromKind(kind);
  if (kind == cFileKindBIN) SaveDialog1()->SetTypedName(QStringLiteral("kxSetup"));
  const bool suggested = kind == cFileKindBIN;
  if ((kind >= 1 && kind <= 3) || (kind >= 5 && kind <= 7)) {
    std::string name = QStringToAnsi(SaveDialog1()->TypedName());
    if (EndsWith(name, ".tar.xz")) name.resize(name.size() - 7);
    const std::string base = NameOf(name);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) name.resize(name.size() - (base.size() - dot));
    if (!base.empty()) name += "." + FDefaultExt;
    // A folder typed with the name stays: it names where the file goes.
    SaveDialog1()->SetTypedName(AnsiToQString(name));
  }
  // The name the kind suggests is typed over, not typed on.
  if (suggested) SaveDialog1()->SelectTypedName();
}

bool TFileRoad::SaveDialog1CanClose() {
  const QStringList filters = SaveDialog1()->nameFilters();
  int kind = FilterKind(FProductSettings.SaveKinds,
                        static_cast<int>(filters.indexOf(SaveDialog1()->selectedNameFilter())) + 1);
  SetDefaultExtFromKind(kind);
  const QString named = SaveDialog1()->NamedPath();
  if (named.isEmpty()) return false;
  std::string name = QStringToAnsi(named);
  // A typed extension of another kind the product saves chooses that kind: "x.csv" typed with
  // the snapshot's filter is a CSV file, not "x.csv.tar.xz".
  const int typed = TConfLoaderSaver::KindFromExtension(name);
  const bool typedOther = typed != cFileKindUnknown && !EndsWith(name, "." + FDefaultExt);
  if (typedOther && (FProductSettings.SaveKinds & (1u << typed)) != 0) {
    const int index = FilterIndexOfKind(FProductSettings.SaveKinds, typed);
    if (index >= 1 && index <= filters.size()) {
      SaveDialog1()->selectNameFilter(filters[index - 1]);
      kind = typed;
      SetDefaultExtFromKind(kind);
    }
  }
  if (((kind >= 1 && kind <= 3) || (kind >= 5 && kind <= 7)) &&
      !EndsWith(name, "." + FDefaultExt)) {
    // A typed extension of a kind this product does not save is no choice of kind: the name the
    // file gets is said before it is written.
    if (typedOther) {
      const std::string ext =
          EndsWith(name, ".tar.xz") ? std::string(".tar.xz") : name.substr(name.rfind('.'));
      const int answer = ShowMessageBox(
          static_cast<QWidget*>(SaveDialog1()),
          fmt::format("This product does not save {} files.\r\nThe file is written as {}.{} "
                      "in the kind chosen below the name.\r\nDo you want to go on?",
                      ext, name, FDefaultExt),
          "Confirm Save As", mb::MB_ICONWARNING | mb::MB_YESNO);
      if (answer != mb::IDYES) return false;
    }
    name = fmt::format("{}.{}", name, FDefaultExt);
  }
  if (FileExists(name)) {
    const int answer = ShowMessageBox(static_cast<QWidget*>(SaveDialog1()),
                                      name + " already exists.\r\nDo you want to replace it?",
                                      "Confirm Save As", mb::MB_ICONWARNING | mb::MB_YESNO);
    if (answer != mb::IDYES) return false;
  }
  // The file asked about is the file written.
  SaveDialog1()->Choose(AnsiToQString(name));
  return true;
}

bool TFileRoad::SaveFile() {
  if (AppSettings().Options.BackupEnabled) MakeBackup(FDocument.CurrentFileName());
  const int fileKind = FDocument.CurrentFileKind();
  SetDefaultExtFromKind(fileKind);
  TBINFileFormat& bin = FLoaderSaver.BinFormat();
  // A file with formulas put to 0 is written only when the user says so.
  FSaveDeclined = false;
  bin.ConfirmZeroFormulas = [this](const std::string& Text, const std::string& Caption) {
    FDocument.Log("Error", Text);
    FSaveDeclined = FDocument.MessageBox(Text +
                                             "\r\n\r\nA formula that does not compile is saved "
                                             "as 0. Save anyway?",
                                         Caption, mb::MB_ICONWARNING | mb::MB_YESNO) != mb::IDYES;
    return !FSaveDeclined;
  };
  if (fileKind != cFileKindUnknown) {
    FDocument.SetCurrentFile(FixFileExtension(FDocument.CurrentFileName(), FDefaultExt), fileKind);
  }
  const std::string name = FDocument.CurrentFileName();
  // Through a link the file it points to is replaced, and its temporary file lies beside it.
  const std::string target = ResolveSymlinks(name);
  const std::string temp = target + ".tmp";
  bool result = false;
  try {
    result = SaveFileTo(name, target, temp);
  } catch (...) {
    bin.ConfirmZeroFormulas = nullptr;
    ::unlink(temp.c_str());
    throw;
  }
  bin.ConfirmZeroFormulas = nullptr;
  ::unlink(temp.c_str());
  if (result) TellLeftOut(name, fileKind);
  const uint8_t type = FDocument.GetSetupData()->GetProductType();
  if (type == 5 || type == 6) FDocument.GetSetupData()->RemoveSpecialPorts();
  return result;
}

bool TFileRoad::SaveFileTo(const std::string& Name, const std::string& Target,
                           const std::string& Temp) {
  struct stat old {};
  const bool existed = ::stat(Target.c_str(), &old) == 0;
  const std::string oldSum = existed ? FileMD5(Target) : std::string();
  ::unlink(Temp.c_str());
  int kind = FDocument.CurrentFileKind();
  FLastFormatError.clear();
  std::string why;
  bool written = false;
  try {
    written = WriteFileAs(Temp, kind);
  } catch (const EWriteError& error) {
    why = error.what();
  }
  if (!written) {
    // A save the user declined, or one given up for the program's end, is no failure to tell,
    // and leaves the configuration's mark as it was.
    if (FSaveDeclined || QuitRequested().load()) return false;
    // A format that answered false may have left a part of the file: the old one stays.
    FDocument.Log("ERROR", fmt::format("The {} was not written.",
                                       FormatDescription(FLoaderSaver.LastFormat)));
    FDocument.GetSetupData()->SetModified(true);
    TellNotSaved(Name, Temp, existed, why.empty() ? FLastFormatError : why);
    return false;
  }
  if (!FileExists(Temp)) {
    if (!FileExists(Name)) {
      FDocument.MessageBox("File not saved! File does not exist", "Configuration not saved",
                           mb::MB_ICONERROR);
    }
    FDocument.GetSetupData()->SetModified(true);
    return false;
  }
  bool replaced = false;
  if (existed && old.st_nlink > 1) {
    // Every name of the file must see the new contents: it is rewritten in place.
    const TFileReadResult text = ReadRegularFile(Temp, std::uint64_t{1} << 30);
    replaced = text.Ok() && WriteFileAtomically(Target, text.Text, false);
  } else {
    // The new file takes the old one's permissions: a configuration may hold passwords.
    if (existed) ::chmod(Temp.c_str(), old.st_mode & 07777);
    replaced = ::rename(Temp.c_str(), Target.c_str()) == 0;
  }
  if (!replaced) {
    FDocument.Log("ERROR", fmt::format("{} could not be replaced.", Name));
    FDocument.GetSetupData()->SetModified(true);
  }
  if (FileExists(Name)) {
    if (FileMD5(Name) == oldSum) {
      FDocument.MessageBox("File MD5sum did not change!", "Configuration not changed?",
                           mb::MB_ICONINFORMATION);
    }
  } else {
    FDocument.MessageBox("File not saved! File does not exist", "Configuration not saved",
                         mb::MB_ICONERROR);
  }
  if (replaced && (kind == cFileKindCSV || kind == cFileKindBIN || kind == cFileKindTarXz)) {
    AddRecentFile(Name);
  }
  return replaced;
}

void TFileRoad::TellNotSaved(const std::string& Name, const std::string& Temp, bool Existed,
                             std::string Why) {
  // The temporary file is the road's own: the user knows the file by the name chosen.
  for (size_t at = Why.find(Temp); !Temp.empty() && at != std::string::npos;
       at = Why.find(Temp, at + Name.size())) {
    Why.replace(at, Temp.size(), Name);
  }
  std::string text = Existed ? "File not saved! The file keeps its old contents"
                             : "File not saved! File does not exist";
  text += "\r\n" + Name;
  if (!Why.empty()) text += "\r\n" + Why;
  FDocument.MessageBox(text, "Configuration not saved", mb::MB_ICONERROR);
}

bool TFileRoad::WriteFileAs(const std::string& FileName, int& Kind) {
  const QScopedValueRollback<bool> saving(FSaving, true);
  // Every save into a file, the unattended one too, records it as made to a file.
  FDocument.GetSetupData()->SaveHistory().Medium = "File";
  TBINFileFormat& bin = FLoaderSaver.BinFormat();
  const bool tolerant = bin.ZeroFormulaOnError;
  bin.ZeroFormulaOnError = true;
  if (!((Kind >= 1 && Kind <= 3) || (Kind >= 5 && Kind <= 7))) Kind = cFileKindUnknown;
  bool result = false;
  try {
    result = FLoaderSaver.SaveToFile(FileName, Kind);
  } catch (...) {
    bin.ZeroFormulaOnError = tolerant;
    throw;
  }
  bin.ZeroFormulaOnError = tolerant;
  return result;
}

bool TFileRoad::MakeBackup(const std::string& FileName) {
  const std::string folder = AppSettings().BackupFolder;
  if (Trim(FileName).empty() || folder.empty() || !ForceFolder(folder) || !FileExists(FileName)) {
    return false;
  }
  const std::tm now = FNow ? FNow() : LocalNow();
  return CopyNewFile(FileName, BackupFileName(folder, FileName, now));
}

void TFileRoad::AutoSaveTimerTimer() {
  // The box of a save that failed waits for its answer while the timer goes on: one at a time.
  if (FAutoSaving || Trim(FDocument.CurrentFileName()).empty()) return;
  const QScopedValueRollback<bool> saving(FAutoSaving, true);
  FDocument.FinishGridEdits();
  Save();
}

// ---------------------------------------------------------------------------------------------
// CSV tables, XML switch, separators

void TFileRoad::TellLeftOut(const std::string& FileName, int Kind) {
  const TExternalPLCEditor2* bridge = FPlc.Bridge();
  const std::string text =
      LeftOutMessage(Kind, LeftOutValues(*FDocument.GetSetupData(), Kind,
                                         bridge != nullptr ? bridge->DefaultProjectLines()
                                                           : std::vector<std::string>()));
  if (text.empty()) return;
  // The automatic save repeats what the first save said.
  const std::string told = FileName + '\n' + text;
  if (told == FLeftOutTold) return;
  FLeftOutTold = told;
  FDocument.Log("WARNING", text);
  FDocument.MessageBox(text, LeftOutCaption(Kind), mb::MB_ICONWARNING);
}

// Table export and import are no configuration save or open: said once a session.
void TFileRoad::WarnCsvTablesOnce() {
  if (FShowCsvImportWarning) {
    FDocument.MessageBox(
        "This is not for loading/saving csv!\r\nIf you just want to open/save csv configuration "
        "use [Open]/[Save] menu option.",
        "Warning", mb::MB_ICONWARNING);
    FShowCsvImportWarning = false;
  }
}

void TFileRoad::Export2Click() {
  WarnCsvTablesOnce();
  SaveDialog_Export()->setDirectory(AnsiToQString(DialogFolder()));
  if (ExecFileDialog(*SaveDialog_Export()) != QDialog::Accepted) return;
  const QStringList files = SaveDialog_Export()->selectedFiles();
  if (files.isEmpty()) return;
  TCSVFileFormat& csv = FLoaderSaver.CsvFormat();
  csv.SelectSeparators(true);
  int kind = cFileKindCSV;
  const std::string name = QStringToAnsi(files.first());
  FLastFormatError.clear();
  bool written = false;
  std::string why;
  // The tables are no configuration file: the edits stay unsaved until they are in one.
  const bool modified = FDocument.GetSetupData()->IsModified();
  try {
    written = WriteFileAs(name, kind);
  } catch (const EWriteError& error) {
    why = error.what();
  } catch (...) {
    csv.SelectSeparators(false);
    FDocument.GetSetupData()->SetModified(modified);
    throw;
  }
  csv.SelectSeparators(false);
  FDocument.GetSetupData()->SetModified(modified);
  if (written) {
    TellExported("CSV tables", name);
  } else {
    FDocument.MessageBox(
        "CSV tables not written\r\n" + name + "\r\n" + (why.empty() ? FLastFormatError : why),
        cFileWrittenCaption, mb::MB_ICONERROR);
  }
}

void TFileRoad::TellExported(std::string_view What, const std::string& FileName) {
  const std::string text = fmt::format(cFileWrittenFmt, What, FileName);
  FStatus.ClearMessage();
  FDocument.Log("Info", fmt::format("{} written: {}", What, FileName));
  FDocument.MessageBox(text, cFileWrittenCaption, mb::MB_OK | mb::MB_ICONINFORMATION);
}

void TFileRoad::Import2Click() {
  WarnCsvTablesOnce();
  OpenDialog_Import()->setDirectory(AnsiToQString(DialogFolder()));
  if (ExecFileDialog(*OpenDialog_Import()) != QDialog::Accepted) return;
  const QStringList files = OpenDialog_Import()->selectedFiles();
  if (files.isEmpty()) return;
  FDocument.FinishGridEdits();
  ImportCsvFile(QStringToAnsi(files.first()));
}

bool TFileRoad::ImportCsvFile(const std::string& FileName) {
  FStatus.ClearMessage();
  if (TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists()) {
    errors->hide();
    errors->ClearLines();
  }
  TCSVFileFormat& csv = FLoaderSaver.CsvFormat();
  TKXSetupData& setup = *FDocument.GetSetupData();
  const int devices = setup.GetDevCount();
  const int formulas = setup.FormulaDevice().GetObjectCount();
  const int ports = setup.GetPrtCount();
  bool imported = false;
  std::string why;
  // The import's messages name the file imported, not the configuration's.
  FLoadingFileName = FileName;
  try {
    imported = csv.ImportFromFile(FileName);
    why = csv.LastError().Message;
  } catch (const EReadError& error) {
    // The file could not be read: nothing was taken from it.
    why = error.what();
  } catch (...) {
    FLoadingFileName.clear();
    setup.SetModified(true);
    throw;
  }
  FLoadingFileName.clear();
  if (!imported) {
    // The reason goes in the box; the window goes when it says nothing more.
    if (TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists()) {
      const QStringList lines = errors->Lines();
      bool more = false;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] != AnsiToQString(why) && !lines[i].startsWith(QLatin1String("INFO: "))) {
          more = true;
        }
      }
      if (!more) errors->hide();
    }
    FDocument.Log("WARNING", "Not imported: " + FileNameWithReason(FileName, why, ": "));
    FDocument.MessageBox(std::string(kNotImportedText) + "\r\n" +
                             FileNameWithReason(FileName, DisplayableReason(why), "\r\n"),
                         kNotImportedCaption, mb::MB_ICONWARNING);
    return false;
  }
  FDocument.RefreshGrids(nullptr);
  setup.SetModified(true);
  FStatus.UpdateCaption({});
  // What the import replaced, after what its list told.
  int answer = 0;
  FLoadingFileName = FileName;
  const std::string whatImported =
      fmt::format(kImportedFmt, setup.GetDevCount(), devices,
                  setup.FormulaDevice().GetObjectCount(), formulas, setup.GetPrtCount(), ports);
  HandleFormatMessage(nullptr, cFormatMsgInfo, whatImported, {}, answer);
  FLoadingFileName.clear();
  // The list of the reads may stay hidden: the status bar says what the import did.
  FDocument.Log("Info", whatImported);
  return true;
}

void TFileRoad::File1Click() {
  FActions.DisableXmlGeneration->setVisible(FProductSettings.IsSupported(1));
  FActions.RecentFilesMenu->menuAction()->setEnabled(!RecentFiles().empty());
}

void TFileRoad::disableXMLGeneration1Click() {
  FDocument.GetSetupData()->GetGeneralConf().DisableKxXmlGeneration =
      FActions.DisableXmlGeneration->isChecked() ? 1 : 0;
  FEditing.StoreQJChoices();
}

void TFileRoad::OfferSeparatorConversion(bool Ask) {
  TCSVFileFormat& csv = FLoaderSaver.CsvFormat();
  if (csv.UsesSystemSeparators()) return;
  if (Ask &&
      FDocument.MessageBox("Conf file has been saved with different regional settings. Would you "
                           "like to convert it to current regional settings to avoid difficulties "
                           "later on?",
                           "Different region", mb::MB_ICONWARNING | mb::MB_YESNO) != mb::IDYES) {
    return;
  }
  csv.SelectSeparators(true);
  if (Ask) FDocument.GetSetupData()->SetModified(true);
}

void TFileRoad::UpdateFileDialogFilters() {
  FOpenDialogFilter.clear();
  // A dialog not made yet takes the product's filters when it is made.
  if (FOpenDialog1 != nullptr) ApplyProductFilters(*FOpenDialog1, FProductSettings.OpenKinds);
  if (FSaveDialog1 != nullptr) ApplyProductFilters(*FSaveDialog1, FProductSettings.SaveKinds);
}

void TFileRoad::SyncViewsFromConfiguration() {
  ++FViewSyncs;
  FActions.DisableXmlGeneration->setChecked(
      FDocument.GetSetupData()->GetGeneralConf().DisableKxXmlGeneration == 1);
  FEditing.LoadQJChoices();
  TExternalPLCEditor2* bridge = FPlc.Bridge();
  if (bridge != nullptr && !FDocument.GetSetupData()->PlcProject().empty()) {
    bridge->LoadProjectFromLines(FDocument.GetSetupData()->PlcProject());
    bridge->SaveActiveProject();
  }
}

void TFileRoad::SyncConfigurationFromViews() {
  ++FConfigurationSyncs;
  if (TExternalPLCEditor2* bridge = FPlc.Bridge()) {
    FDocument.GetSetupData()->PlcProject() = bridge->GetProjectLines();
  }
  FDocument.GetSetupData()->GetGeneralConf().DisableKxXmlGeneration =
      FActions.DisableXmlGeneration->isChecked() ? 1 : 0;
  FEditing.StoreQJChoices();
}

// ---------------------------------------------------------------------------------------------
// Events of the file formats

void TFileRoad::BeforeLoad(TFileFormatEventsI*) {
  ++FLoadDepth;
}

void TFileRoad::AfterLoad(TFileFormatEventsI* Sender) {
  if (FLoadDepth > 0) --FLoadDepth;
  auto* format = dynamic_cast<TFileFormat*>(Sender);
  if (format == nullptr) return;
  // A Linux frame not yet made reads the files when its page first shows.
  if (format->GetKind() == cFileKindTarXz && FView.LinuxConfFrame1 != nullptr)
    FView.LinuxConfFrame1->RefreshView();
  if (format->GetProgress().IsUnfinished()) {
    FDocument.Log("Error", fmt::format("The {} was not read whole.", FormatDescription(format)));
  }
  // The views follow the configuration when the road that read it refreshes the grids, after
  // whatever the read still does to it.
}

void TFileRoad::BeforeSave(TFileFormatEventsI* Sender) {
  // A snapshot writes its CSV, XML and BIN members through formats of their own: the views go
  // into the configuration once, at the outermost save.
  if (FSaveDepth++ > 0) return;
  SyncConfigurationFromViews();
  if (FProductSettings.IsSupported(9)) TakeEth0FromLinuxConf(*FDocument.GetSetupData());
  auto* format = dynamic_cast<TFileFormat*>(Sender);
  if (format != nullptr && format->GetKind() == cFileKindTarXz && FView.LinuxConfFrame1 != nullptr)
    FView.LinuxConfFrame1->FlushEditor();
}

void TFileRoad::AfterSave(TFileFormatEventsI* Sender) {
  if (FSaveDepth > 0) --FSaveDepth;
  auto* format = dynamic_cast<TFileFormat*>(Sender);
  // A write the user declined is no failure.
  if (format != nullptr && format->GetProgress().IsUnfinished() && !FSaveDeclined) {
    FDocument.Log("Error", fmt::format("The {} was not written.", FormatDescription(format)));
  }
}

void TFileRoad::HandleFormatMessage(TFileFormat*, int Code, const std::string& Text,
                                    const std::string& Caption, int& Answer) {
  switch (Code) {
    case cFormatMsgError:
    case cFormatMsgWarning:
    case cFormatMsgInfo: {
      if (FSaving) {
        // A save's failure is told by the save's own box, not in the window of the reads.
        if (Code == cFormatMsgError && !FSaveDeclined) {
          FLastFormatError = Text;
          FDocument.Log("Error", Text);
          if (IsUnattended()) ReportUnattended(Caption.empty() ? "Error" : Caption, Text);
        }
        break;
      }
      TconfLoadErrorForm* errors = GetConfLoadErrorForm(FView.Window);
      if (errors->IsEmpty()) {
        const std::string loading = FLoadingFileName;
        errors->AddLine(AnsiToQString(loading.empty() ? FDocument.CurrentFileName() : loading));
      }
      if (Code == cFormatMsgError) {
        FLastFormatError = Text;
        errors->AddLine(AnsiToQString(Text));
        errors->show();
        // The window may go unseen: the cause is logged, and a run that nobody watches prints it.
        FDocument.Log("Error", Text);
        if (IsUnattended()) ReportUnattended(Caption.empty() ? "Error" : Caption, Text);
      } else if (Code == cFormatMsgWarning) {
        errors->AddLine(AnsiToQString("WARNING: " + Text));
        errors->show();
      } else {
        errors->AddLine(AnsiToQString("INFO: " + Text));
      }
      break;
    }
    case cFormatMsgQuestion:
      Answer = FDocument.MessageBox(Text, Caption, mb::MB_ICONWARNING | mb::MB_OKCANCEL);
      break;
    case cFormatMsgReadStart:
      if (TconfLoadErrorForm* errors = ConfLoadErrorFormIfExists()) {
        errors->hide();
        errors->ClearLines();
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The save dialog

TSaveConfDialog::TSaveConfDialog(TFileRoad& Road, QWidget* Parent)
    : QFileDialog(Parent, QStringLiteral("Save Configuration As...")), FRoad(Road) {
  setObjectName(QStringLiteral("SaveDialog1"));
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::DontConfirmOverwrite);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  connect(this, &QFileDialog::filterSelected, this, [this] { FRoad.SaveDialog1TypeChange(); });
}

QString TSaveConfDialog::TypedName() const {
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) return edit->text();
  return {};
}

void TSaveConfDialog::SetTypedName(const QString& Name) {
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    edit->setText(Name);
  } else {
    selectFile(Name);
  }
}

void TSaveConfDialog::SelectTypedName() {
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->selectAll();
}

QString TSaveConfDialog::NamedPath() const {
  QString typed = TypedName();
  if (typed.isEmpty()) {
    // Nothing typed: the folder picked in the list, or the dialog's own.
    const QStringList files = selectedFiles();
    return files.size() == 1 ? QDir::cleanPath(QFileInfo(files.first()).absoluteFilePath())
                             : QString();
  }
  // What is typed decides, not the list's selection: typing "../sub" leaves "..", passed on the
  // way, selected beside "sub".
  if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))) {
    typed = QDir::homePath() + typed.mid(1);
  }
  return QDir::cleanPath(directory().absoluteFilePath(typed));
}

void TSaveConfDialog::Reset() {
  FChosenFile.clear();
  SetTypedName(QString());
}

void TSaveConfDialog::Choose(const QString& Name) {
  FChosenFile = Name;
  const QFileInfo info(Name);
  setDirectory(info.absolutePath());
  SetTypedName(info.fileName());
}

void TSaveConfDialog::accept() {
  FChosenFile.clear();
  const QString named = NamedPath();
  if (named.isEmpty()) return;
  if (QFileInfo(named).isDir()) {
    setDirectory(named);
    SetTypedName(QString());
    return;
  }
  // The dialog's own accept would read the box again, against its folder.
  if (FRoad.SaveDialog1CanClose()) QDialog::accept();
}

}  // namespace qor
