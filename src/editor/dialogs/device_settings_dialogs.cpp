/*
 * Lets the user edit three groups of settings of the open configuration: time and GPS, modem, and
 * the sending intervals of analog measurements. Values go from the setup data into the controls,
 * and Loaded() then marks them as the starting point for the field guards. On OK the guards report
 * refused fields, the user confirms or returns to the dialog, and only then are the values stored
 * and the setup marked as modified. The time dialog loads its general settings in
 * FillFromGeneralSettings(), apart from showEvent(), so that method has to run before the dialog
 * is shown.
 */
#include "editor/dialogs/device_settings_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document/editor_document.h"
#include "editor/helpers/dialog_placement.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#include "editor/helpers/typed_spin_box.h"
#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "foundation/ui_services.h"
#include "linuxconf/linux_conf.h"
#include "model/general_settings.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Heights of the time dialog that showEvent() requests: the first without GPS choices, when the
// zone list is hidden, the second with them. FitHeight() may exceed both.
constexpr int kPlainHeight = 220;
constexpr int kZoneHeight = 274;

// The upper limit of 32767 lies within uint16_t, the type these seconds are cast to when saved.
// The 20 is what the box shows until a value has been loaded.
TTypedSpinBox* SecondsBox(QWidget* Parent, const QString& Name) {
  auto* box = new TTypedSpinBox(Parent);
  box->setObjectName(Name);
  box->setRange(0, 32767);
  box->setValue(20);
  return box;
}

// What a guarded number box saves: as typed when taken, else as loaded.
int SavedNumber(const TFieldGuard& Fields, const TTypedSpinBox* Box) {
  // Text that does not convert to a whole number falls back to the value of the box, so the caller
  // gets an int in either case.
  return TryStrToInt(Fields.Text(Box)).value_or(Box->value());
}

// Cancel is connected here, while OK is handed back through the reference because what it does
// differs per dialog; the caller must connect it. The row has no parent until the caller adds it
// to the dialog's layout.
QHBoxLayout* OkCancel(QDialog* Dialog, QPushButton*& Ok) {
  Ok = new QPushButton(QStringLiteral("OK"), Dialog);
  Ok->setObjectName(QStringLiteral("Button_OK"));
  Ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), Dialog);
  cancel->setObjectName(QStringLiteral("Button_Cancel"));
  QObject::connect(cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(Ok);
  row->addWidget(cancel);
  return row;
}

