// Both SCL readers over small inline files: the same expectations, and where the readers differ
// each its own.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/digest.h"
#include "foundation/read_error.h"
#include "foundation/text_utils.h"
#include "iec61850/scl/xml_binding.h"
#include "iec61850/scl_reader_dxml.h"
#include "iec61850/scl_reader_oxml.h"
#include "model/iec61850_list.h"
#include "model/iec61850_test_helpers.h"

namespace qor {
namespace {

// Builds small SCL texts in memory, has the dxml and oxml loaders read them from a temporary
// folder, and compares the resulting T61850Data or the error's text and shape. Most tests go
// through SclReaderCases::Load; those that need their own path, a header read first or a data list
// call the loader or list themselves. A reader's ParserId picks the column of expectations that
// applies to it. Objects are compared by position: those of data set members come first, then the
// commands and set points found through the node types in the templates below.
const char* const kTemplates = R"(
<DataTypeTemplates>
  <LNodeType id="LLN0T" lnClass="LLN0"><DO name="Mod" type="ENC_Mod"/></LNodeType>
  <LNodeType id="MMXUT" lnClass="MMXU"><DO name="A" type="WYE"/></LNodeType>
  <LNodeType id="GGIOT" lnClass="GGIO">
    <DO name="Cnt" type="INS32"/><DO name="Pos" type="DPS"/><DO name="Ind" type="SPS"/>
    <DO name="SPCSO1" type="SPC_SBOw"/><DO name="DPCSO2" type="DPC_direct"/>
    <DO name="BSCSO3" type="BSC_SBOw"/><DO name="ISCSO1" type="INC_T"/>
    <DO name="FltCmd" type="APC_F"/><DO name="SetV" type="ASG_V"/><DO name="SetW" type="ASG_Vcf"/>
    <DO name="SetI" type="ASG_I"/><DO name="SetF" type="ASG_F"/><DO name="SetX" type="ASG_X"/>
  </LNodeType>
  <LNodeType id="GGIOT" lnClass="GGIO"><DO name="Late" type="SPC_SBOw"/></LNodeType>
  <DOType id="ENC_Mod" cdc="ENC"><DA name="stVal" bType="Enum" fc="ST"/><DA name="Oper" bType="Struct" type="EncOper" fc="CO"/></DOType>
  <DOType id="WYE" cdc="WYE"><SDO name="phsA" type="CMV"/><SDO name="phsB" type="CMV"/><SDO name="phsC" type="CMV"/></DOType>
  <DOType id="CMV" cdc="CMV"><DA name="cVal" bType="Struct" type="Vector" fc="MX"/></DOType>
  <DOType id="INS32" cdc="INS"><DA name="stVal" bType="INT32" fc="ST"/></DOType>
  <DOType id="DPS" cdc="DPS"><DA name="stVal" bType="Dbpos" fc="ST"/></DOType>
  <DOType id="SPS" cdc="SPS"><DA name="stVal" bType="BOOLEAN" fc="ST"/></DOType>
  <DOType id="SPC_SBOw" cdc="SPC"><DA name="SBOw" bType="Struct" type="SpcOper" fc="CO"/><DA name="Oper" bType="Struct" type="SpcOper" fc="CO"/></DOType>
  <DOType id="DPC_direct" cdc="DPC"><DA name="Oper" bType="Struct" type="SpcOper" fc="CO"/></DOType>
  <DOType id="BSC_SBOw" cdc="BSC"><DA name="Oper" bType="Struct" type="BscOper" fc="CO"/><DA name="SBOw" bType="Struct" type="BscOper" fc="CO"/></DOType>
  <DOType id="INC_T" cdc="INC"><DA name="Oper" bType="Struct" type="IncOper" fc="CO"/></DOType>
  <DOType id="APC_F" cdc="APC"><DA name="Oper" bType="Struct" type="ApcOper" fc="CO"/></DOType>
  <DOType id="ASG_V" cdc="ASG"><DA name="setVal" bType="INT32" fc="SP"/></DOType>
  <DOType id="ASG_Vcf" cdc="ASG"><DA name="setVal" bType="INT32" fc="CF"/><DA name="setMag" type="AnValF" fc="SP"/></DOType>
  <DOType id="ASG_I" cdc="ASG"><DA name="setMag" bType="Struct" type="AnValIF" fc="SP"/></DOType>
  <DOType id="ASG_F" cdc="ASG"><DA name="setMag" bType="Struct" type="AnValF" fc="SP"/></DOType>
  <DOType id="ASG_X" cdc="ASG"><DA name="setMag" bType="Struct" type="AnValIX" fc="SP"/></DOType>
  <DAType id="EncOper"><BDA name="ctlVal" bType="Enum"/></DAType>
  <DAType id="SpcOper"><BDA name="ctlVal" bType="BOOLEAN"/></DAType>
  <DAType id="BscOper"><BDA name="ctlVal" bType="Tcmd"/></DAType>
  <DAType id="IncOper"><BDA name="ctlVal" bType="INT32"/></DAType>
  <DAType id="ApcOper"><BDA name="ctlVal" bType="FLOAT32"/></DAType>
  <DAType id="AnValIF"><BDA name="i" bType="INT32"/><BDA name="f" bType="FLOAT32"/></DAType>
  <DAType id="AnValF"><BDA name="f" bType="FLOAT32"/></DAType>
  <DAType id="AnValIX"><BDA name="i" bType="INT8"/><BDA name="f" bType="FLOAT32"/></DAType>
</DataTypeTemplates>)";

// The element name carries the prefix IEC_60870_5_104, so a text that uses this has to bind that
// prefix, as FullFile does on its root. The address is given as the type's own mapping, not as a
// vendor's.
std::string Address(int Ioa) {
  return R"(<Private type="IEC_60870_5_104"><IEC_60870_5_104:Address ioa=")" + std::to_string(Ioa) +
         R"(" casdu="1"/></Private>)";
}

// One IED with every kind of member, command and set point, a second IED of the same name, and
// two sub-networks that give the first IED two IP addresses.
std::string FullFile() {
  // Several entries are there to be passed over. The ConnectedAP for "NOPE" matches no IED, the
  // vendor's Private with ioa 999 leaves "Ind" at address 0, the DAI "general" stands before the
  // "stVal" that holds 202, and on ISCSO1 an address of 0 comes ahead of 302, which is the one
  // expected.
  return std::string(R"(<?xml version="1.0"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" xmlns:IEC_60870_5_104="urn:104">
<Header id="t" version="2007"/>
<Communication>
  <SubNetwork name="N1"><ConnectedAP iedName="IED1" apName="AP"><Address><P type="IP">10.0.0.1</P><P type="IP-SUBNET">255.0.0.0</P></Address></ConnectedAP>
    <ConnectedAP iedName="NOPE" apName="AP"><Address><P type="IP">10.9.9.9</P></Address></ConnectedAP></SubNetwork>
  <SubNetwork name="N2"><ConnectedAP iedName="IED1" apName="AP2"><Address><P type="IP">10.0.0.2</P></Address></ConnectedAP></SubNetwork>
</Communication>
<IED name="IED1" desc="first">
 <AccessPoint name="AP"><Server><Authentication/>
  <LDevice inst="LD0">
   <LN0 lnClass="LLN0" inst="" lnType="LLN0T">
    <DataSet name="DS1" desc="measurands">
      <FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="A.phsA" daName="cVal.mag.f" fc="MX"/>
      <FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="A" fc="MX"/>
      <FCDA ldInst="LD0" lnClass="GGIO" lnInst="1" doName="Cnt" daName="stVal" fc="ST"/>
      <FCDA ldInst="LD0" lnClass="GGIO" lnInst="1" doName="Pos" fc="ST"/>
      <FCDA ldInst="LD0" lnClass="GGIO" lnInst="1" doName="Ind" fc="ST"/>
      <FCDA ldInst="LD0" lnClass="GGIO" lnInst="1" doName="SPCSO1" daName="Oper" fc="CO"/>
      <FCDA ldInst="LD0" lnClass="LLN0" lnInst="" doName="Mod" fc="ST"/>
    </DataSet>
    <ReportControl name="brcb" datSet="DS1" buffered="true"><RptEnabled max="3"/></ReportControl>
    <ReportControl name="urcb" datSet="DS1" buffered="false"/>
    <DOI name="Mod" desc="mode"><DAI name="stVal">)") +
         Address(9) + R"(</DAI></DOI>
   </LN0>
   <LN lnClass="MMXU" inst="1" lnType="MMXUT">
    <DOI name="A" desc="Current"><SDI name="phsA">)" +
         Address(101) + R"(</SDI><SDI name="phsB">)" + Address(102) + R"(</SDI></DOI>
   </LN>
   <LN lnClass="GGIO" inst="1" lnType="GGIOT">
    <DOI name="Cnt" desc="Counter"><DAI name="stVal">)" +
         Address(201) + R"(</DAI></DOI>
    <DOI name="Pos" desc="Breaker"><DAI name="general"/><DAI name="stVal"><Val>x</Val>)" +
         Address(202) + R"(</DAI></DOI>
    <DOI name="Ind"><DAI name="stVal"><Private type="Vendor"><Address ioa="999"/></Private></DAI></DOI>
    <DOI name="SPCSO1" desc="Switch"><SDI name="Oper">)" +
         Address(301) + R"(</SDI></DOI>
    <DOI name="ISCSO1"><SDI name="Oper"><SDI name="ctlVal"><Private type="IEC_60870_5_104"><IEC_60870_5_104:Address ioa="0"/></Private>)" +
         Address(302) + R"(</SDI></SDI></DOI>
    <DOI name="SetV" desc="Setting"><SDI name="Oper">)" +
         Address(303) + R"(</SDI></DOI>
   </LN>
  </LDevice>
 </Server></AccessPoint>
