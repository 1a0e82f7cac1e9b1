/*
 * Builds the program's main window and runs the communication link behind it. The window opens the
 * configuration editor for a typed code, a product family, a chosen or dropped file, or a device
 * found over SSH, and asks the editor's close query before its contents are replaced. StartIecLink
 * writes the link's settings into a shared channel table, and StartIecThreads creates a thread per
 * usable channel, whose handlers report back to the window. Stopping has two steps, a request and
 * a wait, and the Running and Ended marks of a slot decide whether a new thread may take it. The
 * dialogs are built on first request by the free functions at the end.
 */
#include "editor/entry/launcher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "comm/iec_com.h"
#include "comm/iec_master.h"
#include "comm/ssh_session.h"
#include "editor/dialogs/iec_settings_dialog.h"
#include "editor/dialogs/redirection_dialog.h"
#include "editor/dialogs/rtu_modules.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/ssh_settings_dialog.h"
#include "editor/dialogs/status_bar.h"
#include "editor/entry/command_line_ui.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/dialog_placement.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/launcher_iec_link.h"
#include "editor/helpers/menu_items.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/file_road.h"
#include "editor/roads/serial_road.h"
#include "editor/roads/ssh_road.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/main_thread.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"

namespace qor {

namespace {

// Owns the launcher. It is filled by GetForm2_main() and emptied by DestroyForm2_main().
std::unique_ptr<TForm2_main> gForm2_main;
// Not owned: it points at gRedirectionLink's object or at whatever SetRedirectionDialog was given,
// and is null when no dialog is registered.
TRedirectionDialogLink* gRedirectionDialog = nullptr;
// These pointers do not own their windows. A QPointer turns null when its window is deleted, so
// the getters below can tell that a new one has to be built.
QPointer<TKXBonlyForm> gKXBonlyForm;
QPointer<TKXF_QJN_RedirForm> gRedirForm;
QPointer<TRTUModules> gRTUModules;

// The redirection dialog as the launcher's timers and close reach it.
class TRedirectionLink final : public TRedirectionDialogLink {
 public:
  explicit TRedirectionLink(TKXF_QJN_RedirForm* Form) : FForm(Form) {}
  // Does nothing once the form is gone, so the timers may call the link without asking whether the
  // dialog still exists.
  void SetControllerState(uint8_t State) override {
    if (FForm) FForm->SetLinkState(State);
  }
  void RefreshState() override {
    if (FForm) FForm->UpdateButtons();
  }
  bool IsVisible() const override { return FForm && FForm->isVisible(); }
  void Close() override {
    if (FForm) FForm->close();
  }

 private:
  // Guarded, because the link object can outlive the form it was made for.
  QPointer<TKXF_QJN_RedirForm> FForm;
};
std::unique_ptr<TRedirectionLink> gRedirectionLink;

// Raising and activating matter for a dialog that is open already but lies behind another window,
// where show() alone changes nothing.
void ShowWindow(QDialog* Dialog) {
  Dialog->show();
  Dialog->raise();
  Dialog->activateWindow();
}

constexpr const char* cSetupName = "KXB setup";
// Upper bounds handed to ReadRegularFile, so that an oversized file is not read whole into memory
// on the main thread.
constexpr std::uint64_t cTimeoutsFileMax = 64 * 1024;
constexpr std::uint64_t cCommandFileMax = 4096;

// The fixed size of the window's client area.
constexpr int cClientWidth = 230;
constexpr int cClientHeight = 188;

// The open-file filter of the configuration kinds 1 to 4.
constexpr uint8_t cConfigurationKinds = 30;
constexpr int cOpenDialogKind = 3;

// Draws a status light. The gradient's centre at (6, 6) lies up and left of the middle of the 16
// by 16 picture, which gives the ball its highlight, and the darker pen gives it a rim.
QPixmap Ball(const QColor& Color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QRadialGradient gradient(6, 6, 8);
  gradient.setColorAt(0, Color.lighter(170));
  gradient.setColorAt(1, Color);
  painter.setBrush(gradient);
  painter.setPen(Color.darker(150));
  painter.drawEllipse(1, 1, 14, 14);
  return pixmap;
}

// Draws a letter or symbol as an icon. The font is sized in pixels, not points, so 12 pixels fit
// the 16 pixel picture whatever the screen's resolution.
QPixmap Glyph(const QString& Text, const QColor& Color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Color);
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, Text);
  return pixmap;
}

QPixmap Folder() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(150, 110, 20));
  painter.setBrush(QColor(240, 200, 90));
  painter.drawRect(1, 4, 13, 9);
  painter.drawRect(1, 2, 5, 2);
  return pixmap;
}

