/*
 * Builds a debug window in which AddCommand() ties a captioned button to a handler, and the
 * handler writes its result to the one text area. Handlers fetch the configuration from FDocument,
 * or their helper objects from FServices, at the moment of the click, and end early or show
 * nothing when these are absent. SetMemo() replaces the text and AddMemo() appends to it. The
 * update check spans several calls: CheckUpdatesClick() sets the query and starts it, and
 * FUpdateChecker later calls UpdateCheckDone(), which appends below the address already shown.
 * FRange and FRangeList keep accepted port texts between openings of their dialogs.
 */
#include "editor/dialogs/developer_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <cxxabi.h>
#include <fmt/format.h>
#include <unistd.h>

#include "checker/setup_check.h"
#include "comm/downloader.h"
#include "comm/ssh_session.h"
#include "comm/update_check.h"
#include "editor/dialogs/device_template_maker.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/qt_services.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "formats/xml_format.h"
#include "foundation/console_runner.h"
#include "foundation/device_info.h"
#include "foundation/display_values.h"
#include "foundation/file_io.h"
#include "foundation/integer_range.h"
#include "foundation/settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "model/containers.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Gives the class name of the object itself, not of the reference type, because typeid on a
// polymorphic object looks at its dynamic type. The namespace is cut at the last "::": in
// "qor::TForm_PropView" it is found at 3, so the name starts at 5 and reads "TForm_PropView". When
// demangling fails, the mangled name is used instead.
std::string ClassNameOf(const QObject& Object) {
  const char* mangled = typeid(Object).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  // __cxa_demangle() returns a malloc'ed buffer that the caller must free. The text has been
  // copied into name by now, and free() accepts the null pointer of a failed call.
  std::free(demangled);
  const auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The zero test has to come before the division: in C++ an integer division by zero is undefined
// behaviour and throws nothing that could be caught.
int32_t CheckedDivide(int32_t Dividend, int32_t Divisor) {
  if (Divisor == 0) throw EDivByZero("Division by zero");
  return Dividend / Divisor;
}

// The shared condition of the two delete commands. They differ in the objects they offer to it:
// DelObjUpAddr0Click() goes through the setup, DelFrmUpAddr0Click() through the formula device.
bool UpAddressZero(const Objekt& Object) {
  return Object.GetAddressUp() == 0;
}

}  // namespace

