/*
 * Builds the editor's main window, keeps its single instance and turns window events into calls on
 * the editing session. The constructor first makes the widgets and stores them in FView, then
 * creates the session over them, and only then places the actions of the session's roads in menus
 * and tool bars. Showing the window by program runs FormShow, which starts the session's work on
 * the Ports page. Closing asks the session first and can be refused. After construction most work
 * is passed on to FSession and its roads, so the handlers here rely on it being there.
 */
#include "editor/form/editor_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <utility>

#include "editor/dialogs/developer_window.h"
#include "editor/dialogs/status_bar.h"
#include "editor/grids/grid.h"
#include "editor/helpers/dialog_placement.h"
#include "editor/helpers/menu_items.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/file_road.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/product_view.h"
#include "editor/roads/serial_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "editor/session/editor_session.h"
#include "foundation/settings.h"

namespace qor {

namespace {

// Owning pointer to the one editor window. It is set by Mainform_kxdInstance and cleared by
// DestroyMainform_kxd or by the window's own destructor, so a window deleted some other way leaves
// no dangling pointer.
TMainform_kxd* gEditor = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Accessors

TMainform_kxd* Mainform_kxdInstance() {
  // The pointer is assigned only after the constructor returns. While the window is being built
  // Mainform_kxdExists still answers false, so nothing the constructor runs may ask for the
  // instance here: it would start building a second window.
  if (gEditor == nullptr) gEditor = new TMainform_kxd();
  return gEditor;
}

TMainform_kxd* GetMainform_kxd() {
  return Mainform_kxdInstance();
}

// Asks without creating, unlike the two functions above. Code that may run before the editor is
// made, or after it is gone, has to check here first.
bool Mainform_kxdExists() {
  return gEditor != nullptr;
}

// Does nothing harmful without an editor, as deleting a null pointer has no effect. The next call
// to Mainform_kxdInstance then builds a new window.
void DestroyMainform_kxd() {
  delete gEditor;
  gEditor = nullptr;
}

// Goes through GetMainform_kxd, so a call without an editor builds one; the same holds for
// GetLinuxConfFrame.
TKXSetupData* GetCurrentSetupData() {
  return GetMainform_kxd()->Session().GetSetupData();
}

TLinuxConfFrame* GetLinuxConfFrame() {
  return GetMainform_kxd()->Session().GetLinuxConfFrame();
}

// This and the next accessors hand out widgets made once in BuildPages. They belong to the
// window's widget tree, so callers must not delete them.
TQorGrid* TMainform_kxd::PortGrid() const {
  return FView.portConf;
}

TQorGrid* TMainform_kxd::DeviceGrid() const {
  return FView.deviceConf;
}

TQorGrid* TMainform_kxd::ObjectGrid() const {
  return FView.objectConf;
}

TQorGrid* TMainform_kxd::FormulaGrid() const {
  return FView.formulaConf;
}

QTabWidget* TMainform_kxd::Pages() const {
  return FView.confPages;
}

// ---------------------------------------------------------------------------------------------
// Creation

TMainform_kxd::TMainform_kxd(QWidget* Parent) : QMainWindow(Parent) {
  // The order of the steps below is fixed. The session receives FView and the Debug action, so
  // actions, bars, pages and bottom must exist before it; PlaceActions and FinishLayout call into
  // the session, so they must come after it.
  setObjectName(QStringLiteral("Mainform_kxd"));
  setWindowTitle(QStringLiteral("KXD/QJ Setup"));
  resize(1000, 700);
  BuildActions();
  BuildBars();
  BuildPages();
  BuildBottom();
  FSession = std::make_unique<TEditorSession>(FView, *ToolButton_Debug);
  PlaceActions();
  FinishLayout();
}

// The developer window, then the session, end before the widgets they point into.
TMainform_kxd::~TMainform_kxd() {
  setAcceptDrops(false);
  // Cleared in the destructor's body, which runs before the members are destroyed: while the
  // session ends, Mainform_kxdExists already answers false. The comparison leaves the pointer
  // alone if the window being destroyed is not the shared instance.
  if (gEditor == this) gEditor = nullptr;
}

// Makes the actions that belong to the window itself; those of the roads come with the session.
// The handlers use FSession, which does not exist yet when they are connected, so none of these
// actions may be triggered before the constructor has made it.
void TMainform_kxd::BuildActions() {
  auto action = [this](QAction*& Target, const char* Name, const QString& Text,
                       const QString& Hint = {}) {
    Target = MakeNamedAction(this, Name, Text, Hint);
  };
  action(ToolButton_Debug, "ToolButton_Debug", "De&bug");
  // Tool buttons show the icon text, menus the text with its mnemonic, so the two are set apart.
  ToolButton_Debug->setIconText(QStringLiteral("Debug"));
  action(Find1, "Find1", "&Find");
  Find1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

  action(Exit1, "Exit1", "E&xit");

  action(Help2, "Help2", "&Help");
  Help2->setShortcut(QKeySequence(Qt::Key_F1));

  // Grid edits are finished before the developer window appears, because that window is given the
  // object grid and the session's data to work on. The window itself is made at the first click.
  connect(ToolButton_Debug, &QAction::triggered, this, [this] {
    FSession->FinishGridEdits();
    GetForm_DebugTest()->show();
  });
  // Uses close() rather than quitting, so that Exit passes through closeEvent and its question
  // like the window's own close button.
  connect(Exit1, &QAction::triggered, this, [this] { close(); });
  // Opens the search footer in both grids, whichever page is shown, so the search is ready when
  // the user changes between Objects and Formulas.
  connect(Find1, &QAction::triggered, this, [this] {
    FView.objectConf->ShowSearchFooter();
    FView.formulaConf->ShowSearchFooter();
  });
  // Shown by product, by state or in developer mode only.
  ToolButton_Debug->setVisible(false);
}

// Creates the menus and the two tool bars, nearly empty, and stores them in FView. They must exist
// before the session is made, as it gets FView; PlaceActions fills them afterwards.
void TMainform_kxd::BuildBars() {
  FView.Window = this;
  FView.File1 = menuBar()->addMenu(QStringLiteral("&File"));
  FView.File1->setObjectName(QStringLiteral("File1"));

  FView.Edit1 = menuBar()->addMenu(QStringLiteral("&Edit"));
  FView.Edit1->setObjectName(QStringLiteral("Edit1"));
  // Undo, Redo, Copy and Paste do nothing: hidden, so that the menu lists only what works and
  // their keys stay with the grids' editors.
  QAction* undo = FView.Edit1->addAction(QStringLiteral("Undo"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = FView.Edit1->addAction(QStringLiteral("Redo"));
  redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  QAction* copy = FView.Edit1->addAction(QStringLiteral("Copy"));
  QAction* paste = FView.Edit1->addAction(QStringLiteral("Paste"));
  for (QAction* dead : {undo, redo, copy, paste}) {
    dead->setEnabled(false);
    dead->setVisible(false);
  }

  FView.KXD1 = menuBar()->addMenu(QStringLiteral("&Common"));
  FView.KXD1->setObjectName(QStringLiteral("KXD1"));
  FView.SSH1 = FView.KXD1->addMenu(QStringLiteral("SS&H"));
  FView.SSH1->setObjectName(QStringLiteral("SSH1"));

  FView.Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
  FView.Help1->setObjectName(QStringLiteral("Help1"));

  // The bars hold only their separators until the roads' actions are placed between them.
  auto toolBar = [this](const char* Name, const QString& Title) {
    QToolBar* bar = addToolBar(Title);
    bar->setObjectName(QString::fromLatin1(Name));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
  };
  // Stores a separator under its own number, so that PlaceActions can insert groups before it.
  // Number 3, for example, goes to ToolButton_sep[3] and is named ToolButton_sep3. The array has
  // seven entries and slot 0 is not filled here, so N must stay within 1 to 6.
  auto separator = [this](QToolBar* Bar, int N) {
    FView.ToolButton_sep[static_cast<size_t>(N)] = Bar->addSeparator();
    FView.ToolButton_sep[static_cast<size_t>(N)]->setObjectName(
        QStringLiteral("ToolButton_sep%1").arg(N));
  };
  FView.ToolBar_Main = toolBar("ToolBar_Main", QStringLiteral("Main"));
  for (int n = 1; n <= 4; ++n) separator(FView.ToolBar_Main, n);
  // One row of 1000 pixels, the window's default width, cannot hold every button of a product
  // with both device links: the tools, move and sort buttons take a second row. Its separator
  // would only begin the row.
  addToolBarBreak();
  FView.ToolBar_Tools = toolBar("ToolBar_Tools", QStringLiteral("Tools"));
  separator(FView.ToolBar_Tools, 5);
  FView.ToolButton_sep[5]->setVisible(false);
  separator(FView.ToolBar_Tools, 6);
}

// Distributes the actions of the window and the roads over menus and tool bars. An action may
// stand in several places at once, and its text, visibility and enabled state then change in all
// of them together. The order of the calls is the order the user sees.
void TMainform_kxd::PlaceActions() {
  // The product code stands at the right end of the menu bar, with a spacer after it.
  auto* corner = new QWidget(this);
  auto* cornerLayout = new QHBoxLayout(corner);
  cornerLayout->setContentsMargins(0, 0, 0, 0);
  cornerLayout->addWidget(FSession->ProductViews().Actions().DeviceCodeMenu);
  cornerLayout->addWidget(FSession->ProductViews().Actions().CodeMenu);
  auto* spacer = new QWidget(corner);
  spacer->setObjectName(QStringLiteral("menuRightSpacer"));
  spacer->setFixedWidth(50);
  cornerLayout->addWidget(spacer);
  // The menu bar takes ownership of the corner widget and with it of the buttons laid out inside.
  menuBar()->setCornerWidget(corner, Qt::TopRightCorner);

  const TFileRoad::TActions& fileActions = FSession->FileRoad().Actions();
  QMenu* file = FView.File1;
  const TEditingRoad::TActions& editing = FSession->EditingRoad().Actions();
  // The menu variants of the file actions are used here, while the tool bar below gets their short
  // counterparts; the items table further down ties each pair together.
  for (QAction* a : {fileActions.NewMenu, fileActions.OpenMenu, fileActions.SaveMenu,
                     fileActions.SaveAs, fileActions.Export, fileActions.Import}) {
    file->addAction(a);
  }
  // The Open button's drop-down, and the ICD/SCD load beside the configuration's own files.
  file->addMenu(fileActions.RecentFilesMenu);
  file->addAction(editing.SCD);
  // The separator and the two submenus after it are kept in members because FormShow hides all
  // three. The disabled dash entry in each submenu only keeps it from being empty.
  ImportExportSeparator = file->addSeparator();
  Import1 = file->addMenu(QStringLiteral("Import"));
  Import1->setObjectName(QStringLiteral("Import1"));
  Import1->addAction(QStringLiteral("-"))->setEnabled(false);
  Export1 = file->addMenu(QStringLiteral("Export"));
  Export1->setObjectName(QStringLiteral("Export1"));
  Export1->addAction(QStringLiteral("-"))->setEnabled(false);
  file->addSeparator();
  file->addAction(Exit1);
  file->addAction(fileActions.DisableXmlGeneration);

  // The editing commands of the tool bars; the dead items above stay hidden.
  QMenu* edit = FView.Edit1;
  // Adds after the four hidden items that BuildBars put in the Edit menu. RemoveItem and Confirm
  // also serve as anchors for the drop-down submenus at the end of this method, so their places
  // here matter.
  edit->addActions({editing.AddItem, editing.RemoveItem, editing.Confirm, Find1});
  edit->addSeparator();
  edit->addActions(
      {editing.First, editing.Left, editing.Right, editing.Last, editing.SortA, editing.SortD});
  edit->addSeparator();
  const TToolsRoad::TActions& toolActions = FSession->ToolsRoad().Actions();
  edit->addActions({FSession->PlcRoad().Actions().PLC, toolActions.VX});

  const TSshRoad::TActions& ssh = FSession->SshRoad().Actions();
  FView.SSH1->addActions(
      {ssh.ReadMenu, ssh.WriteMenu, ssh.CancelMenu, ssh.SetupMenu, ssh.UpdaterMenu, ssh.Status});
  const TSerialRoad::TActions& serial = FSession->SerialRoad().Actions();
  // These follow the SSH submenu, which BuildBars already put first in this menu.
  for (QAction* item : {serial.Settings,
                        serial.ReadMenu,
                        serial.WriteMenu,
                        serial.Cancel,
                        serial.ResetMenu,
                        toolActions.IntervalGroups,
                        toolActions.TcpIpSettings,
                        toolActions.TimeSettings,
                        toolActions.Timezones,
                        toolActions.ModemSettings,
                        toolActions.PortMirroring,
                        toolActions.DirectTranslation,
                        toolActions.TransparentConnections,
                        toolActions.VPN,
                        toolActions.IPsec,
                        toolActions.L2TP,
                        toolActions.StaticRouting,
                        toolActions.SNMP,
                        toolActions.Comtrade,
                        toolActions.Options,
                        toolActions.WWW,
                        ToolButton_Debug}) {
    FView.KXD1->addAction(item);
  }

  FView.Help1->addAction(Help2);
  FView.Help1->addAction(editing.Tips);
  FView.Help1->addAction(editing.About);
  Help2->setVisible(false);

  // Each group goes before the separator that ends it; the editing road's own buttons already
  // stand between separators 1 and 2.
  const std::array<QAction*, 7>& sep = FView.ToolButton_sep;
  QToolBar* main = FView.ToolBar_Main;
  // insertActions puts its actions in front of the given separator. The first row thus reads: New,
  // Open, Save, separator 1, the editing road's buttons, separator 2, PLC and SCD, separator 3,
  // the serial group, separator 4, the SSH group. Changing a separator's number here moves a whole
  // group.
  main->insertActions(sep[1], {fileActions.New, fileActions.Open, fileActions.Save});
  main->insertActions(sep[3], {FSession->PlcRoad().Actions().PLC, editing.SCD});
  main->insertActions(sep[4],
                      {serial.Settings, serial.Status, serial.Read, serial.Write, serial.Reset});
  // Appended rather than inserted, since no separator ends the last group.
  main->addActions({ssh.Settings, ssh.Status, ssh.Read, ssh.Write, ssh.Cancel, ssh.Update});
  QToolBar* tools = FView.ToolBar_Tools;
  // The second row works the same way: this group goes before separator 6, and the moving and
  // sorting buttons are appended behind it.
  tools->insertActions(sep[6], {ToolButton_Debug, fileActions.ExportCsv, fileActions.ImportCsv,
                                editing.Confirm, toolActions.WWW});
  tools->addActions({editing.First, editing.Left, editing.Right, editing.Last, editing.SortA,
                     editing.SortD, toolActions.VX});
  // Tool buttons take no keyboard focus: each command takes a key, which its menu item shows.
  // clang-format off
  const std::pair<QAction*, QKeySequence> keys[] = {
      {FSession->PlcRoad().Actions().PLC, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
      {editing.SCD,             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
      {serial.Settings,         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
      {ssh.Status,              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
      {ToolButton_Debug,        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
      {editing.Confirm,         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
      {toolActions.WWW,         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
      {editing.First,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Home)},
      {editing.Left,            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp)},
      {editing.Right,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown)},
      {editing.Last,            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_End)},
      {editing.SortA,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
      {editing.SortD,           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {toolActions.VX,          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)}};
  // clang-format on
  for (const auto& [command, key] : keys) command->setShortcut(key);
  // Tool bar actions whose command a menu item of its own gives.
  const std::pair<QAction*, QAction*> items[] = {{fileActions.New, fileActions.NewMenu},
                                                 {fileActions.Open, fileActions.OpenMenu},
                                                 {fileActions.Save, fileActions.SaveMenu},
                                                 {fileActions.ExportCsv, fileActions.Export},
                                                 {fileActions.ImportCsv, fileActions.Import},
                                                 {serial.Read, serial.ReadMenu},
                                                 {serial.Write, serial.WriteMenu},
                                                 {serial.Reset, serial.ResetMenu},
                                                 {ssh.Settings, ssh.SetupMenu},
                                                 {ssh.Read, ssh.ReadMenu},
                                                 {ssh.Write, ssh.WriteMenu},
                                                 {ssh.Cancel, ssh.CancelMenu},
                                                 {ssh.Update, ssh.UpdaterMenu}};
  // In each pair the tool bar's action comes first and its menu item second; the arguments are not
  // interchangeable.
  for (const auto& [command, item] : items) SetMenuItem(*command, *item);
  // The second row is there from the start, as high as the first, whichever of its buttons show:
  // a row appearing with a button would move the pages under the mouse.
  tools->setMinimumHeight(main->sizeHint().height());
  // widgetForAction gives null if the action has no widget in this bar, and the cast gives null
  // for another kind of widget, so both cases skip the step. With this popup mode a click on the
  // button still opens a file, and only the arrow beside it drops the menu.
  if (auto* open = qobject_cast<QToolButton*>(main->widgetForAction(fileActions.Open))) {
    open->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // Has to come after the SSH actions were put into the bar and the menus above.
  FSession->SshRoad().ActionsPlaced();
  // The buttons' drop-downs in the menus too, each beside its button's command.
  TEditingRoad& editingRoad = FSession->EditingRoad();
  // Each drop-down needs a title before it can stand as a submenu. The last argument of
  // GiveDropDownItem is the entry that follows the button's own command in that menu: RemoveItem
  // comes after AddItem, Confirm after RemoveItem, and Status after UpdaterMenu.
  editingRoad.PopupMenu_DeviceTemplates->setTitle(QStringLiteral("Add from Template"));
  GiveDropDownItem(*editingRoad.ToolButton_Add, *editingRoad.PopupMenu_DeviceTemplates, *edit,
                   editing.RemoveItem);
  editingRoad.PopupMenu_delete->setTitle(QStringLiteral("Remove Objects Where"));
  GiveDropDownItem(*editingRoad.ToolButton_Remove, *editingRoad.PopupMenu_delete, *edit,
                   editing.Confirm);
  TSshRoad& sshRoad = FSession->SshRoad();
  if (auto* update = qobject_cast<QToolButton*>(main->widgetForAction(ssh.Update))) {
    sshRoad.PopupMenu_update->setTitle(QStringLiteral("FW Update From"));
    GiveDropDownItem(*update, *sshRoad.PopupMenu_update, *FView.SSH1, ssh.Status);
  }
}

// Creates the pages in tab order, with their grids and the panel below them. Pages whose content
// depends on the product or on first use are left as empty shells with a layout, to be filled
// later by the code that needs them.
void TMainform_kxd::BuildPages() {
  FView.confPages = new QTabWidget(this);
  FView.confPages->setObjectName(QStringLiteral("confPages"));
  FView.confPages->setDocumentMode(true);
  // Makes a page, stores it through the reference in its FView field, adds it as the last tab and
  // returns its layout, so that a caller can put content in at once or ignore the result.
  auto page = [this](QWidget*& Target, const char* Name, const char* Caption) {
    Target = new QWidget(FView.confPages);
    Target->setObjectName(QString::fromLatin1(Name));
    auto* layout = new QVBoxLayout(Target);
    layout->setContentsMargins(0, 0, 0, 0);
    FView.confPages->addTab(Target, QString::fromLatin1(Caption));
    return layout;
  };
  // A grid's view is made when its page first shows: most pages of a start never do.
  auto grid = [](TQorGrid*& Target, const char* Name, QWidget* Parent, QVBoxLayout* Layout) {
    // The grids are made without a parent, and adding them to the layout gives them the page as
    // parent. The page cannot be named as an argument instead: it is created by the page() call in
    // the same argument list, and C++ leaves open which argument is evaluated first.
    Target = new TQorGrid(Parent, TQorGrid::kViewWhenShown);
    Target->setObjectName(QString::fromLatin1(Name));
    Layout->addWidget(Target);
  };
  grid(FView.portConf, "portConf", nullptr, page(FView.portConfPage, "portConfPage", "Ports"));
  FView.portConf->SetDefaultColWidth(200);
  FView.portConf->SetDefaultRowHeight(21);
  grid(FView.deviceConf, "deviceConf", nullptr,
       page(FView.deviceConfPage, "deviceConfPage", "Devices"));
  FView.deviceConf->setToolTip(QStringLiteral("Right click to access extended controls"));
  FView.deviceConf->SetDefaultColWidth(200);
  FView.deviceConf->SetDefaultRowHeight(21);
  grid(FView.objectConf, "objectConf", nullptr,
       page(FView.objectConfPage, "objectConfPage", "Objects"));
  grid(FView.formulaConf, "formulaConf", nullptr,
       page(FView.formulaConfPage, "formulaConfPage", "Formulas"));
  // Start state shared by the four grids: one heading row and one heading column in a grid of two
  // by two, which leaves a single data cell until real content arrives.
  for (TQorGrid* g : {FView.portConf, FView.deviceConf, FView.objectConf, FView.formulaConf}) {
    g->SetFixedCols(1);
    g->SetFixedRows(1);
    g->SetColCount(2);
    g->SetRowCount(2);
    // A cell paused on shows its field's hint, as Help > Tips tells the user.
    g->SetBalloonsEnabled(true);
  }
  // The heading column is made wider than the default of 200 set above for the other columns.
  FView.portConf->SetColWidth(0, 225);
  FView.deviceConf->SetColWidth(0, 225);
  page(FView.QJIOPage, "QJIOPage", "QJ IO");
  QVBoxLayout* kxpIO = page(FView.TabSheet_KXPIO_N, "TabSheet_KXPIO_N", "KXP IO");
  // Its frame is made when first needed (KXPFrame).
  auto* kxpScroll = new QScrollArea(FView.TabSheet_KXPIO_N);
  kxpScroll->setObjectName(QStringLiteral("ScrollBox_KXPIO"));
  // Lets the scroll area stretch the frame it will hold to its own size instead of leaving it at
  // its size hint.
  kxpScroll->setWidgetResizable(true);
  kxpIO->addWidget(kxpScroll);
  // Its frame is made when first needed (GetLinuxConfFrame).
  page(FView.TabSheet_LinuxConf, "TabSheet_LinuxConf", "Conf");
  page(FView.TabSheet_Log, "TabSheet_Log", "Log");
  QVBoxLayout* errors = page(FView.TabSheet_Errors, "TabSheet_Errors", "Errors");
  FView.Memo_errors = new QPlainTextEdit(FView.TabSheet_Errors);
  FView.Memo_errors->setObjectName(QStringLiteral("Memo_errors"));
  FView.Memo_errors->setReadOnly(true);
  errors->addWidget(FView.Memo_errors);
  FView.Button_check = new QPushButton(QStringLiteral("Recheck"), FView.TabSheet_Errors);
  FView.Button_check->setObjectName(QStringLiteral("Button_check"));
  errors->addWidget(FView.Button_check);
  page(FView.TabSheet_Internal, "TabSheet_Internal", "Internal");
  // The serial road makes its frame when the page first shows (TSerialRoad::StatusFrame).
  page(FView.statusInfoPage, "statusInfoPage", "Status");
  // Its frame is made when the page first shows (StatusFrame).
  page(FView.TabSheet_Status, "TabSheet_Status", "Status");
  // Log never shows and Internal waits for developer mode; the product decides the I/O, Conf
  // and Status pages. Errors shows from the start: its check needs no write.
  for (QWidget* hidden :
       {FView.TabSheet_Log, FView.TabSheet_Internal, FView.QJIOPage, FView.TabSheet_KXPIO_N,
        FView.TabSheet_LinuxConf, FView.TabSheet_Status}) {
    // A hidden tab keeps its place in the tab widget, so indexes do not shift and a page can be
    // shown again later by the same lookup.
    FView.confPages->setTabVisible(FView.confPages->indexOf(hidden), false);
  }

  FView.Panel_Info = new QWidget(this);
  FView.Panel_Info->setObjectName(QStringLiteral("Panel_Info"));
  FView.Splitter_Info = new QSplitter(Qt::Vertical, this);
  FView.Splitter_Info->setObjectName(QStringLiteral("Splitter_Info"));
  FView.Splitter_Info->addWidget(FView.confPages);
  FView.Splitter_Info->addWidget(FView.Panel_Info);
  // The pages cannot be dragged or squeezed down to nothing; the info panel, at index 1, is not
  // protected in this way.
  FView.Splitter_Info->setCollapsible(0, false);
  // One pixel until a road shows its progress (HideProgressPanel, ShowProgressPanel).
  FView.Panel_Info->setMaximumHeight(1);
  // The numbers are weights rather than pixels: the splitter shares out its real height in their
  // proportion, so the pages get practically all of it.
  FView.Splitter_Info->setSizes({10000, 1});
}

// Builds the strip under the pages, a red warning panel above the status bar, and then assembles
// the central widget. It needs the splitter from BuildPages, so it must run after it.
void TMainform_kxd::BuildBottom() {
  FView.Panel_bottom = new QWidget(this);
  FView.Panel_bottom->setObjectName(QStringLiteral("Panel_bottom"));
  auto* bottom = new QVBoxLayout(FView.Panel_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  FView.Panel_Info2 = new QWidget(FView.Panel_bottom);
  FView.Panel_Info2->setObjectName(QStringLiteral("Panel_Info2"));
  // Without this a plain child widget would not paint its own background and the red palette set
  // below would not be seen.
  FView.Panel_Info2->setAutoFillBackground(true);
  QPalette red = FView.Panel_Info2->palette();
  red.setColor(QPalette::Window, Qt::red);
  FView.Panel_Info2->setPalette(red);
  auto* bar = new QHBoxLayout(FView.Panel_Info2);
  FView.LabelWarning = new QLabel(FView.Panel_Info2);
  FView.LabelWarning->setObjectName(QStringLiteral("LabelWarning"));
  FView.BitBtn_convert = new QPushButton(QStringLiteral("convert to"), FView.Panel_Info2);
  FView.BitBtn_convert->setObjectName(QStringLiteral("BitBtn_convert"));
  // The stretch factor gives the label all spare width, and the convert button keeps its natural
  // size at the right.
  bar->addWidget(FView.LabelWarning, 1);
  bar->addWidget(FView.BitBtn_convert);
  FView.Panel_Info2->hide();
  bottom->addWidget(FView.Panel_Info2);
  FView.StatusBar1 = new TCustStatsBar(FView.Panel_bottom);
  FView.StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  FView.StatusBar1->setSizeGripEnabled(false);
  // The panels follow the window's width, never the other way round.
  FView.StatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Panels are addressed by number in the order they are added, starting at 0: Status is 0, Error
  // Messages 1, Progress Bar 2, SW 3 and Controller 4. FinishLayout relies on 1, 2 and 4, so a
  // panel added in between would shift them.
  FView.StatusBar1->AddPanel(QStringLiteral("Status"), 50);
  FView.StatusBar1->AddPanel(QStringLiteral("Error Messages"), 400);
  FView.StatusBar1->AddPanel(QStringLiteral("Progress Bar"), 150);
  FView.StatusBar1->AddPanel(QStringLiteral("SW: Ver"), 80);
  FView.StatusBar1->AddPanel(QStringLiteral("Controller:"), 50);
  FView.StatusBar1->AutoHintPanelNr = 1;
  bottom->addWidget(FView.StatusBar1);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Only the splitter stretches; the bottom strip keeps the height it needs.
  layout->addWidget(FView.Splitter_Info, 1);
  layout->addWidget(FView.Panel_bottom);
  setCentralWidget(central);

  // Made as a loose child of the window for now. FinishLayout moves it into status bar panel 2.
  FView.ProgressBar1 = new QProgressBar(this);
  FView.ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  FView.ProgressBar1->setTextVisible(false);
  FView.ProgressBar1->setRange(0, 100);
}

// Last step of the constructor, for settings that need the finished widgets or the session.
void TMainform_kxd::FinishLayout() {
  FView.formulaConf->SetMaxFittedColWidth(350);
  // Inside its panel the bar follows the panel's place, also before the bar's first layout.
  auto* progressPanel = new QHBoxLayout(FView.StatusBar1->Panel(2));
  progressPanel->setContentsMargins(0, 0, 0, 0);
  progressPanel->addWidget(FView.ProgressBar1);
  // The message panel takes the window's width less 250 pixels for the rest, but at least 50. At
  // the starting width of 1000 that is 750; at 280 it would be 30, so 50 is used.
  FView.StatusBar1->SetPanelWidth(1, std::max(width() - 250, 50));
  FView.ProgressBar1->setValue(0);
  FView.ProgressBar1->show();

  // Help is offered only when the help file is there.
  const std::string helpFile = AppSettings().ResourceFolder + "qorHelp.chm";
  // The folder and file name are joined without a separator, so ResourceFolder must end with one.
  // The test for an empty folder matters because the bare file name would otherwise be looked up
  // in the current directory.
  const bool hasHelp = !AppSettings().ResourceFolder.empty() && std::filesystem::exists(helpFile);
  Help2->setEnabled(hasHelp);
  connect(Help2, &QAction::triggered, this,
          [helpFile] { QDesktopServices::openUrl(QUrl::fromLocalFile(AnsiToQString(helpFile))); });

  // Handle 1 lies between the pages and the info panel; handle 0 exists in Qt but is never shown.
  // Disabled, it cannot be dragged by the user, while code can still change the sizes.
  FView.Splitter_Info->handle(1)->setEnabled(false);
  setAcceptDrops(true);
  // Index 4 is the Controller panel, and the count is checked so that the index is valid.
  if (FView.StatusBar1->PanelCount() > 4) FView.StatusBar1->DeletePanel(4);
  FSession->ShowStatusFrames();
}

// Makes the developer window on first use and returns the same one afterwards. The services hold
// references to the session and to this window's grid, so the developer window must not outlive
// either. FDebugWindow keeps ownership, and callers must not delete the result.
TForm_DebugTest* TMainform_kxd::GetForm_DebugTest() {
  if (!FDebugWindow) {
    TEditorSession& session = *FSession;
    TForm_DebugTest::TServices services;
    // Passed as functions, so the session is asked at the moment of use and the developer window
    // does not hold on to an object fetched when it was built.
    services.LoaderSaver = [&session] { return &session.GetLoaderSaver(); };
    services.DeviceInfo = [&session] { return session.GetDeviceInfo(); };
    services.ObjectGrid = FView.objectConf;
    services.PortGroupDialogs = &session.PortGroupDialogs();
    services.ShowTemplateMaker = [&session] { session.ShowTemplateMaker(); };
    services.RunVexcal = [&session] { session.ToolsRoad().RunVexcal(); };
    services.Editor = this;
    services.EditorSize = sizeof(TMainform_kxd);
    FDebugWindow = std::make_unique<TForm_DebugTest>(session, std::move(services), this);
  }
  return FDebugWindow.get();
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TMainform_kxd::ShowEditor() {
  show();
  raise();
  activateWindow();
}

void TMainform_kxd::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // A spontaneous show event comes from the window system, for instance when a minimised window is
  // restored. Skipping it keeps the user's page and window size; without the test each restore
  // would jump back to Ports.
  if (!Event->spontaneous()) FormShow();
}

// Runs each time the program shows a hidden window, not just once, so the steps must bear
// repetition. The session is told first, and the SSH state and status bar are refreshed last, when
// page and size are settled.
void TMainform_kxd::FormShow() {
  FSession->Shown();
  Import1->menuAction()->setVisible(false);
  Export1->menuAction()->setVisible(false);
  ImportExportSeparator->setVisible(false);
  FView.confPages->setCurrentWidget(FView.portConfPage);
  // Called directly because the tab widget signals a change only when the current page differs. On
  // the first show Ports is already current, and no signal would come.
  FSession->EditingRoad().confPagesChange();
  // The keyboard starts in the grid: F2 edits its current cell at once.
  if (TQorGrid* grid = GridOnPage(FView.confPages->currentWidget())) grid->TakeFocus();
  FSession->Log("OK", "Systems Started Successfully");

  if (const QScreen* screen = this->screen()) {
    // The available area leaves out task bars and docks. Five percent is added to the height for
    // comparison: at 700 the window needs 735, so it keeps its height on an area 768 high but is
    // shrunk on one 720 high.
    const QRect available = screen->availableGeometry();
    // As tall as the room a dialog gets: a page that scrolls then does so only where the screen
    // has no more room.
    if (height() * 1.05 > available.height()) resize(width(), DialogRoom(this).height());
    // Checked after the height and passing the current height on, so that an earlier shrink is
    // kept. On an area 800 wide the window goes from 1000 to 800.
    if (available.width() < width()) resize(available.width(), height());
  }
  FSession->SshRoad().ShowSshState();
  FSession->StatusRoad().UpdateStatusBar();
}

// Answers whether the window may close. Grid edits are finished before the question is put, so
// that a value still being typed is taken into account when the file road looks for changes.
bool TMainform_kxd::CloseQuery() {
  FSession->FinishGridEdits();
  return FSession->FileRoad().CanDiscardChanges();
}

// Leaves the work to the session and does not itself pass through CloseQuery. HandleException uses
// it when the application has to end on an error.
void TMainform_kxd::CloseEditor() {
  FSession->CloseEditor();
}

void TMainform_kxd::closeEvent(QCloseEvent* Event) {
  // Ignoring the event keeps the window open, with the session untouched. Only an accepted close
  // reaches FSession->Closed().
  if (!CloseQuery()) {
    Event->ignore();
    return;
  }
  Event->accept();
  FSession->Closed();
}

// Relies on FSession although the constructor resizes the window before there is one: Qt holds
// back the resize event of a hidden window until it is shown.
void TMainform_kxd::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  FSession->StatusRoad().UpdateStatusBar();
}

// Receives only keys that the focused control and its parents let pass, so Escape in a control
// that uses it does not get here. Here it closes the window with the same question as Exit.
void TMainform_kxd::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // F2 that no control took (the product code's button, the page tabs) edits the current cell of
  // the shown page's grid.
  if (Event->key() == Qt::Key_F2 && Event->modifiers() == Qt::NoModifier) {
    // A page without a grid gives null, and the key then goes on to the base class.
    if (TQorGrid* grid = GridOnPage(FView.confPages->currentWidget())) {
      grid->EditCurrentCell();
      return;
    }
  }
  // Ctrl+F reaches here where the window was not active for the item's key.
  if (Event->key() == Qt::Key_F && (Event->modifiers() & Qt::ControlModifier) != 0) {
    // Triggering the action rather than calling its handler keeps one path for the command and
    // respects its enabled state.
    Find1->trigger();
    return;
  }
  QMainWindow::keyPressEvent(Event);
}

// Qt delivers the drop only if the drag was accepted here. Any URL is let in at this point, web
// links included; dropEvent sorts them out.
void TMainform_kxd::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMainform_kxd::dropEvent(QDropEvent* Event) {
  QStringList files;
  for (const QUrl& url : Event->mimeData()->urls()) {
    // Links that are not local files are dropped from the list. Two files and a web link give two
    // paths, and a web link alone gives an empty list, so DropFiles has to cope with that.
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  FSession->FileRoad().DropFiles(files);
  Event->acceptProposedAction();
}

}  // namespace qor