// Null when the setup has no Linux configuration or one of another type, so callers must test the
// result.
TLinuxConf* LinuxConfOf(TKXSetupData& Setup) {
  return dynamic_cast<TLinuxConf*>(Setup.GetLinuxConf());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Time settings

TFormGeneralSettings::TFormGeneralSettings(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("FormGeneralSettings"));
  setWindowTitle(QStringLiteral("Time Settings"));

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* timeouts = new QGroupBox(QStringLiteral("Timeouts"), options);
  auto* timeoutRow = new QHBoxLayout(timeouts);
  FTimeout = SecondsBox(timeouts, QStringLiteral("UpDown1"));
  timeoutRow->addWidget(new QLabel(QStringLiteral("Device initialization"), timeouts));
  // The name given here is the one the field goes by in the guard's report. Registering comes
  // before showEvent(), whose Loaded() call covers the fields known by then.
  FFields.Add(FTimeout, "device initialization");
  timeoutRow->addWidget(FTimeout);
  timeoutRow->addWidget(new QLabel(QStringLiteral("seconds"), timeouts));
  timeoutRow->addStretch(1);

  auto* zone = new QGroupBox(QStringLiteral("Time Zone"), options);
  auto* zoneGrid = new QGridLayout(zone);
  FCorrectionLabel = new QLabel(QStringLiteral("Time zone correction (hours):"), zone);
  FCorrection = new QComboBox(zone);
  FCorrection->setObjectName(QStringLiteral("ComboBox_TZCorr"));
  // Fills in 25 entries from -12 to 12. The text of an entry is the value itself: it is looked up
  // by text when loading and converted back from text when saving, so the entries must remain
  // plain numbers.
  for (int hours = -12; hours <= 12; ++hours) FCorrection->addItem(QString::number(hours));
  FCorrection->setCurrentText(QStringLiteral("0"));
  FCorrectionLabel->setBuddy(FCorrection);
  FDaylight = new QCheckBox(QStringLiteral("Use daylight savings"), zone);
  FDaylight->setObjectName(QStringLiteral("CheckBoxDaylightSavings"));
  FZones = new QComboBox(zone);
  FZones->setObjectName(QStringLiteral("ComboBox_TZList"));
  FEnableGPS = new QCheckBox(QStringLiteral("enable GPS"), zone);
  FEnableGPS->setObjectName(QStringLiteral("CheckBoxEnableGPS"));
  FGPSLabel = new QLabel(QStringLiteral("GPS port:"), zone);
  FGPSPort = new QComboBox(zone);
  FGPSPort->setObjectName(QStringLiteral("comboGPSPort"));
  const std::array<const char*, 3> ports = {"Optical", "3-RS232", "5-RS422"};
  // The port code is stored as item data. Loading searches by this code and saving reads it back,
  // so neither depends on the caption.
  for (int code = 0; code < static_cast<int>(ports.size()); ++code)
    FGPSPort->addItem(QString::fromLatin1(ports[static_cast<size_t>(code)]), code);
  FGPSPort->setCurrentIndex(0);
  FGPSLabel->setBuddy(FGPSPort);
  // Label and port start hidden, because the number of GPS choices is known only in showEvent(),
  // which decides about them.
  FGPSLabel->hide();
  FGPSPort->hide();
  zoneGrid->addWidget(FZones, 0, 0, 1, 2);
  zoneGrid->addWidget(FCorrectionLabel, 1, 0);
  zoneGrid->addWidget(FCorrection, 1, 1);
  zoneGrid->addWidget(FDaylight, 2, 0, 1, 2);
  zoneGrid->addWidget(FEnableGPS, 3, 0, 1, 2);
  zoneGrid->addWidget(FGPSLabel, 4, 0);
  zoneGrid->addWidget(FGPSPort, 4, 1);

  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(timeouts);
  optionsLayout->addWidget(zone);

  QPushButton* ok = nullptr;
  QHBoxLayout* buttons = OkCancel(this, ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(options, 1);
  layout->addLayout(buttons);

  // activated() is sent when the user picks an entry and not when code sets the index. Filling the
  // list in showEvent() therefore does not overwrite the loaded correction and daylight setting.
  connect(FZones, &QComboBox::activated, this, [this] { ComboBox_TZListChange(); });
  connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// Copies the general settings into the controls. Without a configuration the controls keep what
// they show. It must come before showEvent(), which calls FFields.Loaded() on the contents found
// then.
void TFormGeneralSettings::FillFromGeneralSettings() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  TGeneralConf& general = setup->GetGeneralConf();
  FTimeout->ShowValue(general.DevInitTimeout);
  // The correction is kept in an unsigned byte but means a signed number: a stored 251 becomes -5
  // through the cast, and "-5" is then looked up. A value outside the list gives -1 and leaves the
  // selection alone.
  const int index =
      FCorrection->findText(QString::number(static_cast<int8_t>(general.TimeZoneCorr)));
  if (index >= 0) FCorrection->setCurrentIndex(index);
  // The stored flag has the opposite sense of the check box: 0 means that daylight saving is in
  // use. Button1Click() inverts it again.
  FDaylight->setChecked(general.DaySavNotInUse == 0);
  FEnableGPS->setChecked(general.EnableGPS == 1);
  const int port = FGPSPort->findData(static_cast<int>(general.GetGPSPort()));
  if (port >= 0) FGPSPort->setCurrentIndex(port);
}

// Adapts the dialog to the product: without GPS choices the correction is set by hand, with them
// it follows the chosen time zone. A missing configuration counts as no choices, so the other
// branch can use setup without a test.
void TFormGeneralSettings::showEvent(QShowEvent* Event) {
  TKXSetupData* setup = FDocument.GetSetupData();
  const int choices = setup != nullptr ? setup->GetProductSettings().GPSChoiceCount : 0;
  if (choices <= 0) {
    FZones->hide();
    // An empty list has the index -1, which tells Button1Click() to leave the local zone as it is.
    FZones->clear();
    FGPSLabel->hide();
    FEnableGPS->hide();
    FEnableGPS->setChecked(false);
    FGPSPort->hide();
    FCorrection->setEnabled(true);
    FDaylight->setEnabled(true);
    FCorrectionLabel->setEnabled(true);
    FitHeight(kPlainHeight);
  } else {
    const TTimeZoneList& zones = setup->GetTimeZones();
    // The dialog can be shown more than once; without clearing, the zones would be added again
    // each time.
    FZones->clear();
    for (int i = 0; i < zones.Count(); ++i)
      FZones->addItem(AnsiToQString(zones.GetZone(i)->GetDescription()), i);
    if (const TPosixTimezoneString* local = zones.GetLocalZone()) {
      // The local zone is selected by its description. If no entry matches, findText() returns -1
      // and the list shows no selection.
      FZones->setCurrentIndex(FZones->findText(AnsiToQString(local->GetDescription())));
      FZones->setToolTip(AnsiToQString(local->GetRule()));
    }
    FZones->show();
    FEnableGPS->show();
    // With a single choice there is no port to pick, so label and list appear from two choices on.
    FGPSLabel->setVisible(choices > 1);
    FGPSPort->setVisible(choices > 1);
    // With a zone list the correction and the daylight setting are derived from the zone in
    // ComboBox_TZListChange(), so they are shown but locked.
    FCorrection->setEnabled(false);
    FDaylight->setEnabled(false);
    FCorrectionLabel->setEnabled(false);
    FitHeight(kZoneHeight);
  }
  // Comes after the controls are set up, since a refused field is saved with its loaded value.
  FFields.Loaded();
  QDialog::showEvent(Event);
}

void TFormGeneralSettings::FitHeight(int Height) {
  // The height asked for, unless the layout needs more for the shown controls and font.
  layout()->activate();
  // The size hint wins when it is larger: with a request of 220 and a hint of 250 the dialog
  // becomes 250 high. The width is left unchanged.
  resize(width(), std::max(Height, minimumSizeHint().height()));
}

// A value outside the list falls back to 0; without this, 13 would match no entry and the previous
// selection would remain.
void TFormGeneralSettings::SelectCorrection(int Hours) {
  if (Hours < -12 || Hours > 12) Hours = 0;
  FCorrection->setCurrentText(QString::number(Hours));
}

void TFormGeneralSettings::ComboBox_TZListChange() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr || FZones->currentIndex() < 0) return;
  // The item data is the index into the zone list that showEvent() stored with the entry. The list
  // must not be reordered while the dialog is open.
  const TPosixTimezoneString* zone = setup->GetTimeZones().GetZone(FZones->currentData().toInt());
  if (zone == nullptr) return;
  FZones->setToolTip(AnsiToQString(zone->GetRule()));
  // A zone without a daylight name has no daylight saving time, so the box is cleared.
  FDaylight->setChecked(!zone->GetDstName().empty());
  // An offset that does not convert to a whole number is taken as 0.
  SelectCorrection(TryStrToInt(zone->GetStdOffset()).value_or(0));
}

