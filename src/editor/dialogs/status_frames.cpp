/*
 * Builds the status views of a device: name/value tables whose cells are small pieces of markup, a
 * frame that stacks boxes of such tables in columns, and a second frame of plain labels for the
 * IEC link. The setters keep pointers to setup, settings, link and device data, the Fill methods
 * turn that data into "Name=Value" lines, and a table that got new lines fits its own height and
 * reports it, so that the boxes are placed again. Visibility has to be worked out before the
 * filling, because several Fill methods pass over a hidden box. The table draws markup, so literal
 * text must be escaped before it goes in.
 */
#include "editor/dialogs/status_frames.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "comm/iec_com.h"
#include "editor/grids/grid.h"
#include "editor/helpers/qt_services.h"
#include "formats/bin_format.h"
#include "formats/loader_saver.h"
#include "foundation/device_info.h"
#include "foundation/order_code_help.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Indexes of TLinuxDeviceInfo::Keys.
constexpr int kInfoHostname = 2;
constexpr int kInfoVersion = 3;
constexpr int kInfoProductName = 4;
constexpr int kInfoOrderCode = 5;
constexpr int kInfoCpuBoard = 6;
constexpr int kInfoMac = 7;
constexpr int kInfoProductId = 10;
constexpr int kInfoTime = 17;
constexpr int kInfoUptime = 18;
constexpr int kInfoBootCount = 20;
constexpr int kInfoAppStartCount = 21;
constexpr int kInfoAppStartTime = 22;

// Parameter groups of the product that decide the boxes.
constexpr int kGroupGeneral = 0;
constexpr int kGroupIecSetup = 18;
constexpr int kGroupSsh = 19;

// The extra height is added to a table's height to get that of its box: a table 100 pixels high
// makes a box of 125. The error box holds no table and keeps its own fixed height.
constexpr int kBoxExtraHeight = 25;
constexpr int kMaxBoxWidth = 450;
constexpr int kErrorBoxHeight = 160;

// This is markup itself, so it is appended after the value has been escaped; escaping the joined
// text would show the tags literally.
const char* const kUnknownCodeMark = "<FONT color=\"clRed\"><b> (?)</b></FONT>";

// The colour names the markup uses, as the text document knows them.
QString ToDocumentMarkup(const QString& Markup) {
  QString html = Markup;
  // The quotation marks are part of the search, so only an attribute value matches. The same word
  // in a device's text stays as it is, because HtmlEscape has already turned its quotation marks
  // into entities.
  html.replace(QLatin1String("\"clRed\""), QLatin1String("\"red\""));
  html.replace(QLatin1String("\"clGreen\""), QLatin1String("\"green\""));
  // The blanks around names and values, and a tab between two numbers, are part of the text.
  return QStringLiteral("<span style=\"white-space:pre\">") + html + QStringLiteral("</span>");
}

// "1.2.345" gives "345"; a text without a dot comes back whole.
std::string LastDotPart(const std::string& Version) {
  const auto dot = Version.rfind('.');
  return dot == std::string::npos ? Version : Version.substr(dot + 1);
}

// The value of "Key=value" lines for Key, empty when none.
std::string LookUp(const std::vector<std::string>& Lines, std::string_view Key) {
  // The first matching line wins. Blanks around the key are ignored, but the value is returned
  // exactly as it stands after the first '=', so "7 = Text" looked up with "7" gives " Text" with
  // its leading blank.
  for (const std::string& line : Lines) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && Trim(std::string_view(line).substr(0, eq)) == Key) {
      return line.substr(eq + 1);
    }
  }
  return {};
}

std::string NumText(long long Value) {
  return std::to_string(Value);
}

// Values are markup: the table shows what a device, file or setting holds literally.
std::string Plain(std::string_view Text) {
  // Use this for literal text handed to AddValue. Without it a '<' in a host name or file entry
  // would be read as the start of a tag and part of the value would vanish from the table.
  return HtmlEscape(Text);
}

// Draws names bold and every cell's markup; the selection only among the values.
class TNVLDelegate : public TQorGridDelegate {
 public:
  explicit TNVLDelegate(TQorGrid& Grid) : TQorGridDelegate(Grid) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    // Painting goes in two passes: the style draws the cell without text (background, selection,
    // focus), then a text document draws the markup on top. The style alone would show the tags as
    // characters.
    QStyleOptionViewItem opt = Option;
    initStyleOption(&opt, Index);
    const QString markup = opt.text;
    // The text is kept in markup and emptied here, else the style would draw the raw tags
    // underneath the document.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);

    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(opt.font);
    doc.setHtml(ToDocumentMarkup(markup));
    QAbstractTextDocumentLayout::PaintContext context;
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    // The palette colour applies to text without a colour of its own; a part with a FONT colour,
    // such as a red error code, keeps that colour in a selected row too.
    context.palette.setColor(
        QPalette::Text, opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // FitColumns allows for these two pixels on either side; a wider margin here needs wider
    // columns there.
    const QRect rect = opt.rect.adjusted(2, 0, -2, 0);
    const double width = doc.idealWidth();
    double x = rect.left();
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. With left 0, width 100
    // and a text 40 wide, right() is 99 and x becomes 60, so the text ends flush with the edge.
    if (opt.displayAlignment & Qt::AlignRight) x = rect.right() + 1 - width;
    const double y = rect.top() + (rect.height() - doc.size().height()) / 2;
    Painter->save();
    // The document is drawn at its natural width, so a value wider than the column must be clipped
    // or it would run into the neighbouring cell.
    Painter->setClipRect(opt.rect);
    Painter->translate(x, y);
    doc.documentLayout()->draw(Painter, context);
    Painter->restore();
    // The view's grid is switched off, so this line at the right edge of the name column is what
    // separates names from values.
    if (Index.column() == 0) {
      Painter->save();
      Painter->setPen(QPen(Qt::black, 1));
      Painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
      Painter->restore();
    }
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    TQorGridDelegate::initStyleOption(Option, Index);
    // Paint calls this override as well, so the bold font reaches the document through opt.font.
    // Dropping the selected and focus states keeps the name column unmarked when a selection
    // covers it.
    if (Index.column() == 0) {
      Option->font.setBold(true);
      Option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
  }
};

QGroupBox* MakeBox(QWidget* Parent, const char* Name, const char* Caption) {
  auto* box = new QGroupBox(QString::fromLatin1(Caption), Parent);
  box->setObjectName(QString::fromLatin1(Name));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(0);
  // The content keeps to the top edge, which leaves the surplus height of the box free at the
  // bottom, where LayOutBoxes puts the refresh button.
  layout->setAlignment(Qt::AlignTop);
  return box;
}

TFrame_NVLTable* MakeTable(QGroupBox* Box, const char* Name) {
  auto* table = new TFrame_NVLTable(Box);
  table->setObjectName(QString::fromLatin1(Name));
  Box->layout()->addWidget(table);
  return table;
}

QPushButton* MakeRefreshButton(QGroupBox* Box, const char* Name) {
  // The button is a child of the box but not part of its layout, so that it can lie over the
  // table's corner. LayOutBoxes moves it; until then it has no meaningful position.
  auto* button = new QPushButton(Box);
  button->setObjectName(QString::fromLatin1(Name));
  button->setIcon(Box->style()->standardIcon(QStyle::SP_BrowserReload));
  button->setToolTip(QStringLiteral("Update"));
  button->setFixedSize(22, 22);
  return button;
}

}  // namespace