// Creates the panels and the memo first and then fills the panels in display order, since
// AddCommand() appends to a panel's existing layout. Child widgets belong to the window through Qt
// parenting; the ranges and the update checker are held by unique_ptr.
TForm_DebugTest::TForm_DebugTest(TEditorDocument& Document, TServices Services, QWidget* Parent)
    : QDialog(Parent),
      FDocument(Document),
      FServices(std::move(Services)),
      FRange(std::make_unique<TIntegerRange>()),
      FRangeList(std::make_unique<TIntegerRangeList>()),
      FUpdateChecker(
          std::make_unique<TKXUpdateChecker>(DownloadOptionsFromSettings(AppSettings().Options))) {
  // Set before a command can start a query, so that a result finds its receiver. The callback
  // holds a bare this, which is sound because the checker is owned by this window.
  FUpdateChecker->SetOnDone([this](TKXUpdateChecker& Checker) { UpdateCheckDone(Checker); });
  setObjectName(QStringLiteral("Form_DebugTest"));
  setWindowTitle(QStringLiteral("Debug"));
  setModal(false);
  resize(665, 586);
  auto* layout = new QHBoxLayout(this);
  // Makes one button column and places it to the right of what is already in the layout. The
  // column layout is set here because AddCommand() adds buttons through Panel->layout() and would
  // find null without it.
  auto panel = [this, layout](const char* Name) {
    auto* widget = new QWidget(this);
    widget->setObjectName(QString::fromLatin1(Name));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    layout->addWidget(widget);
    return widget;
  };
  QWidget* first = panel("Panel_Commands1");
  QWidget* second = panel("Panel_Commands2");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The stretch factor gives the memo the extra width when the window grows; the two panels are
  // added without one.
  layout->addWidget(Memo1, 1);

  AddCommand(first, "Forms", [this] { FormsClick(); });
  AddCommand(first, "Threads", [this] { ThreadsClick(); });
  AddCommand(first, "ObjAddrUp", [this] { ObjAddrUpClick(); });
  AddCommand(first, "Device info", [this] { DeviceInfoClick(); });
  AddCommand(first, "qor_conf", [this] { QorConfClick(); });
  AddCommand(first, "DravikXML", [this] { DravikXMLClick(); });
  AddCommand(first, "Attachment", [this] { AttachmentClick(); });
  AddCommand(first, "app params", [this] { AppParamsClick(); });
  AddCommand(first, "LoadedLinuxFiles", [this] { LoadedLinuxFilesClick(); });
  AddCommand(first, "EDivByZero", [] {
    // volatile forces the zero to be read at run time, so the compiler cannot work out the outcome
    // of the call in advance.
    volatile int32_t zero = 0;
    CheckedDivide(1, zero);
  });
  AddCommand(first, "prt grouping", [this] { PrtGroupingClick(); });
  AddCommand(first, "forb.ports", [this] { ForbPortsClick(false); });
  AddCommand(first, "Show Log", [] {});
  AddCommand(first, "VX", [this] {
    // An empty std::function throws std::bad_function_call when called, so the optional services
    // are tested before use.
    if (FServices.RunVexcal) FServices.RunVexcal();
  });
  AddCommand(first, "forb.ports KXD", [this] { ForbPortsClick(true); });
  AddCommand(first, "Qor prop", [this] { QorPropClick(); });
  static_cast<QVBoxLayout*>(first->layout())->addStretch(1);

  // For the two checkable buttons the click handler is empty and the work hangs on toggled(),
  // which passes the new state. It therefore runs on pressing as well as on releasing, and also
  // when code changes the state.
  QPushButton* exLog = AddCommand(second, "exLog", [] {});
  exLog->setCheckable(true);
  connect(exLog, &QPushButton::toggled, this, [this](bool Down) { ExLogClick(Down); });
  QPushButton* unlimited = AddCommand(second, "ulimited conf", [] {});
  unlimited->setCheckable(true);
  connect(unlimited, &QPushButton::toggled, this, [this](bool Down) { UnlimitedConfClick(Down); });
  AddCommand(second, "OBJ to HTML", [this] { ObjToHtmlClick(); });
  AddCommand(second, "Test File", [this] { TestFileClick(); });
  AddCommand(second, "Convert", [] {});
  AddCommand(second, "Template", [this] {
    if (FServices.ShowTemplateMaker) FServices.ShowTemplateMaker();
  });
  // The button is created but hidden. It still exists as a child of the window, so Command() can
  // find it by its caption.
  AddCommand(second, "SaveCSVver", [this] { SaveCSVverClick(); })->setVisible(false);
  AddCommand(second, "Compare61850", [this] { Compare61850Click(); });
  AddCommand(second, "ObjAddrUp list", [this] { ObjAddrUpListClick(); });
  AddCommand(second, "conf history", [this] { ConfHistoryClick(); });
  AddCommand(second, "conf check", [this] { ConfCheckClick(); });
  AddCommand(second, "Assert test",
             [] { throw EAssertionFailed("Assert error (debugWindow, line 290)"); });
  AddCommand(second, "del obj.upaddr=0", [this] { DelObjUpAddr0Click(); });
  AddCommand(second, "del frm.upaddr=0", [this] { DelFrmUpAddr0Click(); });
  // The BIN format keeps no log of its saves: the memo is only cleared.
  AddCommand(second, "Bin save log", [this] { SetMemo({}); });
  AddCommand(second, "regenerate", [this] { RegenerateClick(); });
  AddCommand(second, "check Qor upd.", [this] { CheckUpdatesClick(false); });
  AddCommand(second, "check Dev. upd.", [this] { CheckUpdatesClick(true); });
  AddCommand(second, "Qor builds", [this] { QorBuildsClick(); });
  static_cast<QVBoxLayout*>(second->layout())->addStretch(1);
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares them forward. FUpdateChecker is the last declared member and so is destroyed first,
// while Memo1, a child widget deleted later by the QWidget destructor, still exists.
TForm_DebugTest::~TForm_DebugTest() = default;

// Looks the button up by its caption, so the text here and the one passed to AddCommand() must
// stay the same. With a different caption Command() returns null and the button keeps its state.
void TForm_DebugTest::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The comparison window is registered by its own part, possibly after this window was made.
  if (QPushButton* compare = Command(QStringLiteral("Compare61850"))) {
    compare->setEnabled(static_cast<bool>(EditorDialogGetters().Compare61850));
  }
}

