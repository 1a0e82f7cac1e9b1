/*
 * Carries the values of a loaded XML document into the configuration in two steps. The reading
 * methods walk the elements, convert and check each value, and hand the assignments to Change as
 * small closures; Apply then runs them in order, so a conversion error ends the walk before those
 * assignments are made. ReadConfiguration fills ports, devices and objects that already exist,
 * finding their elements through indexes keyed by id or name, while ImportDocument appends new
 * ones. FLenient decides whether several kinds of malformed value fall back to a default or raise
 * an error with the element's path and line.
 */
#include "formats/xml_reader.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "formats/float_text.h"
#include "formats/xml_parser.h"
#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "foundation/read_error.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// ReadProduct returns this when the header names no device; the product settings then stay as they
// were.
constexpr uint8_t kNoProduct = 8;
// A modem port's connection check period when the lenient reading finds no number.
constexpr int32_t kDefaultCheckPeriod = 20;
// Texts quoted in messages are cut here: a message names the value, it does not repeat it.
constexpr size_t kQuotedTextLimit = 40;

// The elements from the root down to Node, each with the attribute that tells it from its
// siblings: "Setup/Device[@id=Gateway]/Channel[@id=chan_0]/Port[@name=1]/ConnectionCheckPeriod".
std::string PathOf(TXmlNode Node) {
  std::vector<std::string> steps;
  // Climbs from the node to the root, so the steps are gathered in reverse and joined backwards
  // below.
  for (TXmlNode n = Node; n.IsElement(); n = n.Parent()) {
    std::string step = n.Name();
    // The first of these attributes that is present names the step, and the break keeps it to one.
    for (const std::string_view attribute : {"id", "name", "class"}) {
      if (!n.HasAttribute(attribute)) continue;
      std::string value = n.Attribute(attribute);
      if (value.size() > kQuotedTextLimit) value = value.substr(0, kQuotedTextLimit) + "...";
      step += fmt::format("[@{}={}]", attribute, value);
      break;
    }
    steps.push_back(std::move(step));
  }
  std::string path;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (!path.empty()) path += '/';
    path += *step;
  }
  return path;
}

std::string Quoted(std::string_view Text) {
  if (Text.size() <= kQuotedTextLimit) return fmt::format("'{}'", Text);
  return fmt::format("'{}...'", Text.substr(0, kQuotedTextLimit));
}

// Being noreturn lets the converters end in a call to it without a return value of their own. The
// message reads like "Setup/Device[@id=x]/@name: problem".
[[noreturn]] void Fail(TXmlNode Element, std::string_view Attribute, std::string_view Problem) {
  std::string where = PathOf(Element);
  if (!Attribute.empty()) where += fmt::format("/@{}", Attribute);
  throw EReadError(
      {TReadErrorKind::IllegalValue, Element.Line(), 0, -1, fmt::format("{}: {}", where, Problem)});
}

// The text of the attribute, or of the element when Attribute is empty.
std::string ValueOf(TXmlNode Element, std::string_view Attribute) {
  return Attribute.empty() ? Element.Text() : Element.Attribute(Attribute);
}

// Raises for any text TryStrToInt rejects, whatever FLenient says; callers that want a fallback
// must choose it themselves.
int32_t IntegerOf(TXmlNode Element, std::string_view Attribute = {}) {
  const std::string text = ValueOf(Element, Attribute);
  if (const std::optional<int32_t> value = TryStrToInt(text)) return *value;
  Fail(Element, Attribute, Quoted(text) + " is not a whole number");
}

double FloatOf(TXmlNode Element, std::string_view Attribute = {}) {
  const std::string text = ValueOf(Element, Attribute);
  try {
    return TDravikXMLParser::XmlStrToFloat(text);
  } catch (const EReadError&) {
    // The error of XmlStrToFloat knows only the text, so it is raised anew here with the element's
    // path and line.
    Fail(Element, Attribute, Quoted(text) + " is not a number");
  }
}

// "true" or "false" in any letter case, or a number that is true when it is not 0.
bool BooleanOf(TXmlNode Element, std::string_view Attribute) {
  const std::string text = Element.Attribute(Attribute);
  if (SameText(text, "true")) return true;
  if (SameText(text, "false")) return false;
  // Only '.' is taken as decimal point here, while FloatOf also accepts a comma. "2" is true and
  // "0.0" is false.
  if (const std::optional<double> number = CSVParseFloat(text, '.')) return *number != 0;
  Fail(Element, Attribute, Quoted(text) + " is neither true nor false nor a number");
}

// A number that does not fit the field is no number for it either.
template <typename T>
T NumberOr(std::string_view Text, T Default) {
  // "70000" for a uint16_t gives Default instead of wrapping to 4464. T must be narrower than
  // int32_t or int32_t itself: with an unsigned 32-bit T the comparison would be unsigned and -1
  // would pass.
  const std::optional<int32_t> value = TryStrToInt(Text);
  if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
    return Default;
  return static_cast<T>(*value);
}

// The child elements of Node (those with the name, when one is given), collected first so that
// walking them does not compete with walks below them.
std::vector<TXmlNode> ChildElements(TXmlNode Node, std::string_view Name = {}) {
  std::vector<TXmlNode> out;
  for (int i = 0, n = Node.ChildCount(); i < n; ++i) {
    TXmlNode child = Node.Child(i);
    if (child.IsElement() && (Name.empty() || child.Name() == Name)) out.push_back(child);
  }
  return out;
}