std::string HtmlEscape(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char c : Text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

QString MarkupToPlainText(const QString& Markup) {
  // The text goes through the same conversion as for drawing, so entities are decoded, tags
  // dropped, and the padding blanks and tabs kept. What is copied or measured therefore matches
  // what is painted.
  QTextDocument doc;
  doc.setHtml(ToDocumentMarkup(Markup));
  return doc.toPlainText();
}

// ---------------------------------------------------------------------------------------------
// Name/value table

TFrame_NVLTable::TFrame_NVLTable(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FGrid = new TQorGrid(this);
  FGrid->setObjectName(QStringLiteral("AdvStringGrid_NVL"));
  layout->addWidget(FGrid);
  // With no fixed columns or rows the names are ordinary cells in column 0 and the first line sits
  // in row 0, so grid rows and indexes into FLines are the same numbers.
  FGrid->SetFixedCols(0);
  FGrid->SetFixedRows(0);
  FGrid->SetColCount(2);
  FGrid->SetRowCount(0);
  FGrid->SetDefaultRowHeight(kRowHeight);
  // The grid holds no copy of the texts: it asks CellText, which reads FLines. A change of FLines
  // therefore needs a Refill to bring row count, size and picture up to date.
  FGrid->SetCellTextProvider([this](int Col, int Row) { return CellText(Col, Row); });
  TQorTableView* view = FGrid->View();
  view->setItemDelegate(new TNVLDelegate(*FGrid));
  view->setFrameShape(QFrame::NoFrame);
  view->setShowGrid(false);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Scroll bars are not needed for the height, because Refill makes the grid exactly as high as
  // its rows.
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->horizontalHeader()->setStretchLastSection(true);
  // The filter is on the view and not on this widget, because the view has the keyboard focus and
  // would otherwise get the clipboard keys first.
  view->installEventFilter(this);
  FGrid->OnCanEditCell = [](int, int, bool& CanEdit) { CanEdit = false; };
  // A move to the name column is refused, so the current cell stays among the values, where the
  // copy commands take their text from.
  FGrid->OnCellChanging = [](int, int, int, int NewCol, bool& Allow) { Allow = NewCol == 1; };
  FGrid->OnGetAlignment = [](int, int Col, Qt::Alignment& Align) {
    Align = (Col == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  };
  FGrid->OnGridHint = [this](int Row, int Col, std::string& Hint) {
    // The name is compared without its padding, markup and case, so "  Order Code " matches as
    // well. RowCount guards against a row that is no longer there.
    if (Col == 1 && Row >= 0 && Row < RowCount() &&
        LowerCase(Trim(QStringToAnsi(ShownText(0, Row)))) == "order code") {
      Hint = DescribeOrderCode(Trim(QStringToAnsi(ShownText(1, Row))));
    }
    // The owner's handler runs last and gets the hint found so far, so it can keep or replace it.
    // TFrame_Status uses this for the error code of the bin table.
    if (OnGridHint) OnGridHint(Row, Col, Hint);
  };

  FPopup = new QMenu(this);
  FPopup->setObjectName(QStringLiteral("PopupMenu_NVL"));
  connect(FPopup->addAction(QStringLiteral("Copy Selected")), &QAction::triggered, this,
          [this] { CopySelected(); });
  connect(FPopup->addAction(QStringLiteral("Copy all")), &QAction::triggered, this,
          [this] { CopyAll(); });
  FGrid->SetPopupMenu(FPopup);

  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // No OnChange handler can be set yet, so the height worked out here is not reported;
  // TFrame_Status calls TableChanged itself once for its tables.
  Refill();
  FGrid->SetCurrentCell(1, 0);
}

bool TFrame_NVLTable::AddValue(std::string_view Name, std::string_view Value) {
  // An empty value adds no row and returns false. The Fill methods count on this: they offer
  // whatever a device may report and need no test for missing entries. A number 0 is the text "0"
  // and does get a row.
  if (Value.empty()) return false;
  // The line is split again at its first '=', so a name must not hold one. A value may, and markup
  // values do in their colour attribute.
  FLines.push_back(fmt::format("{}={}", Name, Value));
  Changed();
  return true;
}

void TFrame_NVLTable::Clear() {
  FLines.clear();
  Changed();
}

void TFrame_NVLTable::BeginUpdate() {
  // Calls may be nested. While the count is above zero, AddValue and Clear change FLines without a
  // Refill, so a table of ten rows is sized and reported once and not eleven times. Each
  // BeginUpdate needs its EndUpdate, or the table stops following its lines.
  ++FUpdateCount;
}

void TFrame_NVLTable::EndUpdate() {
  // A surplus EndUpdate is ignored; a negative count would keep Changed from refilling from then
  // on.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Refill();
}

void TFrame_NVLTable::Changed() {
  if (FUpdateCount == 0) Refill();
}

std::string TFrame_NVLTable::CellText(int Col, int Row) const {
  if (Row < 0 || Row >= RowCount()) return {};
  const std::string& line = FLines[static_cast<size_t>(Row)];
  // Only the first '=' separates, so "A=B=C" gives the name "A" and the value "B=C". A line
  // without one is all name, as substr with npos takes the whole text.
  const auto eq = line.find('=');
  const std::string name = line.substr(0, eq);
  const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
  // The two blanks hold name and value off the separating line. They are part of the text, so they
  // show up in the measured width and in what is copied.
  return Col == 0 ? name + "  " : "  " + value;
}

QString TFrame_NVLTable::ShownText(int Col, int Row) const {
  return MarkupToPlainText(AnsiToQString(CellText(Col, Row)));
}

void TFrame_NVLTable::Refill() {
  const int rows = RowCount();
  FGrid->SetRowCount(rows);
  FGrid->RepaintAll();
  // Five rows of 20 pixels make a height of 100; no rows make 0. Grid and frame both get the fixed
  // height, since the frame's height is what the surrounding box is sized from.
  const int height = rows * FGrid->DefaultRowHeight();
  FGrid->setFixedHeight(height);
  setFixedHeight(height);
  FitColumns();
  // A table that was empty may have no current row, and a plain copy would then find nothing to
  // take.
  if (rows > 0 && FGrid->CurrentRow() < 0) FGrid->SetCurrentCell(1, 0);
  // This has to stay last: the handler reads the new height of this widget and moves the boxes
  // accordingly.
  if (OnChange) OnChange(this);
}

void TFrame_NVLTable::FitColumns() {
  // Names are measured in bold because the delegate draws them so; the normal font would give a
  // column too narrow for them.
  QFont bold = FGrid->View()->font();
  bold.setBold(true);
  const QFontMetrics names(bold);
  int nameWidth = 0;
  int valueWidth = 0;
  for (int row = 0; row < RowCount(); ++row) {
    nameWidth = std::max(nameWidth, names.horizontalAdvance(ShownText(0, row)));
    // Values are measured as documents, the way they are painted, so that bold parts count with
    // their real width. Adding 0.5 before the cast rounds to the nearest pixel: 61.7 becomes 62.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(FGrid->View()->font());
    doc.setHtml(ToDocumentMarkup(AnsiToQString(CellText(1, row))));
    valueWidth = std::max(valueWidth, static_cast<int>(doc.idealWidth() + 0.5));
  }
  // The painter keeps two pixels free at either side.
  FGrid->SetColWidth(0, nameWidth + 4 + 4);
  FGrid->SetColWidth(1, valueWidth + 4 + 4);
}

void TFrame_NVLTable::CopySelected() const {
  // Qt gives the selected indexes in no particular order; the map sorts them by view row, so the
  // lines are copied from top to bottom. Cells of the name column are left out.
  std::map<int, QString> rows;
  for (const QModelIndex& index : FGrid->View()->selectionModel()->selectedIndexes()) {
    if (index.column() == 1) rows[index.row()] = ShownText(1, FGrid->GridRow(index.row()));
  }
  // With nothing selected the current row is copied. When there is none either, the clipboard gets
  // an empty text.
  if (rows.empty() && FGrid->CurrentRow() >= 0) {
    rows[FGrid->CurrentRow()] = ShownText(1, FGrid->CurrentRow());
  }
  QStringList lines;
  for (const auto& [row, text] : rows) lines << text;
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void TFrame_NVLTable::CopyAll() const {
  QStringList lines;
  for (int row = 0; row < RowCount(); ++row) {
    // Name and value are parted by a tab, with one line for a row. A value such as "Ports,
    // Devices" holds a tab of its own and so yields three fields.
    lines << ShownText(0, row) + QLatin1Char('\t') + ShownText(1, row);
  }
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

bool TFrame_NVLTable::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FGrid->View() && Event->type() == QEvent::KeyPress) {
    // Returning true ends the event here, so the view does not act on the key a second time.
    auto* key = static_cast<QKeyEvent*>(Event);
    if (key->matches(QKeySequence::Cut)) {
      // Nothing can be removed: a cut copies the whole table.
      CopyAll();
      return true;
    }
    if (key->matches(QKeySequence::Copy)) {
      CopySelected();
      return true;
    }
    // A paste is swallowed, as the table is read-only.
    if (key->matches(QKeySequence::Paste)) return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// Status frame of SSH devices

TFrame_Status::TFrame_Status(QWidget* Parent) : QWidget(Parent) {
  FlowPanel1 = new QWidget(this);
  FlowPanel1->setObjectName(QStringLiteral("FlowPanel1"));
  GroupBox_SSH = MakeBox(FlowPanel1, "GroupBox_SSH", "SSH");
  Frame_NVLTable_SSH = MakeTable(GroupBox_SSH, "Frame_NVLTable_SSH");
  BitBtn_UpdateSSH = MakeRefreshButton(GroupBox_SSH, "BitBtn_UpdateSSH");
  GroupBox_COM = MakeBox(FlowPanel1, "GroupBox_COM", "COM");
  Frame_NVLTable_COM = MakeTable(GroupBox_COM, "Frame_NVLTable_COM");
  GroupBox_Conf = MakeBox(FlowPanel1, "GroupBox_Conf", "Configuration");
  Frame_NVLTable_Conf = MakeTable(GroupBox_Conf, "Frame_NVLTable_Conf");
  GroupBox_bin = MakeBox(FlowPanel1, "GroupBox_bin", "bin");
  Frame_NVLTable_bin = MakeTable(GroupBox_bin, "Frame_NVLTable_bin");
  BitBtn_UpdateBin = MakeRefreshButton(GroupBox_bin, "BitBtn_UpdateBin");
  GroupBox_confHistory = MakeBox(FlowPanel1, "GroupBox_confHistory", "Configuration history");
  Frame_NVLTable_CH = MakeTable(GroupBox_confHistory, "Frame_NVLTable_CH");
  GroupBox_Error = MakeBox(FlowPanel1, "GroupBox_Error", "Error Information");
  Memo_Info = new QPlainTextEdit(GroupBox_Error);
  Memo_Info->setObjectName(QStringLiteral("Memo_Info"));
  Memo_Info->setReadOnly(true);
  GroupBox_Error->layout()->addWidget(Memo_Info);
  auto* panel = new QWidget(GroupBox_Error);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 2, 0, 2);
  row->addStretch(1);
  Button_UpdateError = new QPushButton(QStringLiteral("Update"), panel);
  Button_UpdateError->setObjectName(QStringLiteral("Button_UpdateError"));
  row->addWidget(Button_UpdateError);
  GroupBox_Error->layout()->addWidget(panel);
  GroupBox_Error->setFixedHeight(kErrorBoxHeight);

  // This loop must follow the creation of the boxes and buttons, because TableChanged ends in
  // LayOutBoxes, which touches them all. The direct call makes up for the tables having sized
  // themselves before a handler was set.
  for (TFrame_NVLTable* table : {Frame_NVLTable_SSH, Frame_NVLTable_COM, Frame_NVLTable_Conf,
                                 Frame_NVLTable_bin, Frame_NVLTable_CH}) {
    table->OnChange = [this](TFrame_NVLTable* Sender) { TableChanged(Sender); };
    TableChanged(table);
  }
  Frame_NVLTable_bin->OnGridHint = [this](int Row, int Col, std::string& Hint) {
    BinGridHint(Row, Col, Hint);
  };
  // The refresh buttons start disabled; FillSSH and FillCom enable them once there is a device to
  // ask.
  BitBtn_UpdateSSH->setEnabled(false);
  BitBtn_UpdateBin->setEnabled(false);
  Button_UpdateError->setEnabled(false);
  FlowPanel1Resize();
}

bool TFrame_Status::IsShown(const QGroupBox* Box) const {
  // isHidden tells whether the box itself was hidden, while isVisible is also false as long as the
  // window is not on screen. With isVisible, filling and layout before the first show would skip
  // the boxes.
  return !Box->isHidden();
}

void TFrame_Status::TableChanged(TFrame_NVLTable* Table) {
  // The table's parent must be its group box, as MakeTable sets it up; a table with another parent
  // is ignored.
  auto* box = qobject_cast<QGroupBox*>(Table->parentWidget());
  if (box == nullptr) return;
  box->setFixedHeight(Table->height() + kBoxExtraHeight);
  LayOutBoxes();
}

void TFrame_Status::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // FlowPanel1 is in no layout, so it is sized by hand. This comes first, since the next call
  // reads the panel's width and, through LayOutBoxes, its height.
  FlowPanel1->setGeometry(rect());
  FlowPanel1Resize();
}

void TFrame_Status::FlowPanel1Resize() {
  // Two columns fit side by side: a panel 800 wide gives boxes of 390, while 1000 would give 490
  // and is held at 450. The lower bound of 0 matters for panels under 20 pixels, as before the
  // first layout.
  const int width = std::max(std::min(FlowPanel1->width() / 2 - 10, kMaxBoxWidth), 0);
  for (QGroupBox* box : FlowPanel1->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    box->setFixedWidth(width);
  }
  LayOutBoxes();
}

void TFrame_Status::LayOutBoxes() {
  constexpr int kSpacing = 3;
  const int bottom = FlowPanel1->height();
  int x = 0;
  int y = 0;
  int column = 0;
  // The order of this list is the order on screen: down a column, then on to the next. Hidden
  // boxes leave no gap.
  for (QGroupBox* box : {GroupBox_SSH, GroupBox_COM, GroupBox_Conf, GroupBox_bin,
                         GroupBox_confHistory, GroupBox_Error}) {
    if (!IsShown(box)) continue;
    const int height = box->height();
    // With a panel 300 high and boxes of 120, 150 and 100, the second starts at 123 and ends at
    // 273; the third would run from 276 to 376 and so opens a new column. The test y > 0 lets a
    // box higher than the panel stay at the top of its column instead of leaving an empty one
    // behind.
    if (y > 0 && y + height > bottom) {
      x += column + kSpacing;
      y = 0;
      column = 0;
    }
    box->move(x, y);
    y += height + kSpacing;
    // The next column starts behind the widest box of this one.
    column = std::max(column, box->width());
  }
  for (QPushButton* button : {BitBtn_UpdateSSH, BitBtn_UpdateBin}) {
    const QWidget* box = button->parentWidget();
    button->move(box->width() - button->width() - 4, box->height() - button->height() - 2);
    // The button overlaps the table in the same box and would be covered by it without this.
    button->raise();
  }
}

void TFrame_Status::SetSetupData(TKXSetupData* Data) {
  // The pointer is kept and read again later, by BinGridHint for example, so the data must live
  // until another pointer is set.
  FSetupData = Data;
  // Visibility goes first: FillConfTables and FillHistory look at which boxes are shown and skip
  // the others.
  UpdateVisibility();
  FillConfTables();
  FillHistory();
}

void TFrame_Status::SetSettings(TSettings* Settings) {
  FSettings = Settings;
  FillCom();
}

void TFrame_Status::SetIecCom(TIecCom* Link) {
  FIecCom = Link;
  FillCom();
}

void TFrame_Status::SetDeviceInfo(const TLinuxDeviceInfo* Info, std::string ConnectionText) {
  FDeviceInfo = Info;
  // The info object is kept by pointer and must outlive its use here, while the connection text is
  // taken over by value.
  FConnectionText = std::move(ConnectionText);
  FillSSH();
}

void TFrame_Status::RefreshAll() {
  UpdateVisibility();
  FillSSH();
  FillConfTables();
  FillCom();
  FillHistory();
}

void TFrame_Status::ShowInfo(const std::string& Text) {
  // Both values go into one arg call, which fills the placeholders in a single pass; with two
  // chained calls a "%1" or "%2" inside the first text could be taken for a placeholder.
  Memo_Info->setPlainText(
      QStringLiteral("Query %1\n%2")
          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
               AnsiToQString(Text)));
}

void TFrame_Status::UpdateVisibility() {
  // Without setup data there is no product to ask, so the boxes keep the state they have.
  if (FSetupData == nullptr) return;
  const TProductConfSettings& product = FSetupData->GetProductSettings();
  const bool iec = product.IsSupported(kGroupIecSetup);
  const bool general = product.IsSupported(kGroupGeneral);
  GroupBox_SSH->setVisible(product.IsSupported(kGroupSsh));
  GroupBox_COM->setVisible(iec);
  GroupBox_bin->setVisible(iec);
  // The boxes follow the product's parameter groups: error information needs both the IEC and the
  // general group, the history needs the general group and at least one saved entry. The
  // configuration box is not touched here and stays as it is.
  GroupBox_Error->setVisible(iec && general);
  GroupBox_confHistory->setVisible(FSetupData->SaveHistory().Count() > 0 && general);
  LayOutBoxes();
}

void TFrame_Status::FillSSH() {
  // Without device info the table keeps its rows.
  if (FDeviceInfo == nullptr) return;
  const TLinuxDeviceInfo& info = *FDeviceInfo;
  const bool done = info.IsQueryDone();
  TFrame_NVLTable& t = *Frame_NVLTable_SSH;
  t.BeginUpdate();
  t.Clear();
  // The connection state is the name of the row, not its value. While the query is not done this
  // is the sole row, and it too is left out when the connection text is empty.
  t.AddValue(done ? "Connected" : "Disconnected", Plain(FConnectionText));
  if (done) {
    const std::pair<const char*, int> first[] = {{"MAC", kInfoMac},
                                                 {"Hostname", kInfoHostname},
                                                 {"Version", kInfoVersion},
                                                 {"Product name", kInfoProductName},
                                                 {"CPU board", kInfoCpuBoard},
                                                 {"Product ID", kInfoProductId}};
    for (const auto& [name, key] : first) t.AddValue(name, Plain(info.GetValue(key)));
    const std::string orderCode = info.GetValue(kInfoOrderCode);
    // When the device reports no order code, the product code stands in with a red question mark.
    // Code and mark are joined after the escaping, so the mark stays markup.
    t.AddValue("Order code", orderCode.empty() ? Plain(info.GetProductCode()) + kUnknownCodeMark
                                               : Plain(orderCode));
    const std::pair<const char*, int> second[] = {{"Time", kInfoTime},
                                                  {"Uptime", kInfoUptime},
                                                  {"Boot count", kInfoBootCount},
                                                  {"App start count", kInfoAppStartCount},
                                                  {"App start time", kInfoAppStartTime}};
    for (const auto& [name, key] : second) t.AddValue(name, Plain(info.GetValue(key)));
    t.AddValue("RAM total/used/free", Plain(info.GetRamText()));
    t.AddValue("Flash total/used/free", Plain(info.GetFlashText()));
  }
  t.EndUpdate();
  BitBtn_UpdateSSH->setEnabled(done);
}

void TFrame_Status::FillConfTables() {
  if (FSetupData == nullptr) return;
  const TKXSetupData& setup = *FSetupData;
  const TGeneralConf& gen = setup.GetGeneralConf();
  const int ports = setup.GetPrtCount();
  const int devices = setup.GetDevCount();
  const int formulas = setup.GetFrmObjCount();
  const int objects = setup.GetTotalObjectCount();
  const int members = gen.ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord];
  // This depends on UpdateVisibility having run for the same setup data.
  const bool bin = IsShown(GroupBox_bin);

  TFrame_NVLTable& conf = *Frame_NVLTable_Conf;
  conf.BeginUpdate();
  conf.Clear();
  conf.AddValue("Order code", Plain(setup.GetProductSettings().GetProductCode()));
  conf.AddValue("Setup Version", NumText(gen.GetSetupVer()));
  if (bin) {
    conf.AddValue("Configuration Size In Words",
                  NumText(ports * 16LL + devices * 10LL + formulas * 18LL + members * 3LL +
                          objects * 18LL + 43));
  }
  conf.AddValue("Ports, Devices", fmt::format("{}\t{}", ports, devices));
  conf.AddValue("Objects, Formulas", fmt::format("{}\t{}", objects, formulas));
  conf.AddValue("Formula Members", NumText(members));
  conf.EndUpdate();
  if (!bin) return;

  TFrame_NVLTable& t = *Frame_NVLTable_bin;
  t.BeginUpdate();
  t.Clear();
  t.AddValue("Setup Version", NumText(gen.GetSetupVer()));
  t.AddValue("Min..Max Version Supported",
             fmt::format("{}..{}", gen.ImageHeaderBytes[cBINMinSetupByte],
                         gen.ImageHeaderBytes[cBINMaxSetupByte]));
  t.AddValue("Software Version", NumText(gen.GetFirmwareVersion()));
  t.AddValue("Protcol Mask Up/Down",
             fmt::format("{} / {}", gen.ImageHeaderExtraWords[cBINProtocolMaskUpWord],
                         gen.ImageHeaderExtraWords[cBINProtocolMaskDownWord]));
  t.AddValue("Digital/Analog/Counter Depth",
             fmt::format("{} / {} / {}", gen.ImageHeaderExtraWords[cBINDigitalDepthWord],
                         gen.ImageHeaderExtraWords[cBINAnalogDepthWord],
                         gen.ImageHeaderExtraWords[cBINCounterDepthWord]));
  const int firstError = gen.ImageHeaderWords[cBINFirstErrorWord];
  t.AddValue("The Code Of The First Error",
             firstError != 0 ? fmt::format("<FONT color=\"clRed\"><B>{}</B></FONT>", firstError)
                             : std::string("0"));
  t.EndUpdate();
  // The error code is the last row, and BinGridHint finds it by this number. A row added after it
  // would move the hint to the wrong line, so new rows go above.
  FirstErrorRow = t.RowCount() - 1;
}

