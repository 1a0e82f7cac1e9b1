// The SCL readers over real files from public projects, read in place from the shared data
// folder: both readers give the same description, and a few values are pinned.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "iec61850/scl_reader_dxml.h"
#include "iec61850/scl_reader_oxml.h"
#include "model/iec61850_list.h"
#include "model/iec61850_test_helpers.h"
#include "shared_data.h"

namespace qor {
namespace {

// The path stays relative to the shared folder, with "scl/" put in front, and SKIP_WITHOUT builds
// the same relative path, so the file checked for is the file read.
std::string SharedFile(const std::string& Name) {
  return test::SharedData("scl/" + Name);
}

// Name is wrapped in std::string because the callers pass literals and a const char* loop
// variable, and two C strings can't be joined with +.
#define SKIP_WITHOUT(Name) REQUIRE_SHARED_DATA("scl/" + std::string(Name))

// TReader can't be deduced from the arguments, so each call names it. The reader is a temporary
// that is gone once LoadData returns; what the tests look at afterwards comes from the returned
// data alone.
template <typename TReader>
std::unique_ptr<T61850Data> Read(const std::string& Name) {
  auto data = std::make_unique<T61850Data>();
  TReader().LoadData(SharedFile(Name), *data);
  return data;
}

// Compares position by position, so the order of the objects counts too. The count is asserted
// first because the loop indexes both lists by A's length. A failed ASSERT leaves only this
// helper; the calling test goes on with its next check.
void ExpectSameObjects(const T61850ObjList& A, const T61850ObjList& B) {
  ASSERT_EQ(A.Count(), B.Count());
  for (int i = 0; i < A.Count(); ++i) {
    const T61850Obj& a = *A.GetItem(i);
    const T61850Obj& b = *B.GetItem(i);
    SCOPED_TRACE(a.Ref);
    EXPECT_EQ(a.Ref, b.Ref);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Desc, b.Desc);
    EXPECT_EQ(a.SubTypeUp, b.SubTypeUp);
    EXPECT_EQ(a.SubTypeDown, b.SubTypeDown);
    EXPECT_EQ(a.IOA, b.IOA);
    // The two descriptions own separate datasets, so the pointers can't be compared with each
    // other. Whether a dataset is there is compared first, and the references only when both sides
    // have one.
    EXPECT_EQ(a.Dataset == nullptr, b.Dataset == nullptr);
    if (a.Dataset && b.Dataset) {
      EXPECT_EQ(a.Dataset->Reference, b.Dataset->Reference);
    }
    // The owner is dereferenced unchecked: each object in these lists must have its IED set.
    EXPECT_EQ(a.IED->Name, b.IED->Name);
  }
}

TEST(SclReaderFiles, BothReadersGiveTheSameDescriptionOfEveryFile) {
  const char* const files[] = {"valid-addresses.scd", "valid-no-doi.scd", "reportcontrol.scd",
                               "valid2007B4.scd",     "valid2003.scd",    "communication.scd",
                               "invalid2007B.scd",    "sclbasics.scd"};
  for (const char* name : files) {
    SKIP_WITHOUT(name);
    SCOPED_TRACE(name);
    auto d = Read<T61850SCL_DXML>(name);
    auto o = Read<T61850SCL_OXML>(name);
    // The parser id is expected to differ: 0 for the DXML reader, 1 for the OXML one. The fields
    // compared after it must agree.
    EXPECT_EQ(d->ParserId, 0);
    EXPECT_EQ(o->ParserId, 1);
    EXPECT_EQ(d->FileName, o->FileName);
    EXPECT_EQ(d->MD5, o->MD5);
    EXPECT_EQ(d->Version, o->Version);
    EXPECT_EQ(d->ParserVersion, o->ParserVersion);
    EXPECT_EQ(d->ReportControls, o->ReportControls);
    EXPECT_EQ(d->DatasetRefs, o->DatasetRefs);
    ExpectSameObjects(d->Objects, o->Objects);
    // A different count ends the whole test here, since the loop below uses one index for both
    // lists; files later in the array are then not compared.
    ASSERT_EQ(d->IEDs.Count(), o->IEDs.Count());
    for (int i = 0; i < d->IEDs.Count(); ++i) {
      const TIEDItem& a = *d->IEDs.GetItem(i);
      const TIEDItem& b = *o->IEDs.GetItem(i);
      EXPECT_EQ(a.Name, b.Name);
      EXPECT_EQ(a.Desc, b.Desc);
      EXPECT_EQ(a.IP, b.IP);
      EXPECT_EQ(a.ReportControls, b.ReportControls);
      EXPECT_EQ(a.DatasetRefs, b.DatasetRefs);
      ExpectSameObjects(a.Objects, b.Objects);
      ASSERT_EQ(a.Datasets.Count(), b.Datasets.Count());
      for (int s = 0; s < a.Datasets.Count(); ++s) {
        const TDatasetItem& x = *a.Datasets.GetItem(s);
        const TDatasetItem& y = *b.Datasets.GetItem(s);
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.Desc, y.Desc);
        EXPECT_EQ(x.Reference, y.Reference);
        EXPECT_EQ(x.ReportControls, y.ReportControls);
        EXPECT_EQ(x.Objects.Count(), y.Objects.Count());
      }
    }
  }
}

// Returns the first match, or nullptr when the reference is absent, so callers assert the result
// before using it. The pointer belongs to the IED's list and is valid only while the data it came
// from lives.
const T61850Obj* FindOwn(const TIEDItem& IED, const std::string& Ref) {
  for (const auto& o : IED.OwnObjects) {
    if (o->Ref == Ref) return o.get();
  }
  return nullptr;
}

