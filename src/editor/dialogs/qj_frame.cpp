/*
 * Builds two frames of on-board I/O tables and ties each table's grid to a binder that fills it.
 * Both frames hand their grids to a TOnBoardGrids, where a grid's position is its Tag, its
 * binder's index and the index used for joining groups. Bind must run before anything else there,
 * since the other calls go through the binders or grids it stores. A later Fill loads the tables
 * from the setup data and then sizes the grids or boxes by their new row counts. On destruction
 * the frames unhook the grid events first, because the binders go before the grids do.
 */
#include "editor/dialogs/qj_frame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/grids/grid.h"
#include "editor/grids/table_binders.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// Used for each grid made here; the height calculations read it back through DefaultRowHeight().
constexpr int kRowHeight = 21;

QRadioButton* Radio(QWidget* Parent, const char* Name, const char* Caption) {
  auto* radio = new QRadioButton(QString::fromLatin1(Caption), Parent);
  radio->setObjectName(QString::fromLatin1(Name));
  return radio;
}

// A grid in its own group box, added to Layout.
TQorGrid* BoxedGrid(QWidget* Parent, QVBoxLayout* Layout, QGroupBox*& Box, const char* BoxName,
                    const char* Caption, const char* GridName) {
  // Box is an output: the caller gets the group box back to hide or resize it later. The grid is a
  // child of the box, so hiding the box hides the grid too.
  Box = new QGroupBox(QString::fromLatin1(Caption), Parent);
  Box->setObjectName(QString::fromLatin1(BoxName));
  auto* inner = new QVBoxLayout(Box);
  auto* grid = new TQorGrid(Box);
  grid->setObjectName(QString::fromLatin1(GridName));
  grid->SetFixedCols(0);
  grid->SetDefaultRowHeight(kRowHeight);
  inner->addWidget(grid);
  Layout->addWidget(Box);
  return grid;
}

// Enter after an edit goes down the column, then to the top of the next one.
void AdvanceDownwards(TQorGrid& Grid) {
  // The handler is stored in the very grid it refers to, so the reference stays valid as long as
  // the handler can be called.
  Grid.OnAutoAdvance = [&Grid](int OldRow, int OldCol, int& NewRow, int& NewCol, bool& Allow) {
    // Steps are counted in shown rows and converted back, so that hidden rows are passed over.
    // With 10 shown rows, shown row 8 leads to 9, while 9 gives 10 and falls through to the next
    // column.
    const int next = Grid.DisplRowIndex(OldRow) + 1;
    if (next < Grid.ShownRowCount()) {
      NewRow = Grid.RealRowIndex(next);
      NewCol = OldCol;
    } else if (OldCol + 1 < Grid.ColCount()) {
      // Shown row FixedRows() is the first one below the header, the top of the next column.
      NewRow = Grid.RealRowIndex(Grid.FixedRows());
      NewCol = OldCol + 1;
    } else {
      // Last row of the last column: the cursor stays where it is.
      Allow = false;
    }
  };
}

// Tall enough for every row of the grid, so the page scrolls rather than the grid.
void FitGridHeight(TQorGrid& Grid) {
  // Two rows more than the grid has, as room beyond the rows themselves: 10 rows of 21 pixels ask
  // for 12 * 21 = 252.
  Grid.setMinimumHeight((Grid.RowCount() + 2) * Grid.DefaultRowHeight());
}

const char* const kGridHint = "Right click to access extended controls";

}  // namespace

// Sets the Tag before creating the binder, so that the binder finds its table number on the grid
// from the start. The binders are owned here, the grids by their parent widgets.
template <class TBinder, size_t N>
void TOnBoardGrids<TBinder, N>::Bind(const std::array<TQorGrid*, N>& Grids) {
  FGrids = Grids;
  for (size_t i = 0; i < N; ++i) {
    FGrids[i]->SetTag(static_cast<int>(i));
    FBinders[i] = TDataToGridMain::Create<TBinder>(FGrids[i]);
  }
}

// Both indices are positions in the array given to Bind. Binder() looks them up with at(), so an
// index outside the array throws instead of reading past it.
template <class TBinder, size_t N>
void TOnBoardGrids<TBinder, N>::JoinGroup(int Lead, int Member) {
  Binder(Lead)->JoinGroup(*Binder(Member));
}

// The advance handler is set again after each binder's Fill, so it is the one in force whatever
// that Fill did to the grid.
template <class TBinder, size_t N>
void TOnBoardGrids<TBinder, N>::Fill(TKXSetupData& Config) {
  for (size_t i = 0; i < N; ++i) {
    FBinders[i]->Fill(Config);
    AdvanceDownwards(*FGrids[i]);
  }
}