void TFrame_Status::FillHistory() {
  // A hidden history box is not filled, which is why visibility must be up to date before this
  // call.
  if (FSetupData == nullptr || !IsShown(GroupBox_confHistory)) return;
  const TFileSaveHistoryData& history = FSetupData->SaveHistory();
  const TFileSaveHistoryDataElem* last = history.GetLastEntry();
  if (last == nullptr) return;
  TFrame_NVLTable& t = *Frame_NVLTable_CH;
  t.BeginUpdate();
  t.Clear();
  if (history.Count() == 1) {
    t.AddValue("Save time", Plain(last->Time));
  } else {
    t.AddValue("First save", Plain(history.GetEntry(0)->Time));
    // The Id counts from 0, so an Id of 4 on the last entry reads "5 times". The 1LL keeps the
    // addition from overflowing an int.
    t.AddValue("Last save", fmt::format("{} ({} times)", Plain(last->Time), last->Id + 1LL));
  }
  t.AddValue("Order code", Plain(last->Target));
  t.AddValue("Format", Plain(last->FileKind));
  t.AddValue("Medium", Plain(last->Medium));
  const std::string build = last->GetProgramBuild();
  std::string note;
  // The build gets a note only when it differs from the last part of the running program's
  // version: its date if the list has one, else a question mark. With "1.2.345" running, an entry
  // of build 345 stays without a note.
  if (FSettings != nullptr && !build.empty() && build != LastDotPart(FSettings->ProgramVersion)) {
    const std::string date = LookUp(FSettings->GetBuildDates(), build);
    note = date.empty() ? std::string(" (?)") : " (" + date + ")";
  }
  // With an empty build the note is empty too, and AddValue leaves the row out.
  t.AddValue("Qor version", Plain(build + note));
  if (last->IsDeviceTransfer()) {
    t.AddValue("Device version", Plain(last->Firmware));
    t.AddValue("Device order code", Plain(last->OrderCode));
  }
  if (!last->UserName.empty() || !last->ComputerName.empty()) {
    t.AddValue("User @ PC", Plain(last->UserName + " @ " + last->ComputerName));
  }
  t.EndUpdate();
}

