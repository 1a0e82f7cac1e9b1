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
#include "editor/widgets/grid.h"
#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/ntp_settings.h"
#include "linuxui/linuxui.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/time_zone_forms.h"
#include "model/general_settings.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr int kGPSCodeC1 = 3;
// Product types whose time comes either from GPS or from NTP servers, never both.
constexpr int kGPSOrNTPTypes = 17;

std::vector<std::string> TimeWords(std::string_view Line) {
  std::vector<std::string> words;
  for (std::string& word : SplitDelimited(Line, ' ')) {
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

// The line taken as word pairs: the word after Key in a pair that starts with it.
std::string PairValue(std::string_view Line, std::string_view Key) {
  const std::vector<std::string> words = TimeWords(Line);
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    if (words[i] == Key) return words[i + 1];
  }
  return {};
}

std::string ServerLine(const std::string& Host) {
  return "server " + Host + " burst iburst";
}

constexpr int kHostColumnWidth = 220;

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
  AdvStringGrid_servers = new TQorGrid(GroupBox_Client);
  AdvStringGrid_servers->setObjectName(QStringLiteral("AdvStringGrid_servers"));
  AdvStringGrid_servers->SetFixedRows(0);
  AdvStringGrid_servers->SetFixedCols(0);
  AdvStringGrid_servers->SetColCount(2);
  AdvStringGrid_servers->SetDefaultRowHeight(20);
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

  TQorGrid& grid = *AdvStringGrid_servers;
  grid.OnGetDisplText = [this](int Col, int Row, std::string& Value) {
    if (Row < 0 || Row >= RowCount()) return;
    Value = Col == 0 ? fmt::format("server {}:", Row + 1) : Host(Row);
  };
  grid.OnGetEditText = [this](int Col, int Row, std::string& Value) {
    if (Col == 1 && Row >= 0 && Row < RowCount()) Value = Host(Row);
  };
  grid.OnCanEditCell = [](int, int Col, bool& CanEdit) { CanEdit = Col == 1; };
  grid.OnGetEditorType = [](int, int, TEditorType& Type) { Type = edNormal; };
  grid.OnEditChange = [this](int, int Row, const std::string& Value) { SetHost(Row, Value); };
  grid.OnEditCellDone = [this](int, int Row) { HostEditDone(Row); };

  connect(CheckBox_NTPClient_enable, &QCheckBox::clicked, this, [this] { Refresh(); });
  connect(CheckBox_NTPServer_enable, &QCheckBox::clicked, this, [this] { Refresh(); });
  for (QCheckBox* box : {CheckBox_NTPClient_enable, CheckBox_NTPServer_enable}) {
    connect(box, &QCheckBox::clicked, this, [this] {
      if (OnEnableClick) OnEnableClick();
    });
  }
  FHosts.emplace_back();
  grid.SetRowCount(1);
  Refresh();
}

void TFrame_NTP_Client_Server::SetHost(int Row, const std::string& Host) {
  if (Row < 0 || Row >= RowCount()) return;
  FHosts[static_cast<size_t>(Row)] = Host;
  AdvStringGrid_servers->RepaintRow(Row);
}

void TFrame_NTP_Client_Server::HostEditDone(int Row) {
  if (Row < 0 || Row >= RowCount()) return;
  if (Row == RowCount() - 1) {
    if (!Host(Row).empty()) FHosts.emplace_back();
  } else if (Host(Row).empty() && RowCount() > 1) {
    FHosts.erase(FHosts.begin() + Row);
  }
  AdvStringGrid_servers->SetRowCount(RowCount());
  AdvStringGrid_servers->RepaintAll();
  Refresh();
}

void TFrame_NTP_Client_Server::Load(TLinuxConf_NTP* NTP) {
  FNTP = NTP;
  if (FNTP == nullptr) return;
  CheckBox_NTPClient_enable->setChecked(!FNTP->ServerLines.empty());
  CheckBox_NTPServer_enable->setChecked(!FNTP->LocalClockLines.empty());
  FHosts.clear();
  for (const std::string& line : FNTP->ServerLines) FHosts.push_back(PairValue(line, "server"));
  FHosts.emplace_back();
  AdvStringGrid_servers->SetRowCount(RowCount());
  AdvStringGrid_servers->RepaintAll();
  UpDown_Timeout->SetValue(FNTP->StartupTimeout);
  int stratum = 10;
  for (const std::string& line : FNTP->LocalClockLines) {
    if (StartsWith(line, "fudge 127.")) stratum = StrToIntDef(PairValue(line, "stratum"), 10);
  }
  UpDown_Stratum->SetValue(stratum);
  Refresh();
}

