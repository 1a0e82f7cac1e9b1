/*
 * Pins the texts, ids and numbers that the static helpers of TDravikXMLParser give. The first test
 * needs no configuration: it converts masks, floats, times, dates and names from plain arguments.
 * The others build a small document with the fixtures, change the types, links or addresses of its
 * objects and ports, and ask again, since an id or a channel is worked out from what the document
 * holds at the moment of the call.
 */
#include "formats/xml_parser.h"

#include <gtest/gtest.h>

#include "../model/document_fixtures.h"
#include "model/formula_object.h"
#include "model/objekt.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::MakeDoc;

TEST(XmlParserTexts, NumbersMasksTimesAndNames) {
  EXPECT_EQ(TDravikXMLParser::PrefixLengthToMask(24), "255.255.255.0");
  EXPECT_EQ(TDravikXMLParser::PrefixLengthToMask(32), "255.255.255.255");
  EXPECT_EQ(TDravikXMLParser::PrefixLengthToMask(40), "255.255.255.255");
  EXPECT_EQ(TDravikXMLParser::PrefixLengthToMask(0), "0.0.0.0");

  // The model's real fields are 32-bit floats: their exact values are written.
  EXPECT_EQ(TDravikXMLParser::XmlFloat(100.05f), "100.050003");
  EXPECT_EQ(TDravikXMLParser::XmlFloat(0.05f), "0.05");
  EXPECT_EQ(TDravikXMLParser::XmlFloat(32767.0f), "32767");
  EXPECT_EQ(TDravikXMLParser::XmlFloat(-2.5f), "-2.5");

  // A comma counts as the decimal point, and text that is no number throws instead of giving 0.
  EXPECT_DOUBLE_EQ(TDravikXMLParser::XmlStrToFloat("2,5"), 2.5);
  EXPECT_DOUBLE_EQ(TDravikXMLParser::XmlStrToFloat("-1.25e2"), -125.0);
  EXPECT_THROW(TDravikXMLParser::XmlStrToFloat("abc"), EReadError);
  EXPECT_THROW(TDravikXMLParser::XmlStrToFloat(""), EReadError);

  // clang-format off
  struct Case { const char* value; const char* format; int64_t expected; };
  const Case cases[] = {
      {"00:00:05.250", "hh:nn:ss.zzz", 5250},
      {"01:02:03.004", "hh:nn:ss.zzz", 3723004},
      {"5",            "hh:nn:ss.zzz", -1},    // parts do not match
      {"25:00:00.000", "hh:nn:ss.zzz", -1},    // no valid time
      {"12:xx:00.000", "hh:nn:ss.zzz", 43200000},  // a part that is no number counts 0
      {"3:4",          "n:s",          184000},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The -1 is the fallback passed in by the caller, so it marks a text that was not accepted.
    // The format decides what each part means: "3:4" under "n:s" is 3 * 60 + 4 = 184 seconds, or
    // 184000 ms.
    EXPECT_EQ(TDravikXMLParser::ParseTimeText(c.value, c.format, -1), c.expected) << c.value;
  }
  EXPECT_EQ(TDravikXMLParser::ClockText(30000), "00:00:30.000");
  EXPECT_EQ(TDravikXMLParser::ClockText(3723004), "01:02:03.004");

  EXPECT_EQ(TDravikXMLParser::DottedDate("14.12.2026"), "2026-12-14");
  EXPECT_EQ(TDravikXMLParser::BlanksAndDotsToUnderscores("Port 1.2"), "Port_1_2");
  EXPECT_EQ(TDravikXMLParser::BufferDepth(0, 5), 20);
  EXPECT_EQ(TDravikXMLParser::BufferDepth(1, 5), 5);
}