void TFrame_Status::FillCom() {
  if (FIecCom == nullptr) return;
  const TIecCom& link = *FIecCom;
  if (IsShown(GroupBox_COM)) {
    TFrame_NVLTable& t = *Frame_NVLTable_COM;
    t.BeginUpdate();
    t.Clear();
    // The dash stands when neither connection kind is chosen or no settings are given. If both are
    // switched on, the network wins.
    std::string where = "-";
    if (FSettings != nullptr) {
      const TQorCommunicationIni& com = FSettings->Communication;
      if (com.UseNetwork) {
        where =
            Plain(fmt::format("{}:{} (IEC {})", com.NetworkIP, com.NetworkPort, com.NetworkIEC));
      } else if (com.UseSerial) {
        where = fmt::format("COM{} @{}", com.PortNumber, com.BaudRate);
      }
    }
    t.AddValue(link.LinkOnline ? "Connected" : "Disconnected", where);
    t.AddValue("Transferred of Total amount", fmt::format("{} of {}", link.Position, link.Length));
    if (FLoaderSaver != nullptr) {
      const TBINFileFormat& format = FLoaderSaver->BinFormat();
      std::string name = "Indicated/Calculated CRC";
      std::string value = "- / -";
      // Both checksums are compared only for a reception whose State is 0, green when equal and
      // red when not; otherwise the dashes stay.
      if (link.Receiving() && link.State == 0) {
        const uint16_t indicated = format.GetIndicatedCRC();
        const uint16_t calculated = format.GetCalculatedCRC();
        value = fmt::format("<FONT color=\"{}\">{} / {}</FONT>",
                            indicated == calculated ? "clGreen" : "clRed", indicated, calculated);
      }
      // A sender has no checksum indicated by the other side to compare with, so both the name and
      // the value of the row change.
      if (link.Sending()) {
        name = "Calculated CRC";
        value = NumText(format.GetCalculatedCRC());
      }
      t.AddValue(name, value);
    }
    t.AddValue("Speed", fmt::format("{} bps", link.Rate));
    t.EndUpdate();
  }
  // These two buttons belong to other boxes but depend on the link, so they are set here, even
  // when the COM box itself is hidden.
  if (IsShown(GroupBox_bin)) BitBtn_UpdateBin->setEnabled(link.LinkOnline);
  if (IsShown(GroupBox_Error)) Button_UpdateError->setEnabled(link.LinkOnline);
}

