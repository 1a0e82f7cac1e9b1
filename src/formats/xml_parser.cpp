/*
 * Supplies the static helpers and the clock that XML back ends share. Ids are built in layers:
 * IdBase turns an object's position into text, and IdName, IdNumbered and IdPair put kind names,
 * numbers and suffixes around it, so a change in IdBase alters the ids that writing and reading
 * must agree on. The port helpers settle which port speaks for a channel, and PrepareObjectNumbers
 * writes addresses into the configuration. The text helpers turn dates, numbers and times into the
 * document's notation and back, reporting bad input by an exception or a default.
 */
#include "formats/xml_parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "formats/float_text.h"
#include "foundation/constants.h"
#include "foundation/ipv4_network.h"
#include "foundation/read_error.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

const Device* OwnerDevice(const Objekt& Object) {
  return static_cast<const Device*>(Object.GetDevice());
}

// An object without a device counts as one of device 0, so both give the same index in an id.
int DeviceIndexOf(const Objekt& Object) {
  const Device* dev = OwnerDevice(Object);
  return dev != nullptr ? dev->Index : 0;
}

}  // namespace

TDravikXMLParser::TDravikXMLParser() = default;
TDravikXMLParser::~TDravikXMLParser() = default;

// The injected clock wins when one is set. Otherwise localtime_r fills a local buffer, so no
// static result is shared between calls.
std::tm TDravikXMLParser::Now() const {
  if (FNow) return FNow();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// ---------------------------------------------------------------------------------------------
// Ids

std::string_view TDravikXMLParser::KindName(const Objekt& Object) {
  // The type field takes any byte; a type of no kind has no name.
  const size_t kind = static_cast<size_t>(Object.GetType() % 128);
  // Type 130 is looked up as 130 % 128 = 2. An index past the table gives an empty view, and the
  // id then starts with the underscore.
  return kind < ObjectKindNames.size() ? ObjectKindNames[kind] : std::string_view();
}

// Object 5 of device 2 gives "2_5" and a formula with index 3 gives "f3". The formula test comes
// first, so a formula never reaches the product or device rules.
std::string TDravikXMLParser::IdBase(const TKXSetupData& Config, const Objekt& Object) {
  if (dynamic_cast<const ObjektFrm*>(&Object) != nullptr) return fmt::format("f{}", Object.Index);
  const TProductConfSettings& product = Config.GetProductSettings();
  if (dynamic_cast<const ObjektQJ*>(&Object) != nullptr && !product.HasKXP2IO()) {
    // With kIoKindQJN the number follows the position, so index 0 gives "r1". Otherwise it is the
    // down address, and the id changes whenever that address does.
    const int64_t number = product.IoKind == kIoKindQJN
                               ? Object.Index + 1
                               : static_cast<int64_t>(Object.GetObjAddrDown());
    return fmt::format("r{}", number);
  }
  return fmt::format("{}_{}", DeviceIndexOf(Object), Object.Index);
}

std::string TDravikXMLParser::IdName(const TKXSetupData& Config, const Objekt& Object,
                                     std::string_view Suffix) {
  return fmt::format("{}_{}{}", KindName(Object), IdBase(Config, Object), Suffix);
}

std::string TDravikXMLParser::IdNumbered(const TKXSetupData& Config, const Objekt& Object,
                                         int Number, std::string_view Suffix) {
  return fmt::format("{}_{}_{}{}", KindName(Object), Number, IdBase(Config, Object), Suffix);
}

std::string TDravikXMLParser::IdPair(const TKXSetupData& Config, const Objekt& Object,
                                     const Objekt& Target, std::string_view Suffix) {
  // The kind is the target's, but the object's base comes first: object 5 of device 2 with a DO
  // formula 3 as target gives "DO_2_5_f3" and the suffix.
  return fmt::format("{}_{}_{}{}", KindName(Target), IdBase(Config, Object), IdBase(Config, Target),
                     Suffix);
}

std::string TDravikXMLParser::ResponseId(const TKXSetupData& Config, const Objekt& FormulaObject) {
  return IdName(Config, FormulaObject, "") +
         (FormulaObject.GetType() == Objekt::kTypeAI ? "_AO_response" : "_DO_response");
}

// An empty result means that the object has no status value, so callers must test for it before
// they write a reference.
std::string TDravikXMLParser::StatusValueId(const TKXSetupData& Config, const Objekt& Object) {
  if (dynamic_cast<const ObjektQJ*>(&Object) != nullptr) {
    const TProductConfSettings& product = Config.GetProductSettings();
    switch (product.ProductType) {
      case 5:
      case 6:
        return product.HasKXP2IO() ? fmt::format("DI_{}_0_value", DeviceIndexOf(Object))
                                   : std::string("DI_KXPIO_value");
      case 3:
        return "DI_QJN_value";
      case 4:
        return "DI_QJW_value";
      default:
        return {};
    }
  }
  if (dynamic_cast<const ObjektFrm*>(&Object) != nullptr) return {};
  return fmt::format("DI_{}_0_value", DeviceIndexOf(Object));
}

// ---------------------------------------------------------------------------------------------
// Ports and numbering

int TDravikXMLParser::ChannelPortIndex(const TKXSetupData& Config, const Port& Prt) {
  // An explicit link decides before the protocol is looked at, and a transparent link goes before
  // a mirroring link.
  if (Prt.TransparentLink >= 0) return Prt.TransparentLink;
  if (Prt.MirroringLink >= 0) return Prt.MirroringLink;
  if (Prt.GetProtocol() == prTransparent) {
    // Only lower indexes are searched, so the first transparent port with a given link address
    // finds no other and stands for itself; later ones with that address return its index.
    for (int i = 0; i < Prt.Index && i < Config.GetPrtCount(); ++i) {
      const Port* other = Config.Ports().GetItem(i);
      if (other->GetProtocol() == prTransparent && other->PortLinkAddress == Prt.PortLinkAddress)
        return i;
    }
  }
  return Prt.Index;
}

bool TDravikXMLParser::IsGroupedPort(const Port& Prt) {
  return Prt.TransparentLink >= 0 && Prt.GetProtocol() != prTransparent;
}

void TDravikXMLParser::PrepareObjectNumbers(TKXSetupData& Config) {
  for (int d = 0; d < Config.GetDevCount(); ++d) {
    Device& dev = *Config.Devices().GetItem(d);
    const int protocol = dev.GetProtocol();
    const bool iec103 = protocol == prIec60870Down && dev.GetProtocolSubVersion() == 2;
    if (protocol != prIec61850Down && !iec103) continue;
    // Positions count from 1 in the order of the device's objects. IEC 103 objects take their own
    // address instead, and the position goes unused.
    int position = 1;
    dev.Objects().ForEach([&](Objekt* o) {
      o->SetObjAddrDown(protocol == prIec61850Down ? position : o->GetIEC103Address());
      ++position;
    });
  }
  // This follows the device loop so that the new down addresses are in place before references are
  // assigned and the formulas cache their objects.
  Config.AssignReferenceAddresses();
  for (int i = 0; i < Config.GetFrmObjCount(); ++i) {
    if (ObjektFrm* f = Config.GetFormulaObject(i)) f->CacheReferencedObjects();
  }
}

// The first formula with the number wins when several share it. On a miss the output is set to
// null, so no earlier value survives.
bool TDravikXMLParser::FindFormulaObject(TKXSetupData& Config, int Number,
                                         ObjektFrm*& FormulaObject) {
  for (int i = 0; i < Config.GetFrmObjCount(); ++i) {
    ObjektFrm* f = Config.GetFormulaObject(i);
    if (f != nullptr && f->GetLEDno() == Number) {
      FormulaObject = f;
      return true;
    }
  }
  FormulaObject = nullptr;
  return false;
}

void TDravikXMLParser::NumberObjects(TKXSetupData& Config) {
  Config.NumberObjects();
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string TDravikXMLParser::DottedDate(std::string_view Text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = Text.find('.', start);
    parts.emplace_back(Text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // "05.03.2021" becomes "2021-03-05". With fewer than three parts only the separators change, so
  // "03.2021" gives "03-2021".
  if (parts.size() >= 3) std::swap(parts[0], parts[2]);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '-';
    out += parts[i];
  }
  return out;
}

std::string TDravikXMLParser::BlanksAndDotsToUnderscores(std::string_view Text) {
  std::string out(Text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == ' ' || c == '.'; }, '_');
  return out;
}

std::string TDravikXMLParser::XmlFloat(float Value) {
  return CSVFloatText(static_cast<double>(Value), '.');
}

double TDravikXMLParser::XmlStrToFloat(std::string_view Text) {
  std::string text(Text);
  // Only the first comma is replaced, and the error message quotes the text after that
  // replacement.
  if (const size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
  if (const std::optional<double> value = CSVParseFloat(text, '.')) return *value;
  throw EReadError(TReadErrorKind::IllegalValue,
                   fmt::format("'{}' is not a valid floating point value", text));
}

int64_t TDravikXMLParser::ParseTimeText(std::string_view Value, std::string_view Format,
                                        int64_t Default) {
  auto cut = [](std::string_view Text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= Text.size(); ++i) {
      // Running one step past the end emits the last piece as well, so an empty text still gives
      // one empty piece.
      if (i == Text.size() || Text[i] == ':' || Text[i] == '.') {
        parts.push_back(Text.substr(start, i - start));
        start = i + 1;
      }
    }
    return parts;
  };
  const std::vector<std::string_view> values = cut(Value);
  const std::vector<std::string_view> fields = cut(Format);
  // Only the number of pieces is compared, not the separators: "12:30" has two against the four of
  // "hh:nn:ss.zzz" and gives Default.
  if (values.size() != fields.size()) return Default;
  int64_t hours = 0;
  int64_t minutes = 0;
  int64_t seconds = 0;
  int64_t millis = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A piece that is no number counts as 0 and does not lead to Default: "01:xx:05.250" gives
    // 3605250. The last field is a plain count, so ".5" means 5 milliseconds.
    const int64_t number = TryStrToInt(values[i]).value_or(0);
    const std::string field = LowerCase(fields[i]);
    if (field == "hh" || field == "h") {
      hours = number;
    } else if (field == "nn" || field == "n") {
      minutes = number;
    } else if (field == "ss" || field == "s") {
      seconds = number;
    } else if (field == "zzz" || field == "z") {
      millis = number;
    }
  }
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      millis < 0 || millis > 999)
    return Default;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
}

std::string TDravikXMLParser::ClockText(int64_t Milliseconds) {
  // A clock shows the time of day: whole days drop out, as they would from a date-time.
  constexpr int64_t kDay = 24 * 60 * 60 * 1000;
  int64_t ms = Milliseconds % kDay;
  // The remainder of a negative number is negative in C++, so a day is added: -1 shows as
  // "23:59:59.999", and 90061001 (25 hours and a little) as "01:01:01.001".
  if (ms < 0) ms += kDay;
  return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                     ms % 1000);
}

std::string TDravikXMLParser::PrefixLengthToMask(int PrefixLength) {
  // Negative lengths count as 0; 24 gives 255.255.255.0.
  return PrefixToNetmask(std::clamp(PrefixLength, 0, 32));
}

}  // namespace qor
