// Reads arbitrary bytes as the XML document that travels beside the CSV text of a device image or
// snapshot: parsed through the one safe parse, read into a small configuration of a general and
// of a KXP product, then imported into it; by each of the two back ends, over its own DOM. What the
// reader promises: a text that is no document or holds a value that is no number is an error with a
// message, never a crash or a leak; a read that fails leaves the configuration as it was, and so
// does an import that fails.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/core_init.h"
#include "formats/xml_backend.h"
#include "formats/xml_parser.h"
#include "foundation/constants.h"
#include "foundation/read_error.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

qor::Objekt* AddObject(qor::TKXSetupData& Config, qor::Device& Dev, int Type, int32_t Up) {
  qor::Objekt* object = Config.InsertDeviceObjectsSilent(Dev, nullptr, -1, 1);
  object->SetType(Type);
  object->SetAddressUp(Up);
  return object;
}

// Ports of every kind the reader tells apart, two of them mirrored, with devices, objects and
// formula objects whose ids the seeds use.
void Build(qor::TKXSetupData& Config, std::string_view Product) {
  using namespace qor;
  Config.GetProductSettings().SetProductCode(Product);
  Config.Clear();
  const int protocols[] = {prIec60870Down, prIec60870Down,   prGprsModem,  prWebServer,
                           prSms,          prEventGenerator, prModbusDown, prEn62056Down};
  for (const int protocol : protocols) {
    Port* prt = Config.InsertPortsSilent(nullptr, -1, 1);
    prt->SetProtocol(static_cast<uint8_t>(protocol));
    prt->SetComment(fmt::format("Port {}", prt->Index + 1));
  }
  Config.GetGeneralConf().PortMirroringGroups().SetText("1..2");
  // One object a device keeps the documents small.
  const std::pair<int, int> devices[] = {{0, Objekt::kTypeAI},
                                         {0, Objekt::kTypeCN},
                                         {1, Objekt::kTypeDO},
                                         {5, Objekt::kTypeCN},
                                         {6, Objekt::kTypeAI},
                                         {7, Objekt::kTypeCN},
                                         {kVirtualPortIndex, Objekt::kTypeDI}};
  int32_t address = 10;
  for (const auto& [portIndex, type] : devices) {
    Device* dev = Config.InsertDevicesSilent(nullptr, false, -1, 1);
    dev->PortIndex = portIndex;
    dev->SetComment(fmt::format("Device {}", dev->Index));
    dev->SetInUse(true);
    Objekt* object = AddObject(Config, *dev, type, address++);
    object->SetRawMax(100);
    object->SetProfile("Weekdays");
  }
  Config.Devices().GetItem(0)->ReportControls().AddItem()->RptID = "LD0/LLN0.rpt1";
  for (const int type : {Objekt::kTypeAI, Objekt::kTypeCN}) {
    ObjektFrm* formula = Config.InsertFormulaObjectsSilent(nullptr, -1, 1);
    formula->SetType(type);
    formula->SetAddressUp(address++);
    formula->SetFormula("@10");
    formula->SetRawMax(5);
  }
}