void TFrame_Status::BinGridHint(int Row, int Col, std::string& Hint) {
  // Only the value cell of the error row is handled; for other cells the hint passed in stays
  // untouched.
  if (FSetupData == nullptr || Row != FirstErrorRow || Col != 1) return;
  const int code = FSetupData->GetGeneralConf().ImageHeaderWords[cBINFirstErrorWord];
  // The error code is looked up as decimal text. A code without a name, or missing settings, gives
  // an empty hint.
  Hint = FSettings != nullptr ? LookUp(FSettings->GetDeviceErrorNames(), NumText(code))
                              : std::string();
}

// ---------------------------------------------------------------------------------------------
// Status frame of devices on the IEC link

namespace {

// Name is the key by which SetValue finds a row and also ends the object names of its two labels;
// Caption is the text on screen. A caption may change freely, a name only together with its uses
// in ShowStatus.
struct TKXDRow {
  const char* Name;
  const char* Caption;
};

// clang-format off
const TKXDRow kGeneralRows[] = {
    {"ConfSize", "Configuration Size In Words"}, {"Ports", "Ports"}, {"Devices", "Devices"},
    {"Objects", "Objects"}, {"Formulas", "Formulas"}, {"FormulaMembers", "Formula Members"}};
const TKXDRow kTransferRows[] = {
    {"TotalAmount", "Total Amount"}, {"Transferred", "Transferred"},
    {"IndicatedCRC", "Indicated CRC"}, {"CalculatedCRC", "Calculated CRC"}, {"Speed", "Speed"}};
const TKXDRow kDeviceRows[] = {
    {"SetupVersion", "Setup Version"}, {"MaxSetupVersion", "Max Setup Version Supported"},
    {"MinSetupVersion", "Min Setup Version Supported"}, {"SoftwareVersion", "Software Version"},
    {"ProtocolMaskUp", "Protcol Mask Up"}, {"ProtocolMaskDown", "Protocol Mask Down"},
    {"DigitalDepth", "Digital Depth"}, {"AnalogDepth", "Analog Depth"},
    {"CounterDepth", "Counter Depth"}, {"FirstError", "The Code Of The First Error"},
    {"Iec61850", "IEC 61850 support"}};
// clang-format on

void SetTextColor(QLabel* Label, const QColor& Color) {
  // The palette is copied, changed and set again, so the label's other colours stay as they were.
  QPalette palette = Label->palette();
  palette.setColor(QPalette::WindowText, Color);
  Label->setPalette(palette);
}

}  // namespace

