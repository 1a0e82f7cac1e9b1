// The program's own files in the device folder Qor: the info file (who wrote the configuration,
// with which program, when) and the conf file, which tells the device-side programs the WAN
// interfaces, gateways, firewall mode and switches, management access, IPsec route switches and
// SNMP agent settings. Both are key=value lines in a fixed key order; a key without a value is
// not written.
//
// The device-side programs read the conf file line by line: a value that could break its line
// (or, for an interface name, its key) is left out. The file holds no comments.

#include <ctime>
#include <optional>

#include <fmt/format.h>

#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/snmp_settings.h"

namespace qor {

namespace {

constexpr std::string_view kManagementInterface = "Firewall.ManagementInterface";

void SetSafe(TLines& Lines, std::string_view Key, std::string_view Value) {
  if (IsSafeLineValue(Value)) SetValue(Lines, Key, Value);
}

void SetSwitch(TLines& Lines, std::string_view Key, bool On) {
  SetValue(Lines, Key, On ? "1" : "0");
}

bool ReadSwitch(const TLines& Lines, std::string_view Key) {
  const std::string value = LowerCase(GetValue(Lines, Key));
  return value == "1" || value.starts_with("true");
}

// The names fit to stand in the file, joined by ",".
std::string JoinInterfaceNames(const TLines& Names) {
  TLines fit;
  for (const auto& name : Names) {
    if (IsSafeInterfaceName(name)) fit.push_back(name);
  }
  return Join(fit, ",");
}

std::string AccessKey(std::string_view Interface) {
  return fmt::format("{}.{}.access", kManagementInterface, Interface);
}

std::string GatewayKey(std::string_view Interface) {
  return fmt::format("Interface.{}.GW", Interface);
}

}  // namespace

void TLinuxConf::GenerateQorConfFiles() {
  const TSettings& settings = AppSettings();
  TLines list;
  SetValue(list, "binVer", "4");
  SetSafe(list, "exeName", settings.ExeName);
  SetSafe(list, "Qor.FileVersion", settings.ProgramVersion);
  const std::tm now = LocalTime ? LocalTime() : std::tm{};
  SetValue(list, "time",
           fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", now.tm_mday, now.tm_mon + 1,
                       now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec));
  if (FConfiguration != nullptr) {
    SetSafe(list, "SetupDevice", FConfiguration->GetProductSettings().GetProductCode());
  }
  SetSafe(list, "UserName", settings.UserName);
  SetSafe(list, "ComputerNetName", settings.ComputerName);
  GetRootFile(rfQorInfo)->AssignLines(list);

