// Opens arbitrary bytes as a tar.xz device snapshot, through the archiver's unpack and the
// snapshot's read, and checks what the unpack promises: whatever the archive holds, the unpack
// folder ends up with regular files and folders only, nothing appears beside it in the work
// folder, and a failure is a message rather than a crash. The limits are lowered so that a run
// stays fast; the committed seeds hold a small snapshot and the hostile archives.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "core/core_init.h"
#include "csv_fuzz_support.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "model/setup_data.h"
#include "unpack_check.h"

namespace {

namespace fs = std::filesystem;
using qor::fuzz::Check;
using qor::fuzz::CheckOnlyPlainEntries;

// Only what a snapshot read and save leave in the work folder.
bool IsKnownWorkEntry(const std::string& Name) {
  return Name == "Open" || Name == "Save" || Name == "fuzz.tar.xz";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new configuration costs far more than a read; the read clears it anyway.
  static std::unique_ptr<qor::TKXSetupData> config = [] {
    auto c = std::make_unique<qor::TKXSetupData>();
    c->GetProductSettings().SetProductCode("KXH");
    c->Clear();
    return c;
  }();
  static std::unique_ptr<qor::TConfLoaderSaver> loader = [] {
    auto l = std::make_unique<qor::TConfLoaderSaver>();
    l->SetData(config.get());
    l->SetOnMessage(
        [](qor::TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          if (Code == qor::cFormatMsgError) Check(!Text.empty());
        });
    qor::TTarXzFileFormat& tar = l->TarXzFormat();
    tar.Limits.MaxTotalSize = 4u << 20;
    tar.Limits.MaxEntries = 2000;
    // The decoder's dictionary is most of an input's cost. What xz -6 and the program pack with
    // (8 MiB) still passes, so that a snapshot copied from anywhere serves as a seed; the seeds
    // made here are packed with 64 KiB dictionaries, and so are most inputs made from them.
    tar.Limits.MaxXzMemory = 10u << 20;
    return l;
  }();
  qor::TTarXzFileFormat& tar = loader->TarXzFormat();
  const std::string work = tar.GetWorkFolder();
  Check(!work.empty());
  const std::string archive = work + "fuzz.tar.xz";
  {
    // Not made durable: an fsync per input costs more than the rest of it.
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out.flush()));
  }

  int kind = qor::cFileKindTarXz;
  loader->LoadFromFileAs(archive, kind);
  CheckOnlyPlainEntries(tar.GetUnpackFolder());
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(work, ec)) {
    Check(IsKnownWorkEntry(entry.path().filename().string()));
  }
  return 0;
}