QLabel* BoldLabel(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

// The order counts. CreateMenus attaches menu items to buttons that CreateControls made, and
// SetIecLinkDefaults has to fill the link parameters before StartIecLink overlays the time-out
// file on them and starts threads.
TForm2_main::TForm2_main(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("Form2_main"));
  setWindowTitle(QStringLiteral("qor"));
  // Single border with system menu and minimise button only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  CreateControls();
  CreateMenus();

  // FormCreate.
  IecState = 0;
  // Taken once at the start and ending in a slash. A later change of the working directory does
  // not alter it.
  StartFolder = QDir::currentPath().toStdString() + "/";
  setAcceptDrops(true);
  SetIecLinkDefaults();
  StartIecLink(false);
  // The handler registered before is kept, so that the destructor can put it back. The lambda
  // delays GetKXBonlyForm(), which needs the finished launcher, until the dialog is asked for.
  FPreviousIecSettingsDialog =
      RegisterIecSettingsDialog([]() -> QDialog* { return GetKXBonlyForm(); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  // It counts the IEC requests' time-outs in seconds: a coarse timer's tick may come 5 % early.
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer2 = new QTimer(this);
  Timer2->setInterval(60000);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  Timer2->start();
  Timer3 = new QTimer(this);
  Timer3->setInterval(1000);
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
  Timer3->start();

  // Timer1Timer returns at once until this is set, so it cannot work on a half-built window.
  FCreationFinished = true;
  // Other parts reach the link through these two callbacks: one gives the state as a word, the
  // other restarts the link. Both capture this, which is why the destructor replaces them first.
  RegisterLauncherIecLink({[this] {
                             std::string word;
                             GetIecStateText(word);
                             return word;
                           },
                           [this] { StartIecLink(true); }});
}

// Takes the launcher out of the shared registrations before its members go, then ends the threads.
// FClosing is set ahead of the stop, so IecThreadTerminated does not start the link again.
TForm2_main::~TForm2_main() {
  RegisterLauncherIecLink({});
  FClosing = true;
  RegisterIecSettingsDialog(std::move(FPreviousIecSettingsDialog));
  // Unregisters the dialog link only when it is still the launcher's own; one that somebody else
  // registered stays in place.
  if (gRedirectionLink && RedirectionDialog() == gRedirectionLink.get())
    SetRedirectionDialog(nullptr);
  gRedirectionLink.reset();
  // The threads stop and are joined; an end handler served meanwhile restarts nothing.
  for (TIecThreadSlot& slot : IecThreadSlots) {
    // All threads are asked to stop before the first one is joined below, so they wind down side
    // by side and not one after the other.
    if (slot.Thread) slot.Thread->Stop();
  }
  for (TIecThreadSlot& slot : IecThreadSlots) slot.Thread.reset();
}

// Returns a picture from the cache and draws it on first use. The status code relies on the
// indices: 1 is the green ball, 2 red, 3 yellow and 4 grey. An index beyond the list makes at()
// throw.
const QPixmap& TForm2_main::Image(std::size_t Index) {
  // Drawn when first shown: the glyphs' font and shaping cost the start otherwise.
  QPixmap& image = ImageList1.at(Index);
  // A null pixmap marks a picture not drawn yet.
  if (!image.isNull()) return image;
  switch (Index) {
    case 0:
      image = Folder();
      break;
    case 1:
      image = Ball(QColor(0, 170, 0));
      break;
    case 2:
      image = Ball(QColor(210, 0, 0));
      break;
    case 3:
      image = Ball(QColor(230, 200, 0));
      break;
    case 4:
      image = Ball(QColor(150, 150, 150));
      break;
    case 5:
      image = Glyph(QStringLiteral("\u2699"), QColor(80, 80, 80));
      break;
    case 6:
      image = Glyph(QStringLiteral("\u2713"), QColor(0, 140, 0));
      break;
    case 7:
      image = Glyph(QStringLiteral("\u25CE"), QColor(30, 90, 200));
      break;
    case 8:
      image = Glyph(QStringLiteral("F"), QColor(0, 90, 160));
      break;
    case 9:
      image = Glyph(QStringLiteral("D"), QColor(0, 90, 160));
      break;
    default:
      image = Glyph(QStringLiteral("P"), QColor(0, 90, 160));
      break;
  }
  return image;
}

// Creates the widgets, their signal connections and the layout. The menus come later, because
// their items refer to the buttons made here.
void TForm2_main::CreateControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* codeRow = new QHBoxLayout;
  // The starting text is given to the constructor, before textChanged is connected, so
  // Edit_PCChange does not run for it.
  Edit_PC = new QLineEdit(QStringLiteral("KXP-C1-D"), central);
  Edit_PC->setObjectName(QStringLiteral("Edit_PC"));
  connect(Edit_PC, &QLineEdit::textChanged, this, [this] { Edit_PCChange(); });
  Button_OpenPC = new QPushButton(QStringLiteral("New"), central);
  Button_OpenPC->setObjectName(QStringLiteral("Button_OpenPC"));
  connect(Button_OpenPC, &QPushButton::clicked, this, [this] { Button_OpenPCClick(); });
  // Enter in the box is "New".
  connect(Edit_PC, &QLineEdit::returnPressed, Button_OpenPC, &QPushButton::click);
  codeRow->addWidget(Edit_PC, 1);
  codeRow->addWidget(Button_OpenPC);
  layout->addLayout(codeRow);

  GroupBox_Status = new QGroupBox(QStringLiteral("Communication Settings and Status"), central);
  GroupBox_Status->setObjectName(QStringLiteral("GroupBox_Status"));
  auto* grid = new QGridLayout(GroupBox_Status);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);

  auto makeButton = [this](const QString& Name, const QString& Text) {
    auto* button = new QToolButton(GroupBox_Status);
    button->setObjectName(Name);
    button->setText(Text);
    button->setAutoRaise(true);
    return button;
  };
  auto makeImage = [this](const QString& Name) {
    auto* image = new QLabel(GroupBox_Status);
    image->setObjectName(Name);
    // A fixed size keeps the row from shifting when the status picture changes or is still
    // missing.
    image->setFixedSize(24, 20);
    image->setAlignment(Qt::AlignCenter);
    return image;
  };

  SpeedButton_IEC_Settings = makeButton(QStringLiteral("SpeedButton_IEC_Settings"), "Com.");
  connect(SpeedButton_IEC_Settings, &QToolButton::clicked, this,
          [] { ShowWindow(GetKXBonlyForm()); });
  Image_IEC_Status = makeImage(QStringLiteral("Image_IEC_Status"));
  Label_IEC_Settings = new QLabel(QStringLiteral("-"), GroupBox_Status);
  Label_IEC_Settings->setObjectName(QStringLiteral("Label_IEC_Settings"));
  Label_IEC_Info = BoldLabel(QStringLiteral("-"), GroupBox_Status);
  Label_IEC_Info->setObjectName(QStringLiteral("Label_IEC_Info"));
  // Shown as plain text: QLabel would otherwise guess the format, and a message containing angle
  // brackets could be taken for markup.
  Label_IEC_Info->setTextFormat(Qt::PlainText);
  Label_IEC_ImportantInfo = BoldLabel(QString(), GroupBox_Status);
  Label_IEC_ImportantInfo->setObjectName(QStringLiteral("Label_IEC_ImportantInfo"));
  {
    QPalette palette = Label_IEC_ImportantInfo->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    Label_IEC_ImportantInfo->setPalette(palette);
  }
  SpeedButton_SSH_Settings = makeButton(QStringLiteral("SpeedButton_SSH_Settings"), "SSH");
  connect(SpeedButton_SSH_Settings, &QToolButton::clicked, this,
          [this] { ShowWindow(GetSCPSettingsForm2(this)); });
  Image_SSH_Status = makeImage(QStringLiteral("Image_SSH_Status"));
  Label_SSH_Settings = new QLabel(QStringLiteral("-"), GroupBox_Status);
  Label_SSH_Settings->setObjectName(QStringLiteral("Label_SSH_Settings"));
  Label_SSH_Settings->setTextFormat(Qt::PlainText);
  SpeedButton_SSH_Read = makeButton(QStringLiteral("SpeedButton_SSH_Read"), QString());
  SpeedButton_SSH_Read->setIcon(QIcon(Image(0)));
  // Stays disabled until UpdateSshStatus finds that the device's identification is complete.
  SpeedButton_SSH_Read->setEnabled(false);
  Label_SSH_Info = BoldLabel(QStringLiteral("-"), GroupBox_Status);
  Label_SSH_Info->setObjectName(QStringLiteral("Label_SSH_Info"));
  Label_SSH_Info->setTextFormat(Qt::PlainText);
  SpeedButton_SSH_Dialog = makeButton(QStringLiteral("SpeedButton_SSH_Dialog"), QString());
  SpeedButton_SSH_Dialog->setIcon(QIcon(Image(3)));
  // Appears only while a host key question is open; UpdateSshStatus switches it.
  SpeedButton_SSH_Dialog->hide();
  connect(SpeedButton_SSH_Read, &QToolButton::clicked, this,
          [this] { SpeedButton_SSH_ReadClick(); });
  connect(SpeedButton_SSH_Dialog, &QToolButton::clicked, this,
          [this] { SpeedButton_SSH_DialogClick(); });

  grid->addWidget(SpeedButton_IEC_Settings, 0, 0);
  grid->addWidget(Image_IEC_Status, 0, 1);
  grid->addWidget(Label_IEC_Settings, 0, 2, 1, 2);
  grid->addWidget(Label_IEC_Info, 1, 0, 1, 4);
  grid->addWidget(Label_IEC_ImportantInfo, 2, 0, 1, 4);
  grid->addWidget(SpeedButton_SSH_Settings, 3, 0);
  grid->addWidget(Image_SSH_Status, 3, 1);
  grid->addWidget(Label_SSH_Settings, 3, 2);
  grid->addWidget(SpeedButton_SSH_Read, 3, 3);
  grid->addWidget(Label_SSH_Info, 4, 0, 1, 3);
  grid->addWidget(SpeedButton_SSH_Dialog, 4, 3);
  // The column of the settings text takes the spare width, so the buttons and pictures keep their
  // own size.
  grid->setColumnStretch(2, 1);
  layout->addWidget(GroupBox_Status, 1);
  setCentralWidget(central);
}

