/*
 * Builds one in-memory configuration and a table that reads and overwrites its settings as text. A
 * caller reads a setting through Get, applies Spoil or sends the document through a back end, then
 * compares the text of a second Get. The table reaches ports, devices, objects and formulas by
 * fixed index, so the order in which the builder adds them is part of the contract: inserting a
 * port before the web server, for example, would make the table read the wrong one.
 */
#pragma once

// A configuration with every setting that only the XML document carries, and those settings
// one by one, for the round trips of the XML back ends.

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "foundation/constants.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor::test {

// A configuration with every setting that only the XML document carries, next to the CSV text.
inline std::unique_ptr<TKXSetupData> RichConfiguration() {
  auto doc = MakeDoc("KXF");
  doc->GetGeneralConf().SetSetupVer(4);
  AddPort(*doc, prIec60870Down, "Line");
  Port* modem = AddPort(*doc, prGprsModem, "Modem");
  // An XML parser reads a raw CR LF as a plain LF, so this text shows whether the line ends
  // survive the trip.
  modem->SetModemChatFile("ABORT BUSY\r\nOK ATD*99#\r\n");
  modem->UseDtrAsPower = 1;
  modem->ConnectionCheckPeriod = 45;
  modem->DeviceId = 4711;
  modem->UseDeviceId = 1;
  Port* web = AddPort(*doc, prWebServer, "Web");
  web->WebUser = "admin";
  // The value contains ]]>, the sequence that ends a CDATA section, so it comes back whole only if
  // the text is escaped or split correctly.
  web->WebPassword = "s3cr]]>t";
  // EnableLogging, EnableEvents and EnableConfig are left as the new port has them; the table
  // prints them all the same.
  web->ForbidOutputs = 0;
  web->CustomContent = 1;
  web->EnableSyslog = 0;
  web->EnableGenInfo = 0;
  web->EnableSSL = 1;
  web->GenKeyAndCert = 1;
  web->WebSocketPort = 8443;
  Port* sms = AddPort(*doc, prSms, "SMS");
  sms->SmsData.PhoneNumber = "+4917012345";
  sms->SmsData.MaxSMSCount = 12;
  sms->SmsData.AllowReboot = 1;
  sms->SmsData.AllowCommands = 1;
  AddPort(*doc, prEventGenerator, "Events");

  Device* feeder = AddDevice(*doc, 0, "Feeder");
  feeder->SetInUse(true);
  feeder->ForwardGI = 1;
  // The first report sets a data set, a cleared DataChange and a period, the second only its
  // RptID, so both a filled and a nearly untouched item make the trip.
  T61850RCItem& control = *feeder->ReportControls().AddItem();
  control.RptID = "LD0/LLN0.rpt1";
  control.datSetPath = "LD0/LLN0.ds1";
  control.DataChange = 0;
  control.IntegrityPeriod = 2500;
  feeder->ReportControls().AddItem()->RptID = "LD0/LLN0.rpt2";
  feeder->ReportControls().CreateFirstDataset = 1;
  doc->InsertDeviceObjectsSilent(*feeder, nullptr, -1, 2);
  // The status object gets NoMainLog alone, object 1 NoCsvLog alone and the virtual device's flag
  // both, so a mix-up of the two settings shows in the text.
  feeder->GetStatusObject()->SetNoMainLog(1);
  feeder->GetObject(1)->SetType(Objekt::kTypeAI);
  feeder->GetObject(1)->SetAddressUp(10);
  feeder->GetObject(1)->SetNoCsvLog(1);
  feeder->GetObject(2)->SetType(Objekt::kTypeCN);
  feeder->GetObject(2)->SetAddressUp(11);
  feeder->GetObject(2)->SetNoMainLog(1);

  // Port index 4 is the event generator added last. This is the second device, so the table finds
  // its counter as device 1, object 1.
  Device* events = AddDevice(*doc, 4, "Calendar");
  events->SetInUse(true);
  Objekt* counter = doc->InsertDeviceObjectsSilent(*events, nullptr, -1, 1);
  counter->SetType(Objekt::kTypeCN);
  counter->SetAddressUp(20);
  counter->SetProfile("Weekdays 8-17");

  // The virtual port needs no AddPort. As the third device it is index 2, which logFlags(2, 1)
  // relies on.
  Device* inside = AddDevice(*doc, kVirtualPortIndex, "Inside");
  inside->SetInUse(true);
  Objekt* flag = doc->InsertDeviceObjectsSilent(*inside, nullptr, -1, 1);
  flag->SetType(Objekt::kTypeDI);
  flag->SetAddressUp(30);
  flag->SetNoCsvLog(1);
  flag->SetNoMainLog(1);

  ObjektFrm* analog = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  // The type is set before the deadbands because setting it resets them.
  analog->SetType(Objekt::kTypeAI);
  analog->SetAddressUp(100);
  // @10 is the upward address of the feeder's object 1; the @11 of the second formula is that of
  // its object 2.
  analog->SetFormula("@10*2");
  analog->SetRawMin(-100);
  analog->SetRawMax(32767);
  analog->SetScaleMin(-10);
  // Fractions such as 90.5, 2.25 and 6.5 are exact in binary, so a conversion to text and back
  // does not shift them.
  analog->SetScaleMax(90.5);
  analog->SetDB1Fs(2.25);
  analog->SetDB2Fs(1.5);
  analog->SetCritMinFsOnEvNr(4);
  analog->SetCritMaxFsOffEvNr(6.5);
  ObjektFrm* count = doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
  count->SetType(Objekt::kTypeCN);
  count->SetAddressUp(101);
  count->SetFormula("@11");
  count->SetDB1Fs(5);

  // The entries differ here only in their time, which is what shows a swapped order.
  for (const char* when : {"2026-01-02T03:04:05", "2026-02-03T04:05:06"}) {
    auto entry = std::make_unique<TFileSaveHistoryDataElem>();
    entry->Time = when;
    entry->Target = "device";
    entry->FileKind = "bin";
    entry->Medium = "SSH";
    entry->ProgramVersion = "2.7.0.113";
    entry->Firmware = "fw 3";
    entry->OrderCode = "KXF-1";
    entry->UserName = "anna";
    entry->ComputerName = "ws-7";
    // The history takes over the entry; the pointer is empty or unusable after the move.
    doc->SaveHistory().AddEntry(std::move(entry));
  }
  return doc;
}

