/*
 * Creates the settings dialogs on first request and keeps each one for later requests, so a
 * dialog's state lasts as long as this object. It also registers a callback that tells whether to
 * reset after a serial write, answered from the options dialog.
 */
#include "editor/dialogs/settings_dialogs.h"

#include "editor/dialogs/device_settings_dialogs.h"
#include "editor/dialogs/modem_port_dialogs.h"
#include "editor/dialogs/options_dialog.h"

namespace qor {

TSettingsDialogs::TSettingsDialogs(TEditorDocument& Document, QWidget* Owner, TFormatGetter Format,
                                   TQorOptionsIni& Ini)
    : FDocument(Document), FOwner(Owner), FFormat(std::move(Format)), FIni(Ini) {}

TSettingsDialogs::~TSettingsDialogs() {
  // The registered callback captures this object, so the previous one is put back before the
  // members go. Without a registrar there is nothing to restore.
  if (FResetRegistrar) FResetRegistrar(std::move(FPreviousReset));
}

void TSettingsDialogs::RegisterEntries(TResetRegistrar ResetRegistrar) {
  if (ResetRegistrar) {
    FResetRegistrar = std::move(ResetRegistrar);
    // The registrar returns the callback it replaces, which is kept for the destructor.
    FPreviousReset = FResetRegistrar([this] { return ResetAfterSerialWrite(); });
  }
}

TChatFileDialog* TSettingsDialogs::GetChatFileForm() {
  // The returned pointer is not owned by the caller.
  if (!FChatFile) FChatFile = std::make_unique<TChatFileDialog>(FDocument, FOwner);
  return FChatFile.get();
}

TSmsDialog* TSettingsDialogs::GetForm_SMS() {
  if (!FSms) FSms = std::make_unique<TSmsDialog>(FDocument, FOwner);
  return FSms.get();
}

TFormGeneralSettings* TSettingsDialogs::GetFormGeneralSettings() {
  if (!FGeneral) FGeneral = std::make_unique<TFormGeneralSettings>(FDocument, FOwner);
  return FGeneral.get();
}

TFormModemSettings* TSettingsDialogs::GetFormModemSettings() {
  if (!FModem) FModem = std::make_unique<TFormModemSettings>(FDocument, FOwner);
  return FModem.get();
}

TIntervalGroupsForm* TSettingsDialogs::GetIntervalGroupsForm() {
  if (!FIntervals) FIntervals = std::make_unique<TIntervalGroupsForm>(FDocument, FOwner);
  return FIntervals.get();
}

TOptionsForm* TSettingsDialogs::GetOptionsForm() {
  if (!FOptions) FOptions = std::make_unique<TOptionsForm>(FDocument, FFormat, FIni, FOwner);
  return FOptions.get();
}

// Asking does not create the options dialog: until GetOptionsForm has run the answer is true,
// afterwards it follows the dialog.
bool TSettingsDialogs::ResetAfterSerialWrite() const {
  // The box starts ticked at every program start.
  return FOptions ? FOptions->ResetAfterWrite() : true;
}

}  // namespace qor