TFrame_KXDStatus::TFrame_KXDStatus(QWidget* Parent) : QWidget(Parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(QStringLiteral("Current Status"), this);
  box->setObjectName(QStringLiteral("GroupBoxCurrentStatus"));
  outer->addWidget(box);
  auto* layout = new QVBoxLayout(box);
  auto* sections = new QHBoxLayout();
  layout->addLayout(sections);

  // The rows come in as a reference to the array, which keeps its length, so one lambda serves
  // lists of different sizes. FRows collects the labels of the three sections in one list, hence
  // names must be unique across the sections.
  auto section = [&](const char* Title, const auto& Rows) {
    auto* grid = new QGridLayout();
    auto* title = new QLabel(QString::fromLatin1(Title), box);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 0, 0, 1, 2);
    int r = 1;
    for (const TKXDRow& row : Rows) {
      auto* caption = new QLabel(QString::fromLatin1(row.Caption), box);
      caption->setObjectName(QStringLiteral("Caption_") + QLatin1String(row.Name));
      auto* value = new QLabel(QStringLiteral("-"), box);
      value->setObjectName(QStringLiteral("Label_") + QLatin1String(row.Name));
      // Values here are plain text, unlike those of the name/value table, so they need no
      // escaping.
      value->setTextFormat(Qt::PlainText);
      grid->addWidget(caption, r, 0);
      grid->addWidget(value, r, 1);
      FRows.push_back({row.Name, caption, value});
      ++r;
    }
    // The empty row behind the last value takes the spare height and keeps the values together at
    // the top. For the device section, with 11 values below the title, that is row 12.
    grid->setRowStretch(r, 1);
    sections->addLayout(grid);
    return grid;
  };
  section("General Configuration", kGeneralRows);
  section("Last Transfer Statistics", kTransferRows);
  QGridLayout* device = section("Device Information", kDeviceRows);
  ButtonUpdateKXDInfo = new QPushButton(QStringLiteral("Update"), box);
  ButtonUpdateKXDInfo->setObjectName(QStringLiteral("ButtonUpdateKXDInfo"));
  // rowCount already includes the stretching row, so the button lands below it, at the bottom of
  // the section.
  device->addWidget(ButtonUpdateKXDInfo, device->rowCount(), 1);
  SetValue("Iec61850", QStringLiteral("no"));
  // The row is made and given a value but hidden at once; ShowStatus neither fills nor shows it.
  for (const TRow& row : FRows) {
    if (row.Name == "Iec61850") {
      row.Caption->hide();
      row.Value->hide();
    }
  }

  LabelErrorInformation = new QLabel(QStringLiteral("Error Information"), box);
  LabelErrorInformation->setObjectName(QStringLiteral("LabelErrorInformation"));
  layout->addWidget(LabelErrorInformation);
  auto* bevel = new QFrame(box);
  bevel->setObjectName(QStringLiteral("BevelErrorInformation"));
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  BevelErrorInformation = bevel;
  layout->addWidget(bevel);
  MemoErrorInformation = new QPlainTextEdit(box);
  MemoErrorInformation->setObjectName(QStringLiteral("MemoErrorInformation"));
  MemoErrorInformation->setReadOnly(true);
  MemoErrorInformation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(MemoErrorInformation, 1);
  ButtonErrorInfoUpdate = new QPushButton(QStringLiteral("Update"), box);
  ButtonErrorInfoUpdate->setObjectName(QStringLiteral("ButtonErrorInfoUpdate"));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(ButtonErrorInfoUpdate);
  layout->addLayout(buttons);
}