// The caption is at once the visible text, the key for Command() and, after "Button_", the object
// name. The panel owns the button; the returned pointer lets the caller adjust it further, as for
// the checkable and hidden ones.
QPushButton* TForm_DebugTest::AddCommand(QWidget* Panel, const char* Caption,
                                         std::function<void()> Run) {
  auto* button = new QPushButton(QString::fromLatin1(Caption), Panel);
  button->setObjectName(QStringLiteral("Button_") + QString::fromLatin1(Caption));
  Panel->layout()->addWidget(button);
  // Run is moved into the slot, so it lives as long as the connection. Passing this as context
  // ends the connection when the window is destroyed.
  connect(button, &QPushButton::clicked, this, [Run = std::move(Run)] { Run(); });
  return button;
}

// Compares the whole text, so "forb.ports" does not match "forb.ports KXD". The search covers
// nested children, which it must, because the buttons sit inside the panels and not directly in
// the window.
QPushButton* TForm_DebugTest::Command(const QString& Caption) const {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (button->text() == Caption) return button;
  }
  return nullptr;
}

// An empty list leaves the memo empty, which several handlers use to show that there is nothing to
// report.
void TForm_DebugTest::SetMemo(const std::vector<std::string>& Lines) {
  Memo1->clear();
  AddMemo(Lines);
}

