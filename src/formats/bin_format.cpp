#include "formats/bin_format.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "formats/csv_format.h"
#include "formats/xml_format.h"
#include "foundation/file_io.h"
#include "foundation/ipv4_network.h"
#include "foundation/quit_signals.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr int kGroupLinux = 9;

// Runs the action when the scope ends, also by an exception.
template <class F>
class TAtExit {
 public:
  explicit TAtExit(F Action) : FAction(std::move(Action)) {}
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;
  ~TAtExit() { FAction(); }

 private:
  F FAction;
};

ObjektFilters* FiltersOf(Objekt* Object) {
  return dynamic_cast<ObjektFilters*>(Object);
}

void CopyTimeZones(const TTimeZoneList& From, TTimeZoneList& To) {
  To.Clear();
  for (int i = 0; i < From.Count(); ++i) {
    To.AddItem(From.GetZoneItem(i));
    if (From.GetZone(i) == From.GetLocalZone()) To.SetLocalZone(To.GetZone(i));
  }
}

// An empty configuration with the product, the limits and the templates of Target.
std::unique_ptr<TKXSetupData> MakeScratch(TKXSetupData& Target) {
  auto scratch = std::make_unique<TKXSetupData>();
  T61850DataList& list = *Target.Get61850List();
  scratch->Get61850List()->SetCacheFolder(list.GetCacheFolder());
  scratch->Get61850List()->SetXmlBackend(list.GetXmlBackend());
  scratch->SetLimits(Target.IsLimited());
  scratch->Assign(&Target, false);
  scratch->Clear();
  CopyTimeZones(Target.GetTimeZones(), scratch->GetTimeZones());
  scratch->LogFlagUpgrade = Target.LogFlagUpgrade;
  return scratch;
}

// Target takes what Scratch read, including what the configuration's own copy leaves out.
void AdoptScratch(TKXSetupData& Target, TKXSetupData& Scratch) {
  Target.Assign(&Scratch, true);
  TGeneralConf& gen = Target.GetGeneralConf();
  const TGeneralConf& read = Scratch.GetGeneralConf();
  gen.SetLoadedSetupVer(read.GetLoadedSetupVer());
  gen.QJModuleCount = read.QJModuleCount;
  Target.ModemSettings() = Scratch.ModemSettings();
  Target.ModemReservedBytes = Scratch.ModemReservedBytes;
  Target.ReservedBytes = Scratch.ReservedBytes;
  const int devices = std::min(Target.QJDevices().Count(), Scratch.QJDevices().Count());
  for (int d = 0; d < devices; ++d) {
    Device& target = *Target.QJDevices().GetItem(d);
    const Device& source = *Scratch.QJDevices().GetItem(d);
    const int objects = std::min(target.GetObjectCount(), source.GetObjectCount());
    for (int o = 0; o < objects; ++o) target.GetObject(o)->CopyObj(*source.GetObject(o));
  }
  CopyTimeZones(Scratch.GetTimeZones(), Target.GetTimeZones());
  Target.PlcProject() = Scratch.PlcProject();
}

// A web server password travels in the XML part as the device needs it.
bool HoldsSecrets(const TKXSetupData& Config) {
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    if (!Config.Ports().GetItem(i)->WebPassword.empty()) return true;
  }
  return false;
}

}  // namespace

bool GetBINIpPresent(const TGeneralConf& Settings) {
  return Settings.IsIpConfigured();
}

void SetBINIpPresent(TGeneralConf& Settings, bool Present) {
  Settings.SetIpConfigured(Present);
}

uint16_t GetBINDeviceRecordCount(const TGeneralConf& Settings) {
  return static_cast<uint16_t>(Settings.SpareWord & 0xFFFF);
}

// ---------------------------------------------------------------------------------------------
// TBINFormat

TBINFormat::TBINFormat()
    : FQJFilters(cBINQJBaseFilterWords + cBINMaxQJModules * cBINQJModuleFilterWords, 0),
      FXml(std::make_unique<TDravikXMLFileFormat>()),
      FCsv(std::make_unique<TCSVFormat>()) {
  SetKind(cFileKindBIN);
  SetFormatName("bin");
}

TBINFormat::~TBINFormat() = default;

void TBINFormat::SetSetupData(TKXSetupData* Setup) {
  TFileFormat::SetSetupData(Setup);
  BindSubFormats(Setup);
}

