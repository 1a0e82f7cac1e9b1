/*
 * Runs the small start window from which a product's configuration is opened in the separate
 * editor window. A typed product code and the family items of the menu meet in OpenFamily, while
 * the open dialog and dropped files lead to OpenFileInEditor. Before it replaces what the editor
 * holds, or ends the program, the window asks the editor's CloseQuery and stops if that refuses.
 * Construction builds images, controls and menus in that order, and the first show queues
 * FormShow, which sets the status pictures and then handles the command line. One instance is kept
 * here, made by the first GetForm2_main and freed by DestroyForm2_main.
 */
#include "editor/launcher.h"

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
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#include "editor/command_line_ui.h"
#include "editor/editor_form.h"
#include "editor/interposers.h"
#include "editor/qt_services.h"
#include "editor/status_bar.h"
#include "foundation/folders.h"
#include "foundation/product_conf.h"

namespace qor {

namespace {

// Owns the window. Free it through DestroyForm2_main while the application object still exists: a
// widget left to static destruction could outlive QApplication, which Qt does not allow.
std::unique_ptr<TForm2_main> gForm2_main;

// The fixed size of the window's client area.
constexpr int cClientWidth = 230;
// Both sizes are a lower limit for the central widget only. The menu bar adds its height on top,
// and larger contents make the window larger.
constexpr int cClientHeight = 188;

// The open-file filter of the configuration kinds 1 to 4.
constexpr uint8_t cConfigurationKinds = 30;
// 30 is 2 + 4 + 8 + 16, so bits 1 to 4 are set, one for each kind. This number goes to
// ExecuteOpenDialog separately from that mask.
constexpr int cOpenDialogKind = 3;

// The gradient's centre (6, 6) lies up and left of the ball's centre (8, 8), which makes the
// highlight look lit from one side. The 14 pixel ellipse starts at 1, leaving room for its outline
// within 16 pixels.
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

// Draws a character as a picture, so it can only look as good as the font that supplies it. The
// size is in pixels, not points, so that the screen's resolution does not push the text out of the
// 16 pixel square.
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

// No antialiasing here, so the straight edges stay sharp. With its one pixel outline the tab
// covers rows 2 to 4 and the body starts at row 4, so the two share a line.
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

// Starts from the label's own font and changes only the weight, so family and size still follow
// the application. Parent owns the label.
QLabel* BoldLabel(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

TForm2_main::TForm2_main(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("Form2_main"));
  setWindowTitle(QStringLiteral("qor"));
  // Single border with system menu and minimise button only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The order matters: the controls and menus take icons from ImageList1, and CreateMenus ends by
  // measuring the central widget that CreateControls sets.
  CreateImages();
  CreateControls();
  CreateMenus();

  // FormCreate.
  IecState = 0;
  // The slash at the end lets a file name be appended directly.
  StartFolder = QDir::currentPath().toStdString() + "/";
  setAcceptDrops(true);
  StartIecLink(false);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer2 = new QTimer(this);
  Timer2->setInterval(60000);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  Timer2->start();
  Timer3 = new QTimer(this);
  Timer3->setInterval(1000);
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
  Timer3->start();

  // Set last, so that Timer1Timer can tell a finished window from one still being built.
  FCreationFinished = true;
}

TForm2_main::~TForm2_main() = default;

// The pictures are picked by position elsewhere, so a new one belongs at the end: 0 is the folder,
// 1 to 4 are the green, red, yellow and grey balls, 5 is the first glyph and 9 the "D".
void TForm2_main::CreateImages() {
  ImageList1 = {Folder(),
                Ball(QColor(0, 170, 0)),
                Ball(QColor(210, 0, 0)),
                Ball(QColor(230, 200, 0)),
                Ball(QColor(150, 150, 150)),
                Glyph(QStringLiteral("\u2699"), QColor(80, 80, 80)),
                Glyph(QStringLiteral("\u2713"), QColor(0, 140, 0)),
                Glyph(QStringLiteral("\u25CE"), QColor(30, 90, 200)),
                Glyph(QStringLiteral("F"), QColor(0, 90, 160)),
                Glyph(QStringLiteral("D"), QColor(0, 90, 160)),
                Glyph(QStringLiteral("P"), QColor(0, 90, 160))};
}

void TForm2_main::CreateControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* codeRow = new QHBoxLayout;
  // The first code is given before the signal is connected, so Edit_PCChange does not run for it.
  Edit_PC = new QLineEdit(QStringLiteral("KXP-C1-D"), central);
  Edit_PC->setObjectName(QStringLiteral("Edit_PC"));
  connect(Edit_PC, &QLineEdit::textChanged, this, [this] { Edit_PCChange(); });
  Button_OpenPC = new QPushButton(QStringLiteral("New"), central);
  Button_OpenPC->setObjectName(QStringLiteral("Button_OpenPC"));
  connect(Button_OpenPC, &QPushButton::clicked, this, [this] { Button_OpenPCClick(); });
  codeRow->addWidget(Edit_PC, 1);
  codeRow->addWidget(Button_OpenPC);
  layout->addLayout(codeRow);

