/*
 * Shows and edits one RTU module: the common parameters on a panel and four tables in grids, all
 * held in FData. The grids keep no texts of their own but draw from FData, so a change needs only
 * a repaint. Loaded files and defaults go into FData first and reach the controls through
 * DataChanged. Typed texts come back through CommonFromControls and EnterCell, and a text that is
 * refused is kept beside the data, shown and reported but not stored. Selecting another kind in a
 * visible window saves the old working file before the new one is loaded, and closing interrupts a
 * transfer and then saves.
 */
#include "editor/dialogs/rtu_modules.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

#include "comm/rtu_params.h"
#include "editor/grids/grid.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/resources.h"

namespace qor {

namespace {

constexpr int cModulesClientWidth = 686;
constexpr int cModulesClientHeight = 552;
constexpr int cPanelHeight = 136;
constexpr int cStatusWidth = 50;
constexpr int cProgressWidth = 150;
constexpr int cVersionWidth = 50;
// Only a starting width: CreateControls lifts it again, so that the message panel can stretch.
constexpr int cMessageWidth = 400;
constexpr int cGridPadding = 4;

// Used for the hint row and for the second row of a double input. In the latter the text gets the
// same grey as the background, which hides it.
QColor ButtonFaceColor() {
  return QColor(0xF0, 0xF0, 0xF0);
}

// Numbers are read with a single character. A separator longer than one character becomes a point,
// and so does one outside Latin-1, for which toLatin1 gives 0; a comma stays a comma.
char UserDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  const char c = point.size() == 1 ? point.at(0).toLatin1() : '.';
  return c == 0 ? '.' : c;
}

// The error_code form does not throw: a missing file, a folder or a path that cannot be reached
// all come back as false.
bool FileExists(const std::string& Name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(Name, ec);
}

// Indexed by TRTUTable, so the order must follow that enumeration. The texts also name the table
// in the lists of refused values.
const char* const cPageCaptions[cRTUTableCount] = {"Digital inputs", "Formulas", "Controls",
                                                   "Analog inputs"};
constexpr std::string_view cRTUModuleFileCaption = "RTU module file";

const char* const cGridNames[cRTUTableCount] = {"gridDigitalInputs", "gridFormulas", "gridControls",
                                                "gridAnalogInputs"};

}  // namespace

TRTUModules::TRTUModules(THost Host, QWidget* Parent)
    : QMainWindow(Parent), FHost(std::move(Host)) {
  setWindowFlag(Qt::Window);
  setObjectName(QStringLiteral("RTUModules"));
  setWindowTitle(QStringLiteral("RTU Modules"));
  DecimalSeparator = UserDecimalSeparator();
  // OpenClick and SaveAsClick run their file dialogs through this function, so another can be put
  // in its place to answer without a user.
  ExecDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  // The panel's change events start with its controls half made.
  FFillingCommon = true;
  CreateControls();
  FFillingCommon = false;
  FCommonGuard.Loaded();
  // FormCreate: the designed places first, then the grids.
  FObjBaseLabelLeft = LabelObjBaseAddr->x();
  // CommonToControls moves the base address field, its caption and the time-sync box for major
  // versions 5 and 6. The places are noted before a load can move them, because they are needed to
  // bring the controls back.
  FObjBaseEditLeft = Edit3->x();
  FDisableSyncPos = CheckBox1->pos();
  InitGrids();
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  // It counts the reads' and writes' time-outs in seconds: a coarse tick may come 5 % early.
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

TRTUModules::~TRTUModules() = default;

void TRTUModules::CreateControls() {
  auto* toolbar = addToolBar(QStringLiteral("Toolbar"));
  toolbar->setObjectName(QStringLiteral("ToolBar1"));
  toolbar->setMovable(false);
  // Handler is a pointer to a member function without arguments. It is captured by value, since
  // the connection outlives this lambda's call.
  auto add = [&](QAction*& Action, const char* Name, const QString& Text, auto Handler) {
    Action = toolbar->addAction(Text);
    Action->setObjectName(QString::fromLatin1(Name));
    connect(Action, &QAction::triggered, this, [this, Handler] {
      // A click on a toolbar button does not take the focus, so a cell editor may still be open.
      // Ending it first brings its text into FData before the handler saves, sends or replaces the
      // data.
      EndGridEdits();
      (this->*Handler)();
    });
  };
  add(ToolButton_New, "ToolButton_New", QStringLiteral("New"), &TRTUModules::NewClick);
  add(ToolButton4, "ToolButton4", QStringLiteral("Open"), &TRTUModules::OpenClick);
  add(ToolButton5, "ToolButton5", QStringLiteral("Save as"), &TRTUModules::SaveAsClick);
  toolbar->addSeparator();
  add(ToolButton1, "ToolButton1", QStringLiteral("Read"), &TRTUModules::StartRead);
  add(ToolButton2, "ToolButton2", QStringLiteral("Write"), &TRTUModules::StartWrite);
  add(ToolButton8, "ToolButton8", QStringLiteral("Interrupt"), &TRTUModules::Interrupt);
  // Connected apart from the others because SendCommand takes an argument, which the handlers
  // given to add do not.
  ToolButton3 = toolbar->addAction(QStringLiteral("Reset"));
  ToolButton3->setObjectName(QStringLiteral("ToolButton3"));
  connect(ToolButton3, &QAction::triggered, this, [this] {
    EndGridEdits();
    SendCommand(2);
  });

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 2);
  // PanelCommon is made in this call, so it has to come before the panel is put into the layout.
  CreatePanel(central);
  layout->addWidget(PanelCommon);
  PageControl = new QTabWidget(central);
  PageControl->setObjectName(QStringLiteral("PageControl1"));
  for (int t = 0; t < cRTUTableCount; ++t) {
    auto* page = new QWidget(PageControl);
    // The object name is the caption without its blanks: "Digital inputs" gives "Digitalinputs".
    page->setObjectName(QString::fromLatin1(cPageCaptions[t]).remove(' '));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new TQorGrid(page);
    grid->setObjectName(QString::fromLatin1(cGridNames[t]));
    pageLayout->addWidget(grid);
    FPages[static_cast<size_t>(t)] = page;
    FGrids[static_cast<size_t>(t)] = grid;
    PageControl->addTab(page, QString::fromLatin1(cPageCaptions[t]));
  }
  // An editor left open on a page that is no longer seen would keep its text out of the data.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { EndGridEdits(); });
  layout->addWidget(PageControl, 1);
  setCentralWidget(central);

  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("RTUStatsBar"));
  bar->setSizeGripEnabled(false);
  auto panel = [&](const char* Name, int Width) {
    auto* label = new QLabel(bar);
    label->setObjectName(QString::fromLatin1(Name));
    label->setFixedWidth(Width);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
  };
  StatusPanel = panel("StatusPanel", cStatusWidth);
  MessagePanel = panel("MessagePanel", cMessageWidth);
  ProgressPanel = panel("ProgressPanel", cProgressWidth);
  VersionPanel = panel("VersionPanel", cVersionWidth);
  bar->addWidget(StatusPanel);
  // The message panel takes what the others leave: a width of its own would widen the window.
  MessagePanel->setMinimumWidth(0);
  // setFixedWidth set both the lower and the upper limit to 400, so both have to be lifted before
  // the stretch factor can work.
  MessagePanel->setMaximumWidth(QWIDGETSIZE_MAX);
  bar->addWidget(MessagePanel, 1);
  bar->addWidget(ProgressPanel);
  bar->addWidget(VersionPanel);
  setStatusBar(bar);
  // A child of the panel without a layout: its size is set by hand in InitGrids and again in
  // FormResize.
  RTUProgressBar = new QProgressBar(ProgressPanel);
  RTUProgressBar->setObjectName(QStringLiteral("RTUProgressBar"));
  RTUProgressBar->setRange(0, 100);
  RTUProgressBar->setTextVisible(false);

  resize(cModulesClientWidth, cModulesClientHeight);
}

