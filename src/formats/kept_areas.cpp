/*
 * Finds out which values of an open configuration a file of a given kind will not give back, and
 * words them for the user. A table joins what each kind keeps of an area with a function that
 * examines the configuration; LeftOutValues calls the functions of areas not fully kept and
 * collects their texts, where an empty text means nothing to report. The functions share one check
 * object, which makes the product's defaults and an in-memory write and read when they are first
 * needed. Most compare against a default value, so that only what a user has set is named.
 */
#include "formats/kept_areas.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/constants.h"
#include "foundation/ipv4_network.h"
#include "foundation/product_conf.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/iec61850_list.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

constexpr int kXmlPartGroup = 1;
constexpr int kLinuxGroup = 9;
constexpr int kFirstTcpDataFirmware = 1000;

// A save's configuration beside the product's defaults, made when first asked for.
class TKeptCheck {
 public:
  // Only references are kept: the configuration and the project must outlive the check, as they do
  // within one call of LeftOutValues.
  TKeptCheck(TKXSetupData& Configuration, int FileKind, const std::vector<std::string>& Project)
      : Config(Configuration), Kind(FileKind), DefaultPlcProject(Project) {}

  TKXSetupData& Config;
  const int Kind;
  const std::vector<std::string>& DefaultPlcProject;

  bool Bin() const { return Kind == cFileKindBIN; }
  // The BIN image's XML part, where the product's image has one.
  bool WithXmlPart() const {
    // This is true for CSV and tar.xz as well, so a function that also serves CSV has to test the
    // kind beside it.
    return Kind != cFileKindBIN || Config.GetProductSettings().IsSupported(kXmlPartGroup);
  }

  TKXSetupData& Defaults() {
    // Made once and then shared, so references into the defaults stay valid as long as the check
    // does.
    if (!FDefaults) MakeDefaults();
    return *FDefaults;
  }
  // The configuration as a read of the file just written gives it back (a CSV text or a BIN
  // image, written and read in memory); none when it cannot be written or read.
  TKXSetupData* ReadBack() {
    // The flag is apart from the pointer so that a failed attempt is remembered too: the next
    // caller gets null at once instead of another write and read.
    if (FReadBackDone) return FReadBack.get();
    FReadBackDone = true;
    auto back = std::make_unique<TKXSetupDataFile>();
    // The copy is given the same product before it reads, as the defaults are, so that the two can
    // be compared value by value.
    back->GetProductSettings().SetProductCode(Config.GetProductSettings().GetProductCode());
    back->SetLimits(false);
    try {
      if (Kind == cFileKindCSV) {
        TCSVFormat csv;
        csv.SetSetupData(&Config);
        TCSVFormat::TLines lines;
        // On failure the half-filled copy is dropped with its local owner and FReadBack stays
        // null.
        if (!csv.WriteToLines(lines, false, 0) || !back->GetCSVFormat().ReadFromLines(lines))
          return nullptr;
        // Neither a CSV text nor a BIN image carries the Linux settings, so the copy is given here
        // what an opened file would end up with.
        TakeLinuxDefaultsAfterRead(*back);
      } else {
        TBINFormat bin;
        bin.SetSetupData(&Config);
        TBINFormat::TWords words;
        // Only image versions 3 and 4 are written: setup versions 1 to 3 go out as 3, and 4 or
        // more as 4.
        const int version = Config.GetGeneralConf().GetSetupVer() > 3 ? 4 : 3;
        if (!bin.WriteImage(words, true, version) ||
            !back->Loader().BinFormat().ReadImage(words.data(), words.size())) {
          return nullptr;
        }
        TakeLinuxDefaultsAfterRead(*back);
      }
    } catch (const std::exception&) {
      return nullptr;
    }
    FReadBack = std::move(back);
    return FReadBack.get();
  }
  // Device path and text of each of its Linux files, which a read gives their defaults; without
  // a read, those of the product's defaults.
  std::map<std::string, std::string> ReadBackLinuxFiles() {
    std::map<std::string, std::string> files;
    TKXSetupData* back = ReadBack();
    // A configuration without Linux settings leaves the map empty.
    if (TLinuxConf* linux = GetLinuxConf(back != nullptr ? *back : Defaults())) {
      for (auto& [path, text] : SnapshotLinuxFiles(*linux)) files[path] = std::move(text);
    }
    return files;
  }

