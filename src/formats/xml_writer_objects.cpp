/*
 * Writes data objects in two halves that meet through ids. On the device side an input's chain
 * stores the value and pushes it into the buffers of formulas and slave-side ports, while an
 * output offers a buffer for commands; on the port side an object reads its port buffer, and an
 * output sends commands back to the device-side buffer. Both halves must build the same id text,
 * or a filter points at nothing. The filter helpers move a chain cursor passed by reference, and
 * the ones for buffer targets and deny asserts share sorted tables built on first use. Finished
 * objects are offered to the streamer through ObjectsWritten.
 */
#include "formats/xml_writer.h"

// The XML document's data objects: the object elements of protocol partners, of the devices on
// the virtual port and of the slave-side ports, the status objects, the filter objects of the
// built-in I/O modules, and the filter chains that carry each value from buffer to buffer.

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "formats/xml_parser.h"
#include "foundation/constants.h"
#include "foundation/quit_signals.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// Every object of a configuration sits in a device's list.
Device* DeviceOf(const Objekt& Object) {
  // The downcast is unchecked, so it relies on the holder being a Device; a null holder stays null
  // and the callers here test for it.
  return static_cast<Device*>(Object.GetDevice());
}

int DeviceNumber(const Objekt& Object) {
  const Device* dev = DeviceOf(Object);
  // An object without a device counts as device 0, which is also the number WriteQJObject requires
  // for an input tied to a module output.
  return dev != nullptr ? dev->Index : 0;
}

bool IsOutput(const Objekt& Object) {
  return Object.GetType() == Objekt::kTypeDO || Object.GetType() == Objekt::kTypeAO;
}

// Filter objects of the I/O modules and formula objects always carry their flags.
bool IsFlagless(const Objekt& Object) {
  return Object.GetNoFlags() == 1 && dynamic_cast<const ObjektQJ*>(&Object) == nullptr &&
         dynamic_cast<const ObjektFrm*>(&Object) == nullptr;
}

// The object with the device's signal-blocking address, or none.
Objekt* SignalBlocker(const TKXSetupData& Config, const Objekt& Object) {
  const Device* dev = DeviceOf(Object);
  // An address of 0 switches blocking off. An address that matches no object also gives null, and
  // the callers then write no assert for it.
  if (dev == nullptr || dev->SignalBlocking == 0) return nullptr;
  return TDravikXMLWriter::FindByAddressUp(Config, dev->SignalBlocking);
}

void SetNumberAttribute(TXmlNode Element, std::string_view Name, int64_t Number) {
  Element.SetAttribute(Name, fmt::format_int(Number).c_str());
}

void AddTarget(TXmlNode Filter, std::string_view Ref) {
  Filter.AppendChild("Target").SetAttribute("ref", Ref);
}

void WriteLogFlags(TXmlNode Element, const Objekt& Object, bool Flagless) {
  TDravikXMLWriter::AddFlagElement(Element, "NoFlags", Flagless);
  TDravikXMLWriter::AddFlagElement(Element, "NoCsvLog", Object.GetNoCsvLog() != 0);
  TDravikXMLWriter::AddFlagElement(Element, "NoMainLog", Object.GetNoMainLog() != 0);
}

void WriteDebounceAndChatter(TXmlNode Element, const ObjektFilters& Object) {
  const FilterDIClass& filter = Object.DIFilter();
  TXmlNode debounce = Element.AppendChild("Debounce");
  SetNumberAttribute(debounce, "tolerant", filter.GetTolerantPh());
  SetNumberAttribute(debounce, "intolerant", filter.GetIntolerantPh());
  TXmlNode chatter = Element.AppendChild("Chatter");
  SetNumberAttribute(chatter, "times", filter.GetChangeCnt());
  SetNumberAttribute(chatter, "baseTime", filter.GetBasePer());
  SetNumberAttribute(chatter, "lockOutMult", filter.GetLockoutMult());
}

