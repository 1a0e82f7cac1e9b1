#pragma once

// Reading the XML configuration document back. The document travels beside a CSV text (device
// image, snapshot) that has already filled the configuration; the reader adds what the CSV does
// not carry (web server and SMS settings, modem texts, report controls, log flags, profiles,
// formula filter values) and the save history. It finds the elements of the existing ports,
// devices and objects by their ids and names and creates none; only ImportDocument appends.
//
// A read is staged: the element readers convert every value they read and keep the change for
// later, so that a value that cannot be converted (EReadError, naming the element by its path,
// with its line) leaves the configuration as it was. Apply makes the kept changes in the order they
// were read, which gives the same result as changing the model at once. Staging, not a scratch copy
// of the configuration: a copy costs two full copies of every object and loses what the copy
// does not carry.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/xml_dom.h"

namespace qor {

class Device;
class Objekt;
class Port;
class TKXSetupData;
class TProductConfSettings;

class TDravikXMLReader {
 public:
  // Product: the file format's own product settings, which take the header's product code.
  TDravikXMLReader(TKXSetupData& Config, TProductConfSettings& Product);
  TDravikXMLReader(const TDravikXMLReader&) = delete;
  TDravikXMLReader& operator=(const TDravikXMLReader&) = delete;
  ~TDravikXMLReader();

  // Gateway: the document's gateway element ("Device" under the root); nothing happens without
  // one. Both read everything first and change the configuration only when that succeeded.
  void ReadConfiguration(TXmlNode Gateway);
  // Appends every port of the channels and every master device with its objects.
  void ImportDocument(TXmlNode Gateway);

  // Hands the header's "SetupDevice" to Product and answers its product type; 8 (none) when the
  // header or the element is missing.
  static uint8_t ReadProduct(TXmlNode Gateway, TProductConfSettings& Product);

  // Element readers. Each converts what it reads and keeps the changes until Apply. A port or
  // device that is none stands for a missing one: what would go to it is checked and dropped.
  void ReadPort(Port* Prt, TXmlNode Element);
  void ReadProtocolHead(Device* Dev, TXmlNode Protocol);
  void ReadProtocol(Port* Prt, Device* Dev, TXmlNode Protocol);
  // Element: the "Device" element whose "Objects" hold the device's objects.
  void ReadDeviceObjects(Device& Dev, TXmlNode Element);
  void ReadGatewayObjects(TXmlNode Gateway);
  void ReadFilterChain(Objekt* Object, TXmlNode Filter);
  void ReadLogFlags(Objekt& Object, TXmlNode Element);
  void ReadHistory(TXmlNode Gateway);
  void ReadHeaderEntry(TXmlNode Gateway);
  void ImportObject(Objekt* Object, TXmlNode Element);

  // The OXml back end's reading: the booleans of a report control are true exactly for "true",
  // a report control's integrity period, a modem port's check period and the ids of saves and
  // imported objects that are no whole numbers take their defaults instead of failing, and a
  // device without a report control keeps the ones it has.
  void SetLenient(bool On) { FLenient = On; }

  // Makes the kept changes in the order they were read, then forgets them.
  void Apply();
  void Discard() { FChanges.clear(); }

  // The element's text (empty without one) with every line break made CR LF; Default when it
  // cannot be read. CDATA sections come without their markers, so a "]]>" or "<![CDATA[" in the
  // text belongs to the value and stays.
  static std::string ReadNodeText(TXmlNode Element, std::string_view Default);
  // The element's text is exactly "true".
  static bool IsTrueNode(TXmlNode Element);

 private:
  using TIndex = std::unordered_map<std::string, TXmlNode>;

  template <typename F>
  void Change(F&& Action) {
    FChanges.emplace_back(std::forward<F>(Action));
  }
  void BuildIndexes(TXmlNode Gateway);
  void ResetCounters();
  // The counter of port index C; none outside the table.
  int* Counter(int C);
  // The port of a device's port index: a port of the list or the virtual port, else none.
  Port* PortAt(int Index);
  void ReadPortTimeSync(Port* Prt, Device* Dev, TXmlNode TimeSync);
  void ImportChannels(TXmlNode Gateway, bool Append);

  TKXSetupData& FConfig;
  TProductConfSettings& FProduct;
  std::vector<std::function<void()>> FChanges;
  // One read: the counter table, the channels and the two indexes.
  std::vector<int> FCounters;
  std::vector<TXmlNode> FChannels;
  TIndex FPortIndex;
  TIndex FProtocolIndex;
  bool FLenient = false;
};

}  // namespace qor