 private:
  void MakeDefaults() {
    // Stored before the load, so Defaults has an object to return even when the load throws.
    FDefaults = std::make_unique<TKXSetupDataFile>();
    TKXSetupDataFile& doc = *FDefaults;
    doc.GetProductSettings().SetProductCode(Config.GetProductSettings().GetProductCode());
    doc.SetLimits(false);
    int kind = cFileKindCSV;
    try {
      doc.Loader().LoadFromFileAs("defaults.csv", kind);
    } catch (const std::exception&) {
      // Without the product's defaults the configuration is compared with an empty one.
    }
  }

  std::unique_ptr<TKXSetupDataFile> FDefaults;
  std::unique_ptr<TKXSetupDataFile> FReadBack;
  bool FReadBackDone = false;
};

// "port 3", "ports 3, 5 and 9".
std::string Numbered(std::string_view One, std::string_view Many, const std::vector<int>& Numbers) {
  std::string list;
  for (size_t i = 0; i < Numbers.size(); ++i) {
    // The last number is joined with "and", the earlier ones with commas. Callers return before
    // this when they have no numbers, since an empty list would leave the bare word "ports".
    if (i > 0) list += i + 1 == Numbers.size() ? " and " : ", ";
    list += std::to_string(Numbers[i]);
  }
  return fmt::format("{} {}", Numbers.size() == 1 ? One : Many, list);
}

// The ports of the lists, and the GPRS modem's own port of the products that keep it apart.
std::vector<const Port*> AllPorts(TKXSetupData& Config) {
  std::vector<const Port*> ports;
  for (int i = 0; i < Config.GetPrtCount(); ++i) ports.push_back(Config.Ports().GetItem(i));
  const Port* gprs = Config.GetGprsPort().GetOwnPort();
  // The modem's own port is added only while no current port is set for it. It comes last, so
  // beside four listed ports it is named port 5.
  if (gprs != nullptr && Config.GetGprsPort().GetCurrentPort() == nullptr &&
      Config.GetProductSettings().IsSupported(20)) {
    ports.push_back(gprs);
  }
  return ports;
}

// Of the ports Differs picks: "<What> of ports 2 and 4"; empty when it picks none.
std::string OfPorts(TKXSetupData& Config, std::string_view What,
                    const std::function<bool(const Port&)>& Differs) {
  std::vector<int> numbers;
  const std::vector<const Port*> ports = AllPorts(Config);
  for (size_t i = 0; i < ports.size(); ++i) {
    // Ports are numbered from 1 for the user, by their position in AllPorts.
    if (Differs(*ports[i])) numbers.push_back(static_cast<int>(i) + 1);
  }
  if (numbers.empty()) return {};
  return fmt::format("{} of {}", What, Numbered("port", "ports", numbers));
}

std::string PortTcpIp(TKeptCheck& C) {
  if (!C.Bin()) return {};
  const TGeneralConf& gen = C.Config.GetGeneralConf();
  // An image file of a generation 6 product without a firmware version is written for 1171.
  const int firmware = gen.GetFirmwareVersion() < 2 && C.Config.GetModelGeneration() == 6
                           ? 1171
                           : gen.GetFirmwareVersion();
  // Generation 6 without a firmware version counts as 1171 and loses nothing. Another generation
  // with version 0 stays below 1000, so its ports in a TCP/IP mode are named.
  if (firmware >= kFirstTcpDataFirmware) return {};
  return OfPorts(C.Config, "the TCP/IP settings",
                 [](const Port& P) { return IsTcpIpCommMode(P.GetCommunicationMode()); });
}

