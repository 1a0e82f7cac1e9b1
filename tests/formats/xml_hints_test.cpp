/*
 * Checks the lookup of hint texts in an XML source. A path names elements from below the root
 * downwards, "sameAs" redirects to another path, and a lookup that leads nowhere answers "No
 * info". Sources come from a text or a file; a bad one does not throw but leaves a message in
 * Problem and answers lookups with the same "No info". The bounds on size, depth and number of
 * redirects are tested too.
 */
#include "formats/xml_hints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "format_fixtures.h"
#include "model/object_fields.h"

namespace qor {
namespace {

// clang-format off
const char kHintText[] =
    "<?xml version=\"1.0\"?>\n"
    "<hints>\n"
    "  <kx_ofComment>What the object is</kx_ofComment>\n"
    "  <kx_pfBaudRate>Line speed</kx_pfBaudRate>\n"
    "  <kx_pfParity sameAs=\"kx_pfBaudRate\">ignored</kx_pfParity>\n"
    "  <kx_pfStopBits sameAs=\"\">Own text</kx_pfStopBits>\n"
    "  <kx_pfNowhere sameAs=\"no/such\">ignored</kx_pfNowhere>\n"
    "  <a><b>Nested</b></a>\n"
    "  <empty/>\n"
    "  <loopA sameAs=\"loopB\">x</loopA>\n"
    "  <loopB sameAs=\"/loopA\">y</loopB>\n"
    "</hints>\n";
// clang-format on

// A chain c0 -> c1 -> ... -> cN ending in a text.
std::string ChainText(int Steps) {
  // With 2 steps, c0 points to c1, c1 to c2, and c2 holds "End": the number of steps is the number
  // of redirects to follow.
  std::string text = "<hints>";
  for (int i = 0; i < Steps; ++i) {
    text += "<c" + std::to_string(i) + " sameAs=\"c" + std::to_string(i + 1) + "\"/>";
  }
  text += "<c" + std::to_string(Steps) + ">End</c" + std::to_string(Steps) + "></hints>";
  return text;
}

TEST(XmlHints, PathsTextsAndRedirects) {
  // A "sameAs" with a target wins over the element's own text, even if the target does not exist;
  // an empty one counts as absent. The two loop elements point at each other, so their lookup has
  // to be cut off.
  auto hints = TXMLHints::FromText(kHintText);
  ASSERT_EQ(hints->Problem(), "");
  struct Case {
    const char* Path;
    const char* Hint;
  };
  // clang-format off
  const Case cases[] = {
      {"kx_ofComment", "What the object is"},
      {"kx_ofType", "No info"},
      {"KX_OFCOMMENT", "No info"},              // names are case-sensitive
      {"kx_pfParity", "Line speed"},
      {"kx_pfStopBits", "Own text"},
      {"kx_pfNowhere", "No info"},
      {"a/b", "Nested"},
      {"a//b", "Nested"},
      {"/a/b/", "Nested"},
      {"b", "No info"},                         // only from the root down
      {"empty", "No info"},
      {"", "No info"},
      {"loopA", "No info"},
      {"loopB", "No info"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(hints->GetHint(c.Path), c.Hint) << c.Path;
}

TEST(XmlHints, LongChainsEndAsMisses) {
  // Exactly the permitted number of redirects still arrives. The second chain, with 40, needs a
  // bound below 40 to miss.
  EXPECT_EQ(TXMLHints::FromText(ChainText(kHintMaxRedirects))->GetHint("c0"), "End");
  EXPECT_EQ(TXMLHints::FromText(ChainText(40))->GetHint("c0"), "No info");
}

TEST(XmlHints, BadSourcesGiveNoInfoAndSayWhy) {
  struct Case {
    const char* Name;
    std::string Text;
  };
  std::string nested;
  // The root adds one more level, so this is well over the depth bound; the next test looks at the
  // exact edge.
  for (int i = 0; i < kHintMaxDepth + 1; ++i) nested += "<e>";
  nested += "t";
  for (int i = 0; i < kHintMaxDepth + 1; ++i) nested += "</e>";
  // clang-format off
  const Case cases[] = {
      {"malformed", "<hints><kx_ofComment>text</hints>"},
      {"document type", "<!DOCTYPE hints [<!ENTITY x \"boom\">]><hints><e>&x;</e></hints>"},
      {"external document type", "<!DOCTYPE hints SYSTEM \"x.dtd\"><hints><e>t</e></hints>"},
      {"too deep", nested},
      {"too large", "<hints><e>" + std::string(kHintFileMaxSize, 'a') + "</e></hints>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto hints = TXMLHints::FromText(c.Text);
    EXPECT_NE(hints->Problem(), "") << c.Name;
    // The sources with a document type do contain an "e" with content, so this shows that a
    // rejected source is dropped whole and not used in part.
    EXPECT_EQ(hints->GetHint("e"), "No info") << c.Name;
  }
}

// The depth bound counts every branch, not only the first, and lets exactly its depth pass.
TEST(XmlHints, DepthBoundCountsEveryBranch) {
  auto nested = [](int Depth) {
    std::string open;
    std::string close;
    // Starts at 1 because the root is the first level: Depth 3 gives two nested "e" inside
    // "hints". The shallow elements in front make a check that follows just the first child miss
    // the deep branch.
    for (int i = 1; i < Depth; ++i) {
      open += "<e>";
      close = "</e>" + close;
    }
    return "<hints><a>x</a><!-- c --><b/>" + open + "deep" + close + "<z/></hints>";
  };
  auto deepest = TXMLHints::FromText(nested(kHintMaxDepth));
  EXPECT_EQ(deepest->Problem(), "");
  std::string path = "e";
  // The root is not part of a path, so the deepest element is reached with kHintMaxDepth - 1
  // names.
  for (int i = 1; i < kHintMaxDepth - 1; ++i) path += "/e";
  EXPECT_EQ(deepest->GetHint(path), "deep");
  EXPECT_NE(TXMLHints::FromText(nested(kHintMaxDepth + 1))->Problem(), "");
}

class XmlHintsFile : public test::TFormatFolderTest {};

TEST_F(XmlHintsFile, ReadsTheFileAndToleratesItsAbsence) {
  // An absent file is no problem to report; it just has no hints.
  TXMLHints missing(Path(kHintFileName));
  EXPECT_EQ(missing.Problem(), "");
  EXPECT_EQ(missing.GetHint("kx_ofComment"), "No info");

  // The unnamed stream is closed at the end of the statement, so the text is on disk before it is
  // read.
  std::ofstream(Path(kHintFileName), std::ios::binary) << kHintText;
  TXMLHints read(Path(kHintFileName));
  EXPECT_EQ(read.GetHint("kx_ofComment"), "What the object is");

  std::ofstream(Path("bad.xml"), std::ios::binary) << "<hints>";
  TXMLHints bad(Path("bad.xml"));
  EXPECT_NE(bad.Problem().find("bad.xml"), std::string::npos) << bad.Problem();
  // The name of the root is not a valid path, and the file is malformed anyway.
  EXPECT_EQ(bad.GetHint("hints"), "No info");
}

TEST(XmlHints, SplitPathKeepsEmptyParts) {
  // The old content must be replaced, not appended to. The leading slash gives an empty first
  // part; skipping empty parts is left to the lookup, which treats "a//b" like "a/b".
  std::vector<std::string> parts{"old"};
  TXMLHints::SplitPath('/', "/a//b", parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"", "a", "", "b"}));
}

TEST(XmlHints, ShippedFileExplainsEveryObjectField) {
  // The resources folder is a sibling of the folder two levels above the test data.
  const auto file = std::filesystem::path(QOR_TEST_DATA_DIR).parent_path().parent_path() /
                    "resources" / kHintFileName;
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  TXMLHints shipped(file.string());
  ASSERT_EQ(shipped.Problem(), "");
  // A field added to the table fails here until the shipped file has a hint under its name.
  for (size_t f = kx_ofDevnr; f < KXObjectFieldCount; ++f) {
    const std::string name(ObjectField(static_cast<TKXObjectFields>(f)).Name);
    EXPECT_NE(shipped.GetHint(name), kNoHint) << name;
  }
  EXPECT_NE(shipped.GetHint("kx_pfBaudRate"), kNoHint);
  EXPECT_NE(shipped.GetHint("kx_dfLinkaddr"), kNoHint);
}

}  // namespace
}  // namespace qor
