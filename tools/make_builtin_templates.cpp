// Writes the program's built-in device templates (the files the template maker writes) and packs
// them as a 7z into resources/A/TEMPLATESB, which the editor unpacks into its temporary folder.
// Run by the target builtin_templates when a template here changes; the archive is committed.
//
//   make_builtin_templates <archive>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/core_init.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "model/base_types.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"

namespace fs = std::filesystem;
using namespace qor;

namespace {

constexpr int kRequiredPort = 51;

struct TTemplate {
  const char* Path;  // below the archive's root, without ".csv"
  int Protocol;      // of the required port; 0 for a device on the virtual port
  const char* Device;
  int Objects;
};

// clang-format off
const TTemplate kTemplates[] = {
    {"templatesb/IEC 60870-5-101/Substation RTU", prIec60870Down, "Substation RTU", 8},
    {"templatesb/Modbus/Energy meter",            prModbusDown,   "Energy meter",   6},
    {"templatesb/Virtual/Calculated values",      0,              "Calculated values", 4},
};
// clang-format on

bool WriteTemplate(const TTemplate& T, const fs::path& File) {
  TKXSetupDataFile t;
  t.GetProductSettings().SetProductCode("KXH");
  if (!t.GetCSVFormat().LoadFromFile("defaults.csv")) return false;
  t.ClearDevices();
  t.ClearPorts();
  t.ClearFormulaObjects();
  Device* dev = t.InsertDevices(nullptr, false, -1, 1);
  dev->SetComment(T.Device);
  if (T.Protocol == 0) {
    dev->PortIndex = kVirtualPortIndex;
  } else {
    t.InsertPorts(nullptr, -1, 1)->SetProtocol(static_cast<uint8_t>(T.Protocol));
    dev->PortIndex = 0;
  }
  t.InsertObjects(0, nullptr, -1, T.Objects);
  for (int i = 0; i < T.Objects; ++i) {
    dev->GetObject(i)->SetAddressUp(i + 1);
    dev->GetObject(i)->SetComment(std::string(T.Device) + " " + std::to_string(i + 1));
  }
  fs::create_directories(File.parent_path());
  return t.GetCSVFormat().SaveTemplateToFile(File.string(), kRequiredPort);
}

bool Pack(const fs::path& Root, const std::vector<std::string>& Names, const std::string& Out) {
  archive* a = archive_write_new();
  bool ok = archive_write_set_format_7zip(a) == ARCHIVE_OK &&
            archive_write_open_filename(a, Out.c_str()) == ARCHIVE_OK;
  for (const std::string& name : Names) {
    if (!ok) break;
    std::ifstream in(Root / name, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // A fixed time keeps the archive the same from run to run.
    archive_entry_set_mtime(entry, 1767225600, 0);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    ok = archive_write_header(a, entry) == ARCHIVE_OK &&
         archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
    archive_entry_free(entry);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  if (!ok) std::fprintf(stderr, "%s\n", archive_error_string(a));
  archive_write_free(a);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_builtin_templates <archive>\n");
    return 2;
  }
  InitCore();
  const fs::path root = fs::temp_directory_path() / "qor-builtin-templates";
  fs::remove_all(root);
  std::vector<std::string> names;
  for (const TTemplate& t : kTemplates) {
    names.push_back(std::string(t.Path) + ".csv");
    if (!WriteTemplate(t, root / names.back())) {
      std::fprintf(stderr, "cannot write %s\n", names.back().c_str());
      return 1;
    }
  }
  const bool packed = Pack(root, names, argv[1]);
  fs::remove_all(root);
  return packed ? 0 : 1;
}