// An index past the end of the table gives empty text instead of a read out of bounds, so an
// unknown range subtype leads to a "Range" element without a name in it.
template <size_t N>
std::string_view Entry(const std::array<std::string_view, N>& Names, size_t Index) {
  return Index < N ? Names[Index] : std::string_view();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Look-ups

// An upward address is a signed 32-bit number: a larger down address names no object.
Objekt* TDravikXMLWriter::FindByAddressUp(const TKXSetupData& Config, int64_t Address) {
  // The range test must come before the cast: a down address of 3000000000 would otherwise turn
  // into -1294967296 and be looked up as that number.
  if (Address <= 0 || Address > std::numeric_limits<int32_t>::max()) return nullptr;
  Objekt* found = nullptr;
  Config.FindObjectByAddressUp(static_cast<int32_t>(Address), found);
  return found;
}

bool TDravikXMLWriter::IsOnVirtualPort(const Objekt& Object) {
  Device* dev = DeviceOf(Object);
  return dev != nullptr && dev->IsOnVirtualPort();
}

// ---------------------------------------------------------------------------------------------
// Per-build look-ups

void TDravikXMLWriter::PrepareObjectCaches() {
  // The tables are built once and not refreshed, so ports, formula addresses and formula texts
  // must not change after the first buffer target or deny assert has been written.
  if (FObjectCachesReady) return;
  FObjectCachesReady = true;
  const Port* gps = FConfig.GetGPSPort();
  FBufferPorts.clear();
  for (int i = 0; i < FConfig.GetPrtCount(); ++i) {
    const Port* prt = FConfig.Ports().GetItem(i);
    const int protocol = prt->GetProtocol();
    if (IsDownwardProtocol(protocol) || protocol == prIec60870UpSetup || protocol == prNone) {
      continue;
    }
    // A TransparentLink of 0 already counts as a link; only a negative value keeps the port in the
    // list.
    if (prt->TransparentLink >= 0 || prt == gps) continue;
    FBufferPorts.push_back(i);
  }
  FFormulaReferences.clear();
  FDenyFormulas.clear();
  TSortedIntegers references;
  for (int i = 0; i < FConfig.GetFrmObjCount(); ++i) {
    ObjektFrm* formula = FConfig.GetFormulaObject(i);
    if (formula == nullptr) continue;
    // The deny entry is made before the test on the upward address, because a formula may exist
    // just to block an output. Below that test such formulas would be lost and their outputs would
    // get no assert.
    FDenyFormulas.emplace_back(formula->GetDenyDO(), formula);
    if (formula->GetAddressUp() == 0) continue;
    // The same numbers that ObjektFrm::ReferencesObject answers for.
    references.Clear();
    formula->CollectReferenceNumbers(references);
    for (int32_t number : references) FFormulaReferences.emplace_back(number, formula);
  }
  auto byAddress = [](const auto& A, const auto& B) { return A.first < B.first; };
  // AddBufferTargets and AddDenyAsserts search these tables by bisection, which needs them sorted
  // by address. The stable sort keeps formulas with equal addresses in list order: (7,A), (3,A),
  // (7,B) becomes (3,A), (7,A), (7,B), so the targets come out in the same order on each build.
  std::stable_sort(FFormulaReferences.begin(), FFormulaReferences.end(), byAddress);
  std::stable_sort(FDenyFormulas.begin(), FDenyFormulas.end(), byAddress);
}

TXmlNode TDravikXMLWriter::ObjectsElement(TXmlNode Element) {
  // Remembers one parent at a time, so a run of objects under the same element searches for
  // "Objects" once. Asking also creates the child when it is missing, so callers should ask only
  // when they have something to put there, unless an empty element is wanted.
  if (FObjectsElement.IsNull() || !(Element == FObjectsParent)) {
    FObjectsParent = Element;
    FObjectsElement = ObjectsOf(Element);
  }
  return FObjectsElement;
}

void TDravikXMLWriter::ObjectsWritten(TXmlNode Element) {
  // Does nothing without a streamer, or when the remembered child belongs to another parent. The
  // second case arises when nothing has been written under Element yet, for example when its first
  // objects were all skipped.
  if (FStreamer == nullptr || FObjectsElement.IsNull() || !(Element == FObjectsParent)) return;
  // The elements the stream closed are gone, and a new element may take the place of one.
  if (FStreamer->Flush(FObjectsElement)) {
    FObjectsParent = Element;
    FObjectsElement = ObjectsOf(Element);
  }
}

// ---------------------------------------------------------------------------------------------
// Element writers

void TDravikXMLWriter::WriteMxValue(std::string_view Id, TXmlNode Element, bool WithBitmask) {
  // Starts the value at 0. With the bitmask it is also marked Invalid and NotTopical, so the
  // initial 0 can be told from a value that has been received.
  TXmlNode value = Element.AppendChild("MxValue");
  value.SetAttribute("id", Id);
  AddElement(value, "Value", "0");
  if (!WithBitmask) return;
  TXmlNode bitmask = value.AppendChild("Bitmask");
  AddElement(bitmask, "Bit", "Invalid");
  AddElement(bitmask, "Bit", "NotTopical");
}

void TDravikXMLWriter::WriteObjectAttributes(TXmlNode Element, const Objekt& Object, int Number) {
  Element.SetAttribute("type", TDravikXMLParser::KindName(Object));
  // An object appears once under its device and again under each port that sends it, so the port
  // copies need the port number in their id. A negative Number selects the plain device-side form.
  Element.SetAttribute("id", Number < 0
                                 ? TDravikXMLParser::IdName(FConfig, Object, "")
                                 : TDravikXMLParser::IdNumbered(FConfig, Object, Number, ""));
  // A running number of 0 is valid and is written; only a negative one leaves "oldId" out.
  if (Object.GetRunningNumber() >= 0)
    SetNumberAttribute(Element, "oldId", Object.GetRunningNumber());
  Element.SetAttribute("comment", Object.GetComment());
}

void TDravikXMLWriter::WriteObjectAddress(TXmlNode Element, Objekt& Object, Device& Dev) {
  // The order of the tests decides which form wins: a temperature sensor on a SPA-Bus device gets
  // the SPA-Bus form, and its text reference is used only when none of the protocol cases applies.
  const int protocol = Dev.GetProtocol();
  if (protocol == prIec61850Down) {
    AddElement(Element, "Address", Object.Get61850Ref());
  } else if (protocol == prSpaBusDown) {
    TXmlNode address = AddElement(Element, "Address", Object.GetObjAddrDown());
    SetNumberAttribute(address, "index", Object.GetIndexField());
    // These two fields have a double use: here their raw content is the on and off event number,
    // while AddDeadbandFilter reads the same fields as critical limits.
    SetNumberAttribute(address, "onEvent", Object.GetCritMinFsOnEvNrRaw());
    SetNumberAttribute(address, "offEvent", Object.GetCritMaxFsOffEvNrRaw());
    SetNumberAttribute(address, "channelNumber", Object.GetChNr());
    address.SetAttribute("dataType", Object.GetSpaCategory());
  } else if (protocol == prIec60870Down && Dev.GetProtocolSubVersion() == 2) {
    TXmlNode address = Element.AppendChild("Address");
    SetNumberAttribute(address, "fnCode", Object.GetFnCode());
    SetNumberAttribute(address, "infoNr", Object.GetInfonr());
  } else if (Object.IsTemperatureSensor()) {
    AddElement(Element, "Address", Object.Get61850Ref());
  } else {
    AddElement(Element, "Address", Object.GetObjAddrDown());
  }
}

// ---------------------------------------------------------------------------------------------
// Objects of devices

void TDravikXMLWriter::WriteDeviceObjects(TXmlNode Node, Device& Dev) {
  if (!Dev.GetInUse()) return;
  Dev.RebuildObjectIndex();
  const bool onVirtualPort = Dev.IsOnVirtualPort();
  for (int i = 1; i < Dev.GetObjectCount(); ++i) {
    // A large configuration takes long to build: a quit request ends it here.
    ThrowIfQuitRequested();
    Objekt& object = *Dev.GetObject(i);
    // Repeats the early exits of WriteInputObject and WriteOutputObject, except the one for later
    // members of a group. The tests must be kept in step, or "Objects" elements would appear for
    // objects that are not candidates, or be missing for ones that are.
    const bool handedOn = !(IsOutput(object) && onVirtualPort) &&
                          (object.GetAddressUp() != 0 || object.IsDeviceStatusObject());
    if (FObjectsBeforeCandidates && handedOn) ObjectsElement(Node);
    WriteInputObject(Node, object);
    ObjectsWritten(Node);
  }
}

void TDravikXMLWriter::WriteInputObject(TXmlNode Node, Objekt& Object) {
  Device* dev = DeviceOf(Object);
  if (dev == nullptr) return;
  const bool onVirtualPort = dev->IsOnVirtualPort();
  if (IsOutput(Object)) {
    if (!onVirtualPort) WriteOutputObject(Node, Object);
    return;
  }
  const bool status = Object.IsDeviceStatusObject();
  if (Object.GetAddressUp() == 0 && !status) return;

  // The objects with the same sort key are one element; it is written at the first of them.
  std::vector<Objekt*>& group = FGroup;
  group.clear();
  if (!status) dev->FindMatchingObjects(Object, group);
  // A status object is never looked up, and an object may be absent from its own match list;
  // either then forms a group of one, so the code below can rely on a group that is not empty.
  if (std::find(group.begin(), group.end(), &Object) == group.end()) {
    group.assign(1, &Object);
  } else {
    // Sorting by Index makes the choice independent of the order of the look-up. With members 4, 7
    // and 9 the element is written when 4 arrives, and the calls for 7 and 9 return without
    // output.
    std::sort(group.begin(), group.end(),
              [](const Objekt* A, const Objekt* B) { return A->Index < B->Index; });
    if (group.front() != &Object) return;
  }
  // The first member supplies the element's id, address and flags, while the last supplies the
  // module subtype, the filter id and the down address for the response test.
  Objekt& last = *group.back();
  const int type = Object.GetType();
  const bool flagless = IsFlagless(Object);
  const bool invertedStatus = status && Object.GetInvert() == 1;

  TXmlNode element =
      ObjectsElement(Node).AppendChild(Object.IsTemperatureSensor() ? "Temperature" : "Object");
  WriteObjectAttributes(element, Object, -1);
  WriteObjectAddress(element, Object, *dev);
  WriteLogFlags(element, Object, flagless);
  if (type == Objekt::kTypeCN && dev->GetProtocol() == prEventGenerator &&
      !Trim(Object.GetProfile()).empty()) {
    AddElement(element, "Profile", Object.GetProfile());
  }
  // An inverted status object keeps two values: its normal value id holds the status as received,
  // and the "_ivalue" id holds the one after the inversion. Both must be declared here because the
  // chain below updates both.
  const std::string invertedId =
      invertedStatus ? TDravikXMLParser::IdName(FConfig, Object, "_ivalue") : std::string();
  if (invertedStatus) WriteMxValue(invertedId, element, !flagless);
  for (const Objekt* member : group) {
    WriteMxValue(TDravikXMLParser::ValueId(FConfig, *member), element, !flagless);
  }
  if (const auto* qj = dynamic_cast<const ObjektQJ*>(&last)) {
    AddElement(element, "SubType", qj->GetSubTypeUpName());
    if (qj->GetType() == Objekt::kTypeDI) WriteDebounceAndChatter(element, *qj);
  }

  TXmlNode chain = element;
  // The next AddFilter call takes this id, whichever filter that turns out to be, so it must be
  // set before the first one. Formula outputs and port outputs continue the chain by referring to
  // it.
  if (onVirtualPort && !status) FPendingFilterId = TDravikXMLParser::FilterId(FConfig, last);
  if (onVirtualPort) {
    // The object is the response of a control on the same device.
    const Objekt* control = FindByAddressUp(FConfig, last.GetObjAddrDown());
    // The two objects must name each other: with upward address 100 and down address 200 here, the
    // control has upward address 200 and down address 100. The cast compares the down address with
    // the signed upward one without a sign error.
    if (control != nullptr && control->GetDevice() == last.GetDevice() &&
        static_cast<int64_t>(control->GetObjAddrDown()) == last.GetAddressUp()) {
      AddFilter(chain, "ControlResponse");
    }
  }
  TXmlNode proxy;
  // Several members need a common branching point. Each starts again at the proxy, so their chains
  // stand side by side; without that reset the second member's filters would nest inside the first
  // member's and work on its scaled value.
  if (group.size() > 1) proxy = AddFilter(chain, "Proxy");
  const Objekt* blocker = SignalBlocker(FConfig, Object);
  const std::string blockerId =
      blocker != nullptr ? TDravikXMLParser::ValueId(FConfig, *blocker) : std::string();
  for (Objekt* member : group) {
    if (!proxy.IsNull()) chain = proxy;
    if (blocker != nullptr) AddElement(AddFilter(chain, "Assert"), "Ref", blockerId);
    if (type == Objekt::kTypeAI) {
      AddNormalizationFilter(*member, chain);
      AddScaleFilter(*member, chain);
    }
    const std::string valueId = TDravikXMLParser::ValueId(FConfig, *member);
    // For an inverted status this stores the value before the inversion, so it has to stand ahead
    // of the "Inversion" filter; the later UpdateValue then goes to the "_ivalue" id.
    if (invertedStatus) AddTarget(AddFilter(chain, "UpdateValue"), valueId);
    if (type == Objekt::kTypeDI && member->GetInvert() == 1) AddFilter(chain, "Inversion");
    if (type == Objekt::kTypeDI && member->GetSubTypeDown() == 1) AddFilter(chain, "Fallback");
    // The stored value is already scaled and inverted, but comes before the change and deadband
    // filters. Those therefore limit what reaches the buffers and not what the value itself shows.
    AddTarget(AddFilter(chain, "UpdateValue"), invertedStatus ? invertedId : valueId);
    if (type == Objekt::kTypeDI || type == Objekt::kTypeAI || type == Objekt::kTypeCN) {
      AddFilter(chain, "Change");
    }
    if (type == Objekt::kTypeCN) AddDeadbandFilter(*member, chain, "Absolute");
    if (type == Objekt::kTypeAI) AddDeadbandFilter(*member, chain, "Legacy");
    AddBufferTargets(*member, chain);
  }
  // Drops an id that was not taken, so that it cannot end up on the first filter of the next
  // object.
  FPendingFilterId.clear();
}

void TDravikXMLWriter::WriteOutputObject(TXmlNode Node, Objekt& Object) {
  // Ports and formulas find an output by its upward address, so one without it could not be
  // reached and gets no element.
  if (Object.GetAddressUp() == 0) return;
  auto* qj = dynamic_cast<ObjektQJ*>(&Object);
  const int type = Object.GetType();
  TXmlNode element = ObjectsElement(Node).AppendChild("Object");
  WriteObjectAttributes(element, Object, -1);
  if (qj != nullptr) {
    AddElement(element, "Address", Object.GetObjAddrDown());
    if (type == Objekt::kTypeAO) {
      AddElement(element, "Range", Entry(AORangeNames, Object.GetSubTypeDown()));
    }
  } else if (Device* dev = DeviceOf(Object)) {
    WriteObjectAddress(element, Object, *dev);
  }
  // Commands arrive in this buffer: the chains of WritePortOutputObject and the output branch of a
  // formula end in the same BufferId, so the element that declares it must keep that id.
  const std::string bufferId = TDravikXMLParser::BufferId(FConfig, Object);
  TXmlNode buffer = element.AppendChild("Buffer");
  buffer.SetAttribute("id", bufferId);
  AddElement(buffer, "Depth", "5");
  WriteLogFlags(element, Object, IsFlagless(Object));
  WriteMxValue(TDravikXMLParser::ValueId(FConfig, Object), element, false);

  if (qj != nullptr && type == Objekt::kTypeDO) {
    const uint8_t subType = Object.GetSubTypeDown();
    // Bit 0 chooses between single and double, and values above 1 choose select before execute: 0
    // is Single and Direct, 1 Double and Direct, 2 Single and Select, 3 Double and Select.
    AddElement(element, "SubType", (subType & 1) != 0 ? "Double" : "Single")
        .SetAttribute("exec", subType > 1 ? "Select" : "Direct");
    const uint8_t product = FConfig.GetProductSettings().ProductType;
    // For these products the pulse count is fixed at 1, and this is stored in the configuration
    // object itself, so writing the document changes the model. It must come before the test
    // below, where the pulse length alone then decides whether "Pulse" is written.
    if (product == 5 || product == 6) qj->DOFilter().SetPulseCount(1);
    const FilterDOClass& pulse = qj->DOFilter();
    if (pulse.GetPulseLen() != 0 && pulse.GetPulseCount() != 0) {
      TXmlNode node = element.AppendChild("Pulse");
      node.SetAttribute("length", TDravikXMLParser::ClockText(pulse.GetPulseLen()));
      SetNumberAttribute(node, "count", pulse.GetPulseCount());
    }
  }

  TXmlNode chain = element;
  // A module's analog output is described by its "Range" element above, so only other analog
  // outputs get the normalization filter.
  if (type == Objekt::kTypeAO && qj == nullptr) AddNormalizationFilter(Object, chain);
  if (type == Objekt::kTypeDO && Object.GetInvert() == 1) AddFilter(chain, "Inversion");
  AddBufferFilter(bufferId, chain);
}

void TDravikXMLWriter::WriteStatusObjects(TXmlNode Gateway) {
  for (int d = 0; d < FConfig.GetDevCount(); ++d) {
    Device& dev = *FConfig.Devices().GetItem(d);
    if (!dev.GetInUse() || dev.IsOnVirtualPort()) continue;
    if (Objekt* status = dev.GetStatusObject()) WriteInputObject(Gateway, *status);
    ObjectsWritten(Gateway);
  }
  const TProductConfSettings& product = FConfig.GetProductSettings();
  if (product.ProductType == 3) WriteQJNStatusObject(Gateway);
  if (product.IoKind != kIoKindKXPIO) return;
  TKXPioData& io = FConfig.GetIoModule();
  // The current device takes precedence and the module's own device is the fallback. The status
  // object is written only if the chosen device has at least one object with an upward address.
  const Device* ioDevice =
      io.GetCurrentDevice() != nullptr ? io.GetCurrentDevice() : io.GetOwnDevice();
  if (ioDevice != nullptr && ioDevice->CountObjectsWithAddressUp() > 0) {
    WriteKXPIOStatusObject(Gateway);
  }
}

namespace {

// The fixed status input of a built-in module: its value is 2 until the module answers.
void WriteModuleStatusObject(TDravikXMLWriter& Writer, TXmlNode Objects, std::string_view Name) {
  // The ids are fixed text and not taken from a configured object: "KXPIO" gives DI_KXPIO for the
  // element and DI_KXPIO_value for its value. The chain consists of one filter that updates this
  // value.
  const std::string id = fmt::format("DI_{}", Name);
  const std::string valueId = id + "_value";
  TXmlNode element = Objects.AppendChild("Object");
  element.SetAttribute("type", "DI");
  element.SetAttribute("id", id);
  element.SetAttribute("comment", Name);
  TXmlNode value = element.AppendChild("MxValue");
  value.SetAttribute("id", valueId);
  TDravikXMLWriter::AddElement(value, "Value", "2");
  TXmlNode chain = element;
  AddTarget(Writer.AddFilter(chain, "UpdateValue"), valueId);
}

}  // namespace

void TDravikXMLWriter::WriteKXPIOStatusObject(TXmlNode Gateway) {
  WriteModuleStatusObject(*this, ObjectsElement(Gateway), "KXPIO");
}

void TDravikXMLWriter::WriteQJNStatusObject(TXmlNode Gateway) {
  WriteModuleStatusObject(*this, ObjectsElement(Gateway), "QJN");
}

// ---------------------------------------------------------------------------------------------
// Objects sent to slave-side ports

namespace {

// Steps shared by inputs and outputs: the element, its address, its buffer towards the port and
// the log flags. Returns the buffer id.
std::string WritePortObjectHead(TDravikXMLWriter& Writer, TXmlNode Element, const Objekt& Object,
                                const Port& Prt) {
  Writer.WriteObjectAttributes(Element, Object, Prt.Index);
  // Towards a port the object is known by its upward address, whereas the device-side element
  // carries the down address or the protocol's own form of it.
  TDravikXMLWriter::AddElement(Element, "Address", Object.GetAddressUp());
  // AddBufferTargets assembles this id by hand as kind, port, core and "_buf", for example DI_2_
  // followed by the core and _buf for port 2. If the format changes in one place only, the input's
  // chain fills a buffer that no port element declares.
  std::string bufferId = TDravikXMLParser::IdNumbered(Writer.Config(), Object, Prt.Index, "_buf");
  TXmlNode buffer = Element.AppendChild("Buffer");
  buffer.SetAttribute("id", bufferId);
  TDravikXMLWriter::AddElement(buffer, "Depth", TDravikXMLParser::BufferDepth(Object.GetType(), 5));
  WriteLogFlags(Element, Object, IsFlagless(Object));
  return bufferId;
}

}  // namespace

void TDravikXMLWriter::WritePortObjects(TXmlNode Node, const Port& Prt) {
  std::vector<Objekt*>& objects = FPortObjects;
  // Returns before the "Objects" element is asked for, so a port with nothing to send does not get
  // an empty one.
  if (!FConfig.CollectObjectsForPort(Prt, objects, 0)) return;
  TXmlNode list = ObjectsElement(Node);
  for (Objekt* object : objects) {
    ThrowIfQuitRequested();
    if (IsOutput(*object)) {
      WritePortOutputObject(list, *object, Prt);
    } else {
      WritePortInputObject(list, *object, Prt);
    }
    ObjectsWritten(Node);
  }
}

void TDravikXMLWriter::WritePortInputObject(TXmlNode Objects, Objekt& Object, const Port& Prt) {
  TXmlNode element = Objects.AppendChild("Object");
  WritePortObjectHead(*this, element, Object, Prt);
  // Refers to the value declared by the device-side element instead of declaring a second one; new
  // values reach the port through the buffer made in the head.
  element.AppendChild("MxValue").SetAttribute("ref", TDravikXMLParser::ValueId(FConfig, Object));
}

void TDravikXMLWriter::WritePortOutputObject(TXmlNode Objects, Objekt& Object, const Port& Prt) {
  TXmlNode element = Objects.AppendChild("Object");
  const std::string portBufferId = WritePortObjectHead(*this, element, Object, Prt);
  TXmlNode response = element.AppendChild("Response");
  // What the response delivers goes into the port's own buffer, the one the head has just
  // declared, and so travels back towards the port that sent the command.
  AddBufferFilter(portBufferId, response);

  const int32_t address = Object.GetAddressUp();
  // Module outputs and outputs of real devices have a device-side element with a value and a
  // buffer, so the command chain can end there. Outputs on the virtual port have neither and take
  // the path further down.
  if (dynamic_cast<const ObjektQJ*>(&Object) != nullptr || !IsOnVirtualPort(Object)) {
    const std::string valueId = TDravikXMLParser::ValueId(FConfig, Object);
    element.AppendChild("MxValue").SetAttribute("ref", valueId);
    TXmlNode chain = element;
    // One assert holds the reference to the device status and, if there is one, the signal
    // blocker. The deny asserts and the remaining filters nest inside it, so the object's buffer
    // sits behind all of these conditions.
    TXmlNode assert = AddFilter(chain, "Assert");
    AddElement(assert, "Ref", TDravikXMLParser::StatusValueId(FConfig, Object));
    if (const Objekt* blocker = SignalBlocker(FConfig, Object)) {
      AddElement(assert, "Ref", TDravikXMLParser::ValueId(FConfig, *blocker));
    }
    AddDenyAsserts(chain, address);
    const int type = Object.GetType();
    if ((type == Objekt::kTypeDI || type == Objekt::kTypeDO) && Object.GetInvert() == 1) {
      AddFilter(chain, "Inversion");
    }
    AddTarget(AddFilter(chain, "UpdateValue"), valueId);
    AddBufferFilter(TDravikXMLParser::BufferId(FConfig, Object), chain);
    return;
  }
  // An output of a virtual device continues the chain of the input that delivers its value.
  if (const Objekt* source = FindByAddressUp(FConfig, Object.GetObjAddrDown())) {
    // The source is an input, so the prefix changes from AO to AI or from DO to DI. A digital
    // output fed by object 12 of device 3 gives DI_3_12, with DI_3_12_value and DI_3_12_filter as
    // references; these must equal the ids given to the source's own value and chain head.
    const std::string core =
        fmt::format("{}_{}_{}", Object.GetType() == Objekt::kTypeAO ? "AI" : "DI",
                    DeviceNumber(*source), source->Index);
    element.AppendChild("MxValue").SetAttribute("ref", core + "_value");
    TXmlNode chain = element;
    AddFilter(chain, "Ref").SetAttribute("ref", core + "_filter");
  }
  TXmlNode chain = element;
  AddDenyAsserts(chain, address);
}

// ---------------------------------------------------------------------------------------------
// Filter objects of the built-in I/O modules

void TDravikXMLWriter::WriteQJObject(TXmlNode Node, Objekt& Object, bool WithModuleOutputs) {
  if (IsOutput(Object)) {
    WriteOutputObject(Node, Object);
    return;
  }
  const int type = Object.GetType();
  const auto* filters = dynamic_cast<const ObjektFilters*>(&Object);
  // The limit is the highest output number accepted: address 20 is tied to a module output when
  // the limit is 32, but not for product type 3 with its 16.
  const uint32_t limit = FConfig.GetProductSettings().ProductType == 3 ? 16 : 32;
  const uint32_t output = Object.GetObjAddrDown();
  // An input drives a module output directly when the caller allows it, the object belongs to
  // device 0 and its down address lies between 1 and the limit. Address 0 means no output.
  const bool moduleOutput =
      WithModuleOutputs && DeviceNumber(Object) == 0 && output >= 1 && output <= limit;
  if (Object.GetAddressUp() != 0) {
    TXmlNode element = ObjectsElement(Node).AppendChild("Object");
    WriteObjectAttributes(element, Object, -1);
    AddElement(element, "Address", output);
    const std::string valueId = TDravikXMLParser::ValueId(FConfig, Object);
    WriteMxValue(valueId, element, true);
    if (type == Objekt::kTypeAI) {
      AddElement(element, "Range", Entry(AIRangeNames, Object.GetSubTypeDown()));
      if (filters != nullptr) {
        const FilterAIClass& ai = filters->AIFilter();
        if (ai.GetZeroZone() != 0) AddElement(element, "ZeroZone", ai.GetZeroZone());
        if (ai.GetAvgPer() != 0) AddElement(element, "AvgeragePeriod", ai.GetAvgPer());
      }
    }
    if (type == Objekt::kTypeDI) {
      AddElement(element, "SubType", Object.GetSubTypeUpName());
      if (filters != nullptr) WriteDebounceAndChatter(element, *filters);
    }
    TXmlNode chain = element;
    if (type == Objekt::kTypeDI && Object.GetInvert() == 1) AddFilter(chain, "Inversion");
    AddTarget(AddFilter(chain, "UpdateValue"), valueId);
    if (type == Objekt::kTypeDI || type == Objekt::kTypeAI) AddFilter(chain, "Change");
    if (moduleOutput) {
      // The branch to the output runs through controller and assert into the DO buffer. Setting
      // the chain back to the proxy puts the normal buffer targets beside that branch, so they do
      // not depend on the assert.
      TXmlNode proxy = AddFilter(chain, "Proxy");
      AddFilter(chain, "OutputController");
      AddElement(AddFilter(chain, "Assert"), "Ref",
                 TDravikXMLParser::StatusValueId(FConfig, Object));
      AddBufferFilter(fmt::format("DO_{}_buf", TDravikXMLParser::IdBase(FConfig, Object)), chain);
      chain = proxy;
    }
    AddBufferTargets(Object, chain);
  }
  if (!moduleOutput || type != Objekt::kTypeDI) return;
  ObjektFrm* formula = nullptr;
  TDravikXMLParser::FindFormulaObject(FConfig, static_cast<int>(output), formula);
  // The extra DO element is needed only if something can feed its buffer: the input's own chain,
  // which exists with an upward address, or a formula that drives this output number.
  if (formula == nullptr && Object.GetAddressUp() == 0) return;
  const std::string id = fmt::format("DO_{}", TDravikXMLParser::IdBase(FConfig, Object));
  TXmlNode element = ObjectsElement(Node).AppendChild("Object");
  element.SetAttribute("type", "DO");
  // The same object yields two elements, so the output takes the DO prefix in front of the shared
  // base. Its "_buf" id must match the one the input's chain above fills.
  element.SetAttribute("id", id);
  if (Object.GetRunningNumber() >= 0)
    SetNumberAttribute(element, "oldId", Object.GetRunningNumber());
  element.SetAttribute("comment", Object.GetComment());
  AddElement(element, "Address", output);
  AddElement(element, "SubType", Object.GetSubTypeUpName());
  element.AppendChild("Buffer").SetAttribute("id", id + "_buf");
  if (formula != nullptr) AddBoolElement(element, "LedBlinking", formula->GetBlinkLED());
}

// ---------------------------------------------------------------------------------------------
// Filters

bool TDravikXMLWriter::AddNormalizationFilter(const Objekt& Object, TXmlNode& Chain) {
  // Equal raw limits span no range, so no filter is added; the caller's chain stays where it was
  // and the next filter takes this place.
  if (Object.GetRawMin() == Object.GetRawMax()) return false;
  TXmlNode filter = AddFilter(Chain, "Normalization");
  AddElement(filter, "To", Object.GetRawMin() == 0 ? "-1...1" : "0...1");
  AddElement(filter, "Max", TDravikXMLParser::XmlFloat(Object.GetRawMax()));
  AddElement(filter, "Min", TDravikXMLParser::XmlFloat(Object.GetRawMin()));
  return true;
}

bool TDravikXMLWriter::AddScaleFilter(const Objekt& Object, TXmlNode& Chain) {
  // Both limits at 0 mean no scaling. With 0 and 150 only "Max" is written, with -50 and 0 both
  // are, so a missing "Min" stands for 0.
  if (Object.GetScaleMin() == 0 && Object.GetScaleMax() == 0) return false;
  TXmlNode filter = AddFilter(Chain, "Scale");
  AddElement(filter, "Max", TDravikXMLParser::XmlFloat(Object.GetScaleMax()));
  if (Object.GetScaleMin() != 0) {
    AddElement(filter, "Min", TDravikXMLParser::XmlFloat(Object.GetScaleMin()));
  }
  return true;
}

bool TDravikXMLWriter::AddDeadbandFilter(const Objekt& Object, TXmlNode& Chain,
                                         std::string_view TypeName) {
  if (Object.GetDB1FsRaw() == 0 && Object.GetDB2FsRaw() == 0) return false;
  TXmlNode filter = AddFilter(Chain, "Deadband");
  AddElement(filter, "Type", TypeName);
  auto xmlFloat = [](double Value) {
    return TDravikXMLParser::XmlFloat(static_cast<float>(Value));
  };
  // The absolute form has a single threshold, taken from the first deadband value. The other form
  // carries both values and, where set, the scale limits and the critical limits.
  if (TypeName == "Absolute") {
    AddElement(filter, "Threshold", xmlFloat(Object.GetDB1Fs()));
    return true;
  }
  if (Object.GetScaleMin() != 0 || Object.GetScaleMax() != 0) {
    TXmlNode scale = filter.AppendChild("Scale");
    scale.SetAttribute("min", TDravikXMLParser::XmlFloat(Object.GetScaleMin()));
    scale.SetAttribute("max", TDravikXMLParser::XmlFloat(Object.GetScaleMax()));
  }
  TXmlNode threshold = filter.AppendChild("Threshold");
  threshold.SetAttribute("db1", xmlFloat(Object.GetDB1Fs()));
  threshold.SetAttribute("db2", xmlFloat(Object.GetDB2Fs()));
  // One critical limit that is not 0 is enough to write both, so the other may appear as 0.
  if (Object.GetCritMinFsOnEvNrRaw() != 0 || Object.GetCritMaxFsOffEvNrRaw() != 0) {
    TXmlNode critical = filter.AppendChild("Critical");
    critical.SetAttribute("min", xmlFloat(Object.GetCritMinFsOnEvNr()));
    critical.SetAttribute("max", xmlFloat(Object.GetCritMaxFsOffEvNr()));
  }
  return true;
}

void TDravikXMLWriter::AddBufferTargets(const Objekt& Object, TXmlNode& Chain) {
  PrepareObjectCaches();
  // The filter is added even if no formula or port takes the value, so the chain always ends in an
  // "AddToBuffer" element, possibly without targets.
  TXmlNode filter = AddFilter(Chain, "AddToBuffer");
  const int32_t address = Object.GetAddressUp();
  auto byAddress = [](const std::pair<int32_t, ObjektFrm*>& Entry, int32_t Address) {
    return Entry.first < Address;
  };
  // Starts at the first entry with this address and stops at the first different one. If two
  // formulas refer to address 7, the filter gets two targets, one pair buffer for each formula.
  for (auto it = std::lower_bound(FFormulaReferences.begin(), FFormulaReferences.end(), address,
                                  byAddress);
       it != FFormulaReferences.end() && it->first == address; ++it) {
    AddTarget(filter, TDravikXMLParser::PairBufferId(FConfig, *it->second, Object));
  }
  if (FBufferPorts.empty()) return;
  // "{kind}_{port}_{core}_buf", as IdNumbered writes it, built in one reused buffer.
  const std::string core = TDravikXMLParser::IdBase(FConfig, Object);
  const std::string_view kind = TDravikXMLParser::KindName(Object);
  for (const int port : FBufferPorts) {
    // The shared port list holds for all objects, so the ports forbidden to this one are left out
    // here and not when the list is built.
    if (Object.IsPortForbidden(port)) continue;
    FIdScratch.assign(kind);
    FIdScratch += '_';
    FIdScratch += fmt::format_int(port).c_str();
    FIdScratch += '_';
    FIdScratch += core;
    FIdScratch += "_buf";
    AddTarget(filter, FIdScratch);
  }
}

void TDravikXMLWriter::AddBufferFilter(std::string_view BufferId, TXmlNode& Chain) {
  AddTarget(AddFilter(Chain, "AddToBuffer"), BufferId);
}

void TDravikXMLWriter::AddDenyAsserts(TXmlNode& Chain, int32_t Address) {
  PrepareObjectCaches();
  auto byAddress = [](const std::pair<int32_t, ObjektFrm*>& Entry, int32_t Value) {
    return Entry.first < Value;
  };
  // Each formula that blocks this address adds an assert on its value, nested in the one before,
  // so two such formulas put two conditions in a row ahead of the filters that follow.
  // WriteFormula writes an element for a formula with a deny address alone, which gives these
  // references their target.
  for (auto it = std::lower_bound(FDenyFormulas.begin(), FDenyFormulas.end(), Address, byAddress);
       it != FDenyFormulas.end() && it->first == Address; ++it) {
    AddElement(AddFilter(Chain, "Assert"), "Ref", TDravikXMLParser::ValueId(FConfig, *it->second));
  }
}

}  // namespace qor