QLabel* TFrame_KXDStatus::Value(std::string_view Name) const {
  // A name that is not in the list gives null, so callers have to test the result.
  for (const TRow& row : FRows) {
    if (row.Name == Name) return row.Value;
  }
  return nullptr;
}

void TFrame_KXDStatus::SetValue(std::string_view Name, const QString& Text) {
  // An unknown name is ignored without a message: a misspelt one shows itself merely by a label
  // that keeps its "-".
  if (QLabel* label = Value(Name)) label->setText(Text);
}

void TFrame_KXDStatus::SetErrorInfoVisible(bool Value) {
  FErrorInfoVisible = Value;
  // The casts give the list one element type, which the range loop needs to deduce it. The four
  // widgets make up the error part and are switched together, so that no lone line or caption
  // remains.
  for (QWidget* w : {static_cast<QWidget*>(LabelErrorInformation), BevelErrorInformation,
                     static_cast<QWidget*>(MemoErrorInformation),
                     static_cast<QWidget*>(ButtonErrorInfoUpdate)}) {
    w->setVisible(Value);
  }
}

void TFrame_KXDStatus::SetErrorInformation(const QString& Text) {
  MemoErrorInformation->setPlainText(Text);
}

void TFrame_KXDStatus::ClearErrorInformation() {
  MemoErrorInformation->clear();
}

