/*
 * Edits the device's time settings: the initialization timeout, the time zone, GPS as a time
 * source, and the NTP client and server. ParseFiles and LoadFrames bring the stored settings into
 * the widgets, SaveFrames writes them back, and GenerateFiles works from what was stored, so they
 * have to run in that order. The NTP frame keeps the settings pointer from Load to Save and
 * remembers lines as read, so unchanged servers keep their options. GPS and the NTP client exclude
 * each other when clicked, except on one GPS port.
 */
#include "linuxui/time_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/safe_values.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/time_zone_forms.h"
#include "model/general_settings.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// On this port GPS and the NTP client may both be on. Choosing it with GPS on switches the NTP
// server on and leaves the client alone.
constexpr int kGPSCodeC1 = 3;
// Product types whose time comes either from GPS or from NTP servers, never both.
constexpr int kGPSOrNTPTypes = 17;

// Repeated spaces make empty parts, which are dropped so that the pairs in PairValue stay aligned:
// "server", two spaces and "a" still give two words. Tabs do not split.
std::vector<std::string> TimeWords(std::string_view Line) {
  std::vector<std::string> words;
  for (std::string& word : SplitDelimited(Line, ' ')) {
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

// The line taken as word pairs: the word after Key in a pair that starts with it.
std::string PairValue(std::string_view Line, std::string_view Key) {
  // Stepping by two compares Key with the first, third, fifth word and so on. In "server a stratum
  // 8" the key "stratum" gives "8", while "a" is not taken for a key. A last word without a
  // partner is ignored, and a key that is not found gives an empty text.
  const std::vector<std::string> words = TimeWords(Line);
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    if (words[i] == Key) return words[i + 1];
  }
  return {};
}

// WhyHostRefused tests the same line that LineOf returns for a new host, so both have to build it
// here.
std::string ServerLine(const std::string& Host) {
  return "server " + Host + " burst iburst";
}

constexpr int kHostColumnWidth = 220;

// The object name goes to the inner line edit, not to the pair around it.
TEditUpDown* NewUpDown(QWidget* Parent, const char* Edit, int Min, int Max, int Position) {
  auto* pair = new TEditUpDown(Min, Max, Position, Parent);
  pair->LineEdit()->setObjectName(QString::fromLatin1(Edit));
  return pair;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TFrame_NTP_Client_Server::TFrame_NTP_Client_Server(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  GroupBox_Client = new QGroupBox(QStringLiteral("NTP Client"), this);
  auto* client = new QGridLayout(GroupBox_Client);
  client->addWidget(new QLabel(QStringLiteral("Enable:"), GroupBox_Client), 0, 0);
  CheckBox_NTPClient_enable = new QCheckBox(GroupBox_Client);
  CheckBox_NTPClient_enable->setObjectName(QStringLiteral("CheckBox_NTPClient_enable"));
  client->addWidget(CheckBox_NTPClient_enable, 0, 1);
  client->addWidget(new QLabel(QStringLiteral("Timeout:"), GroupBox_Client), 0, 2);
  TEditUpDown* timeout = NewUpDown(GroupBox_Client, "Edit_Timeout", 1, 9999, 1);
  Edit_Timeout = timeout->LineEdit();
  UpDown_Timeout = timeout;
  client->addWidget(timeout, 0, 3);
  AdvStringGrid_servers = new TEditListGrid({"Server"}, GroupBox_Client);
  AdvStringGrid_servers->setObjectName(QStringLiteral("AdvStringGrid_servers"));
  client->addWidget(AdvStringGrid_servers, 1, 0, 1, 4);
  layout->addWidget(GroupBox_Client);

  GroupBox_Server = new QGroupBox(QStringLiteral("NTP Server"), this);
  auto* server = new QHBoxLayout(GroupBox_Server);
  server->addWidget(new QLabel(QStringLiteral("Enable:"), GroupBox_Server));
  CheckBox_NTPServer_enable = new QCheckBox(GroupBox_Server);
  CheckBox_NTPServer_enable->setObjectName(QStringLiteral("CheckBox_NTPServer_enable"));
  server->addWidget(CheckBox_NTPServer_enable);
  server->addWidget(new QLabel(QStringLiteral("Stratum:"), GroupBox_Server));
  TEditUpDown* stratum = NewUpDown(GroupBox_Server, "Edit_Stratum", 0, 100, 10);
  Edit_Stratum = stratum->LineEdit();
  UpDown_Stratum = stratum;
  server->addWidget(stratum);
  server->addStretch(1);
  layout->addWidget(GroupBox_Server);

  FClientFields.Add(UpDown_Timeout, "timeout");
  FServerFields.Add(UpDown_Stratum, "stratum");

  TEditListGrid& grid = *AdvStringGrid_servers;
  // Every data row is numbered as its server, the entry row too.
  auto text = grid.OnGetDisplText;
  // The earlier handler fills in its text first and is then overridden: the header loses its text
  // over the leading columns, and column 0 of row 1 reads "server 1:".
  grid.OnGetDisplText = [text](int Col, int Row, std::string& Value) {
    text(Col, Row, Value);
    if (Row == 0 && Col < TEditListGrid::kFirstDataCol) Value.clear();
    if (Row > 0 && Col == 0) Value = fmt::format("server {}:", Row);
  };
  grid.WhyInvalid = [](int, int, const std::string& Text) { return WhyHostRefused(Text); };
  // Rows come and go with the edits; the group follows the grid's height.
  auto done = grid.OnEditCellDone;
  // The earlier handler runs first, so Refresh measures the grid after that handler has dealt with
  // the edit.
  grid.OnEditCellDone = [this, done](int Col, int Row) {
    done(Col, Row);
    Refresh();
  };
  auto click = grid.OnClickCell;
  grid.OnClickCell = [this, click](int Row, int Col) {
    click(Row, Col);
    Refresh();
  };

  // Qt calls slots in the order they were connected, so Refresh has set the enabled states before
  // OnEnableClick lets the owner react. setChecked does not emit clicked, so Load and the owner's
  // own changes set off neither of them.
  connect(CheckBox_NTPClient_enable, &QCheckBox::clicked, this, [this] { Refresh(); });
  connect(CheckBox_NTPServer_enable, &QCheckBox::clicked, this, [this] { Refresh(); });
  for (QCheckBox* box : {CheckBox_NTPClient_enable, CheckBox_NTPServer_enable}) {
    connect(box, &QCheckBox::clicked, this, [this] {
      // The hook is optional, so it is tested before the call.
      if (OnEnableClick) OnEnableClick();
    });
  }
  FClientFields.Loaded();
  FServerFields.Loaded();
  Refresh();
}

// The answer completes a sentence about the cell; empty means accepted. The name is checked first,
// so the line test below is built from a name that has already passed.
std::string TFrame_NTP_Client_Server::WhyHostRefused(const std::string& Host) {
  if (!IsSafeServerName(Host)) return "is no host name or address";
  // The files read such a line back as the local clock's.
  if (!IsWrittenNTPLine(ServerLine(Host), false)) return "is a loopback address";
  return {};
}

// A host that was loaded gets its line back as read, with whatever options it carried; a host
// typed in anew gets the standard line. If a host was loaded twice, its first line is the one
// found.
std::string TFrame_NTP_Client_Server::LineOf(const std::string& Host) const {
  for (const auto& [host, line] : FLoadedLines) {
    if (host == Host) return line;
  }
  return ServerLine(Host);
}

// The settings are not copied: Save writes through this pointer, so it must stay valid until then.
// With null the widgets keep what they show and Save does nothing.
void TFrame_NTP_Client_Server::Load(TLinuxConf_NTP* NTP) {
  FNTP = NTP;
  if (FNTP == nullptr) return;
  // Having any line at all counts as enabled; the ServersOn and LocalClockOn flags are not read
  // here.
  CheckBox_NTPClient_enable->setChecked(!FNTP->ServerLines.empty());
  CheckBox_NTPServer_enable->setChecked(!FNTP->LocalClockLines.empty());
  FLoadedServer = CheckBox_NTPServer_enable->isChecked();
  FLoadedLines.clear();
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : FNTP->ServerLines) {
    const std::string host = PairValue(line, "server");
    FLoadedLines.emplace_back(host, line);
    rows.push_back({host});
  }
  AdvStringGrid_servers->LoadRows(rows);
  UpDown_Timeout->SetValue(FNTP->StartupTimeout);
  // 10 is shown when there is no fudge line or its stratum is no number. A fudge line ending in
  // "stratum 8" shows 8, and with several such lines the last one wins.
  int stratum = 10;
  for (const std::string& line : FNTP->LocalClockLines) {
    if (StartsWith(line, "fudge 127.")) stratum = StrToIntDef(PairValue(line, "stratum"), 10);
  }
  UpDown_Stratum->SetValue(stratum);
  FClientFields.Loaded();
  FServerFields.Loaded();
  // Taken from the edit after SetValue and not from the file, so that Save compares two texts that
  // both come from the edit.
  FLoadedStratum = QStringToAnsi(Edit_Stratum->text());
  Refresh();
}

// Returns the settings it wrote to, or null when none were loaded.
TLinuxConf_NTP* TFrame_NTP_Client_Server::Save() {
  if (FNTP == nullptr) return nullptr;
  // With the client off this list stays empty, so saving clears the server lines and ServersOn
  // together. A client that is on but has no saved rows ends up the same way.
  TLines servers;
  if (CheckBox_NTPClient_enable->isChecked()) {
    for (const auto& row : AdvStringGrid_servers->SavedRows()) {
      if (!row[0].empty()) servers.push_back(LineOf(row[0]));
    }
  }
  FNTP->ServerLines = servers;
  FNTP->ServersOn = !servers.empty();
  // A text that gives no number leaves the earlier timeout in place.
  FNTP->StartupTimeout = TextToIntDef(FClientFields.Text(Edit_Timeout), FNTP->StartupTimeout);
  const std::string stratum = FServerFields.Text(Edit_Stratum);
  const bool server = CheckBox_NTPServer_enable->isChecked();
  // The local clock's lines as read stay while neither the box nor the stratum changed.
  if (!server || !FLoadedServer || stratum != FLoadedStratum) {
    // Reached when the server is off now, was off when loaded, or has a new stratum. Off leaves
    // the list empty; otherwise both lines are written anew, so a change from 10 to 5 gives a
    // fudge line ending in "stratum 5".
    FNTP->LocalClockLines.clear();
    if (server) {
      FNTP->LocalClockLines = {"server 127.127.1.0", fmt::format("fudge 127.127.1.0 stratum {}",
                                                                 TextToIntDef(stratum, 10))};
    }
  }
  // The flag is derived from the lines, so the two cannot disagree after a save.
  FNTP->LocalClockOn = !FNTP->LocalClockLines.empty();
  return FNTP;
}

void TFrame_NTP_Client_Server::GetRefusedFields(std::vector<std::string>& Names) const {
  FClientFields.Report("NTP client", "client", Names);
  FServerFields.Report("NTP server", "server", Names);
  // Without the client no server line is written.
  if (CheckBox_NTPClient_enable->isChecked()) AdvStringGrid_servers->Report("NTP client", Names);
}

// Brings enabled states, sizes and colours in line with the check boxes and rows. Code that
// changes a box with setChecked has to call this itself.
void TFrame_NTP_Client_Server::Refresh() {
  TEditListGrid& grid = *AdvStringGrid_servers;
  const bool client = CheckBox_NTPClient_enable->isChecked();
  const bool server = CheckBox_NTPServer_enable->isChecked();
  // The grid is sized first because the group's height below is worked out from the grid's height.
  grid.FitSize();
  // The host column takes the rest of the grid, and room for a host name at least.
  grid.View()->horizontalHeader()->setStretchLastSection(true);
  grid.setMinimumWidth(grid.ColWidth(0) + grid.ColWidth(1) + kHostColumnWidth +
                       2 * grid.View()->frameWidth() + 2);
  grid.setEnabled(client);
  // The height covers what lies above the grid, the grid, one more row and a margin of 8: a top of
  // 40, a grid height of 100 and a row height of 20 give 168.
  GroupBox_Client->setFixedHeight(grid.DefaultRowHeight() + grid.geometry().top() + grid.height() +
                                  8);
  Edit_Stratum->setEnabled(server);
  Edit_Timeout->setEnabled(client);
  UpDown_Timeout->setEnabled(client);
  // The colours come last, once the enabled states are set.
  TFrame::UpdateGridColor(&grid);
  TFrame::UpdateEditColor(Edit_Stratum);
  TFrame::UpdateEditColor(Edit_Timeout);
}

// ---------------------------------------------------------------------------------------------

bool TFrame_NTP_Client_Server::ClientEnabled() const {
  return CheckBox_NTPClient_enable->isChecked();
}

// setChecked emits no clicked, so neither Refresh nor OnEnableClick runs. The caller has to
// refresh the frame, as GPSClicked does.
void TFrame_NTP_Client_Server::SetClientEnabled(bool Enabled) {
  CheckBox_NTPClient_enable->setChecked(Enabled);
}

// As with SetClientEnabled, the stratum edit keeps its old enabled state until the caller
// refreshes the frame.
void TFrame_NTP_Client_Server::SetServerEnabled(bool Enabled) {
  CheckBox_NTPServer_enable->setChecked(Enabled);
}

TForm_Time_Settings::TForm_Time_Settings(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle(QStringLiteral("Time Settings"));

  auto* timeouts = new QGroupBox(QStringLiteral("Timeouts"), this);
  auto* timeoutsLayout = new QHBoxLayout(timeouts);
  timeoutsLayout->addWidget(new QLabel(QStringLiteral("Initialization timeout:"), timeouts));
  // The upper bound of 32767 fits the uint16_t to which SaveFrames casts the value.
  TEditUpDown* init = NewUpDown(timeouts, "Edit_InitTimeout", 0, 32767, 0);
  Edit_InitTimeout = init->LineEdit();
  UpDown_InitTimeout = init;
  timeoutsLayout->addWidget(init);
  timeoutsLayout->addWidget(new QLabel(QStringLiteral("seconds"), timeouts));
  timeoutsLayout->addStretch(1);
  Body()->addWidget(timeouts);

  auto* zone = new QGroupBox(QStringLiteral("Time Zone"), this);
  auto* zoneLayout = new QHBoxLayout(zone);
  zoneLayout->addWidget(new QLabel(QStringLiteral("Localtime:"), zone));
  ComboBox_TZList = new QComboBox(zone);
  ComboBox_TZList->setObjectName(QStringLiteral("ComboBox_TZList"));
  zoneLayout->addWidget(ComboBox_TZList, 1);
  Button_CustomTimezone = new QPushButton(QStringLiteral("Custom time zone"), zone);
  Button_CustomTimezone->setObjectName(QStringLiteral("Button_CustomTimezone"));
  zoneLayout->addWidget(Button_CustomTimezone);
  Body()->addWidget(zone);

  GroupBox_GPS = new QGroupBox(QStringLiteral("GPS"), this);
  auto* gps = new QHBoxLayout(GroupBox_GPS);
  gps->addWidget(new QLabel(QStringLiteral("Enable:"), GroupBox_GPS));
  CheckBox_GPS_enabled = new QCheckBox(GroupBox_GPS);
  CheckBox_GPS_enabled->setObjectName(QStringLiteral("CheckBox_GPS_enabled"));
  gps->addWidget(CheckBox_GPS_enabled);
  Label_GPS_Port = new QLabel(QStringLiteral("Port:"), GroupBox_GPS);
  gps->addWidget(Label_GPS_Port);
  ComboBox_GPS_Port = new QComboBox(GroupBox_GPS);
  ComboBox_GPS_Port->setObjectName(QStringLiteral("ComboBox_GPS_Port"));
  gps->addWidget(ComboBox_GPS_Port);
  gps->addStretch(1);
  Body()->addWidget(GroupBox_GPS);

  Frame_NTP = new TFrame_NTP_Client_Server(this);
  Body()->addWidget(Frame_NTP);

  FFields.Add(UpDown_InitTimeout, "initialization timeout");

  // clicked and activated are emitted for user actions and not for setChecked or setCurrentIndex,
  // so filling the widgets from code does not set off the GPS and NTP rules.
  connect(Button_CustomTimezone, &QPushButton::clicked, this, [this] { CustomTimezoneClicked(); });
  connect(CheckBox_GPS_enabled, &QCheckBox::clicked, this, [this] { GPSClicked(); });
  connect(ComboBox_GPS_Port, &QComboBox::activated, this, [this] { GPSPortClosedUp(); });
  Frame_NTP->OnEnableClick = [this] {
    // The NTP client switched on switches GPS off, but for GPS on C1. Only a click does so: a
    // configuration read with both on keeps them until the user changes one.
    if (SelectedGPSCode() != kGPSCodeC1 && Frame_NTP->ClientEnabled())
      CheckBox_GPS_enabled->setChecked(false);
    // The zone chosen stays chosen.
    RefreshDialog(false);
  };
}

// The box lists just the ports on offer, so index and code differ: with codes 1 and 3 listed,
// index 1 means code 3. No selection gives -1, which equals no port code.
int TForm_Time_Settings::SelectedGPSCode() const {
  return ComboBox_GPS_Port->currentIndex() >= 0 ? ComboBox_GPS_Port->currentData().toInt() : -1;
}

void TForm_Time_Settings::ParseFiles() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  const TProductConfSettings& product = setup->GetProductSettings();
  {
    const QSignalBlocker block(ComboBox_GPS_Port);
    const QString text = ComboBox_GPS_Port->currentText();
    ComboBox_GPS_Port->clear();
    for (int code = 0; code < 8; ++code) {
      // Bit n of the mask offers port code n, so a mask of 10 lists codes 1 and 3. The code
      // travels as the item's data.
      if ((product.GPSChoices >> code) & 1)
        ComboBox_GPS_Port->addItem(AnsiToQString(setup->GetGPSPortName(code)), code);
    }
    const int at = ComboBox_GPS_Port->findText(text);
    if (at >= 0) ComboBox_GPS_Port->setCurrentIndex(at);
  }
  TGeneralConf& general = setup->GetGeneralConf();
  UpDown_InitTimeout->SetValue(general.DevInitTimeout);
  CheckBox_GPS_enabled->setChecked(general.EnableGPS == 1);
  // The stored port, cut to its low seven bits, is looked up by code, which needs the list filled
  // above. A port that is not on offer falls back to the first entry, and an empty list to no
  // selection.
  const int at = ComboBox_GPS_Port->findData(general.GetGPSPort() & 0x7F);
  ComboBox_GPS_Port->setCurrentIndex(at >= 0 ? at : (ComboBox_GPS_Port->count() > 0 ? 0 : -1));
  // Parsing has to come before the test below; done later, it would bring back the servers cleared
  // there.
  linuxConf->ParseNTPFiles();
  if (product.IsInTypeMask(kGPSOrNTPTypes) && general.EnableGPS == 1) {
    // For these product types an enabled GPS wins over servers read from the files. The lines and
    // the flag are cleared together, then the files are generated again to match.
    TLinuxConf_NTP& ntp = linuxConf->NTP();
    ntp.ServersOn = false;
    ntp.ServerLines.clear();
    linuxConf->GenerateNTPFiles();
  }
}