// ProductName is what the editor gets as its product code, while ModelName appears just in the
// hint. The item "KXD/QJ", for example, has a hint that speaks of KXD. The lambda copies
// ProductName, because the action outlives this call.
QAction* TForm2_main::AddFamilyAction(const QString& Caption, const std::string& ProductName,
                                      const QString& ModelName) {
  QAction* action = MenuDevice->addAction(Caption);
  SetActionHint(action, QStringLiteral("Opens %1 Configuration Window").arg(ModelName));
  connect(action, &QAction::triggered, this, [this, ProductName] { OpenFamily(ProductName); });
  return action;
}

// Fills the menu bar, ties the status buttons to menu items and finally fixes the window's size.
// Needs CreateControls to have run, since the buttons are dereferenced here.
void TForm2_main::CreateMenus() {
  // Alt+F4 is the window manager's and found in no menu.
  MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
  Exit1 = MenuFile->addAction(QStringLiteral("E&xit"));
  connect(Exit1, &QAction::triggered, this, [this] { close(); });
  MenuDevice = menuBar()->addMenu(QStringLiteral("&Device"));
  MenuDevice->setToolTipsVisible(true);
  // The status group's buttons take no keyboard focus: each has its item here.
  Communication1 = MenuDevice->addAction(QStringLiteral("&Communication Setup"));
  SetActionHint(Communication1, QStringLiteral("Open Communication settings window"));
  GiveMenuItem(*SpeedButton_IEC_Settings, *Communication1);
  SshSettings1 = MenuDevice->addAction(QStringLiteral("&SSH Settings"));
  GiveMenuItem(*SpeedButton_SSH_Settings, *SshSettings1);
  SshRead1 = MenuDevice->addAction(QStringLiteral("R&ead Device over SSH"));
  GiveMenuItem(*SpeedButton_SSH_Read, *SshRead1);
  SshHostKey1 = MenuDevice->addAction(QStringLiteral("SSH Host Ke&y Question"));
  GiveMenuItem(*SpeedButton_SSH_Dialog, *SshHostKey1);
  Action1 = MenuDevice->addAction(QIcon(Image(0)), QStringLiteral("O&pen Configuration"));
  connect(Action1, &QAction::triggered, this, [this] { Action1Execute(); });
  MenuDevice->addSeparator();
  // Each family item carries an access key of its own within the menu.
  KXD1 = AddFamilyAction(QStringLiteral("KX&D / QJ"), "KXD/QJ", QStringLiteral("KXD"));
  // The menu's glyphs are drawn when it first opens.
  connect(MenuDevice, &QMenu::aboutToShow, this, [this] {
    // Both glyphs are set together, so the icon of the first item tells whether this has been done
    // already.
    if (!Communication1->icon().isNull()) return;
    Communication1->setIcon(QIcon(Image(5)));
    KXD1->setIcon(QIcon(Image(9)));
  });
  KXF = AddFamilyAction(QStringLiteral("KX&F"), "KXF", QStringLiteral("KXF"));
  KXH = AddFamilyAction(QStringLiteral("KX&H"), "KXH", QStringLiteral("KXH"));
  Action_KXP = AddFamilyAction(QStringLiteral("&KXP"), "KXP", QStringLiteral("KXP"));
  Action_KXQ = AddFamilyAction(QStringLiteral("KX&Q"), "KXQ", QStringLiteral("KXQ"));
  // The action's name is QJL; the model it opens is QJN.
  QJL = AddFamilyAction(QStringLiteral("QJ&N"), "QJN", QStringLiteral("QJN"));
  MenuRtuModules = MenuDevice->addMenu(QStringLiteral("R&TU modules"));
  DI_mdl = MenuRtuModules->addAction(QStringLiteral("&DI module"));
  DO_mdl = MenuRtuModules->addAction(QStringLiteral("D&O module"));
  AI_mdl = MenuRtuModules->addAction(QStringLiteral("&AI Module"));
  Cmb_mdl = MenuRtuModules->addAction(QStringLiteral("&Combi module"));
  MenuDevice->addSeparator();
  KXF_QJN_redir = MenuDevice->addAction(QStringLiteral("KXF/QJN conf &redirection"));
  connect(KXF_QJN_redir, &QAction::triggered, this, [] { ShowWindow(GetKXF_QJN_RedirForm()); });

  MenuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  MenuHelp->setToolTipsVisible(true);
  HelpContents1 = MenuHelp->addAction(QStringLiteral("&Contents"));
  SetActionHint(HelpContents1, QStringLiteral("Help Contents"));
  // Enabled by SetHelpFile once there is a file to show.
  HelpContents1->setEnabled(false);
  connect(HelpContents1, &QAction::triggered, this, [this] { HelpContents1Execute(); });
  About1 = MenuHelp->addAction(QStringLiteral("&About..."));
  SetActionHint(About1, QStringLiteral("About|Shows information about this program"));
  connect(About1, &QAction::triggered, this, [this] { Programmist1Click(); });

  // Each module action selects its kind, then shows the editor.
  const std::pair<QAction*, void (TRTUModules::*)()> modules[] = {
      {DI_mdl, &TRTUModules::SelectDIModule},
      {DO_mdl, &TRTUModules::SelectDOModule},
      {AI_mdl, &TRTUModules::SelectAIModule},
      {Cmb_mdl, &TRTUModules::SelectCombiModule},
  };
  // The kind is captured by value, since the table is gone when an action is triggered. It is
  // selected before show(), so the window comes up with the right module.
  for (const auto& module : modules) {
    connect(module.first, &QAction::triggered, this, [select = module.second] {
      TRTUModules* editor = GetRTUModules();
      (editor->*select)();
      editor->show();
      editor->raise();
      editor->activateWindow();
    });
  }

  // Sized to its contents, at least the client area of the form; the user cannot resize it.
  centralWidget()->setMinimumSize(cClientWidth, cClientHeight);
  // Computed after the menus and the status group exist, so that the hint covers them.
  // FitStatusTexts enlarges this size later when a text needs more room.
  setFixedSize(sizeHint());
}

void TForm2_main::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. They and any later show() must not apply the command line a second time.
  if (FShown || Event->spontaneous()) return;
  FShown = true;
  // After the window is up, as the form's show handler runs.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