// Works in two passes. The controls are first made in their rows with x and width 0, because the
// columns depend on the font and on the longest choices; once all are there they are measured and
// placed. At the end each input field is registered with its check and its slot.
void TRTUModules::CreatePanel(QWidget* Parent) {
  PanelCommon = new QGroupBox(QStringLiteral("Common parameters"), Parent);
  PanelCommon->setObjectName(QStringLiteral("PanelCommon"));
  PanelCommon->setFixedHeight(cPanelHeight);
  QWidget* p = PanelCommon;
  auto label = [p](const QString& Text, int X, int Y, int W) {
    auto* l = new QLabel(Text, p);
    l->setGeometry(X, Y, W, 22);
    return l;
  };
  auto combo = [this, p](const char* Name, TRTUCommonSlot Slot, int X, int Y, int W) {
    auto* c = new QComboBox(p);
    c->setObjectName(QString::fromLatin1(Name));
    // An editable box also shows a text that is not among its choices, such as an unusual value
    // from a file; setCurrentText on a fixed list would ignore it.
    c->setEditable(true);
    // Typed text is the slot's value, not a new entry of the list.
    c->setInsertPolicy(QComboBox::NoInsert);
    // As wide as its longest choice: the panel is laid out from it.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& item : RTUCommonChoices(Slot)) c->addItem(AnsiToQString(item));
    c->setGeometry(X, Y, W, 22);
    // This fires for texts set by the program as well as for typed ones, which is why the code
    // that fills the panel holds FFillingCommon true.
    connect(c, &QComboBox::currentTextChanged, this, [this] { CommonFromControls(); });
    return c;
  };
  auto edit = [this, p](const char* Name, int X, int Y, int W) {
    auto* e = new QLineEdit(QStringLiteral("0"), p);
    e->setObjectName(QString::fromLatin1(Name));
    e->setGeometry(X, Y, W, 22);
    connect(e, &QLineEdit::textChanged, this, [this] { CommonFromControls(); });
    return e;
  };
  constexpr int y1 = 20, y2 = 48, y3 = 76, y4 = 104;
  const QString objBase = QStringLiteral("Obj. base address:");
  LabelCommSpeed = label(QStringLiteral("Comm. speed:"), 0, y1, 0);
  ComboBox1 = combo("ComboBox1", rcsCommSpeed, 0, y1, 0);
  ComboBox1->setCurrentText(QStringLiteral("0 (9600)"));
  LabelContrAddr = label(QStringLiteral("Contr. address:"), 0, y1, 0);
  Edit1 = edit("Edit1", 0, y1, 0);
  LabelObjBaseAddr = label(objBase, 0, y1, 0);
  Edit3 = edit("Edit3", 0, y1, 0);

  QLabel* labelParity = label(QStringLiteral("Parity:"), 0, y2, 0);
  ComboBox2 = combo("ComboBox2", rcsParityStopb, 0, y2, 0);
  ComboBox2->setCurrentText(QStringLiteral("0 - No"));
  LabelAsduAddr = label(QStringLiteral("ASDU address:"), 0, y2, 0);
  Edit2 = edit("Edit2", 0, y2, 0);
  QLabel* labelType = label(QStringLiteral("Type / version:"), 0, y2, 0);
  Label7 = label(QStringLiteral("-"), 0, y2, 0);
  Label7->setObjectName(QStringLiteral("Label7"));

  LabelHandshake = label(QStringLiteral("Port handshaking:"), 0, y3, 0);
  ComboBox3 = combo("ComboBox3", rcsRtsDcd, 0, y3, 0);
  LabelGps = label(QStringLiteral("GPS :"), 0, y3, 0);
  ComboBox4 = combo("ComboBox4", rcsGpsEnabled, 0, y3, 0);

  CheckBox2 = new QCheckBox(QStringLiteral("only GPS min. and sec."), p);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox1 = new QCheckBox(QStringLiteral("Disable time sync. by protocol"), p);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  for (QCheckBox* box : {CheckBox1, CheckBox2})
    connect(box, &QCheckBox::toggled, this, [this] { CommonFromControls(); });

  // Three columns of captions and fields, each as wide as what it shows whole. The older
  // modules' layout moves "Obj. base address:" into the second column and the time-sync box to
  // where "ASDU address:" stands, before the type caption; the third row has nothing in the
  // third column, so the GPS choice may reach into it.
  const QFontMetrics metrics(p->font());
  auto captions = [&metrics](std::initializer_list<QLabel*> Labels) {
    int width = 0;
    for (const QLabel* l : Labels) width = std::max(width, metrics.horizontalAdvance(l->text()));
    return width + 6;
  };
  // The size hints are right only while the boxes still adjust to their contents, so this is used
  // before the policy is changed further down.
  auto fields = [](std::initializer_list<QWidget*> Widgets) {
    int width = 0;
    for (const QWidget* w : Widgets) width = std::max(width, w->sizeHint().width());
    return width;
  };
  constexpr int gap = 6;
  const int editWidth = metrics.horizontalAdvance(QStringLiteral("0000000")) + 10;
  const int xA = 8;
  const int xAC = xA + captions({LabelCommSpeed, labelParity, LabelHandshake});
  const int comboA = fields({ComboBox1, ComboBox2, ComboBox3});
  const int xB = xAC + comboA + gap;
  const int xBC = xB + captions({LabelContrAddr, LabelAsduAddr, LabelGps, LabelObjBaseAddr});
  // The third column starts behind the wider of two things that can stand in the second: the
  // number field or the moved time-sync box. With xB 250, xBC 340, a field of 60 and a box of 200,
  // the ends are 406 and 456, so xC is 456.
  const int xC = std::max(xBC + editWidth + gap, xB + CheckBox1->sizeHint().width() + gap);
  const int xCC = xC + captions({LabelObjBaseAddr, labelType});
  // Changes only the x position and the width; the row was settled when the control was made.
  auto place = [](QWidget* Widget, int X, int Width) {
    Widget->setGeometry(X, Widget->y(), Width, 22);
  };
  place(LabelCommSpeed, xA, xAC - xA);
  place(labelParity, xA, xAC - xA);
  place(LabelHandshake, xA, xAC - xA);
  for (QWidget* w : {ComboBox1, ComboBox2, ComboBox3}) place(w, xAC, comboA);
  for (QLabel* l : {LabelContrAddr, LabelAsduAddr, LabelGps}) place(l, xB, xBC - xB);
  for (QWidget* w : {Edit1, Edit2}) place(w, xBC, editWidth);
  place(ComboBox4, xBC, fields({ComboBox4}));
  place(LabelObjBaseAddr, xC, xCC - xC);
  place(Edit3, xCC, editWidth);
  place(labelType, xC, xCC - xC);
  // The label shows just a dash at this point, so room for a sample version text is added to its
  // measured width.
  place(Label7, xCC, captions({Label7}) + metrics.horizontalAdvance(QStringLiteral("CMB 10.05")));
  // Measured: from now on a choice or a typed text keeps the width.
  for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3, ComboBox4}) {
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  }
  CheckBox2->setGeometry(xB, y4, CheckBox2->sizeHint().width(), 22);
  // QRect::right() is x + width - 1, so the 1 has to be added back: a box at 8 with width 100 ends
  // at 107 and the next free pixel is 108. The loop below does the same.
  CheckBox1->setGeometry(CheckBox2->geometry().right() + 1 + gap, y4, CheckBox1->sizeHint().width(),
                         22);
  // The window is at least as wide as the columns: a larger font widens them.
  int right = 0;
  for (const QWidget* w : {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Label7),
                           static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(ComboBox4)})
    right = std::max(right, w->geometry().right() + 1);
  PanelCommon->setMinimumWidth(right + PanelCommon->contentsMargins().right());

  // Kept in the file, never shown.
  const struct {
    const char* Caption;
    int X;
  } hidden[] = {{"ASDU addr. length:", 0},
                {"Object addr. length:", 0},
                {"Per. salv. küsitlus:", 0},
                {"TP korrektsioon:", 0}};
  // These captions are not seen, but their texts name the hidden fields when a value in one of
  // them is refused.
  std::vector<QLabel*> hiddenCaptions;
  for (const auto& h : hidden) {
    hiddenCaptions.push_back(label(QString::fromUtf8(h.Caption), h.X, y4, 10));
    hiddenCaptions.back()->hide();
  }
  Edit4 = edit("Edit4", 0, y4, 10);
  Edit4->setText(QStringLiteral("1"));
  Edit5 = edit("Edit5", 0, y4, 10);
  Edit5->setText(QStringLiteral("1"));
  ComboBox5 = combo("ComboBox5", rcsPerReqMode, 0, y4, 10);
  Edit6 = edit("Edit6", 0, y4, 10);
  for (QWidget* w : std::initializer_list<QWidget*>{Edit4, Edit5, ComboBox5, Edit6}) w->hide();

  // What a module and the module file take. The hidden fields are never typed, but what a file
  // holds in them goes to a module too.
  const std::pair<QComboBox*, TRTUCommonSlot> choices[] = {{ComboBox1, rcsCommSpeed},
                                                           {ComboBox2, rcsParityStopb},
                                                           {ComboBox3, rcsRtsDcd},
                                                           {ComboBox4, rcsGpsEnabled},
                                                           {ComboBox5, rcsPerReqMode}};
  const std::pair<QLineEdit*, TRTUCommonSlot> numbers[] = {
      {Edit1, rcsContrAddr}, {Edit2, rcsAsduAddr}, {Edit3, rcsObjBaseAddr},
      {Edit4, rcsAsduLen},   {Edit5, rcsObjLen},   {Edit6, rcsRefVoltCorr}};
  // Binds a slot to the common check, giving a function of the text alone as FCommonGuard takes
  // it.
  auto check = [](TRTUCommonSlot Slot) {
    return [Slot](const std::string& Text) { return WhyRTUCommonRefused(Slot, Text); };
  };
  // Turns a caption into a name for messages. The colon goes first and the blanks after it, so
  // "GPS :" becomes "GPS" and not "GPS " with a blank at its end.
  auto nameOf = [](const QLabel* Caption) {
    return QStringToAnsi(Caption->text().remove(QLatin1Char(':')).trimmed());
  };
  // Paired with choices by index in the loop below: a new choice needs its caption at the same
  // place.
  const QLabel* choiceCaptions[] = {LabelCommSpeed, labelParity, LabelHandshake, LabelGps,
                                    hiddenCaptions[2]};
  // Paired with numbers in the same way. The hidden captions skip index 2, which belongs to
  // ComboBox5 and stands in the list above.
  const QLabel* numberCaptions[] = {LabelContrAddr,    LabelAsduAddr,     LabelObjBaseAddr,
                                    hiddenCaptions[0], hiddenCaptions[1], hiddenCaptions[3]};
  for (size_t i = 0; i < std::size(choices); ++i) {
    FCommonGuard.Add(choices[i].first, nameOf(choiceCaptions[i]), check(choices[i].second));
    // Keeps the way from a widget back to its slot, which MarkValuesAsRead needs because the guard
    // hands it only the widget.
    FCommonSlots.emplace_back(choices[i].first, choices[i].second);
  }
  for (size_t i = 0; i < std::size(numbers); ++i) {
    FCommonGuard.Add(numbers[i].first, nameOf(numberCaptions[i]), check(numbers[i].second));
    FCommonSlots.emplace_back(numbers[i].first, numbers[i].second);
  }

  PanelContrNr = new QWidget(p);
  PanelContrNr->setObjectName(QStringLiteral("PanelContrNr"));
  PanelContrNr->setGeometry(xA, y4, 120, 22);
  EditContrNr = new QLineEdit(PanelContrNr);
  EditContrNr->setObjectName(QStringLiteral("EditContrNr"));
  EditContrNr->setGeometry(0, 0, 60, 22);
}

