/*
 * Compiles the schema file with libxml2, parses the project text and validates the resulting
 * document against it; a failed step returns false at once. Schema and validation messages reach
 * the caller's string through a callback. The entity loader is process-wide, so it is swapped only
 * during the call.
 */
#include "tc6_xsd.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <fstream>
#include <iterator>
#include <memory>

#include "shared_data.h"

namespace qor::tc6::test {

namespace {

// Context is the caller's Errors string. A message is cut to 1023 characters, as vsnprintf keeps
// the last byte for the terminator.
void Collect(void* Context, const char* Format, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, Format);
  vsnprintf(buffer, sizeof buffer, Format, arguments);
  va_end(arguments);
  static_cast<std::string*>(Context)->append(buffer);
}

// Refuses every external resource: the schema imports nothing and a project names nothing.
xmlParserInputPtr NoExternal(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

}  // namespace

bool ValidatesAgainstTC6Schema(std::string_view Text, std::string& Errors) {
  xmlExternalEntityLoader saved = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(NoExternal);
  // Puts the loader back on every return; declared first, it runs after the libxml2 objects below
  // are freed.
  struct Restore {
    xmlExternalEntityLoader Loader;
    ~Restore() { xmlSetExternalEntityLoader(Loader); }
  } restore{saved};

  std::ifstream file(qor::test::SharedData(kTC6Schema), std::ios::binary);
  std::string schemaText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
      xmlSchemaNewMemParserCtxt(schemaText.data(), static_cast<int>(schemaText.size())),
      xmlSchemaFreeParserCtxt);
  // A missing or empty schema file leaves schemaText empty, for which libxml2 makes no context.
  if (!parser) {
    Errors = "schema not readable";
    return false;
  }
  xmlSchemaSetParserErrors(parser.get(), Collect, Collect, &Errors);
  std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()),
                                                              xmlSchemaFree);
  if (!schema) return false;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlReadMemory(Text.data(), static_cast<int>(Text.size()), "project.xml", nullptr,
                    XML_PARSE_NONET),
      xmlFreeDoc);
  if (!document) {
    Errors = "not well-formed";
    return false;
  }
  std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
      xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
  xmlSchemaSetValidErrors(validator.get(), Collect, Collect, &Errors);
  // A positive result means invalid, -1 an internal error; both give false.
  return xmlSchemaValidateDoc(validator.get(), document.get()) == 0;
}

}  // namespace qor::tc6::test
