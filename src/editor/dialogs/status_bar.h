#pragma once

// A status bar of fixed panels that shows the hints of actions in a chosen panel.

#include <QLabel>
#include <QStatusBar>
#include <QString>

#include <functional>
#include <vector>

class QAction;

namespace qor {

class TCustStatsBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit TCustStatsBar(QWidget* Parent = nullptr);

  // Width -1 stretches the panel over the rest of the bar. Returns the panel's number.
  int AddPanel(const QString& Text, int Width);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  void DeletePanel(int Index);
  void SetPanelText(int Index, const QString& Text);
  QString PanelText(int Index) const;
  void SetPanelWidth(int Index, int Width);
  int PanelWidth(int Index) const;
  // In the bar's own coordinates.
  QRect PanelRect(int Index) const;
  QLabel* Panel(int Index) const;

  // The hint of an action (its status tip) lands here. With AutoHint off, or when OnHint takes
  // it (returns true), the bar leaves it alone; a simple bar or one without panels shows it as
  // its simple text, else panel AutoHintPanelNr. True when the bar took it.
  bool ShowHint(const QString& Hint);
  // The status tips of Window and of everything inside it (menus included) reach ShowHint.
  void TakeHintsFrom(QWidget* Window);
  QString SimpleText() const { return FSimpleText; }

  bool AutoHint = true;
  bool SimplePanel = false;
  int AutoHintPanelNr = 0;
  std::function<bool(const QString&)> OnHint;

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool ValidIndex(int Index) const { return Index >= 0 && Index < PanelCount(); }

  std::vector<QLabel*> FPanels;
  QString FSimpleText;
};

// A hint "short|long": the short part becomes the tool tip, the long one the status tip; a hint
// without a bar is both.
void SetActionHint(QAction* Action, const QString& Hint);

}  // namespace qor
