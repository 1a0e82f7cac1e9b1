// Real SCL files from public projects, read in place from the shared data folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "iec61850/scl/scl.h"

namespace qor::scl {
namespace {

class SclFiles : public ::testing::Test {
 protected:
  // The bound root of a shared file; the test is skipped when the file is not there.
  std::shared_ptr<TXMLSCL> Open(const std::string& Name) {
    std::string path = std::string(QOR_SHARED_DATA_DIR) + "/scl/" + Name;
    if (!std::filesystem::is_regular_file(path)) return nullptr;
    FDocument = LoadXMLDocument(path);
    return GetSCL(*FDocument);
  }

  std::shared_ptr<TXMLDocument> FDocument;
};

#define OPEN_OR_SKIP(Variable, Name) \
  auto Variable = Open(Name);        \
  if (!Variable) GTEST_SKIP() << "no shared data: " << QOR_SHARED_DATA_DIR "/scl/" Name

TEST_F(SclFiles, Valid2007B4HeaderIedsAndCommunication) {
  OPEN_OR_SKIP(scl, "valid2007B4.scd");
  EXPECT_EQ(scl->Get_Header()->Get_Version(), "1");
  auto ieds = scl->Get_IED();
  std::vector<std::string> names;
  for (int i = 0; i < ieds->Count(); ++i) names.push_back(ieds->Get_Item(i)->Get_Name());
  EXPECT_EQ(names, (std::vector<std::string>{"IED1", "IED2", "IED3"}));

  auto network = scl->Get_Communication()->Get_SubNetwork()->Get_Item(0);
  EXPECT_EQ(network->Get_BitRate()->Text(), "100.0");
  EXPECT_EQ(network->Get_BitRate()->Get_Unit(), "b/s");
  auto ap = network->Get_ConnectedAP()->Get_Item(0);
  ASSERT_EQ(ap->Get_IedName(), "IED1");
  auto address = ap->Get_Address();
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
  int found = 0;
  for (int i = 0; i < enums->Count(); ++i) {
    auto values = enums->Get_Item(i)->Get_EnumVal();
    for (int k = 0; k < values->Count(); ++k) {
      if (values->Get_Item(k)->Get_Ord() != -6) continue;
      EXPECT_EQ(values->Get_Item(k)->Text(), "\xB5");
      ++found;
    }
  }
  EXPECT_GE(found, 1);
}

TEST_F(SclFiles, CommunicationIedsRedeclaringTheNamespaceAreItems) {
  OPEN_OR_SKIP(scl, "communication.scd");
  auto ieds = scl->Get_IED();
  ASSERT_EQ(ieds->Count(), 3);
  EXPECT_EQ(ieds->Get_Item(0)->Get_Name(), "GOOSE_Subscriber");
  EXPECT_EQ(ieds->Get_Item(2)->Get_Name(), "SMV_Publisher");
}

}  // namespace
}  // namespace qor::scl