// Runs once, from the event loop after the first show. The command line comes last, because it can
// open message boxes or start an automatic run, and the status should be in place by then.
void TForm2_main::FormShow() {
  // Every SSH tool run lands in the settings dialog's log.
  ListenToSshSession(this);
  // Sets the state to what it already is, in order to refresh the picture and pass the state's
  // word on to the editor, if there is one.
  SetIecState(IecState);
  UpdateSshStatus();
  StartFromCommandLine(this);
}

// Ends the program in an order that cannot be swapped freely: the query first, while Cancel can
// still keep everything running, then the link's shutdown, then the editor and the event loop.
void TForm2_main::closeEvent(QCloseEvent* Event) {
  // Ending the program must not drop the editor's unsaved configuration: its close query
  // decides first, and Cancel keeps the program running.
  if (Mainform_kxdExists() && !GetMainform_kxd()->CloseQuery()) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
  if (Mainform_kxdExists()) GetMainform_kxd()->CloseEditor();
  // Asked for explicitly, so the program ends even if other windows are still open.
  QCoreApplication::quit();
}

void TForm2_main::FormClose() {
  // Set before the threads are stopped: a thread that ends with an error during the wait would
  // otherwise make IecThreadTerminated start the link again.
  FClosing = true;
  Timer1->stop();
  Timer2->stop();
  Timer3->stop();
  ShutdownIecLink();
}

// Checks the code at each change of the text and colours the box. A valid code in another spelling
// is replaced by its normalized form while the user types.
void TForm2_main::Edit_PCChange() {
  const std::string text = QStringToAnsi(Edit_PC->text());
  std::string normalized;
  const bool valid = NormalizeProductCode(text, normalized);
  TForm::SetEditValid(Edit_PC, valid);
  if (valid && normalized != text) {
    // setText moves the caret to the end, so its place is remembered and restored; otherwise a
    // change in the middle of the code would throw the user out of position.
    const int caret = Edit_PC->cursorPosition();
    // Without the blocker, setText would emit textChanged and call this method again from within
    // itself.
    const QSignalBlocker block(Edit_PC);
    Edit_PC->setText(AnsiToQString(normalized));
    Edit_PC->setCursorPosition(caret);
  }
}

void TForm2_main::Button_OpenPCClick() {
  // Also an invalid code: the box's colour has said so.
  OpenFamily(QStringToAnsi(Edit_PC->text()));
}

// Shows the editor with an empty start for the given product. A refused close query leaves the
// editor and its product untouched. The product is set between closing and showing, so the old
// configuration is not shown under the new code.
void TForm2_main::OpenFamily(const std::string& ProductName) {
  TMainform_kxd* editor = GetMainform_kxd();
  if (!editor->CloseQuery()) return;
  editor->CloseEditor();
  editor->Session().GetProductSettings().SetProductCode(ProductName);
  editor->ShowEditor();
}

// Lets the user pick a configuration file and opens it for whatever product the file names. The
// dialog belongs to the editor's file road, so the filter is swapped there for the time of the
// choice.
void TForm2_main::Action1Execute() {
  TMainform_kxd* editor = GetMainform_kxd();
  if (!editor->CloseQuery()) return;
  // Only a visible editor has a filter worth keeping; for a hidden one the filter set here stays.
  const bool remember = editor->isVisible();
  const std::string ownFilter =
      remember ? editor->Session().FileRoad().GetOpenDialogFilter() : std::string();
  // The editor's own filter comes back however the road ends.
  struct TRestore {
    TMainform_kxd* Editor;
    bool Remember;
    const std::string& Filter;
    ~TRestore() {
      if (Remember) Editor->Session().FileRoad().SetOpenDialogFilter(Filter);
    }
  } restore{editor, remember, ownFilter};
  // Set after the restore object exists. Its destructor puts the old filter back at the end of
  // this method, after OpenFileInEditor, and also when a call below throws.
  editor->Session().FileRoad().SetOpenDialogFilter(BuildFileFilter(cConfigurationKinds));
  std::string fileName;
  if (editor->Session().FileRoad().ExecuteOpenDialog(cOpenDialogKind, fileName))
    OpenFileInEditor(fileName, this);
}

// The editor holds one configuration, so the first file is opened and further ones are ignored.
void TForm2_main::DropFiles(const std::vector<std::string>& FileNames) {
  if (FileNames.empty()) return;
  OpenFileInEditor(FileNames.front(), this);
}

void TForm2_main::dragEnterEvent(QDragEnterEvent* Event) {
  // Accepts a drag with any kind of URL; dropEvent sorts out those that are not local files.
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TForm2_main::dropEvent(QDropEvent* Event) {
  std::vector<std::string> files;
  for (const QUrl& url : Event->mimeData()->urls()) {
    // Names are turned into the file system's bytes, the form OpenFileInEditor expects. If no URL
    // is a local file, the list stays empty and DropFiles does nothing.
    if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  Event->acceptProposedAction();
  DropFiles(files);
}

// An empty name disables the help item again.
void TForm2_main::SetHelpFile(const std::string& FileName) {
  FHelpFile = FileName;
  HelpContents1->setEnabled(!FHelpFile.empty());
}

void TForm2_main::Programmist1Click() {
  GetAboutBox(this)->exec();
}

void TForm2_main::HelpContents1Execute() {
  if (FHelpFile.empty()) return;
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(FHelpFile))));
}

// Sets the parameters that the threads later get as a copy. It runs once, from the constructor:
// the time-out tables filled here are the base that ReadTimeoutsFile overwrites entry by entry.
void TForm2_main::SetIecLinkDefaults() {
  std::string why;
  DataFolder = ResolveDataFolder(AppSettings().Options.DataFolder, &why);
  // A missing data folder is a warning and no reason to stop. DataFolder stays empty, and
  // ReadCommandFile then reports no command.
  if (DataFolder.empty()) AppSettings().Warnings.push_back(why);
  IecLinkParams = TIecLinkParams{};
  IecLinkParams.IecStreamTimeout101 = 1000;
  IecLinkParams.IecStreamTimeout104 = 20;
  IecLinkParams.IecRetryPauseSteps = 6;
  IecLinkParams.IecT1 = 15;
  IecLinkParams.IecW = 6;
  IecLinkParams.IecT2 = 1;
  IecLinkParams.IecT3 = 60;
  IecLinkParams.IecOpenAttempts = 0xFFFFFFFF;
  IecLinkParams.IecOpenPauseMs = 2000;
  IecLinkParams.IecScheduleOffset = 1;
  IecLinkParams.SerialTimeoutTables = TIecLinkParams::DefaultSerialTimeouts();
}

void TForm2_main::Timer1Timer() {
  // Drops a tick that arrives while an earlier one is still being served, as a nested event loop
  // can cause, and those before the constructor has finished or after closing has begun.
  if (FInTimer1 || !FCreationFinished || FClosing) return;
  FInTimer1 = true;
  IecChannels().Tick();
  // Second half of RequestIecRestart: the new threads start from here, once the old ones have
  // ended, so nothing has to block for them.
  if (RestartPending) RestartIecThreadsWhenStopped();
  RefreshIecLocalClock();
  FInTimer1 = false;
}