</IED>
<IED name="IED1" desc="second"/>
)" + kTemplates +
         "\n</SCL>\n";
}

// One loader under test. Make gives a fresh loader on each call, so a load through it starts
// without anything kept from an earlier one. ParserId is what the loader writes into the
// description, and the tests also use it as the list's back end number and as an array index.
struct TReader {
  const char* Name;
  std::function<std::unique_ptr<T61850_Loader>()> Make;
  std::uint8_t ParserId;
};

// Some tests take kReaders[0] for dxml and kReaders[1] for oxml directly, and the ids index a
// two-element array, so the order and the numbers 0 and 1 have to stay as they are.
const TReader kReaders[] = {
    {"dxml", [] { return std::make_unique<T61850SCL_DXML>(); }, 0},
    {"oxml", [] { return std::make_unique<T61850SCL_OXML>(); }, 1},
};

class SclReaderCases : public ::testing::Test {
 protected:
  // The description of Text read by the reader from a file; the error text when it fails.
  // The error's shape too, when Shape is given.
  std::unique_ptr<T61850Data> Load(const TReader& Reader, const std::string& Text,
                                   std::string* Error = nullptr, TReadError* Shape = nullptr) {
    // The name is the same for each load, so a later text replaces the earlier one within a test,
    // and expected messages can rely on "in.scd".
    std::string file = FFolder.Write("in.scd", Text);
    auto data = std::make_unique<T61850Data>();
    try {
      Reader.Make()->LoadData(file, *data);
    } catch (const E61850Error& error) {
      // Shape is filled on this path alone. After a load that succeeds it keeps the values the
      // caller gave it.
      if (Shape) *Shape = ReadErrorOf(error, TReadErrorKind::None);
      if (Error) {
        *Error = error.what();
      } else {
        ADD_FAILURE() << Reader.Name << ": " << error.what();
      }
      return nullptr;
    }
    // Passing Error says that the load is expected to fail, so success is then reported as a test
    // failure. The data is still returned, which is why callers can add EXPECT_FALSE on the
    // result.
    if (Error) ADD_FAILURE() << Reader.Name << ": no error";
    return data;
  }

  // googletest makes a new fixture for each test, so files are not shared between tests. Path() is
  // joined to file names without a separator, so it has to end in one.
  test61850::TempFolder FFolder;
};

// The expected fields of one object. Up and Down are compared with SubTypeUp and SubTypeDown, and
// an Ioa of 0 stands for a member for which no address is expected.
struct TObjCase {
  const char* Ref;
  int Kind;
  int Up;
  int Down;
  const char* Desc;
  unsigned Ioa;
};

void ExpectObjects(const T61850ObjList& Objects, const std::vector<TObjCase>& Expected,
                   const char* Reader) {
  // Guards the reads by index below. An ASSERT leaves just this helper and not the calling test,
  // and it needs a function returning void.
  ASSERT_EQ(Objects.Count(), static_cast<int>(Expected.size())) << Reader;
  for (int i = 0; i < Objects.Count(); ++i) {
    const T61850Obj& o = *Objects.GetItem(i);
    const TObjCase& e = Expected[static_cast<size_t>(i)];
    // Puts the reader and the reference into the output of a failure, since the same loop runs for
    // both readers.
    SCOPED_TRACE(std::string(Reader) + " " + e.Ref);
    EXPECT_EQ(o.Ref, e.Ref);
    EXPECT_EQ(o.Kind, e.Kind);
    EXPECT_EQ(o.SubTypeUp, e.Up);
    EXPECT_EQ(o.SubTypeDown, e.Down);
    EXPECT_EQ(o.Desc, e.Desc);
    EXPECT_EQ(o.IOA, e.Ioa);
  }
}

TEST_F(SclReaderCases, FullFileGivesTheSameDescriptionThroughBothReaders) {
  // The member "A" names a whole WYE, so it expands into one object per SDO: phsB takes 102 from
  // its SDI, and phsC has no SDI and stays 0. SPCSO1 is listed once, after the members, although a
  // CO member names it too. FltCmd (a FLOAT32 control), SetW (setVal under CF) and SetX (an INT8
  // "i") give no object, and neither does "Late", which stands in a second LNodeType of an id
  // already used.
  const std::vector<TObjCase> expected = {
      {"IED1LD0/MMXU1$MX$A$phsA$cVal$mag$f", 1, 1, 0, "Current", 101},
      {"IED1LD0/MMXU1$MX$A$phsA", 1, 1, 0, "Current", 0},
      {"IED1LD0/MMXU1$MX$A$phsB", 1, 1, 0, "Current", 102},
      {"IED1LD0/MMXU1$MX$A$phsC", 1, 1, 0, "Current", 0},
      {"IED1LD0/GGIO1$ST$Cnt$stVal", 2, 0, 0, "Counter", 201},
      {"IED1LD0/GGIO1$ST$Pos", 0, 1, 0, "Breaker", 202},
      {"IED1LD0/GGIO1$ST$Ind", 0, 0, 0, "", 0},
      {"IED1LD0/LLN0$ST$Mod", 0, 0, 0, "", 0},
      {"IED1LD0/GGIO1$CO$SPCSO1", 100, 0, 2, "Switch", 301},
      {"IED1LD0/GGIO1$CO$DPCSO2", 100, 0, 1, "", 0},
      {"IED1LD0/GGIO1$CO$BSCSO3", 100, 0, 3, "", 0},
      {"IED1LD0/GGIO1$CO$ISCSO1", 101, 2, 4, "", 302},
      {"IED1LD0/GGIO1$SP$SetV$setVal", 101, 2, 4, "Setting", 0},
      {"IED1LD0/GGIO1$SP$SetI$setMag$i", 101, 2, 4, "", 0},
      {"IED1LD0/GGIO1$SP$SetF$setMag$f", 101, 2, 4, "", 0},
  };
  // With max="3" the block's name gets the suffixes 01 to 03. "urcb" has no RptEnabled and keeps
  // its plain name, under RP because it is unbuffered.
  const std::vector<std::string> reports = {"IED1LD0/LLN0$BR$brcb01", "IED1LD0/LLN0$BR$brcb02",
                                            "IED1LD0/LLN0$BR$brcb03", "IED1LD0/LLN0$RP$urcb"};
  for (const TReader& reader : kReaders) {
    auto data = Load(reader, FullFile());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->ParserId, reader.ParserId);
    EXPECT_EQ(data->ParserVersion, 1);
    EXPECT_EQ(data->Version, "2007");
    EXPECT_EQ(data->MD5.size(), 32u);
    EXPECT_EQ(data->FileName, FFolder.Path() + "in.scd");
    // IEDs of equal name are both kept as items of their own.
    ASSERT_EQ(data->IEDs.Count(), 2);
    TIEDItem& ied = *data->IEDs.GetItem(0);
    EXPECT_EQ(ied.Desc, "first");
    EXPECT_EQ(ied.IP, "10.0.0.2") << reader.Name;
    EXPECT_EQ(data->IEDs.GetItem(1)->IP, "0.0.0.0");
    ExpectObjects(ied.Objects, expected, reader.Name);
    EXPECT_EQ(ied.ReportControls, reports);
    ASSERT_EQ(ied.Datasets.Count(), 1);
    EXPECT_EQ(ied.Datasets.GetItem(0)->Reference, "IED1LD0/LLN0$DS1");
    // A data set carries the names of the report instances that send it. Both blocks point to DS1,
    // so its list equals the IED's.
    EXPECT_EQ(ied.Datasets.GetItem(0)->ReportControls, reports);
    // The description's own list spans its IEDs. The second IED is empty, so the count is that of
    // the first.
    EXPECT_EQ(data->Objects.Count(), static_cast<int>(expected.size()));
  }
}