TEST(XmlParserIds, ObjectsFormulasAndStatusInputs) {
  auto doc = MakeDoc("KXF");
  for (int i = 0; i < 3; ++i) AddPort(*doc, prIec60870Down, "P");
  for (int i = 0; i < 3; ++i) AddDevice(*doc, 0, "D");
  Device& dev = *doc->Devices().GetItem(2);
  doc->InsertDeviceObjectsSilent(dev, nullptr, -1, 4);
  Objekt* di = dev.GetObject(3);
  ASSERT_EQ(di->GetType(), Objekt::kTypeDI);
  // The id joins kind, device index and object index: the third device has index 2, and its object
  // 3 is asked for. StatusValueId below names object 0 of the same device.
  EXPECT_EQ(TDravikXMLParser::BufferId(*doc, *di), "DI_2_3_buf");
  EXPECT_EQ(TDravikXMLParser::IdNumbered(*doc, *di, 4, "_buf"), "DI_4_2_3_buf");
  EXPECT_EQ(TDravikXMLParser::StatusValueId(*doc, *di), "DI_2_0_value");
  // The type field takes any byte; one of no kind has no name (and reads nothing beyond).
  di->SetType(120);
  EXPECT_EQ(TDravikXMLParser::KindName(*di), "");
  EXPECT_EQ(TDravikXMLParser::BufferId(*doc, *di), "_2_3_buf");
  di->SetType(Objekt::kTypeDI);

  doc->InsertFormulaObjectsSilent(nullptr, -1, 8);
  ObjektFrm* frm = doc->GetFormulaObject(7);
  ASSERT_NE(frm, nullptr);
  frm->SetType(Objekt::kTypeDO);
  EXPECT_EQ(TDravikXMLParser::BufferId(*doc, *frm), "DO_f7_buf");
  EXPECT_EQ(TDravikXMLParser::ResponseId(*doc, *frm), "DO_f7_DO_response");
  // The kind comes from the second object, here DI although the formula object is a DO. The
  // formula's index follows, then the device and object index.
  EXPECT_EQ(TDravikXMLParser::PairBufferId(*doc, *frm, *di), "DI_f7_2_3_buf");
  EXPECT_EQ(TDravikXMLParser::StatusValueId(*doc, *frm), "");

  frm->SetLEDno(12);
  ObjektFrm* found = nullptr;
  EXPECT_TRUE(TDravikXMLParser::FindFormulaObject(*doc, 12, found));
  EXPECT_EQ(found, frm);
  // A failed search also clears the pointer, so the hit of the call before does not survive.
  EXPECT_FALSE(TDravikXMLParser::FindFormulaObject(*doc, 13, found));
  EXPECT_EQ(found, nullptr);
}

TEST(XmlParserPorts, ChannelOfTransparentAndGroupedPorts) {
  auto doc = MakeDoc("KXF");
  Port* a = AddPort(*doc, prTransparent, "A");
  Port* b = AddPort(*doc, prTransparent, "B");
  Port* c = AddPort(*doc, prIec60870Down, "C");
  Port* d = AddPort(*doc, prTransparent, "D");
  a->PortLinkAddress = 7;
  b->PortLinkAddress = 7;
  d->PortLinkAddress = 8;
  // Transparent ports with the same link address share the channel of the first one, so B answers
  // with A's index 0. D has another address and keeps its own index 3.
  EXPECT_EQ(TDravikXMLParser::ChannelPortIndex(*doc, *a), 0);
  EXPECT_EQ(TDravikXMLParser::ChannelPortIndex(*doc, *b), 0);
  EXPECT_EQ(TDravikXMLParser::ChannelPortIndex(*doc, *c), 2);
  EXPECT_EQ(TDravikXMLParser::ChannelPortIndex(*doc, *d), 3);
  c->TransparentLink = 3;
  EXPECT_EQ(TDravikXMLParser::ChannelPortIndex(*doc, *c), 3);
  EXPECT_TRUE(TDravikXMLParser::IsGroupedPort(*c));
  // A link to the port's own index 3 makes no group.
  d->TransparentLink = 3;
  EXPECT_FALSE(TDravikXMLParser::IsGroupedPort(*d));
  c->TransparentLink = -1;
  c->MirroringLink = 1;
  EXPECT_EQ(TDravikXMLParser::ChannelPortIndex(*doc, *c), 1);
}

}  // namespace
}  // namespace qor
