#pragma once

// What the editor's SSH roads reach that later parts of the program build: the SSH settings
// and firmware update dialogs, the status frame, the update checker and the Internal page. Each
// part registers its entry at start-up; until then an entry is empty and nothing is shown.

#include <QIcon>

#include <functional>
#include <string_view>

namespace qor {

class TKXSetupData;
class TLinuxDeviceInfo;
class TSSHCom;
class TXDevKeepalive;

struct TSshRoadEntries {
  // The SSH settings dialog, given the configuration, shown.
  std::function<void(TKXSetupData* Data)> ShowSshSettings;
  // The firmware update dialog, given the session, shown.
  std::function<void(TSSHCom& Ssh)> ShowFirmwareUpdate;
  // The status frame of SSH devices, given the device information.
  std::function<void(const TLinuxDeviceInfo* Info)> StatusFrameDeviceInfo;
  // The update checker started for the device, or its lists cleared.
  std::function<void(const TLinuxDeviceInfo& Info)> StartUpdateCheck;
  std::function<void()> ClearUpdateLists;
  std::function<void()> UpdateInternalPage;
};

// The registrations in force; a part sets its own member at start-up.
TSshRoadEntries& SshRoadEntries();

// The picture of a link state image of the toolbar: 7 green, 8 red, 9 yellow, any other grey.
QIcon StateImageIcon(int Image);

// The progress step an SSH step code sets; empty for the codes no step shows.
std::string_view SshStepName(int Code);

// Puts the host-key question the keep-alive waits with to the user (its own answer held
// meanwhile, also when asking fails) and types the answer into its plink; nothing when no
// question waits. The launcher's and the editor's SSH status buttons ask it.
void AskKeepaliveHostKey(TXDevKeepalive& Keepalive);

}  // namespace qor
