#pragma once

// Validation of project texts against the published PLCopen TC6 v2.01 schema, read from the
// shared data folder with libxml2 and nothing fetched from the network (target plc_tc6_xsd).

#include <string>
#include <string_view>

namespace qor::tc6::test {

// The schema below the shared data folder (shared_data.h: REQUIRE_SHARED_DATA(kTC6Schema)).
inline constexpr const char* kTC6Schema = "plcopen/tc6_xml_v201.xsd";

// Whether the UTF-8 text is valid against the schema; Errors collects the validator's messages.
bool ValidatesAgainstTC6Schema(std::string_view Text, std::string& Errors);

}  // namespace qor::tc6::test