void TForm_DebugTest::AddMemo(const std::vector<std::string>& Lines) {
  // Without this return an empty list would still append one empty paragraph.
  if (Lines.empty()) return;
  std::string text;
  for (const std::string& line : Lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  // appendPlainText() starts a new paragraph by itself, so the joined text needs no line break in
  // front. Joining first means one append per call, however many lines there are.
  Memo1->appendPlainText(AnsiToQString(text));
}

// Runs a modal file dialog. Saving accepts a name that does not exist yet, opening requires an
// existing file. An accepted dialog without a selection is treated like a cancelled one, so
// callers need just the one test for an empty result.
std::string TForm_DebugTest::PickFile(bool Save, const QString& Title) {
  QFileDialog dialog(this, Title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QStringToAnsi(dialog.selectedFiles().first());
}

// ---------------------------------------------------------------------------------------------
// First panel

void TForm_DebugTest::FormsClick() {
  // Lists the top-level widgets with the size of their class. The sizes come from sizeof, so they
  // cover the object itself and not the memory it points to.
  const QWidgetList windows = QApplication::topLevelWidgets();
  setWindowTitle(QString::number(windows.size()));
  std::vector<std::string> lines = {fmt::format("Application.ComponentCount: {}", windows.size())};
  for (const QWidget* window : windows) {
    std::size_t size = sizeof(QWidget);
    // The editor's size is handed in with the services. When it is 0 the editor falls through to
    // the type tests below and is reported with the size of the class matched there.
    if (window == FServices.Editor && FServices.EditorSize != 0) {
      size = FServices.EditorSize;
    } else if (dynamic_cast<const TForm_DebugTest*>(window) != nullptr) {
      size = sizeof(TForm_DebugTest);
    } else if (dynamic_cast<const TForm_TemplateMaker*>(window) != nullptr) {
      size = sizeof(TForm_TemplateMaker);
    } else if (dynamic_cast<const TForm_prtGrouping*>(window) != nullptr) {
      size = sizeof(TForm_prtGrouping);
    } else if (dynamic_cast<const TForm_ForbPorts*>(window) != nullptr) {
      size = sizeof(TForm_ForbPorts);
    } else if (dynamic_cast<const TForm_PropView*>(window) != nullptr) {
      size = sizeof(TForm_PropView);
    } else if (dynamic_cast<const QMainWindow*>(window) != nullptr) {
      size = sizeof(QMainWindow);
    } else if (dynamic_cast<const QDialog*>(window) != nullptr) {
      size = sizeof(QDialog);
    }
    std::string name = QStringToAnsi(window->objectName());
    if (name.empty()) name = ClassNameOf(*window);
    lines.push_back(fmt::format("{} size:{} Bytes", name, size));
  }
  SetMemo(lines);
}

// The callback only formats text into lines; the memo is written after the walk over the thread
// list has ended.
void TForm_DebugTest::ThreadsClick() {
  std::vector<std::string> lines;
  GlobalThreadList().ForEachLocked([&lines](const TThread& Thread) {
    std::string text;
    if (Thread.ClassName() == "TDosThread") {
      // static_cast does not check the type, so the comparison of the class name above is what
      // makes this access valid. A thread class that reports this name must really be a
      // TDosThread.
      const auto& dos = static_cast<const TDosThread&>(Thread);
      text = fmt::format("TD: id:{}\n   class:{}\n   size:{}\n   procid:{}\n   c:{}\n   d:{}",
                         Thread.ThreadId(), Thread.ClassName(), Thread.InstanceSize(),
                         dos.GetProcessThreadId(), dos.GetCommandLine(),
                         dos.ProgramEnded() ? "True" : "False");
    } else {
      text = fmt::format("T: id:{}\n   class:{}\n   size:{}", Thread.ThreadId(), Thread.ClassName(),
                         Thread.InstanceSize());
    }
    lines.push_back(std::move(text));
  });
  // The heading is inserted last because the count is known only now. Its arguments are evaluated
  // before the insertion, so three threads give "thread count: 3" although the list then holds
  // five entries. gettid() returns the id of the calling thread, here the one that runs the
  // widgets.
  lines.insert(lines.begin(), {fmt::format("thread count: {}", lines.size()),
                               fmt::format("Main thread: {}, procID {}", ::gettid(), ::getpid())});
  SetMemo(lines);
}

// Prints one "value - count" line per entry of the address counter. A null entry is skipped but is
// still part of the number in the heading.
void TForm_DebugTest::ObjAddrUpClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  TCountClass& counter = setup->AddressCounter();
  std::vector<std::string> lines = {fmt::format("Up address count: {}", counter.GetEntryCount())};
  auto add = [&lines](const TIntPair* pair) {
    if (pair != nullptr)
      lines.push_back(fmt::format("{} - {}", pair->GetValue(), pair->GetCount()));
  };
  for (int i = 0; i < counter.GetEntryCount(); ++i) add(counter.GetEntry(i));
  SetMemo(lines);
}

void TForm_DebugTest::DeviceInfoClick() {
  // Two things can be absent: the callback itself and the device info it returns. Both end in an
  // empty memo.
  const TLinuxDeviceInfo* info = FServices.DeviceInfo ? FServices.DeviceInfo() : nullptr;
  SetMemo(info != nullptr ? info->Lines() : std::vector<std::string>{});
}

void TForm_DebugTest::QorConfClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  // dynamic_cast yields null for a null pointer as well as for an object of another type, so one
  // test covers both. Each step of the chain passes null on, and the end result is an empty memo.
  auto* linuxConf = setup != nullptr ? dynamic_cast<TLinuxConf*>(setup->GetLinuxConf()) : nullptr;
  TLinuxConfFile* file =
      linuxConf != nullptr ? linuxConf->GetRootFile(TLinuxConf::rfQorConf) : nullptr;
  SetMemo(file != nullptr ? file->Lines() : std::vector<std::string>{});
}

void TForm_DebugTest::DravikXMLClick() {
  TConfLoaderSaver* loader = FServices.LoaderSaver ? FServices.LoaderSaver() : nullptr;
  if (loader == nullptr) return;
  TDravikXMLFileFormat& xml = loader->XmlFormat();
  // The document is built anew on each click before its text is read, so GetXMLText() does not
  // return the text of an earlier build.
  xml.BuildDocument();
  std::string text;
  xml.GetXMLText(text);
  Memo1->setPlainText(AnsiToQString(text));
}

