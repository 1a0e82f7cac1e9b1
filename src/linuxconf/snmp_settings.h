#pragma once

// The device's SNMP agent: whether it runs, the interface it listens on, the managers allowed to
// query it, system location and contact, the community and the trap receivers, kept in the agent
// configuration etc\snmp\snmpd.conf and the start defaults etc\default\snmpd. Both files live in
// the owner's file list, so that reset, snapshot and editor see them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linuxconf/linux_conf_file.h"
#include "linuxconf/name_values.h"

namespace qor {

class TLinuxConf;

// One trap sink as the settings hold it: "\"host\" \"community\"", a double quote or backslash
// inside either escaped with a backslash (a plain value reads as the agent's own quoted word).
std::string TrapSinkLine(std::string_view Host, std::string_view Community);
// The host and community of such a line, bare words too; false unless it holds exactly two.
bool SplitTrapSinkLine(std::string_view Line, std::string& Host, std::string& Community);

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

  // Communities and trap sinks are read word by word as the agent reads them (a word that starts
  // with a quote runs to the matching quote, a backslash takes the next character as it is).
  void Parse();
  // Enabled: both files written anew. Disabled: every setting line of both files commented out,
  // so that parsing recovers the settings when the agent is enabled again. A community or trap
  // sink that the last Parse read and that is unchanged is written in the words it was read in
  // where the generator's own form could not hold it (a quote inside a word).
  void Generate();

  TLinuxConfFile* GetConfFile() const { return FConfFile.get(); }
  TLinuxConfFile* GetDefaultsFile() const { return FDefaultsFile.get(); }

  bool Enabled = false;
  std::string AgentInterface;
  TLines ManagerNetblocks;
  // Each a TrapSinkLine.
  TLines TrapSinks;
  std::string Location;
  std::string Contact;
  std::string Community;

 private:
  // A value the last Parse read and the words of the file that gave it.
  struct TReadValue {
    std::string Value;
    std::string Words;
  };
  std::string ReadWords(const std::vector<TReadValue>& Read, const std::string& Value) const;

  TLinuxConf& FOwner;
  std::vector<TReadValue> FReadCommunities;
  // Value: the TrapSinkLine; words: host and community as the file held them.
  std::vector<TReadValue> FReadTrapSinks;
  std::unique_ptr<TLinuxConfFile> FConfFile;
  std::unique_ptr<TLinuxConfFile> FDefaultsFile;
};

}  // namespace qor
