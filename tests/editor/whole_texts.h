#pragma once

// Whether a window shows every text it holds whole at the size it has: labels, check boxes,
// buttons and line edits whose text is wider than their room, and controls of one parent that
// cover each other. Only what is shown counts.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace qor::test {

inline std::string NameOf(const QWidget* Widget) {
  const QString name = Widget->objectName();
  return (name.isEmpty() ? QString::fromLatin1(Widget->metaObject()->className()) : name)
      .toStdString();
}

// One line per text that does not fit: the widget, its text, the room and the width it needs.
inline std::vector<std::string> CutTexts(const QWidget* Root) {
  std::vector<std::string> cut;
  auto check = [&cut, Root](const QWidget* Widget, const QString& Text, int Room, int Needed) {
    // Beyond the window's edge the room is cut short.
    const QRect shown = QRect(Widget->mapTo(Root, QPoint(0, 0)), Widget->size()) & Root->rect();
    Room = std::min(Room, Room - (Widget->width() - shown.width()));
    if (Needed > Room) {
      cut.push_back(NameOf(Widget) + " \"" + Text.toStdString() + "\": " + std::to_string(Room) +
                    " < " + std::to_string(Needed));
    }
  };
  for (const QWidget* w : Root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(Root) || w->width() <= 0) continue;
    const QFontMetrics metrics(w->font());
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
      if (label->wordWrap() || label->text().contains('<') || label->text().isEmpty()) continue;
      check(label, label->text(), label->contentsRect().width(),
            metrics.horizontalAdvance(label->text()));
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
      if (edit->echoMode() != QLineEdit::Normal || edit->text().isEmpty()) continue;
      // The frame and the edit's own margin of two pixels a side.
      const int frame =
          edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
      check(edit, edit->text(), edit->width() - 2 * frame - 4,
            metrics.horizontalAdvance(edit->text()));
    } else if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
      check(box, box->text(), box->width(), box->sizeHint().width());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      if (button->text().isEmpty()) continue;
      check(button, button->text(), button->width(),
            metrics.horizontalAdvance(QString(button->text()).remove('&')) + 4);
    }
  }
  return cut;
}

// One line per pair of shown labels, edits and buttons of one parent that cover each other.
inline std::vector<std::string> OverlappingControls(const QWidget* Parent) {
  std::vector<const QWidget*> controls;
  for (const QWidget* w : Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisibleTo(Parent)) continue;
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QAbstractButton*>(w) || w->inherits("QComboBox")) {
      controls.push_back(w);
    }
  }
  std::vector<std::string> overlaps;
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (controls[i]->geometry().intersects(controls[j]->geometry())) {
        overlaps.push_back(NameOf(controls[i]) + " and " + NameOf(controls[j]));
      }
    }
  }
  return overlaps;
}

}  // namespace qor::test