void TRTUModules::InitGrids() {
  EditContrNr->setText(QStringLiteral("1"));
  InitTransfer();
  RTUProgressBar->setGeometry(0, 0, ProgressPanel->width(), ProgressPanel->height());
  MessagePanel->clear();
  StatusPanel->clear();
  VersionPanel->clear();
  for (int t = 0; t < cRTUTableCount; ++t) SetUpGrid(static_cast<TRTUTable>(t));
  Grid(rtDigitalInputs)->SetColWidth(2, 120);
  RefreshGrids();
  PageControl->setCurrentWidget(FPages[rtDigitalInputs]);
}

// Turns a grid row into an index of FData.Rows, or -1 for a caption row, a hint row or a row past
// the end. With two fixed rows and five data rows, grid row 1 gives -1, row 2 gives 0, row 6 gives
// 4 and row 7 gives -1.
int TRTUModules::DataRow(TRTUTable Table, int GridRow) const {
  const int row = GridRow - RTUTableInfo(Table).FixedRows;
  const auto& rows = FData.Rows[static_cast<size_t>(Table)];
  return row >= 0 && static_cast<size_t>(row) < rows.size() ? row : -1;
}

bool TRTUModules::IsSecondHalfRow(TRTUTable Table, int GridRow) const {
  return Table == rtDigitalInputs && FData.IsSecondHalf(DataRow(Table, GridRow));
}