// Runs its checks first and stores afterwards, so a failed conversion or a declined confirmation
// leaves the configuration untouched and the dialog open. Without a configuration it returns with
// the dialog still open.
void TFormGeneralSettings::Button1Click() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  // The correction is converted before anything is stored: without one nothing changes.
  const std::string correctionText =
      FCorrection->currentIndex() >= 0 ? QStringToAnsi(FCorrection->currentText()) : "";
  const std::optional<int32_t> correction = TryStrToInt(correctionText);
  if (!correction) {
    HandleException(fmt::format("'{}' is not a valid integer value", correctionText));
    return;
  }
  std::vector<std::string> refused;
  FFields.Report("Time settings", "configuration", refused);
  // False means the user goes back to correct the fields. It must stand before the first
  // assignment below, or a part of the settings would already be stored.
  if (!ConfirmRefusedFields(this, refused)) return;
  TGeneralConf& general = setup->GetGeneralConf();
  general.DevInitTimeout = static_cast<uint16_t>(SavedNumber(FFields, FTimeout));
  // The inner cast keeps the sign within one byte and the outer one stores its bit pattern: -5
  // becomes 251, which FillFromGeneralSettings() turns back into -5.
  general.TimeZoneCorr = static_cast<uint8_t>(static_cast<int8_t>(*correction));
  general.DaySavNotInUse = FDaylight->isChecked() ? 0 : 1;
  const TProductConfSettings& product = setup->GetProductSettings();
  // The list holds three ports whatever the product offers. With one choice, index 2 is beyond the
  // count and falls back to the first port; with three choices the indexes 0 to 2 stay.
  if (FGPSPort->currentIndex() >= product.GPSChoiceCount) FGPSPort->setCurrentIndex(0);
  // A product without GPS choices keeps its stored GPS values, as SetGPS() is not called for it.
  if (product.GPSChoiceCount > 0) {
    setup->SetGPS(FEnableGPS->isChecked(), static_cast<uint8_t>(FGPSPort->currentData().toInt()));
  }
  TTimeZoneList& zones = setup->GetTimeZones();
  // Set before the time zone file is written below, because that step reads the local zone back
  // from the list.
  if (FZones->currentIndex() >= 0) zones.SetLocalZone(zones.GetZone(FZones->currentData().toInt()));
  if (TLinuxConf* linuxConf = LinuxConfOf(*setup)) {
    if (const TPosixTimezoneString* local = zones.GetLocalZone())
      linuxConf->GetTZFile()->SetText(local->GetDeviceRule());
  }
  // Comes after the file text has been replaced, so the view picks up the new rule.
  FDocument.RefreshLinuxView();
  setup->SetModified(true);
  accept();
}

