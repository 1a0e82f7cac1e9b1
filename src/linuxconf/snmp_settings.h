#pragma once

// The device's SNMP agent: whether it runs, the interface it listens on, the managers allowed to
// query it, system location and contact, the community and the trap receivers, kept in the agent
// configuration etc\snmp\snmpd.conf and the start defaults etc\default\snmpd. Both files live in
// the owner's file list, so that reset, snapshot and editor see them.

#include <memory>
#include <string>
#include <string_view>

#include "linuxconf/linux_conf_file.h"
#include "linuxconf/name_values.h"

namespace qor {

class TLinuxConf;

class TLinuxConf_SNMP {
 public:
  // Registers its two files in the owner's list; their text comes with the owner's reset.
  explicit TLinuxConf_SNMP(TLinuxConf& Owner);
  TLinuxConf_SNMP(const TLinuxConf_SNMP&) = delete;
  TLinuxConf_SNMP& operator=(const TLinuxConf_SNMP&) = delete;
  ~TLinuxConf_SNMP();

  // No netblocks, no agent interface, disabled.
  void Clear();
  // The netblocks joined by ",", and from such a text.
  std::string GetManagerNetblocks() const;
  void SetManagerNetblocks(std::string_view Text);

  void Parse();
  // Enabled: both files written anew. Disabled: every setting line of both files commented out,
  // so that parsing recovers the settings when the agent is enabled again.
  void Generate();

  TLinuxConfFile* GetConfFile() const { return FConfFile.get(); }
  TLinuxConfFile* GetDefaultsFile() const { return FDefaultsFile.get(); }

  bool Enabled = false;
  std::string AgentInterface;
  TLines ManagerNetblocks;
  // Each "\"host\" \"community\"".
  TLines TrapSinks;
  std::string Location;
  std::string Contact;
  std::string Community;

 private:
  TLinuxConf& FOwner;
  std::unique_ptr<TLinuxConfFile> FConfFile;
  std::unique_ptr<TLinuxConfFile> FDefaultsFile;
};

}  // namespace qor
