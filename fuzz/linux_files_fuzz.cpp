// Reads arbitrary bytes as the device files of the Linux settings (the network files, start
// scripts, serial, terminal and COMTRADE files, the root files: ntp, ssh, firewall, chat
// scripts, the program's own files, ..., the SNMP agent files, an OpenVPN client's client
// and key files, and the L2TP and IPsec files), parses them all and generates them back, and
// checks
// what generation promises: no value it writes holds a line break or NUL (lines it does not own
// pass through unchanged), a second parse and generation change nothing more (a third for the
// SNMP agent file, which drops the comment that stood for a value left out), and a copy of the
// settings (as a snapshot or an undo step makes) holds the same files and generates them alike.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_init.h"
#include "foundation/text_utils.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/snmp_settings.h"

namespace {

// A broken promise names its line before the trap: traps of one function fold into one.
void Check(bool ok, unsigned Line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %u\n", Line);
  __builtin_trap();
}

void AddVPNFiles(const qor::TLinuxConf& linux, std::vector<qor::TLinuxConfFile*>& files) {
  for (int i = 0; i < linux.GetVPNCount(); ++i) {
    const qor::TLinuxConf_VPN* vpn = linux.GetVPN(i);
    for (qor::TLinuxConfFile* file :
         {vpn->GetClientFile(), vpn->GetCAFile(), vpn->GetCertificateFile(), vpn->GetKeyFile(),
          vpn->GetTLSAuthFile()}) {
      files.push_back(file);
    }
  }
}

void AddTunnelFiles(const qor::TLinuxConf& linux, std::vector<qor::TLinuxConfFile*>& files) {
  const qor::TLinuxConf_L2TP& l2tp = linux.L2TP();
  for (qor::TLinuxConfFile* file :
       {l2tp.GetXl2tpdConf(), l2tp.GetChapSecrets(), l2tp.GetDialerConf(), l2tp.GetUpScript(),
        l2tp.GetDownScript(), l2tp.GetL2TPSecrets(), l2tp.GetPapSecrets(),
        l2tp.LNS().GetOptionsFile()}) {
    files.push_back(file);
  }
  const qor::TLinuxConf_IPsec& ipsec = linux.IPsec();
  for (qor::TLinuxConfFile* file : {ipsec.GetRacoonConf(), ipsec.GetPskFile(), ipsec.GetUpScript(),
                                    ipsec.GetDownScript(), ipsec.GetToolsConf()}) {
    files.push_back(file);
  }
}

std::vector<std::vector<std::string>> Snapshot(const qor::TLinuxConf& linux) {
  std::vector<qor::TLinuxConfFile*> all = linux.GetFileList()->Items();
  AddVPNFiles(linux, all);
  AddTunnelFiles(linux, all);
  // The options files that are written: those of the connections generation did not leave out.
  qor::TLACLNSStringList& copies = linux.L2TP().GeneratedCopies();
  for (int i = 0; i < copies.Count(); ++i) all.push_back(copies.GetLAC(i)->GetOptionsFile());
  std::vector<std::vector<std::string>> files;
  for (qor::TLinuxConfFile* file : all) files.push_back(file->Lines());
  return files;
}

bool Clean(std::string_view Text) {
  return Text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Every line of a file the writer makes whole; the written keys of a key=value file.
void CheckWritten(qor::TLinuxConfFile* File, const std::vector<std::string_view>& Keys) {
  for (const auto& line : File->Lines()) {
    if (Keys.empty()) {
      Check(Clean(line));
      continue;
    }
    for (std::string_view key : Keys) {
      if (qor::SameText(qor::NameOfLine(line), key)) Check(Clean(line));
    }
  }
}

void CheckLines(qor::TLinuxConf& linux, const std::vector<std::string>& HostFileBefore) {
  qor::TLinuxConf_Network1& net = linux.Network();
  // The host name file is the name itself, or stays as it was when the name is unfit.
  const auto& host = net.HostNameFile()->Lines();
  Check(host == HostFileBefore || (host.empty() && net.HostName.empty()) ||
        (host == std::vector<std::string>{net.HostName} && Clean(net.HostName)));
  CheckWritten(net.Serial.GetItem(0)->GetFile(),
               {"PORT_TTY", "SERIALIF_BAUDRATE", "MRU", "MTU", "SERIALIF_LOCAL_IP",
                "SERIALIF_REMOTE_IP", "SERIALIF_UNIT", "IF_NUMBER", "DEFAULT_ROUTE"});
  CheckWritten(linux.Terminals().GetItem(0)->GetFile(), {"PORT", "BAUDRATE", "TERMINALTYPE"});
  CheckWritten(linux.Comtrade().GetSettings().GetFile(),
               {"FILES_PATH", "IED_FILES_SIZE_MAX", "MOUNT_SD", "DELETE_OLDEST"});
  CheckWritten(linux.Comtrade().GetListFile().GetFile(), {});
  CheckWritten(linux.Comtrade().GetSSHListFile().GetFile(), {});
  CheckWritten(linux.GetRootFile(qor::TLinuxConf::rfQorInfo), {});
  CheckWritten(linux.GetRootFile(qor::TLinuxConf::rfQorConf), {});
  if (linux.SNMP().Enabled) {
    CheckWritten(linux.SNMP().GetConfFile(), {});
    CheckWritten(linux.SNMP().GetDefaultsFile(), {});
  }
  // The client file is changed in place: the options it writes, each in its first line.
  for (int i = 0; i < linux.GetVPNCount(); ++i) {
    const auto& lines = linux.GetVPN(i)->GetClientFile()->Lines();
    for (std::string_view option : {"remote", "ifconfig", "fragment", "replay-window", "ping",
                                    "ping-exit", "inactive", "tls-timeout"}) {
      const int at = qor::IndexOfName(lines, option, ' ');
      if (at >= 0) Check(Clean(lines[static_cast<size_t>(at)]));
    }
  }
}

// The files the input feeds, in input order.
std::vector<qor::TLinuxConfFile*> FedFiles(qor::TLinuxConf& linux) {
  qor::TLinuxConf_Network1& net = linux.Network();
  std::vector<qor::TLinuxConfFile*> files = {net.HostNameFile(),
                                             net.DnsConf(),
                                             net.ResolvConf(),
                                             net.Hosts(),
                                             net.Serial.GetItem(0)->GetFile(),
                                             linux.Terminals().GetItem(0)->GetFile(),
                                             linux.Comtrade().GetSettings().GetFile(),
                                             linux.Comtrade().GetListFile().GetFile(),
                                             linux.Comtrade().GetSSHListFile().GetFile()};
  for (int i = 0; i < net.Scripts().Count(); ++i) files.push_back(net.Scripts().GetItem(i));
  for (int i = 0; i < qor::TLinuxConf::rfCount; ++i) {
    files.push_back(linux.GetRootFile(static_cast<qor::TLinuxConf::TRootFile>(i)));
  }
  files.push_back(linux.Comtrade().GetIdFile());
  // New kinds go last, so that older seeds keep feeding the files they were made for.
  files.push_back(linux.SNMP().GetConfFile());
  files.push_back(linux.SNMP().GetDefaultsFile());
  // Generation drops a client that is not active: its files are listed while it exists.
  AddVPNFiles(linux, files);
  AddTunnelFiles(linux, files);
  return files;
}

std::vector<std::vector<std::string>> LinesOf(const std::vector<qor::TLinuxConfFile*>& files) {
  std::vector<std::vector<std::string>> lines;
  for (qor::TLinuxConfFile* file : files) lines.push_back(file->Lines());
  return lines;
}

qor::TLinuxConf& MakeLinux(qor::TKXSetupData& config) {
  config.GetProductSettings().SetProductCode("KXH");
  config.Clear();
  qor::TLinuxConf& linux = *qor::GetLinuxConf(config);
  // One clock for every copy: the info file's time must not tick between two generations.
  linux.LocalTime = [] { return std::tm{}; };
  linux.Network().AddSerialInterface();
  linux.Terminals().GetOrAdd(1);
  linux.AddVPN(0);
  return linux;
}

}  // namespace

// The core starts once, before the first input, as in the program.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  qor::TKXSetupData config;
  qor::TLinuxConf& linux = MakeLinux(config);
  qor::TLinuxConf_Network1& net = linux.Network();