// ---------------------------------------------------------------------------------------------
// Modem settings

namespace {

// Puts the label in column 0 and the edit in column 1 of the given row. MaxLength limits the
// number of characters, not the value; the value is limited by ClampWhileTyping() and the field
// guards.
QLineEdit* LabeledEdit(QWidget* Parent, QGridLayout* Grid, int Row, const char* Label,
                       const char* Name, int MaxLength) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  edit->setMaxLength(MaxLength);
  auto* label = new QLabel(QString::fromLatin1(Label), Parent);
  label->setBuddy(edit);
  Grid->addWidget(label, Row, 0);
  Grid->addWidget(edit, Row, 1);
  return edit;
}

// The edit is the parent of the validator and deletes it along with itself. A validator restricts
// typing, while text set by code is not held back by it.
void AcceptOnly(QLineEdit* Edit, const char* Pattern) {
  Edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(Pattern)), Edit));
}

// Why the modem settings cannot hold a phone number; empty when they can (an empty one too).
std::string WhyNoModemNumber(const std::string& Text) {
  try {
    // Called for its exception alone, and the encoded result is dropped. The rule for what fits
    // thus stays in one place, and the code below merely picks the wording for a number already
    // refused.
    TModemSettingsData::EncodePhoneNumber(Text);
    return {};
  } catch (const EPhoneNumberError&) {
  }
  const bool plus = !Text.empty() && Text.front() == '+';
  // The leading plus is cut off before the digits are tested. A lone "+" leaves nothing and is
  // reported as no phone number, as is "12+3", where the plus stands inside.
  const std::string_view digits = std::string_view(Text).substr(plus ? 1 : 0);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
    return "is no phone number (digits, a leading + allowed)";
  // The record keeps the last nine digits in one word pair and those before them in a word
  // that also marks the "+".
  return fmt::format(
      "does not fit the modem settings: at most {} digits, and those before the last nine make "
      "at most {}",
      TModemSettingsData::kMaxDigits, plus ? 55535 : 9999);
}

