// A generated SCD for the SCL benchmarks: IEDs of 40 nodes each with a data set, report control
// blocks, DOIs with IEC 60870-5-104 Privates, commands and set points, one DataTypeTemplates;
// 150 IEDs make about 10 MB.
#pragma once

#include <string>

#include <fmt/format.h>

namespace qor::bench {

// Sets both the data set entries and the GGIO nodes of an IED, so each FCDA's lnInst has a node
// with that inst.
inline constexpr int kSclNodes = 40;

// The ids chain from node to leaf: MMXUT's A is a WYE, its phsA a CMV, whose cVal is a Vec, whose
// mag is an AnVal holding the FLOAT32 f. The lnType values written by GenerateSCD must match the
// LNodeType ids here, and its DOI names the DO names.
inline std::string SclTemplates() {
  return R"(<DataTypeTemplates>
<LNodeType id="LLN0T" lnClass="LLN0"><DO name="Mod" type="ENC"/></LNodeType>
<LNodeType id="GGIOT" lnClass="GGIO"><DO name="Ind1" type="SPS"/><DO name="Ind2" type="SPS"/><DO name="Pos" type="DPS"/><DO name="Cnt" type="INS32"/><DO name="SPCSO1" type="SPC"/><DO name="DPCSO2" type="DPC"/><DO name="ISCSO1" type="INC"/><DO name="SetF" type="ASG"/></LNodeType>
<LNodeType id="MMXUT" lnClass="MMXU"><DO name="A" type="WYE"/></LNodeType>
<DOType id="ENC" cdc="ENC"><DA name="stVal" bType="Enum" fc="ST"/></DOType>
<DOType id="SPS" cdc="SPS"><DA name="stVal" bType="BOOLEAN" fc="ST"/><DA name="q" bType="Quality" fc="ST"/><DA name="t" bType="Timestamp" fc="ST"/></DOType>
<DOType id="DPS" cdc="DPS"><DA name="stVal" bType="Dbpos" fc="ST"/><DA name="q" bType="Quality" fc="ST"/></DOType>
<DOType id="INS32" cdc="INS"><DA name="stVal" bType="INT32" fc="ST"/></DOType>
<DOType id="SPC" cdc="SPC"><DA name="stVal" bType="BOOLEAN" fc="ST"/><DA name="SBOw" type="SpcOp" fc="CO"/><DA name="Oper" type="SpcOp" fc="CO"/></DOType>
<DOType id="DPC" cdc="DPC"><DA name="stVal" bType="Dbpos" fc="ST"/><DA name="Oper" type="SpcOp" fc="CO"/></DOType>
<DOType id="INC" cdc="INC"><DA name="Oper" type="IncOp" fc="CO"/></DOType>
<DOType id="ASG" cdc="ASG"><DA name="setMag" type="AnVal" fc="SP"/></DOType>
<DOType id="WYE" cdc="WYE"><SDO name="phsA" type="CMV"/><SDO name="phsB" type="CMV"/><SDO name="phsC" type="CMV"/></DOType>
<DOType id="CMV" cdc="CMV"><DA name="cVal" type="Vec" fc="MX"/></DOType>
<DAType id="SpcOp"><BDA name="ctlVal" bType="BOOLEAN"/><BDA name="T" bType="Timestamp"/></DAType>
<DAType id="IncOp"><BDA name="ctlVal" bType="INT32"/></DAType>
<DAType id="AnVal"><BDA name="f" bType="FLOAT32"/></DAType>
<DAType id="Vec"><BDA name="mag" type="AnVal"/></DAType>
</DataTypeTemplates>
)";
}

// Raises the caller's counter before using it, so a counter starting at 0 gives ioa 1 first and no
// number twice.
inline std::string SclAddress(int& Ioa) {
  return fmt::format(
      R"(<Private type="IEC_60870_5_104"><IEC_60870_5_104:Address casdu="1" ioa="{}" ti="30"/></Private>)",
      ++Ioa);
}