  // The input is split at 0x01 bytes; each piece becomes the text of the next file.
  const std::vector<qor::TLinuxConfFile*> fed = FedFiles(linux);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (qor::TLinuxConfFile* file : fed) {
    size_t cut = text.find('\x01');
    file->SetText(text.substr(0, cut));
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  }

  linux.ParseAll();
  const std::vector<std::string> hostFile = net.HostNameFile()->Lines();
  linux.GenerateAll();
  CheckLines(linux, hostFile);
  const auto first = Snapshot(linux);
  const auto racoonFirst = linux.IPsec().GetRacoonConf()->Lines();
  bool natUnrouted = false;
  for (const auto& entry : net.NAT11) natUnrouted = natUnrouted || !net.WritesNATRoute(entry);
  linux.ParseAll();
  linux.GenerateAll();
  const auto second = Snapshot(linux);
  // snmpd.conf is written whole: a value left out with a comment reads back as unset, so the
  // next generation has neither. So does any file that the first round wrote with a value left
  // out (a start script, chap-secrets, racoon.conf, ...). Every other file is settled after one
  // round.
  const int snmpConf = linux.GetFileList()->IndexOf(linux.SNMP().GetConfFile());
  auto leftOut = [](const std::vector<std::string>& Lines) {
    for (const auto& line : Lines) {
      if (line.find(" left out: invalid value") != std::string::npos) return true;
    }
    return false;
  };
  // A tunnel left out of racoon.conf is gone on the next read, so the tunnels after it move up
  // a place, and with them the place-numbered route switches of the program's conf file.
  const int qorConf = linux.GetFileList()->IndexOf(linux.GetRootFile(qor::TLinuxConf::rfQorConf));
  auto withoutRouteSwitches = [](std::vector<std::string> Lines) {
    std::erase_if(Lines, [](const std::string& Line) { return Line.starts_with("IPSec."); });
    return Lines;
  };
  const bool tunnelLeftOut = leftOut(racoonFirst);
  // A 1:1 NAT entry no interface routes has no route and no rules, so the next read does not
  // find it: the firewall script's 1:1 block (its heading and the ARP proxy) goes with it.
  const int firewall = linux.GetFileList()->IndexOf(linux.GetFirewallScript());
  auto withoutNATBlock = [](std::vector<std::string> Lines) {
    std::erase_if(Lines, [](const std::string& Line) {
      return Line.empty() || Line.find("# 1:1 ") != std::string::npos ||
             Line.find("proxy_arp") != std::string::npos;
    });
    return Lines;
  };
  // Every start script heads its 1:1 NAT routes while any interface writes one, a route left
  // out included: with that entry gone, the other scripts lose the heading too.
  auto withoutNATHeading = [](std::vector<std::string> Lines) {
    std::erase(Lines, std::string("# Routes for 1:1 NAT"));
    return Lines;
  };
  Check(second.size() == first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    if (static_cast<int>(i) == snmpConf || leftOut(first[i]) || second[i] == first[i]) continue;
    if (tunnelLeftOut && static_cast<int>(i) == qorConf &&
        withoutRouteSwitches(first[i]) == withoutRouteSwitches(second[i])) {
      continue;
    }
    if (natUnrouted && static_cast<int>(i) == firewall &&
        withoutNATBlock(first[i]) == withoutNATBlock(second[i])) {
      continue;
    }
    if (natUnrouted && withoutNATHeading(first[i]) == withoutNATHeading(second[i])) continue;
    std::fprintf(stderr, "file %zu changed on the second round:\n", i);
    for (const auto& line : first[i]) std::fprintf(stderr, "- %s\n", line.c_str());
    for (const auto& line : second[i]) std::fprintf(stderr, "+ %s\n", line.c_str());
    Check(false);
  }
  linux.ParseAll();
  linux.GenerateAll();
  Check(Snapshot(linux) == second);

  // The chat script of the modem is read and written as one text.
  const std::string chat = linux.GetChatFileText();
  const auto chatLines = linux.GetRootFile(qor::TLinuxConf::rfModemChat)->Lines();
  linux.SetChatFileText(chat);
  Check(linux.GetRootFile(qor::TLinuxConf::rfModemChat)->Lines() == chatLines);

  qor::TKXSetupData copyConfig;
  qor::TLinuxConf& copy = MakeLinux(copyConfig);
  copy.Assign(linux);
  const auto fedLines = LinesOf(FedFiles(linux));
  Check(LinesOf(FedFiles(copy)) == fedLines);
  copy.GenerateAll();
  Check(LinesOf(FedFiles(copy)) == fedLines);
  return 0;
}
