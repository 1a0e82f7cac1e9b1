#pragma once

// Input fields that show their validity by colour instead of refusing input. A control's validity
// lives in its Tag (a widget property): 1 valid, -1 invalid, anything else counts as valid.

#include <QColor>

class QWidget;

namespace qor {

// The colour of an invalid field (0x4A6EFF as blue, green, red).
inline const QColor cInvalidColor(255, 110, 74);

int GetTag(const QWidget* Control);
void SetTag(QWidget* Control, int Tag);

// The routines every form shares. Window colour is the palette's Base, button face its Button.
struct TForm {
  // Valid: Tag 1, window-text font on the window colour; invalid: Tag -1 on cInvalidColor, the
  // font colour left as it is.
  static void SetEditValid(QWidget* Edit, bool Valid);
  // The look from the Tag again.
  static void RefreshEditValid(QWidget* Edit);
  // Disabled: button face; enabled: window colour, then the look from the Tag.
  static void UpdateEditColor(QWidget* Edit);
  // The Tag alone, no colour (tool buttons).
  static void SetControlValid(QWidget* Control, bool Valid);
};

// The same for frames, under the frames' names.
struct TFrame {
  static void SetControlValid(QWidget* Control, bool Valid) { TForm::SetEditValid(Control, Valid); }
  static void RefreshControlValid(QWidget* Edit) { TForm::RefreshEditValid(Edit); }
  static void UpdateEditColor(QWidget* Edit) { TForm::UpdateEditColor(Edit); }
  // Window colour when enabled, button face when disabled.
  static void UpdateGridColor(QWidget* Grid);
};

}  // namespace qor