  GroupBox_Status = new QGroupBox(QStringLiteral("Communication Settings and Status"), central);
  GroupBox_Status->setObjectName(QStringLiteral("GroupBox_Status"));
  auto* grid = new QGridLayout(GroupBox_Status);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);

  // Both helpers read GroupBox_Status when called, so the box must exist before their first use.
  // It owns what they make.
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
    image->setFixedSize(24, 20);
    image->setAlignment(Qt::AlignCenter);
    return image;
  };

  // The dialogs behind these buttons come with the link roads.
  SpeedButton_IEC_Settings = makeButton(QStringLiteral("SpeedButton_IEC_Settings"), "Com.");
  SpeedButton_IEC_Settings->setEnabled(false);
  Image_IEC_Status = makeImage(QStringLiteral("Image_IEC_Status"));
  Label_IEC_Settings = new QLabel(QStringLiteral("-"), GroupBox_Status);
  Label_IEC_Settings->setObjectName(QStringLiteral("Label_IEC_Settings"));
  Label_IEC_Info = BoldLabel(QStringLiteral("-"), GroupBox_Status);
  Label_IEC_Info->setObjectName(QStringLiteral("Label_IEC_Info"));
  Label_IEC_ImportantInfo = BoldLabel(QString(), GroupBox_Status);
  Label_IEC_ImportantInfo->setObjectName(QStringLiteral("Label_IEC_ImportantInfo"));
  {
    // The palette is changed as a copy and set back; only the text colour differs from that of the
    // other labels.
    QPalette palette = Label_IEC_ImportantInfo->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    Label_IEC_ImportantInfo->setPalette(palette);
  }
  SpeedButton_SSH_Settings = makeButton(QStringLiteral("SpeedButton_SSH_Settings"), "SSH");
  SpeedButton_SSH_Settings->setEnabled(false);
  Image_SSH_Status = makeImage(QStringLiteral("Image_SSH_Status"));
  Label_SSH_Settings = new QLabel(QStringLiteral("-"), GroupBox_Status);
  Label_SSH_Settings->setObjectName(QStringLiteral("Label_SSH_Settings"));
  SpeedButton_SSH_Read = makeButton(QStringLiteral("SpeedButton_SSH_Read"), QString());
  SpeedButton_SSH_Read->setIcon(QIcon(ImageList1[0]));
  SpeedButton_SSH_Read->setEnabled(false);
  Label_SSH_Info = BoldLabel(QStringLiteral("-"), GroupBox_Status);
  Label_SSH_Info->setObjectName(QStringLiteral("Label_SSH_Info"));
  SpeedButton_SSH_Dialog = makeButton(QStringLiteral("SpeedButton_SSH_Dialog"), QString());
  SpeedButton_SSH_Dialog->setIcon(QIcon(ImageList1[3]));
  // While hidden it takes no room in the grid, so the size fixed at the end of CreateMenus does
  // not count it.
  SpeedButton_SSH_Dialog->hide();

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
  // Column 2 takes the spare width, so the buttons and pictures beside it keep their size while
  // the settings texts get the rest.
  grid->setColumnStretch(2, 1);
  layout->addWidget(GroupBox_Status, 1);
  setCentralWidget(central);
}

QAction* TForm2_main::AddFamilyAction(const QString& Caption, const std::string& ProductName,
                                      const QString& ModelName) {
  // Items are appended, so the order of the calls is the order in the menu, and MenuDevice must
  // have been made first.
  QAction* action = MenuDevice->addAction(Caption);
  SetActionHint(action, QStringLiteral("Opens %1 Configuration Window").arg(ModelName));
  // ProductName is captured by value: the parameter is a reference that may be gone long before
  // the item is chosen.
  connect(action, &QAction::triggered, this, [this, ProductName] { OpenFamily(ProductName); });
  return action;
}

