// Reads arbitrary bytes as a legacy point list (the older system's object export) into a
// configuration, from lines in memory and through a file, which must agree; then exports the
// configuration again. What the reader promises: a refused header is told and changes nothing,
// the limits hold, and every exported line splits back into its 19 fields with the comment in
// its place, whatever the comments hold.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_init.h"
#include "csv_fuzz_support.h"
#include "formats/csv_format.h"
#include "formats/point_list.h"
#include "foundation/text_utils.h"
#include "fuzz_folder.h"
#include "model/device.h"
#include "model/setup_data.h"

namespace {

using qor::fuzz::Check;

const std::string& Folder() {
  return qor::fuzz::TempFolder("qorpointlistfuzz");
}

// What a read left in the configuration, in order.
std::vector<std::string> Summary(qor::TKXSetupData& Config) {
  std::vector<std::string> summary;
  summary.push_back(std::to_string(Config.GetPrtCount()));
  Config.Devices().ForEach([&](qor::Device* dev) {
    summary.push_back(std::to_string(dev->PortIndex) + "/" + std::to_string(dev->GetObjectCount()));
    dev->Objects().ForEach([&](qor::Objekt* o) {
      summary.push_back(std::to_string(o->GetType()) + " " + std::to_string(o->GetAddressUp()) +
                        " " + std::to_string(o->GetObjAddrDown()) + " " + o->GetComment());
    });
  });
  return summary;
}

// Two documents of a product, one read from lines and one through a file. They are made once:
// a new or cleared document costs far more than a read (the Linux settings are rebuilt), and
// emptying both after every input keeps them alike, status numbering included.
struct TDocuments {
  qor::TKXSetupData FromLines;
  qor::TKXSetupData FromFile;
};

TDocuments& DocumentsOf(std::string_view Product) {
  static std::map<std::string, std::unique_ptr<TDocuments>, std::less<>> made;
  auto found = made.find(Product);
  // Made again long before the status numbering could run out.
  if (found != made.end() && found->second->FromLines.GetStatusAddressCounter() < (1 << 30)) {
    return *found->second;
  }
  if (found != made.end()) made.erase(found);
  auto documents = std::make_unique<TDocuments>();
  qor::fuzz::MakeConfig(documents->FromLines, Product);
  qor::fuzz::MakeConfig(documents->FromFile, Product);
  return *made.emplace(std::string(Product), std::move(documents)).first->second;
}

void Empty(qor::TKXSetupData& Config) {
  Config.ClearDevices();
  Config.ClearPorts();
}

}  // namespace

// The core starts once, before the first input, as in the program.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TDocuments& documents = DocumentsOf(qor::fuzz::TakeProduct(text));
  qor::TKXSetupData* config = &documents.FromLines;

  qor::TCSVSorvoKFileFormat format;
  format.SetSetupData(config);
  int errors = 0;
  format.SetOnMessage(
      [&errors](qor::TFileFormat*, int code, const std::string& message, const std::string&, int&) {
        Check(code == qor::cFormatMsgError || code == qor::cFormatMsgWarning);
        Check(!message.empty());
        if (code == qor::cFormatMsgError) ++errors;
      });

  const std::vector<std::string> before = Summary(*config);
  const bool read = format.ImportLines(qor::SplitLines(text));
  const std::vector<std::string> fromLines = Summary(*config);
  if (!read) {
    Check(errors == 1);
    Check(fromLines == before);
  }
  qor::fuzz::CheckLimits(*config);

  const std::string file = Folder() + "input.csv";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  Check(qor::TCSVSorvoKFileFormat::IsImportFile(file) ==
        qor::TCSVSorvoKFileFormat::IsImportHeader(text));
  Empty(*config);
  config = &documents.FromFile;
  format.SetSetupData(config);
  Check(format.LoadFromFile(file) == read);
  Check(Summary(*config) == fromLines);

  qor::TCSVSorvoKFormat::TLines lines;
  Check(format.ExportLines(lines));
  Check(lines.size() >= 2);
  std::vector<std::string> comments;
  auto collect = [&](qor::Objekt* o) {
    if (o->GetAddressUp() != 0) comments.push_back(o->GetComment());
  };
  config->Devices().ForEach([&](qor::Device* dev) { dev->Objects().ForEach(collect); });
  Check(lines.size() >= 2 + comments.size());
  for (size_t i = 0; i < comments.size(); ++i) {
    const std::vector<std::string> cells = qor::CSVSplitCells(lines[2 + i], ';');
    Check(cells.size() == 19);
    Check(cells[14] == qor::CSVSingleLine(comments[i]));
  }
  Empty(*config);
  return 0;
}
