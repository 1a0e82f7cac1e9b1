/*
 * Parses small SCL texts, binds the document element to typed nodes and checks what those nodes
 * read, write and leave behind in the tree. Most tests start with Bind, which keeps the document
 * in the fixture and returns the root; typed accessors lead down from there, and Tree or XmlText
 * shows the resulting markup. Reading can change the document: an absent single child or attribute
 * is made empty when it is read, while an absent list adds nothing. The order of reads therefore
 * matters in several tests. Failures are compared by message through ErrorOf, and
 * TNullStrictConvertOff relaxes the conversion of absent values for one scope.
 */
#include "iec61850/scl/scl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scl_error_of.h"
#include "xml/pugi_dom.h"

namespace qor::scl {
namespace {

// A document bound as SCL; the document lives as long as the fixture.
class Scl : public ::testing::Test {
 protected:
  // A second Bind in the same test replaces FDocument, so Tree then shows the new document and the
  // fixture no longer holds the first.
  std::shared_ptr<TXMLSCL> Bind(const std::string& Text) {
    FDocument = LoadXMLData(Text);
    return GetSCL(*FDocument);
  }
  // The compact text of the whole tree as it is in memory now.
  std::string Tree() { return FDocument->DOMDocument().DocumentNode().XmlText(); }

  std::shared_ptr<TXMLDocument> FDocument;
};

TEST_F(Scl, DocumentElementBindsByItsLocalNameInAnyNamespace) {
  struct TCase {
    const char* Document;
    bool Binds;
  };
  // The local name alone decides: SCL under a foreign URI binds, while Header under the SCL URI
  // does not.
  const TCase cases[] = {
      {"<SCL/>", true},
      {"<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"/>", true},
      {"<scl:SCL xmlns:scl=\"urn:other\"/>", true},
      {"<SCD/>", false},
      {"<scl:Header xmlns:scl=\"http://www.iec.ch/61850/2003/SCL\"/>", false},
  };
  for (const TCase& c : cases) {
    auto document = LoadXMLData(c.Document);
    // ErrorOf gives the message of what the call throws, or an empty string when it throws
    // nothing, so one comparison covers both outcomes.
    std::string error = ErrorOf([&] { GetSCL(*document); });
    EXPECT_EQ(error, c.Binds ? "" : "Interface not supported") << c.Document;
  }
}

TEST_F(Scl, AbsentHeaderIsMadeEmptyInTheDocument) {
  auto scl = Bind("<SCL><IED name=\"a\"/></SCL>");
  // Two reads make two changes: Get_Header appends the missing element behind the IED, at the end
  // of the root, and Get_Version gives it an empty attribute.
  EXPECT_EQ(scl->Get_Header()->Get_Version(), "");
  EXPECT_EQ(Tree(), "<SCL><IED name=\"a\"/><Header version=\"\"/></SCL>");
}

TEST_F(Scl, SingleChildIsTheFirstOfItsName) {
  auto scl = Bind("<SCL><Communication desc=\"first\"/><Communication desc=\"second\"/></SCL>");
  EXPECT_EQ(scl->Get_Communication()->Get_Desc(), "first");
}

TEST_F(Scl, ListCountsOnlyItsTagInDocumentOrder) {
  // Other elements and a comment stand between the IEDs, so list positions 0, 1 and 2 are child
  // positions 0, 2 and 5.
  auto scl = Bind(
      "<SCL><IED name=\"IED1\"/><Communication/><IED name=\"IED2\"/><!-- x -->"
      "<DataTypeTemplates/><IED name=\"IED3\"/></SCL>");
  auto ieds = scl->Get_IED();
  ASSERT_EQ(ieds->Count(), 3);
  std::vector<std::string> names;
  for (int i = 0; i < ieds->Count(); ++i) names.push_back(ieds->Get_Item(i)->Get_Name());
  EXPECT_EQ(names, (std::vector<std::string>{"IED1", "IED2", "IED3"}));
  // With three items the valid indexes are 0 to 2. Both ends are checked, and the message carries
  // the index that was asked for.
  EXPECT_EQ(ErrorOf([&] { ieds->Get_Item(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { ieds->Get_Item(-1); }), "List index out of bounds (-1)");
}

TEST_F(Scl, ChildOfAnotherNamespaceIsNoItem) {
  // The second element shares the local name but not the URI, so it is skipped. The third declares
  // the owner's URI again, which makes it equal to the inherited one, and it becomes item 1.
  auto scl = Bind(
      "<SCL xmlns=\"urn:scl\" xmlns:o=\"urn:other\"><IED name=\"a\"/><o:IED name=\"b\"/>"
      "<IED xmlns=\"urn:scl\" name=\"c\"/></SCL>");
  auto ieds = scl->Get_IED();
  ASSERT_EQ(ieds->Count(), 2);
  EXPECT_EQ(ieds->Get_Item(1)->Get_Name(), "c");
  // An owner in no namespace takes its children from any.
  auto plain = Bind("<SCL><o:IED xmlns:o=\"urn:other\" name=\"b\"/></SCL>");
  EXPECT_EQ(plain->Get_IED()->Count(), 1);
  // URIs compare as model text, where characters the code page lacks all read as '?' (libxml2
  // takes no such URI, pugixml does).
  // clang-format off
  struct Case { const char* uri; int count; };
  // The owner's URI ends in the bytes C4 81, a letter the code page lacks, so it reads as "urn:?".
  // C4 93 is another such letter and reads the same, hence a match. C3 A9 has its own code in the
  // code page and stays different, and "urn:" is one character short.
  const Case cases[] = {{"urn:\xC4\x93", 1}, {"urn:\xC4\x81", 1}, {"urn:\xC3\xA9", 0}, {"urn:", 0}};
  // clang-format on
  for (const auto& c : cases) {
    TXMLDocument document(PugiXmlDom().ParseText(
        std::string("<SCL xmlns=\"urn:\xC4\x81\"><o:IED xmlns:o=\"") + c.uri + "\"/></SCL>"));
    EXPECT_EQ(GetSCL(document)->Get_IED()->Count(), c.count) << c.uri;
  }
}

TEST_F(Scl, FindChildNodeTakesTheQualifiedOrTheLocalName) {
  auto scl = Bind(
      "<SCL><e:Address xmlns:e=\"urn:e\" k=\"1\"/><\xC4\x81 k=\"2\"/>"
      "<x:\xC3\xA9 xmlns:x=\"urn:x\" k=\"3\"/></SCL>");
  // clang-format off
  struct Case { const char* name; const char* found; };
  // A name must equal the whole qualified name or the whole local name; a shortened name or a
  // wrong prefix finds nothing. Names are given as code page text: the byte E9 finds the element
  // written as C3 A9 in the UTF-8 document, but the UTF-8 bytes themselves do not. As that letter
  // exists in the code page, "x:?" does not match it either.
  const Case cases[] = {
      {"e:Address", "1"}, {"Address", "1"}, {"e:Addres", ""}, {"Addres", ""}, {"x:Address", ""},
      {"?", "2"},  // read as model text: the code page lacks the character
      {"x:\xE9", "3"}, {"\xE9", "3"}, {"x:?", ""}, {"\xC3\xA9", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto child = scl->FindChildNode(c.name);
    // Each element carries a non-empty k, so an empty string here can just mean that no child was
    // found.
    EXPECT_EQ(child ? child->Attribute("k") : "", c.found) << c.name;
  }
}

TEST_F(Scl, PrivateListIsEmptyWithoutAddingAndItsContentIsNoText) {
  auto scl = Bind(
      "<SCL><IED name=\"a\"/><IED name=\"b\"><Private type=\"IEC_60870_5_104\">"
      "<e:Address xmlns:e=\"urn:104\" ioa=\"1\"/></Private></IED></SCL>");
  // Taken before the list is read, to show that an absent list, unlike an absent single child,
  // leaves the tree as it was.
  std::string before = Tree();
  EXPECT_EQ(scl->Get_IED()->Get_Item(0)->Get_Private()->Count(), 0);
  EXPECT_EQ(Tree(), before);

  auto privates = scl->Get_IED()->Get_Item(1)->Get_Private();
  ASSERT_EQ(privates->Count(), 1);
  auto item = privates->Get_Item(0);
  EXPECT_EQ(item->Get_Type(), "IEC_60870_5_104");
  // The content is an element and not a text, so Text raises an error instead of returning an
  // empty string.
  EXPECT_EQ(ErrorOf([&] { item->Text(); }), "Element does not contain a single text node");
  // The child belongs to a foreign namespace, yet it can be found by its local name and read
  // through the untyped attribute access.
  auto address = item->FindChildNode("Address");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->NamespaceURI(), "urn:104");
  EXPECT_EQ(address->Attribute("ioa"), "1");
}

TEST_F(Scl, InsertCountsAmongAllChildren) {
  auto scl = Bind("<SCL><IED name=\"x\"><Services/><AccessPoint name=\"old\"/></IED></SCL>");
  auto ied = scl->Get_IED()->Get_Item(0);
  auto points = ied->Get_AccessPoint();
  ASSERT_EQ(points->Count(), 1);
  // The position given to Insert counts all children of the owner and not the items of the list: 0
  // puts the new element in front of Services.
  points->Insert(0)->Set_Name("first");
  EXPECT_EQ(Tree(),
            "<SCL><IED name=\"x\"><AccessPoint name=\"first\"/><Services/>"
            "<AccessPoint name=\"old\"/></IED></SCL>");
  ASSERT_EQ(points->Count(), 2);
  EXPECT_EQ(points->Get_Item(0)->Get_Name(), "first");
  EXPECT_EQ(points->Get_Item(1)->Get_Name(), "old");
  // The children are now first, Services and old, so child position 2 is old's place. In the list,
  // which leaves Services out, the new element is item 1.
  points->Insert(2)->Set_Name("second");  // between Services and "old"
  points->Add()->Set_Name("last");
  EXPECT_EQ(points->Get_Item(1)->Get_Name(), "second");
  EXPECT_EQ(points->Get_Item(3)->Get_Name(), "last");
  // Five children exist by now: first, Services, second, old and last. Position 6 lies beyond even
  // the place behind the last one.
  EXPECT_EQ(ErrorOf([&] { points->Insert(6); }), "List index out of bounds (6)");
}

TEST_F(Scl, ItemsFollowDeleteRemoveAndClear) {
  auto scl = Bind(
      "<SCL><IED name=\"a\"/><Header/><IED name=\"b\"/><IED name=\"c\"/><IED name=\"d\"/></SCL>");
  auto ieds = scl->Get_IED();
  // Kept across the deletions below, to show that the list hands out the same object for an
  // element and that the object outlives its removal.
  auto c = ieds->Get_Item(2);
  // Delete, unlike Insert, takes a list index: 1 is the IED "b", although child position 1 is the
  // Header.
  ieds->Delete(1);
  EXPECT_EQ(ieds->Count(), 3);
  EXPECT_EQ(ieds->Get_Item(1), c);  // the same object after the list changed
  // Remove returns the list index the item had. The second call no longer finds it and returns -1
  // without an error.
  EXPECT_EQ(ieds->Remove(c), 1);
  EXPECT_EQ(ieds->Remove(c), -1);
  EXPECT_EQ(Tree(), "<SCL><IED name=\"a\"/><Header/><IED name=\"d\"/></SCL>");
  // After "b" and "c" are gone, two items remain, so index 2 is out of bounds.
  EXPECT_EQ(ErrorOf([&] { ieds->Delete(2); }), "List index out of bounds (2)");
  // Clear takes away the list's own elements and leaves its siblings: the Header stays.
  ieds->Clear();
  EXPECT_EQ(ieds->Count(), 0);
  EXPECT_EQ(Tree(), "<SCL><Header/></SCL>");
  // A removed item still reads.
  EXPECT_EQ(c->Get_Name(), "c");
}

TEST_F(Scl, TextItemListsReadAndWriteTexts) {
  auto scl = Bind(
      "<SCL><IED><AccessPoint><Server><LDevice><LN0><GSEControl>"
      "<IEDName>IED2</IEDName><IEDName/></GSEControl></LN0></LDevice></Server></AccessPoint>"
      "</IED></SCL>");
  // The items of this list are plain strings, not nodes, so reading, inserting and adding work
  // with the texts directly.
  auto names = scl->Get_IED()
                   ->Get_Item(0)
                   ->Get_AccessPoint()
                   ->Get_Item(0)
                   ->Get_Server()
                   ->Get_LDevice()
                   ->Get_Item(0)
                   ->Get_LN0()
                   ->Get_GSEControl()
                   ->Get_Item(0)
                   ->Get_IEDName();
  ASSERT_EQ(names->Count(), 2);
  EXPECT_EQ(names->Get_Item(0), "IED2");
  // An element without content is still an item and reads as an empty text; after the insertion
  // and the addition it is item 2 of four.
  EXPECT_EQ(names->Get_Item(1), "");
  names->Insert(0, "IED0");
  names->Add("IED9");
  EXPECT_EQ(names->Get_Item(0), "IED0");
  EXPECT_EQ(names->Get_Item(3), "IED9");
}

TEST_F(Scl, SettersWriteTheirOwnForms) {
  auto scl = Bind(
      "<SCL><DataTypeTemplates><DAType><BDA/></DAType><EnumType><EnumVal/></EnumType>"
      "</DataTypeTemplates></SCL>");
  auto templates = scl->Get_DataTypeTemplates();
  auto bda = templates->Get_DAType()->Get_Item(0)->Get_BDA()->Get_Item(0);
  auto value = templates->Get_EnumType()->Get_Item(0)->Get_EnumVal()->Get_Item(0);
  // Each setter writes the 32 bits in the other sign: the unsigned 4294967295 becomes "-1" in
  // count, and the signed -1 becomes "4294967295" in ord.
  bda->Set_Count(4294967295u);
  value->Set_Ord(-1);
  // The new IED has no children, so each accessor makes the element it returns and the setter
  // writes into it. Booleans are written with a capital, as "True".
  auto services = scl->Get_IED()->Add()->Get_Services();
  services->Get_ConfLNs()->Set_FixPrefix(true);
  services->Get_GOOSE()->Set_Max(7);
  EXPECT_EQ(bda->DOMNode().XmlText(), "<BDA count=\"-1\"/>");
  EXPECT_EQ(value->DOMNode().XmlText(), "<EnumVal ord=\"4294967295\"/>");
  EXPECT_EQ(services->DOMNode().XmlText(),
            "<Services><ConfLNs fixPrefix=\"True\"/><GOOSE max=\"7\"/></Services>");
  // Count reads its own form back: "-1" becomes 4294967295 again. The text that Set_Ord wrote is
  // larger than a signed 32-bit integer can hold, so Get_Ord fails to convert it.
  EXPECT_EQ(bda->Get_Count(), 4294967295u);
  EXPECT_EQ(ErrorOf([&] { value->Get_Ord(); }),
            "Could not convert variant of type (String) into type (Integer)");
}

TEST_F(Scl, TextContentWithoutChildrenGetsAnEmptyText) {
  auto scl = Bind("<SCL><Header><Text source=\"s\"/></Header></SCL>");
  auto text = scl->Get_Header()->Get_Text();
  EXPECT_EQ(text->Get_Source(), "s");
  // Must be counted before Text is called: reading the text of an element without children adds an
  // empty text node, which takes the count from 0 to 1. Reading the attribute before it adds no
  // child.
  EXPECT_EQ(text->ChildNodeCount(), 0);
  EXPECT_EQ(text->Text(), "");
  EXPECT_EQ(text->ChildNodeCount(), 1);
  EXPECT_EQ(text->ChildNode(0)->NodeType(), TXmlNodeKind::xnText);
}

// ---------------------------------------------------------------------------------------------
// Sections

constexpr const char* kIedDocument = R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL">
  <IED name="IED1">
    <AccessPoint name="AP1">
      <LN lnClass="GGIO" inst="5"/>
      <Server>
        <LDevice inst="LD0">
          <LN0 lnClass="LLN0" inst="" lnType="T0">
            <DataSet name="DS1"><FCDA ldInst="LD0" lnClass="GGIO" doName="Ind1" fc="ST"/></DataSet>
            <ReportControl name="RC1" rptID="12" datSet="DS1" buffered="true"/>
            <LogControl name="LC1"/>
            <DOI name="Mod"><DAI name="stVal"><Val>true</Val></DAI></DOI>
          </LN0>
          <LN prefix="P" lnClass="GGIO" inst="3" lnType="T1">
            <DataSet name="DS2"/>
            <ReportControl name="RC2"><RptEnabled max="5"/></ReportControl>
            <DOI name="Pos">
              <SDI name="a"><SDI name="b"><SDI name="c"><DAI name="x"/><SDI name="d"/></SDI></SDI></SDI>
            </DOI>
          </LN>
        </LDevice>
      </Server>
    </AccessPoint>
  </IED>
</SCL>)";

TEST_F(Scl, LogicalNodesShareTheirCommonAccessors) {
  auto scl = Bind(kIedDocument);
  auto point = scl->Get_IED()->Get_Item(0)->Get_AccessPoint()->Get_Item(0);
  auto device = point->Get_Server()->Get_LDevice()->Get_Item(0);
  EXPECT_EQ(device->Get_Inst(), "LD0");

  auto ln0 = device->Get_LN0();
  EXPECT_EQ(ln0->Get_LnClass(), "LLN0");
  // The inst of LN0 is read as text and may be empty; that of an LN is read as an unsigned number.
  EXPECT_EQ(ln0->Get_Inst(), "");
  EXPECT_EQ(ln0->Get_LnType(), "T0");
  EXPECT_EQ(ln0->Get_DataSet()->Get_Item(0)->Get_Name(), "DS1");
  EXPECT_EQ(ln0->Get_ReportControl()->Get_Item(0)->Get_Name(), "RC1");
  EXPECT_EQ(ln0->Get_LogControl()->Get_Item(0)->Get_Name(), "LC1");
  EXPECT_EQ(ln0->Get_DOI()->Get_Item(0)->Get_Name(), "Mod");

  auto ln = device->Get_LN()->Get_Item(0);
  EXPECT_EQ(ln->Get_Inst(), 3u);
  EXPECT_EQ(ln->Get_Prefix(), "P");
  EXPECT_EQ(ln->Get_DataSet()->Get_Item(0)->Get_Name(), "DS2");

  // An access point's own logical nodes.
  ASSERT_EQ(point->Get_LN()->Count(), 1);
  // Each owner lists its direct children: the access point has the node with inst 5, and the one
  // with inst 3, deeper inside its server, belongs to the device.
  EXPECT_EQ(point->Get_LN()->Get_Item(0)->Get_Inst(), 5u);
  EXPECT_EQ(device->Get_LN()->Count(), 1);
}

TEST_F(Scl, DataSetMembersReadAbsentAttributesEmpty) {
  auto scl = Bind(kIedDocument);
  auto fcda = scl->Get_IED()
                  ->Get_Item(0)
                  ->Get_AccessPoint()
                  ->Get_Item(0)
                  ->Get_Server()
                  ->Get_LDevice()
                  ->Get_Item(0)
                  ->Get_LN0()
                  ->Get_DataSet()
                  ->Get_Item(0)
                  ->Get_FCDA()
                  ->Get_Item(0);
  EXPECT_EQ(fcda->Get_DoName(), "Ind1");
  EXPECT_EQ(fcda->Get_DaName(), "");
  EXPECT_EQ(fcda->Get_Prefix(), "");
  // The two absent attributes were made empty by the reads above and stand at the end in the order
  // of those reads, daName before prefix. Swapping the reads would change this text.
  EXPECT_EQ(fcda->DOMNode().XmlText(),
            "<FCDA ldInst=\"LD0\" lnClass=\"GGIO\" doName=\"Ind1\" fc=\"ST\" daName=\"\" "
            "prefix=\"\"/>");
}

TEST_F(Scl, ReportControlWithoutRptEnabledReadsMaxByTheNullRule) {
  auto scl = Bind(kIedDocument);
  auto device = scl->Get_IED()
                    ->Get_Item(0)
                    ->Get_AccessPoint()
                    ->Get_Item(0)
                    ->Get_Server()
                    ->Get_LDevice()
                    ->Get_Item(0);
  auto report = device->Get_LN0()->Get_ReportControl()->Get_Item(0);
  EXPECT_EQ(report->Get_RptID(), "12");
  EXPECT_TRUE(report->Get_Buffered());
  EXPECT_EQ(report->Get_DatSet(), "DS1");
  // Get_RptEnabled succeeds, as it makes the missing element. It is the read of the absent max
  // that fails, because under the strict rule a null does not convert to a number.
  EXPECT_EQ(ErrorOf([&] { report->Get_RptEnabled()->Get_Max(); }),
            "Could not convert variant of type (Null) into type (Int64)");
  {
    // With the strict rule off, an absent number reads as 0 and an absent boolean as false. The
    // second report control has no buffered attribute, so its read must stay inside this scope.
    TNullStrictConvertOff off;
    EXPECT_EQ(report->Get_RptEnabled()->Get_Max(), 0u);
    EXPECT_FALSE(device->Get_LN()->Get_Item(0)->Get_ReportControl()->Get_Item(0)->Get_Buffered());
  }
  // The strict rule is on again here, but max is present, so there is no null to convert.
  EXPECT_EQ(
      device->Get_LN()->Get_Item(0)->Get_ReportControl()->Get_Item(0)->Get_RptEnabled()->Get_Max(),
      5u);
}

TEST_F(Scl, InstantiatedDataNestsToAnyDepth) {
  auto scl = Bind(kIedDocument);
  auto device = scl->Get_IED()
                    ->Get_Item(0)
                    ->Get_AccessPoint()
                    ->Get_Item(0)
                    ->Get_Server()
                    ->Get_LDevice()
                    ->Get_Item(0);
  auto mod = device->Get_LN0()->Get_DOI()->Get_Item(0);
  auto sdi = mod->Get_SDI();
  // Mod has no SDI, so the list is empty. Asking for it again returns the same list object and not
  // a new one.
  EXPECT_EQ(sdi->Count(), 0);
  EXPECT_EQ(mod->Get_SDI(), sdi);
  auto value = mod->Get_DAI()->Get_Item(0)->Get_Val()->Get_Item(0);
  EXPECT_EQ(value->Text(), "true");

  auto pos = device->Get_LN()->Get_Item(0)->Get_DOI()->Get_Item(0);
  // Goes down through a and b to c. Each level offers the same accessor, and c holds a DAI and a
  // further SDI, which are listed apart.
  auto c = pos->Get_SDI()->Get_Item(0)->Get_SDI()->Get_Item(0)->Get_SDI()->Get_Item(0);
  EXPECT_EQ(c->Get_Name(), "c");
  ASSERT_EQ(c->Get_DAI()->Count(), 1);
  EXPECT_EQ(c->Get_DAI()->Get_Item(0)->Get_Name(), "x");
  ASSERT_EQ(c->Get_SDI()->Count(), 1);
  EXPECT_EQ(c->Get_SDI()->Get_Item(0)->Get_Name(), "d");
}

TEST_F(Scl, CommunicationAddressesAndPhysicalConnections) {
  auto scl = Bind(
      "<SCL><Communication><SubNetwork name=\"N\"><BitRate unit=\"b/s\">100.0</BitRate>"
      "<ConnectedAP iedName=\"A\"/>"
      "<ConnectedAP iedName=\"B\"><Address><P type=\"IP\"></P><P type=\"IP-SUBNET\">x</P>"
      "</Address><GSE cbName=\"g\"><Address><P type=\"MAC-Address\">01</P></Address>"
      "<MinTime>4</MinTime></GSE><PhysConn type=\"Connection\"><P type=\"Plug\">RJ45</P>"
      "</PhysConn></ConnectedAP></SubNetwork></Communication></SCL>");
  auto network = scl->Get_Communication()->Get_SubNetwork()->Get_Item(0);
  // The content is returned as written, with its trailing zero; no number is made of it.
  EXPECT_EQ(network->Get_BitRate()->Text(), "100.0");
  EXPECT_EQ(network->Get_BitRate()->Get_Unit(), "b/s");
  auto aps = network->Get_ConnectedAP();

  // The missing Address is made as an empty element, but no P is added to it. An Address is itself
  // the list of its P elements, so it has Count and Get_P.
  auto bare = aps->Get_Item(0)->Get_Address();
  EXPECT_EQ(bare->Count(), 0);
  EXPECT_EQ(aps->Get_Item(0)->DOMNode().XmlText(),
            "<ConnectedAP iedName=\"A\"><Address/></ConnectedAP>");

  auto ap = aps->Get_Item(1);
  auto address = ap->Get_Address();
  ASSERT_EQ(address->Count(), 2);
  EXPECT_EQ(address->Get_P(0)->Get_Type(), "IP");
  // An address part without content reads as an empty text and still counts as an entry.
  EXPECT_EQ(address->Get_P(0)->Text(), "");
  EXPECT_EQ(address->Get_P(1)->Text(), "x");
  auto gse = ap->Get_GSE()->Get_Item(0);
  EXPECT_EQ(gse->Get_CbName(), "g");
  // The GSE has an Address of its own, apart from that of the access point around it.
  EXPECT_EQ(gse->Get_Address()->Get_P(0)->Text(), "01");
  EXPECT_EQ(gse->Get_MinTime()->Text(), "4");
  // MaxTime is absent: the element and its unit are made empty by this read, and no error is
  // raised.
  EXPECT_EQ(gse->Get_MaxTime()->Get_Unit(), "");
  auto physical = ap->Get_PhysConn()->Get_Item(0);
  EXPECT_EQ(physical->Get_Type(), "Connection");
  ASSERT_EQ(physical->Count(), 1);
  EXPECT_EQ(physical->Get_P(0)->Get_Type(), "Plug");
  EXPECT_EQ(ErrorOf([&] { physical->Get_P(1); }), "List index out of bounds (1)");
}

TEST_F(Scl, TypeTemplatesKeepTheirListsApart) {
  auto scl = Bind(
      "<SCL><DataTypeTemplates><DOType id=\"T\" cdc=\"WYE\"><SDO name=\"s1\"/><DA name=\"d1\" "
      "fc=\"MX\" dchg=\"true\"/><SDO name=\"s2\"/><DA name=\"d2\" count=\"4294967295\"/>"
      "</DOType><EnumType id=\"E\"><EnumVal ord=\"-1\">a</EnumVal><EnumVal ord=\"2\"/>"
      "</EnumType></DataTypeTemplates></SCL>");
  auto templates = scl->Get_DataTypeTemplates();
  auto type = templates->Get_DOType()->Get_Item(0);
  EXPECT_EQ(type->Get_Cdc(), "WYE");
  // The document alternates SDO and DA. Each list numbers its own elements, so s2 is item 1 of one
  // list and d2 item 1 of the other.
  auto sdo = type->Get_SDO();
  auto da = type->Get_DA();
  ASSERT_EQ(sdo->Count(), 2);
  ASSERT_EQ(da->Count(), 2);
  EXPECT_EQ(sdo->Get_Item(0)->Get_Name(), "s1");
  EXPECT_EQ(sdo->Get_Item(1)->Get_Name(), "s2");
  EXPECT_EQ(da->Get_Item(0)->Get_Name(), "d1");
  EXPECT_EQ(da->Get_Item(1)->Get_Name(), "d2");
  EXPECT_TRUE(da->Get_Item(0)->Get_Dchg());
  EXPECT_EQ(da->Get_Item(1)->Get_Fc(), "");
  // The unsigned form is read as well as the "-1" that the setter writes; both give 4294967295.
  EXPECT_EQ(da->Get_Item(1)->Get_Count(), 4294967295u);
  auto values = templates->Get_EnumType()->Get_Item(0)->Get_EnumVal();
  EXPECT_EQ(values->Get_Item(0)->Get_Ord(), -1);
  EXPECT_EQ(values->Get_Item(0)->Text(), "a");
  EXPECT_EQ(values->Get_Item(1)->Get_Ord(), 2);
}

TEST_F(Scl, AForwardWalkThatMakesChildrenKeepsEveryItem) {
  std::string text = "<SCL>";
  // An <x/> follows each IED, so item i of the list is child 2i of the root and the two positions
  // drift apart along the walk.
  for (int i = 0; i < 2000; ++i) text += "<IED name=\"I" + std::to_string(i) + "\"/><x/>";
  auto scl = Bind(text + "</SCL>");
  auto ieds = scl->Get_IED();
  // The attribute read in the loop is absent in each IED; under the strict rule its null value
  // would not convert to a boolean.
  TNullStrictConvertOff off;
  int seen = 0;
  for (int i = 0; i < ieds->Count(); ++i) {
    auto ied = ieds->Get_Item(i);
    EXPECT_EQ(ied->Get_Name(), "I" + std::to_string(i));
    // Makes Services, ConfLNs and the attribute in the current IED, so the tree changes on each
    // pass while the list is still being walked. The names and the final count show that no item
    // is skipped or repeated.
    ied->Get_Services()->Get_ConfLNs()->Get_FixPrefix();
    ++seen;
  }
  EXPECT_EQ(seen, 2000);
}

// ---------------------------------------------------------------------------------------------
// Substation

constexpr const char* kSubstationDocument = R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL">
  <Header/>
  <Substation name="S1" desc="station">
    <LNode lnClass="CSWI" lnInst="1"/>
    <GeneralEquipment name="G0" type="FAN"/>
    <VoltageLevel name="E1">
      <Voltage unit="V" multiplier="k">110.50</Voltage>
      <Bay name="B1">
        <ConductingEquipment name="QA1" type="CBR"/>
        <ConnectivityNode name="L1" pathName="S1/E1/B1/L1"/>
        <ConductingEquipment name="QB1" type="DIS" virtual="TRUE">
          <Terminal name="T1" desc="d" cNodeName="L1" connectivityNode="S1/E1/B1/L1"/>
          <SubEquipment name="A" phase="A" virtual="1"/>
        </ConductingEquipment>
        <ConnectivityNode name="L2"/>
        <PowerTransformer name="T1" type="PTR">
          <TransformerWinding name="W1" type="PTW" virtual="false">
            <TapChanger name="TC" type="LTC"/>
          </TransformerWinding>
          <TransformerWinding name="W2"/>
        </PowerTransformer>
        <ConductingEquipment name="QC1" virtual="0"/>
        <GeneralEquipment name="G1" type="AXN"/>
      </Bay>
    </VoltageLevel>
    <Function name="F1">
      <GeneralEquipment name="G2" virtual="true"/>
      <SubFunction name="SF1"><GeneralEquipment name="G3"/></SubFunction>
    </Function>
  </Substation>
  <Communication/>
</SCL>)";

// The names of a list's items, in its order.
template <typename TList>
std::vector<std::string> Names(const std::shared_ptr<TList>& List) {
  // Asks for Count again on each pass and needs items that have Get_Name. An absent name would be
  // made empty in the document by this call.
  std::vector<std::string> names;
  for (int i = 0; i < List->Count(); ++i) names.push_back(List->Get_Item(i)->Get_Name());
  return names;
}

using TNames = std::vector<std::string>;

TEST_F(Scl, SubstationChildrenAreBoundAndListsKeepTheirOwnTag) {
  // The line breaks between the elements of the text add no child nodes: Header, Substation and
  // Communication make exactly three.
  auto scl = Bind(kSubstationDocument);
  // The root's children in document order: the Substation is no plain node now.
  ASSERT_EQ(scl->ChildNodeCount(), 3);
  EXPECT_NE(std::dynamic_pointer_cast<TXMLTSubstation>(scl->ChildNode(1)), nullptr);
  ASSERT_EQ(scl->Get_Substation()->Count(), 1);
  auto station = scl->Get_Substation()->Get_Item(0);
  // The list and the child list of the root give the same object, so a change made through one is
  // seen through the other.
  EXPECT_EQ(station, scl->ChildNode(1));
  EXPECT_EQ(station->Get_Name(), "S1");
  EXPECT_EQ(station->Get_Desc(), "station");
  EXPECT_EQ(station->Get_LNode()->Get_Item(0)->Get_LnClass(), "CSWI");
  // Lists hold direct children: G1 in the bay and G2 and G3 in the function are left out here, and
  // so is the transformer of the bay on the next line.
  EXPECT_EQ(Names(station->Get_GeneralEquipment()), TNames{"G0"});
  EXPECT_EQ(station->Get_PowerTransformer()->Count(), 0);

  auto level = station->Get_VoltageLevel()->Get_Item(0);
  auto bay = level->Get_Bay()->Get_Item(0);
  // The three pieces of equipment are separated by connectivity nodes and a transformer, yet they
  // are numbered 0 to 2 in document order.
  EXPECT_EQ(Names(bay->Get_ConductingEquipment()), (TNames{"QA1", "QB1", "QC1"}));
  EXPECT_EQ(Names(bay->Get_ConnectivityNode()), (TNames{"L1", "L2"}));
  EXPECT_EQ(Names(bay->Get_PowerTransformer()), TNames{"T1"});
  EXPECT_EQ(Names(bay->Get_GeneralEquipment()), TNames{"G1"});
  EXPECT_EQ(bay->Get_LNode()->Count(), 0);
  EXPECT_EQ(bay->Get_ConnectivityNode()->Get_Item(0)->Get_PathName(), "S1/E1/B1/L1");

  auto qb1 = bay->Get_ConductingEquipment()->Get_Item(1);
  EXPECT_EQ(qb1->Get_Type(), "DIS");
  // A terminal's "name" is its own attribute, beside the "desc" of its base.
  auto terminal = qb1->Get_Terminal()->Get_Item(0);
  EXPECT_EQ(terminal->Get_Name(), "T1");
  EXPECT_EQ(terminal->Get_Desc(), "d");
  EXPECT_EQ(terminal->Get_CNodeName(), "L1");
  EXPECT_EQ(terminal->Get_ConnectivityNode(), "S1/E1/B1/L1");
  // The terminal has no such attribute, so the read gives an empty string, as text attributes do
  // under the strict rule too.
  EXPECT_EQ(terminal->Get_BayName(), "");
  EXPECT_EQ(Names(qb1->Get_SubEquipment()), TNames{"A"});
  EXPECT_EQ(qb1->Get_SubEquipment()->Get_Item(0)->Get_Phase(), "A");

  auto transformer = bay->Get_PowerTransformer()->Get_Item(0);
  EXPECT_EQ(transformer->Get_Type(), "PTR");
  EXPECT_EQ(Names(transformer->Get_TransformerWinding()), (TNames{"W1", "W2"}));
  auto winding = transformer->Get_TransformerWinding()->Get_Item(0);
  EXPECT_EQ(winding->Get_Type(), "PTW");
  EXPECT_EQ(winding->Get_TapChanger()->Get_Type(), "LTC");
  EXPECT_EQ(winding->Get_Terminal()->Count(), 0);
  // An absent tap changer is made empty, as every single child.
  auto bare = transformer->Get_TransformerWinding()->Get_Item(1);
  EXPECT_EQ(bare->Get_TapChanger()->Get_Name(), "");
  EXPECT_EQ(bare->DOMNode().XmlText(),
            "<TransformerWinding name=\"W2\"><TapChanger name=\"\"/></TransformerWinding>");

  auto function = station->Get_Function()->Get_Item(0);
  EXPECT_EQ(Names(function->Get_SubFunction()), TNames{"SF1"});
  // G3 sits inside the SubFunction and is listed there, not under the function.
  EXPECT_EQ(Names(function->Get_GeneralEquipment()), TNames{"G2"});
  EXPECT_EQ(Names(function->Get_SubFunction()->Get_Item(0)->Get_GeneralEquipment()), TNames{"G3"});
}

TEST_F(Scl, GeneralEquipmentIsOneClassUnderEveryOwner) {
  auto scl = Bind(kSubstationDocument);
  auto station = scl->Get_Substation()->Get_Item(0);
  auto bay = station->Get_VoltageLevel()->Get_Item(0)->Get_Bay()->Get_Item(0);
  auto function = station->Get_Function()->Get_Item(0);
  auto sub = function->Get_SubFunction()->Get_Item(0);
  // Holds the owner as a plain node beside its typed list, so one loop can compare both ways to
  // the same element under four different owner types.
  struct TOwner {
    std::shared_ptr<TXMLNode> Node;
    std::shared_ptr<TXMLTGeneralEquipmentList> List;
  };
  const TOwner owners[] = {{station, station->Get_GeneralEquipment()},
                           {bay, bay->Get_GeneralEquipment()},
                           {function, function->Get_GeneralEquipment()},
                           {sub, sub->Get_GeneralEquipment()}};
  for (const TOwner& owner : owners) {
    ASSERT_EQ(owner.List->Count(), 1) << owner.Node->NodeName();
    // Found by name in the owner's child list, the element has the same class.
    auto found = owner.Node->FindChildNode("GeneralEquipment");
    // The untyped search must already return the typed class; the pointer comparison that follows
    // shows that it is also the very object the list holds.
    EXPECT_NE(std::dynamic_pointer_cast<TXMLTGeneralEquipment>(found), nullptr);
    EXPECT_EQ(found, owner.List->Get_Item(0));
  }
  EXPECT_EQ(bay->Get_GeneralEquipment()->Get_Item(0)->Get_Type(), "AXN");
  // G3 has no virtual attribute, so its read as false needs the relaxed rule.
  TNullStrictConvertOff off;
  EXPECT_TRUE(function->Get_GeneralEquipment()->Get_Item(0)->Get_Virtual());
  EXPECT_FALSE(sub->Get_GeneralEquipment()->Get_Item(0)->Get_Virtual());
}

TEST_F(Scl, AddAndInsertMakeChildrenOfTheOwner) {
  auto scl = Bind("<SCL><Substation><Function><SubFunction/></Function></Substation></SCL>");
  auto function = scl->Get_Substation()->Get_Item(0)->Get_Function()->Get_Item(0);
  auto equipment = function->Get_GeneralEquipment();
  // Add appends behind all children of the owner, after the SubFunction, while Insert(0) goes in
  // front of it. The two new elements thus end up on either side.
  equipment->Add()->Set_Name("last");
  equipment->Insert(0)->Set_Virtual(true);
  function->Get_SubFunction()->Add()->Get_GeneralEquipment()->Add()->Set_Name("deep");
  EXPECT_EQ(function->DOMNode().XmlText(),
            "<Function><GeneralEquipment virtual=\"True\"/><SubFunction/>"
            "<GeneralEquipment name=\"last\"/><SubFunction><GeneralEquipment name=\"deep\"/>"
            "</SubFunction></Function>");
  // The list was fetched while it was still empty and sees both elements added since.
  EXPECT_EQ(equipment->Count(), 2);
  EXPECT_EQ(function->Get_SubFunction()->Count(), 2);
  EXPECT_EQ(ErrorOf([&] { equipment->Get_Item(2); }), "List index out of bounds (2)");
}

TEST_F(Scl, VirtualReadsByTheBooleanRules) {
  auto scl = Bind(kSubstationDocument);
  auto station = scl->Get_Substation()->Get_Item(0);
  auto bay = station->Get_VoltageLevel()->Get_Item(0)->Get_Bay()->Get_Item(0);
  auto equipment = bay->Get_ConductingEquipment();
  auto winding = bay->Get_PowerTransformer()->Get_Item(0)->Get_TransformerWinding()->Get_Item(0);
  struct TCase {
    const char* Name;
    std::function<bool()> Read;
    const char* Strict;  // the value or the error with strict null conversion on
    bool Off;            // the value with it off
  };
  // The reads are wrapped in functions so that they run inside ErrorOf and not while the table is
  // built. The texts cover mixed spellings: "TRUE" and "1" read as true, "false" and "0" as false.
  const TCase cases[] = {
      {"absent", [&] { return equipment->Get_Item(0)->Get_Virtual(); },
       "Could not convert variant of type (Null) into type (Boolean)", false},
      {"TRUE", [&] { return equipment->Get_Item(1)->Get_Virtual(); }, "1", true},
      {"0", [&] { return equipment->Get_Item(2)->Get_Virtual(); }, "0", false},
      {"sub-equipment 1",
       [&] { return equipment->Get_Item(1)->Get_SubEquipment()->Get_Item(0)->Get_Virtual(); }, "1",
       true},
      {"winding false", [&] { return winding->Get_Virtual(); }, "0", false},
      {"tap changer absent", [&] { return winding->Get_TapChanger()->Get_Virtual(); },
       "Could not convert variant of type (Null) into type (Boolean)", false},
  };
  for (const TCase& c : cases) {
    std::string strict;
    // The variable is assigned when the read succeeds; after an error it stays empty and the
    // message is compared instead.
    std::string error = ErrorOf([&] { strict = c.Read() ? "1" : "0"; });
    EXPECT_EQ(error.empty() ? strict : error, c.Strict) << c.Name;
    // Created after the strict read and gone at the end of the pass, so the next case starts under
    // the strict rule again.
    TNullStrictConvertOff off;
    EXPECT_EQ(c.Read(), c.Off) << c.Name;
  }
  // The absent attribute was made empty on reading.
  EXPECT_EQ(equipment->Get_Item(0)->DOMNode().XmlText(),
            "<ConductingEquipment name=\"QA1\" type=\"CBR\" virtual=\"\"/>");
  auto bad = equipment->Get_Item(0);
  // Written with a capital, as "False", in place of the empty value that reading had left.
  bad->Set_Virtual(false);
  EXPECT_EQ(bad->Attribute("virtual"), "False");
  bad->SetAttribute("virtual", "yes");
  // A present but unknown word is a failed conversion of a string, with a message different from
  // that of an absent value.
  EXPECT_EQ(ErrorOf([&] { bad->Get_Virtual(); }),
            "Could not convert variant of type (String) into type (Boolean)");
}

TEST_F(Scl, VoltageIsItsOwnTextAsWritten) {
  auto scl = Bind(kSubstationDocument);
  auto station = scl->Get_Substation()->Get_Item(0);
  auto voltage = station->Get_VoltageLevel()->Get_Item(0)->Get_Voltage();
  EXPECT_EQ(voltage->Text(), "110.50");
  EXPECT_EQ(voltage->Get_Unit(), "V");
  EXPECT_EQ(voltage->Get_Multiplier(), "k");
  // A voltage level without one reads an empty voltage.
  auto added = station->Get_VoltageLevel()->Add();
  // The new level has no Voltage: the element is made by this read and its text is empty, without
  // an error.
  EXPECT_EQ(added->Get_Voltage()->Text(), "");
  EXPECT_EQ(added->Get_Bay()->Count(), 0);
  // Replaces the fixture's document, so the nodes of the first one are not used from here on.
  auto odd = Bind(
      "<SCL><Substation><VoltageLevel><Voltage unit=\"Hz\">x<!--c--></Voltage>"
      "</VoltageLevel></Substation></SCL>");
  auto oddVoltage =
      odd->Get_Substation()->Get_Item(0)->Get_VoltageLevel()->Get_Item(0)->Get_Voltage();
  // The unit is returned as written. The text "x" and the comment are two child nodes, so the
  // element has no single text node and Text raises an error.
  EXPECT_EQ(oddVoltage->Get_Unit(), "Hz");
  EXPECT_EQ(ErrorOf([&] { oddVoltage->Text(); }), "Element does not contain a single text node");
}

}  // namespace
}  // namespace qor::scl