void TForm2_main::CreateMenus() {
  MenuDevice = menuBar()->addMenu(QStringLiteral("&Device"));
  MenuDevice->setToolTipsVisible(true);
  // The access letters of this menu are C, P, D, F, H, K, Q, N, T and R. A new item needs another
  // one, since a shared letter only moves between the items instead of running one.
  Communication1 = MenuDevice->addAction(QIcon(ImageList1[5]), QStringLiteral("&Communication Setup"));
  SetActionHint(Communication1, QStringLiteral("Open Communication settings window"));
  Action1 = MenuDevice->addAction(QIcon(ImageList1[0]), QStringLiteral("O&pen Configuration"));
  connect(Action1, &QAction::triggered, this, [this] { Action1Execute(); });
  MenuDevice->addSeparator();
  // Each family item carries an access key of its own within the menu.
  KXD1 = AddFamilyAction(QStringLiteral("KX&D / QJ"), "KXD/QJ", QStringLiteral("KXD"));
  KXD1->setIcon(QIcon(ImageList1[9]));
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

  MenuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  MenuHelp->setToolTipsVisible(true);
  HelpContents1 = MenuHelp->addAction(QStringLiteral("&Contents"));
  SetActionHint(HelpContents1, QStringLiteral("Help Contents"));
  HelpContents1->setEnabled(false);
  connect(HelpContents1, &QAction::triggered, this, [this] { HelpContents1Execute(); });
  About1 = MenuHelp->addAction(QStringLiteral("&About..."));
  SetActionHint(About1, QStringLiteral("About|Shows information about this program"));

  // Their dialogs (link settings, RTU module editor, redirection, about box) come later; until
  // then the items stay disabled rather than doing nothing.
  for (QAction* later : {Communication1, DI_mdl, DO_mdl, AI_mdl, Cmb_mdl, KXF_QJN_redir, About1})
    later->setEnabled(false);
  // The sub-menu is disabled as well as its items, so making one module available means enabling
  // both.
  MenuRtuModules->setEnabled(false);

  // Sized to its contents, at least the client area of the form; the user cannot resize it.
  centralWidget()->setMinimumSize(cClientWidth, cClientHeight);
  // Must stay after the menus and the minimum size are set, because the hint is taken once and
  // later contents do not widen the window.
  setFixedSize(sizeHint());
}

void TForm2_main::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Together with FShown this makes FormShow run once in the window's life.
  if (FShown || Event->spontaneous()) return;
  FShown = true;
  // After the window is up, as the form's show handler runs.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TForm2_main::FormShow() {
  // The pictures are set before the command line is handled, so the window shows its state even if
  // that step opens the editor.
  SetIecState(IecState);
  UpdateSshStatus();
  StartFromCommandLine();
}

void TForm2_main::closeEvent(QCloseEvent* Event) {
  // Ending the program must not drop the editor's unsaved configuration: its close query
  // decides first, and Cancel keeps the program running.
  if (Mainform_kxdExists() && !GetMainform_kxd()->CloseQuery()) {
    Event->ignore();
    return;
  }
  // Comes after the query, so a refused close leaves the timers running and FClosing unset.
  FormClose();
  Event->accept();
  if (Mainform_kxdExists()) GetMainform_kxd()->CloseEditor();
  // Ends the event loop explicitly, whether or not another window is still open.
  QCoreApplication::quit();
}

void TForm2_main::FormClose() {
  FClosing = true;
  Timer1->stop();
  Timer2->stop();
  Timer3->stop();
  ShutdownIecLink();
}

// Runs at each change of the text: marks the box by whether the code is valid, and writes a valid
// code back in its normalized form. An invalid one stays as typed, so that typing can go on.
void TForm2_main::Edit_PCChange() {
  const std::string text = QStringToAnsi(Edit_PC->text());
  std::string normalized;
  const bool valid = NormalizeProductCode(text, normalized);
  TForm::SetEditValid(Edit_PC, valid);
  if (valid && normalized != text) {
    const int caret = Edit_PC->cursorPosition();
    // Without the block, setText would call this method again from within itself. It also moves
    // the caret to the end, hence the saved position; Qt limits that to the text's length if the
    // new text is shorter.
    const QSignalBlocker block(Edit_PC);
    Edit_PC->setText(AnsiToQString(normalized));
    Edit_PC->setCursorPosition(caret);
  }
}

void TForm2_main::Button_OpenPCClick() {
  // Also an invalid code: the box's colour has said so.
  OpenFamily(QStringToAnsi(Edit_PC->text()));
}

// Replaces the editor's configuration with a new one for ProductName. The query comes first, so a
// refusal changes nothing; the product code is set between closing and showing, so the editor
// opens with it already in place.
void TForm2_main::OpenFamily(const std::string& ProductName) {
  TMainform_kxd* editor = GetMainform_kxd();
  if (!editor->CloseQuery()) return;
  editor->CloseEditor();
  editor->GetProductSettings().SetProductCode(ProductName);
  editor->ShowEditor();
}