// Polls the command file once a minute. Command 2 restarts the threads. Commands 1 and 3 cause no
// action here beyond the removal of the file, and the Alive marks are not set on that tick.
void TForm2_main::Timer2Timer() {
  switch (ReadCommandFile()) {
    case 0:
      // A thread clears Alive on each pass of its loop.
      IecChannels().Access([this](TIecTableData& Data) {
        for (int ch = 1; ch <= cIecChannelCount; ++ch) {
          TIecChannel& channel = Data.Channels[static_cast<std::size_t>(ch)];
          // Marks only channels whose thread is running, since nobody would clear the mark of the
          // others.
          if (channel.ChannelActive && IecThreadSlots[static_cast<std::size_t>(ch)].Running)
            channel.Alive = 1;
        }
      });
      break;
    case 2:
      RequestIecRestart();
      break;
    default:
      break;
  }
}

// Brings the link's state from the shared table to the window once a second, then refreshes the
// SSH status.
void TForm2_main::Timer3Timer() {
  struct TShown {
    uint16_t PortNo;
    uint8_t State;
  };
  std::vector<TShown> shown;
  // Copies the few values needed while it has the table and shows them afterwards, so no widget or
  // dialog code runs inside Access.
  IecChannels().Access([&shown](TIecTableData& Data) {
    for (int ch = 1; ch <= cIecChannelCount; ++ch) {
      const TIecChannel& channel = Data.Channels[static_cast<std::size_t>(ch)];
      if (!channel.ChannelActive) continue;
      for (int c = 1; c <= cIecControllerCount; ++c) {
        const TIecController& rec = channel.Controllers[static_cast<std::size_t>(c)];
        if (rec.ControllerEnabled) shown.push_back({channel.PortNo, rec.ControllerState});
      }
    }
  });
  // With several enabled controllers the label ends up with the port of the last one. With none,
  // the label and IecState keep their values.
  for (const TShown& item : shown) {
    Label_IEC_Settings->setText(QString::number(item.PortNo));
    if (TRedirectionDialogLink* dialog = RedirectionDialog())
      dialog->SetControllerState(item.State);
    // Reduces the controller's state to the launcher's own scale: 2 is online, 1 is enabled but
    // not online. The value 0 is set by StartIecLink and stands until a controller is seen here.
    const int state = item.State == cIecStateOnline ? 2 : 1;
    if (state != IecState) SetIecState(state);
  }
  UpdateSshStatus();
}

// The one place that changes the state after construction. IecState is stored before the dialog is
// refreshed, because the dialog reads it back through its host callback.
void TForm2_main::SetIecState(int State) {
  IecState = State;
  if (TRedirectionDialogLink* dialog = RedirectionDialog()) dialog->RefreshState();
  const int picture = GetIecStateImage();
  // The pixmap is replaced only when the picture differs, which spares a repaint when the same
  // state is set again.
  if (picture != FIecImageIndex) {
    Image_IEC_Status->setPixmap(Image(static_cast<std::size_t>(picture)));
    FIecImageIndex = picture;
  }
  if (Mainform_kxdExists()) {
    std::string word;
    GetIecStateText(word);
    GetMainform_kxd()->Session().SerialRoad().SetIecStatusImage(word);
  }
}

// The words follow the balls of GetIecStateImage: HALL goes with the grey one, ROHELINE with the
// green and PUNANE with the red. They are passed on to the editor's serial road, so they are not
// free to be reworded here alone.
void TForm2_main::GetIecStateText(std::string& Text) const {
  switch (IecState) {
    case 0:
      Text = "HALL";
      break;
    case 2:
      Text = "ROHELINE";
      break;
    default:
      Text = "PUNANE";
      break;
  }
}

// Gives an index for Image(): grey for 0, green for 2, red for the rest.
int TForm2_main::GetIecStateImage() const {
  switch (IecState) {
    case 0:
      return 4;
    case 2:
      return 1;
    default:
      return 2;
  }
}

bool TForm2_main::GetKXFUSBInterface() const {
  return AppSettings().Communication.KXFUSBInterface;
}

// Rebuilds the channel from the current settings and starts its thread. With Restart set, the
// running threads are stopped and waited for first, since the table they work on is rewritten
// below.
void TForm2_main::StartIecLink(bool Restart) {
  if (Restart) {
    StopIecThreads();
    WaitIecThreadsStopped();
  }
  SetIecState(0);
  RefreshIecLocalClock();
  try {
    ReadTimeoutsFile();
  } catch (const TTimeoutsError& e) {
    // The link stays as it is; the program runs on.
    ShowIecInfo(e.what());
    // Returns before the table is touched and before StartIecThreads, so a faulty time-out file
    // starts no new thread.
    return;
  }
  const TQorCommunicationIni& settings = AppSettings().Communication;
  const int baudRate = GetCommunicationSetting(csBaudRate);
  const int portNumber = GetCommunicationSetting(csPortNumber);
  // Code 1 applies when the configured rate is not in the table.
  int baudCode = 1;
  // Codes count from 1. The test for a negative rate comes before the cast, which would turn -1
  // into 4294967295.
  for (int code = 1; code <= cIecBaudCodeCount; ++code) {
    if (baudRate >= 0 &&
        IecBaudRates[static_cast<std::size_t>(code)] == static_cast<uint32_t>(baudRate)) {
      baudCode = code;
      break;
    }
  }
  // Channel 1 is the one configured here. Channels and controllers are numbered from 1, and the
  // number doubles as the index.
  IecChannels().Access([&](TIecTableData& Data) {
    TIecChannel& channel = Data.Channels[1];
    channel.ChannelNumber = 1;
    channel.PortNo = static_cast<uint16_t>(portNumber);
    channel.RemoteAddress.clear();
    // The network wins when both the network and the serial link are switched on. The address is
    // cut to 20 characters.
    if (settings.UseNetwork) {
      channel.LinkType = cIecLinkTcpClient;
      channel.RemoteAddress = settings.NetworkIP.substr(0, 20);
      // A port the settings cannot give stands for the unreadable value.
      channel.PortNo = settings.NetworkPort > 0 && settings.NetworkPort <= 0xFFFF
                           ? static_cast<uint16_t>(settings.NetworkPort)
                           : cIec104DefaultPort;
    } else {
      channel.PortNo = static_cast<uint16_t>(portNumber);
      channel.LinkType = cIecLinkSerial;
    }
    channel.BaudCode = static_cast<uint8_t>(baudCode);
    channel.ParityCode = static_cast<uint8_t>(GetCommunicationSetting(csParity));
    // Flow control setting 1 switches RTS control on; other settings leave it off.
    channel.RtsControl = GetCommunicationSetting(csFlowControl) == 1 ? 1 : 0;
    channel.ChannelActive = 1;
    channel.CommDelay = static_cast<uint16_t>(GetCommunicationSetting(csCommunicationDelay));
    channel.LineGroup = 0;
    channel.DataTransferStarted = 0;
    channel.Suspended = 0;
    channel.DialInterval = 0;
    channel.DialCountdown = 0;
    channel.TimeValue = 0;
    channel.PollInterval = 0;
    channel.ChannelName = cSetupName;
    // With both links switched off the channel is made inactive, so StartIecThreads passes over it
    // and the state stays at 0.
    if (!settings.UseSerial && !settings.UseNetwork) {
      channel.LinkType = cIecLinkNone;
      channel.ChannelActive = 0;
    }
    channel.ControllerCount = 1;

    TIecController& rec = channel.Controllers[1];
    rec.ControllerNumber = 1;
    // Protocol 104 needs both a TCP link and the setting 104. A serial link gets 101 even if the
    // network setting says 104, and so does a TCP link with another value.
    rec.IecProtocol = channel.LinkType == cIecLinkTcpClient && settings.NetworkIEC == 104
                          ? cIecProtocol104
                          : cIecProtocol101;
    rec.LinkAddr = GetCommunicationSetting(csLinkAddress);
    rec.CommonAddr = GetCommunicationSetting(csASDUAddress);
    rec.LinkAddrLength = 1;
    rec.CommonAddrLength = static_cast<uint16_t>(GetCommunicationSetting(csASDUAddressLength));
    rec.ObjectAddrLength = static_cast<uint8_t>(GetCommunicationSetting(csObjectAddressLength));
    rec.ControllerEnabled = 1;
    rec.StationIndex = 0;
    rec.ClockSync = 0;
    rec.ClockObjectAddress = 0;
    rec.ControllerName = cSetupName;
  });
  StartIecThreads();
  // Clears the "Stopping threads" text that a restart has left.
  ShowIecInfo("");
}

