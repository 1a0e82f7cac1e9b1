// What each kind of file keeps: a value set away from the product's defaults in one area of the
// configuration, saved in each kind and opened again, comes back, or the save names it; and a save
// names nothing that comes back.

#include "formats/kept_areas.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../model/document_fixtures.h"
#include "../model/iec61850_test_helpers.h"
#include "format_fixtures.h"
#include "formats/archive.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/tarxz_format.h"
#include "foundation/constants.h"
#include "foundation/file_io.h"
#include "foundation/product_conf.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/iec61850_list.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "product_defaults.h"

namespace qor {
namespace {

using test::CsvText;
using test::ProductDefaults;

// Put into a document's PLC project and, in the defaults test, also passed to LeftOutValues as the
// project a new configuration has. There the two are equal, so the project is no difference; in
// the first test the list passed is empty, so the same lines count as a changed value.
const std::vector<std::string> kKeptProject = {
    R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201">)",
    R"(<types><dataTypes/><pous><pou name="Main" pouType="program"/></pous></types>)",
    R"(</project>)",
};

// SaveKinds holds one bit per file kind, at the position of the kind's constant: a kind of 2 would
// be looked up with the mask 4. The tests skip a kind whose bit is clear, because SavedAndOpened
// expects the save to succeed.
bool Saves(TKXSetupData& Doc, int Kind) {
  return (Doc.GetProductSettings().SaveKinds & (1u << Kind)) != 0;
}

// A kind that is neither CSV nor BIN reads as "tar.xz", so this suits only the three kinds the
// tests loop over. The result goes into trace texts alone.
const char* KindName(int Kind) {
  return Kind == cFileKindCSV ? "CSV" : Kind == cFileKindBIN ? "BIN" : "tar.xz";
}

// Saving and opening use two loaders and two documents. A changed value found after the open
// therefore came through the file and cannot be left over in memory from the document that was
// saved.
class KeptAreasTest : public test::TFormatFolderTest {
 protected:
  // Doc saved as a file of Kind and opened again into a new document.
  std::unique_ptr<TKXSetupData> SavedAndOpened(TKXSetupData& Doc, int Kind) {
    // The new document is made for the same product, and OpenFile is told that code too, so that
    // the values compared later start from the same product defaults.
    const std::string code = Doc.GetProductSettings().GetProductCode();
    // OpenFile is given no kind, so the extension has to fit Kind. The name depends on nothing
    // else: within one test, a later save of the same kind goes to the same name as the earlier
    // one.
    const std::string name = Path(std::string("saved.") + (Kind == cFileKindCSV   ? "csv"
                                                           : Kind == cFileKindBIN ? "bin"
                                                                                  : "tar.xz"));
    TConfLoaderSaver saver;
    Bind(saver, Doc);
    // SaveToFile takes the kind by reference and can write to it, so it gets a local copy instead
    // of the parameter.
    int kind = Kind;
    // EXPECT and not ASSERT: a googletest ASSERT returns without a value, which does not compile
    // in a function that returns a document. After a failed save the open is still tried and fails
    // on its own.
    EXPECT_TRUE(saver.SaveToFile(name, kind));
    auto read = test::MakeDoc(code);
    TConfLoaderSaver loader;
    Bind(loader, *read);
    EXPECT_TRUE(loader.OpenFile(name, code));
    return read;
  }
};

// Turns an existing port of Doc into a web server on eth0 and returns it for further changes.
// Index must name a port the product has, since the result of GetItem is used unchecked. The port
// stays in the document.
Port* WebServerPort(TKXSetupData& Doc, int Index) {
  Port* port = Doc.Ports().GetItem(Index);
  port->SetProtocol(prWebServer);
  port->SetCommunicationMode(kCommModeTcpIpServer);
  port->InterfaceName = "eth0";
  return port;
}

// Runs each case for each kind the product can save: make a default document, change one area,
// save and open it, then compare the area's text with what LeftOutValues says. Two outcomes pass:
// the value is back and nothing is named, or it is not back and the area is named. A silent loss
// fails, and so does a needless warning.
TEST_F(KeptAreasTest, EachAreaComesBackOrIsNamed) {
  struct Case {
    const char* What;
    std::string_view Product;
    // Words of the text that names the area.
    std::string_view Named;
    // Set changes the area and Value renders it as one text, so that a single comparison covers
    // several fields. Value is also called on a document before Set and on the opened one, where
    // the device Set adds may be absent; cases that add a device therefore return an empty text
    // when there is none.
    std::function<void(TKXSetupData&)> Set;
    std::function<std::string(TKXSetupData&)> Value;
  };
  // The return type is written out because a plain auto would drop the reference: the cases would
  // then change a copy, and the document would keep its old network settings.
  auto linuxNetwork = [](TKXSetupData& D) -> TLinuxConf_Network1& {
    return GetLinuxConf(D)->Network();
  };
  auto port = [](TKXSetupData& D, int Index) { return D.Ports().GetItem(Index); };
  const Case cases[] = {
      {"eth0's gateway and the host name, set in Tcp/Ip Settings", "KXH-1112-R211-C0",
       "the Linux settings",
       [&](TKXSetupData& D) {
         // Both fields are set before GenerateNetworkFiles, so that the generated files agree with
         // them. In the other order the settings and the files would say different things when the
         // document is saved.
         linuxNetwork(D).DefaultGateway = "10.20.0.1";
         linuxNetwork(D).HostName = "rtu-west";
         GetLinuxConf(D)->GenerateNetworkFiles();
       },
       [&](TKXSetupData& D) {
         return linuxNetwork(D).DefaultGateway + " " + linuxNetwork(D).HostName;
       }},
      {"a web server port's GW address, set in its IP settings", "KXH-1112-R211-C0",
       "TCP/IP settings",
       [](TKXSetupData& D) {
         Port* web = WebServerPort(D, 0);
         // The settings are changed in a local copy and handed back through SetTcpIp. Without that
         // last call the port would keep its old address, and the check that the value differs
         // from before would stop the test.
         TPortTcpIpConf tcp = web->GetTcpIp();
         TcpIpConfSetGateway(tcp, "192.168.1.1");
         TcpIpConfSetMaskBits(tcp, 24);
         web->SetTcpIp(tcp);
       },
       [&](TKXSetupData& D) { return TcpIpConfGetGateway(port(D, 0)->GetTcpIp()); }},
      {"a KXD port's TCP/IP settings", "KXD", "TCP/IP settings",
       [](TKXSetupData& D) {
         Port* p = D.Ports().GetItem(0);
         p->SetCommunicationMode(kCommModeTcpIpServer);
         TPortTcpIpConf tcp = p->GetTcpIp();
         TcpIpConfSetPort(tcp, 2405);
         p->SetTcpIp(tcp);
       },
       [&](TKXSetupData& D) {
         // Mode and port number are joined, so both have to survive. A file that carries 2405 but
         // loses the server mode counts as not keeping the area.
         return std::to_string(port(D, 0)->GetCommunicationMode()) + " " +
                std::to_string(TcpIpConfGetPort(port(D, 0)->GetTcpIp()));
       }},
      {"an Ethernet address not configured as used", "KXF", "Ethernet address",
       [](TKXSetupData& D) {
         D.GetGeneralConf().IpAddress = "10.20.30.40";
         D.GetGeneralConf().NetMaskBitCount = 16;
         D.GetGeneralConf().SetIpConfigured(false);
       },
       [](TKXSetupData& D) {
         return D.GetGeneralConf().IpAddress + "/" +
                std::to_string(D.GetGeneralConf().NetMaskBitCount);
       }},
      {"a web server port's user, password and SSL", "KXH-1112-R211-C0", "web server settings",
       [](TKXSetupData& D) {
         Port* web = WebServerPort(D, 2);
         web->WebUser = "operator";
         web->WebPassword = "secret";
         web->EnableSSL = 1;
         web->ForbidOutputs = 0;
       },
       [&](TKXSetupData& D) {
         const Port* p = port(D, 2);
         // The two flags follow each other without a space: user "operator", password "secret",
         // SSL 1 and ForbidOutputs 0 give "operator secret 10".
         return p->WebUser + " " + p->WebPassword + " " + std::to_string(p->EnableSSL) +
                std::to_string(p->ForbidOutputs);
       }},
      {"a GPRS modem port's chat script, check period and DTR flag", "KXH-1112-R211-C0",
       "chat script",
       [](TKXSetupData& D) {
         // The DTR line is the second port's.
         Port* modem = D.Ports().GetItem(1);
         modem->SetProtocol(prGprsModem);
         // The script has two lines and a pair of quotes, so a kind that stores it must bring back
         // the line break and the quotes as well as the words.
         modem->SetModemChatFile("ABORT BUSY\r\n'' ATZ");
         modem->ConnectionCheckPeriod = 45;
         modem->UseDtrAsPower = 1;
       },
       [&](TKXSetupData& D) {
         const Port* p = port(D, 1);
         return p->GetModemChatFile() + " " + std::to_string(p->ConnectionCheckPeriod) + " " +
                std::to_string(p->UseDtrAsPower);
       }},
      {"a KXD port's link address length, which its image has no place for", "KXD", "of port",
       [](TKXSetupData& D) { D.Ports().GetItem(0)->PortLinkAddressLength = 2; },
       [&](TKXSetupData& D) { return std::to_string(port(D, 0)->PortLinkAddressLength); }},
      {"a device's GI forwarding", "KXD", "of device",
       [](TKXSetupData& D) {
         Device* dev = test::AddDevice(D, 0, "Meter");
         // The flag is flipped and not set to a fixed value: 0 becomes 1, anything else becomes 0.
         // If it were given the value a new device already has, a file that drops the flag would
         // still read back the same.
         dev->ForwardGI = dev->ForwardGI == 0 ? 1 : 0;
       },
       [](TKXSetupData& D) {
         // The last device is the one Set added. The count is tested first because an opened file
         // without devices would otherwise be asked for device -1.
         return D.GetDevCount() == 0 ? std::string()
                                     : std::to_string(D.GetDev(D.GetDevCount() - 1)->ForwardGI);
       }},
      {"an event generator counter's profile", "KXH-1112-R211-C0", "profiles",
       [](TKXSetupData& D) {
         test::AddPort(D, prEventGenerator, "Events");
         Device* dev = test::AddDevice(D, D.GetPrtCount() - 1, "Generator");
         D.InsertObjectsSilent(D.GetDevCount() - 1, nullptr, -1, 1);
         Objekt* counter = dev->GetObject(dev->GetObjectCount() - 1);
         // The type is set before the address and the profile, because giving an object a new type
         // resets some of its other values, the deadbands among them.
         counter->SetType(kTypeCN);
         counter->SetAddressUp(500);
         counter->SetProfile("Daily");
       },
       [](TKXSetupData& D) {
         if (D.GetDevCount() == 0) return std::string();
         const Device& dev = *D.GetDev(D.GetDevCount() - 1);
         return dev.GetObject(dev.GetObjectCount() - 1)->GetProfile();
       }},
      {"KXD's unique device ID (Common > Modem Settings)", "KXD", "unique device ID",
       [](TKXSetupData& D) { D.ModemSettings().SetDevId(4711); },
       [](TKXSetupData& D) { return std::to_string(D.ModemSettings().GetDevId()); }},
      {"a report control block's options", "KXH-1112-R211-C0", "report control options",
       [](TKXSetupData& D) {
         test::AddPort(D, prIec61850Down, "61850");
         Device* dev = test::AddDevice(D, D.GetPrtCount() - 1, "IED");
         T61850RCItem* item = dev->ReportControls().AddItem();
         item->RptID = "IED1LD0/LLN0$BR$brcb01";
         item->IntegrityPeriod = 1500;
         item->GI = 0;
       },
       [](TKXSetupData& D) {
         // The order of the two tests matters: the device count is checked first, so the report
         // controls are looked up only when a last device exists. Period 1500 and GI 0 then read
         // as "1500 0".
         if (D.GetDevCount() == 0 || D.GetDev(D.GetDevCount() - 1)->ReportControls().Count() == 0)
           return std::string();
         const T61850RCItem& item = *D.GetDev(D.GetDevCount() - 1)->ReportControls().GetItem(0);
         return std::to_string(item.IntegrityPeriod) + " " + std::to_string(item.GI);
       }},
      {"an IEC 61850 description no device uses", "KXH-1112-R211-C0", "no device uses",
       [](TKXSetupData& D) { D.Get61850List()->Add(test61850::MakeSample()); },
       [](TKXSetupData& D) {
         // Joins the file names of the descriptions, each followed by a space, so that an empty
         // list gives an empty text and an added description always changes it.
         std::string names;
         for (int i = 0; i < D.Get61850List()->Count(); ++i)
           names += D.Get61850List()->GetData(i)->GetFileName() + " ";
         return names;
       }},
      {"a PLC project", "KXH-1112-R211-C0", "the PLC project",
       [](TKXSetupData& D) { D.PlcProject() = kKeptProject; },
       [](TKXSetupData& D) { return TextOfLines(D.PlcProject()); }},
      {"the save history of a KXD", "KXD", "the save history",
       [](TKXSetupData& D) { D.SaveHistory().AddCurrentSave(); },
       [](TKXSetupData& D) { return std::to_string(D.SaveHistory().Count()); }},
  };
  for (const Case& c : cases) {
    for (const int kind : {cFileKindCSV, cFileKindBIN, cFileKindTarXz}) {
      // Each kind starts from a fresh document. A save changes the document it saves, its history
      // for one, so reusing it would let one kind influence the next.
      auto doc = ProductDefaults(c.Product);
      if (!Saves(*doc, kind)) continue;
      SCOPED_TRACE(std::string(c.What) + ", " + KindName(kind));
      const std::string before = c.Value(*doc);
      c.Set(*doc);
      // Guards the case itself: if Set had no effect, the opened file would match trivially and
      // prove nothing. Being an ASSERT, it ends the whole test, so later cases do not run.
      ASSERT_NE(c.Value(*doc), before);
      auto read = SavedAndOpened(*doc, kind);
      // As saved: a save records itself in the history.
      const std::string expected = c.Value(*doc);
      std::vector<std::string> left = LeftOutValues(*doc, kind, {});
      // Some texts are named for an image whatever it holds. They are taken out first, since they
      // would otherwise fail the check for values named besides the area.
      std::erase_if(left,
                    [kind](const std::string& A) { return test::NamedForEveryImage(A, kind); });
      const std::string named = TextOfLines(left);
      // Every remaining text has to contain the case's words. With nothing left the loop passes,
      // so a loss without a word is caught only by the comparison that follows it.
      for (const std::string& value : left) {
        EXPECT_NE(value.find(c.Named), std::string::npos) << "named besides: " << value;
      }
      const std::string got = c.Value(*read);
      if (got == expected) {
        EXPECT_EQ(named, "") << "kept, but named";
      } else {
        EXPECT_NE(named.find(c.Named), std::string::npos)
            << "\"" << expected << "\" came back as \"" << got << "\" without a word";
      }
    }
  }
}

// A new configuration of every product, with the PLC project a new one gets, loses nothing in any
// kind of file that a save would have to name.
TEST_F(KeptAreasTest, EveryProductsDefaultsNameNothing) {
  // Products whose new configurations are equal are tested once. The set holds the text of each
  // configuration seen, and insert reports false in second when that text is already there.
  std::set<std::string> seen;
  for (const std::string& code : test::EveryProductCode()) {
    auto doc = ProductDefaults(code);
    if (!seen.insert(test::NewConfiguration(*doc)).second) continue;
    doc->PlcProject() = kKeptProject;
    for (const int kind : {cFileKindCSV, cFileKindBIN, cFileKindTarXz}) {
      if (!Saves(*doc, kind)) continue;
      SCOPED_TRACE(code + ", " + KindName(kind));
      std::vector<std::string> named = LeftOutValues(*doc, kind, kKeptProject);
      std::erase_if(named,
                    [kind](const std::string& A) { return test::NamedForEveryImage(A, kind); });
      EXPECT_EQ(TextOfLines(named), "");
      // What a save and an open of the file make of it names nothing either.
      auto read = SavedAndOpened(*doc, kind);
      // A kind need not keep the PLC project, so it is put back before the second look. Otherwise
      // a lost project could show up as a difference here, although this step looks for values
      // that the save or the open itself moved away from the defaults.
      read->PlcProject() = kKeptProject;
      named = LeftOutValues(*read, kind, kKeptProject);
      std::erase_if(named,
                    [kind](const std::string& A) { return test::NamedForEveryImage(A, kind); });
      EXPECT_EQ(TextOfLines(named), "") << "opened again";
    }
  }
}

// Every member of the snapshot Doc saves, by its path in the archive.
std::map<std::string, std::string> SnapshotMembers(TKXSetupData& Doc) {
  // The folder a snapshot packs, with the special ports a save adds.
  TConfLoaderSaver saver;
  // The loader works on the caller's document and does not copy it: the special ports added next
  // are seen by SaveFolder, and they have to be taken out of that same document afterwards.
  saver.SetData(&Doc);
  Doc.AddGprsSpecialPort();
  Doc.AddIoModuleSpecialPort();
  // A failed save is noted, but the function goes on, so that RemoveSpecialPorts still runs and
  // the caller gets its document back without the added ports.
  EXPECT_TRUE(saver.TarXzFormat().SaveFolder());
  Doc.RemoveSpecialPorts();
  const std::string folder = saver.TarXzFormat().GetPackFolder();
  std::map<std::string, std::string> members;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Reads at most 64 MiB per file (64 shifted left by 20 bits is 67,108,864 bytes).
    std::string text = ReadRegularFile(entry.path().string(), std::uint64_t{64} << 20).Text;
    // The program's own notes say when the snapshot was made.
    if (entry.path().parent_path().filename() == "Qor") {
      std::vector<std::string> lines = SplitLines(text);
      std::erase_if(lines, [](const std::string& Line) { return Line.starts_with("time="); });
      text = TextOfLines(lines);
    }
    // The key is the path relative to the packed folder, with which members of two snapshots can
    // be matched even when their folders differ.
    members[std::filesystem::relative(entry.path(), folder).string()] = std::move(text);
  }
  return members;
}

// A CSV file or a BIN image holds no Linux settings, only the device's address: its open gives
// every product the device files New gives it, byte for byte, with eth0 at the address the file
// carries. A Linux setting it cannot carry is named by the save and comes back as New's; the open
// never invents another.
TEST_F(KeptAreasTest, ACsvOrBinRoundTripGivesTheDeviceFilesNewGives) {
  // One change to a default document and what must become of it. Carried decides two things later:
  // which snapshot the opened file is compared with, and whether the save has to name the Linux
  // settings.
  struct Change {
    const char* What;
    std::function<void(TKXSetupData&)> Set;
    // The snapshot of the opened file is the saved configuration's, else New's.
    bool Carried;
  };
  // The order counts: the loop below recognises the address change by its position, changes[3]. An
  // entry put in before it has to move that index too.
  const Change changes[] = {
      {"none", [](TKXSetupData&) {}, true},
      {"the host name",
       [](TKXSetupData& D) {
         GetLinuxConf(D)->Network().HostName = "rtu-west";
         GetLinuxConf(D)->GenerateNetworkFiles();
       },
       false},
      // As OK in its IP settings leaves the files, which a read makes again from the ports.
      {"a port made a web server",
       [](TKXSetupData& D) {
         WebServerPort(D, 0);
         TLinuxConf& linux = *GetLinuxConf(D);
         linux.GenerateFirewallScript();
         linux.L2TP().Generate();
         WriteComtradeList(D);
         linux.Comtrade().Generate();
       },
       true},
      // As the network settings leave it.
      {"eth0's address and the default gateway",
       [](TKXSetupData& D) {
         TLinuxConf& linux = *GetLinuxConf(D);
         linux.Network().Ethernet.GetItem(0)->SetAddress("10.20.0.7/16");
         linux.Network().DefaultGateway = "10.20.0.1";
         linux.GenerateNetworkFiles();
         linux.GenerateFirewallScript();
         linux.L2TP().Generate();
         TakeEth0FromLinuxConf(D);
         D.GetGeneralConf().SetIpConfigured(true);
       },
       true},
  };
  int products = 0;
  std::set<std::string> seen;
  for (const std::string& code : test::EveryProductCode()) {
    auto fresh = ProductDefaults(code);
    // Products without feature 9 in any version are passed over. The counter checked at the end
    // makes sure that this filter does not leave the test with no product at all.
    if (!fresh->GetProductSettings().IsSupportedInAnyVersion(9)) continue;
    if (!seen.insert(test::NewConfiguration(*fresh)).second) continue;
    ++products;
    const std::map<std::string, std::string> made = SnapshotMembers(*fresh);
    // An empty snapshot would make the comparisons of all members below pass with nothing
    // compared.
    ASSERT_FALSE(made.empty());
    for (const int kind : {cFileKindCSV, cFileKindBIN}) {
      if (!Saves(*fresh, kind)) continue;
      // The loop variable must stay a reference: the address comparison with changes[3] and the
      // index taken by subtracting changes both need the array's own element, not a copy.
      for (const Change& change : changes) {
        // The address below setup version 4 is the general settings', not eth0's.
        if (&change == &changes[3] && !fresh->GetProductSettings().IsSupported(9)) continue;
        SCOPED_TRACE(fmt::format("{}, {}, changed: {}", code, KindName(kind), change.What));
        const std::string folder =
            Path(fmt::format("p{}-{}-{}", products, kind, &change - changes));
        auto doc = ProductDefaults(code);
        change.Set(*doc);
        const std::string named = TextOfLines(LeftOutValues(*doc, kind, {}));
        const std::map<std::string, std::string> saved = SnapshotMembers(*doc);
        auto read = SavedAndOpened(*doc, kind);
        const std::map<std::string, std::string> back = SnapshotMembers(*read);
        // For the host name, which is not carried, the opened file must give the files of a new
        // configuration. For the other three changes it must give those of the document that was
        // saved.
        const std::map<std::string, std::string>& expected = change.Carried ? saved : made;
        for (const auto& [path, text] : expected) {
          // The configuration's own files (and their checksums) carry the time of each save.
          if (path.starts_with("usr/local/etc/sorvo/") || path == "Qor/setup.csv" ||
              path == "Qor/md5sum.txt") {
            continue;
          }
          const auto found = back.find(path);
          if (found == back.end()) {
            ADD_FAILURE() << path << " is gone";
          } else {
            EXPECT_EQ(found->second, text) << path;
          }
        }
        // The reverse direction: the open may not add a file that is not expected. The members
        // whose content is skipped above are included here, as only their text varies from save to
        // save.
        for (const auto& entry : back) EXPECT_TRUE(expected.contains(entry.first)) << entry.first;
        // Compares two truth values, so it fails both when a lost Linux setting goes unnamed and
        // when a carried change is named as lost.
        EXPECT_EQ(named.find("the Linux settings") != std::string::npos, !change.Carried) << named;
      }
    }
  }
  EXPECT_GT(products, 0);
}

// An import takes devices and formulas and reads no general settings: the device files stay as
// New made them.
TEST(KeptAreas, AnImportLeavesTheDeviceFilesAsTheyAre) {
  auto doc = ProductDefaults("KXP-C1-D");
  auto other = ProductDefaults("KXP-C1-D");
  // Gives the source two devices more than the target has. The equal device counts after the
  // import then show that it really read something; without that, unchanged files would prove
  // little.
  other->InsertDevicesSilent(nullptr, false, -1, 2);
  const std::vector<std::pair<std::string, std::string>> before =
      SnapshotLinuxFiles(*GetLinuxConf(*doc));
  TCSVFormat csv;
  csv.SetSetupData(doc.get());
  ASSERT_TRUE(csv.ImportFromLines(test::CsvLines(*other)));
  EXPECT_EQ(doc->GetDevCount(), other->GetDevCount());
  EXPECT_EQ(SnapshotLinuxFiles(*GetLinuxConf(*doc)), before);
}

// The documentation's table of what each kind keeps is the program's.
TEST(KeptAreas, TheFormatsPageShowsTheTable) {
  // Goes up two folders from the test data: with the data in /r/tests/data the page is
  // /r/docs/formats.md. A trailing slash in the macro would use up one of the two steps.
  const std::filesystem::path readme =
      std::filesystem::path(QOR_TEST_DATA_DIR).parent_path().parent_path() / "docs" / "formats.md";
  const std::string text = ReadRegularFile(readme.string(), std::uint64_t{1} << 20).Text;
  ASSERT_FALSE(text.empty());
  // Whatever is neither Yes nor No becomes "partly: " followed by the area's note. An area has one
  // such note, shared by its three kinds.
  auto mark = [](TKept Kept, std::string_view Partly) {
    return Kept == TKept::Yes  ? std::string("yes")
           : Kept == TKept::No ? std::string("no")
                               : "partly: " + std::string(Partly);
  };
  for (const TKeptArea& area : KeptAreas()) {
    const std::string row =
        fmt::format("| {} | {} | {} | {} |", area.Area, mark(area.Csv, area.Partly),
                    mark(area.Bin, area.Partly), mark(area.TarXz, area.Partly));
    // The line break belongs to the search, so a row with extra text after its last bar does not
    // match. Changing an area's name, marks or note in the program means changing the page to the
    // same characters.
    EXPECT_NE(text.find(row + "\n"), std::string::npos) << row;
  }
}

// The message names each value once, under the kind's own words.
TEST(KeptAreas, TheMessageSaysWhichFileLeavesWhatOut) {
  // Lines are joined with CRLF and each value gets its own "- " line, between a sentence that
  // names the kind and one on what happens to the values.
  EXPECT_EQ(LeftOutMessage(cFileKindBIN, {"the Linux settings (/etc/hostname)", "the PLC project"}),
            "The BIN image does not keep:\r\n- the Linux settings (/etc/hostname)\r\n- the PLC "
            "project\r\nThey stay in the open configuration, but not when it is opened again "
            "from this file.");
  // With nothing left out the message is empty, without the surrounding sentences, so a caller can
  // tell from the text alone that there is nothing to show.
  EXPECT_EQ(LeftOutMessage(cFileKindCSV, {}), "");
  EXPECT_EQ(LeftOutCaption(cFileKindTarXz), "Not kept in the snapshot");
}

}  // namespace
}  // namespace qor