// The children of Objects named Name (or one of the two names) by their id; the first one met
// keeps an id.
template <typename Accept>
void IndexById(TXmlNode Objects, Accept&& Accepts,
               std::unordered_map<std::string, TXmlNode>& Index) {
  const int n = Objects.ChildCount();
  // Room for every child at once, so that a gateway's many objects are not rehashed again and
  // again as the index grows.
  Index.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    TXmlNode child = Objects.Child(i);
    if (!child.IsElement() || !Accepts(child.Name())) continue;
    // emplace does nothing for a key that is already there, which is what lets the first element
    // keep a repeated id.
    Index.emplace(child.Attribute("id"), child);
  }
}

// Both names land in one index, so the lookups by id need not know which of the two an object was
// written as.
bool IsObjectElement(std::string_view Name) {
  return Name == "Object" || Name == "Temperature";
}

// The seven permission flags of a web server port, by element name.
constexpr std::pair<std::string_view, uint8_t TPortData::*> kWebPermissions[] = {
    {"ForbidOutputs", &TPortData::ForbidOutputs}, {"CustomContent", &TPortData::CustomContent},
    {"EnableLogging", &TPortData::EnableLogging}, {"EnableSyslog", &TPortData::EnableSyslog},
    {"EnableEvents", &TPortData::EnableEvents},   {"EnableGenInfo", &TPortData::EnableGenInfo},
    {"EnableConfig", &TPortData::EnableConfig},
};

// Used when the "v" attribute holds no number from 0 to 65535.
constexpr uint16_t kDefaultWebSocketPort = 90;

// The header as a save-history entry; false without a header.
bool HeaderEntry(TXmlNode Gateway, TFileSaveHistoryDataElem& Entry) {
  TXmlNode header = Gateway.FindChild("Qor");
  if (header.IsNull()) return false;
  // Starts from a blank entry so that nothing the caller left in it survives. Id 0 and the target
  // "?" remain where the header gives no better value.
  Entry = TFileSaveHistoryDataElem();
  Entry.Id = 0;
  Entry.Target = "?";
  std::optional<std::string> date;
  std::optional<std::string> time;
  for (TXmlNode child : ChildElements(header)) {
    const std::string name = child.Name();
    if (name == "Version") {
      Entry.ProgramVersion = child.Text();
    } else if (name == "SetupDevice") {
      Entry.Target = child.Text();
    } else if (name == "Date") {
      date = TDravikXMLParser::DottedDate(Trim(child.Text()));
    } else if (name == "Time") {
      time = std::string(Trim(child.Text()));
    } else if (name == "UserName") {
      Entry.UserName = child.Text();
    } else if (name == "ComputerNetName") {
      Entry.ComputerName = child.Text();
    }
  }
  // Joined only after the loop because the two elements may come in either order: "05.03.2021" and
  // "12:30:00" give "2021-03-05T12:30:00". A time without a date is dropped.
  if (date) Entry.Time = time ? *date + "T" + *time : *date;
  return true;
}

}  // namespace

TDravikXMLReader::TDravikXMLReader(TKXSetupData& Config, TProductConfSettings& Product)
    : FConfig(Config), FProduct(Product) {}

TDravikXMLReader::~TDravikXMLReader() = default;

void TDravikXMLReader::Apply() {
  std::vector<std::function<void()>> changes;
  // The swap empties the queue before anything runs, so a change that throws leaves none behind to
  // run a second time. Changes already made are not rolled back, so whatever can fail on the
  // document's content has to be checked before it is queued.
  changes.swap(FChanges);
  for (const std::function<void()>& change : changes) change();
}

// ---------------------------------------------------------------------------------------------
// Values

std::string TDravikXMLReader::ReadNodeText(TXmlNode Element, std::string_view Default) {
  // Line ends are brought to CR LF: "a\nb\r\nc" becomes "a\r\nb\r\nc", and a CR without LF stays
  // alone. Default is returned only when an exception occurs; an empty element gives an empty
  // text.
  try {
    const std::string text = Element.Text();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        out += "\r\n";
      } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        out += "\r\n";
        // Steps over the LF of the pair, which would otherwise be written as a second line end.
        ++i;
      } else {
        out += text[i];
      }
    }
    return out;
  } catch (const std::exception&) {
    return std::string(Default);
  }
}

// Exact comparison: "True" and "1" count as false and raise no error, unlike BooleanOf.
bool TDravikXMLReader::IsTrueNode(TXmlNode Element) {
  return Element.Text() == "true";
}

uint8_t TDravikXMLReader::ReadProduct(TXmlNode Gateway, TProductConfSettings& Product) {
  TXmlNode code = Gateway.FindChild("Qor").FindChild("SetupDevice");
  if (code.IsNull()) return kNoProduct;
  Product.SetProductCode(code.Text());
  return Product.ProductType;
}

// ---------------------------------------------------------------------------------------------
// The whole document

