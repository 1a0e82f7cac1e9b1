#pragma once

// A new configuration of a product as the editor's New makes it: the built-in defaults, and the
// Linux settings' defaults for a Linux-based product.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "../model/document_fixtures.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "linuxconf/setup_bridge.h"
#include "model/setup_data.h"

namespace qor::test {

inline std::unique_ptr<TKXSetupData> ProductDefaults(std::string_view Code) {
  auto doc = MakeDoc(Code);
  TConfLoaderSaver loader;
  loader.SetData(doc.get());
  int kind = cFileKindCSV;
  EXPECT_TRUE(loader.LoadFromFileAs("defaults.csv", kind));
  if (doc->GetProductSettings().IsSupportedInAnyVersion(9)) ResetLinuxSettingsToDefaults(*doc);
  doc->ClearModified();
  return doc;
}

}  // namespace qor::test
