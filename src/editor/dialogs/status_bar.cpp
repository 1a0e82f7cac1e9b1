#include "editor/dialogs/status_bar.h"

#include <QAction>
#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusTipEvent>

#include <algorithm>

namespace qor {

namespace {

// A panel keeps the bar one line high and the window's layout where it is, whatever it is given
// (a message of several lines, a long path): it shows the text on one line, cut with "..." where
// the panel is narrower, and the whole text as its tool tip.
class TStatusPanel : public QLabel {
 public:
  explicit TStatusPanel(const QString& Text, QWidget* Parent) : QLabel(Parent) { SetText(Text); }

  void SetText(const QString& Text) {
    FText = Text;
    Show();
  }
  const QString& Text() const { return FText; }

  QSize sizeHint() const override {
    const QSize line = QLabel::sizeHint();
    return {std::min(line.width(), fontMetrics().horizontalAdvance(OneLine()) + Padding()),
            line.height()};
  }
  // Any width: the panel cuts its text to the room it is given.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QLabel::resizeEvent(Event);
    Show();
  }

 private:
  QString OneLine() const {
    QString line = FText;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
  }
  int Padding() const { return width() - contentsRect().width(); }
  void Show() {
    const QString line = OneLine();
    const QString shown =
        fontMetrics().elidedText(line, Qt::ElideRight, std::max(contentsRect().width(), 0));
    if (shown != text()) setText(shown);
    const QString tip = shown == FText ? QString() : FText;
    if (tip != toolTip()) setToolTip(tip);
  }

  QString FText;
};

TStatusPanel* PanelOf(QLabel* Panel) {
  return static_cast<TStatusPanel*>(Panel);
}

}  // namespace

TCustStatsBar::TCustStatsBar(QWidget* Parent) : QStatusBar(Parent) {}

int TCustStatsBar::AddPanel(const QString& Text, int Width) {
  auto* panel = new TStatusPanel(Text, this);
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (Width >= 0) panel->setFixedWidth(Width);
  addWidget(panel, Width < 0 ? 1 : 0);
  FPanels.push_back(panel);
  return PanelCount() - 1;
}

void TCustStatsBar::DeletePanel(int Index) {
  if (!ValidIndex(Index)) return;
  QLabel* panel = FPanels[static_cast<std::size_t>(Index)];
  FPanels.erase(FPanels.begin() + Index);
  removeWidget(panel);
  delete panel;
}

void TCustStatsBar::SetPanelText(int Index, const QString& Text) {
  if (ValidIndex(Index)) PanelOf(FPanels[static_cast<std::size_t>(Index)])->SetText(Text);
}

QString TCustStatsBar::PanelText(int Index) const {
  return ValidIndex(Index) ? PanelOf(FPanels[static_cast<std::size_t>(Index)])->Text() : QString();
}

void TCustStatsBar::SetPanelWidth(int Index, int Width) {
  if (ValidIndex(Index))
    FPanels[static_cast<std::size_t>(Index)]->setFixedWidth(std::max(Width, 0));
}

int TCustStatsBar::PanelWidth(int Index) const {
  return ValidIndex(Index) ? FPanels[static_cast<std::size_t>(Index)]->width() : 0;
}

QRect TCustStatsBar::PanelRect(int Index) const {
  return ValidIndex(Index) ? FPanels[static_cast<std::size_t>(Index)]->geometry() : QRect();
}

QLabel* TCustStatsBar::Panel(int Index) const {
  return ValidIndex(Index) ? FPanels[static_cast<std::size_t>(Index)] : nullptr;
}

bool TCustStatsBar::ShowHint(const QString& Hint) {
  if (!AutoHint) return false;
  if (OnHint && OnHint(Hint)) return false;
  if (SimplePanel || FPanels.empty()) {
    FSimpleText = Hint;
    showMessage(Hint);
    return true;
  }
  if (!ValidIndex(AutoHintPanelNr)) return false;
  SetPanelText(AutoHintPanelNr, Hint);
  return true;
}

void TCustStatsBar::TakeHintsFrom(QWidget* Window) {
  Window->installEventFilter(this);
}

bool TCustStatsBar::eventFilter(QObject* Watched, QEvent* Event) {
  // Qt hands a status tip up from the hovered widget to its window; an empty one (the mouse left
  // the item) clears the panel, as the hint of an item without one.
  if (Event->type() == QEvent::StatusTip && ShowHint(static_cast<QStatusTipEvent*>(Event)->tip()))
    return true;
  return QStatusBar::eventFilter(Watched, Event);
}

void TCustStatsBar::mouseDoubleClickEvent(QMouseEvent* Event) {
  QStatusBar::mouseDoubleClickEvent(Event);
  emit doubleClicked();
}

void SetActionHint(QAction* Action, const QString& Hint) {
  const auto bar = Hint.indexOf(QLatin1Char('|'));
  if (bar < 0) {
    Action->setToolTip(Hint);
    Action->setStatusTip(Hint);
    return;
  }
  Action->setToolTip(Hint.left(bar));
  Action->setStatusTip(Hint.mid(bar + 1));
}

}  // namespace qor
