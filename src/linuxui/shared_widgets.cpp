/*
 * Number edits with arrows, a free-id search and scroll areas sized to their content. TUpDown
 * works with two values: the text in the edit, and FPosition, which stands in while that text is
 * no number in range. A step starts from whichever of them counts, clamps the result, stores it in
 * FPosition and writes it back as text; that change makes TEditUpDown renew its invalid mark.
 * TItemScrollBox builds its column on TFitScrollArea and keeps a stretch below the widgets.
 */
#include "linuxui/shared_widgets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "editor/grids/grid.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"

namespace qor {

TUpDown::TUpDown(QLineEdit* Associate, int Min, int Max, int Position, QWidget* Parent)
    : QWidget(Parent), FAssociate(Associate), FMin(Min), FMax(Max), FPosition(Position) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FUp = new QToolButton(this);
  FUp->setObjectName(QStringLiteral("UpButton"));
  FUp->setArrowType(Qt::UpArrow);
  FDown = new QToolButton(this);
  FDown->setObjectName(QStringLiteral("DownButton"));
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {FUp, FDown}) {
    button->setAutoRepeat(true);
    button->setFixedSize(16, 11);
    // The arrow keys step the edit; the buttons take no Tab stop of their own.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button);
  }
  connect(FUp, &QToolButton::clicked, this, [this] { Step(1); });
  connect(FDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetRange(int Min, int Max) {
  FMin = Min;
  FMax = Max;
}

// Typed text counts without being stored: with a range of 1..100 and 20 kept, "30" reads as 30
// while FPosition stays 20, and "150" reads as 20.
int TUpDown::Position() const {
  int value = 0;
  if (FAssociate != nullptr && TextToInt(FAssociate->text().toStdString(), value) &&
      value >= FMin && value <= FMax)
    return value;
  return FPosition;
}

bool TUpDown::TextInRange() const {
  int value = 0;
  return FAssociate != nullptr && TextToInt(FAssociate->text().toStdString(), value) &&
         value >= FMin && value <= FMax;
}

void TUpDown::SetPosition(int Position) {
  FPosition = std::clamp(Position, FMin, FMax);
  const QString text = QString::number(FPosition);
  // setText moves the cursor and drops the undo history, so an edit that already shows the number
  // is left alone.
  if (FAssociate != nullptr && FAssociate->text() != text) FAssociate->setText(text);
}

// In 1..10 with 3 kept, a step up gives 8 from "7", 4 from "abc" and stays at 10 from "10".
void TUpDown::Step(int Delta) {
  SetPosition(Position() + Delta);
}

TEditUpDown::TEditUpDown(int Min, int Max, int Position, QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  FEdit = new QLineEdit(QString::number(Position), this);
  FUpDown = new TUpDown(FEdit, Min, Max, Position, this);
  layout->addWidget(FEdit);
  layout->addWidget(FUpDown);
  // The keyboard steps as the arrows do.
  FEdit->installEventFilter(this);
  connect(FEdit, &QLineEdit::textChanged, this,
          [this] { TFrame::SetControlValid(FEdit, FUpDown->TextInRange()); });
  // The edit got its first text before the connection existed, so the first mark is set here.
  TFrame::SetControlValid(FEdit, FUpDown->TextInRange());
}

bool TEditUpDown::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEdit && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      FUpDown->Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

std::string TUpDown::WhyInvalid(const std::string& Caption) const {
  if (FAssociate == nullptr || TextInRange()) return {};
  return fmt::format("{} \"{}\" is no whole number in {}..{}; {} is kept", Caption,
                     QStringToAnsi(FAssociate->text()), FMin, FMax, FPosition);
}

bool TextToInt(const std::string& Text, int& Value) {
  if (Text.empty()) return false;
  const char* begin = Text.data();
  const char* end = begin + Text.size();
  if (*begin == '+') ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The number has to use up the whole text: "12a" stops early and "99999999999" overflows an int;
  // both fail and leave Value untouched.
  if (ec != std::errc() || ptr != end) return false;
  Value = value;
  return true;
}

int TextToIntDef(const std::string& Text, int Default) {
  int value = Default;
  return TextToInt(Text, value) ? value : Default;
}

// With 1..4 and {1, 2, 4} used the answer is 3; an empty range gives Fallback. Used needs no order
// and may hold duplicates.
int FirstFreeId(int Low, int High, const std::vector<int>& Used, int Fallback) {
  for (int id = Low; id <= High; ++id) {
    if (std::find(Used.begin(), Used.end(), id) == Used.end()) return id;
  }
  return Fallback;
}

TFitScrollArea::TFitScrollArea(QWidget* Parent) : QScrollArea(Parent) {
  setWidgetResizable(true);
}

QSize TFitScrollArea::sizeHint() const {
  if (widget() == nullptr) return QScrollArea::sizeHint();
  const int frame = 2 * frameWidth();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // Room for the vertical bar is included whether it shows or not: content of 300x400 with a frame
  // width of 1 and a bar of 15 asks for 317x402.
  const QSize content = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
  return {content.width() + frame + bar, content.height() + frame};
}

bool TFitScrollArea::viewportEvent(QEvent* Event) {
  // The content asks for another size: the layouts around ask this area again.
  if (Event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::viewportEvent(Event);
}

TItemScrollBox::TItemScrollBox(QWidget* Parent) : TFitScrollArea(Parent) {
  FContent = new QWidget;
  FLayout = new QVBoxLayout(FContent);
  FLayout->setContentsMargins(3, 0, 0, 3);
  FLayout->addStretch(1);
  // setWidget takes ownership, and Qt wants the content's layout in place before the call.
  setWidget(FContent);
}

void TItemScrollBox::AddHead(QWidget* Widget) {
  Place(Widget, nullptr);
}

void TItemScrollBox::Place(QWidget* Item, QWidget* After) {
  Item->setParent(FContent);
  // The stretch stays last.
  int at = FLayout->count() - 1;
  if (After != nullptr) {
    // An After outside the column gives -1, and the item goes last. With A, B and the stretch,
    // last is 2 and below A is 1.
    const int index = FLayout->indexOf(After);
    if (index >= 0) at = index + 1;
  }
  FLayout->insertWidget(at, Item);
}

std::vector<QWidget*> TItemScrollBox::Column() const {
  std::vector<QWidget*> widgets;
  for (int i = 0; i < FLayout->count(); ++i) {
    // The stretch has no widget and is passed over.
    if (QWidget* widget = FLayout->itemAt(i)->widget()) widgets.push_back(widget);
  }
  return widgets;
}

}  // namespace qor