// Each setting read as text, and a way to set it apart.
struct TSetting {
  // Not a unique key: "log flags" occurs once for each object checked.
  const char* Name;
  std::function<std::string(TKXSetupData&)> Get;
  // Has to leave a state whose Get text differs from that of RichConfiguration, or a comparison
  // proves nothing.
  std::function<void(TKXSetupData&)> Spoil;
};

// The settings outlive this call, so their functions copy the small accessors with [=]; capturing
// them by reference would leave them dangling. The accessors dereference without a check and
// therefore need a document with the layout of RichConfiguration.
inline std::vector<TSetting> XmlOnlySettings() {
  auto port = [](TKXSetupData& C, int Index) -> Port& { return *C.Ports().GetItem(Index); };
  auto object = [](TKXSetupData& C, int Dev, int Index) -> Objekt& {
    return *C.Devices().GetItem(Dev)->GetObject(Index);
  };
  auto logFlags = [object](int Dev, int Index) {
    return TSetting{"log flags",
                    [=](TKXSetupData& C) {
                      const Objekt& o = object(C, Dev, Index);
                      // Device and object index lead the text, so settings of the same name can be
                      // told apart: the virtual flag reads "2 1 1/1".
                      return fmt::format("{} {} {}/{}", Dev, Index, o.GetNoCsvLog(),
                                         o.GetNoMainLog());
                    },
                    [=](TKXSetupData& C) {
                      Objekt& o = object(C, Dev, Index);
                      // Flipping changes the text whatever the flags were; the virtual flag goes
                      // from 1/1 to 0/0.
                      o.SetNoCsvLog(o.GetNoCsvLog() == 0 ? 1 : 0);
                      o.SetNoMainLog(o.GetNoMainLog() == 0 ? 1 : 0);
                    }};
  };
  auto formula = [](TKXSetupData& C, int Index) -> ObjektFrm& {
    return *C.GetFormulaObject(Index);
  };
  return {
      {"web server",
       [=](TKXSetupData& C) {
         const Port& p = port(C, 2);
         return fmt::format("{} {} {}{}{}{}{}{}{} {}{} {}", p.WebUser, p.WebPassword,
                            p.ForbidOutputs, p.CustomContent, p.EnableLogging, p.EnableSyslog,
                            p.EnableEvents, p.EnableGenInfo, p.EnableConfig, p.EnableSSL,
                            p.GenKeyAndCert, p.WebSocketPort);
       },
       [=](TKXSetupData& C) {
         Port& p = port(C, 2);
         p.WebUser = p.WebPassword = "x";
         // 7 is neither of the values 0 and 1 that the builder gives its flags, so the text
         // changes for both.
         p.ForbidOutputs = p.CustomContent = p.EnableLogging = p.EnableSyslog = 7;
         p.EnableEvents = p.EnableGenInfo = p.EnableConfig = p.EnableSSL = p.GenKeyAndCert = 7;
         p.WebSocketPort = 1;
       }},
      {"SMS",
       [=](TKXSetupData& C) {
         const ProtoSMSData& s = port(C, 3).SmsData;
         return fmt::format("{} {} {} {}", s.PhoneNumber, s.MaxSMSCount, s.AllowReboot,
                            s.AllowCommands);
       },
       [=](TKXSetupData& C) {
         port(C, 3).SmsData = ProtoSMSData{"1", 1, 7, 7};
       }},
      {"GPRS modem",
       [=](TKXSetupData& C) {
         const Port& p = port(C, 1);
         return fmt::format("{}|{} {} {} {}", p.GetModemChatFile(), p.UseDtrAsPower,
                            p.ConnectionCheckPeriod, p.DeviceId, p.UseDeviceId);
       },
       [=](TKXSetupData& C) {
         Port& p = port(C, 1);
         p.SetModemChatFile("x");
         p.UseDtrAsPower = 7;
         p.ConnectionCheckPeriod = p.DeviceId = 1;
         p.UseDeviceId = 7;
       }},
      {"report controls",
       [](TKXSetupData& C) {
         const T61850RCList& list = C.Devices().GetItem(0)->ReportControls();
         std::string text = fmt::format("{}:", list.CreateFirstDataset);
         for (int i = 0; i < list.Count(); ++i) {
           const T61850RCItem& r = *list.GetItem(i);
           text += fmt::format(" {} {} {}{}{}{} {}", r.RptID, r.datSetPath, r.DataChange,
                               r.QualityChange, r.DataUpdate, r.GI, r.IntegrityPeriod);
         }
         return text;
       },
       [](TKXSetupData& C) {
         T61850RCList& list = C.Devices().GetItem(0)->ReportControls();
         // Going from two items to one also changes the length of the list, not just its fields.
         list.ClearItems();
         list.AddItem()->RptID = "x";
         list.CreateFirstDataset = 7;
       }},
      {"GI forwarding",
       [](TKXSetupData& C) { return fmt::format("{}", C.Devices().GetItem(0)->ForwardGI); },
       [](TKXSetupData& C) { C.Devices().GetItem(0)->ForwardGI = 7; }},
      logFlags(0, 0),
      logFlags(0, 1),
      logFlags(0, 2),
      logFlags(2, 1),
      {"profile", [=](TKXSetupData& C) { return object(C, 1, 1).GetProfile(); },
       [=](TKXSetupData& C) { object(C, 1, 1).SetProfile("x"); }},
      {"formula filters",
       [=](TKXSetupData& C) {
         const ObjektFrm& a = formula(C, 0);
         const ObjektFrm& b = formula(C, 1);
         // The deadband and critical values are read through the Raw getters although the builder
         // uses the plain setters, so this text need not repeat the builder's literals.
         return fmt::format("{} {} {} {} {} {} {} {} / {}", a.GetRawMin(), a.GetRawMax(),
                            a.GetScaleMin(), a.GetScaleMax(), a.GetDB1FsRaw(), a.GetDB2FsRaw(),
                            a.GetCritMinFsOnEvNrRaw(), a.GetCritMaxFsOffEvNrRaw(), b.GetDB1FsRaw());
       },
       [=](TKXSetupData& C) {
         // Covers the two formulas the builder inserts; a third would stay unspoiled.
         for (int i = 0; i < 2; ++i) {
           ObjektFrm& f = formula(C, i);
           f.SetRawMin(1);
           f.SetRawMax(2);
           f.SetScaleMin(3);
           f.SetScaleMax(4);
           f.SetDB1FsRaw(5);
           f.SetDB2FsRaw(6);
           f.SetCritMinFsOnEvNrRaw(7);
           f.SetCritMaxFsOffEvNrRaw(8);
         }
       }},
      {"save history",
       [](TKXSetupData& C) {
         std::string text;
         for (int i = 0; i < C.SaveHistory().Count(); ++i) {
           const TFileSaveHistoryDataElem& e = *C.SaveHistory().GetEntry(i);
           // Id is printed too, although the builder does not set it.
           text += fmt::format("{} {} {} {} {} {} {} {} {} {};", e.Id, e.Time, e.Target, e.FileKind,
                               e.Medium, e.ProgramVersion, e.Firmware, e.OrderCode, e.UserName,
                               e.ComputerName);
         }
         return text;
       },
       [](TKXSetupData& C) { C.SaveHistory().ClearEntries(); }},
  };
}

}  // namespace qor::test