// Works in two passes: the channels are checked and collected inside Access, then the threads are
// created outside it, because creating one calls Access again.
void TForm2_main::StartIecThreads() {
  for (TIecThreadSlot& slot : IecThreadSlots) slot.Running = false;
  std::vector<int> usable;
  IecChannels().Access([&usable](TIecTableData& Data) {
    for (int ch = 1; ch <= cIecChannelCount; ++ch) {
      TIecChannel& channel = Data.Channels[static_cast<std::size_t>(ch)];
      if (!channel.ChannelActive) continue;
      bool enabled = false;
      // Limits the stored count to the size of the controller table, so the loop stays inside it.
      const int count = std::min<int>(channel.ControllerCount, cIecControllerCount);
      for (int c = 1; c <= count; ++c) {
        if (channel.Controllers[static_cast<std::size_t>(c)].ControllerEnabled) enabled = true;
      }
      if (count < 1 || !enabled) {
        // A channel without an enabled controller is switched off in the table, so the timers skip
        // it too.
        channel.ChannelActive = 0;
        continue;
      }
      if (channel.LinkType == cIecLinkSerial || channel.LinkType == cIecLinkTcpClient)
        usable.push_back(ch);
    }
  });
  TIecLinkParams params = IecLinkParams;
  params.UsbInterface = GetKXFUSBInterface();
  for (int ch : usable) {
    TIecThreadSlot& slot = IecThreadSlots[static_cast<std::size_t>(ch)];
    // A thread that outlived its stop keeps the channel until it ends.
    if (slot.Thread && !slot.Ended) continue;
    // Joins and frees the ended thread before its successor is made for the same channel.
    slot.Thread.reset();
    // The give-up was the ended thread's; the new one has not given up.
    IecChannels().Access(
        [ch](TIecTableData& Data) { Data.Channels[static_cast<std::size_t>(ch)].GivenUp = 0; });
    auto thread = std::make_unique<comm_IEC_acq>(IecChannels(), ch, params);
    // The handlers hold a guarded pointer, so a report that arrives after the launcher has gone is
    // dropped.
    QPointer<TForm2_main> self(this);
    thread->SetInfoHandler([self](const std::string& Text) {
      if (self) self->ShowIecInfo(Text);
    });
    // Serves only to tell in IecThreadTerminated which thread has ended; the handler does not
    // dereference it.
    const comm_IEC_acq* sender = thread.get();
    thread->SetEndHandler([self, sender](int, const std::string& Error) {
      if (self) self->IecThreadTerminated(sender, Error);
    });
    // A module read shows the module's common words as soon as they are in.
    thread->SetCommonArrivedHook([] {
      if (RTUModulesExists()) GetRTUModules()->CommonArrived();
    });
    // The slot is filled and marked before Start(). A thread that ends at once must find its slot,
    // with Running set, or its end would be taken for one that was already dealt with.
    slot.Thread = std::move(thread);
    slot.Ended = false;
    slot.Running = true;
    slot.Thread->Start();
  }
}

// Handles the end of a thread. An error restarts the whole link, and an end without error is
// reported if the channel gave up. A sender found in no slot has been replaced since and is
// ignored.
void TForm2_main::IecThreadTerminated(const comm_IEC_acq* Sender, const std::string& Error) {
  for (std::size_t ch = 0; ch < IecThreadSlots.size(); ++ch) {
    TIecThreadSlot& slot = IecThreadSlots[ch];
    if (!slot.Thread || slot.Thread.get() != Sender) continue;
    slot.Ended = true;
    // The thread's channel is closed: its running mark goes.
    const bool wasRunning = slot.Running;
    // Cleared before StartIecLink(true) is called below. Its wait looks at this mark and would
    // otherwise wait for a thread that has already ended.
    slot.Running = false;
    // wasRunning is false for a thread that WaitIecThreadsStopped had given up on; its late end
    // causes neither a restart nor a message.
    if (!Error.empty() && wasRunning && !FClosing) {
      slot.Thread->CloseChannel();
      StartIecLink(true);
    } else if (Error.empty() && wasRunning && !FClosing) {
      // A link that gave up stays down; the red light alone looks like one still retrying.
      const bool gaveUp = IecChannels().Access(
          [ch](TIecTableData& Data) { return Data.Channels[ch].GivenUp != 0; });
      if (gaveUp) ShowIecInfo(cIecGaveUpInfo);
    }
    return;
  }
}

// Only asks the threads to stop and returns at once. Running stays set until IecThreadTerminated
// clears it, so callers either wait or look again later.
void TForm2_main::StopIecThreads() {
  ShowIecInfo("Stopping threads");
  for (TIecThreadSlot& slot : IecThreadSlots) {
    if (slot.Running && slot.Thread) slot.Thread->Stop();
  }
}

// Waits for channel 1 while events are still served. The end handler that clears Running needs
// them, so a plain blocking wait would run to its limit.
void TForm2_main::WaitIecThreadsStopped() {
  // A stop ends every wait of the thread; the limit is for a thread that is stuck all the same,
  // which is left running rather than killed.
  const int limit = IecSerialOpenFailed() ? 2 : 120;
  TIecThreadSlot& slot = IecThreadSlots[1];
  // Events are handled during the wait, so the menu is locked to keep its actions from starting in
  // the middle of a stop.
  SetMenuBusy(true);
  int steps = 0;
  // Makes at most limit + 1 steps: 3 after a failed opening of the serial port, 121 otherwise,
  // each up to WaitStepMs long.
  while (slot.Running && steps <= limit) {
    ++steps;
    if (TMainThreadService* main = MainThread()) {
      main->PumpUntil([&slot] { return !slot.Running; }, WaitStepMs);
    } else {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(WaitStepMs));
    }
  }
  if (slot.Running) {
    // The mark goes although the thread lives on. Ended is still false, and that is what keeps
    // StartIecThreads from putting a second thread on the channel.
    slot.Running = false;
    ShowIecInfo("IEC thread of channel 1 did not stop");
  }
  SetMenuBusy(false);
}

