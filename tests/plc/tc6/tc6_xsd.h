#pragma once

// Validation of project texts against the published PLCopen TC6 v2.01 schema, read from the
// shared data folder with libxml2 and nothing fetched from the network (target plc_tc6_xsd).

#include <string>
#include <string_view>

namespace qor::tc6::test {

// The schema's path; empty when the shared data folder does not hold it.
std::string TC6SchemaPath();

// Whether the UTF-8 text is valid against the schema; Errors collects the validator's messages.
bool ValidatesAgainstTC6Schema(std::string_view Text, std::string& Errors);

}  // namespace qor::tc6::test

// Skips the test with a message when the schema is not there.
#define TC6_SCHEMA_OR_SKIP()                                                         \
  if (::qor::tc6::test::TC6SchemaPath().empty())                                     \
  GTEST_SKIP() << "no shared data: " QOR_SHARED_DATA_DIR "/plcopen/tc6_xml_v201.xsd" \
               << " is absent, so written projects are not validated"