// Typing beyond the field's largest value shows the largest value.
void ClampWhileTyping(QLineEdit* Edit, qulonglong Max) {
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, [Edit, Max](const QString& Text) {
    bool ok = false;
    const qulonglong value = Text.toULongLong(&ok);
    // With a maximum of 255, typing 300 puts 255 into the field. setText() sends textChanged()
    // again, but 255 is not above the maximum, so the second call ends there. An empty field does
    // not convert and is left alone.
    if (ok && value > Max) Edit->setText(QString::number(Max));
  });
}

}  // namespace

// Sets up two guards: FFields for the plain numbers and FNumbers for the phone numbers, which
// ButtonOKClick() reports under a heading of their own.
TFormModemSettings::TFormModemSettings(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("FormModemSettings"));
  setWindowTitle(QStringLiteral("Modem Settings"));

  auto* out = new QGroupBox(QStringLiteral("Out"), this);
  auto* outGrid = new QGridLayout(out);
  FConnTimeout =
      LabeledEdit(out, outGrid, 0, "Connection connecting timeout:", "LabeledEditConnTimeout", 3);
  FMaxConnDur =
      LabeledEdit(out, outGrid, 1, "Maximum connection duration:", "LabeledEditMaxConnDur", 5);
  FCallOut[0] = LabeledEdit(out, outGrid, 2, "Number to call 1:", "LabeledEditCallOutNr1", 14);
  FCallOut[1] = LabeledEdit(out, outGrid, 3, "Number to call 2:", "LabeledEditCallOutNr2", 14);
  FCallOut[2] = LabeledEdit(out, outGrid, 4, "Number to call 3:", "LabeledEditCallOutNr3", 14);
  FDevId = LabeledEdit(out, outGrid, 5, "Unique device ID:", "LabeledEditDevId", 14);
  FMinCallLen =
      LabeledEdit(out, outGrid, 6, "Minimum connection duration:", "LabeledEditMinCallLen", 14);

  auto* in = new QGroupBox(QStringLiteral("In"), this);
  auto* inGrid = new QGridLayout(in);
  FNrChecking = new QCheckBox(QStringLiteral("Enable number checking"), in);
  FNrChecking->setObjectName(QStringLiteral("CheckBoxNRCheckingEnabled"));
  inGrid->addWidget(FNrChecking, 0, 0, 1, 2);
  FCallIn[0] = LabeledEdit(in, inGrid, 1, "Number 1:", "LabeledEditCallInNr1", 14);
  FCallIn[1] = LabeledEdit(in, inGrid, 2, "Number 2:", "LabeledEditCallInNr2", 14);
  FCallIn[2] = LabeledEdit(in, inGrid, 3, "Number 3:", "LabeledEditCallInNr3", 14);

  for (QLineEdit* edit : {FConnTimeout, FMaxConnDur, FDevId, FMinCallLen})
    AcceptOnly(edit, "[0-9]*");
  // The pattern admits a plus at any position; whether it stands in the right place is decided
  // later by WhyNoModemNumber().
  for (QLineEdit* edit :
       {FCallOut[0], FCallOut[1], FCallOut[2], FCallIn[0], FCallIn[1], FCallIn[2]})
    AcceptOnly(edit, "[0-9+]*");
  ClampWhileTyping(FConnTimeout, 255);
  ClampWhileTyping(FMinCallLen, 255);
  ClampWhileTyping(FMaxConnDur, 65535);
  ClampWhileTyping(FDevId, 65535);
  // The limits equal those of the clamping above and the range of the types used for saving: 255
  // for uint8_t, 65535 for uint16_t. A change to one of them has to be made in the three places
  // together.
  FFields.Add(FConnTimeout, "connection connecting timeout", checks::WholeNumber(0, 255));
  FFields.Add(FMaxConnDur, "maximum connection duration", checks::WholeNumber(0, 65535));
  FFields.Add(FDevId, "unique device ID", checks::WholeNumber(0, 65535));
  FFields.Add(FMinCallLen, "minimum connection duration", checks::WholeNumber(0, 255));
  // In the order of the window: the numbers to call, then the incoming ones.
  for (int i = 0; i < 3; ++i) {
    FNumbers.Add(FCallOut[i], fmt::format("number to call {}", i + 1), WhyNoModemNumber);
  }
  for (int i = 0; i < 3; ++i) {
    FNumbers.Add(FCallIn[i], fmt::format("incoming number {}", i + 1), WhyNoModemNumber);
  }
  // Matches the unchecked box the dialog starts with. The connection below is told about changes
  // only, so the first state must be set by hand.
  for (QLineEdit* edit : FCallIn) edit->setEnabled(false);
  connect(FNrChecking, &QCheckBox::toggled, this, [this](bool On) {
    for (QLineEdit* edit : FCallIn) edit->setEnabled(On);
  });

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* columns = new QHBoxLayout;
  columns->addWidget(out);
  columns->addWidget(in, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(buttons);
}

