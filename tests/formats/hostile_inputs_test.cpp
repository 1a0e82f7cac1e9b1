// Inputs that once made the program hang or take a gigabyte, read in place from the shared
// reliability folder beside the sources: each ends with a message, by either XML back end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format_fixtures.h"
#include "formats/bin_format.h"
#include "formats/loader_saver.h"
#include "formats/xml_format.h"
#include "model/setup_data.h"
#include "shared_data.h"
#include "xml/xml_dom.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

constexpr TXMLParserType kParserBackends[] = {xml_msdom, xml_oxml};

// The shared reliability folder is the data folder's neighbour.
std::string ReliabilityInput(const std::string& Input) {
  return "../reliability/" + Input;
}

class HostileInputs : public test::TFormatFolderTest {
 protected:
  // A copy of the shared input under a name whose extension picks its format.
  std::string Copy(const std::string& Input, const std::string& Extension) {
    const std::string source = test::SharedData(ReliabilityInput(Input));
    const std::string target = Path(Input + Extension);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
  }
};

#define COPY_OR_SKIP(Variable, Input, Extension) \
  REQUIRE_SHARED_DATA(ReliabilityInput(Input));  \
  const std::string Variable = Copy(Input, Extension)

TEST_F(HostileInputs, ImagesAndSnapshotsEndWithTheirMessage) {
  // clang-format off
  struct Case { const char* Input; const char* Extension; bool Opened; const char* Message; };
  const Case cases[] = {
      // 938 bytes whose text part unpacks to a gigabyte of zeros.
      {"bin_image-slow-1", ".bin", true, "Comments and Formulas were corrupted, unpacking failed"},
      // The XML part, and a snapshot's setup.xml, hold one element of 200,000 attributes.
      {"bin_image-timeout-1", ".bin", true, "Element Setup has more than 256 attributes"},
      {"tarxz_read-timeout-1", ".tar.xz", false, "Element Setup has more than 256 attributes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    COPY_OR_SKIP(file, c.Input, c.Extension);
    for (const TXMLParserType backend : kParserBackends) {
      SCOPED_TRACE(std::string(c.Input) + (backend == xml_oxml ? " by oxml" : " by dxml"));
      auto doc = std::make_unique<TKXSetupData>();
      TConfLoaderSaver loader;
      Errors.clear();
      Bind(loader, *doc);
      loader.SetXMLParser(backend);
      loader.BinFormat().SetOnError([this](TBINFormat*, const std::string& Message, int&,
                                           const std::string&) { Errors.push_back(Message); });
      EXPECT_EQ(loader.OpenFile(file, "KXH"), c.Opened);
      bool told = false;
      for (const std::string& error : Errors) {
        told = told || error.find(c.Message) != std::string::npos;
      }
      EXPECT_TRUE(told) << (Errors.empty() ? "no message" : Errors.back());
    }
  }
}

TEST_F(HostileInputs, AnXmlFileIsRefusedAtItsElementOfTooManyAttributes) {
  COPY_OR_SKIP(file, "xml_parse-timeout-1", ".xml");
  for (const TXMLParserType backend : kParserBackends) {
    TDravikXMLFileFormat format(backend);
    try {
      format.LoadFromFile(file);
      ADD_FAILURE() << "parsed";
    } catch (const EXmlParseError& error) {
      EXPECT_EQ(error.Code(), kXmlBoundExceeded) << error.what();
      EXPECT_EQ(error.Line(), 1) << error.what();
    }
  }
}

#undef COPY_OR_SKIP

}  // namespace
}  // namespace qor