template <class TBinder, size_t N>
void TOnBoardGrids<TBinder, N>::ClearRowObjects() {
  for (auto& binder : FBinders) binder->ClearRowObjects();
}

// Needed before the binders are destroyed while their grids still live; both frame destructors
// call it for that reason.
template <class TBinder, size_t N>
void TOnBoardGrids<TBinder, N>::UnhookGridEvents() {
  for (auto& binder : FBinders) binder->UnhookGridEvents();
}

// Goes to the grids rather than the binders, since the open cell editor belongs to the grid.
template <class TBinder, size_t N>
void TOnBoardGrids<TBinder, N>::FinishEditing() {
  for (TQorGrid* grid : FGrids) grid->FinishEditing();
}

template <class TBinder, size_t N>
void TOnBoardGrids<TBinder, N>::SetCommonSettings(TDataToGridCommonSettings* Settings) {
  for (auto& binder : FBinders) binder->SetSharedSettings(Settings);
}

// The member templates are defined in this source file, so other files can link only to the
// versions instantiated here. A frame with another binder type or count needs its own line.
template class TOnBoardGrids<TDataToGridQJObjects, TFrame_QJio::kBinderCount>;
template class TOnBoardGrids<TDataToGridKXPIO, TFrame_KXPio::kBinderCount>;

// ---------------------------------------------------------------------------------------------
// QJ frame