// Loads the record into the fields each time the dialog is shown, so input from an earlier,
// cancelled use does not survive. Without a configuration the fields stay as they are.
void TFormModemSettings::showEvent(QShowEvent* Event) {
  if (TKXSetupData* setup = FDocument.GetSetupData()) {
    const TModemSettingsData& modem = setup->ModemSettings();
    FConnTimeout->setText(QString::number(modem.GetDCDTimeOut()));
    FMaxConnDur->setText(QString::number(modem.GetMaxConnDur()));
    FDevId->setText(QString::number(modem.GetDevId()));
    FMinCallLen->setText(QString::number(modem.GetMinCallLen()));
    FCallOut[0]->setText(AnsiToQString(modem.GetNrToCall1()));
    FCallOut[1]->setText(AnsiToQString(modem.GetNrToCall2()));
    FCallOut[2]->setText(AnsiToQString(modem.GetNrToCall3()));
    FCallIn[0]->setText(AnsiToQString(modem.GetInNr1()));
    FCallIn[1]->setText(AnsiToQString(modem.GetInNr2()));
    FCallIn[2]->setText(AnsiToQString(modem.GetInNr3()));
    FNrChecking->setChecked(modem.GetEnNrChk());
    // setChecked() sends toggled() only when the state changes, so the fields are set here
    // explicitly to agree with the box in either case.
    for (QLineEdit* edit : FCallIn) edit->setEnabled(modem.GetEnNrChk());
    // Both guards take their starting point after the last field is filled; done earlier, they
    // would hold the old texts as the loaded ones.
    FFields.Loaded();
    FNumbers.Loaded();
  }
  QDialog::showEvent(Event);
}

void TFormModemSettings::ButtonOKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  std::vector<std::string> refused;
  FFields.Report("Modem settings", "configuration", refused);
  FNumbers.Report(kPhoneNumbersErrorMsg, "configuration", refused);
  // Both guards have added to the same list, so the user is asked once for the plain and the phone
  // numbers together. Declining returns before the record is touched.
  if (!ConfirmRefusedFields(this, refused)) return;
  // A refused field saves what the record held.
  TModemSettingsData& modem = setup->ModemSettings();
  // Held is the value now in the record and is used when the text does not convert, for instance
  // when it is empty.
  auto number = [this](QLineEdit* Edit, int32_t Held) {
    return TryStrToInt(FFields.Text(Edit)).value_or(Held);
  };
  modem.SetDCDTimeOut(static_cast<uint8_t>(number(FConnTimeout, modem.GetDCDTimeOut())));
  modem.SetEnNrChk(FNrChecking->isChecked());
  modem.SetMaxConnDur(static_cast<uint16_t>(number(FMaxConnDur, modem.GetMaxConnDur())));
  modem.SetDevId(static_cast<uint16_t>(number(FDevId, modem.GetDevId())));
  modem.SetMinCallLen(static_cast<uint8_t>(number(FMinCallLen, modem.GetMinCallLen())));
  using TPhone = TModemSettingsData::TPhoneNumber;
  // Pairs each phone number of the record with its field. A wrong pairing would store a number in
  // the wrong slot without an error, so the order must follow showEvent().
  const std::array<std::pair<TPhone, QLineEdit*>, 6> numbers = {{
      {TModemSettingsData::pnNrToCall1, FCallOut[0]},
      {TModemSettingsData::pnNrToCall2, FCallOut[1]},
      {TModemSettingsData::pnNrToCall3, FCallOut[2]},
      {TModemSettingsData::pnInNr1, FCallIn[0]},
      {TModemSettingsData::pnInNr2, FCallIn[1]},
      {TModemSettingsData::pnInNr3, FCallIn[2]},
  }};
  // A number shown as the record holds it keeps its words as they are.
  for (const auto& [which, edit] : numbers) {
    const std::string text = FNumbers.Text(edit);
    // Only a number that differs is encoded again.
    if (text != modem.GetPhoneNumber(which)) modem.SetPhoneNumber(which, text);
  }
  accept();
  setup->SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// Interval groups