TLinuxConf_NTP* TFrame_NTP_Client_Server::Save() {
  if (FNTP == nullptr) return nullptr;
  TLines servers;
  if (CheckBox_NTPClient_enable->isChecked()) {
    for (const std::string& host : FHosts) {
      if (!host.empty()) servers.push_back(ServerLine(host));
    }
  }
  FNTP->ServerLines = servers;
  FNTP->ServersOn = !servers.empty();
  FNTP->StartupTimeout = UpDown_Timeout->Value();
  TLines local;
  if (CheckBox_NTPServer_enable->isChecked()) {
    local = {"server 127.127.1.0",
             fmt::format("fudge 127.127.1.0 stratum {}", UpDown_Stratum->Value())};
  }
  FNTP->LocalClockLines = local;
  FNTP->LocalClockOn = !local.empty();
  return FNTP;
}

void TFrame_NTP_Client_Server::GetRefusedFields(std::vector<std::string>& Names) const {
  for (const std::string& why :
       {UpDown_Timeout->WhyInvalid("Timeout"), UpDown_Stratum->WhyInvalid("Stratum")}) {
    if (!why.empty()) Names.push_back(why);
  }
  if (!CheckBox_NTPClient_enable->isChecked()) return;
  for (int row = 0; row < RowCount(); ++row) {
    if (!Host(row).empty() && !IsWrittenNTPLine(ServerLine(Host(row)), false))
      Names.push_back(fmt::format("server {}: {}", row + 1, Host(row)));
  }
}

void TFrame_NTP_Client_Server::Refresh() {
  TQorGrid& grid = *AdvStringGrid_servers;
  const bool client = CheckBox_NTPClient_enable->isChecked();
  const bool server = CheckBox_NTPServer_enable->isChecked();
  grid.setFixedHeight(RowCount() * grid.DefaultRowHeight() + 3);
  grid.AutoSizeColumns(4);
  // The host column takes the rest of the grid, and room for a host name at least.
  grid.View()->horizontalHeader()->setStretchLastSection(true);
  grid.setMinimumWidth(grid.ColWidth(0) + kHostColumnWidth + 2 * grid.View()->frameWidth() + 2);
  grid.setEnabled(client);
  GroupBox_Client->setFixedHeight(grid.DefaultRowHeight() + grid.geometry().top() + grid.height() +
                                  8);
  Edit_Stratum->setEnabled(server);
  Edit_Timeout->setEnabled(client);
  UpDown_Timeout->setEnabled(client);
  TFrame::UpdateGridColor(&grid);
  TFrame::UpdateEditColor(Edit_Stratum);
  TFrame::UpdateEditColor(Edit_Timeout);
}

// ---------------------------------------------------------------------------------------------

bool TFrame_NTP_Client_Server::ClientEnabled() const {
  return CheckBox_NTPClient_enable->isChecked();
}

void TFrame_NTP_Client_Server::SetClientEnabled(bool Enabled) {
  CheckBox_NTPClient_enable->setChecked(Enabled);
}

void TFrame_NTP_Client_Server::SetServerEnabled(bool Enabled) {
  CheckBox_NTPServer_enable->setChecked(Enabled);
}

TForm_Time_Settings::TForm_Time_Settings(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle(QStringLiteral("Time Settings"));

  auto* timeouts = new QGroupBox(QStringLiteral("Timeouts"), this);
  auto* timeoutsLayout = new QHBoxLayout(timeouts);
  timeoutsLayout->addWidget(new QLabel(QStringLiteral("Initialization timeout:"), timeouts));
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

  connect(Button_CustomTimezone, &QPushButton::clicked, this, [this] { CustomTimezoneClicked(); });
  connect(CheckBox_GPS_enabled, &QCheckBox::clicked, this, [this] { GPSClicked(); });
  connect(ComboBox_GPS_Port, &QComboBox::activated, this, [this] { GPSPortClosedUp(); });
  Frame_NTP->OnEnableClick = [this] { RefreshDialog(); };
}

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
      if ((product.GPSChoices >> code) & 1)
        ComboBox_GPS_Port->addItem(AnsiToQString(setup->GetGPSPortName(code)), code);
    }
    const int at = ComboBox_GPS_Port->findText(text);
    if (at >= 0) ComboBox_GPS_Port->setCurrentIndex(at);
  }
  TGeneralConf& general = setup->GetGeneralConf();
  UpDown_InitTimeout->SetValue(general.DevInitTimeout);
  CheckBox_GPS_enabled->setChecked(general.EnableGPS == 1);
  const int at = ComboBox_GPS_Port->findData(general.GetGPSPort() & 0x7F);
  ComboBox_GPS_Port->setCurrentIndex(at >= 0 ? at : (ComboBox_GPS_Port->count() > 0 ? 0 : -1));
  linuxConf->ParseNTPFiles();
  if (product.IsInTypeMask(kGPSOrNTPTypes) && general.EnableGPS == 1) {
    TLinuxConf_NTP& ntp = linuxConf->NTP();
    ntp.ServersOn = false;
    ntp.ServerLines.clear();
    linuxConf->GenerateNTPFiles();
  }
}

void TForm_Time_Settings::LoadFrames() {
  if (TLinuxConf* linuxConf = GetCurrentLinuxConf_UI()) Frame_NTP->Load(&linuxConf->NTP());
  RefreshDialog();
}