// Reads up to 12 numbers into entries 1 to 12. Every byte up to the comma in code order separates,
// which includes blanks and tabs: "100, 200 300" sets entries 1 to 3 and leaves the others. The
// minus sign and the semicolon come after the comma, so "-5" and "200;300" are tokens and are
// refused. Entries stored before a bad token keep their new values.
void TForm2_main::ParseTimeoutLine(std::string_view Line, TIecTimeoutTable& Table) {
  std::size_t pos = 0;
  int entry = 1;
  while (entry <= 12) {
    while (pos < Line.size() && static_cast<unsigned char>(Line[pos]) <= ',') ++pos;
    if (pos >= Line.size()) break;
    std::size_t end = pos;
    while (end < Line.size() && static_cast<unsigned char>(Line[end]) > ',') ++end;
    const std::string_view token = Line.substr(pos, end - pos);
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    unsigned value = 0;
    const auto [rest, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole token has to be a number: rest must have reached its end, so "12a" is refused. So
    // is 65536, which does not fit the table's 16 bits.
    if (digits.empty() || ec != std::errc() || rest != digits.data() + digits.size() ||
        value > 0xFFFF) {
      throw TTimeoutsError(fmt::format("'{}' is not a valid integer value", token));
    }
    Table[static_cast<std::size_t>(entry)] = static_cast<uint16_t>(value);
    ++entry;
    pos = end;
  }
}

// Overlays timeouts.txt from the working directory on the tables in IecLinkParams. A file that is
// missing or cannot be read changes nothing, while a bad number throws TTimeoutsError to
// StartIecLink. A value the file leaves out keeps what the table held before.
void TForm2_main::ReadTimeoutsFile() {
  std::error_code ec;
  const std::string file = (std::filesystem::current_path(ec) / "timeouts.txt").string();
  if (ec) return;
  const TFileReadResult read = ReadRegularFile(file, cTimeoutsFileMax);
  if (!read.Ok()) return;
  // Lines 1, 3, 5, 7 and 9 are titles; 2, 4, 6, 8 and 10 the tables.
  std::string_view text = read.Text;
  int line = 0;
  while (!text.empty() && line < 10) {
    const std::size_t eol = text.find('\n');
    std::string_view current = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
    ++line;
    if (line % 2 == 0) {
      ParseTimeoutLine(current,
                       IecLinkParams.SerialTimeoutTables[static_cast<std::size_t>(line / 2 - 1)]);
    }
  }
}

// Returns 0 when there is no command, otherwise 1, 2 or 3, and removes the file so that a command
// takes effect once.
int TForm2_main::ReadCommandFile() {
  if (DataFolder.empty()) return 0;
  const std::string file = DataFolder + "Reset.cmp";
  // Never through a link, and only a regular file.
  const TFileReadResult read = ReadRegularFile(file, cCommandFileMax, false);
  if (read.Status == TFileReadResult::frMissing || read.Status == TFileReadResult::frNotRegular)
    return 0;
  // ELOOP is how the system reports a symbolic link when links are not followed. It counts as no
  // command, and the link is left where it is.
  if (read.Status == TFileReadResult::frFailed && read.Error == ELOOP) return 0;
  // Only the first character decides: "2" and "2 now" both give 2. An empty file, another
  // character or a failed read gives 1.
  int command = 1;
  if (read.Ok() && !read.Text.empty()) {
    const char c = read.Text.front();
    if (c == '2') {
      command = 2;
    } else if (c == '3') {
      command = 3;
    }
  }
  ::unlink(file.c_str());
  return command;
}

// Restarts the threads without blocking, unlike StartIecLink(true). The channel table and the
// time-outs stay as they are; the settings are not read again.
void TForm2_main::RequestIecRestart() {
  StopIecThreads();
  RestartPending = true;
}

void TForm2_main::RestartIecThreadsWhenStopped() {
  for (const TIecThreadSlot& slot : IecThreadSlots) {
    // One thread still running is enough to put the restart off; RestartPending stays set for the
    // next look.
    if (slot.Running) return;
  }
  RestartPending = false;
  RefreshIecLocalClock();
  StartIecThreads();
  // The stop's "Stopping threads" is over, as after a start.
  ShowIecInfo("");
}

// Stops what could touch the link, then the link itself. The timers are stopped here as well, so
// the method does not depend on FormClose having done it. Exceptions end here, so that the window
// can go on closing.
void TForm2_main::ShutdownIecLink() {
  try {
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    if (TRedirectionDialogLink* dialog = RedirectionDialog(); dialog && dialog->IsVisible())
      dialog->Close();
    StopIecThreads();
    WaitIecThreadsStopped();
  } catch (...) {
  }
}

// Shows the SSH session's state. The ball is grey for state 0, green for 1, yellow for 3 and red
// for the others.
void TForm2_main::UpdateSshStatus() {
  TSSHCom& ssh = TSSHCom::Instance();
  ssh.SetEnabled(AppSettings().Communication.UseSSH);
  Label_SSH_Settings->setText(AnsiToQString(ssh.GetHost()));
  const int state = ssh.State;
  int picture = 2;
  if (state == 0) {
    picture = 4;
  } else if (state == 1) {
    picture = 1;
  } else if (state == 3) {
    picture = 3;
  }
  if (picture != FSshImageIndex) {
    Image_SSH_Status->setPixmap(Image(static_cast<std::size_t>(picture)));
    FSshImageIndex = picture;
  }
  const TLinuxDeviceInfo& info = ssh.Query().Info();
  const uint8_t prompt = ssh.Keepalive().PromptKind;
  std::string text;
  switch (state) {
    case 0:
      text = "Connection disabled";
      break;
    case 1:
      // The product code is known only after the identification query; until then the connection
      // shows as identifying.
      text = info.IsQueryDone() ? "Connected: " + info.GetProductCode() : "Connected: Identifying";
      break;
    case 2:
      text = "Connection error";
      break;
    case 3:
      text = prompt == 1 ? "Store key in cache" : prompt == 2 ? "Update key in cache" : "";
      break;
    case 4:
      text = "Timeout";
      break;
    case 5:
      text = "Disconnected";
      break;
    default:
      text = "?";
      break;
  }
  Label_SSH_Info->setText(AnsiToQString(text));
  FitStatusTexts();
  // The question button needs both state 3 and a prompt kind that AskKeepaliveHostKey can be
  // called for, the same two kinds that have a text above.
  SpeedButton_SSH_Dialog->setVisible(state == 3 && (prompt == 1 || prompt == 2));
  SpeedButton_SSH_Read->setEnabled(info.IsQueryDone());
}

void TForm2_main::SpeedButton_SSH_ReadClick() {
  const TLinuxDeviceInfo& info = TSSHCom::Instance().Query().Info();
  // Asked again here, since the query's result can have changed after the button was last enabled.
  if (!info.IsQueryDone()) return;
  // A refused close query keeps the editor's configuration, and so no read replaces it.
  if (!OpenEditorForProductCode(info.GetProductCode())) return;
  GetMainform_kxd()->Session().SshRoad().EtherReadButtonClick();
}

void TForm2_main::SpeedButton_SSH_DialogClick() {
  AskKeepaliveHostKey(TSSHCom::Instance().Keepalive());
}

// May be called from a link thread. Widgets belong to the main thread, so the text is copied into
// a posted call there, which checks that the launcher still exists.
void TForm2_main::ShowIecInfo(const std::string& Text) {
  if (TMainThreadService* main = MainThread(); main && !main->IsMainThread()) {
    QPointer<TForm2_main> self(this);
    main->Post([self, Text] {
      if (self) self->ShowIecInfo(Text);
    });
    return;
  }
  Label_IEC_Info->setVisible(true);
  Label_IEC_Info->setText(AnsiToQString(Text));
  FitStatusTexts();
}

// Enlarges the fixed window when a status text needs more room, and does not shrink it again, so
// the window does not jump with each message. With a size of 240 by 200 and a hint of 260 by 190,
// it becomes 260 by 200.
void TForm2_main::FitStatusTexts() {
  // The layouts ask their texts again now, shown or not.
  for (QWidget* holder : {static_cast<QWidget*>(GroupBox_Status), centralWidget()}) {
    if (QLayout* inner = holder->layout()) inner->invalidate();
    // A shown window's layout keeps what its parts asked before until they say they changed.
    holder->updateGeometry();
  }
  layout()->invalidate();
  const QSize wanted = sizeHint().expandedTo(size());
  if (wanted == size()) return;
  setFixedSize(wanted);
  // A window that has grown near the edge could reach beyond the screen.
  if (isVisible()) KeepOnScreen(*this);
}

// Picks the data folder, creates it if needed and returns it with a trailing slash, to which file
// names are appended directly. On failure it returns an empty string and puts the reason in Why,
// if given. The configured folder comes first, then XDG_DATA_HOME, then HOME; the two variables
// count only if they hold an absolute path.
std::string ResolveDataFolder(const std::string& Configured, std::string* Why) {
  auto fail = [Why](std::string Text) {
    if (Why) *Why = std::move(Text);
    return std::string();
  };
  std::string folder;
  if (!Configured.empty()) {
    folder = AppSettings().ExpandFolderMacros(Configured);
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    folder = std::string(xdg) + "/qor/";
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folder = std::string(home) + "/.local/share/qor/";
  } else {
    return fail("No data folder: neither XDG_DATA_HOME nor HOME is set.");
  }
  if (folder.empty()) return fail("No data folder.");
  if (folder.back() != '/') folder += '/';
  // The slash is taken off because parent_path() of "/a/qor/" is "/a/qor", not "/a", and the
  // folder itself would then be created as a parent, without the mode 0700 given below.
  const std::filesystem::path path(folder.substr(0, folder.size() - 1));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::error_code ec;
    // The error code is not looked at: if the parents could not be made, the mkdir below fails and
    // supplies the message.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // EEXIST is no failure, since another process may have made the folder in the meantime. The
    // stat that follows decides what is there.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      return fail(
          fmt::format("The data folder {} cannot be made: {}", folder, std::strerror(errno)));
    if (::stat(path.c_str(), &st) != 0)
      return fail(
          fmt::format("The data folder {} cannot be read: {}", folder, std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode)) return fail(fmt::format("The data folder {} is not a folder.", folder));
  // A command file others could plant would restart the link.
  if (st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    // A folder of the user's own with mode 0755 passes; 0775 is refused because its group may
    // write.
    return fail(fmt::format(
        "The data folder {} is not used: it must be your own and not writable by others.", folder));
  }
  return folder;
}