void TForm_Time_Settings::LoadFrames() {
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) {
    // These copies must be taken before the user can change anything. CancelChanges puts back the
    // zones and the TZ text, and SaveFrames compares the local zone with FLoadedLocalZone.
    FShownZones.Take(*setup);
    FLoadedLocalZone = setup->GetTimeZones().GetLocalItem();
  }
  if (TLinuxConf* linuxConf = GetCurrentLinuxConf_UI())
    FShownTZ = linuxConf->GetTZFile()->GetText();
  // ParseFiles has to run before this, as it is what puts the stored timeout into the field.
  FFields.Loaded();
  if (TLinuxConf* linuxConf = GetCurrentLinuxConf_UI()) Frame_NTP->Load(&linuxConf->NTP());
  RefreshDialog();
}

// The item data is the address of a zone in the setup's list, stored as an integer by
// RefreshDialog. The zone is borrowed, so the box has to be refilled after that list changes and
// before this is used again.
const TPosixTimezoneString* TForm_Time_Settings::ChosenZone() const {
  if (ComboBox_TZList->currentIndex() < 0) return nullptr;
  return reinterpret_cast<const TPosixTimezoneString*>(
      ComboBox_TZList->currentData().value<quintptr>());
}

// With ShowLocalZone the box goes to the setup's local zone; without it, the zone picked in the
// box is kept although it is not saved yet.
void TForm_Time_Settings::RefreshDialog(bool ShowLocalZone) {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup == nullptr) return;
  const TProductConfSettings& product = setup->GetProductSettings();
  // Without any port the group is hidden and GPS unchecked, so a later save stores it as off. A
  // single port needs no box, so its name becomes the check box's caption. Two or more show the
  // box.
  const int choices = product.GPSChoiceCount;
  if (choices > 0) {
    GroupBox_GPS->setVisible(true);
    ComboBox_GPS_Port->setVisible(choices > 1);
    Label_GPS_Port->setVisible(choices > 1);
    CheckBox_GPS_enabled->setText(choices == 1 ? ComboBox_GPS_Port->itemText(0) : QString());
    ComboBox_GPS_Port->setEnabled(CheckBox_GPS_enabled->isChecked());
  } else {
    GroupBox_GPS->setVisible(false);
    CheckBox_GPS_enabled->setChecked(false);
  }
  const TTimeZoneList& zones = setup->GetTimeZones();
  // Clearing and filling the box would emit change signals; they are held back until the function
  // returns.
  const QSignalBlocker block(ComboBox_TZList);
  // Read before the box is cleared, which would lose it. The text is kept and not the index,
  // because zones may have been added or removed meanwhile. If the text is gone, nothing is
  // selected.
  const QString chosen = ComboBox_TZList->currentText();
  const bool keep = !ShowLocalZone && ComboBox_TZList->currentIndex() >= 0;
  ComboBox_TZList->clear();
  for (int i = 0; i < zones.Count(); ++i) {
    ComboBox_TZList->addItem(AnsiToQString(zones.GetZone(i)->GetDescription()),
                             QVariant::fromValue(reinterpret_cast<quintptr>(zones.GetZone(i))));
  }
  const TPosixTimezoneString* local = zones.GetLocalZone();
  ComboBox_TZList->setCurrentIndex(
      keep ? ComboBox_TZList->findText(chosen, Qt::MatchExactly)
      : local != nullptr
          ? ComboBox_TZList->findText(AnsiToQString(local->GetDescription()), Qt::MatchExactly)
          : -1);
}