void TDravikXMLReader::BuildIndexes(TXmlNode Gateway) {
  FChannels = ChildElements(Gateway, "Channel");
  // The indexes hold handles into the document, so entries from an earlier one must go before new
  // ones are added.
  FPortIndex.clear();
  FProtocolIndex.clear();
  for (TXmlNode channel : FChannels) {
    for (int i = 0, n = channel.ChildCount(); i < n; ++i) {
      TXmlNode child = channel.Child(i);
      if (!child.IsElement()) continue;
      const std::string name = child.Name();
      if (name == "Port") {
        // The "name" attribute goes before a "Name" child element. A port with neither is not
        // indexed and so is never found.
        if (child.HasAttribute("name")) {
          FPortIndex.emplace(child.Attribute("name"), child);
        } else if (TXmlNode key = child.FindChild("Name"); !key.IsNull()) {
          FPortIndex.emplace(key.Text(), child);
        }
      } else if (name == "Device" && child.HasAttribute("id")) {
        // The index leads to the protocol, not to the device; ReadConfiguration gets back to the
        // device element through Parent().
        if (TXmlNode protocol = child.FindChild("Protocol"); !protocol.IsNull()) {
          FProtocolIndex.emplace(child.Attribute("id"), protocol);
        }
      }
    }
  }
}

void TDravikXMLReader::ResetCounters() {
  const int ports = FConfig.GetPrtCount();
  // Never fewer than 266 entries, and ten more than the ports from 256 ports on: 100 ports give
  // 266, 300 give 310. Every call sets all of them to 0.
  FCounters.assign(static_cast<size_t>(ports < 256 ? 266 : ports + 10), 0);
}

// The pointer goes into FCounters and holds only until the next ResetCounters. Null means that the
// index has no counter, and callers then skip the device or port.
int* TDravikXMLReader::Counter(int C) {
  if (C < 0 || static_cast<size_t>(C) >= FCounters.size()) return nullptr;
  return &FCounters[static_cast<size_t>(C)];
}

Port* TDravikXMLReader::PortAt(int Index) {
  // Tested before the range check, so the virtual port is found whatever the number of ordinary
  // ports.
  if (Index == kVirtualPortIndex) return FConfig.GetVirtualPort();
  if (Index < 0 || Index >= FConfig.GetPrtCount()) return nullptr;
  return FConfig.Ports().GetItem(Index);
}

void TDravikXMLReader::ReadConfiguration(TXmlNode Gateway) {
  // Drops changes an earlier read may have left, which would otherwise run together with the ones
  // of this document.
  Discard();
  if (Gateway.IsNull()) return;
  try {
    ResetCounters();
    // Queued like every other value, so the product settings also stay as they are if a later
    // element cannot be read.
    Change([this, Gateway] { ReadProduct(Gateway, FProduct); });
    BuildIndexes(Gateway);

    // Protocol partners: the n-th device of a port-mirroring group is dev_<port>_<n>.
    const int portCount = FConfig.GetPrtCount();
    std::vector<bool> portHasDevice(static_cast<size_t>(portCount), false);
    for (int d = 0; d < FConfig.GetDevCount(); ++d) {
      Device& dev = *FConfig.Devices().GetItem(d);
      if (dev.PortIndex >= 0 && dev.PortIndex < portCount) {
        // Set even when no element for the device is found below, so the second loop never reads a
        // slave protocol into a port that has devices.
        portHasDevice[static_cast<size_t>(dev.PortIndex)] = true;
      }
      // The counter belongs to the mirroring group while the id names the device's own port: with
      // port 5 mirrored to port 2, one device on each gives dev_2_0 and dev_5_1.
      int* counter = Counter(FConfig.GetMirrorMasterPort(dev.PortIndex));
      if (counter == nullptr) continue;
      // The counter advances whether or not the id is found, so one missing element does not shift
      // the numbers of the devices after it.
      const auto found = FProtocolIndex.find(fmt::format("dev_{}_{}", dev.PortIndex, (*counter)++));
      if (found == FProtocolIndex.end()) continue;
      const TXmlNode protocol = found->second;
      ReadProtocolHead(&dev, protocol);
      ReadProtocol(PortAt(dev.PortIndex), &dev, protocol);
      ReadDeviceObjects(dev, protocol.Parent());
    }

    // Ports, and the slave-side protocol of each port without devices.
    ResetCounters();
    for (int i = 0; i < portCount; ++i) {
      Port* prt = FConfig.Ports().GetItem(i);
      // Ports are named from 1 in the document and indexed from 0 here, so port index 0 is looked
      // up as "1".
      if (const auto found = FPortIndex.find(fmt::format_int(i + 1).str());
          found != FPortIndex.end()) {
        ReadPort(prt, found->second);
      }
      // Skipped before the group's counter is touched, so a port with devices uses up no number
      // here.
      if (portHasDevice[static_cast<size_t>(i)]) continue;
      const int c = FConfig.GetMirrorMasterPort(i);
      int* counter = Counter(c);
      if (counter == nullptr) continue;
      // Here the id holds the group's master port, not the port itself: ports 3 and 4 in the group
      // of port 3 read dev_3_0 and dev_3_1.
      const auto found = FProtocolIndex.find(fmt::format("dev_{}_{}", c, (*counter)++));
      if (found != FProtocolIndex.end()) ReadProtocol(prt, nullptr, found->second);
    }

    ReadHistory(Gateway);
    // The header stands for a save only where the document has no history of its own.
    TFileSaveHistoryDataElem header;
    if (HeaderEntry(Gateway, header)) {
      // The count must be taken when the change runs: the entries of ReadHistory are only queued
      // at this point, ahead of this change. Entries the configuration already held also keep the
      // header out.
      Change([this, header] {
        TFileSaveHistoryData& history = FConfig.SaveHistory();
        if (history.Count() == 0)
          history.AddEntry(std::make_unique<TFileSaveHistoryDataElem>(header));
      });
    }
    ReadGatewayObjects(Gateway);
  } catch (...) {
    Discard();
    throw;
  }
  Apply();
}