void TForm2_main::SetMenuBusy(bool Busy) {
  menuBar()->setEnabled(!Busy);
}

TRedirectionDialogLink* RedirectionDialog() {
  return gRedirectionDialog;
}

// Builds the settings dialog on the first call and again if it was deleted. Its callback restarts
// the link, after checking that the launcher is still there.
TKXBonlyForm* GetKXBonlyForm() {
  if (gKXBonlyForm.isNull()) {
    gKXBonlyForm = new TKXBonlyForm(
        [] {
          if (Form2_mainExists()) GetForm2_main()->StartIecLink(true);
        },
        GetForm2_main());
  }
  return gKXBonlyForm;
}

// The dialog gets callbacks for the link's state and for its messages, which appear in the
// launcher's red label. A link object is registered along with it, so that the timers and the
// shutdown can reach the dialog.
TKXF_QJN_RedirForm* GetKXF_QJN_RedirForm() {
  if (gRedirForm.isNull()) {
    TForm2_main* launcher = GetForm2_main();
    TKXF_QJN_RedirForm::THost host;
    host.IecState = [] { return Form2_mainExists() ? GetForm2_main()->IecState : 0; };
    host.ShowInfo = [label = launcher->Label_IEC_ImportantInfo](const QString& text) {
      label->setText(text);
    };
    gRedirForm = new TKXF_QJN_RedirForm(std::move(host), launcher);
    // Replaces a link left from an earlier form. The registration that follows has to come right
    // after it, since the old link is deleted here.
    gRedirectionLink = std::make_unique<TRedirectionLink>(gRedirForm);
    SetRedirectionDialog(gRedirectionLink.get());
  }
  return gRedirForm;
}

TRTUModules* RTUModulesInstance() {
  if (gRTUModules.isNull()) {
    TForm2_main* launcher = GetForm2_main();
    // The folders are passed as they are at this moment; the window is built only when first
    // needed.
    gRTUModules = new TRTUModules({launcher->StartFolder, launcher->DataFolder}, launcher);
  }
  return gRTUModules;
}

TRTUModules* GetRTUModules() {
  return RTUModulesInstance();
}

// Lets callers such as the threads' hook ask for the window without creating it.
bool RTUModulesExists() {
  return !gRTUModules.isNull();
}

void SetRedirectionDialog(TRedirectionDialogLink* Dialog) {
  gRedirectionDialog = Dialog;
}

// Creates the launcher on the first call. The pointer is set only after the constructor has
// returned, so code running inside the constructor must not call this: it would start building a
// second launcher.
TForm2_main* GetForm2_main() {
  if (!gForm2_main) gForm2_main = std::make_unique<TForm2_main>();
  return gForm2_main.get();
}

bool Form2_mainExists() {
  return gForm2_main != nullptr;
}

void DestroyForm2_main() {
  // reset() clears the pointer before the destructor runs, so callbacks served meanwhile see
  // Form2_mainExists() as false and do not reach the dying window.
  gForm2_main.reset();
}

}  // namespace qor