void TRTUModules::SetUpGrid(TRTUTable Table) {
  TQorGrid* grid = Grid(Table);
  const TRTUTableInfo& info = RTUTableInfo(Table);
  grid->SetFixedCols(1);
  // The grid itself knows one fixed row, even for a table whose info says two. The hint row is an
  // ordinary row to it, and the handlers below keep the cursor and the editor out because DataRow
  // gives -1 for it.
  grid->SetFixedRows(1);
  grid->SetColCount(static_cast<int>(info.Columns.size()));
  grid->SetCellTextProvider([this, Table](int Col, int Row) -> std::string {
    const TRTUTableInfo& i = RTUTableInfo(Table);
    if (Col < 0 || static_cast<size_t>(Col) >= i.Columns.size()) return {};
    if (Row == 0) return i.Columns[static_cast<size_t>(Col)].Caption;
    if (Row == 1 && i.FixedRows == 2) return i.Columns[static_cast<size_t>(Col)].Hint;
    const int r = DataRow(Table, Row);
    if (r < 0) return {};
    // The refused text comes before the held one, so the user sees what was typed while FData
    // keeps the old value.
    if (const TRTURefusedCell* refused = RefusedCell(Table, Col, Row)) return refused->Typed;
    // Indexes without a check on Col within the row: each data row must have as many cells as the
    // table has columns.
    return FData.Rows[static_cast<size_t>(Table)][static_cast<size_t>(r)][static_cast<size_t>(Col)];
  });
  // The grid's events differ in the order of their arguments: row before column here, in
  // OnGetCellColor and in OnGridHint, but column before row in the editor, validation and paste
  // events. Both are int, so a mix-up compiles.
  grid->OnCanEditCell = [this, Table](int Row, int Col, bool& CanEdit) {
    CanEdit = Col >= 1 && DataRow(Table, Row) >= 0 && !IsSecondHalfRow(Table, Row);
  };
  // Keeps the cursor off the hint row and off the second row of a double input; the column does
  // not matter.
  grid->OnCellChanging = [this, Table](int, int, int NewRow, int, bool& Allow) {
    Allow = DataRow(Table, NewRow) >= 0 && !IsSecondHalfRow(Table, NewRow);
  };
  grid->OnGetCellColor = [this, Table](int Row, int Col, QColor& Background, QColor& Text) {
    if (Col == 0) return;
    const bool hint = Row == 1 && RTUTableInfo(Table).FixedRows == 2;
    if (hint) Background = ButtonFaceColor();
    if (IsSecondHalfRow(Table, Row)) {
      Background = ButtonFaceColor();
      Text = ButtonFaceColor();
    } else if (RefusedCell(Table, Col, Row) != nullptr || AsReadCell(Table, Col, Row) != nullptr) {
      Background = cInvalidColor;
    }
  };
  grid->OnGridHint = [this, Table](int Row, int Col, std::string& Hint) {
    if (const TRTURefusedCell* refused = RefusedCell(Table, Col, Row)) {
      Hint = refused->Why;
    } else if (const TRTURefusedCell* read = AsReadCell(Table, Col, Row)) {
      Hint = "as read " + read->Why;
    }
  };
  grid->OnGetEditorType = [Table](int Col, int, TEditorType& Type) {
    const auto& columns = RTUTableInfo(Table).Columns;
    if (Col <= 0 || static_cast<size_t>(Col) >= columns.size()) return;
    Type = columns[static_cast<size_t>(Col)].Kind == rckList ? edComboList : edNormal;
  };
  // The list is filled anew for each cell that is edited, since the columns have different
  // choices.
  grid->OnGetEditorProp = [this, Table](int Col, int Row) {
    const auto& columns = RTUTableInfo(Table).Columns;
    if (Col <= 0 || static_cast<size_t>(Col) >= columns.size()) return;
    const TRTUColumn& column = columns[static_cast<size_t>(Col)];
    if (column.Kind != rckList) return;
    TQorGrid* g = Grid(Table);
    g->ClearComboItems();
    // This text comes from the provider above, so it can be one that the list lacks, such as a
    // value read from a file. Then no item is selected.
    const std::string current = g->CellText(Col, Row);
    for (size_t i = 0; i < column.List.size(); ++i) {
      g->AddComboItem(column.List[i], static_cast<int>(i));
      if (column.List[i] == current) g->SetComboItemIndex(static_cast<int>(i));
    }
  };
  grid->OnCreateLineEditor = [Table](QWidget* Parent, int Col, int) -> QLineEdit* {
    const auto& columns = RTUTableInfo(Table).Columns;
    if (Col <= 0 || static_cast<size_t>(Col) >= columns.size()) return nullptr;
    auto* line = new QLineEdit(Parent);
    // Signed whole numbers, or numbers with decimals in either notation.
    const bool decimal = columns[static_cast<size_t>(Col)].Kind == rckDecimal;
    // The pattern only keeps foreign characters out: "-12,5" and "-12.5" pass in a decimal column
    // and "1e3" does not. An empty text or a lone minus sign passes as well and is judged by
    // EnterCell. The line edit owns the validator.
    line->setValidator(new QRegularExpressionValidator(
        QRegularExpression(decimal ? QStringLiteral("-?[0-9]*([.,][0-9]*)?")
                                   : QStringLiteral("-?[0-9]*")),
        line));
    return line;
  };
  // The editor closes on a refused text too: the cell shows it marked and keeps its own.
  grid->OnCellValidate = [this, Table](int Col, int Row, std::string& Value, bool& Valid) {
    Valid = true;
    EnterCell(Table, Col, Row, Value);
    // Read back through the provider, because EnterCell may have stored a text changed by
    // ValidateRTUCell, or kept the typed one as refused.
    Value = Grid(Table)->CellText(Col, Row);
  };
  // A choice from the list is entered at once, without waiting for the editor to close.
  grid->OnComboChange = [this, Table](int Col, int Row, int, const std::string& Selection) {
    EnterCell(Table, Col, Row, Selection);
  };
  grid->OnClipboardAfterPasteCell = [this, Table](int Col, int Row, const std::string& Value) {
    // A paste can run over rows that the cursor cannot enter, so the second halves are left out
    // here. EnterCell itself turns away the fixed rows and column 0.
    if (IsSecondHalfRow(Table, Row)) return;
    EnterCell(Table, Col, Row, Value);
  };
  grid->OnUpdateColumnSize = [this, Table](int Col, int& Width) {
    const QFontMetrics metrics(Grid(Table)->View()->font());
    Width = std::max(Width, metrics.horizontalAdvance(QStringLiteral("00")) + cGridPadding);
    if (Table == rtDigitalInputs && Col == 2) {
      // A tenth is added to the measured text, in whole pixels: 125 gives 1375 / 10 = 137.
      const int wide = metrics.horizontalAdvance(QStringLiteral("3 - Counter(double)")) * 11 / 10;
      Width = std::max(Width, wide);
    }
  };
  // The top-left cell is the view's corner button.
  if (auto* corner = grid->View()->findChild<QAbstractButton*>()) {
    // Tells eventFilter which grid the double-clicked corner button belongs to.
    corner->setProperty("rtuTable", static_cast<int>(Table));
    corner->installEventFilter(this);
  }
}

