// The libxml2 DOM keeps each document's nodes in an arena of its own and frees them with the
// document; these cases change, free and parse documents beside each other, and fail under the
// address sanitizer when a block is freed the wrong way or read after its arena went. Beside
// them, what the libxml2 form alone does while it parses.

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xml/libxml_dom.h"
#include "xml/pugi_dom.h"

namespace qor {
namespace {

// Compact text as the DOM writes it, so that a parse reads back to the same text.
std::string Objects(int Count, const std::string& Tag = "o") {
  std::string text = "<r>";
  for (int i = 0; i < Count; ++i) {
    std::string n = std::to_string(i);
    text += "<" + Tag + " n=\"" + n + "\" v=\"a value long enough to leave the node " + n +
            "\">text " + n + "</" + Tag + ">";
  }
  return text + "</r>";
}

TXmlNode Root(TXmlDocument& Document) {
  return Document.DocumentNode().FindChild("r");
}

TEST(LibXmlArena, DocumentsKeepTheirNodesWhileOthersComeAndGo) {
  const std::string text = Objects(2000);
  auto kept = LibXmlDom().ParseText(text);
  auto built = LibXmlDom().NewDocument();
  built->DocumentNode().AppendChild("r").AppendChild("b").SetAttribute("k", "v");
  for (int round = 0; round < 3; ++round) {
    auto other = LibXmlDom().ParseText(Objects(3000, "p"));
    TXmlNode root = Root(*other);
    root.Child(0).SetAttribute("v", "changed");
    root.Child(1).SetText("changed");
    other.reset();
    auto fresh = LibXmlDom().NewDocument();
    fresh->DocumentNode().AppendChild("r").SetText(Objects(500));
  }
  EXPECT_EQ(Root(*kept).XmlText(), text);
  EXPECT_EQ(Root(*built).XmlText(), "<r><b k=\"v\"/></r>");
}

// Edits of a parsed document free blocks of its arena (kept until the document goes) and
// allocate new ones, small and beyond the arena's largest block, from both sides of the parse.
TEST(LibXmlArena, EditsOfAParsedDocumentReadBack) {
  const std::string longText(20000, 'x');
  struct Case {
    const char* Name;
    std::function<void(TXmlNode)> Edit;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"attribute set again", [](TXmlNode o) { o.SetAttribute("v", "w"); },
       "<o n=\"0\" v=\"w\">text 0</o>"},
      {"text replaced", [](TXmlNode o) { o.SetText("new"); },
       "<o n=\"0\" v=\"a value long enough to leave the node 0\">new</o>"},
      {"long text and long attribute",
       [&longText](TXmlNode o) {
         o.SetText(longText);
         o.SetAttribute("v", longText);
         o.SetText("short");
       },
       "<o n=\"0\" v=\"" + longText + "\">short</o>"},
      {"children replaced",
       [](TXmlNode o) {
         o.SetText("");
         o.AppendChild("c").SetAttribute("k", "1");
         o.InsertElement("q:d", "urn:q", TXmlNode()).AppendText("t");
         o.Child(0).Remove();
         o.AppendCData("]]>");
       },
       "<o n=\"0\" v=\"a value long enough to leave the node 0\">"
       "<q:d xmlns:q=\"urn:q\">t</q:d><![CDATA[]]]]><![CDATA[>]]></o>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto document = LibXmlDom().ParseText(Objects(300));
    TXmlNode object = Root(*document).Child(0);
    // Each edit gives the same tree again; done often, it frees and allocates many blocks.
    for (int i = 0; i < 50; ++i) c.Edit(object);
    EXPECT_EQ(object.XmlText(), c.Expected);
    EXPECT_EQ(Root(*document).Child(299).XmlText(),
              "<o n=\"299\" v=\"a value long enough to leave the node 299\">text 299</o>");
  }
}

// Blocks beyond the arena's own (long texts and values, the parser's buffers, a text of more
// than a megabyte) are held by the arena too, freed or grown during the parse and the edits;
// the leak checker fails when one outlives its document, and the sanitizer when one is freed
// twice.
TEST(LibXmlArena, LargeBlocksGoWithTheirDocument) {
  const std::string longText(6000, 'l');
  const std::string hugeText(3 << 20, 'h');
  std::string text = "<r>";
  for (int i = 0; i < 50; ++i) {
    text += "<o v=\"" + longText + "\">" + longText + "</o>";
  }
  text += "<h>" + hugeText + "</h></r>";
  for (int round = 0; round < 3; ++round) {
    auto document = LibXmlDom().ParseText(text);
    TXmlNode root = Root(*document);
    TXmlNode removed = root.Child(1);
    removed.Remove();
    root.Child(0).SetText(hugeText);
    root.Child(0).SetAttribute("v", longText + longText);
    root.Child(2).SetText("");
    EXPECT_EQ(removed.Text(), longText);
    EXPECT_EQ(root.Child(0).Text(), hugeText);
    EXPECT_EQ(root.Child(0).Attribute("v").size(), 2 * longText.size());
    EXPECT_EQ(root.FindChild("h").Text().size(), hugeText.size());
  }
}

// A parse that built no blank text skips the walk that drops them; texts made blank by the
// parse or by an edit are still dropped, also in a tree that started without any.
TEST(LibXmlDom, BlankTextsAreDroppedAfterTheParseAndAfterEdits) {
  struct Case {
    const char* Name;
    const char* Text;
    std::function<void(TXmlNode)> Edit;
    const char* Expected;
  };
  const std::vector<Case> cases = {
      {"none", "<r><o>x</o>\n  <o/>\n</r>", nullptr, "<r><o>x</o><o/></r>"},
      {"parsed alone", "<r><o> </o></r>", nullptr, "<r><o/></r>"},
      {"parsed beside a comment", "<r><o>\n<!--c-->\n</o></r>", nullptr, "<r><o><!--c--></o></r>"},
      {"parsed as a reference", "<r><o>&#32;</o></r>", nullptr, "<r><o/></r>"},
      {"appended", "<r><o>x</o></r>", [](TXmlNode r) { r.AppendChild("p").AppendText("\t"); },
       "<r><o>x</o><p/></r>"},
      {"set", "<r><o>x</o></r>", [](TXmlNode r) { r.FindChild("o").SetText("  "); }, "<r><o/></r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto document = LibXmlDom().ParseText(c.Text);
    if (c.Edit) c.Edit(Root(*document));
    document->DropBlankTexts();
    EXPECT_EQ(Root(*document).XmlText(), c.Expected);
  }
  auto built = LibXmlDom().NewDocument();
  built->DocumentNode().AppendChild("r").AppendText(" ");
  built->DropBlankTexts();
  EXPECT_EQ(Root(*built).XmlText(), "<r/>");
}

TEST(LibXmlDom, ParsedElementDepthIsCountedByTheParse) {
  auto chain = [](int Levels) {
    std::string text;
    for (int i = 0; i < Levels; ++i) text += "<a>";
    for (int i = 0; i < Levels; ++i) text += "</a>";
    return text;
  };
  struct Case {
    std::string Text;
    int Depth;
  };
  const std::vector<Case> cases = {
      {"<r/>", 1},
      {"<r><a/><b><c/>t</b><d/></r>", 3},
      {"<r><b><c>" + chain(5) + "</c></b>" + chain(2) + "</r>", 8},
      {chain(257), 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 40));
    EXPECT_EQ(ParsedElementDepth(*LibXmlDom().ParseText(c.Text)), c.Depth);
  }
  // New elements may nest deeper: the depth is no longer known.
  auto document = LibXmlDom().ParseText("<r><a/></r>");
  Root(*document).FindChild("a").SetAttribute("k", "v");
  Root(*document).FindChild("a").SetText("t");
  EXPECT_EQ(ParsedElementDepth(*document), 2);
  Root(*document).FindChild("a").AppendChild("b");
  EXPECT_EQ(ParsedElementDepth(*document), -1);
  auto inserted = LibXmlDom().ParseText("<r/>");
  Root(*inserted).InsertElement("b", "", TXmlNode());
  EXPECT_EQ(ParsedElementDepth(*inserted), -1);
  auto built = LibXmlDom().NewDocument();
  EXPECT_EQ(ParsedElementDepth(*built), 0);
  built->DocumentNode().AppendChild("r");
  EXPECT_EQ(ParsedElementDepth(*built), -1);
  EXPECT_EQ(ParsedElementDepth(*PugiXmlDom().ParseText("<r/>")), -1);
}

// libxml2 keeps a copy of the last error per thread, beyond the parse that raised it; the next
// error frees that copy, so it must not lie in the arena of a document that is gone.
TEST(LibXmlArena, ParseErrorsOneAfterAnother) {
  for (const char* text : {"<a><b></a>", "<a x='1' x='2'/>", "<a>&undeclared;</a>", "<a>"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(LibXmlDom().ParseText(text), EXmlParseError);
    auto good = LibXmlDom().ParseText("<r><o/></r>");
    EXPECT_EQ(Root(*good).XmlText(), "<r><o/></r>");
  }
}

// libxml2's global state outlives every document: a document may not get any of it made in its
// arena. Run apart, because libxml2 is torn down at the end.
TEST(LibXmlArenaDeathTest, ACatalogInstructionLeavesNothingOfTheDocumentBehind) {
  EXPECT_EXIT(
      {
        LibXmlDom().ParseText("<?oasis-xml-catalog catalog=\"file:///nonexistent.xml\"?><r/>");
        LibXmlDom().ParseText(Objects(50));
        xmlCleanupParser();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LibXmlArena, ThreadsParseAndBuildSideBySide) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::string text = Objects(200 + t);
      std::unique_ptr<TXmlDocument> previous;
      for (int round = 0; round < 20; ++round) {
        auto parsed = LibXmlDom().ParseText(text);
        auto built = LibXmlDom().NewDocument();
        built->DocumentNode().AppendChild("r").SetAttribute("t", std::to_string(t));
        if (Root(*parsed).XmlText() != text) ++wrong;
        if (Root(*built).Attribute("t") != std::to_string(t)) ++wrong;
        // Freed a round later, after other threads' documents came and went.
        if (previous != nullptr && Root(*previous).XmlText() != text) ++wrong;
        previous = std::move(parsed);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// A text given as a string is UTF-8 whatever its first bytes or its declaration suggest.
TEST(LibXmlArena, TextIsReadAsUtf8WhateverItsStartSuggests) {
  struct Case {
    std::string Text;
    bool Parses;
    std::string RootText;  // Windows-1252, as the DOM gives it
  };
  const std::vector<Case> cases = {
      {"<a>\xC3\xA9</a>", true, "\xE9"},
      {"\xEF\xBB\xBF<a>\xC3\xA9</a>", true, "\xE9"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", true, "\xE9"},
      {"<a/>", true, ""},
      {std::string("\xFF\xFE<\0a\0/\0>\0", 10), false, ""},
      {std::string("\xFE\xFF\0<\0a\0/\0>", 10), false, ""},
      {std::string("<\0a\0/\0>\0", 8), false, ""},
      {std::string("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16), false, ""},
      {"<a>\xE9</a>", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Text));
    if (!c.Parses) {
      EXPECT_THROW(LibXmlDom().ParseText(c.Text), EXmlParseError);
      continue;
    }
    auto document = LibXmlDom().ParseText(c.Text);
    EXPECT_EQ(document->DocumentNode().FindChild("a").Text(), c.RootText);
  }
}

}  // namespace
}  // namespace qor