TIntervalGroupsForm::TIntervalGroupsForm(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("IntervalGroupsForm"));
  setWindowTitle(QStringLiteral("Periodical sending of analog measurements"));
  // Keeps this dialog above other windows for as long as it is open.
  setWindowFlag(Qt::WindowStaysOnTopHint);

  auto* box = new QGroupBox(QStringLiteral("Groups of Analog Measurement Intervals"), this);
  auto* grid = new QGridLayout(box);
  // The array counts from 0 while names and captions count from 1: FGroups[0] is "UpDown1", shown
  // as "Group 1:" and reported as "group 1".
  for (int i = 0; i < 3; ++i) {
    FGroups[i] = SecondsBox(box, QStringLiteral("UpDown%1").arg(i + 1));
    auto* label = new QLabel(QStringLiteral("Group %1:").arg(i + 1), box);
    label->setBuddy(FGroups[i]);
    FFields.Add(FGroups[i], fmt::format("group {}", i + 1));
    grid->addWidget(label, i, 0);
    grid->addWidget(FGroups[i], i, 1);
    grid->addWidget(new QLabel(QStringLiteral("seconds"), box), i, 2);
  }
  QPushButton* ok = nullptr;
  QHBoxLayout* buttons = OkCancel(this, ok);
  connect(ok, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box, 1);
  layout->addLayout(buttons);
}

// Loads the three group intervals anew on each showing. Without a configuration the boxes keep
// their contents, and the guard still takes these as its starting point.
void TIntervalGroupsForm::showEvent(QShowEvent* Event) {
  if (TKXSetupData* setup = FDocument.GetSetupData()) {
    const TGeneralConf& general = setup->GetGeneralConf();
    FGroups[0]->ShowValue(general.AnalogGroup1);
    FGroups[1]->ShowValue(general.AnalogGroup2);
    FGroups[2]->ShowValue(general.AnalogGroup3);
  }
  FFields.Loaded();
  // A window manager cuts a caption wider than its window.
  setMinimumWidth(CaptionWidth(*this));
  QDialog::showEvent(Event);
}

// Asks about refused fields before it looks for the configuration. Unlike the other two dialogs it
// also closes when there is none, and then nothing is stored.
void TIntervalGroupsForm::Button_OKClick() {
  std::vector<std::string> refused;
  FFields.Report("Analog groups", "configuration", refused);
  if (!ConfirmRefusedFields(this, refused)) return;
  if (TKXSetupData* setup = FDocument.GetSetupData()) {
    TGeneralConf& general = setup->GetGeneralConf();
    // The cast to uint16_t loses nothing for values within the box range of 0 to 32767 that
    // SecondsBox() sets.
    general.AnalogGroup1 = static_cast<uint16_t>(SavedNumber(FFields, FGroups[0]));
    general.AnalogGroup2 = static_cast<uint16_t>(SavedNumber(FFields, FGroups[1]));
    general.AnalogGroup3 = static_cast<uint16_t>(SavedNumber(FFields, FGroups[2]));
    setup->SetModified(true);
  }
  accept();
}

}  // namespace qor