// A file with one LN0 holding Body, and the templates.
std::string SmallFile(const std::string& Body, const std::string& Namespaces = {}) {
  // Body goes in unescaped, so a caller may close the LN0 and add nodes of its own, provided that
  // it leaves another LN0 open for the end tag appended here. The lnType "none" matches no
  // template, so the LN0 brings no objects by itself.
  return R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL")" + Namespaces +
         R"(><IED name="IED1"><AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="none">)" +
         Body + "</LN0></LDevice></Server></AccessPoint></IED>" + kTemplates + "</SCL>";
}

TEST_F(SclReaderCases, ReportControlNamesPerReader) {
  struct Case {
    // Continues the start tag of the ReportControl: the remaining attributes, the ">" and then the
    // children.
    const char* Control;
    // Names, or "!" and a part of the error.
    std::vector<std::string> Dxml;
    std::vector<std::string> Oxml;
  };
  const std::string br = "IED1LD0/LLN0$BR$rc";
  const std::string rp = "IED1LD0/LLN0$RP$rc";
  // For buffered, dxml takes "1" and "True" as true and fails on "yes", while oxml takes "true"
  // and reads the others here as unbuffered. A max that is absent, 0 or 1 gives the plain name
  // without a suffix. For -2, 4294967295 and 2147483648 dxml gives no name at all and oxml the
  // plain one. Text that is no number fails in dxml and gives the plain name in oxml.
  const Case cases[] = {
      {R"(buffered="true"><RptEnabled max="3"/>)",
       {br + "01", br + "02", br + "03"},
       {br + "01", br + "02", br + "03"}},
      {R"(buffered="true">)", {br}, {br}},
      {R"(buffered="false"><RptEnabled max="0"/>)", {rp}, {rp}},
      {R"(><RptEnabled/>)", {rp}, {rp}},
      {R"(buffered="1"><RptEnabled max="1"/>)", {br}, {rp}},
      {R"(buffered="True">)", {br}, {rp}},
      {R"(buffered="yes">)",
       {"!Could not convert variant of type (String) into type (Boolean)"},
       {rp}},
      {R"(buffered="false"><RptEnabled max="-2"/>)", {}, {rp}},
      {R"(buffered="false"><RptEnabled max="4294967295"/>)", {}, {rp}},
      {R"(buffered="false"><RptEnabled max="2147483648"/>)", {}, {rp}},
      {R"(buffered="false"><RptEnabled max="many"/>)",
       {"!Could not convert variant of type (String) into type (Int64)"},
       {rp}},
  };
  for (const Case& c : cases) {
    std::string text =
        SmallFile(std::string(R"(<ReportControl name="rc" )") + c.Control + "</ReportControl>");
    for (const TReader& reader : kReaders) {
      SCOPED_TRACE(std::string(reader.Name) + " " + c.Control);
      const std::vector<std::string>& expected = reader.ParserId == 0 ? c.Dxml : c.Oxml;
      // The emptiness check has to come first, because an empty list is a valid expectation here
      // and has no first entry to look at.
      if (!expected.empty() && expected[0][0] == '!') {
        std::string error;
        Load(reader, text, &error);
        EXPECT_NE(error.find(expected[0].substr(1)), std::string::npos) << error;
        // A conversion error has to name the file and a line, not just the two types.
        EXPECT_NE(error.find("in.scd: line "), std::string::npos) << error;
        continue;
      }
      auto data = Load(reader, text);
      ASSERT_TRUE(data);
      EXPECT_EQ(data->IEDs.GetItem(0)->ReportControls, expected);
    }
  }
}

TEST_F(SclReaderCases, AHugeMaxGivesTheNinetyNineTwoDigitNames) {
  std::string text = SmallFile(
      R"(<DataSet name="D"/><ReportControl name="rc" datSet="D" buffered="true"><RptEnabled max="100"/></ReportControl>)");
  for (const TReader& reader : kReaders) {
    auto data = Load(reader, text);
    ASSERT_TRUE(data);
    const auto& names = data->IEDs.GetItem(0)->ReportControls;
    // The suffix has two digits, so a max of 100 stops at 99, one name short of what the file asks
    // for.
    ASSERT_EQ(names.size(), 99u) << reader.Name;
    EXPECT_EQ(names.back(), "IED1LD0/LLN0$BR$rc99");
    // The data set's list is cut at the same place as the IED's.
    EXPECT_EQ(data->IEDs.GetItem(0)->Datasets.GetItem(0)->ReportControls.size(), 99u);
    EXPECT_EQ(data->IEDs.GetItem(0)->IP, "0.0.0.0");  // no Communication
  }
}

// An LN written "01": the readers write its references differently, and both find it for an
// FCDA naming "01".
TEST_F(SclReaderCases, LeadingZeroInstanceIsFoundByBoth) {
  std::string text =
      R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL" xmlns:IEC_60870_5_104="urn:104"><IED name="B1"><AccessPoint name="AP"><Server><LDevice inst="LD0">
    <LN0 lnClass="LLN0" inst="" lnType="x"><DataSet name="D"><FCDA ldInst="LD0" lnClass="GGIO" lnInst="01" doName="Pos" fc="ST"/></DataSet></LN0>
    <LN lnClass="GGIO" inst="01" lnType="GGIOT"><DataSet name="E"/><DOI name="Pos" desc="Breaker"><DAI name="stVal">)" +
      Address(12) + R"(</DAI></DOI></LN>
    </LDevice></Server></AccessPoint></IED>)" +
      kTemplates + "</SCL>";
  for (const TReader& reader : kReaders) {
    SCOPED_TRACE(reader.Name);
    auto data = Load(reader, text);
    ASSERT_TRUE(data);
    TIEDItem& ied = *data->IEDs.GetItem(0);
    // The member keeps the instance as its FCDA spells it, "GGIO01", through both readers. The
    // commands and set points are named from the LN itself, where dxml writes the number 1 and
    // oxml the text "01". The description and address 12 show that the member still found its
    // node.
    ExpectObjects(
        ied.Objects,
        {{"B1LD0/GGIO01$ST$Pos", 0, 1, 0, "Breaker", 12},
         {reader.ParserId == 0 ? "B1LD0/GGIO1$CO$SPCSO1" : "B1LD0/GGIO01$CO$SPCSO1", 100, 0, 2, "",
          0},
         {reader.ParserId == 0 ? "B1LD0/GGIO1$CO$DPCSO2" : "B1LD0/GGIO01$CO$DPCSO2", 100, 0, 1, "",
          0},
         {reader.ParserId == 0 ? "B1LD0/GGIO1$CO$BSCSO3" : "B1LD0/GGIO01$CO$BSCSO3", 100, 0, 3, "",
          0},
         {reader.ParserId == 0 ? "B1LD0/GGIO1$CO$ISCSO1" : "B1LD0/GGIO01$CO$ISCSO1", 101, 2, 4, "",
          0},
         {reader.ParserId == 0 ? "B1LD0/GGIO1$SP$SetV$setVal" : "B1LD0/GGIO01$SP$SetV$setVal", 101,
          2, 4, "", 0},
         {reader.ParserId == 0 ? "B1LD0/GGIO1$SP$SetI$setMag$i" : "B1LD0/GGIO01$SP$SetI$setMag$i",
          101, 2, 4, "", 0},
         {reader.ParserId == 0 ? "B1LD0/GGIO1$SP$SetF$setMag$f" : "B1LD0/GGIO01$SP$SetF$setMag$f",
          101, 2, 4, "", 0}},
        reader.Name);
    // Item 1 is the data set "E" inside the LN, after "D" of the LN0. Its reference follows the
    // same split between number and text.
    EXPECT_EQ(ied.Datasets.GetItem(1)->Reference,
              reader.ParserId == 0 ? "B1LD0/GGIO1$E" : "B1LD0/GGIO01$E");
  }
}

