#include "formats/xml_writer.h"

// The XML document's protocol partners and their protocol settings. (Being written.)

namespace qor {

void TDravikXMLWriter::WriteMasterDevice(TXmlNode, Device&, int) {}
void TDravikXMLWriter::WriteSlaveDevice(TXmlNode, const Port&, int, int) {}
void TDravikXMLWriter::WriteTimeSync(const Device&, TXmlNode) {}
void TDravikXMLWriter::WriteKXPIODevice(TXmlNode) {}
void TDravikXMLWriter::WriteQJNModuleDevice(TXmlNode) {}

}  // namespace qor
