/*
 * Holds the libxml2 and the pugixml implementation of the DOM to the same behaviour. The fixture
 * XmlDom receives an implementation as its parameter, and its tests build or parse a tree, change
 * it through TXmlNode handles and compare the text written back; the instantiation near the end
 * supplies the two implementations. Strings in the model are Windows-1252, while written XML is
 * UTF-8, which is why many expectations differ in their bytes from the values set. A few plain
 * tests cover what belongs to one library, such as document types and parse watches.
 */
#include "xml/xml_dom.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Every DOM implementation runs the same cases: the same tree must give the same text.
class XmlDom : public ::testing::TestWithParam<const TXmlDom*> {
 protected:
  // FDir stays empty in a test that never asked for a path, and then there is nothing to delete.
  // The error_code overload keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    if (FDir.empty()) return;
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }

  const TXmlDom& Dom() const { return *GetParam(); }
  std::unique_ptr<TXmlDocument> Parse(const std::string& Text) const {
    return Dom().ParseText(Text);
  }
  // Goes over the children of the document node, as comments and processing instructions may stand
  // before the root. In "<!--before--><?pi data?><a>" the root is child 2. A document without an
  // element gives a null handle, which reads as empty.
  static TXmlNode RootOf(TXmlDocument& Document) {
    TXmlNode document = Document.DocumentNode();
    for (int i = 0; i < document.ChildCount(); ++i) {
      if (document.Child(i).IsElement()) return document.Child(i);
    }
    return {};
  }
  // The compact text of the root of a parse of Text.
  std::string Reparsed(const std::string& Text) const {
    auto document = Parse(Text);
    return RootOf(*document).XmlText();
  }
  // Creates the temporary folder at the first call, so tests that stay in memory leave the disk
  // alone. A failed mkdtemp is reported with ADD_FAILURE because the fatal assertions of
  // GoogleTest need a function that returns void.
  std::string Path(const std::string& Relative) {
    if (FDir.empty()) {
      std::string pattern = (fs::temp_directory_path() / "xml_dom_test-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
      FDir = pattern;
    }
    return FDir + "/" + Relative;
  }
  // Binary mode keeps CR LF as two characters, which the comparison of saved files relies on. A
  // file that cannot be opened reads as an empty string.
  static std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string FDir;
};

// Texts and CDATA sections count as children too and appear here with an empty name.
std::vector<std::string> ChildNames(TXmlNode Node) {
  std::vector<std::string> names;
  for (int i = 0; i < Node.ChildCount(); ++i) names.push_back(Node.Child(i).Name());
  return names;
}

TEST_P(XmlDom, TextsAndAttributesAreEscapedAndReadBackAsGiven) {
  // clang-format off
  struct Case { std::string value; std::string inText; std::string inAttribute; };
  // The two escaped forms differ where a parser normalizes. A raw CR would come back as LF, so it
  // is a reference in both; a raw LF or tab in an attribute would come back as a space, so there
  // they become &#10; and &#9; while a text keeps them. In the last case E9 and 80 are two
  // Windows-1252 characters that take two and three bytes in UTF-8.
  const Case cases[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"&amp; &#65; &x;", "&amp;amp; &amp;#65; &amp;x;", "&amp;amp; &amp;#65; &amp;x;"},
      {"1\r\n2\t3", "1&#13;\n2\t3", "1&#13;&#10;2&#9;3"},
      {"  ", "  ", "  "},
      {"\xE9\x80", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},  // model text in, UTF-8 out
  };
  // clang-format on
  for (const auto& c : cases) {
    auto document = Dom().NewDocument();
    TXmlNode a = document->DocumentNode().AppendChild("a");
    a.SetAttribute("x", c.value);
    a.SetText(c.value);
    std::string text = a.XmlText();
    EXPECT_EQ(text, "<a x=\"" + c.inAttribute + "\">" + c.inText + "</a>");
    EXPECT_EQ(a.Attribute("x"), c.value);
    EXPECT_EQ(a.Text(), c.value);
    auto parsed = Parse(text);
    EXPECT_EQ(RootOf(*parsed).Attribute("x"), c.value) << text;
    EXPECT_EQ(RootOf(*parsed).Text(), c.value) << text;
    // Writing the parsed tree must give the same bytes again, so repeated loading and saving does
    // not add another layer of escapes.
    EXPECT_EQ(RootOf(*parsed).XmlText(), text);
  }
}

// XML 1.0 forbids these characters even as references. Writing them does not fail, so a tree with
// such a value gives a text that cannot be loaded again; whoever sets values from outside has to
// know this.
TEST_P(XmlDom, ControlCharactersAreKeptAsReferencesThatAParserRefuses) {
  auto document = Dom().NewDocument();
  TXmlNode a = document->DocumentNode().AppendChild("a");
  a.SetAttribute("x", "1\x01");
  a.SetText("2\x1F");
  std::string text = a.XmlText();
  EXPECT_EQ(text, "<a x=\"1&#1;\">2&#31;</a>");
  EXPECT_THROW(Parse(text), EXmlParseError);
}