void TForm_Time_Settings::RefreshDialog() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup == nullptr) return;
  const TProductConfSettings& product = setup->GetProductSettings();
  const int choices = product.GPSChoiceCount;
  if (choices > 0) {
    GroupBox_GPS->setVisible(true);
    if (SelectedGPSCode() != kGPSCodeC1 && Frame_NTP->ClientEnabled())
      CheckBox_GPS_enabled->setChecked(false);
    ComboBox_GPS_Port->setVisible(choices > 1);
    Label_GPS_Port->setVisible(choices > 1);
    CheckBox_GPS_enabled->setText(choices == 1 ? ComboBox_GPS_Port->itemText(0) : QString());
    ComboBox_GPS_Port->setEnabled(CheckBox_GPS_enabled->isChecked());
  } else {
    GroupBox_GPS->setVisible(false);
    CheckBox_GPS_enabled->setChecked(false);
  }
  const TTimeZoneList& zones = setup->GetTimeZones();
  const QSignalBlocker block(ComboBox_TZList);
  ComboBox_TZList->clear();
  for (int i = 0; i < zones.Count(); ++i) {
    ComboBox_TZList->addItem(AnsiToQString(zones.GetZone(i)->GetDescription()),
                             QVariant::fromValue(reinterpret_cast<quintptr>(zones.GetZone(i))));
  }
  const TPosixTimezoneString* local = zones.GetLocalZone();
  ComboBox_TZList->setCurrentIndex(
      local != nullptr
          ? ComboBox_TZList->findText(AnsiToQString(local->GetDescription()), Qt::MatchExactly)
          : -1);
}

void TForm_Time_Settings::GPSClicked() {
  const bool gps = CheckBox_GPS_enabled->isChecked();
  if (SelectedGPSCode() == kGPSCodeC1) {
    if (gps) Frame_NTP->SetServerEnabled(true);
  } else {
    Frame_NTP->SetClientEnabled(!gps);
  }
  ComboBox_GPS_Port->setEnabled(gps);
  if (ComboBox_GPS_Port->isHidden() && ComboBox_GPS_Port->count() > 0)
    ComboBox_GPS_Port->setCurrentIndex(0);
  Frame_NTP->Refresh();
  GPSPortClosedUp();
}

void TForm_Time_Settings::GPSPortClosedUp() {
  if (SelectedGPSCode() == kGPSCodeC1 && CheckBox_GPS_enabled->isChecked()) {
    Frame_NTP->SetServerEnabled(true);
    Frame_NTP->Refresh();
  }
}

void TForm_Time_Settings::CustomTimezoneClicked() {
  if (QDialog* list = GetForm_TZList()) list->exec();
  RefreshDialog();
}

void TForm_Time_Settings::GetRefusedFields(std::vector<std::string>& Names) {
  const std::string why = UpDown_InitTimeout->WhyInvalid("Initialization timeout");
  if (!why.empty()) Names.push_back(why);
  Frame_NTP->GetRefusedFields(Names);
}

void TForm_Time_Settings::SaveFrames() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  TTimeZoneList& zones = setup->GetTimeZones();
  if (ComboBox_TZList->currentIndex() >= 0) {
    zones.SetLocalZone(reinterpret_cast<const TPosixTimezoneString*>(
        ComboBox_TZList->currentData().value<quintptr>()));
  }
  TGeneralConf& general = setup->GetGeneralConf();
  general.DevInitTimeout = static_cast<uint16_t>(UpDown_InitTimeout->Value());
  if (const TPosixTimezoneString* local = zones.GetLocalZone()) {
    int hours = 0;
    if (!TextToInt(local->GetStdOffset(), hours)) hours = 2;
    general.TimeZoneCorr = static_cast<uint8_t>(hours);
    general.DaySavNotInUse = local->GetDstName().empty() ? 1 : 0;
  }
  if (ComboBox_GPS_Port->currentIndex() >= setup->GetProductSettings().GPSChoiceCount)
    ComboBox_GPS_Port->setCurrentIndex(0);
  const int code = SelectedGPSCode();
  setup->SetGPS(CheckBox_GPS_enabled->isChecked(), static_cast<uint8_t>(code < 0 ? 0 : code));
  Frame_NTP->Save();
}

void TForm_Time_Settings::GenerateFiles() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  linuxConf->GenerateNTPFiles();
  if (const TPosixTimezoneString* local = setup->GetTimeZones().GetLocalZone())
    linuxConf->GetTZFile()->SetText(local->GetDeviceRule());
  linuxConf->GenerateFirewallScript();
  linuxConf->GenerateGPSConf();
}

// ---------------------------------------------------------------------------------------------

void RegisterTimeDialogs() {
  RegisterLinuxDialogGetter(TLinuxDialog::Time, []() -> QDialog* {
    static QPointer<TForm_Time_Settings> form;
    if (form.isNull()) {
      form = new TForm_Time_Settings;
      KeepDialogUntilExit(form);
    }
    return form;
  });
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