// The image's header holds setup versions from 3 on, and the KXD's image has no default gateway.
std::string ImageGeneralValues(TKeptCheck& C) {
  if (!C.Bin()) return {};
  const TGeneralConf& gen = C.Config.GetGeneralConf();
  std::vector<std::string> values;
  // A setup version of 2 comes back as 3, because 3 is the lowest that an image is written with.
  if (gen.GetSetupVer() < 3) {
    values.push_back(fmt::format("the setup version {} (the image holds 3)", gen.GetSetupVer()));
  }
  const std::string gateway = gen.GetGatewayAddress();
  // A gateway that converts to 0 counts as not set, so there is nothing to lose.
  if (C.Config.GetModelGeneration() != 6 && TryStrToIPv4(gateway) != 0) {
    values.push_back(fmt::format("the default gateway {} of the general settings", gateway));
  }
  std::string text;
  // Joins one or two values into a single phrase; with none, the text stays empty and the area is
  // not reported.
  for (const std::string& value : values) text += (text.empty() ? "" : " and ") + value;
  return text;
}

std::string EthernetAddress(TKeptCheck& C) {
  if (!C.Bin()) return {};
  const TGeneralConf& gen = C.Config.GetGeneralConf();
  // An address in use is kept by the image, and one that converts to 0 holds no value, so only a
  // set but unused address goes on.
  if (gen.IsIpConfigured() || TryStrToIPv4(gen.IpAddress) == 0) return {};
  const TGeneralConf& defaults = C.Defaults().GetGeneralConf();
  // All three must match the product's defaults to count as untouched; a different Ethernet port
  // alone is enough to report the address.
  if (gen.IpAddress == defaults.IpAddress && gen.NetMaskBitCount == defaults.NetMaskBitCount &&
      gen.EthernetPort == defaults.EthernetPort) {
    return {};
  }
  std::string text = fmt::format("the Ethernet address {}/{}", gen.IpAddress, gen.NetMaskBitCount);
  // Port 0 is left out of the wording, even where it is the value that differs from the default.
  if (gen.EthernetPort != 0) text += fmt::format(" with its Ethernet port {}", gen.EthernetPort);
  return text + ", which is not configured as used";
}

// The fields of the image's port and device records that its XML part, where it has one, does
// not carry either: what its read gives back otherwise.
std::string PortRecordFields(TKeptCheck& C) {
  if (!C.Bin()) return {};
  TKXSetupData* back = C.ReadBack();
  // With another number of ports the positions no longer pair up, so nothing can be said about
  // single ports.
  if (back == nullptr || back->GetPrtCount() != C.Config.GetPrtCount()) return {};
  // A value a new port has is no value of the user's, whatever the read makes of it.
  const Port& fresh = *C.Defaults().GetPortTemplate(0);
  // With mine 2, read 1 and fresh 1 the value is lost. With mine 1, read 2 and fresh 1 it is not
  // reported, because the user never changed it.
  auto lost = [](auto Mine, auto Read, auto Fresh) { return Mine != Read && Mine != Fresh; };
  std::vector<int> ports;
  for (int i = 0; i < C.Config.GetPrtCount(); ++i) {
    const Port& mine = *C.Config.Ports().GetItem(i);
    const Port& read = *back->Ports().GetItem(i);
    // One lost field is enough to name the port. The final text lists all four fields and does not
    // tell which of them it was.
    if (lost(mine.PortLinkAddressLength, read.PortLinkAddressLength, fresh.PortLinkAddressLength) ||
        lost(mine.GetCauseOfTransmissionLength(), read.GetCauseOfTransmissionLength(),
             fresh.GetCauseOfTransmissionLength()) ||
        lost(mine.GetAllowTimeSync(), read.GetAllowTimeSync(), fresh.GetAllowTimeSync()) ||
        lost(mine.ReplaceEventhrs, read.ReplaceEventhrs, fresh.ReplaceEventhrs)) {
      ports.push_back(i + 1);
    }
  }
  if (ports.empty()) return {};
  return fmt::format(
      "the link address length, cause-of-transmission length, time sync or \"replace event "
      "hours\" of {}",
      Numbered("port", "ports", ports));
}