void TBINFormat::BindSubFormats(TKXSetupData* Setup) {
  FXml->SetSetupData(Setup);
  FCsv->SetSetupData(Setup);
}

int TBINFormat::ReportError(std::string_view Message, std::string_view Caption) {
  int result = 0;
  if (FOnError) FOnError(this, std::string(Message), result, std::string(Caption));
  return result;
}

void TBINFormat::ReportImageError(TReadError Error, bool Ends, std::string_view Caption) {
  const std::string text = Error.Message;
  const bool told = static_cast<bool>(FOnError);
  if (Ends) {
    FailWith(std::move(Error), told);
  } else {
    NoteError(std::move(Error), told);
  }
  ReportError(text, Caption);
}

bool TBINFormat::WriteImage(TWords& Words, bool DeviceWords, int SetupVersion,
                            std::string* XmlText) {
  Words.clear();
  DoBeforeSave();
  // The after-save event tells a build that did not finish as a failed write.
  FProgress.Start();
  bool ok = false;
  {
    TAtExit after([this] { DoAfterSave(); });
    ok = FSetupData != nullptr && BuildImage(Words, DeviceWords, SetupVersion, XmlText);
    if (ok) FProgress.Finish();
  }
  if (!ok) Words.clear();
  return ok;
}

bool TBINFormat::SaveImageFile(const std::string& FileName, int SetupVersion, bool DeviceWords,
                               std::string* XmlText) {
  if (FSetupData == nullptr) return false;
  if (SetupVersion <= 1) SetupVersion = 3;
  TGeneralConf& gen = FSetupData->GetGeneralConf();
  gen.ImageHeaderBytes[cBINMinSetupByte] = 1;
  gen.ImageHeaderBytes[cBINMaxSetupByte] = static_cast<uint8_t>(SetupVersion);
  if (gen.GetFirmwareVersion() < 2 && FSetupData->GetModelGeneration() == 6) {
    gen.SetFirmwareVersion(1171);
  }
  TWords words;
  try {
    // Building a large image takes long: a quit request ends it within a moment, silently.
    TQuitCheck quitCheck;
    if (!WriteImage(words, DeviceWords, SetupVersion, XmlText)) return false;
  } catch (const EQuitRequested&) {
    return false;
  }
  if (words.size() * 2 > cBINMaxReadBytes) {
    ReportError(fmt::format(cBINTooLargeFmt, words.size() * 2, cBINMaxReadBytes),
                cBINWriteErrorCaption);
    return false;
  }
  std::string error;
  if (!WriteFileAtomically(FileName, BINWordsToFileBytes(words), HoldsSecrets(*FSetupData),
                           &error)) {
    ReportError(error, cBINWriteErrorCaption);
    return false;
  }
  return true;
}

bool TBINFormat::ReadImage(const uint16_t* Words, size_t Count) {
  if (FSetupData == nullptr) return false;
  TKXSetupData& target = *FSetupData;
  ClearLastError();
  DoBeforeLoad();
  FProgress.Start();
  TAtExit after([this] { DoAfterLoad(); });
  FFileProductSettings.SetProductCode("");
  // A wrong check word is told before a scratch configuration is made for nothing.
  if (Words != nullptr && Count > 0 && GetCheckWord(Words, Count) != Words[Count - 1]) {
    FCalculatedCRC = GetCheckWord(Words, Count);
    FIndicatedCRC = Words[Count - 1];
    ReportImageError({TReadErrorKind::Malformed, 0, 0, static_cast<int64_t>(Count - 1),
                      std::string(cBINCrcFailedMsg)},
                     true, cBINCrcFailedCaption);
    return false;
  }

  std::unique_ptr<TKXSetupData> scratch = MakeScratch(target);
  TLines xml;
  bool ok = false;
  {
    FSetupData = scratch.get();
    BindSubFormats(scratch.get());
    TAtExit rebind([this, &target] {
      FSetupData = &target;
      BindSubFormats(&target);
    });
    ok = ParseImage(Words, Count, xml);
  }
  if (!ok) return false;
  AdoptScratch(target, *scratch);
  scratch.reset();
  ApplyXmlLines(xml);
  AfterRead();
  FProgress.Finish();
  return true;
}

