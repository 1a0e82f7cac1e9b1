#include "formats/xml_writer.h"

// The XML document's data objects and filter chains. (Being written.)

namespace qor {

void TDravikXMLWriter::WriteDeviceObjects(TXmlNode, Device&) {}
void TDravikXMLWriter::WriteInputObject(TXmlNode, Objekt&) {}
void TDravikXMLWriter::WriteOutputObject(TXmlNode, Objekt&) {}
void TDravikXMLWriter::WriteStatusObjects(TXmlNode) {}
void TDravikXMLWriter::WritePortObjects(TXmlNode, const Port&) {}
void TDravikXMLWriter::WritePortInputObject(TXmlNode, Objekt&, const Port&) {}
void TDravikXMLWriter::WritePortOutputObject(TXmlNode, Objekt&, const Port&) {}
void TDravikXMLWriter::WriteQJObject(TXmlNode, Objekt&, bool) {}
void TDravikXMLWriter::WriteKXPIOStatusObject(TXmlNode) {}
void TDravikXMLWriter::WriteQJNStatusObject(TXmlNode) {}
void TDravikXMLWriter::WriteMxValue(std::string_view, TXmlNode, bool) {}
void TDravikXMLWriter::WriteObjectAttributes(TXmlNode, const Objekt&, int) {}
void TDravikXMLWriter::WriteObjectAddress(TXmlNode, const Objekt&, Device&) {}
bool TDravikXMLWriter::AddNormalizationFilter(const Objekt&, TXmlNode&) { return false; }
bool TDravikXMLWriter::AddScaleFilter(const Objekt&, TXmlNode&) { return false; }
bool TDravikXMLWriter::AddDeadbandFilter(const Objekt&, TXmlNode&, std::string_view) { return false; }
void TDravikXMLWriter::AddBufferTargets(const Objekt&, TXmlNode&) {}
void TDravikXMLWriter::AddBufferFilter(std::string_view, TXmlNode&) {}
void TDravikXMLWriter::AddDenyAsserts(TXmlNode&, int32_t) {}

}  // namespace qor
