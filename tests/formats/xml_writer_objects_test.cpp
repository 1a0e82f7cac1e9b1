/*
 * Checks the XML that the writer produces for device objects: addresses, values, filter chains and
 * buffer targets on master, slave, virtual and module devices. Most tests fill a document, let a
 * writer fixture write the whole body and query the tree by path; others call a single writer
 * method on an element made by hand. Ids join the parts together: a chain on the input side names
 * buffers and values that elements on the sending side declare or refer to, so the tests often
 * check both ends. Port, device and object numbers in the ids count from 0, with the status object
 * at 0 of its device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "formats/xml_parser.h"
#include "formats/xml_writer.h"
#include "foundation/constants.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "xml_test_helpers.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::At;
using test::Chain;
using test::ElementNames;
using test::Elements;
using test::MakeDoc;
using test::TXmlWriterFixture;

using Names = std::vector<std::string>;

// An object appended to the device; SetType first, as it resets the deadbands.
Objekt* AddObject(TKXSetupData& Doc, Device& Dev, int Type, int32_t AddressUp,
                  uint32_t AddressDown) {
  Objekt* o = Doc.InsertDeviceObjectsSilent(Dev, nullptr, -1, 1);
  o->SetType(Type);
  o->SetAddressUp(AddressUp);
  o->SetObjAddrDown(AddressDown);
  return o;
}

// The Target refs of a filter.
Names Targets(TXmlNode Filter) {
  Names refs;
  for (TXmlNode t : Elements(Filter, "Target")) refs.push_back(t.Attribute("ref"));
  return refs;
}

// The filter of the class on the chain from Start (first child each step), or null.
TXmlNode FilterOf(TXmlNode Start, std::string_view Class) {
  // Siblings are not searched: below a Proxy only the first branch is seen, so tests start from
  // another node to inspect the second one.
  for (TXmlNode f = At(Start, "Filter"); !f.IsNull(); f = At(f, "Filter")) {
    if (f.Attribute("class") == Class) return f;
  }
  // A default node is null, and At returns null for it, so a nested query on a filter that does
  // not exist stays null.
  return {};
}

// Port 1 a master line with one device in use, port 2 an IEC slave that every input is sent to.
struct TLineDoc {
  TLineDoc() : Doc(MakeDoc("KXF")) {
    AddPort(*Doc, prIec60870Down, "Line");
    AddPort(*Doc, prIec60870Up, "Scada");
    Dev = AddDevice(*Doc, 0, "Feeder");
    Dev->SetInUse(true);
  }
  // The object elements of the device's channel.
  std::vector<TXmlNode> Objects(TXmlWriterFixture& Fx) {
    return Elements(At(Fx.Gateway, "Channel[@id=chan_0]/Device/Objects"));
  }
  // Owns the device that Dev points to, so Dev is valid only as long as this document.
  std::unique_ptr<TKXSetupData> Doc;
  Device* Dev = nullptr;
};

TEST(XmlWriterObjects, AnalogInputChainFromNormalizationToBuffer) {
  TLineDoc line;
  // Upward address 10 and downward address 7 differ, so the checks below tell which side of the
  // gateway uses which.
  Objekt* ai = AddObject(*line.Doc, *line.Dev, Objekt::kTypeAI, 10, 7);
  ai->SetRawMin(0);
  ai->SetRawMax(32767);
  ai->SetScaleMin(0);
  ai->SetScaleMax(100);
  ai->SetDB1Fs(2.0);
  ai->SetDB2Fs(0);
  ai->SetComment("Voltage");
  TXmlWriterFixture fx(*line.Doc);
  fx.Writer.WriteBody();

  std::vector<TXmlNode> objects = line.Objects(fx);
  ASSERT_EQ(objects.size(), 1u);
  TXmlNode object = objects[0];
  EXPECT_EQ(object.Attribute("type"), "AI");
  EXPECT_EQ(object.Attribute("id"), "AI_0_1");
  EXPECT_EQ(object.Attribute("oldId"), "1");
  EXPECT_EQ(object.Attribute("comment"), "Voltage");
  EXPECT_EQ(ElementNames(object), (Names{"Address", "MxValue", "Filter"}));
  EXPECT_EQ(At(object, "Address").Text(), "7");
  EXPECT_EQ(At(object, "MxValue").XmlText(),
            "<MxValue id=\"AI_0_1_value\"><Value>0</Value><Bitmask><Bit>Invalid</Bit>"
            "<Bit>NotTopical</Bit></Bitmask></MxValue>");
  EXPECT_EQ(Chain(object),
            (Names{"Normalization", "Scale", "UpdateValue", "Change", "Deadband", "AddToBuffer"}));
  // No filter id off the virtual port.
  EXPECT_FALSE(At(object, "Filter").HasAttribute("id"));

  TXmlNode normalization = FilterOf(object, "Normalization");
  EXPECT_EQ(ElementNames(normalization), (Names{"To", "Max", "Min", "Filter"}));
  // The raw range 0 to 32767 is normalised to -1...1, whereas the 4 to 20 of the live zero case in
  // the next test gives 0...1.
  EXPECT_EQ(At(normalization, "To").Text(), "-1...1");
  EXPECT_EQ(At(normalization, "Max").Text(), "32767");
  EXPECT_EQ(At(normalization, "Min").Text(), "0");
  TXmlNode scale = FilterOf(object, "Scale");
  // The lower scale limit is 0 and is left out here; the Deadband below writes the same limit as
  // min="0".
  EXPECT_EQ(ElementNames(scale), (Names{"Max", "Filter"}));
  EXPECT_EQ(At(scale, "Max").Text(), "100");
  // The chain first stores the value under the id that the MxValue of this element declares.
  EXPECT_EQ(Targets(FilterOf(object, "UpdateValue")), Names{"AI_0_1_value"});
  TXmlNode deadband = FilterOf(object, "Deadband");
  EXPECT_EQ(ElementNames(deadband), (Names{"Type", "Scale", "Threshold", "Filter"}));
  EXPECT_EQ(At(deadband, "Type").Text(), "Legacy");
  EXPECT_EQ(At(deadband, "Scale").Attribute("min"), "0");
  EXPECT_EQ(At(deadband, "Scale").Attribute("max"), "100");
  EXPECT_EQ(At(deadband, "Threshold").Attribute("db1"), "2");
  EXPECT_EQ(At(deadband, "Threshold").Attribute("db2"), "0");
  // The id reads as port 1, device 0, object 1: the buffer belongs to the receiving port, not to
  // the line.
  EXPECT_EQ(Targets(FilterOf(object, "AddToBuffer")), Names{"AI_1_0_1_buf"});

  // The slave port's element reads the value and fills the buffer the chain names.
  TXmlNode sent = At(fx.Gateway, "Channel[@id=chan_1]/Device/Objects/Object[@id=AI_1_0_1]");
  ASSERT_FALSE(sent.IsNull());
  EXPECT_EQ(ElementNames(sent), (Names{"Address", "Buffer", "MxValue"}));
  EXPECT_EQ(At(sent, "Address").Text(), "10");
  EXPECT_EQ(At(sent, "Buffer").Attribute("id"), "AI_1_0_1_buf");
  EXPECT_EQ(At(sent, "Buffer/Depth").Text(), "5");
  EXPECT_EQ(At(sent, "MxValue").Attribute("ref"), "AI_0_1_value");
  // The copy only refers to the value; Value and Bitmask stay with the element that declares it.
  EXPECT_EQ(ElementNames(At(sent, "MxValue")), Names{});
}

TEST(XmlWriterObjects, ChainsByTypeAndSettings) {
  // clang-format off
  struct Case {
    const char* name; int type; int invert; int subTypeDown;
    float rawMin, rawMax, scaleMin, scaleMax; double db1, db2;
    Names chain;
  };
  // The CN and the first AI row set invert and subTypeDown to 1 and get neither Inversion nor
  // Fallback, which appear for the DI. A raw range from 5 to 5 spans nothing and gives no
  // Normalization.
  const Case cases[] = {
      {"DI inverted in fallback", Objekt::kTypeDI, 1, 1, 0, 0, 0, 0, 2, 2,
       {"Inversion", "Fallback", "UpdateValue", "Change", "AddToBuffer"}},
      {"DI plain, deadband ignored", Objekt::kTypeDI, 0, 0, 0, 0, 0, 0, 2, 2,
       {"UpdateValue", "Change", "AddToBuffer"}},
      {"CN without deadband", Objekt::kTypeCN, 1, 1, 0, 0, 0, 0, 0, 0,
       {"UpdateValue", "Change", "AddToBuffer"}},
      {"CN with deadband", Objekt::kTypeCN, 0, 0, 0, 0, 0, 0, 5, 0,
       {"UpdateValue", "Change", "Deadband", "AddToBuffer"}},
      {"AI without ranges", Objekt::kTypeAI, 1, 1, 5, 5, 0, 0, 0, 0,
       {"UpdateValue", "Change", "AddToBuffer"}},
      {"AI live zero", Objekt::kTypeAI, 0, 0, 4, 20, -10, 10, 0, 1.5,
       {"Normalization", "Scale", "UpdateValue", "Change", "Deadband", "AddToBuffer"}},
  };
  // clang-format on
  TLineDoc line;
  for (const Case& c : cases) {
    Objekt* o = AddObject(*line.Doc, *line.Dev, c.type, 0, 0);
    o->SetInvert(c.invert);
    o->SetSubTypeDown(c.subTypeDown);
    o->SetRawMin(c.rawMin);
    o->SetRawMax(c.rawMax);
    o->SetScaleMin(c.scaleMin);
    o->SetScaleMax(c.scaleMax);
    // The deadbands have to follow AddObject, whose SetType would reset them.
    o->SetDB1Fs(c.db1);
    o->SetDB2Fs(c.db2);
    o->SetAddressUp(100 + o->Index);
    // Objects of one type with equal downward addresses share an element, so each needs its own
    // for the count below to match the number of cases.
    o->SetObjAddrDown(o->Index);
  }
  TXmlWriterFixture fx(*line.Doc);
  fx.Writer.WriteBody();
  std::vector<TXmlNode> objects = line.Objects(fx);
  ASSERT_EQ(objects.size(), std::size(cases));
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(Chain(objects[i]), cases[i].chain) << cases[i].name;
  }

  // Row 3 is the counter with a deadband of 5. It gets one absolute threshold as text, while an AI
  // gets a Scale and the two attributes db1 and db2.
  TXmlNode counter = FilterOf(objects[3], "Deadband");
  EXPECT_EQ(ElementNames(counter), (Names{"Type", "Threshold", "Filter"}));
  EXPECT_EQ(At(counter, "Type").Text(), "Absolute");
  EXPECT_EQ(At(counter, "Threshold").Text(), "5");

  TXmlNode live = objects[5];
  EXPECT_EQ(At(FilterOf(live, "Normalization"), "To").Text(), "0...1");
  TXmlNode scale = FilterOf(live, "Scale");
  EXPECT_EQ(ElementNames(scale), (Names{"Max", "Min", "Filter"}));
  EXPECT_EQ(At(scale, "Max").Text(), "10");
  EXPECT_EQ(At(scale, "Min").Text(), "-10");
  TXmlNode deadband = FilterOf(live, "Deadband");
  EXPECT_EQ(At(deadband, "Threshold").Attribute("db1"), "0");
  EXPECT_EQ(At(deadband, "Threshold").Attribute("db2"), "1.5");
  EXPECT_TRUE(At(deadband, "Critical").IsNull());

  // Row 5 is object 6, as index 0 is the status object.
  line.Dev->GetObject(6)->SetCritMaxFsOffEvNr(3.5);
  // The first tree was written before the change, so a second fixture writes the document anew.
  TXmlWriterFixture again(*line.Doc);
  again.Writer.WriteBody();
  TXmlNode critical = At(FilterOf(line.Objects(again)[5], "Deadband"), "Critical");
  // One critical limit is enough for the element, and the other is then written as 0.
  EXPECT_EQ(critical.Attribute("min"), "0");
  EXPECT_EQ(critical.Attribute("max"), "3.5");
}

TEST(XmlWriterObjects, EqualDownAddressesShareOneElementWithAProxy) {
  TLineDoc line;
  AddObject(*line.Doc, *line.Dev, Objekt::kTypeAI, 10, 7);
  AddObject(*line.Doc, *line.Dev, Objekt::kTypeDI, 12, 7);  // another type: its own group
  AddObject(*line.Doc, *line.Dev, Objekt::kTypeAI, 11, 7);
  // Only the third object gets a scale, which makes its chain distinguishable from that of the
  // first.
  line.Dev->GetObject(3)->SetScaleMax(50);
  TXmlWriterFixture fx(*line.Doc);
  fx.Writer.WriteBody();

  std::vector<TXmlNode> objects = line.Objects(fx);
  ASSERT_EQ(objects.size(), 2u);
  TXmlNode group = objects[0];
  // The shared element takes its id from the first member, while each member keeps a value of its
  // own.
  EXPECT_EQ(group.Attribute("id"), "AI_0_1");
  EXPECT_EQ(objects[1].Attribute("id"), "DI_0_2");
  std::vector<TXmlNode> values = Elements(group, "MxValue");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].Attribute("id"), "AI_0_1_value");
  EXPECT_EQ(values[1].Attribute("id"), "AI_0_3_value");

  TXmlNode proxy = At(group, "Filter");
  EXPECT_EQ(proxy.Attribute("class"), "Proxy");
  EXPECT_EQ(Elements(group, "Filter").size(), 1u);
  std::vector<TXmlNode> chains = Elements(proxy, "Filter");
  ASSERT_EQ(chains.size(), 2u);
  // Inputs get the deadband of a new AI.
  EXPECT_EQ(Chain(proxy), (Names{"UpdateValue", "Change", "Deadband", "AddToBuffer"}));
  EXPECT_EQ(Targets(FilterOf(proxy, "UpdateValue")), Names{"AI_0_1_value"});
  EXPECT_EQ(Targets(FilterOf(proxy, "AddToBuffer")), Names{"AI_1_0_1_buf"});
  // The second chain is the second member's own, with its own scale.
  TXmlNode second = proxy.Child(1);
  EXPECT_EQ(second.Attribute("class"), "Scale");
  EXPECT_EQ(Targets(FilterOf(second, "UpdateValue")), Names{"AI_0_3_value"});
  EXPECT_EQ(Targets(FilterOf(second, "AddToBuffer")), Names{"AI_1_0_3_buf"});
}

TEST(XmlWriterObjects, BufferTargetsOfFormulasAndSlavePorts) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Down, "Line");        // 1: master side
  AddPort(*doc, prIec60870Up, "Scada");         // 2
  AddPort(*doc, prModbusUp, "Forbidden");       // 3: the object forbids it
  AddPort(*doc, prIec60870UpSetup, "Setup");    // 4
  AddPort(*doc, prNone, "Unused");              // 5
  AddPort(*doc, prWebServer, "Web");            // 6
  AddPort(*doc, prTransparent, "Transparent");  // 7: a group with 8
  AddPort(*doc, prIec60870Up, "Tunnelled");     // 8
  AddPort(*doc, prTransparent, "Ungrouped");    // 9
  // Port texts count from 1, as the notes above do, whereas ids count from 0: the group 7..8
  // covers the indices 6 and 7, and neither gets a buffer.
  doc->GetGeneralConf().TransparentGroups().SetText("7..8");
  Device* dev = AddDevice(*doc, 0, "Feeder");
  dev->SetInUse(true);
  Objekt* di = AddObject(*doc, *dev, Objekt::kTypeDI, 11, 1);
  // Port 3 is the Modbus slave at index 2, so no DI_2_0_1_buf is expected.
  di->SetForbPortsText("3");
  doc->InsertFormulaObjectsSilent(nullptr, -1, 3);
  // @12 names no object, but that does not keep @11 from getting its buffer in this formula.
  doc->GetFormulaObject(0)->SetFormula("@11+@12");
  doc->GetFormulaObject(0)->SetAddressUp(500);
  doc->GetFormulaObject(1)->SetFormula("@11");  // without upward address: no input buffer
  // @110 begins with the digits of @11, so references must be compared as whole numbers; the
  // object is a source of this formula once, through the second operand.
  doc->GetFormulaObject(2)->SetFormula("@110*@11");
  doc->GetFormulaObject(2)->SetAddressUp(502);
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();

  TXmlNode object = At(fx.Gateway, "Channel[@id=chan_0]/Device/Objects/Object[@id=DI_0_1]");
  // Formula buffers come first, then the ports in ascending order: Scada at index 1, Web at 5 and
  // the ungrouped transparent port at 8.
  EXPECT_EQ(
      Targets(FilterOf(object, "AddToBuffer")),
      (Names{"DI_f0_0_1_buf", "DI_f2_0_1_buf", "DI_1_0_1_buf", "DI_5_0_1_buf", "DI_8_0_1_buf"}));
}

TEST(XmlWriterObjects, NoFlagsDropsTheBitmaskExceptOnFilterObjects) {
  TLineDoc line;
  Objekt* plain = AddObject(*line.Doc, *line.Dev, Objekt::kTypeDI, 10, 1);
  plain->SetNoFlags(1);
  plain->SetNoMainLog(1);
  Objekt* qj = line.Dev->InsertQJObjects(nullptr, -1, 1);
  qj->SetType(Objekt::kTypeDI);
  qj->SetAddressUp(11);
  qj->SetObjAddrDown(2);
  // The same setting as on the plain object, but here it neither writes a NoFlags element nor
  // removes the Bitmask.
  qj->SetNoFlags(1);
  qj->SetSubTypeUp(1);
  TXmlWriterFixture fx(*line.Doc);
  fx.Writer.WriteBody();

  std::vector<TXmlNode> objects = line.Objects(fx);
  // The status object is not counted here, because it is written below the gateway's own Objects.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(ElementNames(objects[0]),
            (Names{"Address", "NoFlags", "NoMainLog", "MxValue", "Filter"}));
  EXPECT_EQ(At(objects[0], "NoFlags").Text(), "true");
  EXPECT_EQ(ElementNames(At(objects[0], "MxValue")), Names{"Value"});
  EXPECT_EQ(ElementNames(objects[1]),
            (Names{"Address", "MxValue", "SubType", "Debounce", "Chatter", "Filter"}));
  EXPECT_EQ(objects[1].Attribute("id"), "DI_r2");
  EXPECT_EQ(ElementNames(At(objects[1], "MxValue")), (Names{"Value", "Bitmask"}));
  EXPECT_EQ(At(objects[1], "SubType").Text(), "Double");
  EXPECT_EQ(At(objects[1], "Debounce").XmlText(), "<Debounce tolerant=\"5\" intolerant=\"5\"/>");
  EXPECT_EQ(At(objects[1], "Chatter").XmlText(),
            "<Chatter times=\"5\" baseTime=\"500\" lockOutMult=\"1\"/>");

  // The slave port's copies follow the same rule.
  std::vector<TXmlNode> sent = Elements(At(fx.Gateway, "Channel[@id=chan_1]/Device/Objects"));
  // On the slave port the status object is sent as well and comes first, so the two inputs are at
  // 1 and 2.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].Attribute("id"), "DI_1_0_1");
  EXPECT_FALSE(At(sent[1], "NoFlags").IsNull());
  EXPECT_EQ(sent[2].Attribute("id"), "DI_1_r2");
  EXPECT_TRUE(At(sent[2], "NoFlags").IsNull());
}

TEST(XmlWriterObjects, StatusObjectsAndUnusedDevices) {
  TLineDoc line;
  Objekt* status = line.Dev->GetStatusObject();
  ASSERT_NE(status, nullptr);
  // Inverting makes the writer keep two values, the state as received and the inverted one, which
  // the checks below follow through the chain.
  status->SetInvert(1);
  Device* unused = AddDevice(*line.Doc, 0, "Spare");
  AddObject(*line.Doc, *unused, Objekt::kTypeDI, 20, 1);
  TXmlWriterFixture fx(*line.Doc);
  fx.Writer.WriteBody();

  // The unused device has neither objects nor a status object.
  TXmlNode spare = At(fx.Gateway, "Channel[@id=chan_0]/Device[@id=dev_0_1]");
  ASSERT_FALSE(spare.IsNull());
  EXPECT_TRUE(At(spare, "Objects").IsNull());
  std::vector<TXmlNode> gatewayObjects = Elements(At(fx.Gateway, "Objects"));
  // Only the status object of the device in use is left; the spare one would make it two.
  ASSERT_EQ(gatewayObjects.size(), 1u);

  TXmlNode object = gatewayObjects[0];
  EXPECT_EQ(object.Attribute("id"), "DI_0_0");
  EXPECT_EQ(object.Attribute("oldId"), "0");
  std::vector<TXmlNode> values = Elements(object, "MxValue");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].Attribute("id"), "DI_0_0_ivalue");
  EXPECT_EQ(values[1].Attribute("id"), "DI_0_0_value");
  EXPECT_EQ(Chain(object),
            (Names{"UpdateValue", "Inversion", "UpdateValue", "Change", "AddToBuffer"}));
  TXmlNode first = At(object, "Filter");
  EXPECT_EQ(Targets(first), Names{"DI_0_0_value"});
  // Starting at the Inversion skips the first UpdateValue, so this finds the second one, which
  // stores the inverted state.
  EXPECT_EQ(Targets(FilterOf(At(first, "Filter"), "UpdateValue")), Names{"DI_0_0_ivalue"});
  EXPECT_EQ(Targets(FilterOf(object, "AddToBuffer")), Names{"DI_1_0_0_buf"});
  // The objects element stands after the interfaces: nothing was written there before them.
  EXPECT_EQ(ElementNames(fx.Gateway).back(), "Objects");
}

TEST(XmlWriterObjects, OutputsOnMasterAndSlavePorts) {
  TLineDoc line;
  Objekt* blocking = AddObject(*line.Doc, *line.Dev, Objekt::kTypeDI, 30, 1);
  Objekt* command = AddObject(*line.Doc, *line.Dev, Objekt::kTypeDO, 40, 2);
  command->SetInvert(1);
  Objekt* setpoint = AddObject(*line.Doc, *line.Dev, Objekt::kTypeAO, 41, 3);
  setpoint->SetRawMax(1000);
  // This is the upward address of the first object, so the lock below refers to DI_0_1_value.
  line.Dev->SignalBlocking = 30;
  line.Doc->InsertFormulaObjectsSilent(nullptr, -1, 2);
  // Both formulas deny the command by its upward address 40. The second becomes an AI, which shows
  // that the lock takes the id prefix from the formula's type.
  line.Doc->GetFormulaObject(0)->SetDenyDO(40);
  line.Doc->GetFormulaObject(1)->SetDenyDO(40);
  line.Doc->GetFormulaObject(1)->SetType(Objekt::kTypeAI);
  TXmlWriterFixture fx(*line.Doc);
  fx.Writer.WriteBody();
  ASSERT_NE(blocking, nullptr);

  TXmlNode out = At(fx.Gateway, "Channel[@id=chan_0]/Device/Objects/Object[@id=DO_0_2]");
  EXPECT_EQ(ElementNames(out), (Names{"Address", "Buffer", "MxValue", "Filter"}));
  EXPECT_EQ(At(out, "Buffer").Attribute("id"), "DO_0_2_buf");
  EXPECT_EQ(At(out, "Buffer/Depth").Text(), "5");
  EXPECT_EQ(ElementNames(At(out, "MxValue")), Names{"Value"});
  // No UpdateValue here: the chain at the master only leads into the output's buffer, and the
  // value is stored by the chain at the slave port.
  EXPECT_EQ(Chain(out), (Names{"Inversion", "AddToBuffer"}));
  EXPECT_EQ(Targets(FilterOf(out, "AddToBuffer")), Names{"DO_0_2_buf"});
  TXmlNode ao = At(fx.Gateway, "Channel[@id=chan_0]/Device/Objects/Object[@id=AO_0_3]");
  EXPECT_EQ(Chain(ao), (Names{"Normalization", "AddToBuffer"}));

  // On the slave port the command passes the status, blocking and formula locks first.
  TXmlNode sent = At(fx.Gateway, "Channel[@id=chan_1]/Device/Objects/Object[@id=DO_1_0_2]");
  EXPECT_EQ(ElementNames(sent), (Names{"Address", "Buffer", "Response", "MxValue", "Filter"}));
  EXPECT_EQ(At(sent, "Address").Text(), "40");
  EXPECT_EQ(Targets(At(sent, "Response/Filter[@class=AddToBuffer]")), Names{"DO_1_0_2_buf"});
  EXPECT_EQ(At(sent, "MxValue").Attribute("ref"), "DO_0_2_value");
  EXPECT_EQ(Chain(sent),
            (Names{"Assert", "Assert", "Assert", "Inversion", "UpdateValue", "AddToBuffer"}));
  Names refs;
  // The loop stops at Inversion, the first filter that is not an Assert. The bar closes each
  // Assert, so the list shows that status and blocking share one while each formula has its own.
  for (TXmlNode f = At(sent, "Filter"); f.Attribute("class") == "Assert"; f = At(f, "Filter")) {
    for (TXmlNode r : Elements(f, "Ref")) refs.push_back(r.Text());
    refs.push_back("|");
  }
  EXPECT_EQ(refs,
            (Names{"DI_0_0_value", "DI_0_1_value", "|", "DI_f0_value", "|", "AI_f1_value", "|"}));
  EXPECT_EQ(Targets(FilterOf(sent, "UpdateValue")), Names{"DO_0_2_value"});
  // The command goes directly to the buffer that the output on the master port declares.
  EXPECT_EQ(Targets(FilterOf(sent, "AddToBuffer")), Names{"DO_0_2_buf"});
}

TEST(XmlWriterObjects, VirtualDevicesChainTheirOutputsToTheirInputs) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prIec60870Up, "Scada");
  Device* virt = AddDevice(*doc, kVirtualPortIndex, "Logic");
  virt->SetInUse(true);
  Objekt* response = AddObject(*doc, *virt, Objekt::kTypeDI, 50, 60);
  // The two objects point at each other: its downward address 50 is the upward address of the
  // input, whose downward address 60 is that of this output. That makes the input a control
  // response.
  AddObject(*doc, *virt, Objekt::kTypeDO, 60, 50);  // the control that answers with object 1
  Objekt* plain = AddObject(*doc, *virt, Objekt::kTypeDI, 51, 0);
  // Downward address 51 names object 3, but that object points to nothing in return, so it is a
  // plain source.
  AddObject(*doc, *virt, Objekt::kTypeDO, 61, 51);  // fed by object 3
  AddObject(*doc, *virt, Objekt::kTypeDO, 62, 99);  // fed by nothing
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  doc->GetFormulaObject(0)->SetDenyDO(61);
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteBody();
  ASSERT_NE(response, nullptr);
  ASSERT_NE(plain, nullptr);

  // Virtual inputs go to the gateway, outputs give no element there.
  TXmlNode objects = At(fx.Gateway, "Objects");
  Names ids;
  for (TXmlNode o : Elements(objects)) ids.push_back(o.Attribute("id"));
  // The formula (it has a deny-DO address) comes first.
  EXPECT_EQ(ids, (Names{"DI_f0", "DI_0_1", "DI_0_3"}));
  TXmlNode first = At(objects, "Object[@id=DI_0_1]/Filter");
  EXPECT_EQ(first.Attribute("class"), "ControlResponse");
  EXPECT_EQ(first.Attribute("id"), "DI_0_1_filter");
  EXPECT_EQ(Chain(At(objects, "Object[@id=DI_0_3]")),
            (Names{"UpdateValue", "Change", "AddToBuffer"}));
  TXmlNode second = At(objects, "Object[@id=DI_0_3]/Filter");
  EXPECT_EQ(second.Attribute("id"), "DI_0_3_filter");
  // Only the head of a virtual input's chain carries an id, since that is the place where outputs
  // join in.
  EXPECT_FALSE(At(second, "Filter").HasAttribute("id"));

  // On the slave port the outputs continue in the chains of their sources.
  TXmlNode port = At(fx.Gateway, "Channel[@id=chan_0]/Device/Objects");
  TXmlNode fed = At(port, "Object[@id=DO_0_0_4]");
  EXPECT_EQ(ElementNames(fed),
            (Names{"Address", "Buffer", "Response", "MxValue", "Filter", "Filter"}));
  EXPECT_EQ(At(fed, "MxValue").Attribute("ref"), "DI_0_3_value");
  std::vector<TXmlNode> filters = Elements(fed, "Filter");
  EXPECT_EQ(filters[0].Attribute("class"), "Ref");
  // The Ref hands the command to the chain of object 3, as if the input itself had changed.
  EXPECT_EQ(filters[0].Attribute("ref"), "DI_0_3_filter");
  EXPECT_EQ(filters[1].Attribute("class"), "Assert");
  EXPECT_EQ(At(filters[1], "Ref").Text(), "DI_f0_value");
  TXmlNode unfed = At(port, "Object[@id=DO_0_0_5]");
  // Without a source there is no value to refer to and no chain to continue.
  EXPECT_EQ(ElementNames(unfed), (Names{"Address", "Buffer", "Response"}));
}

TEST(XmlWriterObjects, ObjectAddressByProtocol) {
  // clang-format off
  struct Case { int protocol; int subVersion; const char* address; };
  // A subVersion of -1 leaves the variant of the new device alone. For the IEC line, variant 2
  // writes function code and information number, variant 3 the plain address.
  const Case cases[] = {
      {prIec61850Down, -1, "<Address>LD0/GGIO1.Ind1.stVal</Address>"},
      {prSpaBusDown,   -1,
       "<Address index=\"3\" onEvent=\"4\" offEvent=\"5\" channelNumber=\"6\" dataType=\"I\">7</Address>"},
      {prIec60870Down,  2, "<Address fnCode=\"8\" infoNr=\"9\"/>"},
      {prIec60870Down,  3, "<Address>7</Address>"},
      {prModbusDown,   -1, "<Address>7</Address>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto doc = MakeDoc("KXF");
    AddPort(*doc, c.protocol, "Line");
    Device* dev = AddDevice(*doc, 0, "Feeder");
    if (c.subVersion >= 0) dev->SubVersion.SetIecVariant(c.subVersion);
    Objekt* o = AddObject(*doc, *dev, Objekt::kTypeDI, 10, 7);
    // Every address field gets its own number in every row, so the expected text shows which of
    // them the protocol uses.
    o->Set61850Ref("LD0/GGIO1.Ind1.stVal");
    o->SetIndexField(3);
    // The raw critical values double as event numbers: 4 appears as onEvent and 5 as offEvent on
    // the SPA bus.
    o->SetCritMinFsOnEvNrRaw(4);
    o->SetCritMaxFsOffEvNrRaw(5);
    o->SetChNr(6);
    o->SetFnCode(8);
    o->SetInfonr(9);
    o->SetSubTypeDown(0);  // no SPA-Bus category: read as I
    TXmlWriterFixture fx(*doc);
    // The address is written into a bare element, without the rest of the body.
    TXmlNode element = fx.Gateway.AppendChild("Object");
    fx.Writer.WriteObjectAddress(element, *o, *dev);
    EXPECT_EQ(At(element, "Address").XmlText(), c.address) << c.protocol << "/" << c.subVersion;
  }
}

TEST(XmlWriterObjects, TemperatureSensorsOfVirtualDevices) {
  auto doc = MakeDoc("KXF");
  doc->GetProductSettings().HasTempSensor = true;
  Device* virt = AddDevice(*doc, kVirtualPortIndex, "Sensors");
  virt->SetInUse(true);
  Objekt* sensor = AddObject(*doc, *virt, Objekt::kTypeAI, 10, 4);
  sensor->SetSubTypeDown(3);
  // The sensor's address is taken from this reference and not from the downward address 4.
  sensor->Set61850Ref("28-00000a1b2c3d");
  AddObject(*doc, *virt, Objekt::kTypeAI, 11, 5);
  TXmlWriterFixture fx(*doc);
  fx.Writer.WriteDeviceObjects(fx.Gateway, *virt);
  std::vector<TXmlNode> objects = Elements(At(fx.Gateway, "Objects"));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].Name(), "Temperature");
  EXPECT_EQ(objects[0].Attribute("id"), "AI_0_1");
  EXPECT_EQ(At(objects[0], "Address").Text(), "28-00000a1b2c3d");
  // The second input has no sensor subtype and stays an ordinary object with its downward address.
  EXPECT_EQ(objects[1].Name(), "Object");
  EXPECT_EQ(At(objects[1], "Address").Text(), "5");
}

TEST(XmlWriterObjects, CountersOfEventGeneratorsCarryTheirProfile) {
  auto doc = MakeDoc("KXF");
  AddPort(*doc, prEventGenerator, "Events");
  Device* dev = AddDevice(*doc, 0, "Generator");
  dev->SetInUse(true);
  // The blanks around the text are kept as they are, whereas a profile of blanks only gives no
  // element, and neither does one on an AI.
  AddObject(*doc, *dev, Objekt::kTypeCN, 10, 1)->SetProfile(" ramp 1 ");
  AddObject(*doc, *dev, Objekt::kTypeCN, 11, 2)->SetProfile("  ");
  AddObject(*doc, *dev, Objekt::kTypeAI, 12, 3)->SetProfile("ramp");
  TXmlWriterFixture fx(*doc);
  TXmlNode node = fx.Gateway.AppendChild("Device");
  fx.Writer.WriteDeviceObjects(node, *dev);
  std::vector<TXmlNode> objects = Elements(At(node, "Objects"));
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(At(objects[0], "Profile").Text(), " ramp 1 ");
  EXPECT_TRUE(At(objects[1], "Profile").IsNull());
  EXPECT_TRUE(At(objects[2], "Profile").IsNull());
}

TEST(XmlWriterObjects, ModuleOutputsUpToTheLimitOfTheProduct) {
  // clang-format off
  struct Case { int productType; uint32_t output; bool moduleOutput; };
  // Type 3 has outputs from 1 to 16 and type 4 at least up to 32, so the rows sit at the edges: 17
  // fails for type 3 and passes for type 4.
  const Case cases[] = {
      {3, 16, true},
      {3, 17, false},
      {3, 0,  false},
      {4, 17, true},
      {4, 32, true},
      {4, 33, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.productType << ", output " << c.output);
    auto doc = MakeDoc("KXF", c.productType);
    Device& module = *doc->QJDevices().GetItem(0);
    ASSERT_EQ(module.Index, 0);
    Objekt* di = module.InsertQJObjects(nullptr, -1, 1);
    di->SetType(Objekt::kTypeDI);
    di->SetObjAddrDown(c.output);
    di->SetAddressUp(70);
    TXmlWriterFixture fx(*doc);
    TXmlNode node = fx.Gateway.AppendChild("Device");
    // The last argument asks for module outputs; with false the input would be written without
    // them.
    fx.Writer.WriteQJObject(node, *di, true);
    std::vector<TXmlNode> objects = Elements(At(node, "Objects"));
    // The expected ids are built with the parser's own rule, so the test also holds writer and
    // parser to the same naming.
    const std::string core = TDravikXMLParser::IdBase(*doc, *di);
    // An input whose address is also a valid output number brings a second element for that
    // output.
    ASSERT_EQ(objects.size(), c.moduleOutput ? 2u : 1u);
    TXmlNode input = objects[0];
    EXPECT_EQ(input.Attribute("id"), "DI_" + core);
    EXPECT_EQ(ElementNames(input),
              (Names{"Address", "MxValue", "SubType", "Debounce", "Chatter", "Filter"}));
    EXPECT_EQ(ElementNames(At(input, "MxValue")), (Names{"Value", "Bitmask"}));
    if (!c.moduleOutput) {
      EXPECT_EQ(Chain(input), (Names{"UpdateValue", "Change", "AddToBuffer"}));
      continue;
    }
    TXmlNode proxy = FilterOf(input, "Proxy");
    ASSERT_FALSE(proxy.IsNull());
    // Chain follows the first branch of the Proxy, so the AddToBuffer at its end belongs to the
    // controller and not to the input.
    EXPECT_EQ(Chain(input), (Names{"UpdateValue", "Change", "Proxy", "OutputController", "Assert",
                                   "AddToBuffer"}));
    // The value that the output waits for differs by product type, QJN for type 3 and QJW for type
    // 4.
    EXPECT_EQ(At(FilterOf(proxy, "Assert"), "Ref").Text(),
              c.productType == 3 ? "DI_QJN_value" : "DI_QJW_value");
    // The controller's branch has to end in the buffer that the output element declares further
    // down.
    EXPECT_EQ(Targets(At(FilterOf(proxy, "Assert"), "Filter")), Names{"DO_" + core + "_buf"});
    // The input's own buffer targets come after the controller, inside the proxy.
    std::vector<TXmlNode> inside = Elements(proxy, "Filter");
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[1].Attribute("class"), "AddToBuffer");

    TXmlNode output = objects[1];
    EXPECT_EQ(output.Attribute("type"), "DO");
    EXPECT_EQ(output.Attribute("id"), "DO_" + core);
    EXPECT_EQ(ElementNames(output), (Names{"Address", "SubType", "Buffer"}));
    EXPECT_EQ(At(output, "Address").Text(), std::to_string(c.output));
    EXPECT_EQ(At(output, "Buffer").Attribute("id"), "DO_" + core + "_buf");
  }
}

TEST(XmlWriterObjects, ModuleOutputOfAFormulaWithoutInputAddress) {
  auto doc = MakeDoc("KXF", 3);
  Objekt* di = doc->QJDevices().GetItem(0)->InsertQJObjects(nullptr, -1, 1);
  di->SetType(Objekt::kTypeDI);
  // No upward address is set, so the input itself is not written; the output exists because the
  // formula's LED number is 5 as well.
  di->SetObjAddrDown(5);
  doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  doc->GetFormulaObject(0)->SetLEDno(5);
  doc->GetFormulaObject(0)->SetBlinkLED(true);
  TXmlWriterFixture fx(*doc);
  TXmlNode node = fx.Gateway.AppendChild("Device");
  fx.Writer.WriteQJObject(node, *di, true);
  std::vector<TXmlNode> objects = Elements(At(node, "Objects"));
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].Attribute("type"), "DO");
  EXPECT_EQ(ElementNames(objects[0]), (Names{"Address", "SubType", "Buffer", "LedBlinking"}));
  EXPECT_EQ(At(objects[0], "LedBlinking").Text(), "true");

  // Without module outputs, an input without address gives nothing.
  TXmlNode other = fx.Gateway.AppendChild("Device");
  fx.Writer.WriteQJObject(other, *di, false);
  // Not even an empty Objects element is left behind.
  EXPECT_TRUE(At(other, "Objects").IsNull());
}

TEST(XmlWriterObjects, ModuleAnalogs) {
  auto doc = MakeDoc("KXF", 3);
  Device& module = *doc->QJDevices().GetItem(0);
  // The cast is unchecked and relies on InsertQJObjects creating ObjektQJ, which gives access to
  // the filter settings.
  auto* ai = static_cast<ObjektQJ*>(module.InsertQJObjects(nullptr, -1, 1));
  ai->SetType(Objekt::kTypeAI);
  ai->SetObjAddrDown(1);
  ai->SetAddressUp(90);
  // For an input subtype 2 means 4..20mA, for the output below it is subtype 1.
  ai->SetSubTypeDown(2);
  ai->AIFilter().SetZeroZone(3);
  ai->AIFilter().SetAvgPer(0);
  Objekt* ao = module.InsertQJObjects(nullptr, -1, 1);
  ao->SetType(Objekt::kTypeAO);
  ao->SetObjAddrDown(2);
  ao->SetAddressUp(91);
  ao->SetSubTypeDown(1);
  ao->SetRawMax(1000);  // no normalisation on a module output
  TXmlWriterFixture fx(*doc);
  TXmlNode node = fx.Gateway.AppendChild("Device");
  fx.Writer.WriteQJObject(node, *ai, true);
  // The second call adds to the Objects element of the first, so both are found under one parent.
  fx.Writer.WriteQJObject(node, *ao, true);
  std::vector<TXmlNode> objects = Elements(At(node, "Objects"));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(ElementNames(objects[0]), (Names{"Address", "MxValue", "Range", "ZeroZone", "Filter"}));
  EXPECT_EQ(At(objects[0], "Range").Text(), "4..20mA");
  EXPECT_EQ(At(objects[0], "ZeroZone").Text(), "3");
  // The input has a controller branch but brings no output element of its own: the two objects
  // counted above are the AI and the AO.
  EXPECT_EQ(Chain(objects[0]),
            (Names{"UpdateValue", "Change", "Proxy", "OutputController", "Assert", "AddToBuffer"}));
  EXPECT_EQ(ElementNames(objects[1]), (Names{"Address", "Range", "Buffer", "MxValue", "Filter"}));
  EXPECT_EQ(At(objects[1], "Range").Text(), "4..20mA");
  EXPECT_EQ(Chain(objects[1]), Names{"AddToBuffer"});
}

TEST(XmlWriterObjects, ModuleDigitalOutputs) {
  // clang-format off
  struct Case { int productType; int subTypeDown; const char* subType; const char* exec;
                int pulseCount; const char* pulse; };
  // Without a pulse count, type 3 writes no Pulse, while the type 5 row with subtype 2 still gets
  // one with count 1. The length is not set here, so it is the one a new object has.
  const Case cases[] = {
      {3, 0, "Single", "Direct", 3, "<Pulse length=\"00:00:01.500\" count=\"3\"/>"},
      {3, 3, "Double", "Select", 0, nullptr},
      {5, 2, "Single", "Select", 0, "<Pulse length=\"00:00:01.500\" count=\"1\"/>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.productType << ", sub " << c.subTypeDown);
    auto doc = MakeDoc("KXF", c.productType);
    auto* out =
        static_cast<ObjektQJ*>(doc->QJDevices().GetItem(0)->InsertQJObjects(nullptr, -1, 1));
    out->SetType(Objekt::kTypeDO);
    out->SetObjAddrDown(2);
    out->SetAddressUp(80);
    // Subtype 3 gives Double with Select, 2 gives Single with Select and 0 gives Single with
    // Direct.
    out->SetSubTypeDown(c.subTypeDown);
    out->DOFilter().SetPulseCount(c.pulseCount);
    TXmlWriterFixture fx(*doc);
    TXmlNode node = fx.Gateway.AppendChild("Device");
    fx.Writer.WriteQJObject(node, *out, true);
    TXmlNode object = At(node, "Objects/Object");
    Names names{"Address", "Buffer", "MxValue", "SubType"};
    // Pulse stands between SubType and Filter, so the expected order is put together here for each
    // row.
    if (c.pulse != nullptr) names.push_back("Pulse");
    names.push_back("Filter");
    EXPECT_EQ(ElementNames(object), names);
    EXPECT_EQ(At(object, "Address").Text(), "2");
    EXPECT_EQ(At(object, "SubType").Text(), c.subType);
    EXPECT_EQ(At(object, "SubType").Attribute("exec"), c.exec);
    if (c.pulse != nullptr) {
      EXPECT_EQ(At(object, "Pulse").XmlText(), c.pulse);
    }
    EXPECT_EQ(Chain(object), Names{"AddToBuffer"});
  }
}

}  // namespace
}  // namespace qor