void TForm_DebugTest::AttachmentClick() {
  SetMemo({"orig: 0", "typ: 0", "sig: ", AppSettings().GetAttachmentText()});
}

void TForm_DebugTest::AppParamsClick() {
  const TSettings& s = AppSettings();
  // The arguments are joined with single spaces, so an argument that itself contains a space
  // cannot be told apart: "app" and "a b" show as "app a b".
  const std::string commandLine = QStringToAnsi(QCoreApplication::arguments().join(' '));
  const std::pair<const char*, std::string> entries[] = {
      {"CMDLine:", commandLine},          {"exeName:", s.ExeName},
      {"ExeDir:", s.ExeFolder},           {"WorkingDir:", s.CurrentFolder},
      {"IniFilename:", s.IniFileName},    {"DravikTempFolder:", s.TempFolder},
      {"TemplateDir:", s.TemplateFolder}, {"WinTempDir:", s.SystemTempFolder},
      {"PscpPath:", s.PscpPath},          {"PlinkPath:", s.PlinkPath},
      {"PuttyPath:", s.PuttyPath},        {"a7zPath:", s.A7zPath},
  };
  std::vector<std::string> lines;
  for (const auto& [caption, value] : entries) {
    // A pair takes two lines, the caption and below it the value indented by two spaces, so an
    // empty value still shows as a line of its own.
    lines.push_back(caption);
    lines.push_back("  " + value);
  }
  SetMemo(lines);
}

void TForm_DebugTest::LoadedLinuxFilesClick() {
  TConfLoaderSaver* loader = FServices.LoaderSaver ? FServices.LoaderSaver() : nullptr;
  if (loader == nullptr) return;
  // Reads the two lists the tar.xz format holds at this moment; nothing is loaded here. Each list
  // is followed by an empty line.
  const TTarXzFileFormat& tarxz = loader->TarXzFormat();
  std::vector<std::string> lines = {"Loaded1:"};
  lines.insert(lines.end(), tarxz.FoundFiles().begin(), tarxz.FoundFiles().end());
  lines.push_back({});
  lines.push_back("NotLoaded1:");
  lines.insert(lines.end(), tarxz.MissingFiles().begin(), tarxz.MissingFiles().end());
  lines.push_back({});
  SetMemo(lines);
}

void TForm_DebugTest::PrtGroupingClick() {
  if (FServices.PortGroupDialogs == nullptr) return;
  TForm_prtGrouping* form = FServices.PortGroupDialogs->GetPrtGroupingForm();
  // The text accepted last time is offered again. It is held in FRangeList of this window and is
  // not written to the configuration; cancelling leaves it as it was.
  form->SetText(FRangeList->GetText());
  if (form->exec() == QDialog::Accepted) FRangeList->SetText(form->GetText());
}

// Both variants of the dialog work on the same FRange, so ports accepted in one appear in the
// other when it is opened next.
void TForm_DebugTest::ForbPortsClick(bool TenPorts) {
  if (FServices.PortGroupDialogs == nullptr) return;
  TForm_ForbPorts* form = TenPorts ? FServices.PortGroupDialogs->GetForbPortsForm10()
                                   : FServices.PortGroupDialogs->GetForbPortsForm();
  form->SetRangeText(FRange->GetText());
  if (form->exec() == QDialog::Accepted) FRange->SetText(form->GetRangeText());
}

// Creates the property window on the first click and reuses it afterwards. The object name is the
// key for finding it again, so the name searched for and the name set below must be equal.
void TForm_DebugTest::QorPropClick() {
  auto* form =
      findChild<TForm_PropView*>(QStringLiteral("Form_PropView"), Qt::FindDirectChildrenOnly);
  if (form == nullptr) {
    form = new TForm_PropView(this);
    form->setObjectName(QStringLiteral("Form_PropView"));
  }
  form->show();
}

// ---------------------------------------------------------------------------------------------
// Second panel

