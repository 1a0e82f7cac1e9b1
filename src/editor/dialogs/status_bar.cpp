#include "editor/dialogs/status_bar.h"

#include <QAction>
#include <QEvent>
#include <QMouseEvent>
#include <QStatusTipEvent>

#include <algorithm>

namespace qor {

TCustStatsBar::TCustStatsBar(QWidget* Parent) : QStatusBar(Parent) {}

int TCustStatsBar::AddPanel(const QString& Text, int Width) {
  auto* panel = new QLabel(Text, this);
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
  if (ValidIndex(Index)) FPanels[static_cast<std::size_t>(Index)]->setText(Text);
}

QString TCustStatsBar::PanelText(int Index) const {
  return ValidIndex(Index) ? FPanels[static_cast<std::size_t>(Index)]->text() : QString();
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
