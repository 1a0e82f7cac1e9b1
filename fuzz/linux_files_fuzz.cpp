// Reads arbitrary bytes as the device files of the Linux settings (the network files, start
// scripts, serial, terminal and COMTRADE files), parses them all and generates them back, and
// checks what generation promises: no value it writes holds a line break or NUL (lines it does
// not own pass through unchanged), and a second parse and generation change nothing more.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_utils.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::vector<std::vector<std::string>> Snapshot(const qor::TLinuxConf& linux) {
  std::vector<std::vector<std::string>> files;
  for (qor::TLinuxConfFile* file : linux.GetFileList()->Items()) files.push_back(file->Lines());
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  qor::RegisterLinuxConf();
  qor::TKXSetupData config;
  config.GetProductSettings().SetProductCode("KXH");
  config.Clear();
  qor::TLinuxConf& linux = *qor::GetLinuxConf(config);
  qor::TLinuxConf_Network1& net = linux.Network();
  net.AddSerialInterface();
  linux.Terminals().GetOrAdd(1);

  // The input is split at 0x01 bytes; each piece becomes the text of the next file.
  std::vector<qor::TLinuxConfFile*> targets = {
      net.HostNameFile(), net.DnsConf(), net.ResolvConf(), net.Hosts(),
      net.Serial.GetItem(0)->GetFile(), linux.Terminals().GetItem(0)->GetFile(),
      linux.Comtrade().GetSettings().GetFile(), linux.Comtrade().GetListFile().GetFile(),
      linux.Comtrade().GetSSHListFile().GetFile()};
  for (int i = 0; i < net.Scripts().Count(); ++i) targets.push_back(net.Scripts().GetItem(i));
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (qor::TLinuxConfFile* file : targets) {
    size_t cut = text.find('\x01');
    file->SetText(text.substr(0, cut));
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  }

  linux.ParseAll();
  const std::vector<std::string> hostFile = net.HostNameFile()->Lines();
  linux.GenerateAll();
  CheckLines(linux, hostFile);
  const auto first = Snapshot(linux);
  linux.ParseAll();
  linux.GenerateAll();
  Check(Snapshot(linux) == first);
  return 0;
}