TEST_P(XmlDom, CDataIsWrittenAsItIsAndSplitAroundItsEnd) {
  // clang-format off
  struct Case { std::string value; std::string written; };
  // A CDATA section cannot hold its own end mark, so the writer closes it after "]]" and opens
  // another that starts with ">". For "a]]>b" the first section holds "a]]" and the second ">b",
  // and a reader that joins them gets the value back. An empty section is written too and does not
  // vanish.
  const Case cases[] = {
      {"<b>&x;</b>", "<![CDATA[<b>&x;</b>]]>"},
      {"\r\nCONNECT\r\n", "<![CDATA[\r\nCONNECT\r\n]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
      {"", "<![CDATA[]]>"},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto document = Dom().NewDocument();
    TXmlNode a = document->DocumentNode().AppendChild("a");
    a.AppendCData(c.value);
    EXPECT_EQ(a.XmlText(), "<a>" + c.written + "</a>");
    EXPECT_EQ(a.Text(), c.value);
    // Values with a CR are not read back here, because a parser turns CR LF into LF and CDATA has
    // no references that could preserve it.
    if (c.value.find('\r') == std::string::npos) {
      auto parsed = Parse(a.XmlText());
      EXPECT_EQ(RootOf(*parsed).Text(), c.value) << c.written;
    }
  }
}

TEST_P(XmlDom, AnElementWithoutChildrenIsWrittenEmpty) {
  auto document = Dom().NewDocument();
  TXmlNode a = document->DocumentNode().AppendChild("a");
  TXmlNode b = a.AppendChild("b");
  b.SetAttribute("x", "");
  TXmlNode c = a.AppendChild("c");
  c.SetText("text");
  // Setting an empty text takes the old text out and leaves no child behind, so c is written in
  // the short form. The attribute x on b shows the contrast: an empty value still counts as
  // present.
  c.SetText("");
  EXPECT_EQ(a.XmlText(), "<a><b x=\"\"/><c/></a>");
  EXPECT_TRUE(b.HasAttribute("x"));
  EXPECT_EQ(Reparsed("<a><b x=''></b><c></c></a>"), "<a><b x=\"\"/><c/></a>");
}

// The frame of the configuration document, with an element that holds text and a child.
std::unique_ptr<TXmlDocument> Frame(const TXmlDom& Dom) {
  auto document = Dom.NewDocument();
  TXmlNode setup = document->DocumentNode().AppendChild("Setup");
  setup.SetAttribute("device", "Gateway");
  TXmlNode gateway = setup.AppendChild("Device");
  gateway.SetAttribute("id", "Gateway");
  TXmlNode qor = gateway.AppendChild("Qor");
  qor.AppendChild("Version").SetText("1.0.0.0");
  qor.AppendChild("History");
  // An element with text beside a child element is the case in which indentation would alter the
  // content, so the indented form has to keep it on one line.
  TXmlNode mixed = gateway.AppendChild("Mixed");
  mixed.SetText("x");
  mixed.AppendChild("b").AppendChild("c");
  TXmlNode user = gateway.AppendChild("User");
  // The line break inside the section is data. It must survive both written forms unchanged and
  // must not be taken for layout.
  user.AppendCData("u\r\nv");
  return document;
}

TEST_P(XmlDom, IndentedTextHasAnElementALineAndCrLfWithoutDeclaration) {
  auto document = Frame(Dom());
  TXmlNode setup = RootOf(*document);
  const std::string indented =
      "<Setup device=\"Gateway\">\r\n"
      "  <Device id=\"Gateway\">\r\n"
      "    <Qor>\r\n"
      "      <Version>1.0.0.0</Version>\r\n"
      "      <History/>\r\n"
      "    </Qor>\r\n"
      "    <Mixed>x<b><c/></b></Mixed>\r\n"
      "    <User><![CDATA[u\r\nv]]></User>\r\n"
      "  </Device>\r\n"
      "</Setup>\r\n";
  const std::string compact =
      "<Setup device=\"Gateway\"><Device id=\"Gateway\"><Qor><Version>1.0.0.0</Version>"
      "<History/></Qor><Mixed>x<b><c/></b></Mixed><User><![CDATA[u\r\nv]]></User></Device>"
      "</Setup>";
  EXPECT_EQ(setup.XmlText(true), indented);
  EXPECT_EQ(setup.XmlText(), compact);
  EXPECT_EQ(document->DocumentNode().XmlText(true), indented);
  // Indentation counts from the node being written, not from its depth in the document: Qor lies
  // two levels down yet starts at column one.
  EXPECT_EQ(setup.FindChild("Device").FindChild("Qor").XmlText(true),
            "<Qor>\r\n  <Version>1.0.0.0</Version>\r\n  <History/>\r\n</Qor>\r\n");
  // The indentation is no content: read back, the tree is the same (CR LF in CDATA aside).
  std::string lf = compact;
  lf.replace(lf.find("u\r\nv"), 4, "u\nv");
  EXPECT_EQ(Reparsed(indented), lf);
}

TEST_P(XmlDom, TheDocumentIsSavedWithItsDeclaration) {
  auto document = Frame(Dom());
  document->SetVersion("1.0");
  document->SetEncoding("utf-8");
  // The saved form is the compact one, with CR LF after the declaration and after the root. The
  // text is put together from XmlText, so this checks the frame around the root and not the root
  // itself.
  std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + RootOf(*document).XmlText() + "\r\n";
  EXPECT_EQ(document->DocumentText(), expected);
  document->SaveToFile(Path("setup.xml"));
  EXPECT_EQ(ReadFile(Path("setup.xml")), expected);
  // Read back it is the same document; the parser makes CR LF in CDATA a LF.
  auto loaded = Dom().ParseFile(Path("setup.xml"));
  std::string reread = loaded->DocumentText();
  // The loaded document declares its encoding in capitals although the file has it in small
  // letters. If either piece looked for were missing, find would return npos and replace would
  // throw std::out_of_range, so these lines also check that the pieces are there.
  reread.replace(reread.find("UTF-8"), 5, "utf-8");
  reread.replace(reread.find("u\nv"), 3, "u\r\nv");
  EXPECT_EQ(reread, expected);

  // A save that fails says why and leaves the old file as it was.
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  try {
    document->SaveToFile(Path("missing/setup.xml"));
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const EXmlError& error) {
    EXPECT_NE(std::string(error.what()).find("missing/setup.xml"), std::string::npos)
        << error.what();
  }
  // A directory is in the way of the target name here, so the save fails at a different point than
  // with the missing parent folder. The directory must still be there afterwards.
  EXPECT_THROW(document->SaveToFile(Path("folder")), EXmlError);
  EXPECT_TRUE(fs::is_directory(Path("folder")));

  // Only what the text really is can be declared.
  EXPECT_THROW(document->SetEncoding("ISO-8859-1"), EXmlError);
  for (const char* bad : {"", "1.", "2.0", "1.0 "}) {
    EXPECT_THROW(document->SetVersion(bad), EXmlError) << bad;
  }
  // The refused calls above must leave the earlier values in place, so a caller can catch the
  // error and still save the document.
  EXPECT_EQ(document->Version(), "1.0");
  EXPECT_EQ(document->Encoding(), "utf-8");
}

TEST_P(XmlDom, ChildrenAreFoundCreatedInsertedFirstAndMovedToTheEnd) {
  auto document = Dom().NewDocument();
  TXmlNode gateway = document->DocumentNode().AppendChild("Device");
  TXmlNode interfaces = gateway.GetChild("Interfaces");  // created at its first use
  interfaces.AppendChild("Interface").SetAttribute("name", "eth0:1");
  TXmlNode channel = gateway.AppendChild("Channel");
  TXmlNode objects = gateway.GetChild("Objects");
  EXPECT_EQ(gateway.GetChild("Objects"), objects);  // fetched, not created again
  gateway.AppendChild("Channel");
  EXPECT_EQ(gateway.FindChild("Channel"), channel);  // the first of its name
  EXPECT_TRUE(gateway.FindChild("Nothing").IsNull());
  EXPECT_EQ(ChildNames(gateway),
            (std::vector<std::string>{"Interfaces", "Channel", "Objects", "Channel"}));

  interfaces.MoveToEnd();
  // Each insertion goes before the current first child, so the one inserted last comes first: eth0
  // goes before eth0:1, then eth1 before both.
  interfaces.InsertFirstChild("Interface").SetAttribute("name", "eth0");
  interfaces.InsertFirstChild("Interface").SetAttribute("name", "eth1");
  EXPECT_EQ(ChildNames(gateway),
            (std::vector<std::string>{"Channel", "Objects", "Channel", "Interfaces"}));
  std::vector<std::string> names;
  for (int i = 0; i < interfaces.ChildCount(); ++i) {
    names.push_back(interfaces.Child(i).Attribute("name"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"eth1", "eth0", "eth0:1"}));
  interfaces.MoveToEnd();  // already last
  // FindChild returns the first Channel, which is the node held in channel. Taking it from the
  // front of Channel, Objects, Channel, Interfaces leaves Objects, Channel, Interfaces and puts it
  // at index 3. The old handle still equals that child, so a move keeps the node's identity.
  gateway.FindChild("Channel").MoveToEnd();
  EXPECT_EQ(ChildNames(gateway),
            (std::vector<std::string>{"Objects", "Channel", "Interfaces", "Channel"}));
  EXPECT_EQ(gateway.Child(3), channel);

  EXPECT_EQ(channel.Parent(), gateway);
  EXPECT_EQ(gateway.Parent(), document->DocumentNode());
  EXPECT_TRUE(document->DocumentNode().Parent().IsNull());
  // An index below zero or equal to the count gives a null handle and no error, so loops and
  // lookups need no range check of their own.
  EXPECT_TRUE(gateway.Child(-1).IsNull());
  EXPECT_TRUE(gateway.Child(4).IsNull());
}

// Reads by index alternate with changes, so a child list or count remembered from an earlier read
// would show up as a wrong answer. The children go from a b c to z a b c, then to z b c a, then
// gain a CDATA section, and end as a single text.
TEST_P(XmlDom, ChildrenByIndexFollowEveryChange) {
  auto document = Dom().NewDocument();
  TXmlNode root = document->DocumentNode().AppendChild("r");
  for (const char* name : {"a", "b", "c"}) root.AppendChild(name);
  EXPECT_EQ(root.Child(1).Name(), "b");
  EXPECT_EQ(root.ChildCount(), 3);
  root.InsertFirstChild("z");
  EXPECT_EQ(root.Child(1).Name(), "a");
  EXPECT_EQ(root.ChildCount(), 4);
  root.Child(1).MoveToEnd();
  EXPECT_EQ(root.Child(1).Name(), "b");
  root.AppendCData("d");
  EXPECT_EQ(root.ChildCount(), 5);
  EXPECT_EQ(root.Child(4).Kind(), TXmlNodeKind::xnCData);
  root.SetText("t");
  EXPECT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(root.Child(0).Kind(), TXmlNodeKind::xnText);
  EXPECT_TRUE(root.Child(1).IsNull());
}

TEST_P(XmlDom, AttributesAreSetInPlaceAndAMissingOneReadsEmpty) {
  auto document = Dom().NewDocument();
  TXmlNode a = document->DocumentNode().AppendChild("a");
  a.SetAttribute("x", "1");
  a.SetAttribute("y", "2");
  // Setting x again changes its value where it stands and does not append, so the order of the
  // attributes in the written text stays x, y.
  a.SetAttribute("x", "3");
  EXPECT_EQ(a.XmlText(), "<a x=\"3\" y=\"2\"/>");
  EXPECT_EQ(a.Attribute("missing"), "");
  EXPECT_FALSE(a.HasAttribute("missing"));
  EXPECT_TRUE(a.HasAttribute("y"));
}

TEST_P(XmlDom, TextJoinsEverythingBelowAndSetTextReplacesTheChildren) {
  auto parsed = Parse("<a>1<b>2<![CDATA[3]]></b><!--no-->4</a>");
  TXmlNode a = RootOf(*parsed);
  // The text is gathered in document order through the nested element and its CDATA section: 1,
  // then 23 from b, then 4. The comment between them adds nothing.
  EXPECT_EQ(a.Text(), "1234");
  EXPECT_EQ(a.FindChild("b").Text(), "23");
  EXPECT_EQ(a.FindChild("b").FindChild("x").Text(), "");
  // The handle is taken before SetText removes b from the tree. The node has to outlive its
  // removal, and the second SetText below must not disturb it.
  TXmlNode b = a.FindChild("b");
  a.SetText("new");
  EXPECT_EQ(a.XmlText(), "<a>new</a>");
  // A handle to a child taken out still works on its own.
  EXPECT_EQ(b.Name(), "b");
  EXPECT_EQ(b.Text(), "23");
  EXPECT_TRUE(b.Parent().IsNull());
  a.SetText("again");
  EXPECT_EQ(a.XmlText(), "<a>again</a>");
  auto empty = Dom().NewDocument();
  EXPECT_EQ(empty->DocumentNode().AppendChild("e").Text(), "");
}

TEST_P(XmlDom, ANullHandleReadsEmptyAndCannotBeChanged) {
  TXmlNode none;
  EXPECT_EQ(none.Kind(), TXmlNodeKind::xnNull);
  EXPECT_EQ(none.Name(), "");
  EXPECT_EQ(none.ChildCount(), 0);
  // A lookup that fails gives a null handle, and a lookup on a null handle gives another one.
  // Callers can therefore chain lookups and test the result once, while changes through a null
  // handle throw.
  EXPECT_TRUE(none.FindChild("a").FindChild("b").IsNull());
  EXPECT_EQ(none.Attribute("a"), "");
  EXPECT_FALSE(none.HasAttribute("a"));
  EXPECT_EQ(none.Text(), "");
  EXPECT_EQ(none.XmlText(), "");
  EXPECT_THROW(none.AppendChild("a"), EXmlError);
  EXPECT_THROW(none.GetChild("a"), EXmlError);
  EXPECT_THROW(none.SetAttribute("a", "1"), EXmlError);
  EXPECT_THROW(none.SetText("a"), EXmlError);
  EXPECT_THROW(none.AppendCData("a"), EXmlError);
  EXPECT_THROW(none.MoveToEnd(), EXmlError);

  // Nor can a node of a kind that does not allow it.
  auto document = Dom().NewDocument();
  TXmlNode top = document->DocumentNode();
  TXmlNode root = top.AppendChild("root");
  // A document can hold one root element. AppendChild and InsertFirstChild would add a second and
  // are refused, while GetChild for the existing name succeeds because it finds the node and
  // creates nothing.
  EXPECT_THROW(top.AppendChild("second"), EXmlError);
  EXPECT_THROW(top.InsertFirstChild("second"), EXmlError);
  EXPECT_EQ(top.GetChild("root"), root);
  EXPECT_THROW(top.SetAttribute("a", "1"), EXmlError);
  EXPECT_THROW(top.SetText("a"), EXmlError);
  root.SetText("t");
  TXmlNode text = root.Child(0);
  EXPECT_THROW(text.AppendChild("a"), EXmlError);
  EXPECT_THROW(text.SetAttribute("a", "1"), EXmlError);
  EXPECT_THROW(text.AppendCData("a"), EXmlError);
  // The refused calls must leave no trace in the tree. The text also shows the defaults of a new
  // document: version 1.0 and encoding UTF-8.
  EXPECT_EQ(document->DocumentText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>t</root>\r\n");
}

TEST_P(XmlDom, AParseErrorSaysWhatAndWhere) {
  // clang-format off
  struct Case { std::string text; int line; const char* reason; };
  const Case cases[] = {
      {"<a>\n  <b></c>\n</a>", 2, "Opening and ending tag mismatch"},
      {"", 1, ""},
      {"<a>", 1, ""},
      {"<a/><b/>", 1, ""},
      {"<p:a/>", 1, ""},  // undeclared prefix
      {"<a>\n\n&x;</a>", 3, ""},
      {"<a>\xE9</a>", 1, ""},  // not UTF-8
  };
  // clang-format on
  for (const auto& c : cases) {
    try {
      Parse(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const EXmlParseError& error) {
      EXPECT_EQ(error.Line(), c.line) << error.what();
      EXPECT_GT(error.Column(), 0) << error.what();
      // An empty reason in the table matches whatever the parser says, since find of an empty
      // string returns 0. It is used where the wording is left open between the two libraries.
      EXPECT_NE(error.Reason().find(c.reason), std::string::npos) << error.what();
      std::string start = "XML text: line " + std::to_string(c.line) + ", column ";
      // rfind with start position 0 can match at the front alone, so this tests a prefix; the
      // column after it is left open.
      EXPECT_EQ(std::string(error.what()).rfind(start, 0), 0u) << error.what();
    }
  }

  // A file names itself; one that cannot be read says so, not as a parse error.
  std::ofstream(Path("bad.xml"), std::ios::binary) << "<a>\n<b>\n</a>";
  try {
    Dom().ParseFile(Path("bad.xml"));
    ADD_FAILURE() << "parsed bad.xml";
  } catch (const EXmlParseError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(Path("bad.xml") + ": line 3, column ", 0), 0u)
        << error.what();
  }
  // Opening a FIFO for reading waits until a writer appears, and there is none here, so a plain
  // blocking open would hang the test. The empty name yields the temporary folder itself, a
  // directory in place of a file.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const char* name : {"missing.xml", "fifo", ""}) {
    try {
      Dom().ParseFile(Path(name));
      ADD_FAILURE() << "parsed " << name;
    } catch (const EXmlParseError& error) {
      ADD_FAILURE() << error.what();
    } catch (const EXmlError& error) {
      EXPECT_NE(std::string(error.what()).find(Path(name)), std::string::npos) << error.what();
    }
  }
}

// What a parser may let pass but XML forbids: each is refused where it stands.
TEST_P(XmlDom, TextsThatBreakTheRulesOfXmlAreRefused) {
  // clang-format off
  struct Case { std::string text; int line; };
  // The line is that of the offending place, not of the start of the document or element. Among
  // the less obvious cases, D800 is a surrogate and not a character, EF BF BE is the forbidden
  // U+FFFE, a prefix cannot be bound to an empty namespace, and a name may hold one colon at most.
  // In the p:b case p is fine, as its declaration on the same element counts even though it comes
  // later.
  const Case cases[] = {
      {"<a x='1' x='2'/>", 1},                      // an attribute twice
      {"<a/>\n<b/>", 2},                            // two roots
      {"<a/>\nx", 2},                               // text after the root
      {"x<a/>", 1},                                 // text before it
      {"<a x='<'/>", 1},
      {"<a>\na & b</a>", 2},                        // a bare ampersand
      {"<a>\n&#1;</a>", 2},                         // a character XML cannot carry
      {"<a>&#xD800;</a>", 1},
      {"<a>&#65</a>", 1},
      {"<a>\n]]></a>", 2},
      {"<!--a--b--><a/>", 1},
      {"<a/>\n<?xml version='1.0'?>", 2},           // a declaration not at the start
      {"<?xml encoding='UTF-8'?><a/>", 1},
      {"<a/><!DOCTYPE a>", 1},
      {"<a>\xC0\xAF</a>", 1},                       // an over-long UTF-8 form
      {"<a>\xEF\xBF\xBE</a>", 1},
      {"<a>\n<p:b q:c='1' xmlns:p='u'/></a>", 2},   // an undeclared attribute prefix
      {"<a><b xmlns:p='u'/>\n<p:c/></a>", 2},       // declared by a sibling only
      {"<a xmlns:p=''/>", 1},
      {"<a:b:c xmlns:a='u'/>", 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    try {
      Parse(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const EXmlParseError& error) {
      EXPECT_EQ(error.Line(), c.line) << c.text << ": " << error.what();
      EXPECT_FALSE(error.Reason().empty()) << c.text;
    }
  }

  // Nesting is bounded, so that no walk over a tree runs out of stack.
  auto nested = [](int Depth) {
    std::string text;
    for (int i = 0; i < Depth; ++i) text += "<a>";
    for (int i = 0; i < Depth; ++i) text += "</a>";
    return text;
  };
  // The neighbouring depths pin the bound exactly: 257 open elements pass and 258 do not. The
  // third text goes far beyond it, where an unbounded recursive walk would risk the stack.
  EXPECT_NO_THROW(Parse(nested(257)));
  EXPECT_THROW(Parse(nested(258)), EXmlParseError);
  EXPECT_THROW(Parse(nested(100000)), EXmlParseError);
}

// One element with many attributes took libxml2 time quadratic in their number: beyond the
// bound the text is refused at the element, in memory, from a file and in UTF-16 alike.
TEST_P(XmlDom, AttributesBeyondTheBoundAreRefusedAtTheirElement) {
  // Builds one element with numbered attributes so that no name occurs twice; for a count of 2 and
  // the value 1 it is <b a0='1' a1='1'/>.
  auto element = [](int Attributes, std::string_view Value) {
    std::string text = "<b";
    for (int i = 0; i < Attributes; ++i) text += fmt::format(" a{}='{}'", i, Value);
    return text + "/>";
  };
  auto utf16 = [](std::string_view Text) {
    // Starts with the little-endian byte-order mark and adds a zero byte after each character,
    // which is UTF-16 for ASCII text only. The braces append exactly two characters; a C string
    // would end at the zero.
    std::string bytes = "\xFF\xFE";
    for (char c : Text) bytes += {c, '\0'};
    return bytes;
  };
  const int bound = kXmlMaxElementAttributes;
  // clang-format off
  struct Case { std::string text; bool refused; };
  const Case cases[] = {
      {"<r>\n<!-- " + element(bound + 1, "1") + " -->\n" + element(bound, "1") + "</r>", false},
      // Values that look like markup count as values.
      {"<r>\n\n" + element(bound, "/> x=\"1\" y=\"2\" z=\"3\"") + "</r>", false},
      {"<r>\n<![CDATA[" + element(bound + 1, "1") + "]]>\n" + element(bound + 1, "1") + "</r>",
       true},
      {"<r>\n\n" + element(bound + 1, "1") + "</r>", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::ofstream(Path("big.xml"), std::ios::binary) << c.text;
    std::ofstream(Path("big16.xml"), std::ios::binary) << utf16(c.text);
    // The same expectations run for text in memory, a UTF-8 file and a UTF-16 file, so the bound
    // has to hold whichever way the bytes come in.
    const std::function<void()> parses[] = {[&] { Parse(c.text); },
                                            [&] { Dom().ParseFile(Path("big.xml")); },
                                            [&] { Dom().ParseFile(Path("big16.xml")); }};
    for (const auto& parse : parses) {
      if (!c.refused) {
        // The texts are long, so a failure shows just their first 80 characters.
        EXPECT_NO_THROW(parse()) << c.text.substr(0, 80);
        continue;
      }
      try {
        parse();
        ADD_FAILURE() << "parsed: " << c.text.substr(0, 80);
      } catch (const EXmlParseError& error) {
        EXPECT_EQ(error.Code(), kXmlBoundExceeded) << error.what();
        EXPECT_EQ(error.Line(), 3) << error.what();
        EXPECT_EQ(error.Reason(), fmt::format("Element b has more than {} attributes", bound));
      }
    }
  }
}

// libxml2 looks a prefix up through every namespace declaration in scope: beyond the bound the
// text is refused at the element that brings them in, however they are spread over it and the
// elements it lies in.
TEST_P(XmlDom, NamespaceDeclarationsInScopeAreBounded) {
  auto declarations = [](std::string_view Prefix, int Count) {
    std::string text;
    for (int i = 0; i < Count; ++i) text += fmt::format(" xmlns:{}{}='u'", Prefix, i);
    return text;
  };
  const int bound = kXmlMaxNamespacesInScope;
  // The root brings in half of the declarations and the element e brings bound - half, so the sum
  // is exactly the bound even when the bound is odd.
  const int half = bound / 2;
  const std::string root = "<r" + declarations("a", half) + ">\n";
  // clang-format off
  struct Case { std::string text; bool refused; };
  // In the first case the total equals the bound and passes. In the second the declarations of one
  // sibling go out of scope before the next begins. The refused cases exceed the bound by one
  // through the default declaration xmlns='v', once on e itself and once on its parent, so it
  // counts like a prefixed one.
  const Case cases[] = {
      {root + "<e" + declarations("b", bound - half) + "><a0:x/></e>\n</r>", false},
      // Siblings do not add up.
      {root + "<e" + declarations("b", bound - half) + "/><e" + declarations("c", bound - half) +
       "/>\n</r>", false},
      {root + "<e xmlns='v'" + declarations("b", bound - half) + "/>\n</r>", true},
      {"<r xmlns='v'>\n<e" + declarations("b", bound) + "/>\n</r>", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    if (!c.refused) {
      EXPECT_NO_THROW(Parse(c.text)) << c.text.substr(0, 80);
      continue;
    }
    try {
      Parse(c.text);
      ADD_FAILURE() << "parsed: " << c.text.substr(0, 80);
    } catch (const EXmlParseError& error) {
      EXPECT_EQ(error.Code(), kXmlBoundExceeded) << error.what();
      EXPECT_EQ(error.Line(), 2) << error.what();
      EXPECT_EQ(error.Reason(),
                fmt::format("Element e has more than {} namespace declarations in scope", bound));
    }
  }
}

// Files whose bytes below 0x80 need not be the ASCII characters they look like: their markup
// cannot be counted before the parse, so they are refused.
TEST_P(XmlDom, AFileInAnEncodingThatCanHideItsMarkupIsRefused) {
  // clang-format off
  struct Case { const char* name; std::string bytes; };
  // The UCS-4 text is given with its length of 16, four characters of four bytes, because a string
  // built from a C literal alone would stop at the first zero byte.
  const Case cases[] = {
      {"utf7.xml", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><a>+AGE-</a>"},
      {"jis.xml", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><a/>"},
      {"ucs4.xml", std::string("<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 16)},
      {"ebcdic.xml", "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    EXPECT_THROW(Dom().ParseFile(Path(c.name)), EXmlParseError) << c.name;
  }
}

// A document type can add attributes through its attribute lists and elements through its
// entities, which libxml2 reads: those count as well, from their declaration. pugixml takes
// neither.
TEST(LibXmlDom, AttributesADocumentTypeAddsCountToo) {
  std::string declared = "<!DOCTYPE r [\n<!ATTLIST b";
  // The character reference is resolved when the declaration is read, so the stored entity text
  // begins with a real "<" and makes an element once the entity is used.
  std::string entity = "<!DOCTYPE r [<!ENTITY e \"&#60;b";
  // The loop includes the bound itself, which makes one attribute more than allowed.
  for (int i = 0; i <= kXmlMaxElementAttributes; ++i) {
    declared += fmt::format(" a{} CDATA '1'", i);
    entity += fmt::format(" a{}='1'", i);
  }
  // Namespace declarations a document type adds to every element of a name.
  std::string namespaces = "<!DOCTYPE r [<!ATTLIST b";
  for (int i = 0; i < kXmlMaxNamespacesInScope / 2 + 1; ++i) {
    namespaces += fmt::format(" xmlns:p{} CDATA 'u{}'", i, i);
  }
  // clang-format off
  struct Case { std::string text; int line; };
  const Case cases[] = {
      {declared + ">]>\n<r><b/></r>", 2},
      {entity + "/>\">]>\n<r>\n&e;</r>", 1},
      {namespaces + ">]>\n<r><b>\n<b/></b></r>", 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      LibXmlDom().ParseText(c.text);
      ADD_FAILURE() << "parsed: " << c.text.substr(0, 80);
    } catch (const EXmlParseError& error) {
      EXPECT_EQ(error.Code(), kXmlBoundExceeded) << error.what();
      EXPECT_EQ(error.Line(), c.line) << error.what();
    }
  }
}

TEST_P(XmlDom, AFileIsReadInTheEncodingItsMarkOrDeclarationNames) {
  // clang-format off
  struct Case { const char* name; std::string bytes; };
  // Each file holds the same two characters, U+00E9 and U+20AC, in a different encoding, so a
  // single expected value serves them all. The UTF-16 literals contain zero bytes and need their
  // length of 20: 2 for the mark and 2 for each of 9 characters.
  const Case cases[] = {
      {"utf16le.xml", std::string("\xFF\xFE<\0a\0>\0\xE9\0\xAC\x20<\0/\0a\0>\0", 20)},
      {"utf16be.xml", std::string("\xFE\xFF\0<\0a\0>\0\xE9\x20\xAC\0<\0/\0a\0>", 20)},
      {"cp1252.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xE9\x80</a>"},
      {"utf8bom.xml", "\xEF\xBB\xBF<a>\xC3\xA9\xE2\x82\xAC</a>"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    auto document = Dom().ParseFile(Path(c.name));
    EXPECT_EQ(RootOf(*document).Text(), "\xE9\x80") << c.name;
  }
}

TEST_P(XmlDom, ParsedTextsAreModelText) {
  // Text in memory is UTF-8 whatever its declaration says; a byte-order mark is skipped.
  auto fromText = Parse(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
      "<a n=\"\xC3\xA9\xE2\x82\xAC\">\xE4\xB8\xAD</a>");
  EXPECT_EQ(RootOf(*fromText).Attribute("n"), "\xE9\x80");
  EXPECT_EQ(RootOf(*fromText).Text(), "?");  // beyond Windows-1252
  // A file is read in the encoding it declares.
  std::ofstream(Path("latin1.xml"), std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>";
  auto fromFile = Dom().ParseFile(Path("latin1.xml"));
  EXPECT_EQ(RootOf(*fromFile).Text(), "\xE9");
  EXPECT_EQ(RootOf(*fromFile).XmlText(), "<a>\xC3\xA9</a>");
  // Names too.
  auto names = Dom().NewDocument();
  TXmlNode element = names->DocumentNode().AppendChild("\xE9l");
  EXPECT_EQ(element.XmlText(), "<\xC3\xA9l/>");
  // Names passed to a lookup are model text as well, so the byte E9 has to find the element whose
  // name is written as C3 A9.
  EXPECT_EQ(names->DocumentNode().FindChild("\xE9l"), element);
  EXPECT_EQ(element.Name(), "\xE9l");
}

TEST_P(XmlDom, ParsedDocumentsAreWrittenBackAsTheyWere) {
  // clang-format off
  const std::string documents[] = {
      "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:k=\"v\" k=\"w\"><p:b/><c xml:lang=\"de\"/></p:a>",
      "<!--before--><?pi data?><a><!--in--><?x?></a>",
      "<a>x &amp; y<b/>\n z </a>",
  };
  // clang-format on
  for (const auto& text : documents) {
    auto document = Parse(text);
    // Comparing at the document node includes the comment and the processing instruction before
    // the root. The first text also fixes the order of namespace declarations and attributes, with
    // xmlns:p ahead of xmlns.
    EXPECT_EQ(document->DocumentNode().XmlText(), text);
  }
  auto document = Parse(documents[0]);
  TXmlNode a = RootOf(*document);
  EXPECT_EQ(a.Name(), "p:a");
  EXPECT_EQ(a.Attribute("p:k"), "v");
  EXPECT_EQ(a.Attribute("k"), "w");
  // Namespace declarations are read and set like ordinary attributes, under the names they have in
  // the text.
  EXPECT_EQ(a.Attribute("xmlns:p"), "urn:p");
  EXPECT_EQ(a.Attribute("xmlns"), "urn:d");
  EXPECT_EQ(a.FindChild("p:b").Name(), "p:b");
  // Children are looked up by their full name with the prefix, so "b" does not find p:b.
  EXPECT_TRUE(a.FindChild("b").IsNull());
  EXPECT_EQ(a.FindChild("c").Attribute("xml:lang"), "de");
  a.SetAttribute("p:k", "v2");
  a.SetAttribute("xmlns", "urn:e");
  EXPECT_EQ(
      a.XmlText(),
      "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:e\" p:k=\"v2\" k=\"w\"><p:b/><c xml:lang=\"de\"/></p:a>");
}

TEST_P(XmlDom, OnlyBlankTextBesideElementsIsLayout) {
  // clang-format off
  struct Case { const char* text; const char* read; };
  // Whether a blank text stays depends on its parent. In the first case the space inside b stays
  // because b has no child element, while the line breaks around b and c go because their parent a
  // has some. A text with one visible character stays with all its blanks, as in "x <b/> y".
  const Case cases[] = {
      {"<a>\r\n  <b> </b>\r\n  <c/>\r\n</a>", "<a><b> </b><c/></a>"},
      {"<a>\t<!--c--> <b/>&#13;</a>", "<a><!--c--><b/></a>"},
      {"<a> <![CDATA[x]]> </a>", "<a> <![CDATA[x]]> </a>"},
      {"<a>x <b/> y</a>", "<a>x <b/> y</a>"},
      {"<a> &#13;</a>", "<a> &#13;</a>"},
      // Judged whole: a blank piece beside a character reference is part of a text that is not
      // blank, and a blank text before CDATA goes only when an element follows later.
      {"<a>  &amp;  <b/> &lt; </a>", "<a>  &amp;  <b/> &lt; </a>"},
      {"<a><b/> &#13; <c/></a>", "<a><b/><c/></a>"},
      {"<a> <![CDATA[x]]> <b/> </a>", "<a><![CDATA[x]]><b/></a>"},
      {"<a> <!--c--> <?p?> <b> <c/> x </b> </a>", "<a><!--c--><?p?><b><c/> x </b></a>"},
      {"<a>\r\n <b>\r\n</b>\r\n\t<c>&amp;\r\n</c>&#13;\r\n</a>", "<a><b>\n</b><c>&amp;\n</c></a>"},
      {"<a><b/>x&amp; <c/>&lt; </a>", "<a><b/>x&amp; <c/>&lt; </a>"},
      // Blank texts beside comments and processing instructions of an element without elements
      // stay, also where the layout elsewhere goes.
      {"<r>\n <a> <!--c--> </a>\n <b>x<?p?> </b>\n</r>",
       "<r><a> <!--c--> </a><b>x<?p?> </b></r>"},
      {"<r>\n <a/>\n <b> <![CDATA[x]]></b>\n</r>", "<r><a/><b> <![CDATA[x]]></b></r>"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Reparsed(c.text), c.read) << c.text;
  // A text longer than the pieces a parser hands on, blank but for its end.
  const std::string longText = std::string(70000, ' ') + "x";
  // The first pieces of this text are pure blanks beside an element, so a decision made piece by
  // piece would lose them; the whole text has to be seen first.
  EXPECT_EQ(Reparsed("<a><b/>" + longText + "<c/></a>"), "<a><b/>" + longText + "<c/></a>");

  auto document = Dom().NewDocument();
  TXmlNode a = document->DocumentNode().AppendChild("a");
  a.SetText(" ");
  a.AppendCData(" ");
  // The text read here is a blank followed by a CDATA section with another blank. There is no
  // child element, so both stay and the value is two spaces.
  auto parsed = Parse(a.XmlText());
  EXPECT_EQ(RootOf(*parsed).Text(), "  ");
}

TEST_P(XmlDom, ParsedElementsKnowTheirNamespaceAndLine) {
  auto document = Parse(
      "<?xml version=\"1.0\"?>\r\n<a xmlns=\"urn:d\" xmlns:p=\"urn:p\">\r\n  <p:b>\n"
      "    <c xmlns=\"\"/><p:e xml:lang=\"de\"/>\n  </p:b>\n\n  <d/></a>");
  TXmlNode a = RootOf(*document);
  TXmlNode b = a.FindChild("p:b");
  // clang-format off
  struct Case { TXmlNode node; const char* uri; int line; };
  const Case cases[] = {
      {a, "urn:d", 2},
      {b, "urn:p", 3},
      {b.FindChild("c"), "", 4},  // xmlns="" takes the default away
      {b.FindChild("p:e"), "urn:p", 4},
      {a.FindChild("d"), "urn:d", 7},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(c.node.NamespaceURI(), c.uri) << c.node.Name();
    EXPECT_EQ(c.node.Line(), c.line) << c.node.Name();
  }
  EXPECT_EQ(a.AppendChild("n").Line(), 0);  // not parsed
  EXPECT_EQ(Parse("<a/>")->DocumentNode().Line(), 0);
  EXPECT_EQ(Dom().NewDocument()->DocumentNode().AppendChild("a").NamespaceURI(), "");
  EXPECT_EQ(TXmlNode().Line(), 0);
  EXPECT_EQ(TXmlNode().NamespaceURI(), "");
}

TEST_P(XmlDom, ElementsAreInsertedWithTheDeclarationTheyNeed) {
  auto document = Parse("<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><x/></a>");
  TXmlNode a = RootOf(*document);
  TXmlNode x = a.FindChild("x");
  // The third argument is the child to insert before, and a null handle means at the end. Starting
  // from x alone, the calls give p:b x, then p:b x p:c, then p:b e x p:c, and f goes last. A
  // declaration is written on the new element when its prefix, or the default, is not already
  // bound to the wanted namespace in that place.
  TXmlNode b = a.InsertElement("p:b", "urn:p", x);  // bound above: no declaration
  a.InsertElement("p:c", "urn:q", {});              // the prefix bound elsewhere
  a.InsertElement("e", "urn:d", x);
  a.InsertElement("f", "urn:f", {});
  b.InsertElement("g", "", {});
  const std::string expected =
      "<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:b><g/></p:b><e/><x/><p:c xmlns:p=\"urn:q\"/>"
      "<f xmlns=\"urn:f\"/></a>";
  EXPECT_EQ(a.XmlText(), expected);
  EXPECT_EQ(a.FindChild("p:c").NamespaceURI(), "urn:q");
  EXPECT_EQ(a.FindChild("f").NamespaceURI(), "urn:f");
  EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"p:b", "e", "x", "p:c", "f"}));
  EXPECT_EQ(Reparsed(expected), expected);

  EXPECT_THROW(a.InsertElement("p:h", "", {}), EXmlError);  // a prefix needs a namespace
  // The node to insert before has to be a direct child of the node called; g lies inside p:b, so a
  // refuses it.
  EXPECT_THROW(a.InsertElement("h", "urn:d", b.FindChild("g")), EXmlError);      // no child of a
  EXPECT_THROW(document->DocumentNode().InsertElement("h", "", {}), EXmlError);  // one root
  EXPECT_THROW(TXmlNode().InsertElement("h", "", {}), EXmlError);
  // The failed insertions must not leave a half-made element or declaration in the tree.
  EXPECT_EQ(a.XmlText(), expected);

  auto empty = Dom().NewDocument();
  TXmlNode root = empty->DocumentNode().InsertElement("r:s", "urn:r", {});
  EXPECT_EQ(root.NamespaceURI(), "urn:r");
  EXPECT_EQ(root.XmlText(), "<r:s xmlns:r=\"urn:r\"/>");
}

TEST_P(XmlDom, TextsAreAppendedAndRemovedNodesKeepTheirHandles) {
  auto document = Parse("<a>\n  <b k=\"v\"><c/></b>\n  <d> </d>\n  <e>x</e>\n</a>");
  TXmlNode a = RootOf(*document);
  TXmlNode b = a.FindChild("b");
  b.Remove();
  b.Remove();  // already out
  EXPECT_TRUE(b.Parent().IsNull());
  EXPECT_EQ(b.XmlText(), "<b k=\"v\"><c/></b>");
  // Removal cuts the link to the parent and nothing below it, so the subtree can still be walked
  // and written.
  EXPECT_EQ(b.FindChild("c").Parent(), b);
  EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"d", "e"}));

  TXmlNode e = a.FindChild("e");
  e.AppendText(" y");
  e.AppendText("");
  // Appending a text adds a node and does not lengthen the one before, so x, " y" and the empty
  // text are three children.
  EXPECT_EQ(e.ChildCount(), 3);
  EXPECT_EQ(e.Text(), "x y");
  EXPECT_THROW(e.Child(0).AppendText("z"), EXmlError);  // no element
  a.AppendText("\r\n\t");
  TXmlNode blank = a.Child(a.ChildCount() - 1);
  // This goes further than the layout rule of the parser. The parse kept the single space in d
  // because d has no child element, but the call removes it, and also the empty text in e.
  // Therefore e is left with two texts and d is written as <d/>.
  document->DropBlankTexts();
  EXPECT_TRUE(blank.Parent().IsNull());
  EXPECT_EQ(ChildNames(a.FindChild("e")), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(document->DocumentText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><d/><e>x y</e></a>\r\n");
}

TEST_P(XmlDom, ChildrenAreWalkedWithoutCounting) {
  auto document = Parse("<a><b/>t<c/><d/></a>");
  TXmlNode a = RootOf(*document);
  auto walked = [](TXmlNode Node) {
    std::vector<std::string> names;
    // The walk ends when the handle converts to false, which is how NextSibling answers after the
    // last child. Taking one node from the next avoids asking for a count or an index.
    for (TXmlNode child = Node.FirstChild(); child; child = child.NextSibling()) {
      names.push_back(child.Kind() == TXmlNodeKind::xnText ? child.Text() : child.Name());
    }
    return names;
  };
  EXPECT_EQ(walked(a), (std::vector<std::string>{"b", "t", "c", "d"}));
  TXmlNode b = a.FirstChild();
  TXmlNode c = a.FindChild("c");
  c.Remove();
  b.Remove();
  EXPECT_EQ(walked(a), (std::vector<std::string>{"t", "d"}));
  // Nodes taken out stand beside nothing, whatever keeps them.
  EXPECT_TRUE(c.NextSibling().IsNull());
  EXPECT_TRUE(b.NextSibling().IsNull());
  EXPECT_EQ(walked(document->DocumentNode()), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(document->DocumentNode().NextSibling().IsNull());
  EXPECT_TRUE(TXmlNode().FirstChild().IsNull());
  EXPECT_TRUE(TXmlNode().NextSibling().IsNull());
}

TEST_P(XmlDom, NamesAndAttributesCompareWithoutCopies) {
  auto document = Parse(
      "<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:b k=\"v\" e=\"\" u=\"\xC3\xA9\xC4\x81\" "
      "r=\"x&amp;&#65;\"><c xmlns=\"\"/>t</p:b></a>");
  TXmlNode a = RootOf(*document);
  TXmlNode b = a.FindChild("p:b");
  TXmlNode made = a.AppendChild("q:m");  // made without a namespace, its prefix in its name
  // clang-format off
  struct NameCase { TXmlNode node; const char* local; const char* prefix; const char* uri; };
  const NameCase names[] = {
      {a, "a", "", "urn:d"},
      {b, "b", "p", "urn:p"},
      {b.FindChild("c"), "c", "", ""},
      {made, "m", "q", ""},
      {b.Child(1), "", "", ""},  // a text
      {TXmlNode(), "", "", ""},
  };
  // clang-format on
  for (const auto& c : names) {
    // The comparisons use the UTF-8 forms, split into local name and prefix. A node made by code
    // has no namespace, yet its name is split at the colon in the same way.
    EXPECT_EQ(c.node.LocalNameUtf8(), c.local) << c.node.Name();
    EXPECT_EQ(c.node.PrefixUtf8(), c.prefix) << c.node.Name();
    EXPECT_EQ(c.node.NamespaceURIUtf8(), c.uri) << c.node.Name();
  }

  TXmlNode lacking = a.AppendChild("\xE9");
  auto parsed = Parse("<x:\xC4\x81 xmlns:x=\"urn:x\"/>");
  // clang-format off
  struct NameIsCase { TXmlNode node; std::string name; bool is; };
  // NameIs has to give the same answer as comparing Name, including where the conversion loses
  // something. C4 81 has no Windows-1252 form, so Name gives "x:?" and that is the name that
  // matches. E9 does have one, so "?" does not match it. Nodes without a name match the empty
  // string.
  const NameIsCase nameIs[] = {
      {b, "p:b", true}, {b, "b", false}, {b, "p:", false}, {b, "q:b", false},
      {made, "q:m", true}, {made, "m", false},
      {lacking, "\xE9", true}, {lacking, "?", false},
      {RootOf(*parsed), "x:?", true},  // the code page lacks the character
      {RootOf(*parsed), "x:\xE9", false},
      {b.Child(1), "", true}, {TXmlNode(), "", true}, {TXmlNode(), "a", false},
  };
  // clang-format on
  for (const auto& c : nameIs) {
    EXPECT_EQ(c.node.NameIs(c.name), c.is) << c.node.Name() << " is " << c.name;
    EXPECT_EQ(c.node.Name() == c.name, c.is) << c.node.Name();
  }

  // clang-format off
  struct AttributeCase { TXmlNode node; const char* name; std::string value; bool is; bool present; };
  const AttributeCase attributes[] = {
      {b, "k", "v", true, true},
      {b, "k", "w", false, true},
      {b, "k", "", false, true},
      {b, "e", "", true, true},
      {b, "e", "v", false, true},
      {b, "x", "", true, false},    // a missing attribute reads as empty
      {b, "x", "v", false, false},
      {b, "u", "\xE9?", true, true},  // model text; the code page lacks the second character
      {b, "u", "\xE9\xE9", false, true},
      {b, "r", "x&A", true, true},
      {a, "xmlns:p", "urn:p", true, true},
      {b.Child(1), "k", "", true, false},
      {TXmlNode(), "k", "", true, false},
  };
  // clang-format on
  for (const auto& c : attributes) {
    // The flag starts as the opposite of the expected answer, so the test fails if AttributeIs
    // does not write it.
    bool present = !c.present;
    EXPECT_EQ(c.node.AttributeIs(c.name, c.value, &present), c.is) << c.name << "=" << c.value;
    EXPECT_EQ(present, c.present) << c.name;
    // The quick comparison is held against reading the value, so the two ways cannot drift apart.
    // AttributeIs returns true for a missing attribute and an empty value, and the flag alone
    // tells that from an attribute that is present and empty.
    EXPECT_EQ(c.node.Attribute(c.name) == c.value, c.is) << c.name << "=" << c.value;
  }
}

// A text cut off inside its markup, as a truncated file is: the pugixml form says what broke and
// where, at the very end of the text.
TEST(PugiXmlDom, ATextCutOffInsideItsMarkupSaysWhereItEnds) {
  struct Case {
    const char* Text;
    int Column;
    const char* Reason;
  };
  // The last two texts are complete markup without a root element, so the error lies one past the
  // last character: 21 characters give column 22, and 12 give column 13.
  const Case cases[] = {
      {"<r><a", 5, "Error parsing start element tag"},
      {"<r><a>x</ax", 10, "Opening and ending tag mismatch"},
      {"<?xml version=\"1.0\"?>", 22, ""},
      {"<!DOCTYPE r>", 13, ""},
  };
  for (const Case& c : cases) {
    try {
      PugiXmlDom().ParseText(c.Text);
      ADD_FAILURE() << "parsed: " << c.Text;
    } catch (const EXmlParseError& error) {
      EXPECT_EQ(error.Line(), 1) << error.what();
      EXPECT_EQ(error.Column(), c.Column) << error.what();
      EXPECT_NE(error.Reason().find(c.Reason), std::string::npos) << error.what();
    }
  }
}

// The parameters are addresses of what the two functions return by reference, so those objects
// have to live as long as the tests run. Name() becomes part of the test name, which GoogleTest
// limits to letters, digits and underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(Dom, XmlDom, ::testing::Values(&LibXmlDom(), &PugiXmlDom()),
                         [](const ::testing::TestParamInfo<const TXmlDom*>& Info) {
                           return std::string(Info.param->Name());
                         });

// A watch on the thread sees a libxml2 parse's progress and can stop it; watches nest.
TEST(XmlParseWatch, ReportsTheShareReadAndStopsTheParseWhenAnsweredFalse) {
  std::string text = "<r>";
  // With the root this makes 20001 elements. The test expects a report for every 4096 of them, so
  // a full parse gives 20001 / 4096 = 4 reports.
  for (int i = 0; i < 20000; ++i) text += "<e/>";
  text += "</r>";
  struct Case {
    const char* what;
    int stopAt;  // the report that answers false; 0 never
    bool parsed;
  };
  const Case cases[] = {{"watched", 0, true}, {"stopped at the second report", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> shares;
    // The outer watch would stop a parse at its first report. That the first case parses to the
    // end proves that the innermost watch alone is asked.
    TXmlParseWatch outer([](double) { return false; });
    {
      TXmlParseWatch watch([&](double Share) {
        shares.push_back(Share);
        // The share is stored before the comparison, so the size is at least 1 and a stopAt of 0
        // never matches. With 2 the second report answers false and the parse ends with exactly
        // two shares.
        return static_cast<int>(shares.size()) != c.stopAt;
      });
      EXPECT_EQ(TXmlParseWatch::Current(), &watch);
      if (c.parsed) {
        EXPECT_NO_THROW(LibXmlDom().ParseText(text));
      } else {
        EXPECT_THROW(LibXmlDom().ParseText(text), EXmlParseCancelled);
      }
    }
    // Leaving the block destroyed the inner watch, which has to put the outer one back, also after
    // a cancelled parse. After the loop no watch is left on the thread.
    EXPECT_EQ(TXmlParseWatch::Current(), &outer);
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.size(), c.parsed ? 20001u / 4096u : 2u);
    for (size_t i = 0; i < shares.size(); ++i) {
      // The shares must rise strictly, starting above zero and going no higher than 1, so a
      // progress display based on them does not stand still or run backwards.
      EXPECT_GT(shares[i], i == 0 ? 0.0 : shares[i - 1]);
      EXPECT_LE(shares[i], 1.0);
    }
  }
  EXPECT_EQ(TXmlParseWatch::Current(), nullptr);
}

}  // namespace
}  // namespace qor
