#pragma once

// Pieces the Linux settings frames share: an edit with a separate up-down (input is never
// refused, so no spin box that clamps or drops text), the scrolled list of item frames, and the
// free-id search of the item lists.

#include <QLineEdit>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor/grids/grid.h"
#include "editor/helpers/dialog_placement.h"

class QToolButton;
class QVBoxLayout;

namespace qor {

class TQorGrid;

// Arrows that step a position within a range and write it into the associated edit. The edit
// keeps whatever is typed; reading the position takes the typed number when it is one within the
// range, else the position last set or stepped to (never a number met while typing another).
class TUpDown : public QWidget {
 public:
  TUpDown(QLineEdit* Associate, int Min, int Max, int Position, QWidget* Parent = nullptr);

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetRange(int Min, int Max);
  int Position() const;
  // The position last set or stepped to, whatever the edit holds.
  int SetPositionValue() const { return FPosition; }
  // The edit holds a whole number within the range.
  bool TextInRange() const;
  // Why the typed text cannot be saved, named Caption, and which position is kept; empty when
  // it can.
  std::string WhyInvalid(const std::string& Caption) const;
  // Clamped to the range; the edit shows it without thousands separator.
  void SetPosition(int Position);
  void Step(int Delta);
  QToolButton* UpButton() const { return FUp; }
  QToolButton* DownButton() const { return FDown; }

 private:
  QLineEdit* FAssociate;
  QToolButton* FUp;
  QToolButton* FDown;
  int FMin;
  int FMax;
  int FPosition;
};

// An edit with its up-down. The edit is marked invalid while it holds no whole number within
// the range (an owner with a rule of its own marks it after that).
class TEditUpDown : public QWidget {
 public:
  TEditUpDown(int Min, int Max, int Position, QWidget* Parent = nullptr);
  std::string WhyInvalid(const std::string& Caption) const { return FUpDown->WhyInvalid(Caption); }

  // The text as typed, a number in range or not.
  QString Text() const { return FEdit->text(); }
  void SetText(const QString& NewText) { FEdit->setText(NewText); }
  // The typed number when it is one within the range, else the value last set or stepped to.
  int Value() const { return FUpDown->Position(); }
  // Clamped to the range; the edit shows it.
  void SetValue(int NewValue) { FUpDown->SetPosition(NewValue); }
  // The value last set or stepped to, whatever the edit holds.
  int KeptValue() const { return FUpDown->SetPositionValue(); }
  // The edit holds a whole number within the range.
  bool TextInRange() const { return FUpDown->TextInRange(); }
  int Min() const { return FUpDown->Min(); }
  int Max() const { return FUpDown->Max(); }
  // The edit itself, for what its owner connects to its text and marks on it.
  QLineEdit* LineEdit() const { return FEdit; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QLineEdit* FEdit = nullptr;
  TUpDown* FUpDown = nullptr;
};

// The text as an integer: digits with an optional sign and nothing else.
bool TextToInt(const std::string& Text, int& Value);
int TextToIntDef(const std::string& Text, int Default);

// The first id of Low..High that Used lacks; Fallback when every one is used.
int FirstFreeId(int Low, int High, const std::vector<int>& Used, int Fallback);

// A scroll area that asks for the room its content wants: a dialog opens large enough to show it
// all where the screen allows, and scrolls inside where it does not.
class TFitScrollArea : public QScrollArea {
 public:
  explicit TFitScrollArea(QWidget* Parent = nullptr);
  QSize sizeHint() const override;

 protected:
  bool viewportEvent(QEvent* Event) override;
};

// A scroll box whose content is a column: a fixed head (buttons, fields), then item frames in the
// order they are placed. Items belong to the content widget.
class TItemScrollBox : public TFitScrollArea {
 public:
  explicit TItemScrollBox(QWidget* Parent = nullptr);
  QWidget* Content() const { return FContent; }
  void AddHead(QWidget* Widget);
  // Below After (an item or a head widget), or last when After is null.
  void Place(QWidget* Item, QWidget* After);
  // The widgets of the column in order, heads included.
  std::vector<QWidget*> Column() const;

 private:
  QWidget* FContent;
  QVBoxLayout* FLayout;
};

}  // namespace qor
