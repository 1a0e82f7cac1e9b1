// Real SCL files from public projects, read in place from the shared data folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iec61850/scl/scl.h"
#include "scl_error_of.h"
#include "shared_data.h"

namespace qor::scl {
namespace {

// Opens SCL files from the shared data folder through the typed binding and checks counts, names
// and values found there by hand-written paths from the root. A test starts with OPEN_OR_SKIP,
// which names the shared file as its requirement and then calls Open. Open loads the document into
// FDocument and gives the bound root, from which the test walks down through lists and items. The
// fixture holds the document beside the root for the length of the test.
class SclFiles : public ::testing::Test {
 protected:
  // The bound root of a shared file.
  std::shared_ptr<TXMLSCL> Open(const std::string& Name) {
    // The document is stored in the member before GetSCL takes it by reference, so it lives as
    // long as the fixture. A second Open in one test would replace the document of the first.
    FDocument = LoadXMLDocument(test::SharedData("scl/" + Name));
    return GetSCL(*FDocument);
  }

  std::shared_ptr<TXMLDocument> FDocument;
};

// The macro expands to two statements in the test's own body, so Variable is declared in the
// test's scope. Name must be a string literal, because "scl/" is joined to it at compile time.
#define OPEN_OR_SKIP(Variable, Name) \
  REQUIRE_SHARED_DATA("scl/" Name);  \
  auto Variable = Open(Name)

TEST_F(SclFiles, Valid2007B4HeaderIedsAndCommunication) {
  OPEN_OR_SKIP(scl, "valid2007B4.scd");
  EXPECT_EQ(scl->Get_Header()->Get_Version(), "1");
  auto ieds = scl->Get_IED();
  std::vector<std::string> names;
  // Collecting the names first lets one comparison check count, order and spelling, and a failure
  // prints the whole list.
  for (int i = 0; i < ieds->Count(); ++i) names.push_back(ieds->Get_Item(i)->Get_Name());
  EXPECT_EQ(names, (std::vector<std::string>{"IED1", "IED2", "IED3"}));

  auto network = scl->Get_Communication()->Get_SubNetwork()->Get_Item(0);
  EXPECT_EQ(network->Get_BitRate()->Text(), "100.0");
  EXPECT_EQ(network->Get_BitRate()->Get_Unit(), "b/s");
  auto ap = network->Get_ConnectedAP()->Get_Item(0);
  ASSERT_EQ(ap->Get_IedName(), "IED1");
  auto address = ap->Get_Address();
  // An ASSERT, since the reads by index below need the entries to be there.
  ASSERT_EQ(address->Count(), 8);
  EXPECT_EQ(address->Get_P(0)->Get_Type(), "IP");
  EXPECT_EQ(address->Get_P(0)->Text(), "192.168.210.111");
  auto gseAddress = ap->Get_GSE()->Get_Item(0)->Get_Address();
  EXPECT_EQ(gseAddress->Get_P(0)->Get_Type(), "MAC-Address");
  EXPECT_EQ(gseAddress->Get_P(0)->Text(), "01-0C-CD-01-00-10");
  auto physical = ap->Get_PhysConn()->Get_Item(0);
  EXPECT_EQ(physical->Get_Type(), "RedConn");
  ASSERT_EQ(physical->Count(), 1);
  EXPECT_EQ(physical->Get_P(0)->Get_Type(), "Plug");
  EXPECT_EQ(physical->Get_P(0)->Text(), "RJ45");
}

TEST_F(SclFiles, SclBasicsTypeTemplates) {
  OPEN_OR_SKIP(scl, "sclbasics.scd");
  auto templates = scl->Get_DataTypeTemplates();
  EXPECT_EQ(templates->Get_LNodeType()->Count(), 21);
  EXPECT_EQ(templates->Get_DOType()->Count(), 41);
  EXPECT_EQ(templates->Get_DAType()->Count(), 35);
  auto enums = templates->Get_EnumType();
  ASSERT_EQ(enums->Count(), 82);
  // The search goes through the values of all 82 types, so it does not depend on which type holds
  // the ordinal -6. The expected text is the single byte 0xB5, which alone is not valid UTF-8, so
  // Text() has to give this character in a one-byte form.
  int found = 0;
  for (int i = 0; i < enums->Count(); ++i) {
    auto values = enums->Get_Item(i)->Get_EnumVal();
    for (int k = 0; k < values->Count(); ++k) {
      if (values->Get_Item(k)->Get_Ord() != -6) continue;
      EXPECT_EQ(values->Get_Item(k)->Text(), "\xB5");
      ++found;
    }
  }
  // Without this count the loop would also pass when no value had the ordinal.
  EXPECT_GE(found, 1);
}

TEST_F(SclFiles, CommunicationIedsRedeclaringTheNamespaceAreItems) {
  OPEN_OR_SKIP(scl, "communication.scd");
  auto ieds = scl->Get_IED();
  ASSERT_EQ(ieds->Count(), 3);
  EXPECT_EQ(ieds->Get_Item(0)->Get_Name(), "GOOSE_Subscriber");
  EXPECT_EQ(ieds->Get_Item(2)->Get_Name(), "SMV_Publisher");
}

TEST_F(SclFiles, Valid2007B4Substation) {
  OPEN_OR_SKIP(scl, "valid2007B4.scd");
  ASSERT_EQ(scl->Get_Substation()->Count(), 1);
  auto station = scl->Get_Substation()->Get_Item(0);
  EXPECT_EQ(station->Get_Name(), "AA1");
  auto levels = station->Get_VoltageLevel();
  ASSERT_EQ(levels->Count(), 2);
  EXPECT_EQ(levels->Get_Item(1)->Get_Name(), "J1");
  auto e1 = levels->Get_Item(0);
  EXPECT_EQ(e1->Get_Name(), "E1");
  EXPECT_EQ(e1->Get_Voltage()->Text(), "110.0");
  EXPECT_EQ(e1->Get_Voltage()->Get_Unit(), "V");
  EXPECT_EQ(e1->Get_Voltage()->Get_Multiplier(), "k");

  auto bays = e1->Get_Bay();
  ASSERT_EQ(bays->Count(), 2);
  auto bay = bays->Get_Item(0);
  EXPECT_EQ(bay->Get_Name(), "COUPLING_BAY");
  // The "LNode" inside the bay's "Private" is no child of the bay.
  EXPECT_EQ(bay->Get_LNode()->Count(), 2);
  auto equipment = bay->Get_ConductingEquipment();
  std::vector<std::string> names;
  for (int i = 0; i < equipment->Count(); ++i) names.push_back(equipment->Get_Item(i)->Get_Name());
  EXPECT_EQ(names, (std::vector<std::string>{"QA1", "QB1", "QB2", "QC11", "QC21"}));
  ASSERT_EQ(bay->Get_ConnectivityNode()->Count(), 1);
  EXPECT_EQ(bay->Get_ConnectivityNode()->Get_Item(0)->Get_Name(), "L2");
  EXPECT_EQ(bay->Get_ConnectivityNode()->Get_Item(0)->Get_PathName(), "AA1/E1/COUPLING_BAY/L2");

  // Index 3 is QC11 and index 1 is QB1 in the order of the name list compared above.
  auto terminals = equipment->Get_Item(3)->Get_Terminal();
  ASSERT_EQ(terminals->Count(), 2);
  EXPECT_EQ(terminals->Get_Item(0)->Get_Name(), "T1");
  EXPECT_EQ(terminals->Get_Item(1)->Get_Name(), "T2");
  EXPECT_EQ(terminals->Get_Item(1)->Get_CNodeName(), "grounded");
  auto nodes = equipment->Get_Item(1)->Get_LNode();
  ASSERT_EQ(nodes->Count(), 1);
  EXPECT_EQ(nodes->Get_Item(0)->Get_LnClass(), "XSWI");
  EXPECT_EQ(nodes->Get_Item(0)->Get_LnInst(), "2");

  auto qa1 = equipment->Get_Item(0);
  // The unset attribute reads as Null, which cannot become a Boolean while strict conversion is
  // on. Inside the braces below, TNullStrictConvertOff makes the same call give false, and the
  // braces end its life before the next checks.
  EXPECT_EQ(ErrorOf([&] { qa1->Get_Virtual(); }),
            "Could not convert variant of type (Null) into type (Boolean)");
  {
    TNullStrictConvertOff off;
    EXPECT_FALSE(qa1->Get_Virtual());
  }

  // The calls go straight through the returned pointers, so a bay without children has to give
  // empty lists and not null ones.
  auto bay2 = bays->Get_Item(1);
  EXPECT_EQ(bay2->Get_Name(), "Bay2");
  EXPECT_EQ(bay2->Get_LNode()->Count(), 0);
  EXPECT_EQ(bay2->Get_ConductingEquipment()->Count(), 0);
  EXPECT_EQ(bay2->Get_ConnectivityNode()->Count(), 0);
  EXPECT_EQ(bay2->Get_PowerTransformer()->Count(), 0);
  EXPECT_EQ(bay2->Get_GeneralEquipment()->Count(), 0);
}

TEST_F(SclFiles, CommunicationLNodesUnderAnEqFunctionAreNoItems) {
  OPEN_OR_SKIP(scl, "communication.scd");
  auto bay =
      scl->Get_Substation()->Get_Item(0)->Get_VoltageLevel()->Get_Item(0)->Get_Bay()->Get_Item(0);
  auto qb2 = bay->Get_ConductingEquipment()->Get_Item(0);
  ASSERT_EQ(qb2->Get_Name(), "QB2");
  // The list counts direct children: the three nodes inside "EqFunction" must not show up here.
  EXPECT_EQ(qb2->Get_LNode()->Count(), 0);
  auto function = qb2->FindChildNode("EqFunction");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->ChildNodeCount(), 3);
}

TEST_F(SclFiles, Invalid2007BSubstationWithoutNameReadsEmpty) {
  OPEN_OR_SKIP(scl, "invalid2007B.scd");
  auto station = scl->Get_Substation()->Get_Item(0);
  // The order of these checks matters. Get_Name on a missing attribute gives "" and also creates
  // the attribute, so HasAttribute is false before the call and true after it.
  EXPECT_FALSE(station->HasAttribute("name"));
  EXPECT_EQ(station->Get_Name(), "");
  EXPECT_TRUE(station->HasAttribute("name"));
  EXPECT_EQ(station->Attribute("name"), "");
}

#undef OPEN_OR_SKIP

}  // namespace
}  // namespace qor::scl
