/*
 * Writes the configuration as a folder tree of device files that is packed into a tar.xz archive,
 * and reads such an archive back. A save fills the Save folder, notes each member in
 * FWrittenFiles, builds the MD5 list from those notes, then checks the folder against the read
 * limits and packs it. A read unpacks into the Open folder and loads the configuration from CSV
 * with XML, or else from the BIN image, before the descriptions, PLC project and Linux files that
 * attach to it. The loaded configuration may go on using files in Open, so that folder is swapped
 * only when a read has replaced the configuration.
 */
#include "formats/tarxz_format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/xml_format.h"
#include "foundation/command_line.h"
#include "foundation/constants.h"
#include "foundation/digest.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/ipv4_network.h"
#include "foundation/product_conf.h"
#include "foundation/quit_signals.h"
#include "foundation/settings.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/web_server_sets.h"
#include "model/iec61850_cache.h"
#include "model/iec61850_list.h"
#include "model/iec61850_model.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "xml/xml_dom.h"

namespace qor {

namespace fs = std::filesystem;

namespace {

// The backslash forms go to TLinuxConfFile and HostPathBelow; the slash forms are appended
// directly to the pack or unpack folder, which is why they have no leading slash.
constexpr const char* kCSVPath = "Qor\\setup.csv";
constexpr const char* kXMLPath = "usr\\local\\etc\\sorvo\\setup.xml";
constexpr const char* kMD5Path = "Qor\\md5sum.txt";
constexpr const char* kMD5Relative = "Qor/md5sum.txt";
// Besides the MD5 list, what every save writes whatever the configuration holds.
constexpr const char* kAlwaysWritten[] = {"Qor/qor.info.txt", "Qor/qor.conf.txt",
                                          "usr/local/etc/sorvo/kxSetup.bin", "Qor/setup.csv",
                                          "usr/local/etc/sorvo/setup.xml"};
// A message names this many members at most.
constexpr size_t kMostMembersNamed = 10;
constexpr const char* kBINFolder = "usr/local/etc/sorvo/";
constexpr const char* kBINRelative = "usr/local/etc/sorvo/kxSetup.bin";
constexpr const char* kBINDevicePath = "/usr/local/etc/sorvo/kxSetup.bin";
constexpr const char* kPlcDevicePath = "/Qor/files/plc.xml";
constexpr const char* kPlcPath = "Qor\\files\\plc.xml";
// As large a project as the PLC bridge reads.
constexpr std::uint64_t kPlcMaxFileSize = std::uint64_t{64} << 20;
constexpr int kMaxSerialInterface = 150;
constexpr int kMaxTerminal = 20;
constexpr int kMaxVPNClient = 150;
constexpr int kMaxL2TPUnit = 150;
// Product types that stand for no product.
constexpr uint8_t kNoProductType1 = 8;
constexpr uint8_t kNoProductType2 = 9;

bool IsNoProduct(const TProductConfSettings& Settings) {
  return Settings.ProductType == kNoProductType1 || Settings.ProductType == kNoProductType2;
}

std::string TimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

bool FileExists(const std::string& Name) {
  // lstat does not follow links, so a symbolic link counts as no file here, just as a folder does.
  struct stat st {};
  return lstat(Name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A device path of the MD5 list that names a file below the snapshot's root: "/" and parts that
// are neither empty nor "." nor "..".
bool IsMemberPath(std::string_view Path) {
  // The shortest path taken is a slash and one character. A NUL is refused because the file calls
  // take C strings and would end the name there, looking at another file than the one listed.
  if (Path.size() < 2 || Path.front() != '/' || Path.find('\0') != std::string_view::npos) {
    return false;
  }
  for (const std::string& part : SplitDelimited(Path.substr(1), '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// "a, b and 3 more", "is"/"are".
std::pair<std::string, const char*> MemberList(const std::vector<std::string>& Members) {
  std::string list;
  const size_t named = std::min(Members.size(), kMostMembersNamed);
  for (size_t i = 0; i < named; ++i) {
    // " and " joins the last name only when no member is left out. Three members give "a, b and
    // c"; twelve give ten names parted by commas, then " and 2 more".
    if (i > 0) list += i + 1 == named && named == Members.size() ? " and " : ", ";
    list += Members[i];
  }
  if (named < Members.size()) list += fmt::format(" and {} more", Members.size() - named);
  return {list, Members.size() == 1 ? "is" : "are"};
}

bool CopyNewFile(const std::string& Source, const std::string& Target) {
  std::error_code ec;
  // Fails when the target exists, as a second description of the same name must not replace
  // the first.
  return fs::copy_file(Source, Target, fs::copy_options::none, ec) && !ec;
}

// The COMTRADE settings, both lists and the upload identity: the parsers keep their files in
// lists of their own.
std::vector<TLinuxConfFile*> ComtradeFiles(TLinuxConf& Linux) {
  TLinuxConf_Comtrade& comtrade = Linux.Comtrade();
  std::vector<TLinuxConfFile*> files = {comtrade.GetSettings().GetFile(),
                                        comtrade.GetSSHListFile().GetFile(),
                                        comtrade.GetListFile().GetFile()};
  if (const TLinuxConfFileList* list = comtrade.GetFileList()) {
    files.insert(files.end(), list->Items().begin(), list->Items().end());
  }
  return files;
}

// The L2TP files but the options files; pap-secrets is never generated nor read, so it stays out.
std::vector<TLinuxConfFile*> L2TPFiles(TLinuxConf_L2TP& L2TP) {
  return {L2TP.GetXl2tpdConf(),  L2TP.GetChapSecrets(), L2TP.GetDialerConf(),
          L2TP.GetL2TPSecrets(), L2TP.GetUpScript(),    L2TP.GetDownScript()};
}

std::vector<TLinuxConfFile*> IPsecFiles(TLinuxConf_IPsec& IPsec) {
  return {IPsec.GetRacoonConf(), IPsec.GetPskFile(), IPsec.GetUpScript(), IPsec.GetDownScript(),
          IPsec.GetToolsConf()};
}

// What a save writes of the Linux settings, in writing order: a file, or a page set.
struct TSaveItem {
  // FilesToSave sets just one of the two pointers, and readers test Pages first. Neither is owned
  // here: they point into the Linux settings.
  TLinuxConfFile* File = nullptr;
  TLinuxConf_WebServerFiles* Pages = nullptr;
};

// Every device file of the Linux settings that a save writes: the root's own list (its files,
// the network and SNMP files), then the groups that keep their files apart. Reload: the page sets
// take their files from their source folders again.
std::vector<TSaveItem> FilesToSave(TLinuxConf& Linux, bool Reload) {
  std::vector<TSaveItem> files;
  auto append = [&files](const TLinuxConfFileList* List) {
    if (List == nullptr) return;
    for (TLinuxConfFile* file : List->Items()) files.push_back({file, nullptr});
  };
  append(Linux.GetFileList());
  for (TLinuxConfFile* file : ComtradeFiles(Linux)) files.push_back({file, nullptr});
  for (int i = 0; i < Linux.GetWebServerSSLCount(); ++i) {
    TLinuxConf_WebServerSSL* set = Linux.GetWebServerSSL(i);
    // A set that lacks its key or its certificate is left out whole, so no half pair gets into the
    // snapshot.
    if (set->HasKeyAndCertificate()) append(set->GetFileList());
  }
  for (int i = 0; i < Linux.GetWebServerFilesCount(); ++i) {
    TLinuxConf_WebServerFiles* set = Linux.GetWebServerFiles(i);
    if (set->GetPort() <= 0 || set->GetSourceFolder().empty()) continue;
    // A save reloads so that pages changed in the source folder since the last time are taken
    // along; SnapshotLinuxFiles passes false and leaves the sets as they are.
    if (Reload) set->ReloadFiles();
    files.push_back({nullptr, set});
  }
  TLinuxConf_serialXList& serial = Linux.Network().Serial;
  for (int i = 0; i < serial.Count(); ++i) files.push_back({serial.GetItem(i)->GetFile(), nullptr});
  TlinuxConf_TerminalList& terminals = Linux.Terminals();
  for (int i = 0; i < terminals.Count(); ++i) {
    files.push_back({terminals.GetItem(i)->GetFile(), nullptr});
  }
  for (int i = 0; i < Linux.GetVPNCount(); ++i) {
    TLinuxConf_VPN* vpn = Linux.GetVPN(i);
    if (vpn->HasAllFiles()) append(vpn->GetFileList());
  }
  TLinuxConf_L2TP& l2tp = Linux.L2TP();
  // The generated copies carry the options files under their unit's name.
  TLACLNSStringList& copies = l2tp.GeneratedCopies();
  // The L2TP files are saved together or not at all: one LAC, one generated copy or an enabled LNS
  // is enough.
  if (l2tp.LACs().Count() > 0 || copies.Count() > 0 || l2tp.LNS().Enabled) {
    for (TLinuxConfFile* file : L2TPFiles(l2tp)) files.push_back({file, nullptr});
    if (l2tp.LNS().Enabled) files.push_back({l2tp.LNS().GetOptionsFile(), nullptr});
    for (int i = 0; i < copies.Count(); ++i) {
      files.push_back({copies.GetLAC(i)->GetOptionsFile(), nullptr});
    }
  }
  // L2TP and the plain tunnels share one group of IPsec files, so either need brings them in, and
  // they are added once.
  if (l2tp.UsesIPsec() || Linux.IPsec().HasEnabledTunnel()) {
    for (TLinuxConfFile* file : IPsecFiles(Linux.IPsec())) files.push_back({file, nullptr});
  }
  return files;
}

}  // namespace

// Gives pairs of device path and text for the files a save would write. A page set adds just its
// folder with an empty text, for example "/var/www-80/" for port 80, so a changed page does not
// show in the result. The info and conf root files are left out, and so are files without lines,
// which a save does not write either.
std::vector<std::pair<std::string, std::string>> SnapshotLinuxFiles(TLinuxConf& Linux) {
  std::vector<std::pair<std::string, std::string>> files;
  const TLinuxConfFile* info = Linux.GetRootFile(TLinuxConf::rfQorInfo);
  const TLinuxConfFile* conf = Linux.GetRootFile(TLinuxConf::rfQorConf);
  for (const TSaveItem& item : FilesToSave(Linux, false)) {
    if (item.Pages != nullptr) {
      files.emplace_back(fmt::format("/var/www-{}/", item.Pages->GetPort()), std::string());
    } else if (item.File != info && item.File != conf && !item.File->Lines().empty()) {
      files.emplace_back(item.File->GetDevicePath(), item.File->GetText());
    }
  }
  return files;
}

// ---------------------------------------------------------------------------------------------
// TTarXzFormat

TTarXzFormat::TTarXzFormat()
    : FMD5File(std::make_unique<TLinuxConfFile>(kMD5Path, "")),
      FCSVFile(std::make_unique<TLinuxConfFile>(kCSVPath, "")),
      FXMLFile(std::make_unique<TLinuxConfFile>(kXMLPath, "")) {
  SetKind(cFileKindTarXz);
  SetFormatName("tar.xz");
  FCSVFile->SetLineBreak(TLinuxConfFile::kLineBreakCRLF, true);
  FXMLFile->SetLineBreak(TLinuxConfFile::kLineBreakCRLF, true);
  CsvBounds = {cCSVMaxFileSize, cCSVMaxLineCount};
  XmlBounds = {kXmlMaxFileSize, cCSVMaxLineCount};
}

TTarXzFormat::~TTarXzFormat() = default;

void TTarXzFormat::SetMode(int Mode) {
  // An unknown mode is ignored and the present one stays.
  if (Mode == kModeCSVAndXML || Mode == kModeBINOnly) FMode = Mode;
}

void TTarXzFormat::SetFormats(TCSVFormat* Csv, TBINFormat* Bin, TDravikXMLFileFormat* Xml) {
  FCsv = Csv;
  FBin = Bin;
  FXml = Xml;
}

// The result is empty or ends with a slash; relative paths are appended to it as they are, and
// MakeFreshFolder cuts off its last character.
std::string TTarXzFormat::GetPackFolder() const {
  std::string work = GetWorkFolder();
  return work.empty() ? std::string() : work + "Save/";
}

std::string TTarXzFormat::GetUnpackFolder() const {
  std::string work = GetWorkFolder();
  return work.empty() ? std::string() : work + "Open/";
}

bool TTarXzFormat::MakeFreshFolder(const std::string& Folder) {
  if (Folder.empty()) return false;
  // The slash must go before lstat: with it, a link in the folder's place would be followed, and
  // the folder behind it would be looked at instead of the link.
  std::string plain = Folder.substr(0, Folder.size() - 1);
  struct stat st {};
  if (lstat(plain.c_str(), &st) == 0) {
    std::error_code ec;
    // The folder lies in the process's private work folder, which no one else can enter.
    fs::remove_all(plain, ec);
    if (ec) return false;
  }
  // mkdir fails when the name still exists, so true means the folder is new and empty.
  return mkdir(plain.c_str(), 0700) == 0;
}

void TTarXzFormat::Report(const std::string& Text) {
  DoMessage(cFormatMsgError, Text, "tar.xz");
}

void TTarXzFormat::ReportRead(TReadError Error, bool Ends) {
  ReportReadError(std::move(Error), Ends, "tar.xz");
}

// The order of the calls becomes the order of the MD5 list, from which SavedDescriptionOrder later
// restores the order of the descriptions.
void TTarXzFormat::Enter(const std::string& DevicePath, const std::string& LocalPath) {
  FWrittenFiles.emplace_back(DevicePath, LocalPath);
}

bool TTarXzFormat::SaveLinuxFile(const TLinuxConfFile& File) {
  const std::string folder = GetPackFolder();
  // An empty file is not written and so not listed.
  if (!File.SaveToDirectory(folder)) return false;
  Enter(File.GetDevicePath(), HostPathBelow(folder, File.GetPath()));
  return true;
}

void TTarXzFormat::ApplyTextBounds() {
  // The configuration texts grow with the configuration: a device file's bound is far too small.
  FCSVFile->SetReadLimits(CsvBounds.Bytes, CsvBounds.Lines);
  FXMLFile->SetReadLimits(XmlBounds.Bytes, XmlBounds.Lines);
}

void TTarXzFormat::ReleaseText(TLinuxConfFile& File) {
  // Swapping with an empty list gives the memory back; clear() alone would keep the capacity of a
  // large text.
  TLines().swap(File.Lines());
}

// Each file asked for lands in either the found or the missing list. Callers that look for
// optional files therefore test for existence first, so that an absent one is not listed as
// missing.
bool TTarXzFormat::LoadLinuxFile(TLinuxConfFile& File) {
  const std::string local = HostPathBelow(GetUnpackFolder(), File.GetPath());
  if (!FileExists(local) || !File.LoadFromFile(local)) {
    FMissingList.push_back(File.GetPath());
    return false;
  }
  FFoundList.push_back(File.GetPath());
  return true;
}

void TTarXzFormat::SavePageSet(TLinuxConf_WebServerFiles& Set) {
  // Pages are bytes, not lines: the set writes them as they are.
  const std::string map = Set.SaveToDirectory(GetPackFolder());
  for (const std::string& line : SplitLines(map)) {
    // The set returns lines of the form device path=local path, cut at the first equals sign.
    // Entering them puts each page into the MD5 list like any other member.
    size_t equals = line.find('=');
    if (equals != std::string::npos) Enter(line.substr(0, equals), line.substr(equals + 1));
  }
}

TTarXzFormat::TLines TTarXzFormat::BuildMD5List() const {
  TLines lines;
  for (const auto& [device, local] : FWrittenFiles) {
    if (!FileExists(local)) continue;
    // The form is that of md5sum: digest, two blanks, path. The list lies in Qor, so
    // "../Qor/setup.csv" resolves from its own folder. ReportMissingMembers looks for exactly the
    // two blanks and two dots.
    lines.push_back(fmt::format("{}  ..{}", LowerCase(FileMD5(local)), device));
  }
  return lines;
}

// Works in two passes, SCL files first and then caches, both in list order. The passes are
// independent: a description whose SCL file is gone still gets its cache, and with that it can be
// named again when the snapshot is read.
void TTarXzFormat::Write61850Files() {
  T61850DataList* list = FSetupData->Get61850List();
  if (list == nullptr || list->Count() == 0) return;
  const std::string pack = GetPackFolder();
  const std::string unpack = GetUnpackFolder();
  ForceFolder(pack + "Qor/files/61850");
  for (int i = 0; i < list->Count(); ++i) {
    const T61850Data* data = list->GetData(i);
    const std::string name = data->GetFileName();
    std::string source = data->FileName;
    // The description came out of an opened snapshot, so its SCL file is looked for under its own
    // name in that snapshot's 61850 folder. When it is not there, the recorded FileName is used.
    if (!unpack.empty() && data->FileName.starts_with(unpack)) {
      std::string copy = unpack + "Qor/files/61850/" + name;
      if (FileExists(copy)) source = copy;
    }
    // A source that is gone or a name already taken is passed over without a message, and it is
    // not entered, so the MD5 list names no file that this pass did not copy.
    if (FileExists(source) && CopyNewFile(source, pack + "Qor/files/61850/" + name)) {
      Enter("/Qor/files/61850/" + name, pack + "Qor/files/61850/" + name);
    }
  }
  ForceFolder(pack + "Qor/files/61850Cache");
  for (int i = 0; i < list->Count(); ++i) {
    const T61850Data* data = list->GetData(i);
    const std::string name = data->GetFileName() + ".cache.csv";
    const std::string target = pack + "Qor/files/61850Cache/" + name;
    const std::string device = fmt::format("/Qor/files/61850Cache/{}", name);
    std::string cached = unpack + "Qor/files/61850Cache/" + name;
    // A cache that came with the snapshot is copied rather than built again. The loop goes on even
    // when the copy fails, so a cache already written under that name is not overwritten by a new
    // one.
    if (!unpack.empty() && data->FileName.starts_with(unpack) && FileExists(cached)) {
      if (CopyNewFile(cached, target)) Enter(device, target);
      continue;
    }
    // A cache that cannot be written is reported and left out of the list; the remaining caches
    // and the save itself go on.
    try {
      T61850CSV().SaveToFile(target, *data);
      Enter(device, target);
    } catch (const std::exception& e) {
      Report(e.what());
    }
  }
}

// The order of the steps is fixed by what they need. The generated files come before they are
// written, the BIN image before setup.xml because it supplies the XML text, and the MD5 list last
// because it hashes the files on disk. On failure the folder stays behind half filled, and the
// next save makes it fresh.
bool TTarXzFormat::WriteFolder() {
  const std::string pack = GetPackFolder();
  if (!MakeFreshFolder(pack)) {
    Report(fmt::format("The folder \"{}\" cannot be made", pack));
    return false;
  }
  // A save that failed leaves its entries behind, and they would get into this save's list.
  FWrittenFiles.clear();
  auto* linux = GetLinuxConf(*FSetupData);
  if (linux == nullptr) {
    Report("The configuration has no Linux settings");
    return false;
  }
  WriteComtradeList(*FSetupData);
  const TQor_CLIparams* cli = AppSettings().CLIparams.get();
  if (cli != nullptr && cli->regenerateAll) {
    linux->GenerateAll();
  } else {
    linux->GenerateQorConfFiles();
  }
  // These two go first and are skipped in the loop over FilesToSave below; without that skip they
  // would be written and listed twice.
  SaveLinuxFile(*linux->GetRootFile(TLinuxConf::rfQorInfo));
  SaveLinuxFile(*linux->GetRootFile(TLinuxConf::rfQorConf));

  // The image's XML text is the snapshot's setup.xml too: the document is built once.
  std::string xml;
  // Between the long parts, and after a failure that a quit request may have caused.
  ThrowIfQuitRequested();
  // With the device words: the firmware version decides the image's layout, and a reader that
  // finds none takes the older one.
  if (!ForceFolder(pack + kBINFolder) || FBin == nullptr ||
      !FBin->SaveImageFile(pack + kBINRelative, 4, true, &xml)) {
    ThrowIfQuitRequested();
    Report("The BIN image of the snapshot cannot be written");
    return false;
  }
  Enter(kBINDevicePath, pack + kBINRelative);

  ThrowIfQuitRequested();
  if (FCsv == nullptr || !FCsv->WriteToLines(FCSVFile->Lines(), true, kMinimumCSVVersion)) {
    ThrowIfQuitRequested();
    Report("The CSV text of the snapshot cannot be written");
    return false;
  }
  // The CSV and XML lines stay in memory after this, because CheckReadBack counts them; Pack
  // releases them after that.
  SaveLinuxFile(*FCSVFile);
  ThrowIfQuitRequested();
  if (FXml != nullptr) {
    // The text is still empty when the image writer did not fill it; then the document is built
    // here.
    if (xml.empty()) xml = FXml->BuildUTF8Text();
    FXMLFile->SetText(xml);
    // The file object holds the text by now, so the string's memory is freed before the long steps
    // that follow.
    std::string().swap(xml);
    SaveLinuxFile(*FXMLFile);
  }
  Write61850Files();
  if (!FSetupData->PlcProject().empty()) {
    TLinuxConfFile plc(kPlcPath, "");
    plc.AssignLines(FSetupData->PlcProject());
    // The project is entered only when it was written, and under its device path, which
    // ReadPlcProject's host path mirrors below the unpack folder.
    if (plc.SaveToDirectory(pack)) Enter(kPlcDevicePath, HostPathBelow(pack, kPlcPath));
  }
  const TLinuxConfFile* info = linux->GetRootFile(TLinuxConf::rfQorInfo);
  const TLinuxConfFile* conf = linux->GetRootFile(TLinuxConf::rfQorConf);
  for (const TSaveItem& item : FilesToSave(*linux, true)) {
    if (item.Pages != nullptr) {
      SavePageSet(*item.Pages);
    } else if (item.File != info && item.File != conf) {
      SaveLinuxFile(*item.File);
    }
  }
  ThrowIfQuitRequested();
  // The list is not entered in itself, so a reader must test for its presence separately, as
  // ReportMissingMembers does.
  FMD5File->AssignLines(BuildMD5List());
  // An empty list is not written, and SaveToDirectory then gives false too; that counts as a
  // failure only when there were files to list.
  if (!FMD5File->SaveToDirectory(pack) && !FWrittenFiles.empty()) {
    Report("The MD5 list of the snapshot cannot be written");
    return false;
  }
  FWrittenFiles.clear();
  return true;
}

bool TTarXzFormat::SaveFolder() {
  if (FSetupData == nullptr) return false;
  DoBeforeSave();
  // The after-save event tells a folder that did not finish as a failed write.
  FProgress.Start();
  bool result = false;
  // Neither a quit request nor a standard exception gets past this block, so DoAfterSave follows
  // DoBeforeSave on those paths too.
  try {
    result = WriteFolder();
  } catch (const EQuitRequested&) {
    // Nobody waits for the write any more: nothing to say.
    result = false;
  } catch (const std::exception& e) {
    Report(e.what());
    result = false;
  }
  if (result) FProgress.Finish();
  DoAfterSave();
  return result;
}

void TTarXzFormat::ResetLists() {
  FFoundList.clear();
  FMissingList.clear();
  const std::string now = TimeText();
  // The first entry of both lists is the time of the read, so a list with a single entry means
  // that nothing was found, or nothing was missing.
  FFoundList.push_back(now);
  FMissingList.push_back(now);
}

// Tries the CSV and XML pair first and the BIN image second. The image also serves when the mode
// excludes the texts, when either text is absent, when the CSV is older than the lowest version
// taken, or when the CSV read fails. At most one of CsvRead and BinRead is true at the end, and
// XmlRead comes only with CsvRead.
bool TTarXzFormat::ReadConfigurationFiles(bool& BinRead, bool& CsvRead, bool& XmlRead) {
  const std::string bin = GetUnpackFolder() + kBINRelative;
  ApplyTextBounds();
  if (FMode == kModeCSVAndXML && FCsv != nullptr && LoadLinuxFile(*FCSVFile) &&
      LoadLinuxFile(*FXMLFile)) {
    if (FCsv->ReadInfoFromLines(FCSVFile->Lines()) &&
        FCsv->GetFileVersion() >= kMinimumCSVVersion) {
      // The CSV read clears the configuration first.
      FChangedData = true;
      // FChangedData is set before this call because a throw from the read leaves the
      // configuration already cleared, and ReadUnpacked must then not bring back the old unpack
      // folder.
      CsvRead = FCsv->ReadFromLines(FCSVFile->Lines());
      if (FCsv->LastError().Failed()) NoteError(FCsv->LastError(), FCsv->LastErrorReported());
      ReleaseText(*FCSVFile);
      if (CsvRead && FXml != nullptr) {
        if (FXMLFile->Lines().empty()) {
          // An XML member without lines must not leave the document of an earlier read in place.
          FXml->ClearDocument();
        } else {
          FXml->LoadFromLines(FXMLFile->Lines());
          ReleaseText(*FXMLFile);
          FXml->ReadConfiguration();
          XmlRead = true;
        }
      }
    }
  }
  // Covers the paths that skipped the release above, such as a CSV of too old a version; releasing
  // an empty text again changes nothing.
  ReleaseText(*FCSVFile);
  ReleaseText(*FXMLFile);
  if (!CsvRead && FBin != nullptr && FileExists(bin)) {
    // An image that reads replaces the configuration whole, one that does not changes nothing.
    BinRead = FBin->LoadWordFile(bin);
    FChangedData = FChangedData || BinRead;
    if (FBin->LastError().Failed()) NoteError(FBin->LastError(), FBin->LastErrorReported());
  }
  return CsvRead || BinRead;
}

void TTarXzFormat::ReadPlcProject() {
  // Its own file wins over the copy in the BIN image's text part.
  TLinuxConfFile plc(kPlcPath, "");
  plc.SetReadLimits(kPlcMaxFileSize, SIZE_MAX);
  // The test comes first so that a snapshot without a PLC project does not list it as missing. In
  // that case the project that came with the configuration stays.
  if (FileExists(HostPathBelow(GetUnpackFolder(), kPlcPath)) && LoadLinuxFile(plc)) {
    FSetupData->PlcProject() = plc.Lines();
  }
}

namespace {

// The descriptions' file names in the order of the list that wrote the snapshot: its MD5 list
// names their caches, and then their SCL files, in that order. Empty without an MD5 list.
std::vector<std::string> SavedDescriptionOrder(const std::string& Unpack) {
  // A list above 8 MiB is not read; the descriptions then follow by name instead of in their saved
  // order.
  constexpr std::uint64_t kMostBytes = std::uint64_t{8} << 20;
  const TFileReadResult md5 = ReadRegularFile(Unpack + "Qor/md5sum.txt", kMostBytes, false);
  std::vector<std::string> order;
  if (!md5.Ok()) return order;
  const std::vector<std::string> lines = SplitLines(md5.Text);
  // The cache lines come first because every saved description normally has one. A line ending in
  // "/Qor/files/61850Cache/a.icd.cache.csv" gives "a.icd"; the SCL line of the same description
  // gives that name again and is passed over.
  for (const std::string_view folder : {"/Qor/files/61850Cache/", "/Qor/files/61850/"}) {
    for (const std::string& line : lines) {
      const size_t at = line.find(folder);
      if (at == std::string::npos) continue;
      std::string name(Trim(std::string_view(line).substr(at + folder.size())));
      if (folder.ends_with("Cache/")) {
        if (!name.ends_with(".cache.csv")) continue;
        name.resize(name.size() - std::string_view(".cache.csv").size());
      }
      if (!name.empty() && std::find(order.begin(), order.end(), name) == order.end()) {
        order.push_back(std::move(name));
      }
    }
  }
  return order;
}

}  // namespace

// Must run after the configuration is read and while the search folders point into the unpack
// folder, since FindOrLoad gets bare names. The set joins the SCL file and the cache of one
// description into a single name.
void TTarXzFormat::LoadDescriptions() {
  T61850DataList* list = FSetupData->Get61850List();
  if (list == nullptr) return;
  // Every description the snapshot carries, used by a device or not, by its SCL file or its
  // cache: the list found by name in the snapshot's folders.
  std::set<std::string> names;
  const std::string unpack = GetUnpackFolder();
  constexpr std::string_view kCacheSuffix = ".cache.csv";
  for (const char* folder : {"Qor/files/61850", "Qor/files/61850Cache"}) {
    std::error_code ec;
    // A folder that does not exist sets ec and gives no names, which is normal for a snapshot
    // without descriptions.
    for (fs::directory_iterator it(unpack + folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code entryError;
      if (!it->is_regular_file(entryError)) continue;
      std::string name = it->path().filename().string();
      if (std::string_view(folder).ends_with("Cache")) {
        if (!name.ends_with(kCacheSuffix)) continue;
        name.resize(name.size() - kCacheSuffix.size());
      }
      names.insert(std::move(name));
    }
  }
  // In the order the configuration held them, which the devices' reads before this one did not
  // keep; a description the snapshot's list does not name follows, by name.
  std::vector<std::string> ordered;
  for (std::string& name : SavedDescriptionOrder(unpack)) {
    // erase does two jobs: it confirms that the folders hold the listed name, and it leaves in
    // names just those the list did not mention. With a saved order of b, a and folders holding a,
    // b and c, the result is b, a, c.
    if (names.erase(name) != 0) ordered.push_back(std::move(name));
  }
  ordered.insert(ordered.end(), names.begin(), names.end());
  std::vector<T61850Data*> held;
  for (const std::string& name : ordered) {
    // Stands as the reason when FindOrLoad returns null without throwing; a throw replaces it with
    // its own text.
    std::string why = "it is no description the program reads";
    try {
      if (T61850Data* data = list->FindOrLoad(name, {})) {
        held.push_back(data);
        continue;
      }
    } catch (const std::exception& e) {
      why = e.what();
    }
    DoMessage(
        cFormatMsgWarning,
        fmt::format("The IEC 61850 description {} of the snapshot was not read: {}", name, why),
        "tar.xz");
  }
  list->MoveToFront(held);
}

void TTarXzFormat::ReadProductFromConf(bool BinRead, bool CsvRead, bool XmlRead) {
  // The product from qor.conf.txt wins; the configuration sources are asked only when it names
  // none. The XML is the last resort, asked when the CSV names no product either.
  if (!IsNoProduct(FFileProductSettings)) return;
  if (BinRead) {
    FFileProductSettings.SetProductCode(FBin->GetFileProductSettings().GetProductCode());
  } else if (CsvRead) {
    FFileProductSettings.SetProductCode(FCsv->GetFileProductSettings().GetProductCode());
    if (IsNoProduct(FFileProductSettings) && XmlRead) {
      FFileProductSettings.SetProductCode(FXml->GetFileProductSettings().GetProductCode());
    }
  }
}

// Fills the file objects from the unpack folder. The serial, terminal, VPN, L2TP and SSL groups
// are emptied first and built again from what the snapshot holds, so nothing of the earlier
// configuration survives in them. The ports must already be read, because the web server parts
// follow them. Serial interfaces, terminals and L2TP copies are parsed at once, the rest by
// ParseAll afterwards.
void TTarXzFormat::LoadLinuxFiles(TLinuxConf& Linux) {
  for (TLinuxConfFile* file : Linux.GetFileList()->Items()) {
    // ReadFolder has loaded these two already; a second load would list them twice.
    if (file == Linux.GetRootFile(TLinuxConf::rfQorInfo) ||
        file == Linux.GetRootFile(TLinuxConf::rfQorConf)) {
      continue;
    }
    LoadLinuxFile(*file);
  }
  for (TLinuxConfFile* file : ComtradeFiles(Linux)) LoadLinuxFile(*file);
  const std::string unpack = GetUnpackFolder();
  TLinuxConf_serialXList& serial = Linux.Network().Serial;
  serial.Clear();
  // The file numbers may have gaps, so every number from 0 to 150 is tried, and those without a
  // file are skipped before they could be listed as missing.
  for (int n = 0; n <= kMaxSerialInterface; ++n) {
    if (!FileExists(unpack + fmt::format("etc/ppp/serial{}.conf", n))) continue;
    TLinuxConf_SerialIF_data* item = Linux.Network().AddSerialInterface();
    item->InterfaceNumber = n;
    if (LoadLinuxFile(*item->GetFile())) item->Parse();
  }
  TlinuxConf_TerminalList& terminals = Linux.Terminals();
  terminals.Clear();
  for (int n = 0; n <= kMaxTerminal; ++n) {
    if (!FileExists(unpack + fmt::format("etc/terminals/terminal-{}.conf", n))) continue;
    TLinuxConf_Terminal* item = terminals.GetOrAdd(n);
    if (LoadLinuxFile(*item->GetFile())) item->Parse();
  }
  Linux.ClearVPNs();
  for (int n = 0; n <= kMaxVPNClient; ++n) {
    if (!FileExists(unpack + fmt::format("etc/openvpn/client{}.conf", n))) continue;
    TLinuxConf_VPN* vpn = Linux.AddVPN(n);
    if (vpn == nullptr) continue;
    for (TLinuxConfFile* file : vpn->GetFileList()->Items()) LoadLinuxFile(*file);
    vpn->Data().SetInUse(true);
  }
  TLinuxConf_L2TP& l2tp = Linux.L2TP();
  l2tp.Reset();
  for (TLinuxConfFile* file : L2TPFiles(l2tp)) LoadLinuxFile(*file);
  for (TLinuxConfFile* file : IPsecFiles(Linux.IPsec())) LoadLinuxFile(*file);
  LoadLinuxFile(*l2tp.LNS().GetOptionsFile());
  for (int n = 0; n <= kMaxL2TPUnit; ++n) {
    const std::string path = fmt::format("etc\\l2tp\\ppp{}_options", n);
    if (!FileExists(HostPathBelow(unpack, path))) continue;
    // The unit is built apart and joins the generated copies only when its options file loads, so
    // a failed one leaves no empty entry.
    auto lac = std::make_unique<TLinuxConf_L2TP_LAC>(l2tp.GetConfiguration());
    lac->GetOptionsFile()->SetPath(path);
    if (!LoadLinuxFile(*lac->GetOptionsFile())) continue;
    // Taken before the move below, which leaves lac empty.
    const std::string name = lac->GetOptionsFile()->GetDevicePath();
    // The section of xl2tpd.conf finds its options file, unit and routes by this name.
    l2tp.GeneratedCopies().AddLAC(name, std::move(lac))->Parse();
  }
  Linux.ClearWebServerSSL();
  for (int i = 0; i < FSetupData->GetPrtCount(); ++i) {
    Port* port = FSetupData->Ports().GetItem(i);
    if (port->GetProtocol() != prWebServer) continue;
    int tcpPort = TcpIpConfGetPort(port->GetTcpIp());
    TLinuxConf_WebServerSSL* set = Linux.FindOrAddWebServerSSL(tcpPort);
    // The key decides for the pair: without it the certificate is not looked for, and neither is
    // listed as missing.
    if (FileExists(HostPathBelow(unpack, set->GetKeyFile()->GetPath()))) {
      LoadLinuxFile(*set->GetKeyFile());
      LoadLinuxFile(*set->GetCertificateFile());
    }
  }
  const std::string pack = GetPackFolder();
  for (int i = 0; i < Linux.GetWebServerFilesCount(); ++i) {
    TLinuxConf_WebServerFiles* set = Linux.GetWebServerFiles(i);
    if (set->GetPort() > 0 && !pack.empty()) set->SaveToDirectory(pack);
  }
  for (int i = 0; i < FSetupData->GetPrtCount(); ++i) {
    const Port* port = FSetupData->Ports().GetItem(i);
    if (port->GetProtocol() != prWebServer || port->CustomContent == 0) continue;
    // One set a TCP port, even when two server ports share it.
    TLinuxConf_WebServerFiles* set =
        Linux.FindOrAddWebServerFiles(TcpIpConfGetPort(port->GetTcpIp()));
    // From here on the set takes its pages from the unpack folder, so that folder must last as
    // long as this configuration is in use.
    set->SetBaseFolder(unpack);
  }
}

// False comes only while no configuration has been read. Once one is loaded, missing members,
// unreadable descriptions and absent Linux settings no longer fail the read; most of them are told
// as messages.
bool TTarXzFormat::ReadFolder() {
  ResetLists();
  const std::string unpack = GetUnpackFolder();
  struct stat st {};
  if (unpack.empty() || lstat(unpack.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // The search folders are set before the configuration is read because the devices' reads already
  // look for their descriptions. Clearing drops the folders of an earlier snapshot.
  if (T61850DataList* list = FSetupData->Get61850List()) {
    list->ClearSearchFolders();
    list->AddSearchFolder(unpack + "Qor/files/");
    list->AddSearchFolder(unpack + "Qor/files/61850/");
    list->AddSearchFolder(unpack + "Qor/files/61850Cache/");
  }
  bool binRead = false, csvRead = false, xmlRead = false;
  if (!ReadConfigurationFiles(binRead, csvRead, xmlRead)) {
    ReportRead({TReadErrorKind::NotAConfiguration, 0, 0, -1,
                "The snapshot holds no readable configuration (Qor/setup.csv with "
                "usr/local/etc/sorvo/setup.xml, or usr/local/etc/sorvo/kxSetup.bin)"},
               true);
    return false;
  }
  if (csvRead) {
    FLeftOut = FCsv->GetLeftOut();
    // The CSV read has told them already.
    for (const std::string& part : FCsv->GetMissingParts()) NoteMissingPart(part);
  }
  ReportMissingMembers();
  LoadDescriptions();
  ReadPlcProject();
  auto* linux = GetLinuxConf(*FSetupData);
  // The configuration itself is loaded by now, so the read counts as a success.
  if (linux == nullptr) return true;
  TLinuxConfFile& conf = *linux->GetRootFile(TLinuxConf::rfQorConf);
  LoadLinuxFile(*linux->GetRootFile(TLinuxConf::rfQorInfo));
  LoadLinuxFile(conf);
  FFileProductSettings.SetProductCode(GetValue(conf.Lines(), "SetupDevice"));
  ReadProductFromConf(binRead, csvRead, xmlRead);
  LoadLinuxFiles(*linux);
  // Parsing waits until every file is loaded, since one file can refer to another, as xl2tpd.conf
  // does to the options files. The port addresses follow after it because they come from the
  // parsed interfaces.
  linux->ParseAll();
  for (const std::string& warning : linux->Network().ParseWarnings()) {
    DoMessage(cFormatMsgWarning, warning, "tar.xz");
  }
  UpdatePortAddressesFromLinux();
  ReadComtradeList(*FSetupData);
  return true;
}

void TTarXzFormat::ReportMissingMembers() {
  const std::string unpack = GetUnpackFolder();
  std::vector<std::string> always;
  std::vector<std::string> listed;
  // Names a missing member once, in the first group that meets it. The files every save writes are
  // checked first, so a missing Qor/setup.csv is told there and not again from the MD5 list. The
  // list itself is left to the status test below.
  auto check = [&](std::vector<std::string>& Missing, const std::string& Member) {
    if (FileExists(unpack + Member) || Member == kMD5Relative) return;
    if (std::find(always.begin(), always.end(), Member) != always.end()) return;
    if (std::find(listed.begin(), listed.end(), Member) != listed.end()) return;
    Missing.push_back(Member);
  };
  for (const char* member : kAlwaysWritten) check(always, member);
  const TFileReadResult list =
      ReadRegularFile(unpack + kMD5Relative, TLinuxConfFile::kMaxDeviceFileSize, false);
  if (list.Status == TFileReadResult::frMissing) {
    always.insert(always.begin(), kMD5Relative);
  } else if (!list.Ok()) {
    // A list that exists but cannot be read is told with its own reason, and no listed members can
    // be checked then.
    ReportMissingPart(fmt::format("The snapshot is not whole: {}", list.Message), "tar.xz");
  } else {
    // "<md5>  ..<device path>" a line: every file the save wrote.
    for (const std::string& line : SplitLines(list.Text)) {
      const size_t mark = line.find("  ..");
      if (mark == std::string::npos) continue;
      // Skips the two blanks and two dots: "<md5>  ../Qor/setup.csv" gives "/Qor/setup.csv", and
      // without its slash that is the path below the unpack folder. Lines whose path would lead
      // elsewhere are ignored.
      const std::string_view path = Trim(std::string_view(line).substr(mark + 4));
      if (IsMemberPath(path)) check(listed, std::string(path.substr(1)));
    }
  }
  if (!always.empty()) {
    const auto [names, verb] = MemberList(always);
    ReportMissingPart(fmt::format("The snapshot is not whole: {} {} missing, which every snapshot "
                                  "holds",
                                  names, verb),
                      "tar.xz");
  }
  if (!listed.empty()) {
    const auto [names, verb] = MemberList(listed);
    ReportMissingPart(fmt::format("The snapshot is not whole: {} {} missing, which its {} lists",
                                  names, verb, kMD5Relative),
                      "tar.xz");
  }
}

bool TTarXzFormat::LoadFromFolder() {
  DoBeforeLoad();
  FProgress.Start();
  // ReadUnpacked reads this flag after the call to decide which unpack folder to keep, so a change
  // left over from an earlier read must not count.
  FChangedData = false;
  bool result = false;
  if (FSetupData != nullptr) {
    try {
      // Each configuration source replaces the configuration whole when it is read, so that a
      // snapshot without a readable one changes nothing.
      result = ReadFolder();
    } catch (const std::exception& e) {
      ReportRead(ReadErrorOf(e, TReadErrorKind::Malformed), true);
      result = false;
    }
  }
  if (result) FProgress.Finish();
  DoAfterLoad();
  return result;
}

// Finds only the product code and leaves the configuration alone. The sources are asked from the
// smallest up: qor.conf.txt, then CSV with XML, then the BIN image. True does not promise a
// product: it means that the folder was there and nothing threw.
bool TTarXzFormat::ProbeFolder() {
  ClearLastError();
  FFileProductSettings.SetProductCode("");
  ResetLists();
  try {
    const std::string unpack = GetUnpackFolder();
    struct stat st {};
    if (unpack.empty() || lstat(unpack.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    TLinuxConfFile conf("Qor\\qor.conf.txt", "");
    if (LoadLinuxFile(conf))
      FFileProductSettings.SetProductCode(GetValue(conf.Lines(), "SetupDevice"));
    if (!IsNoProduct(FFileProductSettings)) return true;
    const std::string bin = unpack + kBINRelative;
    bool csvProbed = false;
    ApplyTextBounds();
    if (FMode == kModeCSVAndXML && FCsv != nullptr && LoadLinuxFile(*FCSVFile) &&
        LoadLinuxFile(*FXMLFile)) {
      csvProbed = true;
      if (FCsv->ReadInfoFromLines(FCSVFile->Lines())) {
        FFileProductSettings.SetProductCode(FCsv->GetFileProductSettings().GetProductCode());
      }
      if (IsNoProduct(FFileProductSettings) && FXml != nullptr &&
          FXml->ReadFileInfoFromLines(FXMLFile->Lines())) {
        FFileProductSettings.SetProductCode(FXml->GetFileProductSettings().GetProductCode());
      }
      // The probe may have filled the XML document, which must not pass for one that was loaded.
      if (FXml != nullptr) FXml->ClearDocument();
    }
    ReleaseText(*FCSVFile);
    ReleaseText(*FXMLFile);
    // The image is asked only when the two texts could not both be loaded, even if they were
    // loaded and named no product.
    if (!csvProbed && FBin != nullptr && FileExists(bin) && FBin->ReadFileInfo(bin)) {
      FFileProductSettings.SetProductCode(FBin->GetFileProductSettings().GetProductCode());
    }
    return true;
  } catch (const std::exception& e) {
    ReportRead(ReadErrorOf(e, TReadErrorKind::Malformed), true);
    return false;
  }
}

void TTarXzFormat::UpdatePortAddressesFromLinux() {
  auto* linux = GetLinuxConf(*FSetupData);
  if (linux == nullptr || !FSetupData->GetProductSettings().IsSupported(9)) return;
  for (int i = 0; i < FSetupData->GetPrtCount(); ++i) {
    Port* port = FSetupData->Ports().GetItem(i);
    if (!IsTcpIpCommMode(port->GetCommunicationMode()) || port->InterfaceName.empty()) continue;
    // Works on a copy, so the other fields of the record go back unchanged with SetTcpIp.
    TPortTcpIpConf record = port->GetTcpIp();
    // A port on 0.0.0.0 takes every address of its interface: it has no address to follow.
    if (TcpIpConfGetGateway(record) == "0.0.0.0") continue;
    TIPv4_Network network;
    linux->GetInterfaceNetwork(port->InterfaceName, network);
    TcpIpConfSetMaskBits(record, static_cast<uint8_t>(network.PrefixLength()));
    TcpIpConfSetGateway(record, network.AddressText);
    port->SetTcpIp(record);
  }
}

// ---------------------------------------------------------------------------------------------
// TTarXzFileFormat

bool TTarXzFileFormat::Unpack(const std::string& ArchiveName) {
  FArchiveError = {};
  const std::string unpack = GetUnpackFolder();
  if (!MakeFreshFolder(unpack)) {
    FArchiveError = {TReadErrorKind::Unreadable, 0, 0, -1,
                     fmt::format("The folder \"{}\" cannot be made", unpack)};
    return false;
  }
  return UnpackTarXz(ArchiveName, unpack, Limits, FArchiveError);
}

// Holds the written folder against the limits a read applies, single texts first and then the
// totals. It needs the CSV and XML lines still in memory for the line counts, so it must run
// before they are released. A value equal to its limit passes.
bool TTarXzFileFormat::CheckReadBack() {
  const std::string pack = GetPackFolder();
  const auto refuse = [this](const std::string& What, uint64_t Most) {
    Report(fmt::format("{}, more than the {} that reading a snapshot takes", What, Most));
    return false;
  };
  const auto textFits = [&](const TLinuxConfFile& File, const TTextBounds& Bounds) {
    struct stat st {};
    // An empty text is not written.
    if (lstat(HostPathBelow(pack, File.GetPath()).c_str(), &st) != 0) return true;
    const std::string name = "The snapshot's " + File.GetDevicePath();
    if (static_cast<uint64_t>(st.st_size) > Bounds.Bytes) {
      return refuse(fmt::format("{} has {} bytes", name, st.st_size), Bounds.Bytes);
    }
    if (File.Lines().size() > Bounds.Lines) {
      return refuse(fmt::format("{} has {} lines", name, File.Lines().size()), Bounds.Lines);
    }
    return true;
  };
  if (!textFits(*FCSVFile, CsvBounds) || !textFits(*FXMLFile, XmlBounds)) return false;
  // This object has no lines, so only the size on disk is tested here, at most 64 MiB.
  if (!textFits(TLinuxConfFile(kPlcPath, ""), {kPlcMaxFileSize, SIZE_MAX})) return false;
  uint64_t bytes = 0;
  uint64_t entries = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(pack, ec), end; !ec && it != end; it.increment(ec)) {
    // Folders count as entries too, but only regular files add to the bytes. A folder holding two
    // files of 100 bytes makes three entries and 200 bytes.
    ++entries;
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const uint64_t size = it->file_size(entryError);
    if (!entryError) bytes += size;
  }
  if (bytes > Limits.MaxTotalSize) {
    return refuse(fmt::format("The snapshot's files hold {} bytes", bytes), Limits.MaxTotalSize);
  }
  if (entries > Limits.MaxEntries) {
    return refuse(fmt::format("The snapshot holds {} files and folders", entries),
                  Limits.MaxEntries);
  }
  return true;
}

bool TTarXzFileFormat::Pack(const std::string& ArchiveName) {
  FArchiveError = {};
  // Packing a large configuration takes long: a quit request ends it within a moment.
  TQuitCheck quitCheck;
  if (!SaveFolder()) return false;
  // What its read would refuse is not packed: it could never be read back, from a file or from
  // a device.
  const bool fits = !QuitRequested() && CheckReadBack();
  // The check was the last to need the texts written.
  ReleaseText(*FCSVFile);
  ReleaseText(*FXMLFile);
  if (!fits) return false;
  std::string error;
  // The packer gets the quit flag itself, so it can stop in the middle of a long archive. Such a
  // stop is recorded like an error but not reported.
  if (!PackFolderToTarXz(GetPackFolder(), ArchiveName, error, &QuitRequested())) {
    FArchiveError = {TReadErrorKind::Unreadable, 0, 0, -1, error};
    if (!QuitRequested()) Report(error);
    return false;
  }
  return true;
}

// Read chooses between loading and probing; the handling of the folders is the same for both. With
// A open and B probed, Open is renamed to Kept, B is unpacked into a new Open and probed, then
// Open is removed and Kept gets its name back. When B is loaded instead, Kept is deleted once B
// has replaced the configuration.
bool TTarXzFileFormat::ReadUnpacked(const std::string& FileName, bool (TTarXzFormat::*Read)()) {
  ClearLastError();
  FChangedData = false;
  // The configuration opened before may come from the unpack folder (its descriptions' files,
  // its web pages, which the next save copies from there): kept aside until a read replaces the
  // configuration, and put back after a probe or a refusal.
  const std::string unpack = GetUnpackFolder();
  const std::string work = GetWorkFolder();
  const std::string open = unpack.empty() ? std::string() : unpack.substr(0, unpack.size() - 1);
  const std::string aside = work.empty() ? std::string() : work + "Kept";
  const bool keeps = !open.empty() && !aside.empty();
  std::error_code ec;
  if (keeps) {
    // A Kept folder left by an earlier run must go first, because a rename onto a folder that is
    // not empty fails.
    fs::remove_all(aside, ec);
    if (fs::is_directory(fs::symlink_status(open, ec))) fs::rename(open, aside, ec);
  }
  bool result = false;
  try {
    if (!Unpack(FileName)) {
      ReportRead(FArchiveError, true);
    } else {
      result = (this->*Read)();
    }
  } catch (const std::exception& e) {
    ReportRead(ReadErrorOf(e, TReadErrorKind::Malformed), true);
    result = false;
  }
  // The result plays no part here: a load that failed after clearing the configuration has still
  // ended the use of the old files, so they are dropped as well.
  const bool replaced = Read == &TTarXzFormat::LoadFromFolder && FChangedData;
  if (replaced) {
    if (keeps) fs::remove_all(aside, ec);
  } else if (keeps && fs::is_directory(fs::symlink_status(aside, ec))) {
    // The folder unpacked for this read has to make room, or the rename back would fail.
    fs::remove_all(open, ec);
    fs::rename(aside, open, ec);
  } else if (!result) {
    // What was unpacked for a refusal is of no use to anyone.
    MakeFreshFolder(unpack);
  }
  return result;
}

bool TTarXzFileFormat::LoadFromFile(const std::string& FileName) {
  return ReadUnpacked(FileName, &TTarXzFormat::LoadFromFolder);
}

bool TTarXzFileFormat::ReadFileInfo(const std::string& FileName) {
  // The open ends at a failed probe: what stopped it is said.
  return ReadUnpacked(FileName, &TTarXzFormat::ProbeFolder);
}

bool TTarXzFileFormat::SaveToFile(const std::string& FileName) {
  try {
    // Pack reports its own failures before it returns false, so only what it throws is reported
    // here.
    return Pack(FileName);
  } catch (const EQuitRequested&) {
    return false;
  } catch (const std::exception& e) {
    Report(e.what());
    return false;
  }
}

std::string TTarXzFileFormat::GetUploadArchiveName() const {
  const std::string work = GetWorkFolder();
  return work.empty() ? std::string() : work + kUploadArchiveName;
}

bool TTarXzFileFormat::WriteUploadArchive() {
  const std::string name = GetUploadArchiveName();
  // Without a work folder there is no place for the archive, and the answer is false without a
  // message.
  if (name.empty()) return false;
  // The archive replaces the old one in one step, so nothing needs deleting first.
  return SaveToFile(name);
}

}  // namespace qor