void TForm_DebugTest::ExLogClick(bool Down) {
  // The tar.xz format packs in-process and so has no console output to pass on; the keep-alive
  // and the device query have no listener of their own.
  TSshOutputEvent route;
  if (Down) {
    // The QPointer turns null when the form is destroyed, and the test inside the callback then
    // drops the output. A plain pointer would dangle, since the callback stays installed in the
    // SSH singleton until the button is released.
    route = [form = QPointer<TSCPSettingsForm2>(GetSCPSettingsForm2(parentWidget()))](
                TDosThread* Thread, const std::string& Text, TMainLinuxComClass* Owner, int Kind) {
      if (form) form->ToolOutput(Thread, Text, Owner, Kind);
    };
  }
  TSSHCom& ssh = TSSHCom::Instance();
  // With the button released, route is still empty and the two assignments remove the listeners.
  // The first one copies and the last one moves, so their order matters.
  ssh.Keepalive().OnOutput = route;
  ssh.Query().OnOutput = std::move(route);
}

// The button means "unlimited", hence the inversion: pressed calls SetLimits(false), released
// SetLimits(true). It acts on the configuration that is open at that moment.
void TForm_DebugTest::UnlimitedConfClick(bool Down) {
  if (TKXSetupData* setup = FDocument.GetSetupData()) setup->SetLimits(!Down);
}

void TForm_DebugTest::ObjToHtmlClick() {
  const TQorGrid* grid = FServices.ObjectGrid;
  if (grid == nullptr) return;
  const std::string fileName = PickFile(true, QStringLiteral("OBJ to HTML"));
  if (fileName.empty()) return;
  // Cells hold what devices and files said: escaped, never markup.
  QString html = QStringLiteral("<html><body><table border=\"1\">\n");
  for (int row = 0; row < grid->RowCount(); ++row) {
    html += QStringLiteral("<tr>");
    for (int col = 0; col < grid->ColCount(); ++col) {
      // CellText() takes the column first and then the row. A cell with the text <b> is written as
      // &lt;b&gt;.
      html += QStringLiteral("<td>") + AnsiToQString(grid->CellText(col, row)).toHtmlEscaped() +
              QStringLiteral("</td>");
    }
    html += QStringLiteral("</tr>\n");
  }
  html += QStringLiteral("</table></body></html>\n");
  std::string why;
  // Kept in a named variable because the string_view passed below only points into it; the bytes
  // must outlive the write.
  const QByteArray bytes = html.toUtf8();
  if (!WriteFileAtomically(fileName,
                           std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                           false, &why)) {
    SetMemo({why});
  } else {
    SetMemo({"Objects table written: " + fileName});
  }
}

void TForm_DebugTest::TestFileClick() {
  const std::string fileName = PickFile(false, QStringLiteral("Test File"));
  if (fileName.empty()) return;
  // A separate file object does the reading, so the open configuration is not involved in the
  // test.
  TKXSetupDataFile file;
  std::string orderCode;
  int kind = 0;
  try {
    file.Loader().ReadOrderCode(fileName, orderCode, kind);
  } catch (const std::exception& error) {
    // The error text takes the place of the order code, so a file that cannot be read still gives
    // two lines: its name and "Device=" with the reason.
    orderCode = error.what();
  }
  SetMemo({fileName, "Device=" + orderCode});
}