// What the reader may change, as one text.
std::string Fingerprint(qor::TKXSetupData& Config, qor::TProductConfSettings& Product) {
  using namespace qor;
  std::string out = Product.GetProductCode();
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    const Port& p = *Config.Ports().GetItem(i);
    out += fmt::format(
        "|{} {} {} {} {} {} {} {} {} {} {}{}{}{}{}{}{} {} {} {} {} {} {} {} {} {} {} {}",
        p.GetComment(), p.GetModemChatFile(), p.UseDtrAsPower, p.ConnectionCheckPeriod, p.DeviceId,
        p.UseDeviceId, p.WebUser, p.WebPassword, p.WebSocketPort, p.EnableSSL, p.ForbidOutputs,
        p.CustomContent, p.EnableLogging, p.EnableSyslog, p.EnableEvents, p.EnableGenInfo,
        p.EnableConfig, p.GenKeyAndCert, p.SmsData.PhoneNumber, p.SmsData.MaxSMSCount,
        p.SmsData.AllowReboot, p.SmsData.AllowCommands, p.PortLinkAddress, p.PortLinkAddressLength,
        p.GetStoredCauseOfTransmissionLength(), p.GetAllowTimeSync(), p.GetProtocol(), p.Index);
  }
  auto object = [&out](const Objekt& o) {
    out +=
        fmt::format(";{} {} {} {} {} {} {} {} {} {} {} {} {} {}", o.GetType(), o.GetComment(),
                    o.GetRunningNumber(), o.GetNoCsvLog(), o.GetNoMainLog(), o.GetProfile(),
                    o.GetRawMax(), o.GetRawMin(), o.GetScaleMax(), o.GetScaleMin(), o.GetDB1FsRaw(),
                    o.GetDB2FsRaw(), o.GetCritMinFsOnEvNrRaw(), o.GetCritMaxFsOffEvNrRaw());
  };
  for (int d = 0; d < Config.GetDevCount(); ++d) {
    const Device& dev = *Config.Devices().GetItem(d);
    out += fmt::format("|{} {} {} {} {} {} {} {} {} {}", dev.GetComment(), dev.ForwardGI,
                       dev.SubVersion.Transport, dev.GetLinkaddrText(), dev.GetASDUaddrText(),
                       dev.Linkaddrlen, dev.GetStoredCauseOfTransmissionLength(),
                       dev.GetTimeSyncInterval(), dev.GetTimeSyncForward(),
                       dev.ReportControls().Count());
    for (int o = 0; o < dev.GetObjectCount(); ++o) object(*dev.GetObject(o));
  }
  for (int i = 0; i < Config.GetFrmObjCount(); ++i) object(*Config.GetFormulaObject(i));
  out += fmt::format("|{}", Config.SaveHistory().Count());
  return out;
}

// The configuration a read goes into, one a product, made once: a new one costs far more than
// a read. Build empties and fills it again for each read.
qor::TKXSetupData& ConfigOf(std::string_view Product) {
  static std::map<std::string_view, std::unique_ptr<qor::TKXSetupData>> configs;
  std::unique_ptr<qor::TKXSetupData>& config = configs[Product];
  if (!config) config = std::make_unique<qor::TKXSetupData>();
  return *config;
}

// False when the text is no document, which it is then for every product.
bool ReadInto(std::string_view Product, std::string_view Text, qor::TDravikXMLDomParser& Backend) {
  try {
    Backend.LoadFromText(Text);
  } catch (const qor::EXmlError& error) {
    Check(error.what()[0] != '\0');
    return false;
  }
  qor::TKXSetupData& config = ConfigOf(Product);
  Build(config, Product);
  Backend.SetSetupData(&config);
  qor::TProductConfSettings& product = Backend.GetFileProductSettings();

  std::string before = Fingerprint(config, product);
  try {
    Backend.ReadConfiguration();
  } catch (const qor::EReadError& error) {
    Check(error.what()[0] != '\0');
    Check(Fingerprint(config, product) == before);
  }

  before = Fingerprint(config, product);
  try {
    Backend.ImportDocument();
  } catch (const qor::EReadError& error) {
    Check(error.what()[0] != '\0');
    Check(Fingerprint(config, product) == before);
  }
  return true;
}

}  // namespace

// The core starts once, before the first input, as in the program.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* product : {"KXF", "KXQ"}) {
    qor::TDravikXMLConf_DXML dxml;
    if (!ReadInto(product, text, dxml)) break;
  }
  for (const char* product : {"KXF", "KXQ"}) {
    qor::TDravikXMLConf_oxml oxml;
    if (!ReadInto(product, text, oxml)) break;
  }
  return 0;
}