// On kGPSCodeC1, switching GPS on turns the NTP server on, and switching it off changes neither
// NTP box. On other ports the client becomes the opposite of GPS, so switching GPS off turns the
// client on.
void TForm_Time_Settings::GPSClicked() {
  const bool gps = CheckBox_GPS_enabled->isChecked();
  if (SelectedGPSCode() == kGPSCodeC1) {
    if (gps) Frame_NTP->SetServerEnabled(true);
  } else {
    Frame_NTP->SetClientEnabled(!gps);
  }
  ComboBox_GPS_Port->setEnabled(gps);
  // RefreshDialog hides the box when there is no choice to make. isHidden reports that explicit
  // hiding, whereas isVisible would also depend on the dialog being shown.
  if (ComboBox_GPS_Port->isHidden() && ComboBox_GPS_Port->count() > 0)
    ComboBox_GPS_Port->setCurrentIndex(0);
  // The setters above change just the check boxes, so the dependent edits are brought in line
  // here.
  Frame_NTP->Refresh();
  // The index may just have moved to 0, so the port rule is applied to the port selected now.
  GPSPortClosedUp();
}

// Switches the server on but not off: moving to another port leaves both NTP boxes as they are.
void TForm_Time_Settings::GPSPortClosedUp() {
  if (SelectedGPSCode() == kGPSCodeC1 && CheckBox_GPS_enabled->isChecked()) {
    Frame_NTP->SetServerEnabled(true);
    Frame_NTP->Refresh();
  }
}

