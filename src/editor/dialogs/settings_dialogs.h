#pragma once

// The owner of the settings dialogs: the port grid's modem chat and SMS dialogs, the general,
// modem and interval settings, and the options. Each dialog is made on its first request and
// kept; while the owner lives, the grid's getters and the serial road's reset tick are its own.

#include <QWidget>

#include <functional>
#include <memory>

#include "editor/helpers/dialog_entries.h"

namespace qor {

class TCSVFormat;
class TChatFileDialog;
class TEditorDocument;
class TFormGeneralSettings;
class TFormModemSettings;
class TIntervalGroupsForm;
class TOptionsForm;
class TQorOptionsIni;
class TSmsDialog;

class TSettingsDialogs {
 public:
  using TFormatGetter = std::function<TCSVFormat*()>;
  // The serial road's reset tick: a registration that returns the one it replaces.
  using TResetOption = std::function<bool()>;
  using TResetRegistrar = std::function<TResetOption(TResetOption)>;

  // Format is the loader/saver's CSV format, Ini the program's [Options] section.
  TSettingsDialogs(TEditorDocument& Document, QWidget* Owner, TFormatGetter Format,
                   TQorOptionsIni& Ini);
  ~TSettingsDialogs();
  TSettingsDialogs(const TSettingsDialogs&) = delete;
  TSettingsDialogs& operator=(const TSettingsDialogs&) = delete;

  // Registers the reset tick; the destructor gives the previous one back.
  void RegisterEntries(TResetRegistrar ResetRegistrar = nullptr);

  TChatFileDialog* GetChatFileForm();
  TSmsDialog* GetForm_SMS();
  TFormGeneralSettings* GetFormGeneralSettings();
  TFormModemSettings* GetFormModemSettings();
  TIntervalGroupsForm* GetIntervalGroupsForm();
  TOptionsForm* GetOptionsForm();

  // The options' tick, ticked until the dialog says otherwise.
  bool ResetAfterSerialWrite() const;

 private:
  TEditorDocument& FDocument;
  QWidget* FOwner;
  TFormatGetter FFormat;
  TQorOptionsIni& FIni;
  TResetRegistrar FResetRegistrar;
  TResetOption FPreviousReset;
  std::unique_ptr<TChatFileDialog> FChatFile;
  std::unique_ptr<TSmsDialog> FSms;
  std::unique_ptr<TFormGeneralSettings> FGeneral;
  std::unique_ptr<TFormModemSettings> FModem;
  std::unique_ptr<TIntervalGroupsForm> FIntervals;
  std::unique_ptr<TOptionsForm> FOptions;
};

}  // namespace qor
