#pragma once

// What a user finds cut or needlessly scrolled in a window as it stands: the check the dialogs and
// windows of both the editor and the Linux settings are held to.

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/grids/grid.h"
#include "editor/helpers/dialog_placement.h"

namespace qor::test {

// What a user would find cut or needlessly scrolled in Dialog as it stands, one line each: a grid
// column narrower than its texts ask or past the grid's edge, a grid whose last row (the entry
// row) lies outside its view, a grid or label cut by what holds it, a label narrower or lower than
// its text, a button, check box, list item or drop-down narrower than its text, a gap a hidden
// tab leaves in its tab bar, and a scroll bar
// while the dialog is smaller than the room the screen gives it. A window that is no dialog (a
// main window) scrolls its grids by design: there only their being cut by what holds them counts.
inline std::vector<std::string> SizeFaults(QWidget& Dialog) {
  const bool dialog = qobject_cast<QDialog*>(&Dialog) != nullptr;
  std::vector<std::string> faults;
  const QSize room = DialogRoom(&Dialog);
  auto name = [](const QWidget& Widget) {
    const QString objectName = Widget.objectName();
    return (objectName.isEmpty() ? QString::fromLatin1(Widget.metaObject()->className())
                                 : objectName)
        .toStdString();
  };
  // Whether a scroll area around Widget scrolls while the dialog fills the room in that
  // direction: there the content may lie beyond its view.
  auto scrolledAtTheRoom = [&](const QWidget& Widget) {
    for (const QWidget* up = Widget.parentWidget(); up != nullptr && up != &Dialog;
         up = up->parentWidget()) {
      const auto* area = qobject_cast<const QScrollArea*>(up);
      if (area == nullptr) continue;
      if ((area->verticalScrollBar()->isVisible() && Dialog.height() >= room.height()) ||
          (area->horizontalScrollBar()->isVisible() && Dialog.width() >= room.width()))
        return true;
    }
    return false;
  };
  auto wholeInView = [&](const QWidget& Widget) {
    return Widget.visibleRegion().boundingRect() == Widget.rect() || scrolledAtTheRoom(Widget);
  };
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&Dialog)) continue;
    if (auto* grid = dynamic_cast<TQorGrid*>(widget)) {
      QTableView& view = *grid->View();
      const std::string which = name(*grid);
      if (!wholeInView(*grid)) faults.push_back(which + " is cut by what holds it");
      // The row header draws the current row's text bold.
      if (const QHeaderView* header = view.verticalHeader(); header->isVisible()) {
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int row = 0; row < view.model()->rowCount(); ++row) {
          if (view.isRowHidden(row)) continue;
          const QString text = view.model()->headerData(row, Qt::Vertical).toString();
          const int wanted = metrics.horizontalAdvance(text) + 2 * margin;
          if (wanted > header->width())
            faults.push_back(fmt::format("{} row header \"{}\" is cut in bold: {} for {}", which,
                                         text.toStdString(), header->width(), wanted));
        }
      }
      if (!dialog) continue;
      for (int col = 0; col < view.model()->columnCount(); ++col) {
        if (view.isColumnHidden(col)) continue;
        // What the column's texts ask for.
        const int wanted = static_cast<QAbstractItemView&>(view).sizeHintForColumn(col);
        if (view.columnWidth(col) < wanted)
          faults.push_back(fmt::format("{} column {} is {} wide, its texts ask {}", which, col,
                                       view.columnWidth(col), wanted));
        if (view.columnViewportPosition(col) + view.columnWidth(col) > view.viewport()->width() + 1)
          faults.push_back(fmt::format("{} column {} is cut by the grid's edge", which, col));
      }
      const int last = view.model()->rowCount() - 1;
      if (last >= 0 &&
          view.rowViewportPosition(last) + view.rowHeight(last) > view.viewport()->height())
        faults.push_back(fmt::format("{} row {} lies outside its view", which, last));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      const QString text = label->text();
      if (text.isEmpty() || Qt::mightBeRichText(text)) continue;
      const QRect shown = label->contentsRect();
      const QSize needed = label->wordWrap()
                               ? QSize(0, label->heightForWidth(label->width()))
                               : label->fontMetrics().size(Qt::TextShowMnemonic, text);
      if (needed.width() > shown.width() || needed.height() > label->height() ||
          !wholeInView(*label))
        faults.push_back(fmt::format("label \"{}\" is cut: {}x{} for {}x{}", text.toStdString(),
                                     shown.width(), label->height(), needed.width(),
                                     needed.height()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      const QString text = button->text();
      if (text.isEmpty() || qobject_cast<QToolButton*>(button) != nullptr) continue;
      // A push button's text with a little room for its frame; a check box's or radio button's
      // with its mark.
      const int wanted = qobject_cast<QPushButton*>(button) != nullptr
                             ? button->fontMetrics().size(Qt::TextShowMnemonic, text).width() + 4
                             : button->sizeHint().width();
      if (button->width() < wanted)
        faults.push_back(fmt::format("button \"{}\" is cut: {} for {}", text.toStdString(),
                                     button->width(), wanted));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
      // An item's text where the style draws it, beside its check mark, within the view.
      for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(item);
        option.rect.setRight(std::min(option.rect.right(), list->viewport()->width() - 1));
        option.text = item->text();
        option.features = QStyleOptionViewItem::HasDisplay;
        if ((item->flags() & Qt::ItemIsUserCheckable) != 0)
          option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect text =
            list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list);
        const int wanted = list->fontMetrics().horizontalAdvance(item->text()) + 2 * (margin + 1);
        if (wanted > text.width() && !list->horizontalScrollBar()->isVisible())
          faults.push_back(fmt::format("{} item \"{}\" is cut: {} for {}", name(*list),
                                       item->text().toStdString(), text.width(), wanted));
      }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = combo->isEditable();
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, combo);
      const int wanted = combo->fontMetrics().horizontalAdvance(combo->currentText());
      if (wanted > field.width())
        faults.push_back(fmt::format("drop-down \"{}\" is cut: {} for {}",
                                     combo->currentText().toStdString(), field.width(), wanted));
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
      // A hidden tab leaves no gap: each shown tab begins where the one before ends.
      int end = -1;
      for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        const QRect tab = bar->tabRect(i);
        const int begin =
            bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast
                ? tab.top()
                : tab.left();
        if (end >= 0 && begin != end + 1)
          faults.push_back(fmt::format("tab \"{}\" of {} begins {} past the one before",
                                       bar->tabText(i).toStdString(), name(*bar), begin - end - 1));
        end = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast
                  ? tab.bottom()
                  : tab.right();
      }
    } else if (auto* area = qobject_cast<QScrollArea*>(widget)) {
      if (area->verticalScrollBar()->isVisible() && Dialog.height() < room.height())
        faults.push_back(fmt::format("{} scrolls down though the dialog is {} high of {}",
                                     name(*area), Dialog.height(), room.height()));
      if (area->horizontalScrollBar()->isVisible() && Dialog.width() < room.width())
        faults.push_back(fmt::format("{} scrolls across though the dialog is {} wide of {}",
                                     name(*area), Dialog.width(), room.width()));
    }
  }
  return faults;
}

}  // namespace qor::test