// Members find their LN by device, prefix, class and instance; of equal ones the first wins.
TEST_F(SclReaderCases, MembersFindTheFirstMatchingNodeOfTheirDevice) {
  // The description is the one thing that tells two nodes of equal class and instance apart, so it
  // shows which of them a member found.
  auto ln = [](const char* Prefix, const char* Inst, const char* Desc) {
    return fmt::format(
        R"(<LN prefix="{}" lnClass="GGIO" inst="{}" lnType="x"><DOI name="Pos" desc="{}"/></LN>)",
        Prefix, Inst, Desc);
  };
  auto fcda = [](const char* Device, const char* Prefix, const char* Inst) {
    return fmt::format(
        R"(<FCDA ldInst="{}" prefix="{}" lnClass="GGIO" lnInst="{}" doName="Pos" fc="ST"/>)",
        Device, Prefix, Inst);
  };
  // LD0 holds the nodes in the order A ("01"), B ("1"), C and D (both "2") and F (prefix "P"), and
  // LD1 holds E. The order matters: A has to come before B for the readers to differ.
  std::string text =
      R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><IED name="B1"><AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="x"><DataSet name="D">)" +
      fcda("LD0", "", "1") + fcda("LD0", "", "01") + fcda("LD0", "", "2") + fcda("LD1", "", "1") +
      fcda("LD0", "P", "1") + "</DataSet></LN0>" + ln("", "01", "A") + ln("", "1", "B") +
      ln("", "2", "C") + ln("", "2", "D") + ln("P", "1", "F") +
      R"(</LDevice><LDevice inst="LD1"><LN0 lnClass="LLN0" inst="" lnType="x"/>)" +
      ln("", "1", "E") + "</LDevice></Server></AccessPoint></IED>" + kTemplates + "</SCL>";
  struct Case {
    const char* Ref;
    const char* Dxml;  // DXML also takes an instance whose number reads as the text
    const char* Oxml;
  };
  // The rows follow the order of the FCDAs, because the loop uses one index for both. For lnInst
  // "1", dxml stops at A, since "01" read as a number is 1, while oxml needs equal text and passes
  // on to B. For "01" both take A. "2" gives C, not D, as C comes first.
  const Case cases[] = {
      {"B1LD0/GGIO1$ST$Pos", "A", "B"},  {"B1LD0/GGIO01$ST$Pos", "A", "A"},
      {"B1LD0/GGIO2$ST$Pos", "C", "C"},  {"B1LD1/GGIO1$ST$Pos", "E", "E"},
      {"B1LD0/PGGIO1$ST$Pos", "F", "F"},
  };
  for (const TReader& reader : kReaders) {
    SCOPED_TRACE(reader.Name);
    auto data = Load(reader, text);
    ASSERT_TRUE(data);
    const TDatasetItem& set = *data->IEDs.GetItem(0)->Datasets.GetItem(0);
    // The five reads by index below need five objects.
    ASSERT_EQ(set.Objects.Count(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(set.Objects.GetItem(i)->Ref, cases[i].Ref);
      EXPECT_EQ(set.Objects.GetItem(i)->Desc, reader.ParserId == 0 ? cases[i].Dxml : cases[i].Oxml)
          << cases[i].Ref;
    }
  }
}

// The address of an "Ind" member in a DAI holding Privates.
TEST_F(SclReaderCases, AddressesByNamespace) {
  struct Case {
    const char* Namespaces;
    const char* Privates;
    long Dxml;  // -1: a conversion error
    long Oxml;
  };
  // Where the readers differ, each row holds both results. A vendor's Private with a bound prefix
  // gives nothing in dxml and 7 in oxml. An ioa of "12a" is a conversion error in dxml, while oxml
  // passes over it to the next Private and finds 8. The last value, 4294967297, is 2 to the power
  // 32 plus 1: dxml refuses it and oxml gives 0, so a wrapped result would show up as 1.
  const Case cases[] = {
      // The prefix unbound: an "Address" in any namespace counts.
      {"", R"(<Private type="IEC_60870_5_104"><Address ioa="5"/></Private>)", 5, 5},
      // Bound to another prefix, as valid-addresses.scd does.
      {R"( xmlns:eTr_104="urn:104")",
       R"(<Private type="IEC_60870_5_104"><eTr_104:Address ioa="5"/></Private>)", 5, 5},
      // Bound: only the Address in that namespace.
      {R"( xmlns:IEC_60870_5_104="urn:104" xmlns:o="urn:other")",
       R"(<Private type="IEC_60870_5_104"><o:Address ioa="4"/><Address ioa="3"/><IEC_60870_5_104:Address ioa="5"/></Private>)",
       5, 5},
      {R"( xmlns:IEC_60870_5_104="urn:104" xmlns:o="urn:other")",
       R"(<Private type="IEC_60870_5_104"><o:Address ioa="4"/><Address ioa="3"/></Private>)", 0, 0},
      // The type's own prefix bound anew on the Address, or on the Private.
      {R"( xmlns:IEC_60870_5_104="urn:104")",
       R"(<Private type="IEC_60870_5_104"><IEC_60870_5_104:Address xmlns:IEC_60870_5_104="urn:o" ioa="4"/><IEC_60870_5_104:Address ioa="5"/></Private>)",
       5, 5},
      {R"( xmlns:IEC_60870_5_104="urn:104")",
       R"(<Private type="IEC_60870_5_104" xmlns:IEC_60870_5_104="urn:o"><IEC_60870_5_104:Address ioa="6"/></Private>)",
       6, 6},
      {R"( xmlns:IEC_60870_5_101="urn:101")",
       R"(<Private type="IEC_60870_5_101"><IEC_60870_5_101:Address xmlns:IEC_60870_5_101="urn:o" ioa="4"/><IEC_60870_5_101:Address ioa="5"/></Private>)",
       5, 5},
      {R"( xmlns:e="urn:101")",
       R"(<Private type="IEC_60870_5_101" xmlns:IEC_60870_5_101="urn:101"><e:Address ioa="6"/></Private>)",
       6, 6},
      // A vendor's Private is no IEC 60870-5 mapping.
      {R"( xmlns:V="urn:v")", R"(<Private type="V"><V:Address ioa="7"/></Private>)", 0, 7},
      {"", R"(<Private type="V"><Address ioa="7"/></Private>)", 0, 0},
      // The first address that is not 0 wins; oxml also looks inside Privates.
      {"",
       R"(<Private type="IEC_60870_5_104"><Address ioa="0"/></Private><Private type="IEC_60870_5_104"><Address ioa="8"/></Private>)",
       8, 8},
      {"",
       R"(<Private type="IEC_60870_5_104"><Address ioa="12a"/></Private><Private type="IEC_60870_5_104"><Address ioa="8"/></Private>)",
       -1, 8},
      {"", R"(<Private type="IEC_60870_5_104"><Address ioa="4294967297"/></Private>)", -1, 0},
  };
  for (const Case& c : cases) {
    // The body closes SmallFile's LN0, adds the GGIO node with the Privates under test, and opens
    // a second LN0 of class "X" that takes the end tag SmallFile appends.
    std::string text = SmallFile(
        std::string(
            R"(<DataSet name="D"><FCDA ldInst="LD0" lnClass="GGIO" lnInst="1" doName="Ind" fc="ST"/></DataSet></LN0>
          <LN lnClass="GGIO" inst="1" lnType="GGIOT"><DOI name="Ind"><DAI name="stVal">)") +
            c.Privates + "</DAI></DOI></LN><LN0 lnClass=\"X\" inst=\"\">",
        c.Namespaces);
    for (const TReader& reader : kReaders) {
      SCOPED_TRACE(std::string(reader.Name) + " " + c.Privates);
      long expected = reader.ParserId == 0 ? c.Dxml : c.Oxml;
      // A negative number cannot be an address here, so it can mark a row where the load has to
      // fail.
      if (expected < 0) {
        std::string error;
        Load(reader, text, &error);
        EXPECT_NE(error.find("Could not convert variant of type (String) into type (Integer)"),
                  std::string::npos)
            << error;
        continue;
      }
      auto data = Load(reader, text);
      ASSERT_TRUE(data);
      // The file has a single FCDA, so its object is the first, ahead of the commands that the
      // GGIOT type also brings.
      EXPECT_EQ(data->IEDs.GetItem(0)->Objects.GetItem(0)->IOA, expected);
    }
  }
}

TEST_F(SclReaderCases, PrefixedSectionsAreReadByDxmlAndRefusedByOxml) {
  std::string text =
      R"(<scl:SCL xmlns:scl="http://www.iec.ch/61850/2003/SCL"><scl:Header version="9"/>
    <scl:IED name="P1"><scl:AccessPoint name="AP"><scl:Server><scl:LDevice inst="LD0"><scl:LN0 lnClass="LLN0" inst="">
    <scl:ReportControl name="rc" buffered="true"/></scl:LN0></scl:LDevice></scl:Server></scl:AccessPoint></scl:IED></scl:SCL>)";
  // The root, the sections and the nodes are all prefixed, and dxml still has to reach the report
  // control block inside the LN0.
  auto data = Load(kReaders[0], text);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->IEDs.Count(), 1);
  EXPECT_EQ(data->IEDs.GetItem(0)->ReportControls, std::vector<std::string>{"P1LD0/LLN0$BR$rc"});

  // Root named "scl:SCL" is no "SCL" for oxml; a plain root with prefixed sections is refused
  // with its own message.
  std::string mixed = R"(<SCL xmlns:scl="urn:scl"><scl:IED name="P1"/></SCL>)";
  std::string error;
  Load(kReaders[1], mixed, &error);
  // Position 0 means that the message begins with the file's full path.
  EXPECT_EQ(error.find(FFolder.Path() + "in.scd: "), 0u) << error;
  EXPECT_NE(error.find(": SCL elements with the namespace prefix 'scl' cannot be read by the oxml "
                       "back end; use --dxml"),
            std::string::npos)
      << error;

  // Through the list: nothing is held and no cache is written.
  std::string file = FFolder.Write("prefixed.scd", mixed);
  // The folder is made beforehand, so that an empty listing afterwards means that nothing was
  // written into it.
  std::filesystem::create_directories(FFolder.Path() + "cache");
  T61850DataList list;
  // Back end 1 is oxml, the reader that refuses this text.
  list.SetXmlBackend(1);
  list.SetCacheFolder(FFolder.Path() + "cache");
  EXPECT_THROW(list.LoadFile(file), E61850Error);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(FFolder.Files("cache").empty());
}