// exec returns once the zone list dialog is closed. The box is refilled whatever the result, since
// its items hold addresses of zones that may have changed meanwhile.
void TForm_Time_Settings::CustomTimezoneClicked() {
  if (QDialog* list = GetForm_TZList()) list->exec();
  RefreshDialog();
}

void TForm_Time_Settings::GetRefusedFields(std::vector<std::string>& Names) {
  FFields.Report("Time settings", "device", Names);
  // The zone picked in the box is tested, not the stored one, and with the same test that
  // SaveFrames makes before storing it.
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) {
    const std::string why = WhyLocalZoneRefused(setup->GetTimeZones(), ChosenZone());
    if (!why.empty()) Names.push_back(why);
  }
  Frame_NTP->GetRefusedFields(Names);
}

void TForm_Time_Settings::SaveFrames() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  TTimeZoneList& zones = setup->GetTimeZones();
  // A refused or missing choice leaves the local zone as it was. This step has to come before the
  // correction below, which compares the new local zone with the loaded one.
  if (const TPosixTimezoneString* chosen = ChosenZone();
      chosen != nullptr && WhyLocalZoneRefused(zones, chosen).empty())
    zones.SetLocalZone(chosen);
  TGeneralConf& general = setup->GetGeneralConf();
  general.DevInitTimeout =
      static_cast<uint16_t>(TextToIntDef(FFields.Text(Edit_InitTimeout), general.DevInitTimeout));
  // A correction read from a file stays while the local zone is the one loaded.
  if (const TPosixTimezoneString* local = zones.GetLocalZone();
      local != nullptr && zones.GetLocalItem() != FLoadedLocalZone) {
    // An offset that TextToInt cannot read counts as 2 hours. The cast to a byte wraps negative
    // hours, so -3 is stored as 253.
    int hours = 0;
    if (!TextToInt(local->GetStdOffset(), hours)) hours = 2;
    general.TimeZoneCorr = static_cast<uint8_t>(hours);
    // A zone without a daylight saving name sets the flag to 1.
    general.DaySavNotInUse = local->GetDstName().empty() ? 1 : 0;
  }
  // The index is put right before the code is read, because SelectedGPSCode goes by the index.
  if (ComboBox_GPS_Port->currentIndex() >= setup->GetProductSettings().GPSChoiceCount)
    ComboBox_GPS_Port->setCurrentIndex(0);
  const int code = SelectedGPSCode();
  // With nothing selected the code is -1, and port 0 is stored in its place.
  setup->SetGPS(CheckBox_GPS_enabled->isChecked(), static_cast<uint8_t>(code < 0 ? 0 : code));
  Frame_NTP->Save();
}

