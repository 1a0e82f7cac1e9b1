// Configurations made only by the program's own commands must pass the program's own check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/setup_check.h"
#include "formats/loader_saver.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/setup_bridge.h"
#include "model/setup_data.h"

namespace qor {
namespace {

// The built-in defaults of the product, as the editor's New makes them.
void MakeNew(TKXSetupData& config, TConfLoaderSaver& loader, const char* code) {
  config.Get61850List()->SetCacheFolder("");
  config.GetProductSettings().SetProductCode(code);
  loader.SetData(&config);
  int kind = cFileKindCSV;
  ASSERT_TRUE(loader.LoadFromFileAs("defaults.csv", kind));
  if (config.GetProductSettings().IsSupportedInAnyVersion(9)) {
    TLinuxConf& linux = *GetLinuxConf(config);
    linux.Reset();
    linux.GenerateFirewallScript();
    linux.L2TP().Generate();
    TakeEth0FromLinuxConf(config);
  }
  config.ClearModified();
}

// The editor's Add on the Ports page.
void AddPort(TKXSetupData& config) {
  config.InsertPortCopies(-1, -1, 1);
  if (config.GetProductSettings().IsSupportedInAnyVersion(9)) {
    TLinuxConf& linux = *GetLinuxConf(config);
    linux.GenerateFirewallScript();
    linux.L2TP().Generate();
  }
}

TEST(OwnConfigurations, DefaultsWithAnAddedPortAndTwoAddedDevicesPassTheCheck) {
  // Every product type the built-in defaults serve, by model name and by order code.
  const char* const codes[] = {
      "KXD", "KXF", "KXH",      "KXH-1112-R211-C0", "KXH-1112-L211-C0", "QJN",      "QJW",
      "KXQ", "KXS", "KXP-C1-B", "KXP-C1-D",         "KXP-C1-E",         "KXP-B1-L", "KXJ-A-B"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    TKXSetupData config;
    TConfLoaderSaver loader;
    MakeNew(config, loader, code);
    const int ports = config.GetPrtCount();
    AddPort(config);
    // Add on the Devices page, then the Add Devices dialog with its default settings.
    config.InsertDeviceCopies(-1, false, -1, 1);
    config.InsertDevices(nullptr, false, -1, 1);
    ASSERT_EQ(config.GetPrtCount(), ports + 1);
    ASSERT_EQ(config.GetDevCount(), 2);

    std::vector<std::string> messages;
    const bool passed = CheckConfiguration(config, messages);
    for (const std::string& line : messages) EXPECT_FALSE(line.starts_with("ERROR: ")) << line;
    EXPECT_TRUE(passed);
  }
}

}  // namespace
}  // namespace qor