// Appends the document in SCL's element order: header, communication, IEDs, templates. The text
// depends on the count alone, so equal counts give equal input; with 0 IEDs the frame and the
// templates remain.
inline std::string GenerateSCD(int IEDs) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" xmlns:IEC_60870_5_104="http://www.iec.ch/61850-80-1/2007/SCL" version="2007">
<Header id="bench" version="1"/>
<Communication><SubNetwork name="N1" type="8-MMS">
)";
  for (int i = 0; i < IEDs; ++i) {
    out += fmt::format(
        R"(<ConnectedAP iedName="IED{0}" apName="AP1"><Address><P type="IP">10.0.{1}.{2}</P><P type="IP-SUBNET">255.255.0.0</P></Address></ConnectedAP>)"
        "\n",
        i, i / 250, i % 250 + 1);
  }
  out += "</SubNetwork></Communication>\n";
  // Declared outside the IED loop because casdu is always 1: only the ioa tells addresses apart.
  // Each IED takes 40 * 7 + 3 = 283 of them, so the second starts at 284.
  int ioa = 0;
  for (int i = 0; i < IEDs; ++i) {
    out += fmt::format(
        R"(<IED name="IED{}" manufacturer="bench"><AccessPoint name="AP1"><Server><Authentication/><LDevice inst="LD0">)"
        "\n"
        R"(<LN0 lnClass="LLN0" inst="" lnType="LLN0T"><DataSet name="DS1">)",
        i);
    // Three entries per node, without Ind2; with the MMXU entry after the loop the data set has 40
    // * 3 + 1 = 121.
    for (int n = 1; n <= kSclNodes; ++n) {
      out += fmt::format(
          R"(<FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Ind1" fc="ST"/><FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Pos" daName="stVal" fc="ST"/><FCDA ldInst="LD0" lnClass="GGIO" lnInst="{0}" doName="Cnt" fc="ST"/>)"
          "\n",
          n);
    }
    out +=
        R"(<FCDA ldInst="LD0" lnClass="MMXU" lnInst="1" doName="A" fc="MX"/></DataSet>)"
        R"(<ReportControl name="brcb" datSet="DS1" buffered="true" confRev="1"><TrgOps dchg="true"/><OptFields seqNum="true"/><RptEnabled max="5"/></ReportControl>)"
        R"(<ReportControl name="urcb" datSet="DS1" buffered="false"/></LN0>)"
        "\n";
    for (int n = 1; n <= kSclNodes; ++n) {
      out += fmt::format(R"(<LN lnClass="GGIO" inst="{}" lnType="GGIOT">)", n);
      // Status addresses sit inside the stVal DAI. In the first IED, node 1 takes 1 to 4 here and
      // 5 to 7 for its commands, so node 2 starts at 8.
      for (const char* name : {"Ind1", "Ind2", "Pos", "Cnt"}) {
        out +=
            fmt::format(R"(<DOI name="{}" desc="{} of node {}"><DAI name="stVal">{}</DAI></DOI>)",
                        name, name, n, SclAddress(ioa));
      }
      // For commands the address belongs to the Oper SDI, beside ctlVal, not inside a DAI.
      for (const char* name : {"SPCSO1", "DPCSO2", "ISCSO1"}) {
        out += fmt::format(
            R"(<DOI name="{}" desc="command"><SDI name="Oper"><DAI name="ctlVal"/>{}</SDI><DAI name="ctlModel"><Val>direct-with-normal-security</Val></DAI></DOI>)",
            name, SclAddress(ioa));
      }
      out += "</LN>\n";
    }
    out += R"(<LN lnClass="MMXU" inst="1" lnType="MMXUT"><DOI name="A" desc="current">)";
    // One address per phase, on the SDI itself, while the data set names the whole of A in a
    // single entry.
    for (const char* phase : {"phsA", "phsB", "phsC"}) {
      out += fmt::format(R"(<SDI name="{}">{}</SDI>)", phase, SclAddress(ioa));
    }
    out += "</DOI></LN>\n</LDevice></Server></AccessPoint></IED>\n";
  }
  // Written once, since the IEDs all share the same node types.
  out += SclTemplates();
  out += "</SCL>\n";
  return out;
}

}  // namespace qor::bench