// Writes the text unchecked and without a repaint; the checks are made by EnterCell. A fixed row,
// column 0 and a column past the end are ignored.
void TRTUModules::StoreCell(TRTUTable Table, int Col, int GridRow, const std::string& Text) {
  const int r = DataRow(Table, GridRow);
  auto& rows = FData.Rows[static_cast<size_t>(Table)];
  // r is tested first, because the last condition already indexes the rows with it.
  if (r < 0 || Col < 1 || static_cast<size_t>(Col) >= rows[static_cast<size_t>(r)].size()) return;
  rows[static_cast<size_t>(r)][static_cast<size_t>(Col)] = Text;
}

// The way in for typed, chosen and pasted cells. If a cell holds "5" and "500" is refused, FData
// keeps "5" and the mark holds "500" with the reason. Typing "5" again equals the held text, so it
// passes without a check and the mark goes.
void TRTUModules::EnterCell(TRTUTable Table, int Col, int GridRow, const std::string& Text) {
  const int r = DataRow(Table, GridRow);
  const auto& columns = RTUTableInfo(Table).Columns;
  if (r < 0 || Col < 1 || static_cast<size_t>(Col) >= columns.size()) return;
  const auto key = std::make_tuple(static_cast<int>(Table), r, Col);
  const std::string& held =
      FData.Rows[static_cast<size_t>(Table)][static_cast<size_t>(r)][static_cast<size_t>(Col)];
  // What the cell holds is taken as it is, as read from a file or a module.
  const std::string why = Text == held ? std::string() : WhyRTUCellRefused(Table, Col, Text);
  // A change ends the mark of a value read from a file.
  if (Text != held) FAsReadCells.erase(key);
  if (why.empty()) {
    FRefusedCells.erase(key);
    if (Text != held)
      StoreCell(Table, Col, GridRow, ValidateRTUCell(Table, Col, Text, DecimalSeparator));
    // Column 2 decides which rows form double inputs, so the pairs are worked out again after each
    // accepted entry in it.
    if (Table == rtDigitalInputs && Col == 2) UpdateDoubleInputs();
  } else {
    // FData is left alone here, so a save writes the value held before.
    FRefusedCells[key] = {Text, why};
  }
  CellsChanged(Table);
}

// Asked for each cell that is drawn, hence the early return when nothing is refused. The pointer
// goes into FRefusedCells and must not be kept over a change of it.
const TRTURefusedCell* TRTUModules::RefusedCell(TRTUTable Table, int Col, int GridRow) const {
  if (FRefusedCells.empty()) return nullptr;
  const auto found =
      FRefusedCells.find(std::make_tuple(static_cast<int>(Table), DataRow(Table, GridRow), Col));
  return found != FRefusedCells.end() ? &found->second : nullptr;
}

const TRTURefusedCell* TRTUModules::AsReadCell(TRTUTable Table, int Col, int GridRow) const {
  if (FAsReadCells.empty()) return nullptr;
  const int r = DataRow(Table, GridRow);
  const auto found = FAsReadCells.find(std::make_tuple(static_cast<int>(Table), r, Col));
  // DataRow gives -1 outside the data and no key holds a negative row, so once an entry is found
  // the row can be indexed without a further check.
  if (found == FAsReadCells.end() || IsSecondHalfRow(Table, GridRow)) return nullptr;
  // Marked while the cell holds what was read (a module's read replaces it).
  const auto& cells = FData.Rows[static_cast<size_t>(Table)][static_cast<size_t>(r)];
  return cells[static_cast<size_t>(Col)] == found->second.Typed ? &found->second : nullptr;
}

// Has to run after DataChanged, which clears these marks and fills the fields judged here. The
// panel is checked first, then the table cells from column 1 on, and the user is told only if
// something was marked.
void TRTUModules::MarkValuesAsRead() {
  // What a read from a module leaves is no refused value, in a file as in the window.
  FCommonGuard.LoadedAsRead([this](const QWidget* Field, const std::string& Text) {
    for (const auto& [widget, slot] : FCommonSlots) {
      if (widget == Field) return WhyRTUCommonRefusedAsRead(slot, Text);
    }
    // A field without a slot gives an empty reason, which means that it is not marked.
    return std::string();
  });
  FAsReadCells.clear();
  for (int t = 0; t < cRTUTableCount; ++t) {
    const auto table = static_cast<TRTUTable>(t);
    const auto& rows = FData.Rows[static_cast<size_t>(t)];
    for (size_t r = 0; r < rows.size(); ++r) {
      // The second row of a double input takes no entry, so the user could not clear a mark on it.
      if (table == rtDigitalInputs && FData.IsSecondHalf(static_cast<int>(r))) continue;
      for (size_t c = 1; c < rows[r].size(); ++c) {
        std::string why =
            WhyRTUCellRefusedAsRead(table, static_cast<int>(c), rows[r][c], DecimalSeparator);
        if (!why.empty()) {
          // The text is kept with the reason, because AsReadCell compares it with the cell later
          // and lets the mark lapse when they differ.
          FAsReadCells[std::make_tuple(t, static_cast<int>(r), static_cast<int>(c))] = {
              rows[r][c], std::move(why)};
        }
      }
    }
  }
  // Painted before the message box opens, so that the marks are already there behind it.
  for (TQorGrid* grid : FGrids) grid->RepaintAll();
  const std::vector<std::string> lines = AsReadValues();
  if (lines.empty()) return;
  std::string text =
      "The module file holds values that their fields do not take. They are kept as read and "
      "marked until they are changed; a write to the module refuses them:\n";
  for (const std::string& line : lines) text += line + "\n";
  ShowMessageBox(this, text, cRTUModuleFileCaption, mb::MB_OK | mb::MB_ICONWARNING);
}

