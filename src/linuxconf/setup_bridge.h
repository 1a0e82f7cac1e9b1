#pragma once

// Between a configuration and its Linux settings: newer devices keep the gateway's address in
// their Linux network settings instead of the general settings. Moves it across when the setup
// version crosses from 3 to 4 or back, keeps the COMTRADE source list in step with the IEC
// 61850 client ports, and answers which services the ports offer on which interfaces.

#include <string>
#include <string_view>

#include "linuxconf/name_values.h"

namespace qor {

class Port;
class TKXSetupData;

// The general settings' address before anyone changed it.
inline constexpr const char* kFactoryDefaultIpAddress = "192.168.0.111";

// The network part of a setup-version change, before the version changes.
void SetupVersionChanged(TKXSetupData& Config, int Old, int New);
void UpgradeToLinuxSettings(TKXSetupData& Config);
void TakeEth0FromLinuxConf(TKXSetupData& Config);
// The address and prefix of eth0 alone; false without Linux settings or eth0.
bool TakeEth0AddressFromLinuxConf(TKXSetupData& Config);
void TakeEth0AndResetPorts(TKXSetupData& Config);
// The Linux settings a new configuration of its product has: their defaults, the firewall script
// and L2TP files made from them and from the ports, and eth0 taken into the general settings
// where the setup version keeps the address there. New gives them, and so does every read of a
// file that holds no Linux settings (a CSV file, a BIN image): the device files then come out as
// New's, never generated from an empty network. A product without Linux settings keeps its own.
void ResetLinuxSettingsToDefaults(TKXSetupData& Config);
// The same after the read of such a file, which still carries the device's own address in its
// general settings: where that address is configured as used and is not New's, eth0 and the
// default gateway take it and the files made from them follow, as if it were set in the
// network settings.
void TakeLinuxDefaultsAfterRead(TKXSetupData& Config);
void ResetPortAddressesOfEth0(TKXSetupData& Config);

// One line "interface;5;address;port;service;" per service a port offers, sorted, each once.
void GetWanServices(TKXSetupData& Config, std::string& Text);
void GetInterfaceNames(TKXSetupData& Config, TLines& Strings);
void GetInterfaceNamesText(TKXSetupData& Config, std::string& Text);
// "interface=ports" lines, the ports as a range text of 1-based numbers.
void GetPortsByInterface(TKXSetupData& Config, std::string& Text);
// Without Port the first web server port; Address helps to pick an interface.
void GetWebServerUrl(TKXSetupData& Config, const Port* WebPort, std::string_view Address,
                     std::string& Url);

void WriteComtradeList(TKXSetupData& Config);
void ReadComtradeList(TKXSetupData& Config);

}  // namespace qor