// The same of the devices; a CSV file written for a version before 19 (the developer window can
// write one) has no column for GI forwarding: it is read back only when a device's differs from
// the defaults.
std::string DeviceRecordFields(TKeptCheck& C) {
  // A value a new device has, or the product's own device, is no value of the user's, whatever
  // the read makes of it.
  Device& fresh = *C.Defaults().GetDeviceTemplate(0);
  // Without a device in the product's defaults, own is the same object as fresh, and the fourth
  // comparison just repeats the third.
  Device& own = C.Defaults().GetDevCount() > 0 ? *C.Defaults().GetDev(0) : fresh;
  // As for ports, but the product's own first device is a second yardstick: with mine 3, read 0,
  // fresh 0 and own 3 nothing is reported.
  auto lost = [](auto Mine, auto Read, auto Fresh, auto Own) {
    return Mine != Read && Mine != Fresh && Mine != Own;
  };
  std::vector<int> devices;
  if (!C.Bin()) {
    // Looks for a changed value first, because the write and read behind ReadBack is far more work
    // than this loop, which ends at the first hit.
    bool changed = false;
    for (int d = 0; d < C.Config.GetDevCount() && !changed; ++d) {
      const uint8_t forward = C.Config.GetDev(d)->ForwardGI;
      changed = forward != fresh.ForwardGI && forward != own.ForwardGI;
    }
    // Null stands here both for nothing changed and for a file that could not be read back; either
    // way there is nothing to report.
    TKXSetupData* back = changed ? C.ReadBack() : nullptr;
    if (back == nullptr || back->GetDevCount() != C.Config.GetDevCount()) return {};
    for (int d = 0; d < C.Config.GetDevCount(); ++d) {
      const uint8_t forward = C.Config.GetDev(d)->ForwardGI;
      // When the written text has the column, the value comes back equal and the device is not
      // named.
      if (lost(forward, back->GetDev(d)->ForwardGI, fresh.ForwardGI, own.ForwardGI))
        devices.push_back(d + 1);
    }
    if (devices.empty()) return {};
    return "the GI forwarding of " + Numbered("device", "devices", devices);
  }
  TKXSetupData* back = C.ReadBack();
  // Devices are paired by position, so a different count ends the comparison.
  if (back == nullptr || back->GetDevCount() != C.Config.GetDevCount()) return {};
  for (int d = 0; d < C.Config.GetDevCount(); ++d) {
    Device& mine = *C.Config.GetDev(d);
    Device& read = *back->GetDev(d);
    if (lost(mine.Linkaddrlen, read.Linkaddrlen, fresh.Linkaddrlen, own.Linkaddrlen) ||
        lost(mine.GetCauseOfTransmissionLength(), read.GetCauseOfTransmissionLength(),
             fresh.GetCauseOfTransmissionLength(), own.GetCauseOfTransmissionLength()) ||
        lost(mine.ForwardGI, read.ForwardGI, fresh.ForwardGI, own.ForwardGI) ||
        lost(mine.GetTimeSyncInterval(), read.GetTimeSyncInterval(), fresh.GetTimeSyncInterval(),
             own.GetTimeSyncInterval())) {
      devices.push_back(d + 1);
    }
  }
  if (devices.empty()) return {};
  return fmt::format(
      "the link address length, cause-of-transmission length, GI forwarding or time-sync "
      "interval of {}",
      Numbered("device", "devices", devices));
}

std::string WebServer(TKeptCheck& C) {
  // A BIN image with the XML part keeps these settings. The kind is tested as well because
  // WithXmlPart is also true for CSV, which does not keep them.
  if (C.WithXmlPart() && C.Kind != cFileKindCSV) return {};
  // The yardstick is a newly constructed port, not one from the product's defaults, so neither the
  // defaults nor a read back is needed.
  const Port defaults;
  return OfPorts(C.Config, "the web server settings (user, password, permissions, SSL)",
                 [&defaults](const Port& P) {
                   if (P.GetProtocol() != prWebServer) return false;
                   auto fields = [](const TPortData& D) {
                     // tie makes tuples of references, so the two ports are compared field by
                     // field without copies. A web server setting missing from this list would go
                     // unnoticed when it is lost.
                     return std::tie(D.WebUser, D.WebPassword, D.ForbidOutputs, D.CustomContent,
                                     D.EnableLogging, D.EnableSyslog, D.EnableEvents,
                                     D.EnableGenInfo, D.EnableConfig, D.WebSocketPort, D.EnableSSL,
                                     D.GenKeyAndCert);
                   };
                   return fields(P) != fields(defaults);
                 });
}