void TForm_DebugTest::SaveCSVverClick() {
  TConfLoaderSaver* loader = FServices.LoaderSaver ? FServices.LoaderSaver() : nullptr;
  if (loader == nullptr) return;
  const std::string chosen = PickFile(true, QStringLiteral("SaveCSVver"));
  if (chosen.empty()) return;
  // Keeps only the part after the last slash. Without a slash find_last_of() returns npos, and
  // npos + 1 wraps to 0, which keeps the whole name. The choice "/tmp/plant" thus leads to
  // plant_v1.csv, plant_v2.csv and so on.
  const std::string base = chosen.substr(chosen.find_last_of('/') + 1);
  TCSVFileFormat& csv = loader->CsvFormat();
  // The CSV format belongs to the shared loader. Its version is put back after the loop, as later
  // saves would otherwise use the last version tried.
  const int previous = csv.GetVersionToWrite();
  std::vector<std::string> failures;
  for (int version = 1; version <= cCSVVersion; ++version) {
    csv.SetVersionToWrite(version);
    // A relative name: the current folder.
    const std::string name = fmt::format("{}_v{}.csv", base, version);
    // Caught inside the loop, a failing version neither stops the remaining ones nor skips the
    // restoring of the version below.
    try {
      if (!csv.SaveToFile(name)) failures.push_back(name);
    } catch (const std::exception& error) {
      failures.push_back(name + ": " + error.what());
    }
  }
  csv.SetVersionToWrite(previous);
  if (failures.empty()) {
    SetMemo({fmt::format("Versions 1 to {} written: {}_v*.csv", cCSVVersion, base)});
  } else {
    SetMemo(failures);
  }
}

void TForm_DebugTest::Compare61850Click() {
  if (TForm_Compare61850* form = GetForm_Compare61850()) {
    // The device is reset before showing, so the window does not open with the one from an earlier
    // use.
    form->SetDevice(nullptr);
    form->show();
  }
}

void TForm_DebugTest::ObjAddrUpListClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  TCountClass& counter = setup->AddressCounter();
  std::vector<std::string> addresses;
  for (int i = 0; i < counter.GetEntryCount(); ++i) {
    if (const TIntPair* pair = counter.GetEntry(i))
      addresses.push_back(std::to_string(pair->GetValue()));
  }
  // Sorts the addresses as text, not as numbers: 10 stands before 9.
  std::sort(addresses.begin(), addresses.end());
  std::vector<std::string> lines = {"Unique up addresses"};
  lines.insert(lines.end(), addresses.begin(), addresses.end());
  SetMemo(lines);
}

void TForm_DebugTest::ConfHistoryClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  TFileSaveHistoryData& history = setup->SaveHistory();
  if (history.Count() == 0) {
    SetMemo({"No history available"});
    return;
  }
  std::vector<std::string> lines;
  for (int i = 0; i < history.Count(); ++i) {
    const TFileSaveHistoryDataElem& e = *history.GetEntry(i);
    lines.push_back(fmt::format("id: {}", e.Id));
    // The pairs point to the strings of the entry instead of copying them; e refers to the entry
    // throughout this loop, so the pointers stay valid.
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"dt", &e.Time},
                                     {"for", &e.Target},
                                     {"in", &e.FileKind},
                                     {"qor", &e.ProgramVersion},
                                     {"fw", &e.Firmware},
                                     {"dev", &e.OrderCode},
                                     {"med", &e.Medium},
                                     {"user", &e.UserName},
                                     {"pc", &e.ComputerName}}) {
      lines.push_back(fmt::format("    {}: {}", key, *value));
    }
  }
  SetMemo(lines);
}

void TForm_DebugTest::ConfCheckClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  std::vector<std::string> messages;
  const bool passed = CheckConfiguration(*setup, messages, 1000);
  // Added to whatever messages the check has left, so a passed check never shows an empty memo.
  if (passed) messages.emplace_back("No errors detected, but there may be some.");
  SetMemo(messages);
}

void TForm_DebugTest::DelObjUpAddr0Click() {
  // Cleared first, so that a run that deletes nothing leaves an empty memo and not the result of
  // an earlier command.
  Memo1->clear();
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  const int deleted = setup->DeleteObjectsWhere(&UpAddressZero);
  if (deleted > 0) {
    // The grids show the objects just deleted, so they are refreshed as soon as something has
    // gone; without a deletion this is spared.
    FDocument.RefreshGrids(nullptr);
    SetMemo({fmt::format("{} objects deleted", deleted)});
  }
}

void TForm_DebugTest::DelFrmUpAddr0Click() {
  Memo1->clear();
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  // Restricted to the formula device; objects of other devices stay even when their up address is
  // 0.
  const int deleted = setup->DeleteDeviceObjectsWhere(setup->FormulaDevice(), &UpAddressZero);
  if (deleted > 0) {
    FDocument.RefreshGrids(nullptr);
    SetMemo({fmt::format("{} formulas deleted", deleted)});
  }
}