TEST_F(SclReaderCases, BrokenFilesFailWithTheirFileNamed) {
  // With the error's shape: its kind and line, alike for both readers.
  const struct {
    std::string Text;
    const char* Dxml;
    const char* Oxml;
    TReadErrorKind Kind;
    // A value of -1 leaves the line unchecked.
    int Line;
  } cases[] = {
      {"<SCL><IED>", "in.scd: line 1", "in.scd: line 1", TReadErrorKind::Malformed, 1},
      {"<Other/>", "it is no SCL file: its root element is not \"SCL\"",
       "it is no SCL file: its root element is not \"SCL\"", TReadErrorKind::IllegalValue, -1},
      {SmallFile("</LN0><LN lnClass=\"GGIO\" inst=\"x1\"/><LN0 lnClass=\"X\" inst=\"\">"),
       "Could not convert variant of type (String) into type (Int64)", nullptr,
       TReadErrorKind::IllegalValue, -1},
  };
  for (const auto& c : cases) {
    for (const TReader& reader : kReaders) {
      const char* expected = reader.ParserId == 0 ? c.Dxml : c.Oxml;
      // No expected text means that this reader loads the file. The instance "x1" fails in dxml,
      // which turns it into a number, while oxml keeps it as text.
      if (!expected) {
        EXPECT_TRUE(Load(reader, c.Text));
        continue;
      }
      std::string error;
      TReadError shape;
      Load(reader, c.Text, &error, &shape);
      EXPECT_NE(error.find("in.scd"), std::string::npos) << reader.Name << ": " << error;
      EXPECT_NE(error.find(expected), std::string::npos) << reader.Name << ": " << error;
      EXPECT_EQ(shape.Kind, c.Kind) << reader.Name;
      // The shape has to carry the same message as the exception, so that a caller who keeps just
      // the shape loses none of it.
      EXPECT_EQ(shape.Message, error) << reader.Name;
      if (c.Line >= 0) EXPECT_EQ(shape.Line, c.Line) << reader.Name;
    }
  }
}

// A document type is read past; an entity it declares is refused where the file refers to it,
// alike by both readers, since nothing expands it and what it stands for would be missed.
TEST_F(SclReaderCases, EntitiesOfADocumentTypeAreRefusedWhereTheyAreUsed) {
  const std::string type =
      "<!DOCTYPE SCL [<!ENTITY ied '<IED name=\"IED2\"/>'><!ENTITY n 'IED2'>]>\n";
  // The first two rows declare entities or name an external DTD without using either, and they
  // load. The test does not serve that DTD, so reading must not depend on it. The other two use an
  // entity once as content and once inside an attribute value.
  const struct {
    std::string Text;
    const char* Entity;  // none: read
  } cases[] = {
      {type + SmallFile(""), nullptr},
      {"<!DOCTYPE SCL SYSTEM \"http://127.0.0.1:9/scl.dtd\">\n" + SmallFile(""), nullptr},
      {type + ReplaceAll(SmallFile(""), "<IED ", "\n&ied;<IED "), "ied"},
      {type + ReplaceAll(SmallFile(""), "<IED name=\"IED1\"", "\n<IED name=\"&n;\""), "n"},
  };
  for (const auto& c : cases) {
    std::string errors[2];
    for (const TReader& reader : kReaders) {
      SCOPED_TRACE(reader.Name);
      if (!c.Entity) {
        EXPECT_TRUE(Load(reader, c.Text));
        continue;
      }
      // ParserId serves as the index, which needs the ids to be 0 and 1.
      std::string& error = errors[reader.ParserId];
      Load(reader, c.Text, &error);
      EXPECT_NE(error.find("in.scd: line 3, column "), std::string::npos) << error;
      EXPECT_NE(error.find(fmt::format(": Entity '{}' is not expanded", c.Entity)),
                std::string::npos)
          << error;
    }
    // Both readers have to give the same text, down to the column. For the rows that load, two
    // empty strings are compared.
    EXPECT_EQ(errors[0], errors[1]);
  }
}

TEST_F(SclReaderCases, StrictNullConversionIsRestoredAfterSuccessAndError) {
  // Starting from either state shows that the reader puts back what it found and does not simply
  // switch strict conversion on.
  for (bool before : {true, false}) {
    scl::SetNullStrictConvert(before);
    Load(kReaders[0], FullFile());
    EXPECT_EQ(scl::NullStrictConvert(), before);
    std::string error;
    // "yes" makes dxml fail in the middle of its work, so the setting has to be restored on the
    // way out of an exception as well.
    Load(kReaders[0], SmallFile(R"(<ReportControl name="rc" buffered="yes"/>)"), &error);
    EXPECT_EQ(scl::NullStrictConvert(), before);
  }
  // The setting outlives this test, and the last round left it false. Other tests in strict mode
  // would then get false where they expect an error.
  scl::SetNullStrictConvert(true);
}

TEST_F(SclReaderCases, BoundsFailCleanly) {
  // The root and 300 nested elements make 301 levels, well above the bound of 256 that the message
  // has to name.
  std::string deep = "<SCL>";
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  deep += "</SCL>";
  // 256 elements in a row, the root among them, are the most.
  std::string edge = "<SCL>";
  for (int i = 0; i < 255; ++i) edge += "<a>";
  for (int i = 0; i < 255; ++i) edge += "</a>";
  edge += "</SCL>";
  // One report control block that would name 99 instances in each of 10,101 data sets.
  std::string sets;
  for (int i = 0; i < 10101; ++i) sets += R"(<DataSet name="D"/>)";
  // The total is counted like this: 10,101 data sets with 99 report names each are 999,999, the
  // IED's own list adds 99, the data sets themselves 10,101, and the IED and its access point 2.
  // Together that is 1,010,201, the number in the message.
  std::string wide = SmallFile(
      sets + R"(<ReportControl name="rc" datSet="D"><RptEnabled max="99"/></ReportControl>)");
  for (const TReader& reader : kReaders) {
    SCOPED_TRACE(reader.Name);
    std::string error;
    Load(reader, deep, &error);
    EXPECT_NE(error.find("in.scd"), std::string::npos) << error;
    EXPECT_NE(error.find("256"), std::string::npos) << error;
    EXPECT_TRUE(Load(reader, edge));
    // Load writes Error just on a failure, so without this the text of the depth error would still
    // be there if the wide file loaded.
    error.clear();
    Load(reader, wide, &error);
    // Cuts off the temporary folder's path, which changes from run to run. This works as long as
    // the message itself holds no slash.
    EXPECT_EQ(error.substr(error.rfind('/') + 1),
              "in.scd: the file gives 1010201 IEDs, access points, data sets, objects and report "
              "names, more than the 1000000 one description may be made of");
  }
}

// The parsers take 257 elements in a row; the readers refuse the 257th and name the last
// element that deep in the file.
TEST_F(SclReaderCases, TheDepthBoundNamesTheLastElementTooDeep) {
  // Inner below the root and Levels elements in a row.
  auto chain = [](int Levels, const std::string& Inner) {
    // The outer elements share one line, so the line breaks inside Inner alone decide the line
    // numbers in the cases.
    std::string text;
    for (int i = 0; i < Levels; ++i) text += "<a>";
    text += Inner;
    for (int i = 0; i < Levels; ++i) text += "</a>";
    return text;
  };
  auto scl = [](const std::string& Body) { return "<SCL>" + Body + "</SCL>"; };
  struct Case {
    const char* Name;
    std::string Text;
    const char* Error;  // empty when it loads
  };
  const std::vector<Case> cases = {
      {"256 levels", scl(chain(254, "<b/>\n<c/>")), ""},
      {"257 levels", scl(chain(255, "<b/>")),
       "in.scd: line 1: elements nest deeper than 256 levels"},
      {"two too deep", scl(chain(254, "<b><c/></b>\n<b><c/>\n<c/></b>")),
       "in.scd: line 3: elements nest deeper than 256 levels"},
      {"two branches", scl(chain(1, chain(254, "<b/>") + "\n" + chain(254, "<b/>") + "\n<b/>")),
       "in.scd: line 2: elements nest deeper than 256 levels"},
  };
  for (const TReader& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.Name) + " " + c.Name);
      std::string error;
      if (*c.Error == 0) {
        EXPECT_TRUE(Load(reader, c.Text));
        continue;
      }
      Load(reader, c.Text, &error);
      EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }
  }
}