void TForm2_main::Action1Execute() {
  TMainform_kxd* editor = GetMainform_kxd();
  if (!editor->CloseQuery()) return;
  // Only a visible editor has its filter saved and put back; for a hidden one the filter set below
  // stays.
  const bool remember = editor->isVisible();
  const std::string ownFilter = remember ? editor->GetOpenDialogFilter() : std::string();
  // The editor's own filter comes back however the road ends.
  struct TRestore {
    TMainform_kxd* Editor;
    bool Remember;
    // A reference is enough: ownFilter is declared before restore and so is destroyed after it.
    const std::string& Filter;
    ~TRestore() {
      if (Remember) Editor->SetOpenDialogFilter(Filter);
    }
  } restore{editor, remember, ownFilter};
  editor->SetOpenDialogFilter(BuildFileFilter(cConfigurationKinds));
  std::string fileName;
  // When the dialog gives no file, nothing is opened and only the filter is restored.
  if (editor->ExecuteOpenDialog(cOpenDialogKind, fileName)) OpenFileInEditor(fileName);
}

// Only the first file is opened, as the editor holds one configuration; the others are ignored.
void TForm2_main::DropFiles(const std::vector<std::string>& FileNames) {
  if (FileNames.empty()) return;
  OpenFileInEditor(FileNames.front());
}

void TForm2_main::dragEnterEvent(QDragEnterEvent* Event) {
  // Qt delivers a drop only if the drag was accepted here. Whether the links are local files is
  // sorted out in dropEvent.
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TForm2_main::dropEvent(QDropEvent* Event) {
  std::vector<std::string> files;
  for (const QUrl& url : Event->mimeData()->urls()) {
    // Names are kept in the system's file name encoding, not converted by QStringToAnsi, which
    // would turn characters outside Windows-1252 into "?". Links that are not local files are left
    // out, and an empty list makes DropFiles return.
    if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  Event->acceptProposedAction();
  DropFiles(files);
}

void TForm2_main::SetHelpFile(const std::string& FileName) {
  FHelpFile = FileName;
  // The item starts disabled and follows the name from here on; an empty name disables it again.
  HelpContents1->setEnabled(!FHelpFile.empty());
}

void TForm2_main::HelpContents1Execute() {
  if (FHelpFile.empty()) return;
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(FHelpFile))));
}

void TForm2_main::Timer1Timer() {
  if (!FCreationFinished || FClosing) return;
}

void TForm2_main::Timer2Timer() {}

void TForm2_main::Timer3Timer() {}

void TForm2_main::SetIecState(int State) {
  IecState = State;
  static constexpr int cPictures[] = {4, 2, 1};
  // States 0, 1 and 2 show the grey, red and green ball: state 2 gives cPictures[2] = 1, the green
  // one. A state outside that range shows grey too, and is still stored as given.
  const int picture = State >= 0 && State <= 2 ? cPictures[State] : 4;
  Image_IEC_Status->setPixmap(ImageList1[static_cast<std::size_t>(picture)]);
}

void TForm2_main::StartIecLink(bool /*Restart*/) {}

void TForm2_main::ShutdownIecLink() {}

void TForm2_main::UpdateSshStatus() {
  Image_SSH_Status->setPixmap(ImageList1[4]);
}

void TForm2_main::ShowIecInfo(const std::string& Text) {
  Label_IEC_Info->setVisible(true);
  Label_IEC_Info->setText(AnsiToQString(Text));
}

// Disabling the bar leaves each item's own enabled flag alone, so items that were disabled before
// remain so afterwards. Calls are not counted: one call with false ends the busy state however
// many set it.
void TForm2_main::SetMenuBusy(bool Busy) {
  menuBar()->setEnabled(!Busy);
}

TForm2_main* GetForm2_main() {
  // The pointer is still null while the constructor runs, so code called from there must not ask
  // for the window here, or it would start building a second one.
  if (!gForm2_main) gForm2_main = std::make_unique<TForm2_main>();
  return gForm2_main.get();
}

// Lets a caller ask without creating the window, which GetForm2_main would do.
bool Form2_mainExists() {
  return gForm2_main != nullptr;
}

void DestroyForm2_main() {
  // Does nothing when there is no window. A later GetForm2_main would build a new one, so pointers
  // obtained earlier must not be kept.
  gForm2_main.reset();
}

}  // namespace qor