std::vector<std::string> TRTUModules::AsReadValues() const {
  std::vector<std::string> lines;
  FCommonGuard.ReportAsRead("Common parameters", lines);
  for (const auto& [key, cell] : FAsReadCells) {
    const auto [table, row, col] = key;
    const auto t = static_cast<TRTUTable>(table);
    // The keys hold data rows but AsReadCell takes grid rows, so the fixed rows are added back:
    // data row 0 under two fixed rows is grid row 2.
    if (AsReadCell(t, col, row + RTUTableInfo(t).FixedRows) == nullptr) continue;
    const auto& cells = FData.Rows[static_cast<size_t>(table)][static_cast<size_t>(row)];
    lines.push_back(fmt::format("{}, row {}: {} \"{}\" as read {}", cPageCaptions[table], cells[0],
                                RTUTableInfo(t).Columns[static_cast<size_t>(col)].Caption,
                                cell.Typed, cell.Why));
  }
  return lines;
}

void TRTUModules::ForgetRefusedCells() {
  FRefusedCells.clear();
  for (TQorGrid* grid : FGrids) grid->RepaintAll();
}

// Must follow each change in the number of rows or in the pairs. RefusedValues and AsReadValues
// index FData with the rows of these keys, and a key past the end would read outside the table.
void TRTUModules::DropVanishedRefusedCells() {
  const auto vanished = [this](const auto& Entry) {
    const auto [table, row, col] = Entry.first;
    // The size is tested before the pair, so a row that is gone is not looked up.
    return static_cast<size_t>(row) >= FData.Rows[static_cast<size_t>(table)].size() ||
           (table == rtDigitalInputs && FData.IsSecondHalf(row));
  };
  std::erase_if(FRefusedCells, vanished);
  std::erase_if(FAsReadCells, vanished);
}

std::vector<std::string> TRTUModules::RefusedValues() const {
  std::vector<std::string> lines;
  FCommonGuard.Report("Common parameters", "module file", lines);
  for (const auto& [key, cell] : FRefusedCells) {
    const auto [table, row, col] = key;
    const auto& cells = FData.Rows[static_cast<size_t>(table)][static_cast<size_t>(row)];
    const std::string& caption =
        RTUTableInfo(static_cast<TRTUTable>(table)).Columns[static_cast<size_t>(col)].Caption;
    const std::string& held = cells[static_cast<size_t>(col)];
    // The first cell of a row serves as its label. A line names the page, row, caption, typed
    // text, reason and the value that stays; an empty held text is written as "no" with the
    // caption, because nothing after "keeps" would look cut off.
    lines.push_back(fmt::format("{}, row {}: {} \"{}\" {}; the module file keeps {}",
                                cPageCaptions[table], cells[0], caption, cell.Typed, cell.Why,
                                held.empty() ? "no " + caption : held));
  }
  return lines;
}

// False tells the caller to stop: Select and SaveAsClick return before anything is saved, and
// closeEvent leaves the window open.
bool TRTUModules::ConfirmRefusedValues() {
  return ConfirmRefusedFields(this, RefusedValues());
}

void TRTUModules::CellsChanged(TRTUTable Table) {
  Grid(Table)->RepaintAll();
  Grid(Table)->AutoSizeColumns(cGridPadding);
}

void TRTUModules::RefreshGrids() {
  // The row counts may have shrunk, so marks of rows that are gone are dropped before the grids
  // are drawn again.
  DropVanishedRefusedCells();
  for (int t = 0; t < cRTUTableCount; ++t) {
    const auto table = static_cast<TRTUTable>(t);
    TQorGrid* grid = Grid(table);
    const int fixed = RTUTableInfo(table).FixedRows;
    // The grid counts its fixed rows too: 16 data rows under two fixed ones make 18.
    grid->SetRowCount(fixed + static_cast<int>(FData.Rows[static_cast<size_t>(t)].size()));
    grid->RepaintAll();
    if (fixed == 2) {
      // The hint row, a little lower than the caption.
      grid->View()->setRowHeight(grid->ModelRow(1), std::max(8, grid->DefaultRowHeight() - 4));
    }
  }
}

void TRTUModules::AutoSizeGrids() {
  for (TQorGrid* grid : FGrids) grid->AutoSizeColumns(cGridPadding);
}

void TRTUModules::EndGridEdits() {
  for (TQorGrid* grid : FGrids) grid->FinishEditing();
}

void TRTUModules::SetMessage(const std::string& Text) {
  MessagePanel->setText(AnsiToQString(Text));
  // Only the exact text "OK" sets the bar back to zero; with other messages it stays where it is.
  if (Text == "OK") RTUProgressBar->setValue(0);
}

std::string TRTUModules::Message() const {
  return QStringToAnsi(MessagePanel->text());
}

// ---------------------------------------------------------------------------------------------
// Module kinds

void TRTUModules::Select(TRTUModuleKind Kind) {
  // Edits of the kind shown so far would be lost to the reload; No keeps them, and the kind.
  if (isVisible()) {
    // The open editor is ended before the question, so that a text refused just now is listed in
    // it too.
    EndGridEdits();
    if (!ConfirmRefusedValues()) return;
    // Has to come before Selected changes: the file name follows from it, and the old module would
    // otherwise go into the file of the new kind.
    SaveWorkingFile();
  }
  FData.Selected = Kind;
  ConfigureModule();
  LoadWorkingFile();
}

void TRTUModules::SelectDIModule() {
  Select(rmkDI);
}
void TRTUModules::SelectAIModule() {
  Select(rmkAI);
}
void TRTUModules::SelectDOModule() {
  Select(rmkDO);
}
void TRTUModules::SelectCombiModule() {
  Select(rmkCombi);
}

// The data is configured first, because the layout takes its row counts from FData.Rows.
void TRTUModules::ConfigureModule() {
  FData.Configure();
  ApplyLayout();
  ConfigureTransfer();
}

void TRTUModules::ApplyLayout() {
  const TRTUModuleKind kind = FData.Selected;
  const char* caption = "RTU modules: DI module";
  // In the order of TRTUTable: digital inputs, formulas, controls, analog inputs. The values set
  // here serve the DI kind and any kind that the switch does not name.
  std::array<bool, cRTUTableCount> pages{true, true, false, false};
  switch (kind) {
    case rmkAI:
      caption = "RTU modules: AI module";
      pages = {false, false, false, true};
      break;
    case rmkDO:
      caption = "RTU modules: DO module";
      pages = {false, false, true, false};
      break;
    case rmkCombi:
      caption = "RTU modules: Combi module";
      pages = {true, true, true, true};
      break;
    default:
      break;
  }
  setWindowTitle(QString::fromLatin1(caption));
  for (int t = 0; t < cRTUTableCount; ++t)
    PageControl->setTabVisible(t, pages[static_cast<size_t>(t)]);
  // When the current page is not among the visible ones, the first visible page takes its place;
  // for a DO module that is index 2, the controls.
  if (!PageControl->isTabVisible(PageControl->currentIndex())) {
    for (int t = 0; t < cRTUTableCount; ++t) {
      if (pages[static_cast<size_t>(t)]) {
        PageControl->setCurrentIndex(t);
        break;
      }
    }
  }
  RefreshGrids();
}