bool TBINFormat::LoadWordFile(const std::string& FileName) {
  ClearLastError();
  if (FSetupData == nullptr) return false;
  TFileReadResult file = ReadRegularFile(FileName, cBINMaxReadBytes);
  if (!file.Ok()) {
    ReportImageError(ReadErrorOf(file), true, cBINReadErrorCaption);
    return false;
  }
  const TWords words = BINFileBytesToWords(file.Text);
  file.Text.clear();
  // The read replaces the content only when the image could be read: a bad file leaves the
  // configuration as it was instead of cleared.
  return ReadImage(words.data(), words.size());
}

bool TBINFormat::ReadImageInfo(const uint16_t* Words, size_t Count) {
  ClearLastError();
  TLines xml;
  FFileProductSettings.SetProductCode("");
  FInfoHadXmlPart = false;
  if (!ParseImageInfo(Words, Count, xml)) return false;
  FInfoHadXmlPart = !xml.empty();
  if (!xml.empty() && FXml->ReadFileInfoFromLines(xml)) {
    FFileProductSettings.SetProductCode(FXml->GetFileProductSettings().GetProductCode());
  }
  FXml->ClearDocument();
  return true;
}

TBINFormat::TLines TBINFormat::GetIOModuleCsv() {
  TLines lines;
  if (FSetupData == nullptr || FSetupData->GetProductSettings().HasKXP2IO()) return lines;
  FCsv->SetSetupData(FSetupData);
  FCsv->WriteKXPIOLines(lines, ';');
  return lines;
}

void TBINFormat::ReadIOModuleCsv(const TLines& Lines) {
  if (FSetupData == nullptr) return;
  FCsv->SetSetupData(FSetupData);
  FCsv->ReadKXPIOFromLines(Lines, ';');
}

void TBINFormat::ApplyXmlLines(const TLines& Lines) {
  if (Lines.empty()) {
    FXml->ClearDocument();
    return;
  }
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += "\r\n";
  }
  // The XML part is UTF-8 as written; a part that does not parse or read is left out whole.
  try {
    FXml->LoadFromText(text);
    FXml->ReadConfiguration();
    FFileProductSettings.SetProductCode(FXml->GetFileProductSettings().GetProductCode());
  } catch (const std::exception& e) {
    FXml->ClearDocument();
    TReadError error = ReadErrorOf(e, TReadErrorKind::IllegalValue);
    error.Message = fmt::format(cBINXmlPartFmt, e.what());
    ReportImageError(std::move(error), false, cBINXmlPartCaption);
  }
}

void TBINFormat::AfterRead() {
  if (FSetupData == nullptr) return;
  // An image without the address words says nothing of the network: eth0 keeps its address
  // rather than taking the placeholder of the cleared settings, with no prefix at all.
  if (FSetupData->GetProductSettings().IsSupported(kGroupLinux) &&
      !GetBINIpPresent(FSetupData->GetGeneralConf())) {
    TakeEth0AddressFromLinuxConf(*FSetupData);
  }
  // The network files follow the address read, as a CSV file's read makes them.
  UpgradeToLinuxSettings(*FSetupData);
}

// ---------------------------------------------------------------------------------------------
// QJ filters: the base-object area (DI records of base objects 0 and 1, the DO pulse length of
// object 2, a reserved word, the packed AI filters of objects 3..8), then per module its DI
// records (objects 0..15) and DO pulse lengths (objects 16..19). Words the objects do not fill
// keep what the buffer held.

void TBINFormat::PackQJFilters(int Modules) {
  TKXSetupData& c = *FSetupData;
  auto putDI = [this](ObjektFilters* F, size_t At) {
    if (F == nullptr) return;
    TDIFilterRecord record{};
    std::copy(FQJFilters.begin() + static_cast<ptrdiff_t>(At),
              FQJFilters.begin() + static_cast<ptrdiff_t>(At + record.size()), record.begin());
    F->GetDIFilterRecord(record);
    std::copy(record.begin(), record.end(), FQJFilters.begin() + static_cast<ptrdiff_t>(At));
    FQJFilters[At + record.size()] = 0;
  };
  putDI(FiltersOf(c.GetQJBaseIoObject(0)), 0);
  putDI(FiltersOf(c.GetQJBaseIoObject(1)), 6);
  if (ObjektFilters* f = FiltersOf(c.GetQJBaseIoObject(2))) FQJFilters[12] = f->GetPulseLen();
  for (int k = 3; k <= 8; ++k) {
    if (ObjektFilters* f = FiltersOf(c.GetQJBaseIoObject(k))) {
      const uint32_t packed = f->GetAIFilterPacked();
      const size_t at = 14 + static_cast<size_t>(k - 3) * 2;
      FQJFilters[at] = static_cast<uint16_t>(packed & 0xFFFF);
      FQJFilters[at + 1] = static_cast<uint16_t>(packed >> 16);
    }
  }
  for (int m = 0; m < Modules && m < cBINMaxQJModules; ++m) {
    const size_t start = cBINQJBaseFilterWords + static_cast<size_t>(m) * cBINQJModuleFilterWords;
    for (int j = 0; j < 16; ++j) {
      putDI(FiltersOf(c.GetQJModuleObject(m, j)), start + 2 + static_cast<size_t>(j) * 6);
    }
    for (int j = 16; j < 20; ++j) {
      if (ObjektFilters* f = FiltersOf(c.GetQJModuleObject(m, j))) {
        FQJFilters[start + 98 + static_cast<size_t>(j - 16)] = f->GetPulseLen();
      }
    }
  }
}

