#include "linuxui/settings_dialog.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ui_services.h"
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
}

void TSettingsDialog::accept() {
  std::vector<std::string> leftOut;
  GetRefusedFields(leftOut);
  if (!ConfirmRefusedFields(this, leftOut)) return;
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