// "b/up/.." names "a", the folder above the link's target, not "b": the reader reads what the
// path names, though the description keeps the path written without "..".
TEST_F(SclReaderCases, TheFileReadIsTheOneThePathNames) {
  FFolder.Write("a/in.scd", R"(<SCL><IED name="Given"/></SCL>)");
  FFolder.Write("b/in.scd", R"(<SCL><IED name="Other"/></SCL>)");
  std::filesystem::create_directories(FFolder.Path() + "a/inner");
  std::filesystem::create_directory_symlink(FFolder.Path() + "a/inner", FFolder.Path() + "b/up");
  // Shortened as text, this path would be b/in.scd and give "Other". Followed through the link,
  // ".." is the parent of a/inner, so the file is a/in.scd and gives "Given". The two files differ
  // in the IED's name to show which was read.
  const std::string path = FFolder.Path() + "b/up/../in.scd";
  for (const TReader& reader : kReaders) {
    T61850Data data;
    // The loader is called directly, because the fixture's Load writes and reads a path of its
    // own.
    reader.Make()->LoadData(path, data);
    ASSERT_EQ(data.IEDs.Count(), 1);
    EXPECT_EQ(data.IEDs.GetItem(0)->Name, "Given") << reader.Name;
    // The digest has to come from the same file as the content.
    EXPECT_EQ(data.MD5, FileMD5(FFolder.Path() + "a/in.scd")) << reader.Name;
  }
}

// The header's read is the load's: a file changed between the two still gives a description of
// the bytes its MD5 names, so that no cache keeps one file's content under another's digest.
TEST_F(SclReaderCases, TheLoadAfterTheHeaderReadsTheBytesTheHeaderDigested) {
  const std::string first = R"(<SCL><IED name="First"/></SCL>)";
  for (const TReader& reader : kReaders) {
    // Written again for each reader, because the round before left the second text in the file.
    const std::string file = FFolder.Write("changing.scd", first);
    std::unique_ptr<T61850_Loader> loader = reader.Make();
    T61850Data data;
    loader->LoadHeader(file, data);
    // The new text has another name and another number of IEDs, so a read of the changed file
    // would show in the checks below.
    FFolder.Write("changing.scd", R"(<SCL><IED name="Second"/><IED name="Third"/></SCL>)");
    loader->LoadData(file, data);
    EXPECT_EQ(data.MD5, StrMD5(first)) << reader.Name;
    ASSERT_EQ(data.IEDs.Count(), 1) << reader.Name;
    EXPECT_EQ(data.IEDs.GetItem(0)->Name, "First") << reader.Name;
    // The load of another file than the header's reads that file.
    T61850Data other;
    // The header's bytes may be used just for the path they came from. Here the loader holds
    // "changing.scd" and is asked for "other.scd".
    loader->LoadHeader(file, other);
    loader->LoadData(FFolder.Write("other.scd", R"(<SCL><IED name="Other"/></SCL>)"), other);
    ASSERT_EQ(other.IEDs.Count(), 1) << reader.Name;
    EXPECT_EQ(other.IEDs.GetItem(0)->Name, "Other") << reader.Name;
  }
}

TEST_F(SclReaderCases, FilesAboveOneGiBAreRefused) {
  std::string file = FFolder.Write("big.scd", "<SCL/>");
  // One byte more than 2 to the power 30. resize_file lengthens the file without the test holding
  // a gibibyte in memory, and the refusal has to be about the size, not about the zero bytes that
  // now follow the root element.
  std::filesystem::resize_file(file, (std::uintmax_t{1} << 30) + 1);
  for (const TReader& reader : kReaders) {
    T61850Data data;
    try {
      reader.Make()->LoadData(file, data);
      // A missing exception is recorded without ending the loop, so the other reader is still
      // tried.
      ADD_FAILURE() << reader.Name << ": no error";
    } catch (const E61850Error& error) {
      EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
      EXPECT_EQ(ReadErrorOf(error, TReadErrorKind::None).Kind, TReadErrorKind::TooLarge);
    }
  }
}

// Names are looked up through indexes made once, so files of many names read in time linear in
// their size; the first of equal names still wins, and short lists are searched as they stand.
TEST_F(SclReaderCases, ManyNamesAreFoundAsFewAreWithTheFirstOfEqualNamesWinning) {
  // Searching a list of 8000 names for each of 8000 others would take up to 64 million
  // comparisons. The test checks results and not time, so a slow look-up shows just as a longer
  // run.
  constexpr int kMany = 8000;
  // Puts the given devices and templates around the types that the cases share: CNT for counters,
  // ENC, and SPC with an Oper that makes a DO a command.
  auto file = [](const std::string& Device, const std::string& Templates) {
    return R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL" xmlns:IEC_60870_5_104="urn:104"><IED name="B1"><AccessPoint name="AP"><Server>)" +
           Device + "</Server></AccessPoint></IED><DataTypeTemplates>" + Templates +
           R"(<DOType id="CNT" cdc="INS"><DA name="stVal" bType="INT32" fc="ST"/></DOType>)"
           R"(<DOType id="ENC" cdc="ENC"/><DOType id="SPC" cdc="SPC"><DA name="Oper" type="Op" fc="CO"/></DOType>)"
           R"(<DAType id="Op"><BDA name="ctlVal" bType="BOOLEAN"/></DAType></DataTypeTemplates></SCL>)";
  };
  auto members = [](int Count, const std::function<std::string(int)>& Member) {
    std::string text;
    for (int i = 0; i < Count; ++i) text += Member(i);
    return text;
  };
  // Members naming many DOs of one node, with a later DOI and DO of a name already met.
  const std::string manyDois = file(
      R"(<LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="none"><DataSet name="D">)" +
          members(kMany,
                  [](int i) {
                    return fmt::format(
                        R"(<FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="D{}" fc="ST"/>)",
                        i);
                  }) +
          R"(</DataSet></LN0><LN lnClass="MMXU" inst="1" lnType="T">)" +
          members(kMany,
                  [](int i) {
                    // DOI number i carries the description "d" plus i and the address i + 1, so a
                    // wrong match shows in both. The DOI "later" and the ENC type, both added for
                    // D0 at the end, must not replace what the first D0 gave.
                    return fmt::format(
                        R"(<DOI name="D{}" desc="d{}"><DAI name="stVal">{}</DAI></DOI>)", i, i,
                        Address(i + 1));
                  }) +
          R"(<DOI name="D0" desc="later"/></LN></LDevice>)",
      R"(<LNodeType id="T" lnClass="MMXU">)" + members(kMany, [](int i) {
        return fmt::format(R"(<DO name="D{}" type="CNT"/>)", i);
      }) + R"(<DO name="D0" type="ENC"/></LNodeType>)");
  // One analogue member whose type has many SDOs, matched against as many SDIs.
  const std::string manySdis = file(
      R"(<LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="none"><DataSet name="D"><FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="W" fc="MX"/></DataSet></LN0><LN lnClass="MMXU" inst="1" lnType="T"><DOI name="W" desc="w">)" +
          members(kMany,
                  [](int i) {
                    // The SDIs stand in the reverse order of the SDOs. SDI number i names s(7999 -
                    // i) with the address 8000 - i, so s1 gets 2 and s7999 gets 8000. Matching by
                    // position instead of by name would give other numbers.
                    return fmt::format(R"(<SDI name="s{}">{}</SDI>)", kMany - 1 - i,
                                       Address(kMany - i));
                  }) +
          R"(</DOI></LN></LDevice>)",
      R"(<LNodeType id="T" lnClass="MMXU"><DO name="W" type="WYE"/></LNodeType><DOType id="WYE" cdc="WYE">)" +
          members(kMany, [](int i) { return fmt::format(R"(<SDO name="s{}" type="ENC"/>)", i); }) +
          "</DOType>");
  // Members of one data set naming every other device in turn.
  const std::string manyDevices = file(
      R"(<LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="none"><DataSet name="D">)" +
          members(kMany / 4,
                  [](int i) {
                    // The members jump between both ends of the device list: L0, L1999, L2, L1997
                    // and so on. Looking near the last match would not find the next one.
                    return fmt::format(
                        R"(<FCDA ldInst="L{}" lnClass="MMXU" lnInst="1" doName="C" fc="ST"/>)",
                        i % 2 == 0 ? i : kMany / 4 - i);
                  }) +
          "</DataSet></LN0></LDevice>" +
          members(
              kMany / 4 + 1,
              [](int i) {
                return fmt::format(
                    R"(<LDevice inst="L{}"><LN lnClass="MMXU" inst="1" lnType="T"><DOI name="C" desc="c{}"/></LN></LDevice>)",
                    i, i);
              }),
      R"(<LNodeType id="T" lnClass="MMXU"><DO name="C" type="CNT"/></LNodeType>)");
  // Many data sets of one name, all sent by one report control block; many commands on a node
  // of as many DOIs.
  const std::string manySetsAndCommands = file(
      R"(<LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="none">)" +
          members(kMany / 4, [](int) { return std::string(R"(<DataSet name="S"/>)"); }) +
          R"(<ReportControl name="rc" datSet="S" buffered="true"/></LN0><LN lnClass="CSWI" inst="1" lnType="C">)" +
          members(kMany / 4,
                  [](int i) {
                    // DOI Pn has the description "pn" and the address n + 1, in rising order,
                    // while the DOs of the type are written in falling order.
                    return fmt::format(
                        R"(<DOI name="P{}" desc="p{}"><SDI name="Oper">{}</SDI></DOI>)", i, i,
                        Address(i + 1));
                  }) +
          "</LN></LDevice>",
      R"(<LNodeType id="C" lnClass="CSWI">)" + members(kMany / 4, [](int i) {
        // Commands come out in the order of the type's DOs. The first object is therefore P1999
        // with the address 2000 and the last is P0 with the address 1.
        return fmt::format(R"(<DO name="P{}" type="SPC"/>)", kMany / 4 - 1 - i);
      }) + "</LNodeType>");
  // One object to check, given by its place in the IED's list. Comparing the ends of a long list
  // is enough to notice a shift or a wrong match.
  struct TSpot {
    int Index;
    std::string Ref;
    std::string Desc;
    unsigned Ioa;
    int Kind;
  };
  struct Case {
    const char* Name;
    // A reference, so the large texts are not copied. The strings it refers to are locals of the
    // test and outlive the cases.
    const std::string& Text;
    int Objects;
    std::vector<TSpot> Spots;
    // The sum of report names over the data sets. In the last case 2000 data sets share the name
    // "S" and one block sends them, so each gets the one name and the sum is 2000. The other cases
    // have no report control block.
    size_t SetReportNames;
  };
  // clang-format off
  const Case cases[] = {
      {"many DOIs and DOs", manyDois, kMany,
       {{0, "B1LD0/MMXU1$ST$D0", "d0", 1, k61850KindCN},
        {kMany - 1, fmt::format("B1LD0/MMXU1$ST$D{}", kMany - 1), fmt::format("d{}", kMany - 1), kMany, k61850KindCN}}, 0},
      {"many SDOs and SDIs", manySdis, kMany,
       {{0, "B1LD0/MMXU1$MX$W$s0", "w", 0, k61850KindAI},
        {1, "B1LD0/MMXU1$MX$W$s1", "w", 2, k61850KindAI},
        {kMany - 1, fmt::format("B1LD0/MMXU1$MX$W$s{}", kMany - 1), "w", kMany, k61850KindAI}}, 0},
      {"many devices", manyDevices, kMany / 4,
       {{0, "B1L0/MMXU1$ST$C", "c0", 0, k61850KindCN},
        {1, fmt::format("B1L{}/MMXU1$ST$C", kMany / 4 - 1), fmt::format("c{}", kMany / 4 - 1), 0, k61850KindCN}}, 0},
      {"many data sets and commands", manySetsAndCommands, kMany / 4,
       {{0, fmt::format("B1LD0/CSWI1$CO$P{}", kMany / 4 - 1), fmt::format("p{}", kMany / 4 - 1), kMany / 4, k61850KindDO},
        {kMany / 4 - 1, "B1LD0/CSWI1$CO$P0", "p0", 1, k61850KindDO}}, kMany / 4},
  };
  // clang-format on
  for (const TReader& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.Name) + ": " + c.Name);
      auto data = Load(reader, c.Text);
      ASSERT_TRUE(data);
      const TIEDItem& ied = *data->IEDs.GetItem(0);
      // Has to hold before the spots are read by index.
      ASSERT_EQ(ied.Objects.Count(), c.Objects);
      for (const TSpot& spot : c.Spots) {
        const T61850Obj& o = *ied.Objects.GetItem(spot.Index);
        EXPECT_EQ(o.Ref, spot.Ref);
        EXPECT_EQ(o.Desc, spot.Desc);
        EXPECT_EQ(o.IOA, spot.Ioa);
        EXPECT_EQ(o.Kind, spot.Kind);
      }
      size_t setReportNames = 0;
      for (const auto& set : ied.Datasets) setReportNames += set->ReportControls.size();
      EXPECT_EQ(setReportNames, c.SetReportNames);
    }
  }
}

