// Configurations made only by the program's own commands must pass the program's own check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../formats/product_defaults.h"
#include "checker/setup_check.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "model/setup_data.h"

namespace qor {
namespace {

// The editor's Add on the Ports page.
void AddDefaultPort(TKXSetupData& config) {
  config.InsertPortCopies(-1, -1, 1);
  if (config.GetProductSettings().IsSupportedInAnyVersion(9)) {
    TLinuxConf& linux = *GetLinuxConf(config);
    linux.GenerateFirewallScript();
    linux.L2TP().Generate();
  }
}

TEST(OwnConfigurations, DefaultsWithAddedPortsDevicesAndObjectsPassTheCheck) {
  // Every product type the built-in defaults serve, by model name and by order code.
  const char* const codes[] = {
      "KXD", "KXF", "KXH",      "KXH-1112-R211-C0", "KXH-1112-L211-C0", "QJN",      "QJW",
      "KXQ", "KXS", "KXP-C1-B", "KXP-C1-D",         "KXP-C1-E",         "KXP-B1-L", "KXJ-A-B"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    auto doc = test::ProductDefaults(code);
    TKXSetupData& config = *doc;
    const int ports = config.GetPrtCount();
    AddDefaultPort(config);
    // Add on the Devices page, then the Add Devices dialog with its default settings.
    config.InsertDeviceCopies(-1, false, -1, 1);
    config.InsertDevices(nullptr, false, -1, 1);
    ASSERT_EQ(config.GetPrtCount(), ports + 1);
    ASSERT_EQ(config.GetDevCount(), 2);

    // Add on the Objects page copies the selected row: the new device's status row, then
    // the data row that made, ten times over; then the Add Objects dialog from a data row.
    const int dev = config.GetDevCount() - 1;
    config.InsertObjectCopies(dev, dev, 0, 1, 1);
    for (int i = 0; i < 10; ++i) config.InsertObjectCopies(dev, dev, 1, 2, 1);
    config.InsertObjectCopies(0, dev, 2, -1, 3);
    ASSERT_EQ(config.GetDev(dev)->GetObjectCount(), 12);

    std::vector<std::string> messages;
    const bool passed = CheckConfiguration(config, messages);
    for (const std::string& line : messages) EXPECT_FALSE(line.starts_with("ERROR: ")) << line;
    EXPECT_TRUE(passed);
  }
}

}  // namespace
}  // namespace qor