// Most widgets reach the settings in SaveFrames, so they need no undoing here. The zones and the
// TZ text live in the settings themselves and can change while the dialog is open, so they go back
// to the copies made by LoadFrames.
void TForm_Time_Settings::CancelChanges() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  FShownZones.Restore(*setup);
  if (linuxConf->GetTZFile()->GetText() != FShownTZ) linuxConf->GetTZFile()->SetText(FShownTZ);
}

// Adds values that are held in the settings and not in this dialog's own fields, so a change made
// through the zone list dialog shows in the state. The prefixes keep a listed zone and the local
// zone apart when their texts are equal.
void TForm_Time_Settings::AddState(std::vector<std::string>& State) const {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  const TTimeZoneList& zones = setup->GetTimeZones();
  for (int i = 0; i < zones.Count(); ++i) State.push_back("zone " + zones.GetZoneItem(i));
  State.push_back("local zone " + zones.GetLocalItem());
  State.push_back("TZ " + linuxConf->GetTZFile()->GetText());
}

// Works from the stored settings and not from the widgets, so SaveFrames must have run before. If
// the setup data or the Linux configuration is missing, none of the files is generated.
void TForm_Time_Settings::GenerateFiles() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  linuxConf->GenerateNTPFiles();
  WriteLocalZoneFile(setup->GetTimeZones(), *linuxConf);
  linuxConf->GenerateFirewallScript();
  linuxConf->GenerateGPSConf();
}

// ---------------------------------------------------------------------------------------------

void RegisterTimeDialogs() {
  // Registering makes no dialog; the first call of the getter does, and later calls return the
  // same one. If it has been destroyed, QPointer is null and the next call makes a new one.
  RegisterLinuxDialogGetter(TLinuxDialog::Time, []() -> QDialog* {
    static QPointer<TForm_Time_Settings> form;
    if (form.isNull()) {
      form = new TForm_Time_Settings;
      KeepDialogUntilExit(form);
    }
    return form;
  });
  // This getter has a static pointer of its own, so the zone list dialog is made and kept apart
  // from the time dialog.
  RegisterLinuxDialogGetter(TLinuxDialog::TZList, []() -> QDialog* {
    static QPointer<TForm_TZList> form;
    if (form.isNull()) {
      form = new TForm_TZList;
      KeepDialogUntilExit(form);
    }
    return form;
  });
}

}  // namespace qor
