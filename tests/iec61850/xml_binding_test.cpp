/*
 * Checks how attribute texts turn into booleans and integers, and how SCL documents are loaded,
 * read and extended through the typed nodes. The conversions depend on a global strict-null flag
 * that decides whether an empty text is an error or zero, so a test that changes it has to put it
 * back. The document tests load a file or a string, take the root with GetSCL and walk down
 * through its getters, comparing texts, child counts or the XML written out. Failures arrive as
 * ESCLError, whose message and line number are checked as well.
 */
#include "iec61850/scl/xml_binding.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "iec61850/scl/scl.h"
#include "scl_error_of.h"

namespace qor::scl {
namespace {

namespace fs = std::filesystem;

// Turns strict null on for a test and puts the earlier state back on any way out of the scope, a
// failed ASSERT included. The old value is read in the initializer, before the body overwrites it.
class StrictNullOn {
 public:
  StrictNullOn() : FSaved(NullStrictConvert()) { SetNullStrictConvert(true); }
  ~StrictNullOn() { SetNullStrictConvert(FSaved); }

 private:
  bool FSaved;
};

// A result and an error message are both held as text, so a single comparison covers a case that
// converts and one that throws.
struct TBooleanCase {
  const char* Text;
  const char* Strict;  // "0", "1" or the error
  const char* Lenient;
};

TEST(SclValues, BooleanFollowsTheVariantRules) {
  // The cases keep only c_str() pointers into these strings, which therefore have to outlive the
  // array.
  const std::string nullError = "Could not convert variant of type (Null) into type (Boolean)";
  const std::string textError = "Could not convert variant of type (String) into type (Boolean)";
  // Only the empty text depends on the mode. Numbers are true when not zero, so "2.5" and "-1"
  // give 1 and "0.0" gives 0; "inf" and a leading space are refused.
  const TBooleanCase cases[] = {
      {"", nullError.c_str(), "0"},
      {"true", "1", "1"},
      {"TRUE", "1", "1"},
      {"False", "0", "0"},
      {"1", "1", "1"},
      {"0", "0", "0"},
      {"2.5", "1", "1"},
      {"-1", "1", "1"},
      {"0.0", "0", "0"},
      {"yes", textError.c_str(), textError.c_str()},
      {"inf", textError.c_str(), textError.c_str()},
      {" 1", textError.c_str(), textError.c_str()},
  };
  StrictNullOn strict;
  for (const TBooleanCase& c : cases) {
    for (bool strictNull : {true, false}) {
      SetNullStrictConvert(strictNull);
      const std::string expected = strictNull ? c.Strict : c.Lenient;
      std::string got;
      try {
        // The 7 is an arbitrary line number, handed in to see it come back from the error's
        // Line().
        got = VariantToBoolean(c.Text, 7) ? "1" : "0";
      } catch (const ESCLError& error) {
        got = error.what();
        EXPECT_EQ(error.Line(), 7);
      }
      EXPECT_EQ(got, expected) << '"' << c.Text << "\" strict " << strictNull;
    }
  }
}

struct TNumberCase {
  const char* Text;
  const char* Strict;
  const char* Lenient;
};

TEST(SclValues, UnsignedTakesTheLow32BitsOfA64BitValue) {
  const std::string nullError = "Could not convert variant of type (Null) into type (Int64)";
  const std::string textError = "Could not convert variant of type (String) into type (Int64)";
  // 4294967296 is 2^32, whose low 32 bits are all zero, hence 0; -2 wraps to 2^32 - 2 =
  // 4294967294. "1e30" parses as a number but exceeds 64 bits, so its error names Double, while
  // "abc" fails as String.
  const TNumberCase cases[] = {
      {"4294967295", "4294967295", "4294967295"},
      {"4294967296", "0", "0"},
      {"-2", "4294967294", "4294967294"},
      {"+7", "7", "7"},
      {"1.6", "2", "2"},
      {"2.5", "2", "2"},  // ties to even
      {"1e3", "1000", "1000"},
      {"true", "1", "1"},
      {"FALSE", "0", "0"},
      {"", nullError.c_str(), "0"},
      {"abc", textError.c_str(), textError.c_str()},
      {"0x10", textError.c_str(), textError.c_str()},
      {"1e30", "Could not convert variant of type (Double) into type (Int64)",
       "Could not convert variant of type (Double) into type (Int64)"},
  };
  StrictNullOn strict;
  for (const TNumberCase& c : cases) {
    for (bool strictNull : {true, false}) {
      SetNullStrictConvert(strictNull);
      std::string got;
      try {
        got = std::to_string(VariantToUInt32(c.Text));
      } catch (const ESCLError& error) {
        got = error.what();
      }
      EXPECT_EQ(got, strictNull ? c.Strict : c.Lenient) << '"' << c.Text << '"';
    }
  }
}

TEST(SclValues, SignedReadsOnlyWhat32BitsHold) {
  StrictNullOn strict;
  EXPECT_EQ(VariantToInt32("-1"), -1);
  EXPECT_EQ(VariantToInt32("-2147483648"), INT32_MIN);
  // The unsigned conversion accepts this same text; the signed one refuses it instead of wrapping
  // it to -1.
  EXPECT_EQ(ErrorOf([] { VariantToInt32("4294967295"); }),
            "Could not convert variant of type (String) into type (Integer)");
  EXPECT_EQ(ErrorOf([] { VariantToInt32(""); }),
            "Could not convert variant of type (Null) into type (Integer)");
}

TEST(SclValues, StrictNullIsOnAtStartAndTheGuardRestoresItOnEveryExit) {
  // Holds only if the tests run earlier in this process have restored the flag.
  EXPECT_TRUE(NullStrictConvert());
  try {
    TNullStrictConvertOff off;
    EXPECT_FALSE(NullStrictConvert());
    EXPECT_FALSE(VariantToBoolean(""));
    {
      // The nested guard saves "off" and the outer one "on". Unwinding destroys the nested one
      // first, so the flag ends up on.
      TNullStrictConvertOff nested;
      throw std::runtime_error("leaves both scopes");
    }
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(NullStrictConvert());
  // Started from off, the guard has to leave the flag off: it restores what it found and doesn't
  // simply switch strict null on.
  SetNullStrictConvert(false);
  { TNullStrictConvertOff off; }
  EXPECT_FALSE(NullStrictConvert());
  SetNullStrictConvert(true);
}

// ---------------------------------------------------------------------------------------------
// Documents

class SclDocument : public ::testing::Test {
 protected:
  void TearDown() override {
    if (FDir.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(FDir, ec);
  }
  // The first call makes the folder and later calls in the test share it. The file itself is not
  // created, which is how a test names a missing one.
  std::string Path(const std::string& Name) {
    if (FDir.empty()) {
      std::string pattern = (fs::temp_directory_path() / "scl_binding_test-XXXXXX").string();
      // mkdtemp replaces the X's in place, so it needs the writable buffer, and FDir is taken from
      // it only afterwards.
      if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
      FDir = pattern;
    }
    return FDir + "/" + Name;
  }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    std::string path = Path(Name);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // a reader opens the path.
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }

 private:
  std::string FDir;
};

TEST_F(SclDocument, FileInItsDeclaredEncodingReadsAsWindows1252) {
  std::string path = Write("latin1.scd",
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<SCL><Header id=\"\xB5s\"/></SCL>");
  auto document = LoadXMLDocument(path);
  EXPECT_EQ(GetSCL(*document)->Get_Header()->Get_Id(), "\xB5s");
}

TEST_F(SclDocument, ParseErrorNamesFileLineAndColumn) {
  std::string path = Write("broken.scd", "<SCL>\n  <Header>\n</SCL>\n");
  try {
    LoadXMLDocument(path);
    FAIL() << "no error";
  } catch (const ESCLError& error) {
    std::string message = error.what();
    EXPECT_EQ(message.rfind(path + ": line 3, column ", 0), 0u) << message;
    EXPECT_EQ(error.Line(), 3);
  }
  EXPECT_NE(ErrorOf([&] { LoadXMLDocument(Path("missing.scd")); }), "");
}

TEST_F(SclDocument, FileAboveOneGibibyteIsRefusedUnread) {
  std::string path = Path("huge.scd");
  { std::ofstream(path) << "<SCL/>"; }
  // Sparse: no disk space is taken.
  ASSERT_EQ(truncate(path.c_str(), (1 << 30) + 1), 0);
  // The file was stretched to 1073741825 bytes, one more than the limit.
  std::string message = ErrorOf([&] { LoadXMLDocument(path); });
  EXPECT_NE(message.find("is larger than 1073741824 bytes"), std::string::npos) << message;
}

TEST(SclDom, BlankTextsAreDroppedEvenAsAnOnlyChild) {
  // The root keeps two children, IED and Header, once the line breaks between them are dropped.
  auto document = LoadXMLData(
      "<SCL>\n  <IED name=\"a\">  \n  </IED>\n  <Header> <![CDATA[ ]]> </Header>\n</SCL>");
  auto scl = GetSCL(*document);
  EXPECT_EQ(scl->ChildNodeCount(), 2);
  auto ied = scl->Get_IED()->Get_Item(0);
  EXPECT_FALSE(ied->HasChildNodes());
  // A CDATA section is content, not layout.
  EXPECT_EQ(scl->Get_Header()->ChildNodeCount(), 1);
  EXPECT_EQ(scl->Get_Header()->Text(), " ");
}

TEST(SclDom, TextsPassAsWindows1252BothWays) {
  auto document = LoadXMLData("<SCL><Header id=\"\xC2\xB5\xE2\x82\xAC\xCE\xA9\"/></SCL>");
  auto header = GetSCL(*document)->Get_Header();
  // µ and € are in Windows-1252, Ω is not.
  EXPECT_EQ(header->Get_Id(), "\xB5\x80?");
  header->Set_Version("\xB5");
  EXPECT_EQ(header->DOMNode().XmlText(),
            "<Header id=\"\xC2\xB5\xE2\x82\xAC\xCE\xA9\" version=\"\xC2\xB5\"/>");
}

TEST(SclDom, ChildrenMadeInANamespaceKeepTheOwnersPrefix) {
  struct TCase {
    const char* Document;
    const char* Expected;
  };
  const TCase cases[] = {
      {"<SCL/>", "<SCL><Header version=\"\"/></SCL>"},
      {"<SCL xmlns=\"urn:scl\"/>", "<SCL xmlns=\"urn:scl\"><Header version=\"\"/></SCL>"},
      {"<s:SCL xmlns:s=\"urn:scl\"/>",
       "<s:SCL xmlns:s=\"urn:scl\"><s:Header version=\"\"/></s:SCL>"},
  };
  for (const TCase& c : cases) {
    auto document = LoadXMLData(c.Document);
    auto scl = GetSCL(*document);
    // Reading changes the document here: after this getter and Get_Version, a Header with an empty
    // version stands in it. XmlText therefore has to come after both calls.
    auto header = scl->Get_Header();
    EXPECT_EQ(header->Get_Version(), "");
    EXPECT_EQ(header->NamespaceURI(), scl->NamespaceURI());
    EXPECT_EQ(scl->DOMNode().XmlText(), c.Expected);
    // The same child on the next call: it is found now, not made again.
    EXPECT_EQ(scl->Get_Header(), header);
  }
}

TEST(SclDom, ErrorsCarryTheLineOfTheElement) {
  auto document = LoadXMLData("<SCL>\n\n<Communication>\n<SubNetwork/>\n</Communication>\n</SCL>");
  auto communication = GetSCL(*document)->Get_Communication();
  try {
    communication->Get_SubNetwork()->Get_Item(1);
    FAIL() << "no error";
  } catch (const ESCLError& error) {
    EXPECT_STREQ(error.what(), "List index out of bounds (1)");
    EXPECT_EQ(error.Line(), 3);
  }
  try {
    // The node exists but is no IED, so the error carries the node's own line, 4.
    NodeAs<TXMLTIED>(communication->Get_SubNetwork()->Get_Item(0));
    FAIL() << "no error";
  } catch (const ESCLError& error) {
    EXPECT_STREQ(error.what(), "Interface not supported");
    EXPECT_EQ(error.Line(), 4);
  }
}

}  // namespace
}  // namespace qor::scl