std::string GprsModem(TKeptCheck& C) {
  if (C.WithXmlPart() && C.Kind != cFileKindCSV) return {};
  const Port defaults;
  // The modem gateways keep the chat script in their Linux settings.
  const uint8_t type = C.Config.GetProductType();
  // For these types the script is left to LinuxSettings, so that it is not reported twice; the
  // check period and DTR flag are still compared here.
  const bool chatInLinux = type == 5 || type == 6;
  return OfPorts(C.Config, "the chat script, check period and DTR flag",
                 [&defaults, chatInLinux](const Port& P) {
                   if (P.GetProtocol() != prGprsModem) return false;
                   // Any script at all counts as set by the user, while the two other fields must
                   // differ from those of a new port.
                   const bool chat = !chatInLinux && !P.GetModemChatFile().empty();
                   return chat || P.ConnectionCheckPeriod != defaults.ConnectionCheckPeriod ||
                          P.UseDtrAsPower != defaults.UseDtrAsPower;
                 });
}

std::string CounterProfiles(TKeptCheck& C) {
  if (C.WithXmlPart() && C.Kind != cFileKindCSV) return {};
  std::vector<int> devices;
  for (int d = 0; d < C.Config.GetDevCount(); ++d) {
    const Device& dev = *C.Config.GetDev(d);
    for (int i = 0; i < dev.GetObjectCount(); ++i) {
      if (!dev.GetObject(i)->GetProfile().empty()) {
        devices.push_back(d + 1);
        // One counter with a profile is enough, and stopping here keeps the device from being
        // listed twice.
        break;
      }
    }
  }
  if (devices.empty()) return {};
  return "the profiles of the counters of " + Numbered("device", "devices", devices);
}

std::string UniqueDeviceId(TKeptCheck& C) {
  // Only a CSV file of product type 0 loses this ID; the table has the two other kinds keep it.
  if (C.Kind != cFileKindCSV || C.Config.GetProductType() != 0) return {};
  const uint16_t id = C.Config.ModemSettings().GetDevId();
  // An ID equal to the product's default comes back by itself when the file is opened.
  if (id == C.Defaults().ModemSettings().GetDevId()) return {};
  return fmt::format("the unique device ID {} of the modem settings", id);
}

std::string ReportOptions(TKeptCheck& C) {
  if (C.WithXmlPart() && C.Kind != cFileKindCSV) return {};
  // A report control block keeps its reference and data set; its options only at their defaults.
  const T61850RCItem defaults;
  std::vector<int> devices;
  for (int d = 0; d < C.Config.GetDevCount(); ++d) {
    const T61850RCList& list = C.Config.GetDev(d)->ReportControls();
    // This option belongs to the whole list and counts as changed when it is not 0; the options
    // below belong to single blocks and are measured against a new block.
    bool changed = list.CreateFirstDataset != 0;
    for (int i = 0; i < list.Count() && !changed; ++i) {
      const T61850RCItem& item = *list.GetItem(i);
      changed = item.DataChange != defaults.DataChange ||
                item.QualityChange != defaults.QualityChange ||
                item.DataUpdate != defaults.DataUpdate || item.GI != defaults.GI ||
                item.IntegrityPeriod != defaults.IntegrityPeriod;
    }
    if (changed) devices.push_back(d + 1);
  }
  if (devices.empty()) return {};
  return fmt::format(
      "the report control options (trigger options, integrity period, \"Create first dataset\") "
      "of {}",
      Numbered("device", "devices", devices));
}

