#include "linuxui/settings_dialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ui_services.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/linuxui.h"
#include "linuxui/shared_widgets.h"
#include "model/setup_data.h"

namespace qor {

namespace {

std::vector<QPointer<QWidget>>& KeptDialogs() {
  static std::vector<QPointer<QWidget>> dialogs;
  return dialogs;
}

}  // namespace

TSettingsDialog::TSettingsDialog(QWidget* Parent) : QDialog(Parent) {
  auto* layout = new QVBoxLayout(this);
  FBody = new QVBoxLayout;
  layout->addLayout(FBody, 1);
  FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(FButtons);
  connect(FButtons, &QDialogButtonBox::accepted, this, &TSettingsDialog::accept);
  connect(FButtons, &QDialogButtonBox::rejected, this, &TSettingsDialog::reject);
}

void TSettingsDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A window shown again by the system (restored) keeps what is being edited.
  if (Event->spontaneous()) return;
  if (TLinuxConfFrame* frame = GetLinuxConfFrame_UI()) frame->FlushEditor();
  ParseFiles();
  LoadFrames();
  FitDialogToScreen(this);
  FLoaded = State();
  // A button may act on what no input shows (a key file read, an item deleted).
  FPressed = false;
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (button->isCheckable() || FButtons->isAncestorOf(button)) continue;
    connect(button, &QAbstractButton::clicked, this, &TSettingsDialog::ButtonPressed,
            Qt::UniqueConnection);
  }
}

void TSettingsDialog::ButtonPressed() {
  FPressed = true;
}

std::vector<std::string> TSettingsDialog::State() const {
  std::vector<std::string> state;
  // Each widget by its kind, so one added or removed (an item, an open cell editor) counts as a
  // change, and whether it was hidden on purpose (an item deleted, freed later). Not whether it
  // is shown yet: a widget made while loading is shown after the load.
  for (const QWidget* widget : findChildren<QWidget*>()) {
    // Qt's own parts of a scroll area (its bars and their holders) show and hide with the layout
    // after the load: they hold no input.
    if (widget->objectName().startsWith(QLatin1String("qt_")) ||
        qobject_cast<const QScrollBar*>(widget) != nullptr)
      continue;
    const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    std::string line = fmt::format("{} {}{}", widget->metaObject()->className(),
                                   widget->objectName().toStdString(), hidden ? " hidden" : "");
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
      line += " " + edit->text().toStdString();
    } else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
      line += fmt::format(" {} {} {}", combo->count(), combo->currentIndex(),
                          combo->currentText().toStdString());
    } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      if (button->isCheckable()) line += button->isChecked() ? " on" : " off";
    } else if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
      line += " " + spin->text().toStdString();
    } else if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
      line += " " + plain->toPlainText().toStdString();
    } else if (auto* rich = qobject_cast<const QTextEdit*>(widget)) {
      line += " " + rich->toPlainText().toStdString();
    } else if (auto* list = qobject_cast<const QListWidget*>(widget)) {
      for (int i = 0; i < list->count(); ++i)
        line += fmt::format(" {}={}", list->item(i)->text().toStdString(),
                            static_cast<int>(list->item(i)->checkState()));
    } else if (auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
      line += fmt::format(" {}", tabs->count());
    } else if (auto* grid = dynamic_cast<const TQorGrid*>(widget)) {
      line += fmt::format(" {}x{}", grid->ColCount(), grid->RowCount());
      for (int row = 0; row < grid->RowCount(); ++row) {
        for (int col = 0; col < grid->ColCount(); ++col) line += "|" + grid->CellText(col, row);
      }
    } else if (auto* dynamic = dynamic_cast<const TDynamicTabs*>(widget)) {
      line += fmt::format(" {}", dynamic->Count());
    }
    state.push_back(std::move(line));
  }
  AddState(state);
  return state;
}

void TSettingsDialog::accept() {
  // Before the question, whose box is a child too.
  const bool unchanged = !FPressed && !FLoaded.empty() && State() == FLoaded;
  std::vector<std::string> leftOut;
  GetRefusedFields(leftOut);
  if (!ConfirmRefusedFields(this, leftOut)) return;
  // Saved again, what was read would lose what the generators cannot write back (a line a
  // file held that the model does not, a value the model recomputes). A question names what
  // is saved instead of a value as read: then OK saves.
  if (unchanged && leftOut.empty()) {
    QDialog::accept();
    return;
  }
  SaveFrames();
  GenerateFiles();
  if (TLinuxConfFrame* frame = GetLinuxConfFrame_UI()) frame->RefreshView();
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) setup->SetModified(true);
  QDialog::accept();
}

void TSettingsDialog::reject() {
  CancelChanges();
  QDialog::reject();
}

void KeepDialogUntilExit(QWidget* Dialog) {
  KeptDialogs().emplace_back(Dialog);
}

void DestroyLinuxDialogs() {
  std::vector<QPointer<QWidget>> dialogs;
  dialogs.swap(KeptDialogs());
  for (QPointer<QWidget>& dialog : dialogs) delete dialog.data();
}

}  // namespace qor
