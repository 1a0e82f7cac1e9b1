#pragma once

// Writing the XML configuration document: one writer per build, holding what a build needs
// (the configuration, the gateway element, the channel tables, the alias interfaces) apart from
// the back end's document and from what reading needs. Every back end builds the same document
// through it; the DOM behind the nodes is the back end's.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/save_history.h"
#include "xml/xml_dom.h"

namespace qor {

class Device;
class Objekt;
class ObjektFrm;
class Port;
class TFormulaType;
class TKXSetupData;

class TDravikXMLWriter {
 public:
  // Gateway: the "Device" element with id "Gateway" under the root.
  TDravikXMLWriter(TKXSetupData& Config, TXmlNode Gateway);

  // The header "Qor" with the save history; Now is one clock reading for "Date" and "Time".
  void WriteHeader(const TSaveOrigin& Origin, const std::tm& Now);
  void WriteHistory(TXmlNode Header);
  // The body by product type.
  void WriteBody();
  void WriteGeneralBody();
  void WriteKXPBody();
  void WriteQJNBody();

  // Elements every writer uses.
  static TXmlNode AddElement(TXmlNode Parent, std::string_view Name, std::string_view Text);
  static TXmlNode AddElement(TXmlNode Parent, std::string_view Name, int64_t Number);
  static void WriteUnitValue(TXmlNode Parent, std::string_view Name, int64_t Number,
                             std::string_view Unit);
  static void WriteParameter(TXmlNode Parent, std::string_view Name, std::string_view Value);
  static void AddBoolElement(TXmlNode Parent, std::string_view Name, bool Flag);
  static void AddFlagElement(TXmlNode Parent, std::string_view Name, bool Flag);
  static std::string_view BoolText(bool Flag) { return Flag ? "true" : "false"; }
  // The "Objects" child, made at the end when missing.
  static TXmlNode ObjectsOf(TXmlNode Element) { return Element.GetChild("Objects"); }

  // Channels, ports and network interfaces.
  void WritePort(TXmlNode Node, const Port& Prt);
  std::string GetInterfaceAlias(const Port& Prt);
  void WriteInterfaces(TXmlNode Gateway);

  // Protocol partners and their protocol settings.
  void WriteMasterDevice(TXmlNode Node, Device& Dev, int Number);
  void WriteSlaveDevice(TXmlNode Node, const Port& Prt, int Number, int Channel);
  void WriteTimeSync(const Device& Dev, TXmlNode Node);
  void WriteKXPIODevice(TXmlNode Node);
  void WriteQJNModuleDevice(TXmlNode Node);

  // Data objects and filter chains.
  void WriteDeviceObjects(TXmlNode Node, Device& Dev);
  void WriteInputObject(TXmlNode Node, Objekt& Object);
  void WriteOutputObject(TXmlNode Node, Objekt& Object);
  void WriteStatusObjects(TXmlNode Gateway);
  void WritePortObjects(TXmlNode Node, const Port& Prt);
  void WritePortInputObject(TXmlNode Objects, Objekt& Object, const Port& Prt);
  void WritePortOutputObject(TXmlNode Objects, Objekt& Object, const Port& Prt);
  void WriteQJObject(TXmlNode Node, Objekt& Object, bool WithModuleOutputs);
  void WriteKXPIOStatusObject(TXmlNode Gateway);
  void WriteQJNStatusObject(TXmlNode Gateway);
  void WriteMxValue(std::string_view Id, TXmlNode Element, bool WithBitmask);
  void WriteObjectAttributes(TXmlNode Element, const Objekt& Object, int Number);
  // Not const: a SPA-Bus category outside the list is repaired to "I" as it is read.
  void WriteObjectAddress(TXmlNode Element, Objekt& Object, Device& Dev);

  // Formula objects: their input buffers, chain, output branch and expression tree.
  void WriteFormulas(TXmlNode Gateway);
  void WriteFormula(TXmlNode Gateway, ObjektFrm& Formula);
  // Counter numbers the intermediate buffers of one formula's tree, from 0.
  void WriteExpression(const ObjektFrm& Formula, TXmlNode Dest, std::string_view ParentBuffer,
                       int& Counter, const TFormulaType& Node);

  // The object holding an upward address (none for 0, negatives and beyond 32 bits), and
  // whether an object's device is on the virtual port.
  static Objekt* FindByAddressUp(const TKXSetupData& Config, int64_t Address);
  static bool IsOnVirtualPort(const Objekt& Object);

  // Filters. Chain is the chain's current element: each appends its filter there and makes it
  // the current element, so that the next filter nests inside it.
  TXmlNode AddFilter(TXmlNode& Chain, std::string_view Class);
  bool AddNormalizationFilter(const Objekt& Object, TXmlNode& Chain);
  bool AddScaleFilter(const Objekt& Object, TXmlNode& Chain);
  bool AddDeadbandFilter(const Objekt& Object, TXmlNode& Chain, std::string_view TypeName);
  void AddBufferTargets(const Objekt& Object, TXmlNode& Chain);
  void AddBufferFilter(std::string_view BufferId, TXmlNode& Chain);
  void AddDenyAsserts(TXmlNode& Chain, int32_t Address);

  // The OXml back end's way: a device's "Objects" is fetched before each candidate object
  // (one with an upward address, or the status object) is handed on, so that a device whose
  // candidates are all later members of a group keeps an empty one.
  void SetObjectsBeforeCandidates(bool On) { FObjectsBeforeCandidates = On; }

  // While a streamer is set, each data object, formula and status object is written through it
  // once it is complete, and goes from the document.
  void SetStreamer(TXmlStreamer* Streamer) { FStreamer = Streamer; }

  TKXSetupData& Config() { return FConfig; }
  TXmlNode Gateway() const { return FGateway; }

 private:
  // Step 4 of the general body: the ports of each channel and the devices of each channel, the
  // last entry holding the devices on the virtual port.
  void GroupChannels();
  void WriteChannels();

  TKXSetupData& FConfig;
  TXmlNode FGateway;
  // Addresses that got an alias interface "eth0:n" in this build, n = position + 1.
  std::vector<std::string> FInterfaceAliases;
  std::vector<std::vector<const Port*>> FChannelPorts;
  std::vector<std::vector<Device*>> FChannelDevices;
  // The id the next filter gets: the first filter of a chain on the virtual port.
  std::string FPendingFilterId;
  bool FObjectsBeforeCandidates = false;

  // Made at the first object of a build, so that no object scans all ports or formula objects.
  void PrepareObjectCaches();
  TXmlNode ObjectsElement(TXmlNode Element);
  // The children of the "Objects" element of Element are complete.
  void ObjectsWritten(TXmlNode Element);
  TXmlStreamer* FStreamer = nullptr;
  bool FObjectCachesReady = false;
  // Ports that every object sends to unless it forbids them, ascending.
  std::vector<int> FBufferPorts;
  // Formula objects with an upward address by each address their formula refers to, and formula
  // objects by their deny-DO address; each in address order, then list order.
  std::vector<std::pair<int32_t, ObjektFrm*>> FFormulaReferences;
  std::vector<std::pair<int32_t, ObjektFrm*>> FDenyFormulas;
  // The last element whose "Objects" child was asked for, and that child.
  TXmlNode FObjectsParent;
  TXmlNode FObjectsElement;
  // Reused per object.
  std::vector<Objekt*> FGroup;
  std::vector<Objekt*> FPortObjects;
  std::string FIdScratch;
};

}  // namespace qor
