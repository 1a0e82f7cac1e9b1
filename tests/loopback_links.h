#pragma once

// Tests and benchmarks reach a device on loopback only. Their mains call this before anything
// starts: the SSH session and the IEC link are pointed at 127.0.0.1 and neither starts by
// itself, whatever the user's settings file says. A test that needs one switches it on.

#include "foundation/command_line.h"
#include "foundation/settings.h"

namespace qor::test {

inline constexpr const char* kLoopbackAddress = "127.0.0.1";

inline void KeepDeviceLinksOnLoopback() {
  TSettings& settings = AppSettings();
  if (settings.CLIparams) settings.CLIparams->ssh_ip = kLoopbackAddress;
  TQorCommunicationIni& link = settings.Communication;
  link.UseSSH = false;
  link.UseSerial = false;
  link.UseNetwork = false;
  link.NetworkIP = kLoopbackAddress;
}

}  // namespace qor::test
