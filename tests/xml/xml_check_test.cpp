/*
 * Checks that the XML check and the libxml2 parser accept good documents, describe the first error
 * in a fixed message form, and read nothing from outside the document. ParseXmlMessage takes such
 * a message apart so that the well-formedness test can compare line and position by value. The
 * SafeParse tests work in a temporary folder holding a file with a known word, and feed one text
 * both from memory and from disk. RecordingEntityLoader swaps libxml2's global entity loader for
 * one that counts its calls in gLoaderCalls.
 */
#include "xml/xml_check.h"

#include <gtest/gtest.h>
#include <libxml/parserInternals.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "xml/libxml_dom.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// The parts of "Error Code : %s; Msg : %s (line : %s; Character Position : %s; Pos in file : %s)".
struct XmlMessage {
  int code = 0;
  std::string msg;
  int line = 0;
  int column = 0;
  size_t pos = 0;
};

// Reads the message from both ends, because the free text in the middle may itself hold brackets,
// semicolons or the word "line". sscanf returns 1 as soon as the code is read, even when "; Msg :
// " does not follow; consumed then stays 0, which is why it is tested too.
bool ParseXmlMessage(const std::string& text, XmlMessage& m) {
  int consumed = 0;
  if (std::sscanf(text.c_str(), "Error Code : %d; Msg : %n", &m.code, &consumed) != 1 ||
      consumed == 0) {
    return false;
  }
  // The last occurrence is taken, so a libxml2 message that contains the same words stays whole in
  // msg.
  size_t tail = text.rfind(" (line : ");
  if (tail == std::string::npos || tail < static_cast<size_t>(consumed)) return false;
  m.msg = text.substr(static_cast<size_t>(consumed), tail - static_cast<size_t>(consumed));
  int end = 0;
  if (std::sscanf(text.c_str() + tail, " (line : %d; Character Position : %d; Pos in file : %zu)%n",
                  &m.line, &m.column, &m.pos, &end) != 3) {
    return false;
  }
  // The count from %n has to reach the end of the text, so anything after the closing bracket
  // makes the message invalid.
  return tail + static_cast<size_t>(end) == text.size();
}

TEST(IsWellFormedXml, AcceptsGoodDocumentsAndDescribesTheFirstError) {
  // The old content shows that a successful check clears the message.
  std::string message = "stale";
  EXPECT_TRUE(IsWellFormedXml("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/>text</a>", message));
  EXPECT_EQ(message, "");
  // Windows-1252 text whatever the declaration says, including the bytes 0x80..0x9F.
  EXPECT_TRUE(IsWellFormedXml(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"\x80\xe9\">\x81\xff</a>", message));

  struct Bad {
    std::string text;
    int line;
  };
  const Bad bads[] = {
      {"<a><b></a>", 1}, {"<a>\n\n</b>", 3}, {"", 1},           {"<a>", 1},
      {"<a/><b/>", 1},   {"<p:a/>", 1},      {"<a>&x;</a>", 1}, {"<a>\xe9\xe9\xe9</b>", 1},
  };
  for (const auto& b : bads) {
    EXPECT_FALSE(IsWellFormedXml(b.text, message)) << b.text;
    XmlMessage m;
    ASSERT_TRUE(ParseXmlMessage(message, m)) << b.text << " -> " << message;
    EXPECT_FALSE(m.msg.empty()) << message;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(m.msg.back()))) << message;
    EXPECT_EQ(m.line, b.line) << message;
    // The position counts bytes of the text as given. The last case has 10 bytes, but 13 once its
    // three E9 characters are UTF-8, so an offset into converted text could exceed this bound.
    EXPECT_LE(m.pos, b.text.size()) << message;
  }
  IsWellFormedXml("<a>\n  <b></c>\n</a>", message);
  EXPECT_NE(message.find("Msg : Opening and ending tag mismatch: b line 2 and c (line : 2;"),
            std::string::npos)
      << message;
}

int gLoaderCalls = 0;

xmlParserInputPtr RecordingLoader(const char* /*url*/, const char* /*id*/,
                                  xmlParserCtxtPtr /*ctxt*/) {
  ++gLoaderCalls;
  return nullptr;
}