TFrame_QJio::TFrame_QJio(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Frame_QJio1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControlQJIO = new QTabWidget(this);
  PageControlQJIO->setObjectName(QStringLiteral("PageControlQJIO"));
  PageControlQJIO->setDocumentMode(true);
  layout->addWidget(PageControlQJIO);

  // Each page scrolls its group boxes.
  auto page = [this](const char* Name, const char* Caption, const char* ScrollName) {
    // Nests a page as sheet, scroll area and content widget, and returns the content, because the
    // group boxes must go inside the scrolled part. The sheet carries the name by which
    // ShowLinePages finds the page.
    auto* sheet = new QWidget(PageControlQJIO);
    sheet->setObjectName(QString::fromLatin1(Name));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(sheet);
    scroll->setObjectName(QString::fromLatin1(ScrollName));
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    // Not a leak: a layout constructed with a widget installs itself there and is owned by it.
    // layoutOf fetches it again.
    new QVBoxLayout(content);
    scroll->setWidget(content);
    sheetLayout->addWidget(scroll);
    PageControlQJIO->addTab(sheet, QString::fromLatin1(Caption));
    return content;
  };
  // The cast holds only for widgets returned by page(), which always get a QVBoxLayout.
  auto layoutOf = [](QWidget* Content) { return static_cast<QVBoxLayout*>(Content->layout()); };
  // One group box per panel with its first choice checked, as a new frame shows them.
  auto panel = [&layoutOf](QWidget* Sheet, const char* Name, const char* Caption,
                           QRadioButton*& First, const char* FirstName, const char* FirstCaption,
                           QRadioButton*& Second, const char* SecondName,
                           const char* SecondCaption) {
    auto* box = new QGroupBox(QString::fromLatin1(Caption), Sheet);
    box->setObjectName(QString::fromLatin1(Name));
    auto* row = new QHBoxLayout(box);
    First = Radio(box, FirstName, FirstCaption);
    Second = Radio(box, SecondName, SecondCaption);
    First->setChecked(true);
    row->addWidget(First);
    row->addWidget(Second);
    row->addStretch();
    layoutOf(Sheet)->addWidget(box);
  };
  // Takes the group boxes nobody needs again; only GroupBox3 and GroupBox4 are kept, as their
  // visibility is set.
  QGroupBox* box = nullptr;
  QWidget* main = page("TabSheetExMM", "Main Module", "ScrollBoxMainModule");
  panel(main, "GroupBoxLedPanel1", "LED Panel", RadioButtonDIIndicator1, "RadioButtonDIIndicator1",
        "DI Indicator Panel", RadioButtonAnnounciator1, "RadioButtonAnnounciator1",
        "Announciator Panel");
  AdvStringGridMMX1 =
      BoxedGrid(main, layoutOf(main), box, "GroupBoxMMX1", "Socket X1", "AdvStringGridMMX1");
  AdvStringGridMMX2 =
      BoxedGrid(main, layoutOf(main), box, "GroupBoxMMX2", "Socket X2", "AdvStringGridMMX2");
  AdvStringGridMMY1 =
      BoxedGrid(main, layoutOf(main), box, "GroupBoxMMY1", "Socket Y1", "AdvStringGridMMY1");
  AdvStringGridMMY2 =
      BoxedGrid(main, layoutOf(main), box, "GroupBoxMMY2", "Socket Y2", "AdvStringGridMMY2");
  AdvStringGrid1 =
      BoxedGrid(main, layoutOf(main), GroupBox4, "GroupBox4", "Kvit", "AdvStringGrid1");
  GroupBox4->setVisible(false);

  QWidget* buttons = page("TabSheetExMMB", "Main Module's Buttons", "ScrollBoxMainModulesButtons");
  panel(buttons, "GroupBox2", "a", MMBAcknowledge, "MMBAcknowledge", "Acknowledge", MMBInput,
        "MMBInput", "Input");
  AdvStringGridMMX1B =
      BoxedGrid(buttons, layoutOf(buttons), GroupBox3, "GroupBox3", "b", "AdvStringGridMMX1B");
  // Hidden and disabled to match "Acknowledge", which panel() has just checked; the same state
  // MMBAcknowledgeClick would produce.
  GroupBox3->setVisible(false);
  AdvStringGridMMX1B->setEnabled(false);

  QWidget* em1 = page("TabSheetExM1", "Expansion Module 1", "ScrollBoxEM1");
  panel(em1, "GroupBoxLedPanel2", "LED Panel", RadioButtonDIIndicator2, "RadioButtonDIIndicator2",
        "DI Indicator Panel", RadioButtonAnnounciator2, "RadioButtonAnnounciator2",
        "Announciator Panel");
  AdvStringGridEM1X1 =
      BoxedGrid(em1, layoutOf(em1), box, "GroupBoxEM1X1", "Socket X1", "AdvStringGridEM1X1");
  AdvStringGridEM1X2 =
      BoxedGrid(em1, layoutOf(em1), box, "GroupBoxEM1X2", "Socket X2", "AdvStringGridEM1X2");

  QWidget* em2 = page("TabSheetExM2", "Expansion Module 2", "ScrollBoxEM2");
  panel(em2, "GroupBoxLedPanel3", "LED Panel", RadioButtonDIIndicator3, "RadioButtonDIIndicator3",
        "DI Indicator Panel", RadioButtonAnnounciator3, "RadioButtonAnnounciator3",
        "Announciator Panel");
  AdvStringGridEM2X1 =
      BoxedGrid(em2, layoutOf(em2), box, "GroupBoxEM2X1", "Socket X1", "AdvStringGridEM2X1");
  AdvStringGridEM2X2 =
      BoxedGrid(em2, layoutOf(em2), box, "GroupBoxEM2X2", "Socket X2", "AdvStringGridEM2X2");
  // The stretch has to come after the last box of each page, so that spare height gathers at the
  // bottom.
  for (QWidget* sheet : {main, buttons, em1, em2}) layoutOf(sheet)->addStretch();

  FPanelRadioButtons = {
      RadioButtonDIIndicator1,  RadioButtonDIIndicator2,  RadioButtonDIIndicator3,  MMBAcknowledge,
      RadioButtonAnnounciator1, RadioButtonAnnounciator2, RadioButtonAnnounciator3, MMBInput};
  for (QRadioButton* radio : FPanelRadioButtons) {
    const bool acknowledge = radio == MMBAcknowledge || radio == MMBInput;
    // clicked comes from the user's click, not from setChecked(). Code that sets the "Acknowledge"
    // or "Input" radio itself must therefore call MMBAcknowledgeClick to bring the grid in line.
    connect(radio, &QRadioButton::clicked, this, [this, acknowledge] {
      if (acknowledge) {
        MMBAcknowledgeClick();
        if (OnAcknowledgeClick) OnAcknowledgeClick();
      } else if (OnPanelRadioClick) {
        OnPanelRadioClick();
      }
    });
  }

  // This order fixes the Tags and so the table each grid shows; it is not the order on the pages.
  // The X1 grids of the three modules are 0, 1 and 2, their X2 grids 3, 4 and 5, then Y1 is 6, Y2
  // is 7 and the buttons' grid 8. The joins below rely on these numbers, and grid 8 joins no
  // group.
  FGrids.Bind({AdvStringGridMMX1, AdvStringGridEM1X1, AdvStringGridEM2X1, AdvStringGridMMX2,
               AdvStringGridEM1X2, AdvStringGridEM2X2, AdvStringGridMMY1, AdvStringGridMMY2,
               AdvStringGridMMX1B});
  for (TQorGrid* grid : FGrids.Grids()) grid->setToolTip(QString::fromLatin1(kGridHint));
  // A change of an upward address repaints the tables of the same module.
  for (int i : {3, 6, 7}) FGrids.JoinGroup(0, i);
  FGrids.JoinGroup(1, 4);
  FGrids.JoinGroup(2, 5);
  PageControlQJIO->setCurrentIndex(0);
}