// A file that would give more objects than a description may hold is refused with their count,
// counted before any is made: SDOs expanded for every member, and commands for every node.
TEST_F(SclReaderCases, AFileBeyondTheOutputBoundIsRefusedWithItsCount) {
  auto repeat = [](int Count, const std::string& Text) {
    std::string out;
    for (int i = 0; i < Count; ++i) out += Text;
    return out;
  };
  const std::string sdos = repeat(999, R"(<SDO name="s" type="ENC"/>)");
  // 1002 members that each expand into 999 SDOs are 1,000,998 objects. The IED, the access point
  // and the data set add 3, which gives 1,001,001. The SDOs all have the same name, so equal names
  // are counted separately.
  const std::string expanded =
      R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><IED name="B1"><AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="none"><DataSet name="D">)" +
      repeat(1002, R"(<FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="W" fc="MX"/>)") +
      R"(</DataSet></LN0><LN lnClass="MMXU" inst="1" lnType="T"/></LDevice></Server></AccessPoint></IED><DataTypeTemplates><LNodeType id="T" lnClass="MMXU"><DO name="W" type="WYE"/></LNodeType><DOType id="WYE" cdc="WYE">)" +
      sdos + R"(</DOType><DOType id="ENC" cdc="ENC"/></DataTypeTemplates></SCL>)";
  // 2001 nodes with 500 commands each are 1,000,500 objects, and the IED and the access point add
  // 2. There is no data set here, so the commands alone go over the bound.
  const std::string commands =
      R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><IED name="B1"><AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="none"/>)" +
      repeat(2001, R"(<LN lnClass="CSWI" inst="1" lnType="C"/>)") +
      R"(</LDevice></Server></AccessPoint></IED><DataTypeTemplates><LNodeType id="C" lnClass="CSWI">)" +
      repeat(500, R"(<DO name="P" type="SPC"/>)") +
      R"(</LNodeType><DOType id="SPC" cdc="SPC"><DA name="Oper" type="Op" fc="CO"/></DOType><DAType id="Op"><BDA name="ctlVal" bType="BOOLEAN"/></DAType></DataTypeTemplates></SCL>)";
  struct Case {
    const char* Name;
    const std::string& Text;
    const char* Count;
  };
  const Case cases[] = {
      {"SDOs of every member", expanded, "1001001"},
      {"commands of every node", commands, "1000502"},
  };
  for (const TReader& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.Name) + ": " + c.Name);
      std::string error;
      EXPECT_FALSE(Load(reader, c.Text, &error));
      // Comparing the whole message checks the exact count, so a change in what is counted shows
      // here even if the file is still refused.
      EXPECT_EQ(error.substr(error.rfind('/') + 1),
                fmt::format("in.scd: the file gives {} IEDs, access points, data sets, objects "
                            "and report names, more than the 1000000 one description may be "
                            "made of",
                            c.Count));
    }
  }
}

// Items that the file does not multiply count too: a file of many empty IEDs, access points,
// connected access points or data sets is refused with the count before anything is made.
TEST_F(SclReaderCases, EmptyIEDsAccessPointsAndDataSetsCountTowardsTheBound) {
  auto repeat = [](int Count, const std::string& Text) {
    std::string out;
    for (int i = 0; i < Count; ++i) out += Text;
    return out;
  };
  // 9,900 data sets named "D", each named in 99 report names, and the IED's 99: 990,101 items.
  auto file = [&](const std::string& Communication, const std::string& InIED,
                  const std::string& InNode, const std::string& AfterIED) {
    // Each argument is placed where its items belong: in the sub-network, in the IED, in the LN0
    // or after the IED. The file around them stays the same for the four cases.
    return R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><Communication><SubNetwork name="N">)" +
           Communication + R"(</SubNetwork></Communication><IED name="B1">)" + InIED +
           R"(<AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="T">)" +
           repeat(9900, R"(<DataSet name="D"/>)") + InNode +
           R"(<ReportControl name="rc" datSet="D"><RptEnabled max="99"/></ReportControl></LN0></LDevice></Server></AccessPoint></IED>)" +
           AfterIED + "</SCL>";
  };
  struct Case {
    const char* Name;
    std::string Text;
  };
  // The common part stays below the bound with 990,101 items, and each case adds 10,000 of one
  // kind, which gives 1,000,101. If one kind were not counted, its file would load. The added data
  // sets are named "X", which the block's datSet "D" does not match, so they bring no report names
  // and add 1 each.
  const Case cases[] = {
      {"IEDs", file("", "", "", repeat(10000, R"(<IED name="E"/>)"))},
      {"access points", file("", repeat(10000, R"(<AccessPoint name="P"/>)"), "", "")},
      {"connected access points",
       file(repeat(10000, R"(<ConnectedAP iedName="B1" apName="AP"/>)"), "", "", "")},
      {"data sets", file("", "", repeat(10000, R"(<DataSet name="X"/>)"), "")},
  };
  for (const TReader& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.Name) + ": " + c.Name);
      std::string error;
      TReadError shape;
      EXPECT_FALSE(Load(reader, c.Text, &error, &shape));
      EXPECT_EQ(error.substr(error.rfind('/') + 1),
                "in.scd: the file gives 1000101 IEDs, access points, data sets, objects and "
                "report names, more than the 1000000 one description may be made of");
      EXPECT_EQ(shape.Kind, TReadErrorKind::TooLarge);
    }
  }
}