std::string LinuxSettings(TKeptCheck& C) {
  if (C.Kind == cFileKindTarXz) return {};
  // Asks for any version of the product, so the firmware version set in the configuration does not
  // hide the settings.
  if (!C.Config.GetProductSettings().IsSupportedInAnyVersion(kLinuxGroup)) return {};
  TLinuxConf* linux = GetLinuxConf(C.Config);
  if (linux == nullptr) return {};
  // The open of the file gives the product's defaults and what it generates from them: a file
  // is named when that is not the text the configuration holds, or no file at all.
  std::map<std::string, std::string> back = C.ReadBackLinuxFiles();
  std::vector<std::string> changed;
  // Matched files are struck from the map, so what remains exists only after a read. With own
  // files a and b, and a unchanged and c after the read, b and c are named.
  for (auto& [path, text] : SnapshotLinuxFiles(*linux)) {
    const auto found = back.find(path);
    if (found == back.end() || found->second != text) changed.push_back(path);
    if (found != back.end()) back.erase(found);
  }
  // A file that a read would create, but the configuration does not have, is a difference too.
  for (const auto& entry : back) changed.push_back(entry.first);
  if (changed.empty()) return {};
  // The leftovers were appended after the others, so sorting puts all the paths in one order.
  std::sort(changed.begin(), changed.end());
  std::string list;
  for (const std::string& path : changed) list += (list.empty() ? "" : ", ") + path;
  return "the Linux settings (" + list + ")";
}

// The description files the devices name, by file name.
std::vector<std::string> NamedDescriptions(TKXSetupData& Config) {
  std::vector<std::string> files;
  Config.Get61850ModelFiles(files);
  // Cut down to the bare file name, because UnusedDescriptions compares it with GetFileName. A
  // file named by several devices may appear more than once, which the search there does not mind.
  for (std::string& file : files) file = Extract61850FileName(file);
  return files;
}

std::string UnusedDescriptions(TKeptCheck& C) {
  if (C.Kind == cFileKindTarXz) return {};
  const T61850DataList* list = C.Config.Get61850List();
  if (list == nullptr) return {};
  const std::vector<std::string> named = NamedDescriptions(C.Config);
  std::string unused;
  for (int i = 0; i < list->Count(); ++i) {
    const std::string name = list->GetData(i)->GetFileName();
    // The comparison is exact, so a name that differs only in letter case counts as unused.
    if (std::find(named.begin(), named.end(), name) != named.end()) continue;
    unused += (unused.empty() ? "" : ", ") + name;
  }
  if (unused.empty()) return {};
  return "the IEC 61850 descriptions that no device uses (" + unused + ")";
}

std::string PlcProject(TKeptCheck& C) {
  if (C.Kind != cFileKindCSV) return {};
  const std::vector<std::string>& project = C.Config.PlcProject();
  // An empty project or the default one is no work of the user's, so its loss is not worth a
  // warning.
  if (project.empty() || project == C.DefaultPlcProject) return {};
  return "the PLC project";
}

std::string SaveHistory(TKeptCheck& C) {
  if (C.WithXmlPart()) return {};
  // Earlier saves than the one being made: every save adds itself.
  if (C.Config.SaveHistory().Count() < 2) return {};
  return "the save history";
}

// One row of the table. A null LeftOut marks an area that is only described and never examined. A
// plain function pointer is used because the table is constexpr, which std::function would not
// allow.
struct TAreaRow {
  TKeptArea Area;
  std::string (*LeftOut)(TKeptCheck&);
};

using enum TKept;

