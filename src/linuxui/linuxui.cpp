/*
 * Keeps one process-wide set of accessor functions and wires the Linux tab's frame and the
 * settings dialogs into the program. The getters call the stored functions anew each time and
 * cache nothing, so a replaced context takes effect at the next call. RegisterLinuxUI stores the
 * context before it registers the frame factory and the dialog getters.
 */
#include "linuxui/linuxui.h"

#include <utility>

#include "editor/helpers/editor_interfaces.h"
#include "linuxconf/linux_conf.h"
#include "linuxui/comtrade_dialog.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/l2tp_dialog.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/modem_settings.h"
#include "linuxui/network_settings_dialog.h"
#include "linuxui/snmp_dialog.h"
#include "linuxui/static_routing.h"
#include "linuxui/time_settings.h"
#include "linuxui/vpn_client.h"

namespace qor {

namespace {

TLinuxUIContext& Context() {
  // Built on first use, so it is ready even for a call made during static initialisation.
  static TLinuxUIContext context;
  return context;
}

}  // namespace

TLinuxUIContext SetLinuxUIContext(TLinuxUIContext Context_) {
  return std::exchange(Context(), std::move(Context_));
}

TKXSetupData* GetCurrentSetupData_UI() {
  // Calling an empty std::function throws, so an unset accessor is tested for and gives null.
  return Context().SetupData ? Context().SetupData() : nullptr;
}

TLinuxConf* GetCurrentLinuxConf_UI() {
  TKXSetupData* data = GetCurrentSetupData_UI();
  return data != nullptr ? GetLinuxConf(*data) : nullptr;
}

TLinuxConfFrame* GetLinuxConfFrame_UI() {
  return Context().Frame ? Context().Frame() : nullptr;
}

TLinuxUIContext EditorContext(std::function<bool()> EditorExists,
                              std::function<TKXSetupData*()> SetupData,
                              std::function<TLinuxConfFrame*()> Frame) {
  // The lambdas own copies of the functions and so outlive this call. All three must be callable:
  // the getters test only the outer lambda, which is set here in any case.
  return {[EditorExists, SetupData] { return EditorExists() ? SetupData() : nullptr; },
          [EditorExists, Frame] { return EditorExists() ? Frame() : nullptr; }};
}

void RegisterLinuxUI(TLinuxUIContext Context_) {
  SetLinuxUIContext(std::move(Context_));
  RegisterLinuxConfFrameFactory([](QWidget* Parent) { return new TLinuxFilesFrame(Parent); });
  RegisterTimeDialogs();
  RegisterLinuxDialogGetter(TLinuxDialog::Network, &GetNetworkSettingsFormInstance);
  RegisterLinuxDialogGetter(TLinuxDialog::StaticRouting, &GetStaticRoutingDialog);
  RegisterLinuxDialogGetter(TLinuxDialog::SNMP, &GetSNMPDialog);
  RegisterLinuxDialogGetter(TLinuxDialog::Comtrade, &GetComtradeDialog);
  RegisterLinuxDialogGetter(TLinuxDialog::IPsec, &GetIPsecDialog);
  RegisterLinuxDialogGetter(TLinuxDialog::L2TP, &GetL2TPDialog);
  RegisterModemSettingsDialog();
  RegisterVPNDialog();
}

}  // namespace qor
