#pragma once

// The web server's certificate sets and custom page sets, one per server port. So far they
// carry their port; their files join with the web server settings.

#include "linuxconf/linux_conf_file.h"

namespace qor {

class TLinuxConf_WebServerSSL : public TLinuxConfGeneralMain {
 public:
  int GetPort() const { return FPort; }
  void SetPort(int Port) { FPort = Port; }

 private:
  int FPort = 0;
};

class TLinuxConf_WebServerFiles : public TLinuxConfGeneralMain {
 public:
  int GetPort() const { return FPort; }
  void SetPort(int Port) { FPort = Port; }

 private:
  int FPort = 0;
};

}  // namespace qor