QString TFrame_KXDStatus::ErrorInformation() const {
  return MemoErrorInformation->toPlainText();
}

void TFrame_KXDStatus::ShowStatus(const TIecCom* Transfer, const TKXSetupData* Setup) {
  auto number = [](long long N) { return QString::number(N); };
  // Without setup data the general and device values keep their last texts, unlike the transfer
  // values, which go back to dashes when there is no transfer.
  if (Setup != nullptr) {
    const TGeneralConf& gen = Setup->GetGeneralConf();
    const int ports = Setup->GetPrtCount();
    const int devices = Setup->GetDevCount();
    const int objects = Setup->GetTotalObjectCount();
    const int formulas = Setup->GetFrmObjCount();
    const int members = gen.ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord];
    SetValue("ConfSize", number(ports * 16LL + devices * 10LL + objects * 18LL + formulas * 18LL +
                                members * 3LL + 43));
    SetValue("Ports", number(ports));
    SetValue("Devices", number(devices));
    SetValue("Objects", number(objects));
    SetValue("Formulas", number(formulas));
    SetValue("FormulaMembers", number(members));
    SetValue("SetupVersion", number(gen.GetSetupVer()));
    SetValue("MaxSetupVersion", number(gen.ImageHeaderBytes[cBINMaxSetupByte]));
    SetValue("MinSetupVersion", number(gen.ImageHeaderBytes[cBINMinSetupByte]));
    SetValue("SoftwareVersion", number(gen.GetFirmwareVersion()));
    SetValue("ProtocolMaskUp", number(gen.ImageHeaderExtraWords[cBINProtocolMaskUpWord]));
    SetValue("ProtocolMaskDown", number(gen.ImageHeaderExtraWords[cBINProtocolMaskDownWord]));
    SetValue("DigitalDepth", number(gen.ImageHeaderExtraWords[cBINDigitalDepthWord]));
    SetValue("AnalogDepth", number(gen.ImageHeaderExtraWords[cBINAnalogDepthWord]));
    SetValue("CounterDepth", number(gen.ImageHeaderExtraWords[cBINCounterDepthWord]));
    const int firstError = gen.ImageHeaderWords[cBINFirstErrorWord];
    SetValue("FirstError", number(firstError));
    // Black is set explicitly, so that a red left by an earlier error disappears when the code is
    // 0 again.
    const QColor colour = firstError != 0 ? QColor(Qt::red) : QColor(Qt::black);
    for (const TRow& row : FRows) {
      if (row.Name != "FirstError") continue;
      SetTextColor(row.Caption, colour);
      SetTextColor(row.Value, colour);
    }
  }
  if (Transfer == nullptr) {
    for (const char* name :
         {"TotalAmount", "Transferred", "IndicatedCRC", "CalculatedCRC", "Speed"}) {
      SetValue(name, QStringLiteral("-"));
    }
    // The values below are read from the transfer, so the method has to end here.
    return;
  }
  SetValue("TotalAmount", number(Transfer->Length));
  SetValue("Transferred", number(Transfer->Position));
  // Without a loader the two checksum labels keep their text. With one they are written on each
  // call, so the numbers of a finished reception do not linger into a state that has none.
  if (FLoaderSaver != nullptr) {
    const TBINFileFormat& format = FLoaderSaver->BinFormat();
    QString indicated = QStringLiteral("-");
    QString calculated = QStringLiteral("-");
    // As in FillCom, a reception shows both numbers only at State 0, while sending shows the
    // calculated one and leaves the indicated one as a dash.
    if (Transfer->Receiving() && Transfer->State == 0) {
      indicated = number(format.GetIndicatedCRC());
      calculated = number(format.GetCalculatedCRC());
    } else if (Transfer->Sending()) {
      calculated = number(format.GetCalculatedCRC());
    }
    SetValue("IndicatedCRC", indicated);
    SetValue("CalculatedCRC", calculated);
  }
  SetValue("Speed", QStringLiteral("%1 bps").arg(Transfer->Rate));
}

}  // namespace qor