// Puts the recording loader in place for the test's lifetime.
class RecordingEntityLoader {
 public:
  // The previous loader is fetched in the initializer list, before the body replaces it. libxml2
  // keeps a single loader for the whole process, so the destructor must put the old one back or
  // later tests would parse with the recorder.
  RecordingEntityLoader() : FPrevious(xmlGetExternalEntityLoader()) {
    gLoaderCalls = 0;
    xmlSetExternalEntityLoader(RecordingLoader);
  }
  ~RecordingEntityLoader() { xmlSetExternalEntityLoader(FPrevious); }
  RecordingEntityLoader(const RecordingEntityLoader&) = delete;
  RecordingEntityLoader& operator=(const RecordingEntityLoader&) = delete;

 private:
  xmlExternalEntityLoader FPrevious;
};

class SafeParse : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "xml_check_test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable string that ends in them.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    std::ofstream(Path("secret"), std::ios::binary) << "SECRET";
    FUrl = "file://" + Path("secret");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  std::string Path(const std::string& Relative) const { return FDir + "/" + Relative; }
  // The document as text and from a file (where the declared encoding counts).
  std::vector<std::unique_ptr<TXmlDocument>> ParseBothWays(const std::string& Text) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ParseFile opens it.
    std::ofstream(Path("doc.xml"), std::ios::binary) << Text;
    std::vector<std::unique_ptr<TXmlDocument>> documents;
    documents.push_back(LibXmlDom().ParseText(Text));
    documents.push_back(LibXmlDom().ParseFile(Path("doc.xml")));
    return documents;
  }

  std::string FDir;
  std::string FUrl;
};

TEST_F(SafeParse, ExternalEntitiesAreNeverRead) {
  const std::string texts[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + FUrl + "\">]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + FUrl + "\"> %p;]><a/>",
      "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>",
      "<!DOCTYPE a SYSTEM \"" + FUrl + "\"><a/>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>x&e;y</a>",
  };
  // With libxml2's own loader: the file's text shows nowhere.
  for (const auto& text : texts) {
    for (const auto& document : ParseBothWays(text)) {
      TXmlNode root = document->DocumentNode().FindChild("a");
      EXPECT_EQ(root.Text().find("SECRET"), std::string::npos) << text;
      EXPECT_EQ(root.Text().find("root:"), std::string::npos) << text;
      EXPECT_EQ(document->DocumentText().find("SECRET"), std::string::npos) << text;
    }
  }
  // And no loader is even asked.
  RecordingEntityLoader loader;
  for (const auto& text : texts) {
    std::string message;
    EXPECT_TRUE(IsWellFormedXml(text, message)) << message;
    EXPECT_NO_THROW(ParseBothWays(text)) << text;
  }
  // The count includes the ParseFile calls, so the document file itself must not come in through
  // the entity loader either.
  EXPECT_EQ(gLoaderCalls, 0);

  // The reference stays in the tree, reads as nothing and is written back as it was.
  auto document = LibXmlDom().ParseText(texts[4]);
  TXmlNode root = document->DocumentNode().FindChild("a");
  EXPECT_EQ(root.Text(), "xy");
  EXPECT_EQ(root.XmlText(), "<a>x&e;y</a>");
  // The children of the root are the text x, the reference and the text y, hence index 1.
  EXPECT_EQ(root.Child(1).Kind(), TXmlNodeKind::xnEntityReference);
  EXPECT_EQ(root.Child(1).ChildCount(), 0);
}

TEST_F(SafeParse, NestedEntitiesAreNotExpanded) {
  std::string declarations = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
  // Each level names the one below ten times: l1 stands for 10 words, l2 for 100 and l9 for 10^9,
  // about 3 GB of text from a few hundred bytes.
  for (int i = 1; i < 10; ++i) {
    declarations += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) declarations += "&l" + std::to_string(i - 1) + ";";
    declarations += "\">";
  }
  declarations += "]>";
  // A billion "lol"s: refused, or read as nothing and written back as the reference.
  std::string message;
  for (const std::string element : {"<a>&l9;</a>", "<a x=\"&l9;\"/>"}) {
    IsWellFormedXml(declarations + element, message);  // finishes either way
    try {
      for (const auto& document : ParseBothWays(declarations + element)) {
        TXmlNode root = document->DocumentNode().FindChild("a");
        EXPECT_EQ(root.Text(), "");
        EXPECT_EQ(root.Attribute("x"), "");
        EXPECT_EQ(root.XmlText(), element);
      }
    } catch (const EXmlParseError& error) {
      EXPECT_GT(error.Line(), 0) << error.what();
    }
  }
}

}  // namespace
}  // namespace qor