void TDravikXMLReader::ImportDocument(TXmlNode Gateway) {
  Discard();
  if (Gateway.IsNull()) return;
  // A first walk only converts, so that a document that cannot be read appends nothing.
  try {
    ImportChannels(Gateway, false);
  } catch (...) {
    Discard();
    throw;
  }
  Discard();
  // Set directly and not queued, which is possible because the whole document has been converted
  // once by now.
  ReadProduct(Gateway, FProduct);
  try {
    // This walk inserts ports, devices and objects at once, as the changes need their addresses;
    // only the values wait for Apply.
    ImportChannels(Gateway, true);
  } catch (...) {
    Discard();
    throw;
  }
  Apply();
}

void TDravikXMLReader::ImportChannels(TXmlNode Gateway, bool Append) {
  // One object serves for all elements of the checking walk. Without it the null test below would
  // skip ImportObject, and bad numbers in objects would only show up after ports had been
  // appended.
  const std::unique_ptr<Objekt> standIn = Append ? nullptr : Objekt::Create();
  for (TXmlNode channel : ChildElements(Gateway, "Channel")) {
    for (TXmlNode child : ChildElements(channel)) {
      const std::string name = child.Name();
      if (name == "Port") {
        Port* prt = Append ? FConfig.InsertPortsSilent(nullptr, -1, 1) : nullptr;
        // When no port could be inserted, the element is passed over and the walk goes on with the
        // next.
        if (Append && prt == nullptr) continue;
        ReadPort(prt, child);
      } else if (name == "Device") {
        TXmlNode protocol = child.FindChild("Protocol");
        // Only devices whose protocol type is marked as master are appended; the others are left
        // out along with their objects.
        if (protocol.FindChild("Type").Attribute("isMaster") != "true") continue;
        Device* dev = Append ? FConfig.InsertDevicesSilent(nullptr, false, -1, 1) : nullptr;
        if (Append && dev == nullptr) continue;
        ReadProtocolHead(dev, protocol);
        for (TXmlNode element : ChildElements(child.FindChild("Objects"), "Object")) {
          Objekt* object =
              Append ? FConfig.InsertDeviceObjectsSilent(*dev, nullptr, -1, 1) : standIn.get();
          if (object != nullptr) ImportObject(object, element);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Ports and protocols

namespace {

// The web server's settings, which both the "Port" and the "Protocol" element may carry; false
// for any other element. Prt none: checked and dropped.
template <typename Stage>
bool ReadWebSetting(Port* Prt, TXmlNode Child, std::string_view Name, Stage&& Change) {
  // The result says whether the name was recognised, not whether anything was stored, so it is
  // also true without a port.
  if (Name == "User" || Name == "Password") {
    std::string text = TDravikXMLReader::ReadNodeText(Child, "");
    const bool user = Name == "User";
    if (Prt != nullptr) {
      Change(
          [Prt, user, text = std::move(text)] { (user ? Prt->WebUser : Prt->WebPassword) = text; });
    }
    return true;
  }
  for (const auto& permission : kWebPermissions) {
    if (Name != permission.first) continue;
    // The member pointer is captured together with the port, so one closure serves all seven
    // flags.
    uint8_t TPortData::*field = permission.second;
    const uint8_t on = TDravikXMLReader::IsTrueNode(Child) ? 1 : 0;
    if (Prt != nullptr) Change([Prt, field, on] { Prt->*field = on; });
    return true;
  }
  if (Name == "p" && Child.Attribute("n") == "WebSocketPort") {
    const uint16_t number = NumberOr<uint16_t>(Child.Attribute("v"), kDefaultWebSocketPort);
    if (Prt != nullptr) Change([Prt, number] { Prt->WebSocketPort = number; });
    return true;
  }
  return false;
}

}  // namespace

// Prt may be null: the values are then still converted and their errors still raised, but nothing
// is queued. The checking walk of ImportDocument relies on this.
void TDravikXMLReader::ReadPort(Port* Prt, TXmlNode Element) {
  auto change = [this](auto&& Action) { Change(std::forward<decltype(Action)>(Action)); };
  for (TXmlNode child : ChildElements(Element)) {
    const std::string name = child.Name();
    if (name == "ChatFile") {
      // An empty element leaves the port's present chat file in place.
      if (child.Text().empty()) continue;
      std::string text = ReadNodeText(child, "");
      if (Prt != nullptr) Change([Prt, text = std::move(text)] { Prt->SetModemChatFile(text); });
    } else if (name == "UseDtrAsPower") {
      const uint8_t on = IsTrueNode(child) ? 1 : 0;
      if (Prt != nullptr) Change([Prt, on] { Prt->UseDtrAsPower = on; });
    } else if (name == "ConnectionCheckPeriod") {
      // A text such as "abc" gives 20 in lenient reading and raises an error otherwise.
      const int32_t period =
          FLenient ? TryStrToInt(child.Text()).value_or(kDefaultCheckPeriod) : IntegerOf(child);
      if (Prt != nullptr) Change([Prt, period] { Prt->ConnectionCheckPeriod = period; });
    } else if (name == "GprsDeviceIdentification") {
      const uint8_t use = LowerCase(child.Attribute("inUse")) == "true" ? 1 : 0;
      // CR LF, "CONNECT", CR LF, the identification: the number is the third line.
      const std::vector<std::string> lines = SplitLines(ReadNodeText(child, ""));
      std::optional<std::string> id;
      // "\r\nCONNECT\r\n123" splits into an empty line, "CONNECT" and "123". With fewer lines id
      // stays empty and the device number is set to 0.
      if (lines.size() >= 3) id = lines[2];
      if (Prt != nullptr) {
        Change([Prt, use, id = std::move(id)] {
          Prt->UseDeviceId = use;
          // The file's port has no number where its line holds none.
          if (!id || !Prt->SetDeviceIdText(*id)) Prt->DeviceId = 0;
        });
      }
    } else {
      // The result is ignored, so elements with unknown names are passed over without an error.
      ReadWebSetting(Prt, child, name, change);
    }
  }
}

void TDravikXMLReader::ReadProtocolHead(Device* Dev, TXmlNode Protocol) {
  // Lenient reading takes only the exact text "true" and treats all else as false; strict reading
  // accepts what BooleanOf does and raises for the rest.
  auto flagOf = [this](TXmlNode Element, std::string_view Attribute) {
    return FLenient ? Element.Attribute(Attribute) == "true" : BooleanOf(Element, Attribute);
  };
  std::string name = Protocol.Attribute("comment");
  std::vector<T61850RCItem> controls;
  std::optional<uint8_t> createDataSet;
  std::optional<uint8_t> forwardGI;
  for (TXmlNode child : ChildElements(Protocol)) {
    const std::string element = child.Name();
    if (element == "ReportControl") {
      // The reference is good only until the next emplace_back may move the items, so it must not
      // be kept beyond this pass of the loop.
      T61850RCItem& item = controls.emplace_back();
      item.RptID = child.Attribute("path");
      item.datSetPath = child.Attribute("datSetPath");
      const std::pair<std::string_view, uint8_t*> flags[] = {
          {"dataChange", &item.DataChange},
          {"qualityChange", &item.QualityChange},
          {"dataUpdate", &item.DataUpdate},
          {"generalInterrogation", &item.GI},
      };
      for (const auto& [attribute, flag] : flags) {
        // An attribute that is not there leaves the item's own initial value, which is not the
        // same as writing 0.
        if (child.HasAttribute(attribute)) *flag = flagOf(child, attribute) ? 1 : 0;
      }
      if (FLenient) {
        if (const std::optional<int32_t> period = TryStrToInt(child.Attribute("integrityPeriod")))
          item.IntegrityPeriod = *period;
      } else if (child.HasAttribute("integrityPeriod")) {
        item.IntegrityPeriod = IntegerOf(child, "integrityPeriod");
      }
      // The list has a single CreateFirstDataset, so only the first report control is asked; the
      // size is 1 just while that one is being read.
      if (controls.size() == 1 && child.HasAttribute("createDataSet")) {
        createDataSet = flagOf(child, "createDataSet") ? 1 : 0;
      }
    } else if (element == "GeneralInterrogationForwarding") {
      // The stored value 0 forwards general interrogations.
      forwardGI = child.Text() == "false" ? 1 : 0;
    }
  }
  if (Dev == nullptr) return;
  // Copied so that the change follows the mode in force while the document was read.
  const bool keepWithout = FLenient;
  Change([Dev, name = std::move(name), controls = std::move(controls), createDataSet, forwardGI,
          keepWithout] {
    Dev->SetComment(name);
    T61850RCList& list = Dev->ReportControls();
    // Strict reading makes the list match the document, even if that empties it. Lenient reading
    // keeps the present list when the document has no report control.
    if (!keepWithout || !controls.empty()) list.ClearItems();
    for (const T61850RCItem& item : controls) list.AddItem()->Assign(item);
    if (createDataSet) list.CreateFirstDataset = *createDataSet;
    if (forwardGI) Dev->ForwardGI = *forwardGI;
  });
}

// Which settings are read depends on the protocol the configured port has now, not on the one the
// document names. Prt and Dev may each be null, and values meant for a missing side are converted
// and dropped.
void TDravikXMLReader::ReadProtocol(Port* Prt, Device* Dev, TXmlNode Protocol) {
  auto change = [this](auto&& Action) { Change(std::forward<decltype(Action)>(Action)); };
  // A missing port reads as a new one would.
  const int protocol = Prt != nullptr ? Prt->GetProtocol() : Port().GetProtocol();
  // A master device's element holds the device's own address and time sync: they must not
  // overwrite the port's, which the port's record carries.
  Port* const portSide = Dev == nullptr ? Prt : nullptr;
  for (TXmlNode child : ChildElements(Protocol)) {
    const std::string name = child.Name();
    if (name == "Type") {
      if (protocol != prModbusDown) continue;
      const std::string subType = child.Attribute("subType");
      // "RTU" is stored as 1, "TCP" as 2 and every other text as 0.
      const uint8_t transport = subType == "RTU" ? 1 : (subType == "TCP" ? 2 : 0);
      if (Dev != nullptr) Change([Dev, transport] { Dev->SubVersion.Transport = transport; });
    } else if (name == "Address") {
      // The element has three shapes: a phone number for SMS, a free text for EN 62056, and for
      // the other protocols child elements with the address and the field lengths.
      if (protocol == prSms) {
        std::string phone = child.Text();
        if (Prt != nullptr) {
          Change([Prt, phone = std::move(phone)] { Prt->SmsData.PhoneNumber = phone; });
        }
      } else if (protocol == prEn62056Down) {
        std::string text = child.Text();
        if (Dev != nullptr) Change([Dev, text = std::move(text)] { Dev->SetLinkaddrText(text); });
      } else {
        for (TXmlNode part : ChildElements(child)) {
          const std::string partName = part.Name();
          if (partName == "LinkAddress") {
            // A text that is no number or does not fit 16 bits gives address 0, while the two
            // lengths below fall back to 1. None of them raises an error.
            const uint16_t address = NumberOr<uint16_t>(part.Text(), 0);
            if (portSide != nullptr)
              Change([portSide, address] { portSide->PortLinkAddress = address; });
          } else if (partName == "LinkAddressLength") {
            const uint8_t length = NumberOr<uint8_t>(part.Text(), 1);
            if (portSide != nullptr)
              Change([portSide, length] { portSide->PortLinkAddressLength = length; });
            // The lengths go to the device as well as to a port without one, whereas the link
            // address above is kept for the port side alone.
            if (Dev != nullptr) Change([Dev, length] { Dev->Linkaddrlen = length; });
          } else if (partName == "CauseOfTransmissionLength") {
            const uint8_t length = NumberOr<uint8_t>(part.Text(), 1);
            if (portSide != nullptr)
              Change([portSide, length] { portSide->SetCauseOfTransmissionLength(length); });
            if (Dev != nullptr)
              Change([Dev, length] { Dev->SetCauseOfTransmissionLength(length); });
          }
        }
      }
    } else if (name == "MCC") {
      std::string text = child.Text();
      if (Dev != nullptr) Change([Dev, text = std::move(text)] { Dev->SetASDUaddrText(text); });
    } else if (name == "SmsPerDay") {
      const int32_t count = NumberOr<int32_t>(child.Text(), 50);
      if (Prt != nullptr) Change([Prt, count] { Prt->SmsData.MaxSMSCount = count; });
    } else if (name == "AllowReboot" || name == "AllowCommands") {
      const uint8_t on = IsTrueNode(child) ? 1 : 0;
      // Both switches differ only in the field they set, so the field is chosen once and captured.
      uint8_t ProtoSMSData::*field =
          name == "AllowReboot" ? &ProtoSMSData::AllowReboot : &ProtoSMSData::AllowCommands;
      if (Prt != nullptr) Change([Prt, field, on] { Prt->SmsData.*field = on; });
    } else if (name == "EnableSSL") {
      const uint8_t ssl = IsTrueNode(child) ? 1 : 0;
      const uint8_t generate = child.Attribute("GenKeyAndCert") == "true" ? 1 : 0;
      if (Prt != nullptr) {
        Change([Prt, ssl, generate] {
          Prt->EnableSSL = ssl;
          Prt->GenKeyAndCert = generate;
        });
      }
    } else if (name == "TimeSync") {
      ReadPortTimeSync(portSide, Dev, child);
    } else {
      ReadWebSetting(Prt, child, name, change);
    }
  }
}

void TDravikXMLReader::ReadPortTimeSync(Port* Prt, Device* Dev, TXmlNode TimeSync) {
  const bool enabled = TimeSync.Attribute("isEnabled") == "true";
  if (Prt != nullptr) Change([Prt, enabled] { Prt->SetAllowTimeSync(enabled ? 1 : 0); });
  // With synchronisation off the child elements are not looked at, so the device keeps its
  // interval and forwarding.
  if (!enabled) return;
  for (TXmlNode child : ChildElements(TimeSync)) {
    const std::string name = child.Name();
    if (name == "Interval") {
      int32_t seconds = 0;
      if (child.Attribute("unit") == "second") {
        // A plain number of seconds must be valid in lenient reading too; a bad one raises an
        // error.
        seconds = IntegerOf(child);
      } else {
        // "00:01:30.000" gives 90000 milliseconds and so 90 seconds; a text that does not match
        // the format gives 0. In the default rounding mode halves go to the even second, so 2500
        // milliseconds become 2.
        const int64_t ms = TDravikXMLParser::ParseTimeText(child.Text(), "hh:nn:ss.zzz", 0);
        seconds = static_cast<int32_t>(std::nearbyint(static_cast<double>(ms) / 1000.0));
      }
      if (Dev != nullptr) Change([Dev, seconds] { Dev->SetTimeSyncInterval(seconds); });
    } else if (name == "Forwarding") {
      const bool on = IsTrueNode(child);
      // The model keeps the forwarding switch inverted.
      if (Dev != nullptr) Change([Dev, on] { Dev->SetTimeSyncForward(!on); });
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Objects

void TDravikXMLReader::ReadDeviceObjects(Device& Dev, TXmlNode Element) {
  TIndex index;
  IndexById(Element.FindChild("Objects"), IsObjectElement, index);
  // A device element without objects changes nothing, so the profiles are not cleared either.
  if (index.empty()) return;
  for (int i = 0; i < Dev.GetObjectCount(); ++i) {
    Objekt* object = Dev.GetObject(i);
    // The id is rebuilt from the object just as for writing, so the two sides meet by kind, device
    // and index and not by their order in the document.
    const auto found = index.find(TDravikXMLParser::IdName(FConfig, *object, ""));
    if (found == index.end()) continue;
    ReadLogFlags(*object, found->second);
    if (TXmlNode profile = found->second.FindChild("Profile"); !profile.IsNull()) {
      Change([object, text = profile.Text()] { object->SetProfile(text); });
    } else {
      // An element without a profile clears the object's profile, while an object without any
      // element keeps its own.
      Change([object] { object->SetProfile({}); });
    }
  }
}

void TDravikXMLReader::ReadGatewayObjects(TXmlNode Gateway) {
  const TXmlNode objects = Gateway.FindChild("Objects");
  TIndex formulas;
  TIndex others;
  // Formulas get an index of their own because only their filters are read here, whereas the other
  // objects only get their log flags.
  IndexById(
      objects, [](std::string_view Name) { return Name == "Formula"; }, formulas);
  IndexById(objects, IsObjectElement, others);
  if (!formulas.empty()) {
    for (int i = 0; i < FConfig.GetFrmObjCount(); ++i) {
      ObjektFrm* formula = FConfig.GetFormulaObject(i);
      if (formula == nullptr) continue;
      const auto found = formulas.find(TDravikXMLParser::IdName(FConfig, *formula, ""));
      if (found == formulas.end()) continue;
      if (TXmlNode filter = found->second.FindChild("Filter"); !filter.IsNull()) {
        ReadFilterChain(formula, filter);
      }
    }
  }
  if (others.empty()) return;
  for (int d = 0; d < FConfig.GetDevCount(); ++d) {
    Device& dev = *FConfig.Devices().GetItem(d);
    if (Objekt* status = dev.GetStatusObject()) {
      const auto found = others.find(TDravikXMLParser::IdName(FConfig, *status, ""));
      if (found != others.end()) {
        ReadLogFlags(*status, found->second);
        // Once the status object has been matched the device is finished, and its other objects
        // are not looked up.
        continue;
      }
    }
    // Objects of devices on ordinary ports are not sought here; ReadConfiguration reads them from
    // their own device element.
    if (!dev.IsOnVirtualPort()) continue;
    for (int i = 0; i < dev.GetObjectCount(); ++i) {
      Objekt* object = dev.GetObject(i);
      const auto found = others.find(TDravikXMLParser::IdName(FConfig, *object, ""));
      if (found != others.end()) ReadLogFlags(*object, found->second);
    }
  }
}

// Collects the values of the whole chain first and stores them in one change. Object may be null,
// in which case the numbers are only checked.
void TDravikXMLReader::ReadFilterChain(Objekt* Object, TXmlNode Filter) {
  // Later settings of the same value win, as they would one after the other.
  std::optional<double> rawMax, rawMin, scaleMax, scaleMin, db1, db2, critMin, critMax;
  auto element = [](TXmlNode Parent, std::string_view Name, std::optional<double>& Value) {
    // A missing element leaves the value unset, but one that is there must hold a number or the
    // read fails.
    if (TXmlNode child = Parent.FindChild(Name); !child.IsNull()) Value = FloatOf(child);
  };
  auto attribute = [](TXmlNode Element, std::string_view Name, std::optional<double>& Value) {
    if (!Element.IsNull()) Value = FloatOf(Element, Name);
  };
  // Each filter may hold the next one as a child, so the loop goes down level by level and ends at
  // the first without a nested "Filter".
  for (TXmlNode filter = Filter; !filter.IsNull() && filter.Name() == "Filter";
       filter = filter.FindChild("Filter")) {
    const std::string kind = filter.Attribute("class");
    if (kind == "Normalization") {
      element(filter, "Max", rawMax);
      element(filter, "Min", rawMin);
    } else if (kind == "Scale") {
      element(filter, "Max", scaleMax);
      element(filter, "Min", scaleMin);
    } else if (kind == "Deadband") {
      if (filter.FindChild("Type").Text() == "Absolute") {
        element(filter, "Threshold", db1);
        // An absolute deadband carries a single threshold and none of the parts below. The loop
        // still moves on to the nested filter.
        continue;
      }
      const TXmlNode scale = filter.FindChild("Scale");
      // A deadband's scale replaces that of an outer "Scale" filter: a maximum of 100 there and
      // 200 here stores 200.
      attribute(scale, "min", scaleMin);
      attribute(scale, "max", scaleMax);
      const TXmlNode threshold = filter.FindChild("Threshold");
      attribute(threshold, "db1", db1);
      attribute(threshold, "db2", db2);
      const TXmlNode critical = filter.FindChild("Critical");
      attribute(critical, "min", critMin);
      attribute(critical, "max", critMax);
    }
  }
  if (Object == nullptr) return;
  // Captures copies, since the locals are gone when the change runs. Values that were never set
  // leave the object's own untouched.
  Change([=] {
    if (rawMax) Object->SetRawMax(*rawMax);
    if (rawMin) Object->SetRawMin(*rawMin);
    if (scaleMax) Object->SetScaleMax(*scaleMax);
    if (scaleMin) Object->SetScaleMin(*scaleMin);
    if (db1) Object->SetDB1Fs(*db1);
    if (db2) Object->SetDB2Fs(*db2);
    if (critMin) Object->SetCritMinFsOnEvNr(*critMin);
    if (critMax) Object->SetCritMaxFsOffEvNr(*critMax);
  });
}

void TDravikXMLReader::ReadLogFlags(Objekt& Object, TXmlNode Element) {
  const uint8_t noCsvLog = IsTrueNode(Element.FindChild("NoCsvLog")) ? 1 : 0;
  const uint8_t noMainLog = IsTrueNode(Element.FindChild("NoMainLog")) ? 1 : 0;
  // The change runs after this call has returned, so it holds the object's address; the object has
  // to stay in place until Apply.
  Objekt* object = &Object;
  Change([object, noCsvLog, noMainLog] {
    object->SetNoCsvLog(noCsvLog);
    object->SetNoMainLog(noMainLog);
  });
}

void TDravikXMLReader::ImportObject(Objekt* Object, TXmlNode Element) {
  // Unknown names keep the type: only the five kinds have a name.
  const std::string type = Element.Attribute("type");
  int64_t kind = -1;
  for (size_t i = 0; i < ObjectKindNames.size(); ++i) {
    // Nameless entries of the table are skipped, as an empty type would otherwise match one of
    // them. With -1 left in kind, the type is not set.
    if (!ObjectKindNames[i].empty() && ObjectKindNames[i] == type) kind = static_cast<int64_t>(i);
  }
  // The writer leaves oldId out for an object without running number.
  std::optional<int32_t> runningNumber;
  // Lenient reading stores -1 for a missing or unreadable number. Strict reading keeps the
  // object's number when the attribute is missing and raises an error when it is malformed.
  if (FLenient) {
    runningNumber = TryStrToInt(Element.Attribute("oldId")).value_or(-1);
  } else if (Element.HasAttribute("oldId")) {
    runningNumber = IntegerOf(Element, "oldId");
  }
  std::string comment = Element.Attribute("comment");
  if (Object != nullptr) {
    Change([Object, kind, runningNumber, comment = std::move(comment)] {
      if (kind >= 0) Object->SetType(kind);
      if (runningNumber) Object->SetRunningNumber(*runningNumber);
      Object->SetComment(comment);
    });
  }
  // Queued after the change above, so the type is already set when the filter values reach the
  // object.
  ReadFilterChain(Object, Element.FindChild("Filter"));
}

// ---------------------------------------------------------------------------------------------
// History

void TDravikXMLReader::ReadHistory(TXmlNode Gateway) {
  const TXmlNode history = Gateway.FindChild("Qor").FindChild("History");
  std::vector<TFileSaveHistoryDataElem> entries;
  for (TXmlNode save : ChildElements(history, "Save")) {
    // Tested separately so that the message speaks of a missing id and not of a text that is no
    // number.
    if (!FLenient && !save.HasAttribute("id")) Fail(save, "id", "the save has no id");
    TFileSaveHistoryDataElem& entry = entries.emplace_back();
    // Lenient reading keeps a save with a bad id and gives it -1.
    entry.Id = FLenient ? TryStrToInt(save.Attribute("id")).value_or(-1) : IntegerOf(save, "id");
    entry.Time = save.Attribute("dt");
    entry.Target = save.Attribute("for");
    entry.FileKind = save.Attribute("in");
    entry.ProgramVersion = save.Attribute("qor");
    entry.Firmware = save.Attribute("fw");
    entry.OrderCode = save.Attribute("code");
    entry.Medium = save.Attribute("med");
    entry.UserName = save.Attribute("user");
    entry.ComputerName = save.Attribute("pcName");
  }
  if (entries.empty()) return;
  Change([this, entries = std::move(entries)] {
    for (const TFileSaveHistoryDataElem& entry : entries) {
      // The history takes over each entry through a unique_ptr. That is made only now because a
      // std::function must be copyable and could not hold one.
      FConfig.SaveHistory().AddEntry(std::make_unique<TFileSaveHistoryDataElem>(entry));
    }
  });
}

// Queues the header's entry without asking whether the history is empty, unlike ReadConfiguration.
// Nothing is queued when the document has no header.
void TDravikXMLReader::ReadHeaderEntry(TXmlNode Gateway) {
  TFileSaveHistoryDataElem entry;
  if (!HeaderEntry(Gateway, entry)) return;
  Change([this, entry] {
    FConfig.SaveHistory().AddEntry(std::make_unique<TFileSaveHistoryDataElem>(entry));
  });
}

}  // namespace qor