void TForm_DebugTest::RegenerateClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  auto* linuxConf = setup != nullptr ? dynamic_cast<TLinuxConf*>(setup->GetLinuxConf()) : nullptr;
  if (linuxConf == nullptr) return;
  // The files are generated before the view is refreshed; the other way round the view would show
  // the old content.
  linuxConf->GenerateAll();
  FDocument.RefreshLinuxView();
}

void TForm_DebugTest::CheckUpdatesClick(bool ForDevice) {
  if (ForDevice) {
    const TLinuxDeviceInfo* info = FServices.DeviceInfo ? FServices.DeviceInfo() : nullptr;
    // Without a device query so far, a default-constructed device info is used, so the check can
    // still be started.
    FUpdateChecker->SetDeviceQuery(info != nullptr ? *info : TLinuxDeviceInfo(), 0);
  } else {
    FUpdateChecker->SetProgramQuery(0);
  }
  // Empty while no internal update server is set; the check then ends at once, unasked.
  SetMemo({FUpdateChecker->GetQueryURL()});
  // Started after the memo has been set. The result is appended by UpdateCheckDone(), and a
  // SetMemo() after the start could wipe out a result that came at once.
  FUpdateChecker->StartQuery(true);
}

void TForm_DebugTest::QorBuildsClick() {
  SetMemo(AppSettings().GetBuildDates());
}

// The checker reports through this one callback both for downloads and for the list of offers. An
// existing download state tells that it is the former.
void TForm_DebugTest::UpdateCheckDone(TKXUpdateChecker& Checker) {
  if (Checker.GetDownloadState() != nullptr) {
    ShowDownloadState(Checker);
  } else {
    ShowUpdateList(Checker);
  }
}

void TForm_DebugTest::ShowDownloadState(TKXUpdateChecker& Checker) {
  const TKXDownloadUrlThreadState& state = *Checker.GetDownloadState();
  // Stays empty for a state without a case below, which then shows as "[]" in the line.
  const char* name = "";
  switch (state.DownloadState) {
    case dsWork:
      name = "progress";
      break;
    case dsDone:
      name = "done";
      break;
    case dsCancelled:
      name = "cancel";
      break;
    case dsError:
      name = "Error";
      break;
    default:
      break;
  }
  // A server that announced no size leaves the total open.
  const std::string total =
      state.WorkCountMax < 0 ? std::string("?") : FormatByteSize(0, state.WorkCountMax);
  std::vector<std::string> lines = {fmt::format("Thread notify [{}]: work {}/ {}", name,
                                                FormatByteSize(0, state.WorkCount), total)};
  if (state.DownloadState == dsDone) {
    lines.push_back(fmt::format("Responce: {} {}", state.ResponseCode, state.ResponseText));
  } else if (state.DownloadState == dsError) {
    lines.push_back("Error: " + state.ErrorMessage);
  }
  // Appended, so that successive notices of a download stand below one another.
  AddMemo(lines);
}

void TForm_DebugTest::ShowUpdateList(TKXUpdateChecker& Checker) {
  const TKXUpdateCategoryList& offers = Checker.Offers();
  std::vector<std::string> lines = {fmt::format("Update count: {}", offers.Count())};
  for (int i = 0; i < offers.Count(); ++i) {
    const TKXUpdateItem& item = *offers.GetItem(i);
    // An empty line sets each offer apart from the heading or from the offer before it.
    lines.emplace_back();
    // The pairs hold strings by value here, unlike in ConfHistoryClick(), because the category
    // name is the result of a call and has no field to point to.
    for (const auto& [key, value] :
         {std::pair<const char*, std::string>{"cat", GetUpdateCategoryName(item)},
          {"product", item.Product},
          {"board", item.Board},
          {"date", item.Date},
          {"time", item.Time},
          {"version", item.Version},
          {"url", item.Url},
          {"brief", item.Brief},
          {"desc", item.Description}}) {
      lines.push_back(fmt::format("{}: {}", key, value));
    }
  }
  AddMemo(lines);
}

}  // namespace qor