void TBINFormat::UnpackQJFilters(int Modules) {
  TKXSetupData& c = *FSetupData;
  auto getDI = [this](ObjektFilters* F, size_t At) {
    if (F == nullptr) return;
    TDIFilterRecord record{};
    std::copy(FQJFilters.begin() + static_cast<ptrdiff_t>(At),
              FQJFilters.begin() + static_cast<ptrdiff_t>(At + record.size()), record.begin());
    F->SetDIFilterRecord(record);
  };
  getDI(FiltersOf(c.GetQJBaseIoObject(0)), 0);
  getDI(FiltersOf(c.GetQJBaseIoObject(1)), 6);
  if (ObjektFilters* f = FiltersOf(c.GetQJBaseIoObject(2))) f->SetPulseLen(FQJFilters[12]);
  for (int k = 3; k <= 8; ++k) {
    if (ObjektFilters* f = FiltersOf(c.GetQJBaseIoObject(k))) {
      const size_t at = 14 + static_cast<size_t>(k - 3) * 2;
      f->SetAIFilterPacked(FQJFilters[at] | (uint32_t{FQJFilters[at + 1]} << 16));
    }
  }
  for (int m = 0; m < Modules && m < cBINMaxQJModules; ++m) {
    const size_t start = cBINQJBaseFilterWords + static_cast<size_t>(m) * cBINQJModuleFilterWords;
    for (int j = 0; j < 16; ++j) {
      getDI(FiltersOf(c.GetQJModuleObject(m, j)), start + 2 + static_cast<size_t>(j) * 6);
    }
    for (int j = 16; j < 20; ++j) {
      if (ObjektFilters* f = FiltersOf(c.GetQJModuleObject(m, j))) {
        f->SetPulseLen(FQJFilters[start + 98 + static_cast<size_t>(j - 16)]);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TBINFileFormat

bool TBINFileFormat::SaveToFile(const std::string& FileName) {
  // A configuration of setup version 4 keeps it: read at 3, a port on the gateway's own address
  // would lose it to the older setups' meaning of that address.
  const bool version4 = FSetupData != nullptr && FSetupData->GetGeneralConf().GetSetupVer() > 3;
  return SaveImageFile(FileName, version4 ? 4 : 3, true);
}

bool TBINFileFormat::LoadFromFile(const std::string& FileName) {
  return LoadWordFile(FileName);
}

bool TBINFileFormat::ReadFileInfo(const std::string& FileName) {
  ClearLastError();
  FFileProductSettings.SetProductCode("");
  if (FSetupData == nullptr) return false;
  TFileReadResult file = ReadRegularFile(FileName, cBINMaxReadBytes);
  if (!file.Ok()) {
    // The open ends here: what stopped it is said.
    ReportImageError(ReadErrorOf(file), true, cBINReadErrorCaption);
    return false;
  }
  const TWords words = BINFileBytesToWords(file.Text);
  return ReadImageInfo(words.data(), words.size());
}

std::string TBINFileFormat::GetUploadFileName() const {
  const std::string folder = GetWorkFolder();
  return folder.empty() ? std::string() : folder + std::string(kUploadFileName);
}

bool TBINFileFormat::WriteUploadFile() {
  const std::string name = GetUploadFileName();
  if (name.empty()) return false;
  return SaveImageFile(name, 3, true);
}

}  // namespace qor