// IEDs, access points and data sets beyond their bounds are counted on the file's markup and
// refused before a tree is built, with a message that names them (not an allocation failure); a
// prefixed name counts as the plain one, and names in comments and attribute values do not count.
TEST_F(SclReaderCases, ItemsBeyondTheirBoundsAreRefusedBeforeTheTree) {
  auto repeat = [](std::uint64_t Count, const std::string& Text) {
    std::string out;
    // Reserving the full size first avoids moving the growing text again and again.
    out.reserve(Count * Text.size());
    for (std::uint64_t i = 0; i < Count; ++i) out += Text;
    return out;
  };
  // The prefix "s" is bound to the same namespace as the default one, so an "s:IED" is an IED like
  // the others.
  const std::string head =
      R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL" xmlns:s="http://www.iec.ch/61850/2003/SCL">)";
  const std::string node =
      R"(<IED name="B1"><AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="T">)";
  const std::string nodeEnd = "</LN0></LDevice></Server></AccessPoint></IED>";
  struct Case {
    const char* Name;
    std::string Text;
    std::string Message;
  };
  const Case cases[] = {
      {"IEDs", head + repeat(kSCLMaxIEDs, R"(<IED name="E"/>)") + "\n<s:IED name=\"F\"/></SCL>",
       fmt::format("line 2: the file holds more than {} IEDs", kSCLMaxIEDs)},
      {"access points",
       head + R"(<IED name="B1">)" + repeat(kSCLMaxAccessPoints + 1, R"(<AccessPoint name="P"/>)") +
           "</IED></SCL>",
       fmt::format("line 1: the file holds more than {} access points", kSCLMaxAccessPoints)},
      {"connected access points",
       head + R"(<Communication><SubNetwork name="N">)" +
           repeat(kSCLMaxAccessPoints + 1, R"(<ConnectedAP iedName="B1" apName="AP"/>)") +
           "</SubNetwork></Communication></SCL>",
       fmt::format("line 1: the file holds more than {} connected access points",
                   kSCLMaxAccessPoints)},
      {"data sets",
       head + node + repeat(kSCLMaxDataSets + 1, R"(<DataSet name="D"/>)") + nodeEnd + "</SCL>",
       fmt::format("line 1: the file holds more than {} data sets", kSCLMaxDataSets)},
  };
  for (const TReader& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.Name) + ": " + c.Name);
      std::string error;
      TReadError shape;
      EXPECT_FALSE(Load(reader, c.Text, &error, &shape));
      EXPECT_EQ(error.substr(error.rfind('/') + 1),
                "in.scd: " + c.Message + ", the most one description may be read from");
      EXPECT_EQ(shape.Kind, TReadErrorKind::TooLarge);
    }
    SCOPED_TRACE(reader.Name);
    // Beside the item bounds, the same walk counts the attributes: one beyond their bound is
    // named by the parse, and an item beyond its bound after it still wins.
    std::string attributes = head + R"(<IED name="A")";
    // Makes the attributes a0 up to a number equal to the bound, which is one more than the bound
    // even without "name".
    for (int i = 0; i <= kXmlMaxElementAttributes; ++i) attributes += fmt::format(R"( a{}="1")", i);
    attributes += "/>";
    // The zero is written as std::uint64_t because both pairs of a braced list must have the same
    // type. With 0 further IEDs the attribute error is expected. With kSCLMaxIEDs further ones,
    // the IED that carries the attributes makes the total one too many.
    for (const auto& [items, message] :
         {std::pair{std::uint64_t{0},
                    fmt::format("has more than {} attributes", kXmlMaxElementAttributes)},
          std::pair{kSCLMaxIEDs, fmt::format("more than {} IEDs", kSCLMaxIEDs)}}) {
      std::string error;
      EXPECT_FALSE(
          Load(reader, attributes + repeat(items, R"(<IED name="E"/>)") + "</SCL>", &error));
      EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    // At the bound, and with more names where they are no elements, the file is read.
    std::string atBound =
        head + R"(<!-- <IED name="C"/> --><Private><![CDATA[<IED name="D"/>]]></Private>)";
    // The IEDs "C" in the comment and "D" in the CDATA section come on top of a full count. If
    // either were counted, this file would be refused.
    for (std::uint64_t i = 0; i < kSCLMaxIEDs; ++i)
      atBound += fmt::format(R"(<IED name="E{}"/>)", i);
    atBound += "</SCL>";
    std::unique_ptr<T61850Data> data = Load(reader, atBound);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->IEDs.Count(), static_cast<int>(kSCLMaxIEDs));
  }
}

// A long text copied into every object that names it is refused once the description's texts
// pass their bound: 32 MiB, or 8 bytes a byte of a larger file.
TEST_F(SclReaderCases, ALongTextCopiedIntoManyObjectsIsRefused) {
  auto text = [](int Members) {
    std::string members;
    for (int i = 0; i < Members; ++i) {
      // Each member starts a new line, so member number k stands on line k + 1, and the line in
      // the error tells which member passed the bound.
      members += '\n';
      members += R"(<FCDA ldInst="LD0" lnClass="GGIO" lnInst="1" doName="Ind" fc="ST"/>)";
    }
    return R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><IED name="B1"><AccessPoint name="AP"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="" lnType="T"><DataSet name="D">)" +
           members +
           R"(</DataSet></LN0><LN lnClass="GGIO" inst="1" lnType="G"><DOI name="Ind" desc=")" +
           std::string(65536, 'd') + R"("/></LN></LDevice></Server></AccessPoint></IED></SCL>)";
  };
  for (const TReader& reader : kReaders) {
    SCOPED_TRACE(reader.Name);
    // 100 copies of the 65,536-byte description are 6.25 MiB, below the bound. The node's type is
    // not in the file, so there are no commands and the objects are just the 100 members.
    auto data = Load(reader, text(100));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Objects.Count(), 100);
    const std::string many = text(1000);
    std::string error;
    TReadError shape;
    EXPECT_FALSE(Load(reader, many, &error, &shape));
    // The 512th member passes 32 MiB.
    EXPECT_EQ(error.substr(error.rfind('/') + 1),
              fmt::format("in.scd: line 513: the description's texts would take more than the "
                          "33554432 bytes a file of {} bytes may give",
                          many.size()));
    EXPECT_EQ(shape.Kind, TReadErrorKind::TooLarge);
  }
}

// A load away from the window's thread: ReadFile leaves the list as it is until AddRead, reports
// its progress to the control, and stops with E61850Cancelled once the control is cancelled.
TEST_F(SclReaderCases, AReadOnAControlReportsItsProgressAndStopsWhenCancelled) {
  const std::string file = FFolder.Write("read.scd", FullFile());
  for (const TReader& reader : kReaders) {
    SCOPED_TRACE(reader.Name);
    T61850DataList list;
    list.SetCacheFolder("");
    // The list's back end number is the same as the reader's ParserId.
    list.SetXmlBackend(reader.ParserId);
    T61850LoadControl control;
    T61850DataList::TReadResult read = list.ReadFile(file, &control);
    // ReadFile hands its result to the caller and adds nothing, so the list can stay in use while
    // a read is running elsewhere.
    EXPECT_EQ(list.Count(), 0);
    ASSERT_TRUE(read.Read);
    // After a completed read the progress has to have got at least as far as the share given to
    // the first walk.
    EXPECT_GE(control.Progress(), kSCLWalkedShare);
    // The result is moved in, so read is not to be used afterwards. The pointer that comes back is
    // the list's own item, as the check of GetData(0) shows.
    T61850Data* added = list.AddRead(std::move(read));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetData(0), added);
    // The same file again is the one held.
    EXPECT_EQ(list.ReadFile(file, nullptr).Held, added);

    // A new list is needed: the first one already holds this file and would answer with the held
    // item.
    T61850DataList other;
    other.SetCacheFolder("");
    other.SetXmlBackend(reader.ParserId);
    T61850LoadControl cancelled;
    // Cancelling before the read starts makes the outcome certain without a second thread. The
    // read then has to end with the exception and leave the list empty.
    cancelled.Cancel();
    EXPECT_THROW(other.ReadFile(file, &cancelled), E61850Cancelled);
    EXPECT_EQ(other.Count(), 0);
  }
}

}  // namespace
}  // namespace qor