// Members are destroyed after this body but before the QWidget base deletes its children, so for a
// moment the grids exist without their binders. Unhooking here keeps a grid event from reaching a
// dead binder.
TFrame_QJio::~TFrame_QJio() {
  // The grids die with the frame's children; the binders must not hook them again.
  UnhookGridEvents();
}

// Looks the pages up by object name and hides only their tabs, so their grids and contents stay in
// place. The main module's page is not in the list and remains visible.
void TFrame_QJio::ShowLinePages(bool Line) {
  for (const char* name : {"TabSheetExMMB", "TabSheetExM1", "TabSheetExM2"}) {
    if (auto* sheet = PageControlQJIO->findChild<QWidget*>(QString::fromLatin1(name))) {
      PageControlQJIO->setTabVisible(PageControlQJIO->indexOf(sheet), Line);
    }
  }
}

// The box follows the grid's enabled state, so the grid has to be switched first.
void TFrame_QJio::MMBAcknowledgeClick() {
  AdvStringGridMMX1B->setEnabled(MMBInput->isChecked());
  GroupBox3->setVisible(AdvStringGridMMX1B->isEnabled());
}

void TFrame_QJio::Fill(TKXSetupData& Config) {
  FGrids.Fill(Config);
  // Only after the fill do the row counts match the new tables.
  for (TQorGrid* grid : FGrids.Grids()) FitGridHeight(*grid);
}

// ---------------------------------------------------------------------------------------------
// KXP frame

TFrame_KXPio::TFrame_KXPio(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Frame_KXPio1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignTop);
  AdvStringGrid_KXPIO_DI = BoxedGrid(this, layout, GroupBox_KXPIO_DI, "GroupBox_KXPIO_DI", "DI",
                                     "AdvStringGrid_KXPIO_DI");
  AdvStringGrid_KXPIO_DO = BoxedGrid(this, layout, GroupBox_KXPIO_DO, "GroupBox_KXPIO_DO", "DO",
                                     "AdvStringGrid_KXPIO_DO");
  AdvStringGrid_KXPIO_XX = BoxedGrid(this, layout, GroupBox_KXPIO_XX, "GroupBox_KXPIO_XX", "XX",
                                     "AdvStringGrid_KXPIO_XX");
  layout->addStretch();
  // Same order as the grids in Bind: Fill sizes box i by the rows of grid i.
  FBoxes = {GroupBox_KXPIO_DI, GroupBox_KXPIO_DO, GroupBox_KXPIO_XX};
  FGrids.Bind({AdvStringGrid_KXPIO_DI, AdvStringGrid_KXPIO_DO, AdvStringGrid_KXPIO_XX});
  FGrids.JoinGroup(0, 1);
  FGrids.JoinGroup(0, 2);
}

// Same order of destruction as in the QJ frame: binders first, grids later.
TFrame_KXPio::~TFrame_KXPio() {
  UnhookGridEvents();
}

void TFrame_KXPio::SetAutoSize(bool On) {
  FAutoSize = On;
  if (On) {
    // The layout leaves hidden boxes out of its size hint, so the frame shrinks when "DO" or "XX"
    // is hidden.
    setMinimumHeight(layout()->sizeHint().height());
    adjustSize();
  }
}

void TFrame_KXPio::Fill(TKXSetupData& Config) {
  SetAutoSize(false);
  // The frame fits itself again however the fill ends.
  struct TAutoSizeAgain {
    TFrame_KXPio& Frame;
    // Runs on leaving Fill, also by an exception, and after the box heights below are set, so the
    // frame is fitted once to its final contents.
    ~TAutoSizeAgain() { Frame.SetAutoSize(true); }
  } again{*this};
  FGrids.Fill(Config);
  TKXPioData& io = Config.GetIoModule();
  // Set before the frame is fitted again, as hidden boxes take no space. "XX" depends on the count
  // of AI objects; "DI" stays shown even when empty.
  GroupBox_KXPIO_DO->setVisible(io.GetDOCount() > 0);
  GroupBox_KXPIO_XX->setVisible(io.GetAICount() > 0);
  for (size_t i = 0; i < FBoxes.size(); ++i) {
    const TQorGrid& grid = *FGrids.Grid(static_cast<int>(i));
    // Two extra rows and 3 pixels leave room for the box around the grid: 10 rows of 21 give 12 *
    // 21 + 3 = 255.
    FBoxes[i]->setFixedHeight((grid.RowCount() + 2) * grid.DefaultRowHeight() + 3);
  }
}

}  // namespace qor
