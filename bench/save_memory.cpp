// The memory side of opening and saving, in fresh processes that bench_memory starts, so that
// each figure holds only what its own work left behind.
//   save_memory prepare <folder> <objects> <snapshot-objects>
//       writes big.csv (the gateway-shaped configuration) and wide.bin and wide.tar.xz (the
//       configuration a snapshot's image can count), and small.csv, small.bin and small.tar.xz
//       of the same shapes at 1,000 and 2,400 objects
//   save_memory cycle <small-file> <file> <out-folder> <kind>...
//       opens the file, saves it in each kind (csv, xml, bin, tarxz) and closes it; prints the
//       resident size before the open and after the close, and the one after the same work done
//       first on the small file of the same shape (what any such work leaves: the libraries'
//       first use), without which the large work's own remains do not show
//   save_memory open <file>
//       opens the file and prints the resident size before and after the open and the objects it
//       holds: what a configuration costs while it is open, per object
//   save_memory xml <csv-file> <out-file> dom|stream
//       opens the CSV file and saves it as XML, the document built whole and written from one
//       string (dom) or written as it is built (stream); prints the save's time, the file's size
//       and the resident peak of the save beyond the opened configuration

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "big_configuration.h"
#include "core/core_init.h"
#include "formats/bin_format.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "formats/xml_format.h"
#include "foundation/constants.h"
#include "foundation/file_io.h"
#include "peak_resident.h"