// clang-format off
constexpr std::array<TAreaRow, 15> kAreas = {{
    {{"ports, devices, objects and formulas", Yes, Partly, Yes,
      "the fields of its records, and with the XML part what it carries (see below)"}, nullptr},
    {{"the link address length, cause-of-transmission length, time sync and \"replace event "
      "hours\" of ports", Yes, Partly, Yes, "what its records and its XML part carry (see "
      "below)"}, PortRecordFields},
    {{"the link address length, cause-of-transmission length, GI forwarding and time-sync "
      "interval of devices", Partly, Partly, Yes, "a CSV file of a version before 19 all but GI "
      "forwarding, a BIN image what its records and its XML part carry (see below)"}, DeviceRecordFields},
    {{"the TCP/IP settings of ports", Yes, Partly, Yes,
      "with firmware 1000 and up (every product but the KXD)"}, PortTcpIp},
    {{"the Ethernet address of the general settings", Yes, Partly, Yes,
      "where it is configured as used"}, EthernetAddress},
    {{"the setup version and the default gateway of the general settings", Yes, Partly, Yes,
      "the setup version from 3 on, the default gateway on every product but the KXD"},
     ImageGeneralValues},
    {{"the web server settings of web server ports (user, password, permissions, SSL)", No,
      Partly, Yes, "with the XML part"}, WebServer},
    {{"the chat script, check period and DTR flag of GPRS modem ports", No, Partly, Yes,
      "with the XML part"}, GprsModem},
    {{"the profiles of event generator counters", No, Partly, Yes, "with the XML part"},
     CounterProfiles},
    {{"the unique device ID of the modem settings (KXD)", No, Yes, Yes, ""}, UniqueDeviceId},
    {{"the report control options (trigger options, integrity period, \"Create first dataset\")",
      No, Partly, Yes, "with the XML part"}, ReportOptions},
    {{"the Linux settings", No, No, Yes, ""}, LinuxSettings},
    {{"the IEC 61850 descriptions that no device uses", No, No, Yes, ""}, UnusedDescriptions},
    {{"the PLC project", No, Yes, Yes, ""}, PlcProject},
    {{"the save history", Yes, Partly, Yes, "with the XML part"}, SaveHistory},
}};
// clang-format on

std::array<TKeptArea, kAreas.size()> AreasOnly() {
  // Copies the public half of each row, so that callers see the areas without the check functions.
  std::array<TKeptArea, kAreas.size()> areas{};
  for (size_t i = 0; i < kAreas.size(); ++i) areas[i] = kAreas[i].Area;
  return areas;
}

const std::array<TKeptArea, kAreas.size()> kAreaTable = AreasOnly();

}  // namespace

std::span<const TKeptArea> KeptAreas() {
  // The span points at a table that lives until the program ends, so callers may keep it. Its
  // order is that of kAreas, which is also the order of the reported values.
  return kAreaTable;
}

std::vector<std::string> LeftOutValues(TKXSetupData& Config, int Kind,
                                       const std::vector<std::string>& DefaultPlcProject) {
  std::vector<std::string> values;
  // A kind the table has no column for gives an empty list, not an error.
  if (Kind != cFileKindCSV && Kind != cFileKindBIN && Kind != cFileKindTarXz) return values;
  // One check serves all rows, so the defaults and the read back are made at most once per call,
  // however many rows ask for them.
  TKeptCheck check(Config, Kind, DefaultPlcProject);
  for (const TAreaRow& row : kAreas) {
    const TKept kept = Kind == cFileKindCSV   ? row.Area.Csv
                       : Kind == cFileKindBIN ? row.Area.Bin
                                              : row.Area.TarXz;
    // Fully kept areas are skipped before their function runs. Since the tar.xz column says Yes in
    // every row, that kind ends with an empty list, and ReadBack has only CSV and BIN to handle.
    if (kept == Yes || row.LeftOut == nullptr) continue;
    std::string text = row.LeftOut(check);
    // An empty text means that this configuration has nothing to lose in the area, although the
    // kind does not fully keep it.
    if (!text.empty()) values.push_back(std::move(text));
  }
  return values;
}

std::string LeftOutCaption(int Kind) {
  switch (Kind) {
    case cFileKindBIN:
      return "Not kept in the BIN image";
    case cFileKindTarXz:
      return "Not kept in the snapshot";
    // Covers CSV and every other kind, just as the last choice in LeftOutMessage does.
    default:
      return "Not kept in a CSV file";
  }
}

std::string LeftOutMessage(int Kind, const std::vector<std::string>& Values) {
  // No values give no message, so a caller can test the text itself.
  if (Values.empty()) return {};
  std::string text = Kind == cFileKindBIN     ? "The BIN image does not keep:"
                     : Kind == cFileKindTarXz ? "The tar.xz snapshot does not keep:"
                                              : "The CSV file does not keep:";
  // Each value gets a line of its own: two values give the heading, two lines starting with "- ",
  // and then the closing sentence.
  for (const std::string& value : Values) text += "\r\n- " + value;
  return text +
         "\r\nThey stay in the open configuration, but not when it is opened again from this "
         "file.";
}

}  // namespace qor
