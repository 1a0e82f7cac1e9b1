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
// A new configuration's Linux settings: their defaults, the firewall script and L2TP files made
// from them, and eth0 taken into the general settings.
void ResetLinuxSettingsToDefaults(TKXSetupData& Config);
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