  TLinuxConf_Network1& net = *FNetwork;
  const std::string wan = net.GetWrittenWANInterface();
  SetValue(list, "WAN.Interface", wan);
  SetValue(list, "WAN.Interfaces", JoinInterfaceNames(net.WANInterfaces()));
  SetSwitch(list, "WAN.SplitAccess", net.SplitAccess);
  for (int i = 0; i < net.GetInterfaceCount(); ++i) {
    const TLinuxConf_Network_ethX* item = net.GetInterface(i);
    if (IsSafeInterfaceName(item->GetName()) && IsSafeIPv4(item->Gateway)) {
      SetValue(list, GatewayKey(item->GetName()), item->Gateway);
    }
  }
  SetValue(list, "Firewall.mode", "manual");
  if (GetFirewallScript()->GetMode() == TLinuxConfFile::kModeAutomatic) {
    SetValue(list, "Firewall.mode", "automatic");
  } else if (GetFirewallScript()->GetMode() == TLinuxConfFile::kModeOff) {
    SetValue(list, "Firewall.mode", "off");
  }
  SetSwitch(list, "Firewall.NAT", NATEnabled);
  // The device reads an empty list as eth0: so does this file, which must read back the same.
  std::string management = JoinInterfaceNames(net.ManagementInterfaces);
  SetValue(list, kManagementInterface, management.empty() ? "eth0" : management);
  for (const auto& entry : net.ManagementAccess) {
    const std::string_view name = NameOfLine(entry);
    if (IsSafeInterfaceName(name)) SetSafe(list, AccessKey(name), ValueOfLine(entry));
  }
  // The tunnel's place in the list, which its racoon phase-1 id carries through a reload.
  for (int i = 0; i < FIPsec->Tunnels.Count(); ++i) {
    const TLinuxConf_IPsec_Item& tunnel = *FIPsec->Tunnels.GetItem(i);
    if (FIPsec->IsWritten(tunnel)) {
      SetSwitch(list, fmt::format("IPSec.{}.AddRoutesForSelf", i), tunnel.AddRoutesForSelf);
    }
  }
  SetSwitch(list, "Firewall.WAN.BlockLocal", net.BlockLocalToWAN);
  SetSwitch(list, "Firewall.Logging", net.FirewallLogging);
  const TLinuxConf_SNMP& snmp = *FSNMP;
  SetValue(list, "snmp.enabled", snmp.Enabled ? "-1" : "0");
  // Written also for a disabled agent: this file is the only place that keeps them.
  SetValue(list, "snmp.AgentInterface",
           IsSafeInterfaceName(snmp.AgentInterface) ? snmp.AgentInterface : std::string());
  // Only what the firewall takes as a source: the program may build rules from it too.
  TLines netblocks;
  for (const auto& netblock : snmp.ManagerNetblocks) {
    if (IsSafeIPv4(netblock) || IsSafeIPv4WithPrefix(netblock)) netblocks.push_back(netblock);
  }
  SetValue(list, "snmp.ManagerNetblocks", Join(netblocks, ","));
  GetRootFile(rfQorConf)->AssignLines(list);
}

void TLinuxConf::ParseProgramConf() {
  const TLines lines = GetRootFile(rfQorConf)->Lines();
  TLinuxConf_Network1& net = *FNetwork;
  net.ClearWANInterfaces();
  for (const auto& name : SplitDelimited(GetValue(lines, "WAN.Interfaces"), ',')) {
    net.AddWANInterface(name);
  }
  net.SetWANInterface(GetValue(lines, "WAN.Interface"));
  net.SplitAccess = ReadSwitch(lines, "WAN.SplitAccess");
  for (int i = 0; i < net.GetInterfaceCount(); ++i) {
    TLinuxConf_Network_ethX* item = net.GetInterface(i);
    item->Gateway = GetValue(lines, GatewayKey(item->GetName()));
  }

  const std::string mode = LowerCase(GetValue(lines, "Firewall.mode"));
  uint8_t firewallMode = TLinuxConfFile::kModeOff;
  if (mode.starts_with("auto")) {
    firewallMode = TLinuxConfFile::kModeAutomatic;
  } else if (mode.starts_with("off")) {
    firewallMode = TLinuxConfFile::kModeOff;
  } else if (mode.starts_with("manual")) {
    firewallMode = TLinuxConfFile::kModeManual;
  }
  GetFirewallScript()->SetMode(firewallMode);

  NATEnabled = ReadSwitch(lines, "Firewall.NAT");
  net.ManagementInterfaces = SplitDelimited(GetValue(lines, kManagementInterface), ',');
  if (net.ManagementInterfaces.empty()) net.ManagementInterfaces = {"eth0"};
  net.ManagementAccess.clear();
  for (const auto& name : net.ManagementInterfaces) {
    SetValue(net.ManagementAccess, name, GetValue(lines, AccessKey(name)));
  }
  net.BlockLocalToWAN = ReadSwitch(lines, "Firewall.WAN.BlockLocal");
  net.FirewallLogging = ReadSwitch(lines, "Firewall.Logging");

  TLinuxConf_SNMP& snmp = *FSNMP;
  snmp.Clear();
  const std::string enabled = GetValue(lines, "snmp.enabled");
  const std::optional<int32_t> number = TryStrToInt(enabled);
  snmp.Enabled = number ? *number != 0 : SameText(enabled, "true");
  snmp.AgentInterface = GetValue(lines, "snmp.AgentInterface");
  snmp.SetManagerNetblocks(GetValue(lines, "snmp.ManagerNetblocks"));
  FIPsec->ReadAddRoutesForSelf(&lines);
}

}  // namespace qor