TEST(SclReaderFiles, ValidAddressesAndNoDoi) {
  SKIP_WITHOUT("valid-addresses.scd");
  SKIP_WITHOUT("valid-no-doi.scd");
  auto data = Read<T61850SCL_DXML>("valid-addresses.scd");
  ASSERT_EQ(data->IEDs.Count(), 3);
  // The order B2, B1, B3 is not alphabetical; it is pinned here, and the indexes used below rely
  // on it.
  EXPECT_EQ(data->IEDs.GetItem(0)->Name, "B2");
  EXPECT_EQ(data->IEDs.GetItem(1)->Name, "B1");
  EXPECT_EQ(data->IEDs.GetItem(2)->Name, "B3");
  EXPECT_EQ(data->IEDs.GetItem(0)->IP, "192.128.0.11");
  EXPECT_EQ(data->IEDs.GetItem(1)->IP, "0.0.0.0");
  EXPECT_EQ(data->IEDs.GetItem(2)->IP, "0.0.0.0");
  const TIEDItem& b1 = *data->IEDs.GetItem(1);
  EXPECT_EQ(b1.OwnObjects.Count(), 16);
  const T61850Obj* dpc = FindOwn(b1, "B1LD0/GGIO1$CO$DPCSO2");
  ASSERT_TRUE(dpc);
  EXPECT_EQ(dpc->Kind, k61850KindDO);
  EXPECT_EQ(dpc->SubTypeDown, 1);
  EXPECT_EQ(dpc->IOA, 12u);
  const T61850Obj* isc = FindOwn(b1, "B1LD0/GGIO1$CO$ISCSO1");
  ASSERT_TRUE(isc);
  EXPECT_EQ(isc->Kind, k61850KindAO);
  EXPECT_EQ(isc->SubTypeUp, 2);
  EXPECT_EQ(isc->SubTypeDown, 4);
  // No own object may have a reference containing "$Mod"; the failing reference is printed.
  for (const auto& o : b1.OwnObjects) {
    EXPECT_EQ(o->Ref.find("$Mod"), std::string::npos) << o->Ref;
  }

  // The counterpart file goes through the other reader. It must give the same 16 references in the
  // same order, but with IOA 0 throughout, where the first file gave DPCSO2 address 12. The first
  // data must still be alive here, as b1 refers into it.
  auto plain = Read<T61850SCL_OXML>("valid-no-doi.scd");
  const TIEDItem* b1Plain = plain->FindIED("B1");
  ASSERT_TRUE(b1Plain);
  ASSERT_EQ(b1Plain->OwnObjects.Count(), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(b1Plain->OwnObjects.GetItem(i)->Ref, b1.OwnObjects.GetItem(i)->Ref);
    EXPECT_EQ(b1Plain->OwnObjects.GetItem(i)->IOA, 0u);
  }
}

TEST(SclReaderFiles, ReportControlCommunicationAndInvalid) {
  SKIP_WITHOUT("reportcontrol.scd");
  SKIP_WITHOUT("communication.scd");
  SKIP_WITHOUT("invalid2007B.scd");
  auto reports = Read<T61850SCL_OXML>("reportcontrol.scd");
  const TIEDItem* ied2 = reports->FindIED("IED2");
  ASSERT_TRUE(ied2);
  // The expected vector stands in parentheses because the preprocessor would otherwise take the
  // commas inside its braces as separators of macro arguments. The comparison covers order and
  // count as well as the texts.
  EXPECT_EQ(ied2->ReportControls,
            (std::vector<std::string>{"IED2CBSW/LLN0$BR$ReportCb01", "IED2CBSW/LLN0$BR$ReportCb02",
                                      "IED2CBSW/LLN0$BR$ReportCb03", "IED2CBSW/LLN0$BR$ReportCb04",
                                      "IED2CBSW/LLN0$BR$ReportCb05", "IED2CBSW/XSWI1$BR$ReportCb2",
                                      "IED2CBSW/XSWI2$BR$ReportCb3"}));
  auto communication = Read<T61850SCL_DXML>("communication.scd");
  const TIEDItem* publisher = communication->FindIED("GOOSE_Publisher");
  ASSERT_TRUE(publisher);
  EXPECT_EQ(publisher->IP, "192.168.210.115");
  // The temporary data lives to the end of the statement, long enough for the count. Loading this
  // file throws nothing and leaves no IEDs, with either reader.
  EXPECT_EQ(Read<T61850SCL_DXML>("invalid2007B.scd")->IEDs.Count(), 0);
  EXPECT_EQ(Read<T61850SCL_OXML>("invalid2007B.scd")->IEDs.Count(), 0);
}

TEST(SclReaderFiles, TheListLoadsThroughTheRegisteredReaderOfItsBackend) {
  SKIP_WITHOUT("valid-addresses.scd");
  for (std::uint8_t backend : {std::uint8_t{0}, std::uint8_t{1}}) {
    // Each backend gets a new folder, so a file cached by the first can't serve the second. It is
    // declared before the list and thus destroyed after it.
    test61850::TempFolder folder;
    T61850DataList list;
    list.SetXmlBackend(backend);
    list.SetCacheFolder(folder.Path());
    T61850Data* data = list.LoadFile(SharedFile("valid-addresses.scd"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->ParserId, backend);
    EXPECT_EQ(data->IEDs.Count(), 3);
    // One load leaves exactly one file in the cache folder, named by the MD5 of the data.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{data->MD5});
    list.DeleteAll();
  }
}

#undef SKIP_WITHOUT

}  // namespace
}  // namespace qor
