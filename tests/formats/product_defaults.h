#pragma once

// A new configuration of a product as the editor's New makes it: the built-in defaults, whose read
// gives a Linux-based product its Linux settings' defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../model/document_fixtures.h"
#include "format_fixtures.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/constants.h"
#include "foundation/order_code_help.h"
#include "foundation/product_conf.h"
#include "linuxconf/linux_conf.h"
#include "model/setup_data.h"

namespace qor::test {

inline std::unique_ptr<TKXSetupData> ProductDefaults(std::string_view Code) {
  auto doc = MakeDoc(Code);
  TConfLoaderSaver loader;
  loader.SetData(doc.get());
  int kind = cFileKindCSV;
  EXPECT_TRUE(loader.LoadFromFileAs("defaults.csv", kind));
  doc->ClearModified();
  return doc;
}

// Every product the program knows, as its user names one: each product type by its name, and the
// example of each order-code mask with every choice of each option in turn.
inline std::vector<std::string> EveryProductCode() {
  std::vector<std::string> codes;
  auto add = [&codes](const std::string& Code) {
    if (IsKnownProductCode(Code) && std::find(codes.begin(), codes.end(), Code) == codes.end())
      codes.push_back(Code);
  };
  for (std::string_view name : ProductTypeNames) add(std::string(name));
  std::vector<TOrderCodeMatch> lines;
  FindOrderCodeModels("", lines);
  for (const TOrderCodeMatch& line : lines) {
    if (!line.IsMask) continue;
    add(line.Value);
    int position = 0;
    for (size_t i = 0; i < line.Name.size(); ++i) {
      if (line.Name[i] != '*') continue;
      ++position;
      for (const TOrderCodeOption& option : GetOrderCodeOptions(line.Name)) {
        if (option.Position != position) continue;
        for (std::string_view choice : option.Choices) {
          std::string code = line.Value;
          code[i] = choice[0];
          add(code);
        }
      }
    }
  }
  return codes;
}

// An area a BIN save names whatever the configuration: the general settings' values that an
// image has no place for (a setup version below 3, the KXD's gateway), which a new KXD holds.
inline bool NamedForEveryImage(const std::string& Area, int Kind) {
  return Kind == cFileKindBIN && Area.starts_with("the setup version ");
}

// What a new configuration holds but for its product code: codes whose new configurations are
// alike go the same road through every file.
inline std::string NewConfiguration(TKXSetupData& Doc) {
  std::string alike = CsvText(Doc);
  alike.erase(0, alike.find('\n'));
  if (TLinuxConf* linux = GetLinuxConf(Doc)) {
    for (const auto& [path, text] : SnapshotLinuxFiles(*linux)) alike += path + text;
  }
  return alike;
}

}  // namespace qor::test
