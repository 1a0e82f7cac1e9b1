#pragma once

// The device's time-service settings: serving time from the local clock, synchronising with
// NTP servers, and the one-shot time setting at start-up. The NTP file generation and parsing
// and the time settings editor read and write the fields directly.

#include <string>

#include "linuxconf/name_values.h"

namespace qor {

struct TLinuxConf_NTP {
  // Complete ntp.conf lines of the local clock reference: "server 127.127.1.0" and
  // "fudge 127.127.1.0 stratum <n>".
  TLines LocalClockLines;
  // Complete ntp.conf lines, one per server: "server <host> burst iburst".
  TLines ServerLines;
  // Kept equal to !LocalClockLines.empty() by whoever fills the lines.
  bool LocalClockOn = false;
  // Kept equal to !ServerLines.empty(); there is no separate switch.
  bool ServersOn = false;
  // Seconds of the start-up time setting (the -t option of NTPDATE_OPTS).
  int StartupTimeout = 5;
  // The other words of NTPDATE_OPTS, each preceded by one blank.
  std::string StartupOptions;
};

// Whether the NTP files keep the line, in the list it reads back into (the local clock's or the
// servers'); any other is left out.
bool IsWrittenNTPLine(const std::string& Line, bool LocalClock);

// What the daemon is told, as the written files give it back: switched on, with at least one
// line that is written and reads back into its list.
bool WritesNTPLocalClock(const TLinuxConf_NTP& NTP);
bool WritesNTPServers(const TLinuxConf_NTP& NTP);

}  // namespace qor
