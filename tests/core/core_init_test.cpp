#include "core/core_init.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "linuxconf/linux_conf.h"
#include "model/setup_data.h"

namespace qor {
namespace {

// This suite's main starts nothing, so the test sees the process before and after start-up. A
// program that links the libraries but forgets the start-up must fail on its first document,
// not work on without Linux settings.
TEST(CoreInit, DocumentsNeedTheStartUpAndThenHaveLinuxSettings) {
  try {
    TKXSetupData early;
    FAIL() << "a document was created before InitCore";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "The core is not initialised: call InitCore() first");
  }

  InitCore();
  InitCore();  // a second entry point may call it again
  TKXSetupData config;
  config.GetProductSettings().SetProductCode("KXH");
  config.Clear();
  EXPECT_NE(GetLinuxConf(config), nullptr);
  TSetupVersionBridge bridge = RegisterSetupVersionBridge(nullptr);
  EXPECT_TRUE(bridge) << "no setup-version bridge";
  RegisterSetupVersionBridge(std::move(bridge));
}

}  // namespace
}  // namespace qor
