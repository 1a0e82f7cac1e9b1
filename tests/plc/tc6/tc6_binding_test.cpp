// The binding's frame over small inline projects: absent parts, lists, values, loading.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plc/tc6/tc6.h"

namespace qor::tc6 {
namespace {

// The default namespace puts unprefixed children into TC6, where the typed getters look for them.
const std::string kOpen = R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201">)";

// Inner is pasted in as it is, so it must be well-formed and its letters beyond ASCII must be
// UTF-8.
IXMLProject Project(const std::string& Inner) {
  return LoadProjectFromText(kOpen + Inner + "</project>");
}

// The project handle is gone when this returns; the POU handle it hands out keeps the document
// alive.
TXMLProject_types_pous_pou FirstPou(const std::string& PouInner) {
  return Project("<types><dataTypes/><pous><pou name=\"P\" pouType=\"program\">" + PouInner +
                 "</pou></pous></types>")
      .Get_Types()
      .Get_Pous()
      .Get_Pou(0);
}

std::string Xml(const TXMLNode& Node) {
  return Node.XmlText();
}

// clang-format off
struct BindingCase {
  const char* Name;
  // Builds its own document, so a getter that adds nodes in one case cannot disturb another.
  std::function<void()> Run;
};
// clang-format on

TEST(TC6Binding, FrameCases) {
  const std::vector<BindingCase> cases = {
      {"Get_BOOL on an empty type makes the BOOL element",
       [&] {
         auto variable = FirstPou(
                             "<interface><localVars><variable name=\"v\"><type/></variable>"
                             "</localVars></interface>")
                             .Get_Interface()
                             .Get_LocalVars()
                             .Get_Item(0)
                             .Get_Variable()
                             .Get_Item(0);
         // The getter is not a plain read: it creates the missing BOOL element and then returns
         // its empty text.
         EXPECT_EQ(variable.Get_Type().Get_BOOL(), "");
         EXPECT_EQ(Xml(variable.Get_Type()), "<type><BOOL/></type>");
         // The printed XML would look the same for a child in no namespace, so this is checked on
         // the node.
         EXPECT_EQ(variable.Get_Type().ChildNode(0).NamespaceURI(), kTC6Namespace);
       }},
      {"Get_Pou(0) is the first of two, Count 2",
       [&] {
         // These POUs lack the pouType the other cases give, and the binding takes them: loading
         // does not check against the schema.
         auto pous = Project("<types><pous><pou name=\"A\"/><pou name=\"B\"/></pous></types>")
                         .Get_Types()
                         .Get_Pous();
         EXPECT_EQ(pous.Count(), 2);
         EXPECT_EQ(pous.Get_Pou(0).Get_Name(), "A");
         EXPECT_EQ(pous.Get_Item(1).Get_Name(), "B");
         // Valid indexes run from 0 to Count - 1, here 0 and 1. Both ends throw instead of giving
         // a null handle.
         EXPECT_THROW(pous.Get_Pou(2), ETC6IndexError);
         EXPECT_THROW(pous.Get_Pou(-1), ETC6IndexError);
       }},
      {"Get_LocalVars counts only localVars, after inputVars",
       [&] {
         auto list = FirstPou(
                         "<interface><inputVars/><localVars name=\"a\"/><!-- c -->"
                         "<localVars name=\"b\"/></interface>")
                         .Get_Interface()
                         .Get_LocalVars();
         // The inputVars and the comment in between are skipped, so list index 1 is the
         // interface's fourth child.
         EXPECT_EQ(list.Count(), 2);
         EXPECT_EQ(list.Get_Item(1).Get_Name(), "b");
       }},
      {"Insert(0) on an empty list makes the interface's first child",
       [&] {
         auto face = FirstPou("<interface><inputVars/><outputVars/></interface>").Get_Interface();
         auto list = face.Get_LocalVars();
         EXPECT_EQ(list.Count(), 0);
         // The index counts list items, not children. With no localVars to go before, the new one
         // lands ahead of inputVars.
         list.Insert(0).Set_Name("new");
         EXPECT_EQ(face.ChildNode(0).NodeName(), "localVars");
         EXPECT_EQ(list.Count(), 1);
         EXPECT_EQ(list.Get_Item(0).Get_Name(), "new");
         // Add goes behind the last child: the order is now localVars, inputVars, outputVars,
         // localVars, which makes it child 3.
         list.Add();
         EXPECT_EQ(face.ChildNode(3).NodeName(), "localVars");
         // The list holds two items, so position 5 lies beyond the end.
         EXPECT_THROW(list.Insert(5), ETC6IndexError);
       }},
      {"Get_Constant reads true, 1, TRUE; Set_Constant(false) stores False",
       [&] {
         auto list = FirstPou(
                         "<interface><localVars constant=\"true\"/><localVars constant=\"1\"/>"
                         "<localVars constant=\"FaLsE\"/><localVars constant=\"0\"/>"
                         "</interface>")
                         .Get_Interface()
                         .Get_LocalVars();
         // Reading ignores case and also takes 1 and 0, whereas writing gives the words "True" and
         // "False" with a capital.
         EXPECT_TRUE(list.Get_Item(0).Get_Constant());
         EXPECT_TRUE(list.Get_Item(1).Get_Constant());
         EXPECT_FALSE(list.Get_Item(2).Get_Constant());
         EXPECT_FALSE(list.Get_Item(3).Get_Constant());
         list.Get_Item(0).Set_Constant(false);
         EXPECT_EQ(list.Get_Item(0).GetAttribute("constant"), "False");
         list.Get_Item(0).Set_Retain(true);
         EXPECT_EQ(list.Get_Item(0).GetAttribute("retain"), "True");
       }},
      {"an absent or unreadable Boolean throws, naming the attribute",
       [&] {
         auto list = FirstPou("<interface><localVars/><localVars constant=\"yes\"/></interface>")
                         .Get_Interface()
                         .Get_LocalVars();
         auto absent = list.Get_Item(0);
         try {
           // An absent attribute is no silent false: its empty text cannot be converted, and the
           // error names the attribute to look for.
           absent.Get_Constant();
           ADD_FAILURE() << "no error";
         } catch (const ETC6ConvertError& error) {
           EXPECT_NE(std::string(error.what()).find("\"constant\""), std::string::npos)
               << error.what();
         }
         EXPECT_TRUE(absent.HasAttribute("constant"));  // the getter added it, empty
         EXPECT_THROW(list.Get_Item(1).Get_Constant(), ETC6ConvertError);
       }},
      {"Get_CompanyName on an absent attribute adds it empty",
       [&] {
         auto header = Project("<fileHeader productName=\"x\"/>").Get_FileHeader();
         // HasAttribute adds nothing, so it must be asked before the getter, which changes the
         // answer.
         EXPECT_FALSE(header.HasAttribute("companyName"));
         EXPECT_EQ(header.Get_CompanyName(), "");
         EXPECT_EQ(Xml(header), "<fileHeader productName=\"x\" companyName=\"\"/>");
       }},
      {"an absent child is appended empty, last, in the TC6 namespace with the parent's prefix",
       [&] {
         auto project = LoadProjectFromText(
             R"(<p:project xmlns:p="http://www.plcopen.org/xml/tc6_0201"><p:types/></p:project>)");
         auto header = project.Get_ContentHeader();
         EXPECT_EQ(header.NodeName(), "p:contentHeader");
         EXPECT_EQ(header.NamespaceURI(), kTC6Namespace);
         EXPECT_EQ(project.ChildNode(1).NodeName(), "p:contentHeader");
         // The second call finds the element the first one appended. Without that, each read would
         // add another header, and the count below would be 3.
         EXPECT_TRUE(project.Get_ContentHeader().SameNode(header));
         EXPECT_EQ(project.ChildNodeCount(), 2);
       }},
      {"a child of another namespace is not the child",
       [&] {
         auto project = Project(R"(<types xmlns="urn:other"/>)");
         project.Get_Types();
         // The foreign "types" is passed over and a TC6 one is appended beside it, which makes two
         // children.
         EXPECT_EQ(project.ChildNodeCount(), 2);
       }},
      {"a text child reads and writes its text",
       [&] {
         auto header = Project("<contentHeader name=\"n\"><Comment>old</Comment></contentHeader>")
                           .Get_ContentHeader();
         EXPECT_EQ(header.Get_Comment(), "old");
         // The setter replaces the text inside the existing Comment element. The "<" is kept as a
         // character, not read as markup.
         header.Set_Comment("a < b");
         EXPECT_EQ(header.Get_Comment(), "a < b");
         EXPECT_EQ(header.ChildNodeCount(), 1);
       }},
      {"list Clear, Delete and Remove take only items",
       [&] {
         auto face = FirstPou(
                         "<interface><localVars name=\"a\"/><inputVars/><localVars name=\"b\"/>"
                         "<localVars name=\"c\"/></interface>")
                         .Get_Interface();
         auto list = face.Get_LocalVars();
         // The items are a, b, c. Deleting index 1 takes b, so c moves up to 1. Remove returns the
         // index its node had, 0 for a, or -1 for a node that is no item of this list. Clear then
         // takes c and leaves inputVars alone.
         list.Delete(1);
         EXPECT_EQ(list.Get_Item(1).Get_Name(), "c");
         EXPECT_EQ(list.Remove(list.Get_Item(0)), 0);
         EXPECT_EQ(list.Remove(face.Get_InputVars().Get_Item(0)), -1);
         list.Clear();
         EXPECT_EQ(list.Count(), 0);
         EXPECT_EQ(face.ChildNodeCount(), 1);
         EXPECT_THROW(list.Delete(0), ETC6IndexError);
       }},
      {"64-bit and 32-bit conversions",
       [&] {
         // Blanks around the number are ignored.
         EXPECT_EQ(TextToInt64(" 7 ", "localId"), 7);
         // The smallest 64-bit value fits, while its positive counterpart on the next line is one
         // above the largest and must throw, not wrap round.
         EXPECT_EQ(TextToInt64("-9223372036854775808", "localId"), INT64_MIN);
         EXPECT_THROW(TextToInt64("9223372036854775808", "localId"), ETC6ConvertError);
         EXPECT_THROW(TextToInt64("", "localId"), ETC6ConvertError);
         EXPECT_THROW(TextToInt64("x", "localId"), ETC6ConvertError);
         EXPECT_THROW(TextToInt64("1.5", "localId"), ETC6ConvertError);
         EXPECT_EQ(TextToInt32("-5", "priority"), -5);
         // One above the largest 32-bit value, which would turn negative if it were merely cut
         // down.
         EXPECT_THROW(TextToInt32("2147483648", "priority"), ETC6ConvertError);
       }},
      {"plain node operations",
       [&] {
         auto face = FirstPou("<interface><inputVars/><outputVars/></interface>").Get_Interface();
         EXPECT_EQ(face.FindChildNode("outputVars").NodeName(), "outputVars");
         // FindChildNode gives a null handle for a missing child and adds nothing, unlike the
         // typed getters.
         EXPECT_TRUE(face.FindChildNode("localVars").IsNull());
         // The position counts all children here: the order becomes inputVars, localVars,
         // outputVars. Removing child 0 moves outputVars to 1, where the next deletion takes it.
         face.AddChild("localVars", 1);
         EXPECT_EQ(face.ChildNode(1).NodeName(), "localVars");
         face.RemoveChildNode(face.ChildNode(0));
         face.DeleteChildNode(1);
         EXPECT_EQ(Xml(face), "<interface><localVars/></interface>");
         EXPECT_THROW(face.ChildNode(1), ETC6IndexError);
         // A node that is not a child of this one is refused, and the tree stays as it was.
         EXPECT_THROW(face.RemoveChildNode(face.ParentNode()), ETC6Error);
         face.ClearChildNodes();
         EXPECT_FALSE(face.HasChildNodes());
       }},
      {"a plain child wraps into its class",
       [&] {
         auto pou = FirstPou("<interface><localVars name=\"x\" constant=\"true\"/></interface>");
         // ChildNode returns a plain node. Building the list class from it gives typed access to
         // the same element.
         TXMLVarList list(pou.ChildNode(0).ChildNode(0));
         EXPECT_EQ(list.Get_Name(), "x");
         EXPECT_TRUE(list.Get_Constant());
       }},
  };
  for (const BindingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

// Local name and namespace must both match, while the prefix is free. The namespace is compared
// whole, so the shorter one ending in "tc6" is refused.
TEST(TC6Binding, LoadingBindsOnlyATC6Project) {
  struct LoadCase {
    const char* Text;
    bool Bound;
  };
  // clang-format off
  const LoadCase cases[] = {
      {R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201"/>)", true},
      {R"(<x:project xmlns:x="http://www.plcopen.org/xml/tc6_0201"/>)", true},
      {"<project/>", false},
      {R"(<project xmlns="http://www.plcopen.org/xml/tc6"/>)", false},
      {R"(<SCL xmlns="http://www.plcopen.org/xml/tc6_0201"/>)", false},
  };
  // clang-format on
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.Text);
    if (c.Bound) {
      EXPECT_EQ(LoadProjectFromText(c.Text).LocalName(), "project");
    } else {
      EXPECT_THROW(LoadProjectFromText(c.Text), ETC6Error);
    }
  }
  try {
    LoadProjectFromText("<project/>");
  } catch (const ETC6Error& error) {
    // The text is compared only if the load throws; that it does throw is required by the same
    // input in the table above.
    EXPECT_STREQ(error.what(),
                 "The document is no PLCopen project: its root element is \"project\" in no "
                 "namespace, not \"project\" in namespace \"http://www.plcopen.org/xml/tc6_0201\"");
  }
  // Broken XML raises the parser's error, so a caller can tell it from a sound document of the
  // wrong kind.
  EXPECT_THROW(LoadProjectFromText("<project"), EXmlParseError);
}

TEST(TC6Binding, LoadingAnEmptyTextOrFileMakesTheRoot) {
  for (const char* text : {"", " \r\n"}) {
    auto project = LoadProjectFromText(text);
    // Blanks and line ends count as empty. Both texts give a bare root in the TC6 namespace, ready
    // for the getters to fill.
    EXPECT_EQ(project.XmlText(), R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201"/>)");
    EXPECT_EQ(project.ParentNode().NodeType(), TXmlNodeKind::xnDocument);
  }
  auto folder =
      std::filesystem::temp_directory_path() /
      ("tc6_binding_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  std::string empty = (folder / "empty.xml").string();
  // Opening and closing the stream leaves a file of zero bytes.
  std::ofstream(empty).close();
  EXPECT_EQ(LoadProject(empty).LocalName(), "project");
  // Unlike an empty file, a missing one is an error and does not start a new project.
  EXPECT_THROW(LoadProject((folder / "missing.xml").string()), EXmlError);
  // A file is read in the encoding it declares.
  std::string latin = (folder / "latin.xml").string();
  // The single byte E4 is not valid UTF-8 here, so ignoring the declared encoding could not give
  // the right letter.
  std::ofstream(latin) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" << kOpen
                       << "<fileHeader companyName=\"\xE4\"/></project>";
  EXPECT_EQ(LoadProject(latin).Get_FileHeader().Get_CompanyName(), "\xE4");
  std::filesystem::remove_all(folder);
}

TEST(TC6Binding, TextsAreWindows1252AtTheAccessorsAndLines) {
  // "Ü" is C3 9C in the file, DC in Windows-1252; the euro sign E2 82 AC, 80.
  auto project = Project("<fileHeader companyName=\"\xC3\x9C\xE2\x82\xAC\"/>");
  // Five bytes in the file become two: each letter is one byte in Windows-1252.
  EXPECT_EQ(project.Get_FileHeader().Get_CompanyName(), "\xDC\x80");
  project.Get_FileHeader().Set_ProductName("\xE4");
  // The setter took the byte E4, but XmlText is UTF-8 and shows C3 A4.
  EXPECT_NE(project.XmlText().find("productName=\"\xC3\xA4\""), std::string::npos);

  auto lines = ProjectLines(project);
  ASSERT_EQ(lines.size(), 1u);
  // Lines differ from XmlText in their encoding: the same project appears here in Windows-1252.
  EXPECT_NE(lines[0].find("companyName=\"\xDC\x80\""), std::string::npos);
  auto again = LoadProjectFromLines(lines);
  EXPECT_EQ(again.Get_FileHeader().Get_ProductName(), "\xE4");
  // Going out to lines and back loses nothing, the euro sign included.
  EXPECT_EQ(again.XmlText(), project.XmlText());

  // None of the three strings is a document by itself, so the lines have to be joined before they
  // are parsed.
  auto split = LoadProjectFromLines({kOpen, "<fileHeader companyName=\"\xFC\"/>", "</project>"});
  EXPECT_EQ(split.Get_FileHeader().Get_CompanyName(), "\xFC");
}

TEST(TC6Binding, HandlesKeepTheDocumentAlive) {
  TXMLProject_types_pous_pou_interface face;
  { face = FirstPou("<interface><localVars name=\"kept\"/></interface>").Get_Interface(); }
  // Every other handle to this document went at the closing brace, so the interface handle alone
  // has to keep it alive.
  EXPECT_EQ(face.Get_LocalVars().Get_Item(0).Get_Name(), "kept");
  TXMLNode null;
  // A null handle can be asked for its children and has none, but adding to it throws, as there is
  // no node to hold the child.
  EXPECT_EQ(null.ChildNodeCount(), 0);
  EXPECT_THROW(null.AddChild("x"), EXmlError);
}

}  // namespace
}  // namespace qor::tc6