// ---------------------------------------------------------------------------------------------
// Files

std::string TRTUModules::WorkingFileToLoad() const {
  const std::string name(RTUWorkingFileName(FData.Selected));
  // The start folder goes before the data folder. Folder and name are joined as they are, so both
  // folders must end with a separator.
  if (FileExists(FHost.StartFolder + name)) return FHost.StartFolder + name;
  if (!FHost.DataFolder.empty() && FileExists(FHost.DataFolder + name))
    return FHost.DataFolder + name;
  // Empty means that neither folder has the file: LoadWorkingFile then takes the defaults and
  // WorkingFileToSave a new file in the start folder.
  return {};
}

std::string TRTUModules::WorkingFileToSave() const {
  // Saves to the place a load would read from. Writing elsewhere could leave two files, of which
  // the next load might take the older.
  const std::string found = WorkingFileToLoad();
  return found.empty() ? FHost.StartFolder + std::string(RTUWorkingFileName(FData.Selected))
                       : found;
}

void TRTUModules::LoadWorkingFile() {
  const std::string file = WorkingFileToLoad();
  // The note belongs to the load before this one and must not block saving after a good load.
  FRefusedWorkingFile.clear();
  if (file.empty()) {
    LoadDefaults();
  } else if (!LoadCSVFile(file)) {
    FRefusedWorkingFile = file;
  }
  // Widths and pairs are brought up to date whichever way was taken, defaults included.
  AutoSizeGrids();
  UpdateDoubleInputs();
}

void TRTUModules::SaveWorkingFile() {
  // The window does not show a file it refused: writing it back would replace the user's file
  // with the module shown before.
  const std::string file = WorkingFileToSave();
  if (!FRefusedWorkingFile.empty() && file == FRefusedWorkingFile) return;
  SaveCSVFile(file);
}

void TRTUModules::LoadDefaults() {
  std::vector<std::string> lines;
  // The defaults are lines in the module file's own format, so they go through the same reader.
  // They are not checked for values to be marked as read.
  LoadResourceLines(RTUDefaultResourceName(FData.Selected), cRTUResourceType, lines);
  ReadCSVLines(lines);
}

// The window may be hidden (the launcher loads the working file before it shows it) and the
// application's handler may only log: a box says it wherever the load came from.
void TRTUModules::TellFileError(std::string_view What, const std::string& FileName,
                                const std::string& Reason) {
  const std::string reason = DisplayableReason(Reason);
  ShowMessageBox(this,
                 fmt::format("{}\r\n{}{}\r\nThe window keeps the module it showed.", What, FileName,
                             reason.empty() ? "" : "\r\n" + reason),
                 cRTUModuleFileCaption, mb::MB_OK | mb::MB_ICONWARNING);
}

// True only when the file was read and shown. An exception is reported in a box; a plain false
// from the reader brings no message here. In both cases the controls are not refilled.
bool TRTUModules::LoadCSVFile(const std::string& FileName) {
  bool read = false;
  try {
    read = LoadRTUModuleFile(FileName, FData, DecimalSeparator);
  } catch (const std::exception& e) {
    TellFileError("File not read.", FileName, e.what());
    return false;
  }
  if (!read) return false;
  DataChanged();
  // After DataChanged, which would clear the marks again if it came second.
  MarkValuesAsRead();
  return true;
}

// Writes FData and not the texts in the controls, so refused texts stay out of the file. A failure
// is told here, and callers need only the result.
bool TRTUModules::SaveCSVFile(const std::string& FileName) {
  try {
    SaveRTUModuleFile(FileName, FData);
    return true;
  } catch (const std::exception& e) {
    const std::string reason = DisplayableReason(e.what());
    ShowMessageBox(this, fmt::format("File not written.\r\n{}\r\n{}", FileName, reason),
                   cRTUModuleFileCaption, mb::MB_OK | mb::MB_ICONERROR);
  }
  return false;
}

void TRTUModules::ReadCSVLines(const std::vector<std::string>& Lines) {
  try {
    if (ReadRTUModuleLines(Lines, FData, DecimalSeparator)) DataChanged();
  } catch (const std::exception& e) {
    HandleException(e.what());
  }
}

std::vector<std::string> TRTUModules::BuildCSVLines() const {
  return BuildRTUModuleLines(FData);
}

// The common parameters go first: CommonToControls calls FData.CommonChanged, on which the number
// of outputs depends, and the row counts are taken after that.
void TRTUModules::DataChanged() {
  FAsReadCells.clear();
  ForgetRefusedCells();
  CommonToControls();
  RefreshGrids();
  UpdateAnalogColumns();
}

void TRTUModules::NewClick() {
  // Replaces only what the window holds; the working file stays as it is until the next save.
  LoadDefaults();
  AutoSizeGrids();
  UpdateDoubleInputs();
}

void TRTUModules::OpenClick() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("csv (*.csv)"), QStringLiteral("any (*)")});
  if (!ExecDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
  LoadCSVFile(dialog.selectedFiles().front().toStdString());
  AutoSizeGrids();
  UpdateDoubleInputs();
}

void TRTUModules::SaveAsClick() {
  if (!ConfirmRefusedValues()) return;
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("csv (*.csv)"));
  // A name typed without an ending gets one: "unit" becomes "unit.csv".
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (!ExecDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
  const std::string file = dialog.selectedFiles().front().toStdString();
  if (SaveCSVFile(file)) {
    ShowMessageBox(this, fmt::format(cFileWrittenFmt, "RTU module file", file), cFileWrittenCaption,
                   mb::MB_OK | mb::MB_ICONINFORMATION);
  }
}

// ---------------------------------------------------------------------------------------------
// Panel and grids

