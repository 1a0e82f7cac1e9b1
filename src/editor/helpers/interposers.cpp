/*
 * Shows a control's validity through its palette and remembers it in a dynamic property. Setting
 * validity writes the Tag first and then paints; refreshing paints from the stored Tag alone, so
 * the look can be rebuilt after a control was disabled.
 */
#include "editor/helpers/interposers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace qor {

namespace {

constexpr const char* cTagProperty = "qorTag";

// A combo box or button paints its face with Button, text fields with Base.
void SetBackground(QWidget* Control, const QColor& Color) {
  // Works on a copy of the control's own palette, so its other colour roles stay as they are.
  QPalette palette = Control->palette();
  palette.setColor(QPalette::Base, Color);
  if (qobject_cast<QComboBox*>(Control) != nullptr ||
      qobject_cast<QAbstractButton*>(Control) != nullptr)
    palette.setColor(QPalette::Button, Color);
  Control->setPalette(palette);
}

QColor WindowColor() {
  // Read from the application's palette, because the control's own Base may already hold the
  // invalid colour.
  return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor ButtonFaceColor() {
  return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

void ShowValidity(QWidget* Edit, bool Valid) {
  if (Valid) {
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Text,
                     QApplication::palette().color(QPalette::Active, QPalette::Text));
    Edit->setPalette(palette);
    SetBackground(Edit, WindowColor());
  } else {
    SetBackground(Edit, cInvalidColor);
  }
}

}  // namespace

int GetTag(const QWidget* Control) {
  // A control that was never tagged has no such property and gives 0, which counts as valid.
  return Control->property(cTagProperty).toInt();
}

void SetTag(QWidget* Control, int Tag) {
  Control->setProperty(cTagProperty, Tag);
}

void TForm::SetEditValid(QWidget* Edit, bool Valid) {
  SetTag(Edit, Valid ? 1 : -1);
  ShowValidity(Edit, Valid);
}

void TForm::RefreshEditValid(QWidget* Edit) {
  ShowValidity(Edit, GetTag(Edit) != -1);
}

void TForm::UpdateEditColor(QWidget* Edit) {
  // The Tag is left alone here, so an invalid field gets its colour back at the next call once it
  // is enabled.
  if (!Edit->isEnabled()) {
    SetBackground(Edit, ButtonFaceColor());
    return;
  }
  SetBackground(Edit, WindowColor());
  RefreshEditValid(Edit);
}

void TForm::SetControlValid(QWidget* Control, bool Valid) {
  SetTag(Control, Valid ? 1 : -1);
}

void TFrame::UpdateGridColor(QWidget* Grid) {
  SetBackground(Grid, Grid->isEnabled() ? WindowColor() : ButtonFaceColor());
}

}  // namespace qor