namespace {

using TClock = std::chrono::steady_clock;

double MemoryMsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

// The resident set now, in kB, from /proc/self/statm; without the pages of files (the program's
// and its libraries' code and data) when Anonymous.
long ResidentKB(bool Anonymous = false) {
  long pages = -1;
  long resident = -1;
  long shared = -1;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld %ld", &pages, &resident, &shared) != 3) resident = -1;
    std::fclose(f);
  }
  if (Anonymous) resident -= shared;
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Sets the peak (VmHWM) back to the resident size now.
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

int KindOf(const std::string& Name) {
  if (Name == "csv") return qor::cFileKindCSV;
  if (Name == "xml") return qor::cFileKindXML;
  if (Name == "bin") return qor::cFileKindBIN;
  if (Name == "tarxz") return qor::cFileKindTarXz;
  return qor::cFileKindNone;
}

const char* ExtensionOf(int Kind) {
  if (Kind == qor::cFileKindCSV) return ".csv";
  if (Kind == qor::cFileKindXML) return ".xml";
  if (Kind == qor::cFileKindBIN) return ".bin";
  return ".tar.xz";
}

std::unique_ptr<qor::TKXSetupDataFile> Open(const std::string& FileName) {
  auto data = std::make_unique<qor::TKXSetupDataFile>();
  data->SetLimits(false);
  if (!data->Loader().LoadFromFile(FileName)) {
    throw std::runtime_error(FileName + ": not read: " + data->Loader().LastError().Message);
  }
  data->SetLimits(false);
  return data;
}

void Save(qor::TKXSetupDataFile& Data, const std::string& FileName, int Kind) {
  Data.Loader().GetFormat(Kind)->SetOnMessage(
      [](qor::TFileFormat*, int, const std::string& Text, const std::string&, int&) {
        std::fprintf(stderr, "%s\n", Text.c_str());
      });
  Data.Loader().BinFormat().SetOnError(
      [](qor::TBINFormat*, const std::string& Text, int&, const std::string&) {
        std::fprintf(stderr, "%s\n", Text.c_str());
      });
  if (!Data.Loader().SaveToFile(FileName, Kind)) throw std::runtime_error(FileName + ": not saved");
}

void SaveBuilt(std::unique_ptr<qor::TKXSetupData> Built, const std::string& FileName, int Kind) {
  qor::TConfLoaderSaver loader;
  loader.SetData(Built.get());
  if (!loader.SaveToFile(FileName, Kind)) throw std::runtime_error(FileName + ": not saved");
}

// The snapshot-shaped configuration on 240 devices, so that an image read back with the
// product's own device still counts them.
std::unique_ptr<qor::TKXSetupData> SnapshotSized(int Objects) {
  constexpr int kDevices = 240;
  auto cfg = qor::bench::WideSnapshotConfiguration(Objects / kDevices * 250);
  cfg->DeleteDevices(kDevices, cfg->GetDevCount() - kDevices);
  return cfg;
}

int Prepare(const std::string& Folder, int Objects, int SnapshotObjects) {
  SaveBuilt(qor::bench::GatewayConfiguration(Objects), Folder + "/big.csv", qor::cFileKindCSV);
  SaveBuilt(SnapshotSized(SnapshotObjects), Folder + "/wide.bin", qor::cFileKindBIN);
  SaveBuilt(SnapshotSized(SnapshotObjects), Folder + "/wide.tar.xz", qor::cFileKindTarXz);
  SaveBuilt(qor::bench::GatewayConfiguration(1000), Folder + "/small.csv", qor::cFileKindCSV);
  SaveBuilt(SnapshotSized(2400), Folder + "/small.bin", qor::cFileKindBIN);
  SaveBuilt(SnapshotSized(2400), Folder + "/small.tar.xz", qor::cFileKindTarXz);
  return 0;
}

// Opens the file, saves it in each kind and closes it; the resident size while it was open, after
// the saves, and right after the open in Opened.
long OpenSaveClose(const std::string& FileName, const std::string& Folder, int Argc, char** Kinds,
                   long* Opened = nullptr) {
  std::unique_ptr<qor::TKXSetupDataFile> data = Open(FileName);
  if (Opened != nullptr) *Opened = ResidentKB();
  for (int i = 0; i < Argc; ++i) {
    const int kind = KindOf(Kinds[i]);
    Save(*data, Folder + "/out" + ExtensionOf(kind), kind);
  }
  return ResidentKB();
}

int Cycle(const std::string& SmallFile, const std::string& FileName, const std::string& Folder,
          int Argc, char** Kinds) {
  const long before = ResidentKB();
  const long anonymousBefore = ResidentKB(true);
  OpenSaveClose(SmallFile, Folder, Argc, Kinds);
  const long warm = ResidentKB();
  const long anonymousWarm = ResidentKB(true);
  long opened = 0;
  const long open = OpenSaveClose(FileName, Folder, Argc, Kinds, &opened);
  std::printf("open_kB=%ld opened_kB=%ld before_kB=%ld warm_kB=%ld after_kB=%ld\n", open, opened,
              before, warm, ResidentKB());
  std::printf("anonymous_before_kB=%ld anonymous_warm_kB=%ld anonymous_after_kB=%ld\n",
              anonymousBefore, anonymousWarm, ResidentKB(true));
  return 0;
}

int OpenOnly(const std::string& FileName) {
  const long before = ResidentKB();
  std::unique_ptr<qor::TKXSetupDataFile> data = Open(FileName);
  const long open = ResidentKB();
  std::printf("before_kB=%ld open_kB=%ld objects=%d\n", before, open, data->GetTotalObjectCount());
  return 0;
}

int XmlSave(const std::string& FileName, const std::string& Out, bool Stream) {
  std::unique_ptr<qor::TKXSetupDataFile> data = Open(FileName);
  qor::TDravikXMLFileFormat& format = data->Loader().XmlFormat();
  format.SetSetupData(data.get());
  const long opened = ResidentKB();
  ResetPeak();
  const auto start = TClock::now();
  if (Stream) {
    format.SaveToFile(Out);
  } else {
    // As the save was before it wrote as it went: the whole document, then its whole text.
    std::string text;
    format.BuildDocument();
    format.GetXMLText(text);
    format.ClearDocument();
    std::string error;
    if (!qor::WriteFileAtomically(Out, text, false, &error)) throw std::runtime_error(error);
  }
  const double ms = MemoryMsSince(start);
  const long peak = qor::bench::PeakResidentKB();
  std::printf("save_ms=%.1f file_kB=%ld opened_kB=%ld peak_kB=%ld\n", ms,
              static_cast<long>(std::filesystem::file_size(Out) / 1024), opened, peak);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qor::InitCore();
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "prepare" && argc == 5)
      return Prepare(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    if (mode == "cycle" && argc >= 6) return Cycle(argv[2], argv[3], argv[4], argc - 5, argv + 5);
    if (mode == "open" && argc == 3) return OpenOnly(argv[2]);
    if (mode == "xml" && argc == 5)
      return XmlSave(argv[2], argv[3], std::strcmp(argv[4], "stream") == 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: see the head of save_memory.cpp\n");
  return 2;
}