void TRTUModules::CommonToControls() {
  // Each text set below fires a change signal. Without the flag, the first one would run
  // CommonFromControls, which would copy the old texts of the fields not yet filled over the
  // values just loaded.
  FFillingCommon = true;
  // Clears the flag on each way out, an exception included; if it stayed set, typed values would
  // no longer reach FData.
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FFillingCommon};
  const auto& c = FData.Common;
  ComboBox1->setCurrentText(AnsiToQString(c[rcsCommSpeed]));
  Edit1->setText(AnsiToQString(c[rcsContrAddr]));
  Edit2->setText(AnsiToQString(c[rcsAsduAddr]));
  Edit3->setText(AnsiToQString(c[rcsObjBaseAddr]));
  Edit4->setText(AnsiToQString(c[rcsAsduLen]));
  Edit5->setText(AnsiToQString(c[rcsObjLen]));
  ComboBox3->setCurrentText(AnsiToQString(c[rcsRtsDcd]));
  ComboBox5->setCurrentText(AnsiToQString(c[rcsPerReqMode]));
  ComboBox4->setCurrentText(AnsiToQString(c[rcsGpsEnabled]));
  Edit6->setText(AnsiToQString(c[rcsRefVoltCorr]));
  Label7->setText(AnsiToQString(c[rcsVerNo]));
  ComboBox2->setCurrentText(AnsiToQString(c[rcsParityStopb]));
  CheckBox2->setChecked(FData.CommonBool(rcsGpsShortTime));
  CheckBox1->setChecked(FData.CommonBool(rcsGpsDisabProtSync));
  // Only after the last field is filled, so that the guard takes the new texts as the loaded ones.
  FCommonGuard.Loaded();

  // The number of outputs follows the version.
  FData.CommonChanged();
  // Both must be DO: the kind chosen in the window and the kind the data says it is. Layout and
  // transfer are then set up again, since the number of rows may have changed.
  if (FData.Selected == rmkDO && FData.Kind == rmkDO) {
    ApplyLayout();
    ConfigureTransfer();
  }

  // Any number but 5 and 6 counts as older, 7 as well as 4, and shows all the fields.
  const int major = FData.MajorVersion;
  const bool older = major != 5 && major != 6;
  for (QWidget* w :
       std::initializer_list<QWidget*>{LabelHandshake, ComboBox3, LabelGps, ComboBox4, CheckBox2,
                                       LabelContrAddr, Edit1, LabelAsduAddr, Edit2}) {
    w->setVisible(older);
  }
  if (older) {
    LabelObjBaseAddr->move(FObjBaseLabelLeft, LabelObjBaseAddr->y());
    Edit3->move(FObjBaseEditLeft, Edit3->y());
    CheckBox1->move(FDisableSyncPos);
    CheckBox1->setVisible(true);
  } else {
    // The base address takes the place of the controller address, which was just hidden, so that
    // no gap is left; the time-sync box does the same with the ASDU address.
    LabelObjBaseAddr->move(LabelContrAddr->x(), LabelObjBaseAddr->y());
    Edit3->move(Edit1->x(), Edit3->y());
    CheckBox1->move(LabelAsduAddr->pos());
    // With major version 5 or 6 a pure AI or DO module has no time-sync box, while DI and Combi
    // modules keep it.
    const bool noSync = (FData.Selected == rmkAI && FData.Kind == rmkAI) ||
                        (FData.Selected == rmkDO && FData.Kind == rmkDO);
    CheckBox1->setVisible(!noSync);
  }
}

// Runs on a change of any field and copies them all, so it need not know which one changed.
void TRTUModules::CommonFromControls() {
  if (FFillingCommon) return;
  auto& c = FData.Common;
  // A refused field keeps what was loaded.
  const auto text = [this](const QWidget* Field) { return FCommonGuard.Text(Field); };
  c[rcsCommSpeed] = text(ComboBox1);
  c[rcsContrAddr] = text(Edit1);
  c[rcsAsduAddr] = text(Edit2);
  c[rcsObjBaseAddr] = text(Edit3);
  c[rcsAsduLen] = text(Edit4);
  c[rcsObjLen] = text(Edit5);
  c[rcsRtsDcd] = text(ComboBox3);
  c[rcsPerReqMode] = text(ComboBox5);
  c[rcsGpsEnabled] = text(ComboBox4);
  c[rcsRefVoltCorr] = text(Edit6);
  // The version is not typed: the label hands back what CommonToControls put there.
  c[rcsVerNo] = QStringToAnsi(Label7->text());
  c[rcsParityStopb] = text(ComboBox2);
  // Flags are kept as text like the other slots: "-1" for checked and "0" for not.
  c[rcsGpsShortTime] = CheckBox2->isChecked() ? "-1" : "0";
  c[rcsGpsDisabProtSync] = CheckBox1->isChecked() ? "-1" : "0";
}

void TRTUModules::UpdateDoubleInputs() {
  FData.UpdateDoubleInputs();
  // After the pairs are known: a row that has just become a second half loses its marks, because
  // it can no longer be edited.
  DropVanishedRefusedCells();
  Grid(rtDigitalInputs)->RepaintAll();
}

void TRTUModules::UpdateAnalogColumns() {
  TQorGrid* grid = Grid(rtAnalogInputs);
  const int major = FData.MajorVersion;
  const bool newer = major == 5 || major == 6;
  for (int col = 2; col < grid->ColCount(); ++col) {
    // Each column from 2 on is set both ways, so columns hidden for version 5 or 6 come back for
    // an older module. The view does not count the fixed column: grid column 7, the first one
    // hidden, is its column 6.
    grid->View()->setColumnHidden(col - grid->FixedCols(), newer && col > 6);
  }
}

const std::string& TRTUModules::GetParamCell(TRTUTable Table, int Row, int Column) const {
  return FData.GetParamCell(Table, Row, Column);
}

// ---------------------------------------------------------------------------------------------
// Events

void TRTUModules::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. FormShow must not run then, because it clears the write sequence.
  if (!Event->spontaneous()) FormShow();
}

void TRTUModules::FormShow() {
  PanelContrNr->hide();
  ClearWriteSequence();
}

void TRTUModules::closeEvent(QCloseEvent* Event) {
  // Before the question, so that a text still in an open editor is checked too.
  EndGridEdits();
  // No: the window stays open with what was typed.
  if (!ConfirmRefusedValues()) {
    Event->ignore();
    return;
  }
  FormClose();
  QMainWindow::closeEvent(Event);
}

void TRTUModules::FormClose() {
  EndGridEdits();
  // A running transfer is ended before the data is saved and the window goes.
  Interrupt();
  SaveWorkingFile();
}

bool TRTUModules::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonDblClick) {
    // Only the corner buttons carry this property. A double click on one fits the columns of its
    // grid and goes no further; other events are passed on.
    const QVariant table = Watched->property("rtuTable");
    if (table.isValid()) {
      Grid(static_cast<TRTUTable>(table.toInt()))->AutoSizeColumns(cGridPadding);
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TRTUModules::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  FormResize();
}

void TRTUModules::FormResize() {
  // The bar has no layout of its own, so it is fitted to its panel again after each resize.
  RTUProgressBar->setGeometry(0, 0, ProgressPanel->width(), ProgressPanel->height());
}

}  // namespace qor
