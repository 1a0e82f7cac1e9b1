/*
 * Tests the tar.xz snapshot of a configuration from both ends: saving it, reading it back into
 * another document, and unpacking archives built to break the rules. Round trips are compared as
 * CSV text, as file bytes or setting by setting, and the real tar and md5sum programs check the
 * result independently of the program's own reader. Malformed archives are made with libarchive or
 * by patching bytes, and their tests look at the refusal, its message and what reached the disk.
 * Some cases change process-wide state, the quit request or the regenerateAll option, and must put
 * it back before other tests run.
 */
#include "formats/tarxz_format.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../model/document_fixtures.h"
#include "../model/iec61850_test_helpers.h"
#include "../quit_request.h"
#include "format_fixtures.h"
#include "formats/archive.h"
#include "formats/bin_format.h"
#include "formats/bin_image.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "formats/xml_format.h"
#include "foundation/file_io.h"
#include "foundation/quit_signals.h"
#include "foundation/settings.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/web_server_sets.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/iec61850_list.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using test::AddDevice;
using test::AddPort;
using test::CsvText;
using test::MakeDoc;

// Builds the document that most round trips start from: an upward and a downward port, a device on
// the second one, commented signals, a PLC project and an NTP file, so that a snapshot has
// something of each to carry. Each call gives a separate document, which a test may change freely.
std::unique_ptr<TKXSetupData> MakeSnapshotConfig() {
  auto doc = MakeDoc("KXH");
  doc->GetGeneralConf().SetSetupVer(4);
  // As a new configuration has them: a BIN image holds no address words.
  ResetLinuxSettingsToDefaults(*doc);
  AddPort(*doc, prIec60870Up, "Upper level");
  AddPort(*doc, prIec60870Down, "Field bus");
  Device* meter = AddDevice(*doc, 1, "Meter");
  meter->SetInUse(true);
  doc->InsertObjectsSilent(0, nullptr, -1, 3);
  // Starts at 1 because index 0 is the device's status object. The signals behind it get the
  // addresses 101, 102 and so on, which the formulas of a later test refer to as @101, @102 and
  // @103.
  for (int i = 1; i < meter->GetObjectCount(); ++i) {
    meter->GetObject(i)->SetAddressUp(100 + i);
    meter->GetObject(i)->SetComment("Breaker " + std::to_string(i));
  }
  doc->PlcProject() = {"<project name=\"p\">", "</project>"};
  GetLinuxConf(*doc)->GetRootFile(TLinuxConf::rfNTPConf)->SetText("server 10.1.2.3\r\n");
  return doc;
}

// Runs a real tool (no shell) in Folder, its output into OutFile when given; its exit code.
int RunTool(const std::vector<std::string>& Args, const std::string& Folder,
            const std::string& OutFile = {}) {
  // The child leaves through _exit in each branch, so it neither runs the test program's exit
  // handlers nor flushes its copied buffers. Code 126 means that the folder or the output could
  // not be set up, 127 that the tool could not be started.
  pid_t pid = fork();
  if (pid == 0) {
    if (!Folder.empty() && chdir(Folder.c_str()) != 0) _exit(126);
    if (!OutFile.empty()) {
      int fd = open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    }
    // execvp wants a null-terminated array of pointers. They point into Args, which stays alive
    // for the call, and the cast only drops a const that the interface does not offer.
    std::vector<char*> argv;
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // A failed fork, a failed wait and a child ended by a signal all come back as -1, so a caller
  // that compares with 0 needs no further check.
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using TarXzTest = test::TFormatFolderTest;

TEST_F(TarXzTest, SnapshotReadBackRestoresConfigurationAndLinuxFiles) {
  auto source = MakeSnapshotConfig();
  TConfLoaderSaver saver;
  Bind(saver, *source);
  // Starting from 0, kind comes back as the snapshot kind, so the save picks the format by the
  // file name and reports its choice here.
  int kind = 0;
  ASSERT_TRUE(saver.SaveToFile(Path("setup.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  EXPECT_EQ(kind, cFileKindTarXz);

  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *target);
  // Set beforehand, so that the check after the load shows that opening a file clears the flag and
  // not merely that it was never set.
  target->SetModified(true);
  ASSERT_TRUE(loader.OpenFile(Path("setup.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  EXPECT_FALSE(target->IsModified());
  EXPECT_EQ(CsvText(*target), CsvText(*source));
  EXPECT_EQ(GetLinuxConf(*target)->GetRootFile(TLinuxConf::rfNTPConf)->GetText(),
            "server 10.1.2.3\r\n");
}

// The snapshot's setup.xml is taken from the text its BIN image was built with; it must be what
// the XML format writes of the configuration, with formulas, for products with and without an
// XML part in their image, and with either XML back end (but for the moment of writing).
TEST_F(TarXzTest, SetupXmlIsTheTextTheXmlFormatWrites) {
  struct Case {
    const char* Product;
    TXMLParserType Backend;
  };
  const Case cases[] = {
      {"KXH", xml_msdom}, {"KXH", xml_oxml}, {"KXP-C1-D", xml_msdom}, {"KXD", xml_msdom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Product);
    auto doc = MakeSnapshotConfig();
    doc->GetProductSettings().SetProductCode(c.Product);
    doc->InsertFormulaObjectsSilent(nullptr, -1, 2);
    doc->GetFormulaObject(0)->SetFormula("@101*2+@102");
    doc->GetFormulaObject(1)->SetFormula("@103>5");
    TConfLoaderSaver saver;
    Bind(saver, *doc);
    saver.SetXMLParser(c.Backend);
    // The BIN image is written by a format with an error event of its own. Sending it to the same
    // list lets a failed save print that reason too.
    saver.BinFormat().SetOnError([this](TBINFormat*, const std::string& Message, int&,
                                        const std::string&) { Errors.push_back(Message); });
    int kind = cFileKindTarXz;
    ASSERT_TRUE(saver.SaveToFile(Path("setup.tar.xz"), kind)) << ::testing::PrintToString(Errors);
    // The pack folder keeps its files after the save, so setup.xml can be read there without
    // unpacking the archive.
    std::ifstream in(saver.TarXzFormat().GetPackFolder() + "usr/local/etc/sorvo/setup.xml",
                     std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reference text is built only after the save. A save adds an entry to the history that
    // the XML carries, so a text built earlier would lack it and differ.
    TDravikXMLFileFormat xml;
    xml.SetSetupData(doc.get());
    xml.BuildDocument();
    std::string text;
    xml.GetUTF8Text(text);
    xml.ClearDocument();
    ASSERT_FALSE(text.empty());
    // Empties the elements that hold the moment of writing: <Date>x</Date> becomes <Date/>, with
    // $1 standing for the tag's name. Splitting into lines makes a mismatch show the lines
    // concerned instead of the whole text.
    const auto withoutMoment = [](const std::string& Xml) {
      static const std::regex moment("<(Date|Time)>[^<]*</(Date|Time)>");
      return SplitLines(std::regex_replace(Xml, moment, "<$1/>"));
    };
    EXPECT_EQ(withoutMoment(saved), withoutMoment(text));
  }
}

TEST_F(TarXzTest, ASnapshotCutToTheLimitsTellsWhatWasLeftOut) {
  auto source = MakeDoc("KXH");
  // The source must be able to hold more formula objects than a read accepts, or there would be
  // nothing to cut.
  source->SetLimits(false);
  // More devices than a BIN image holds cannot be written; more formulas can.
  source->InsertFormulaObjectsSilent(nullptr, -1, 300 - source->GetFrmObjCount());
  TConfLoaderSaver saver;
  Bind(saver, *source);
  saver.BinFormat().ZeroFormulaOnError = true;  // as the editor saves
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("big.tar.xz"), kind)) << ::testing::PrintToString(Errors);

  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *target);
  ASSERT_TRUE(loader.OpenFile(Path("big.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  // The source was filled up to 300 formula objects whatever it began with. The read keeps 256 and
  // reports the other 300 - 256 = 44 as left out.
  EXPECT_EQ(target->GetFrmObjCount(), 256);
  EXPECT_EQ(loader.LastFormat->GetLeftOut().Formulas, 44);
  // The next read starts afresh.
  source->ClearFormulaObjects();
  ASSERT_TRUE(saver.SaveToFile(Path("small.tar.xz"), kind));
  ASSERT_TRUE(loader.OpenFile(Path("small.tar.xz"), "KXH"));
  EXPECT_FALSE(loader.LastFormat->GetLeftOut().Any());
}

TEST_F(TarXzTest, RealToolsReadTheArchiveAndVerifyTheMD5List) {
  auto doc = MakeSnapshotConfig();
  TConfLoaderSaver saver;
  Bind(saver, *doc);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("snap.tar.xz"), kind));
  // The archive is unpacked by tar and its sums are checked by md5sum, so an error that the
  // program's writer and reader had in common would still show.
  fs::create_directories(Dir / "x");
  ASSERT_EQ(RunTool({"tar", "-xJf", Path("snap.tar.xz"), "-C", Path("x")}, ""), 0);
  // The list names files as "..<device path>", so it is checked from the Qor folder.
  ASSERT_EQ(RunTool({"md5sum", "--quiet", "-c", "md5sum.txt"}, Path("x/Qor")), 0);

  std::ifstream list(Path("x/Qor/md5sum.txt"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(list, line)) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines) {
    // A line holds 32 hex digits, two spaces and a name that starts with "../". The length is
    // asserted first, since substr throws when its start lies behind the end of the text.
    ASSERT_GE(l.size(), 36u);
    EXPECT_EQ(l.substr(0, 32), LowerCase(l.substr(0, 32))) << l;
    EXPECT_EQ(l.substr(32, 5), "  ../") << l;
    // The list cannot name itself, because entering its own sum would change the file that the sum
    // was made of.
    EXPECT_EQ(l.find("md5sum.txt"), std::string::npos);
  }
  // Finds a device path behind its ".." prefix, so /etc/ntp.conf matches a line ending in
  // ../etc/ntp.conf. The two dots also keep a longer path with the same ending from matching.
  auto listed = [&lines](const std::string& Path) {
    for (const std::string& l : lines) {
      if (l.ends_with(".." + Path)) return true;
    }
    return false;
  };
  EXPECT_TRUE(listed("/usr/local/etc/sorvo/kxSetup.bin"));
  EXPECT_TRUE(listed("/Qor/setup.csv"));
  EXPECT_TRUE(listed("/etc/ntp.conf"));
  EXPECT_TRUE(listed("/Qor/files/plc.xml"));

  // Owner 0 and fixed modes, whatever the local files had.
  ASSERT_EQ(RunTool({"tar", "--numeric-owner", "-tvJf", Path("snap.tar.xz")}, "", Path("ls")), 0);
  std::ifstream ls(Path("ls"));
  int entries = 0;
  while (std::getline(ls, line)) {
    ++entries;
    EXPECT_NE(line.find(" 0/0 "), std::string::npos) << line;
    // The first character of a verbose tar line is the entry's type, and '-' stands for a plain
    // file. Folders thus pass by the mode checks, though their owner has been checked above.
    if (line.find("etc/init.d/") != std::string::npos && line[0] == '-') {
      EXPECT_EQ(line.substr(0, 10), "-rwxr-xr-x") << line;
    } else if (line[0] == '-') {
      // Secrets are private (the next test names them).
      EXPECT_TRUE(line.starts_with("-rw-r--r--") || line.starts_with("-rw-------")) << line;
    }
  }
  // Without this, an empty listing would pass, as the loop would have had nothing to compare.
  EXPECT_GT(entries, 5);
}

// Gives each secret setting a text of its own, saves, and reads the modes from tar's listing.
// Members are judged twice: by content, so that a secret in an unexpected file is noticed, and by
// a table of paths, so that the known files keep their modes.
TEST_F(TarXzTest, KeysPasswordsAndPINsArePrivateAndTheDevicesScriptsExecutable) {
  auto doc = MakeSnapshotConfig();
  TLinuxConf& linux = *GetLinuxConf(*doc);
  linux.Network().Ethernet.GetItem(0)->SetAddress("192.168.1.1/24");
  // Each secret is text found nowhere else, so a member holding it is known by its content.
  const std::string psk = "psk-S3cret", password = "lac-Pw9", key = "VPN-KEY-9", tls = "TLS-KEY-9",
                    pin = "93175286", tunnelSecret = "l2tp-Sec9";
  const std::vector<std::string> secrets = {psk, password, key, tls, pin, tunnelSecret};
  TLinuxConf_IPsec_Item* tunnel = linux.IPsec().Tunnels.AddItem();
  tunnel->Enabled = true;
  tunnel->RemotePeer = "198.51.100.7";
  tunnel->PreSharedKey = psk;
  tunnel->SecurityAssociations = {"eth0=10.0.0.0/8"};
  tunnel->SecurityPolicies = tunnel->SecurityAssociations;
  TLinuxConf_L2TP_LAC* lac = linux.L2TP().AddLAC();
  lac->HostName = "gw1";
  lac->Password = password;
  lac->LNSAddress = "203.0.113.5";
  TLinuxConf_VPN* vpn = linux.AddVPN(0);
  vpn->Data().SetInUse(true);
  vpn->Data().RemoteLine = "remote vpn.example 1194";
  vpn->Data().CACertificate = "ca";
  vpn->Data().ClientCertificate = "cert";
  vpn->Data().ClientKey = key;
  vpn->Data().TLSAuthKey = tls;
  for (auto& sim : linux.SIMSettings) {
    sim.APN = "internet";
    sim.PIN = pin;
  }
  // Generation turns the settings above into the files that the snapshot carries, so it has to
  // follow them.
  linux.GenerateAll();
  // The tunnel secrets are no generated file: the engineer writes them in the Linux tab.
  linux.L2TP().GetL2TPSecrets()->SetText("* * " + tunnelSecret + "\n");
  TConfLoaderSaver saver;
  Bind(saver, *doc);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("modes.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  ASSERT_EQ(RunTool({"tar", "-tvJf", Path("modes.tar.xz")}, "", Path("ls")), 0);
  fs::create_directories(Dir / "x");
  ASSERT_EQ(RunTool({"tar", "-xJf", Path("modes.tar.xz"), "-C", Path("x")}, ""), 0);
  std::map<std::string, std::string> modes;
  std::ifstream ls(Path("ls"));
  std::string line;
  while (std::getline(ls, line)) {
    if (line.empty() || line[0] != '-') continue;
    // The path is what follows the last space and the mode is the first ten characters. This
    // relies on member names without spaces.
    modes[line.substr(line.rfind(' ') + 1)] = line.substr(0, 10);
  }
  // Every member that holds a secret is private, whatever its name.
  std::set<std::string> held;
  for (const auto& [path, mode] : modes) {
    std::ifstream in(Path("x/" + path), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& secret : secrets) {
      if (text.find(secret) == std::string::npos) continue;
      held.insert(secret);
      EXPECT_EQ(mode, "-rw-------") << path << " holds " << secret;
    }
  }
  // Each of the six secrets must have turned up somewhere. Otherwise a secret missing from the
  // archive would go unnoticed, since the mode check runs only where one is found.
  EXPECT_EQ(held, std::set<std::string>(secrets.begin(), secrets.end()));
  // clang-format off
  const std::pair<const char*, const char*> expected[] = {
      {"etc/racoon/psk.txt",            "-rw-------"},
      {"etc/ppp/chap-secrets",          "-rw-------"},
      {"etc/l2tp/l2tp-secrets",         "-rw-------"},
      {"etc/ppp/peers/sim1_chat",       "-rw-------"},
      {"etc/ppp/peers/sim2_chat",       "-rw-------"},
      {"etc/ppp/peers/sim1.conf",       "-rw-------"},
      {"etc/openvpn/tun0/client.key",   "-rw-------"},
      {"etc/openvpn/tun0/t.key",        "-rw-------"},
      {"etc/racoon/ipsec-ip-up",        "-rwxr-xr-x"},
      {"etc/racoon/ipsec-ip-down",      "-rwxr-xr-x"},
      {"etc/ppp/l2tp-ip-up",            "-rwxr-xr-x"},
      {"etc/ppp/l2tp-ip-down",          "-rwxr-xr-x"},
      {"etc/init.d/S40network",         "-rwxr-xr-x"},
      {"etc/openvpn/tun0/ca.crt",       "-rw-r--r--"},
      {"etc/racoon/racoon.conf",        "-rw-r--r--"},
      {"etc/ntp.conf",                  "-rw-r--r--"},
  };
  // clang-format on
  for (const auto& [path, mode] : expected) {
    // Presence is asserted before the lookup, because operator[] would add an empty mode for a
    // missing path and so spoil the loop over all members that follows.
    ASSERT_TRUE(modes.count(path)) << path;
    EXPECT_EQ(modes[path], mode) << path;
  }
  // Every other member: the device's start scripts run, the rest is read.
  for (const auto& member : modes) {
    const std::string& path = member.first;
    if (member.second == "-rw-------" ||
        std::any_of(std::begin(expected), std::end(expected),
                    [&path](const auto& E) { return path == E.first; }))
      continue;
    EXPECT_EQ(member.second, path.starts_with("etc/init.d/") ? "-rwxr-xr-x" : "-rw-r--r--") << path;
  }
}

// The archive here is well formed and unpacks, but its one file is no configuration. The load must
// therefore fail on content, report it as an error and leave the document alone.
TEST_F(TarXzTest, SnapshotWithoutConfigurationIsAFailedLoadWithAMessage) {
  fs::create_directories(Dir / "tree/etc");
  std::ofstream(Dir / "tree/etc/ntp.conf") << "server 1.2.3.4\n";
  std::string error;
  ASSERT_TRUE(PackFolderToTarXz(Path("tree") + "/", Path("empty.tar.xz"), error)) << error;
  auto doc = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *doc);
  // Cleared first, so that a modified flag after the load could come only from the load itself.
  doc->ClearModified();
  int kind = 0;
  EXPECT_FALSE(loader.LoadFromFileAs(Path("empty.tar.xz"), kind));
  EXPECT_EQ(kind, cFileKindTarXz);
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors.back().find("no readable configuration"), std::string::npos);
  // Without a configuration to read, the snapshot changed nothing.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(loader.LastLoadChangedData());
}

// Passes one configuration through CSV, a snapshot and a BIN image. Each file is read into a new
// document, so nothing but the file can carry a value on, and comparing the fourth document with
// the first covers the whole chain.
TEST_F(TarXzTest, ConversionsThroughSnapshotAndImageKeepTheConfiguration) {
  auto source = MakeSnapshotConfig();
  TConfLoaderSaver a;
  Bind(a, *source);
  int kind = 0;
  ASSERT_TRUE(a.SaveToFile(Path("a.csv"), kind));
  auto second = MakeDoc("KXH");
  TConfLoaderSaver b;
  Bind(b, *second);
  ASSERT_TRUE(b.OpenFile(Path("a.csv"), "KXH"));
  // The save before left its own kind here. Back at 0, the format is again chosen by the new
  // file's name.
  kind = 0;
  ASSERT_TRUE(b.SaveToFile(Path("b.tar.xz"), kind));
  auto third = MakeDoc("KXH");
  TConfLoaderSaver c;
  Bind(c, *third);
  ASSERT_TRUE(c.OpenFile(Path("b.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  kind = 0;
  ASSERT_TRUE(c.SaveToFile(Path("c.bin"), kind));
  auto fourth = MakeDoc("KXH");
  TConfLoaderSaver d;
  Bind(d, *fourth);
  ASSERT_TRUE(d.OpenFile(Path("c.bin"), "KXH"));
  EXPECT_EQ(CsvText(*fourth), CsvText(*source));
}

// A file that cannot be opened yields an empty string, so a comparison with an empty file needs a
// separate check that the file exists.
std::string FileBytes(const fs::path& Name) {
  std::ifstream in(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TarXzTest, ComtradeSourcesOfTheClientPortsSurviveASnapshot) {
  auto source = MakeSnapshotConfig();
  Port* client = AddPort(*source, prIec61850Down, "IED");
  client->SetCommunicationMode(3);
  // The record is a copy, so the changed address takes effect only once the record is set on the
  // port again.
  TPortTcpIpConf record = client->GetTcpIp();
  TcpIpConfSetIP(record, "10.0.0.5");
  client->SetTcpIp(record);
  client->ComtradeCollect = 1;
  client->ComtradeFolder = "/data/comtrade/ied1";
  // The list file is written from the list only when the files are generated.
  TQor_CLIparams* cli = AppSettings().CLIparams.get();
  ASSERT_NE(cli, nullptr);
  const bool regenerate = cli->regenerateAll;
  cli->regenerateAll = true;
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = cFileKindTarXz;
  const bool saved = saver.SaveToFile(Path("c.tar.xz"), kind);
  // The option is shared by the whole process. It is put back before the assertion, since a failed
  // ASSERT leaves the test at once and would carry the setting into the tests after it.
  cli->regenerateAll = regenerate;
  ASSERT_TRUE(saved) << ::testing::PrintToString(Errors);

  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *target);
  ASSERT_TRUE(loader.OpenFile(Path("c.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  ASSERT_EQ(GetLinuxConf(*target)->Comtrade().GetList().Count(), 1);
  // The client port was added last, so its index is the port count less one, and the snapshot has
  // to keep it there.
  const Port* back = target->Ports().GetItem(source->GetPrtCount() - 1);
  ASSERT_EQ(back->GetProtocol(), prIec61850Down);
  EXPECT_EQ(back->ComtradeCollect, 1);
  EXPECT_EQ(back->ComtradeFolder, "/data/comtrade/ied1");
}

// The descriptions come back in the order the configuration held them, though the devices'
// reads take theirs first, and keep it through the next round.
TEST_F(TarXzTest, TheDescriptionsComeBackInTheOrderTheConfigurationHeld) {
  auto source = MakeSnapshotConfig();
  const Port* client = AddPort(*source, prIec61850Down, "IED");
  T61850DataList& list = *source->Get61850List();
  const std::vector<std::string> added = {"valid2007B4.scd", "compas.scd", "reportcontrol.scd",
                                          "complexModel.scd"};
  for (size_t i = 0; i < added.size(); ++i) {
    auto description = test61850::MakeSample();
    description->FileName = "/scl/" + added[i];
    // The descriptions are copies of one sample, so each gets a sum of its own: 31 zeros and a 1
    // for the first, a 2 at the end for the second.
    description->MD5 = fmt::format("{:032X}", i + 1);
    list.Add(std::move(description));
  }
  // The devices use the third and the first description, in that order. A reader that listed
  // descriptions as the devices ask for them would put reportcontrol.scd first, which the
  // comparison of names would show.
  for (const char* used : {"reportcontrol.scd", "valid2007B4.scd"}) {
    T61850Data* data = list.FindByFileName(used);
    AddDevice(*source, client->Index, used)
        ->Get61850Filter()
        .SetSource(data, data->FindIED("IED1"));
  }
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("order.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  const auto names = [](TKXSetupData& Doc) {
    std::vector<std::string> files;
    for (int i = 0; i < Doc.Get61850List()->Count(); ++i)
      files.push_back(Doc.Get61850List()->GetData(i)->GetFileName());
    return files;
  };
  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *target);
  ASSERT_TRUE(loader.OpenFile(Path("order.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  EXPECT_EQ(names(*target), added);

  // Written again with a description of its own added, the snapshot keeps the order.
  auto extra = test61850::MakeSample();
  extra->FileName = "/scl/added.scd";
  target->Get61850List()->Add(std::move(extra));
  ASSERT_TRUE(loader.SaveToFile(Path("again.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  auto third = MakeDoc("KXH");
  TConfLoaderSaver reader;
  Bind(reader, *third);
  ASSERT_TRUE(reader.OpenFile(Path("again.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  std::vector<std::string> expected = added;
  expected.push_back("added.scd");
  EXPECT_EQ(names(*third), expected);
}

// A snapshot that is refused, or only probed, leaves what the configuration took from the one
// opened before: its SCL file is still there for the next save to carry.
TEST_F(TarXzTest, ARefusedSnapshotLeavesTheFilesOfTheOneOpenedBefore) {
  auto source = MakeSnapshotConfig();
  // A real file with bytes of its own, so that it can be recognized in the archive written after
  // the second snapshot was refused.
  std::ofstream(Path("Station.icd"), std::ios::binary) << "<SCL/>";
  auto description = test61850::MakeSample();
  description->FileName = Path("Station.icd");
  source->Get61850List()->Add(std::move(description));
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("a.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  std::ofstream(Path("garbage.tar.xz"), std::ios::binary) << "no archive";
  fs::create_directories(Dir / "junk" / "Qor");
  std::ofstream(Dir / "junk" / "Qor" / "readme.txt") << "nothing";
  std::string error;
  ASSERT_TRUE(PackFolderToTarXz(Path("junk") + "/", Path("junk.tar.xz"), error)) << error;

  // Covers bytes that are no archive, an archive without a configuration, and a mere probe for the
  // order code. Each round opens the good snapshot with a new loader, disturbs it, saves again and
  // unpacks the result to look for the SCL file.
  for (const char* other : {"garbage.tar.xz", "junk.tar.xz", "probe"}) {
    SCOPED_TRACE(other);
    auto target = MakeDoc("KXH");
    TConfLoaderSaver loader;
    Bind(loader, *target);
    ASSERT_TRUE(loader.OpenFile(Path("a.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
    if (std::string_view(other) == "probe") {
      std::string code;
      int probed = cFileKindTarXz;
      // The code it yields does not matter here. What counts is that the probe, run on the same
      // loader, leaves the opened snapshot's files in place.
      loader.ReadOrderCode(Path("junk.tar.xz"), code, probed);
    } else {
      EXPECT_FALSE(loader.OpenFile(Path(other), "KXH"));
      EXPECT_FALSE(loader.LastLoadChangedData());
    }
    const std::string again = Path(std::string("again-") + other + ".tar.xz");
    ASSERT_TRUE(loader.SaveToFile(again, kind)) << ::testing::PrintToString(Errors);
    const std::string out = Path(std::string("out-") + other) + "/";
    fs::create_directories(out);
    TReadError unpackError;
    ASSERT_TRUE(UnpackTarXz(again, out, TArchiveLimits{}, unpackError)) << unpackError.Message;
    EXPECT_EQ(FileBytes(out + "Qor/files/61850/Station.icd"), "<SCL/>");
  }
}

TEST_F(TarXzTest, ANatRouteThatNoGenerationCouldReadIsDroppedWithAWarning) {
  auto source = MakeSnapshotConfig();
  TLinuxConfFile* script = GetLinuxConf(*source)->Network().Scripts().GetItem(0);
  // Goes in before the script's last line. It has the form of a NAT route, but the network named
  // in its remark has "2ewall.NAT=1" where the prefix length belongs, so it cannot be read as one.
  script->Lines().insert(
      script->Lines().end() - 1,
      "ip route add 10.99.5.0/24 via 10.20.0.1 dev br0 # 1:1 NAT NETMAP 10.20.5.0/2ewall.NAT=1");
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("nat.tar.xz"), kind)) << ::testing::PrintToString(Errors);

  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  std::vector<std::string> warnings;
  loader.SetData(target.get());
  // Connected by hand instead of through Bind, so that warnings are kept apart from errors: the
  // load has to succeed and give exactly one warning.
  loader.SetOnMessage(
      [&](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
        if (Code == cFormatMsgWarning) warnings.push_back(Text);
        if (Code == cFormatMsgError) Errors.push_back(Text);
      });
  ASSERT_TRUE(loader.OpenFile(Path("nat.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "1:1 NAT route dropped: \"10.20.5.0/2ewall.NAT=1\" is no network"});
  EXPECT_TRUE(GetLinuxConf(*target)->Network().NAT11.empty());

  // Every Linux file generated anew, as the command line can ask.
  TQor_CLIparams* cli = AppSettings().CLIparams.get();
  ASSERT_NE(cli, nullptr);
  const bool regenerate = cli->regenerateAll;
  cli->regenerateAll = true;
  kind = cFileKindTarXz;
  // Generating all files from the settings must work without the dropped route. The result is kept
  // in a variable so that the option is restored before anything is checked.
  const bool saved = loader.SaveToFile(Path("again.tar.xz"), kind);
  cli->regenerateAll = regenerate;
  EXPECT_TRUE(saved) << ::testing::PrintToString(Errors);
  EXPECT_TRUE(Errors.empty()) << ::testing::PrintToString(Errors);
}

// Several MiB are packed in blocks side by side (more than one wherever there is more than one
// processor); the xz program and the unpack read them back byte for byte.
TEST_F(TarXzTest, ALargeFolderPacksInBlocksThatEveryDecoderReads) {
  fs::create_directories(Dir / "tree/sub");
  // The fixed seed gives the same text on each run, and the varying numbers keep it from shrinking
  // to almost nothing when packed.
  std::mt19937 random(5);
  std::string big;
  while (big.size() < (size_t{3} << 20)) big += "line " + std::to_string(random()) + "\r\n";
  std::ofstream(Dir / "tree/sub/big.txt", std::ios::binary) << big;
  std::ofstream(Dir / "tree/small.txt", std::ios::binary) << "small";
  std::string error;
  ASSERT_TRUE(PackFolderToTarXz(Path("tree") + "/", Path("big.tar.xz"), error)) << error;
  fs::create_directories(Dir / "x");
  // Unpacked first by the tar program and then by the program's own reader, because the archive's
  // division into blocks has to suit both.
  ASSERT_EQ(RunTool({"tar", "-xJf", Path("big.tar.xz"), "-C", Path("x")}, ""), 0);
  EXPECT_EQ(FileBytes(Dir / "x/sub/big.txt"), big);
  fs::create_directories(Dir / "y");
  TReadError unpackError;
  ASSERT_TRUE(UnpackTarXz(Path("big.tar.xz"), Path("y") + "/", TArchiveLimits{}, unpackError))
      << unpackError.Message;
  EXPECT_EQ(FileBytes(Dir / "y/sub/big.txt"), big);
  EXPECT_EQ(FileBytes(Dir / "y/small.txt"), "small");
}

TEST_F(TarXzTest, CustomWebPagesSurviveASnapshotByteForByte) {
  // Binary bytes, CR LF, an empty page and no final line break.
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"logo.bin", std::string("\x89PNG\r\n\x1a\n\0\0\xff\n\nend", 16)},
      {"index.html", "<html>\r\n</html>\r\n"},
      {"empty.txt", ""},
  };
  fs::create_directories(Dir / "pages");
  for (const auto& [name, bytes] : pages) {
    // The strings are written with their full length in binary mode. For logo.bin the length 16 is
    // stated where it is built, as it holds two zero bytes and would otherwise end after the
    // eighth byte.
    std::ofstream(Dir / "pages" / name, std::ios::binary) << bytes;
  }
  auto source = MakeSnapshotConfig();
  Port* web = AddPort(*source, prWebServer, "Web");
  web->SetCommunicationMode(3);
  TPortTcpIpConf record = web->GetTcpIp();
  TcpIpConfSetPort(record, 8080);
  web->SetTcpIp(record);
  web->CustomContent = 1;
  // The TCP port number ties the parts together: 8080 stands in the port's record and in this file
  // set, and the pages end up in var/www-8080.
  TLinuxConf_WebServerFiles* set = GetLinuxConf(*source)->AddWebServerFiles(8080);
  set->Data().Port = 8080;
  set->Data().SourceFolder = Path("pages");
  set->ApplyData();

  auto unpacked = [this](const std::string& Archive, const std::string& Into) {
    fs::create_directories(Dir / Into);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a lambda that returns a path.
    EXPECT_EQ(RunTool({"tar", "-xJf", Path(Archive), "-C", Path(Into)}, ""), 0);
    return Dir / Into / "var/www-8080";
  };
  auto expectPages = [&pages](const fs::path& Folder) {
    for (const auto& [name, bytes] : pages) {
      SCOPED_TRACE(name);
      // Checked before the bytes, since a missing file would read as empty and so look like the
      // empty page.
      ASSERT_TRUE(fs::exists(Folder / name));
      EXPECT_EQ(FileBytes(Folder / name), bytes);
    }
  };
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("a.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  expectPages(unpacked("a.tar.xz", "a"));
  ASSERT_EQ(RunTool({"md5sum", "--quiet", "-c", "md5sum.txt"}, Path("a/Qor")), 0);

  // Read back, the pages come from the unpacked snapshot and go into the next one.
  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *target);
  ASSERT_TRUE(loader.OpenFile(Path("a.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  TLinuxConf* linux = GetLinuxConf(*target);
  ASSERT_EQ(linux->GetWebServerFilesCount(), 1);
  EXPECT_EQ(linux->GetWebServerFiles(0)->GetPort(), 8080);
  kind = cFileKindTarXz;
  ASSERT_TRUE(loader.SaveToFile(Path("b.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  expectPages(unpacked("b.tar.xz", "b"));
}

TEST_F(TarXzTest, L2TPAndIPsecSettingsSurviveSnapshotsAndTheirReadBack) {
  auto source = MakeSnapshotConfig();
  TLinuxConf& linux = *GetLinuxConf(*source);
  linux.Network().Ethernet.GetItem(0)->SetAddress("192.168.1.1/24");
  TLinuxConf_L2TP& l2tp = linux.L2TP();
  // Unit 2: its options file is ppp2_options, and only that file tells the unit.
  TLinuxConf_L2TP_LAC* lac = l2tp.AddLAC();
  lac->SetUnit(2);
  lac->HostName = "gw1";
  lac->Password = "pw";
  lac->LNSAddress = "203.0.113.5";
  lac->Routes = "10.1.0.0/16";
  lac->IPsecKey = "lacKey";
  l2tp.SetUseIPsec(true);
  TLinuxConf_L2TP_LNS& lns = l2tp.LNS();
  lns.Enabled = true;
  lns.LocalIP = "192.168.100.1";
  lns.IPRange = "192.168.100.10-192.168.100.20";
  lns.UserLines = {"anna * \"secret\" 192.168.100.11"};
  TLinuxConf_IPsec_Item* tunnel = linux.IPsec().Tunnels.AddItem();
  tunnel->Enabled = true;
  tunnel->RemotePeer = "198.51.100.7";
  tunnel->PreSharedKey = "s3cret";
  tunnel->SecurityAssociations = {"192.168.1.0/24=10.0.0.0/8"};
  tunnel->SecurityPolicies = {"192.168.1.0/24=10.0.0.0/8"};
  linux.GenerateAll();
  // Edited by hand after generation: the server's options file is carried as it is.
  lns.GetOptionsFile()->Lines().push_back("# edited");
  const std::string lnsOptions = lns.GetOptionsFile()->GetText();

  // Used for the first read and for the second one, after a save made from what was read. An
  // ASSERT in here ends only the lambda, so the test goes on behind the call.
  auto expectSettings = [&lnsOptions](TKXSetupData& Doc) {
    TLinuxConf& back = *GetLinuxConf(Doc);
    const TLinuxConf_L2TP& readL2tp = back.L2TP();
    EXPECT_TRUE(readL2tp.UsesIPsec());
    ASSERT_EQ(readL2tp.LACs().Count(), 1);
    const TLinuxConf_L2TP_LAC& readLac = *readL2tp.LACs().GetLAC(0);
    EXPECT_EQ(readLac.GetUnit(), 2);
    EXPECT_EQ(readLac.HostName, "gw1");
    EXPECT_EQ(readLac.Password, "pw");
    EXPECT_EQ(readLac.LNSAddress, "203.0.113.5");
    EXPECT_EQ(readLac.Routes, "10.1.0.0/16");
    EXPECT_EQ(readLac.IPsecKey, "lacKey");
    EXPECT_TRUE(readL2tp.LNS().Enabled);
    EXPECT_EQ(readL2tp.LNS().LocalIP, "192.168.100.1");
    EXPECT_EQ(readL2tp.LNS().UserLines, TLines{"anna * \"secret\" 192.168.100.11"});
    EXPECT_EQ(readL2tp.LNS().GetOptionsFile()->GetText(), lnsOptions);
    ASSERT_EQ(back.IPsec().Tunnels.Count(), 1);
    const TLinuxConf_IPsec_Item& readTunnel = *back.IPsec().Tunnels.GetItem(0);
    EXPECT_TRUE(readTunnel.Enabled);
    EXPECT_EQ(readTunnel.RemotePeer, "198.51.100.7");
    EXPECT_EQ(readTunnel.PreSharedKey, "s3cret");
    EXPECT_EQ(readTunnel.SecurityAssociations, TLines{"eth0=10.0.0.0/8"});
  };
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = cFileKindTarXz;
  ASSERT_TRUE(saver.SaveToFile(Path("a.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *target);
  ASSERT_TRUE(loader.OpenFile(Path("a.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  {
    SCOPED_TRACE("read back");
    expectSettings(*target);
  }
  // Saved again without generation: what was read is what goes out.
  kind = cFileKindTarXz;
  ASSERT_TRUE(loader.SaveToFile(Path("b.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  auto third = MakeDoc("KXH");
  TConfLoaderSaver again;
  Bind(again, *third);
  ASSERT_TRUE(again.OpenFile(Path("b.tar.xz"), "KXH")) << ::testing::PrintToString(Errors);
  SCOPED_TRACE("saved from a read");
  expectSettings(*third);
}

// ---------------------------------------------------------------------------------------------
// Hostile archives

struct THostileEntry {
  // Written to the archive as it stands, so absolute paths and paths with ".." reach the reader.
  // The pointer is not owned: the text has to outlive the entry.
  const char* Name;
  mode_t Type;
  const char* Link;      // symlink target or hard link
  int64_t DeclaredSize;  // -1: the content's size
};

// Builds an archive in memory with libarchive, because no folder on disk could supply such paths,
// links and devices. A plain file holds the single byte "x" and other entries hold nothing. With
// Xz false the same tar data is compressed with gzip.
std::string MakeArchive(const std::vector<THostileEntry>& Entries, bool Xz = true) {
  std::string data;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (Xz) {
    archive_write_add_filter_xz(a);
  } else {
    archive_write_add_filter_gzip(a);
  }
  // libarchive hands the compressed bytes to the callback, with the address of data as its client
  // pointer. Returning the full length tells it that everything was taken.
  archive_write_open2(
      a, &data, nullptr,
      [](archive*, void* Client, const void* Buffer, size_t Length) -> la_ssize_t {
        static_cast<std::string*>(Client)->append(static_cast<const char*>(Buffer), Length);
        return static_cast<la_ssize_t>(Length);
      },
      nullptr, nullptr);
  for (const THostileEntry& e : Entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.Name);
    archive_entry_set_filetype(entry, e.Type);
    archive_entry_set_perm(entry, 0644);
    if (e.Type == AE_IFLNK) archive_entry_set_symlink(entry, e.Link);
    // A hard link has no file type of its own in libarchive, so a regular entry with a link target
    // becomes one.
    if (e.Type == AE_IFREG && e.Link != nullptr) archive_entry_set_hardlink(entry, e.Link);
    const std::string content = "x";
    int64_t size = e.Type == AE_IFREG && e.Link == nullptr ? 1 : 0;
    archive_entry_set_size(entry, e.DeclaredSize >= 0 ? e.DeclaredSize : size);
    archive_write_header(a, entry);
    if (size > 0) archive_write_data(a, content.data(), content.size());
    archive_entry_free(entry);
  }
  // Closing pushes the last compressed bytes through the callback, so data is complete only after
  // this call.
  archive_write_close(a);
  archive_write_free(a);
  return data;
}

// A path of Depth levels, each name Width characters long.
std::string DeepPath(int Depth, size_t Width) {
  // DeepPath(3, 1) gives "d/d/d". The length is Depth * Width plus Depth - 1 slashes.
  std::string path;
  for (int i = 0; i < Depth; ++i) path += (i > 0 ? "/" : "") + std::string(Width, 'd');
  return path;
}

TEST_F(TarXzTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
  struct Case {
    const char* What;
    std::vector<THostileEntry> Entries;
    bool Xz;
    const char* Message;
  };
  // One path at the bound of 32 levels and one a level beyond it. The entries below store only
  // pointers to these strings, so the strings must live as long as the cases do.
  const std::string deepest = DeepPath(32, 1);
  const std::string tooDeep = DeepPath(33, 1);
  // Five names of 210 characters and four slashes make 1054, which is over the 1024 allowed. With
  // only five levels, the depth rule is not what refuses it.
  const std::string tooLong = DeepPath(5, 210);
  // clang-format off
  const std::vector<Case> cases = {
    {"too deep", {{deepest.c_str(), AE_IFDIR, nullptr, -1}, {tooDeep.c_str(), AE_IFREG, nullptr, -1}},
     true, "more than 32 levels deep"},
    {"too deep a folder", {{tooDeep.c_str(), AE_IFDIR, nullptr, -1}}, true, "levels deep"},
    {"path too long", {{tooLong.c_str(), AE_IFREG, nullptr, -1}}, true,
     "a path longer than 1024 characters"},
    {"absolute path", {{"/tmp/qor-owned", AE_IFREG, nullptr, -1}}, true, "outside"},
    {"climbs out", {{"a/../../owned", AE_IFREG, nullptr, -1}}, true, "outside"},
    {"symlink", {{"link", AE_IFLNK, "/etc", -1}}, true, "no plain file"},
    {"hard link", {{"a", AE_IFREG, nullptr, -1}, {"b", AE_IFREG, "/etc/passwd", 0}}, true,
     "no plain file"},
    {"device", {{"dev", AE_IFCHR, nullptr, -1}}, true, "no plain file"},
    {"fifo", {{"fifo", AE_IFIFO, nullptr, -1}}, true, "no plain file"},
    {"gzip", {{"a", AE_IFREG, nullptr, -1}}, false, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts with an empty folder, so that nothing left by an earlier case can be taken
    // for the result of this one.
    fs::remove_all(Dir);
    fs::create_directories(Dir / "out");
    { std::ofstream(Path("h.tar.xz"), std::ios::binary) << MakeArchive(c.Entries, c.Xz); }
    TReadError error;
    EXPECT_FALSE(UnpackTarXz(Path("h.tar.xz"), Path("out") + "/", TArchiveLimits{}, error));
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
    // The message names the entry, shortened where it is long.
    EXPECT_LT(error.Message.size(), 400u) << error.Message;
    // From the folder "out", the path a/../../owned would end up here, one level above the unpack
    // folder. The absolute path of another case is checked on the next line.
    EXPECT_FALSE(fs::exists(Dir / "owned"));
    EXPECT_FALSE(fs::exists("/tmp/qor-owned"));
    // The folder need not be empty, as a plain file ahead of the refused entry may already have
    // been unpacked, like "a" in the hard link case. What must not appear is a link, a device or a
    // pipe.
    for (const auto& entry : fs::recursive_directory_iterator(Dir / "out")) {
      EXPECT_TRUE(entry.is_regular_file() || entry.is_directory()) << entry.path();
    }
  }
}

// An xz archive whose block asks for a 4 GiB dictionary: a few bytes that would make the decoder
// reserve that much.
TEST_F(TarXzTest, AnArchiveAskingForAHugeDictionaryIsRefused) {
  std::string data = MakeArchive({{"a", AE_IFREG, nullptr, -1}}, true);
  // Stream header (12 bytes), then the block header: its size, flags, the optional sizes, the
  // filter id and property size, and the LZMA2 dictionary byte.
  ASSERT_GT(data.size(), 32u);
  const size_t header = 12;
  // The first byte of the block header holds its size in units of four bytes, less one: a value of
  // 2 means (2 + 1) * 4 = 12 bytes, the checksum included.
  const size_t headerSize = (static_cast<uint8_t>(data[header]) + 1u) * 4u;
  const auto flags = static_cast<uint8_t>(data[header + 1]);
  size_t at = header + 2;
  // The optional sizes are numbers of variable length, in which a set top bit says that another
  // byte follows. The loop stops behind the first byte below 0x80, and its body is empty because
  // the condition already moves on.
  auto skipNumber = [&] {
    while (static_cast<uint8_t>(data[at++]) & 0x80) {
    }
  };
  // Bit 0x40 announces the compressed size and bit 0x80 the uncompressed one. They are stored in
  // this order, ahead of the filter.
  if (flags & 0x40) skipNumber();
  if (flags & 0x80) skipNumber();
  ASSERT_EQ(static_cast<uint8_t>(data[at]), 0x21);  // LZMA2
  // Steps over the filter id and the byte with the size of its properties, onto the dictionary
  // byte.
  at += 2;
  data[at] = 40;
  // The header's last four bytes are the CRC32 of those before it, lowest byte first. It has to be
  // made anew after the change, or the decoder would reject the block as corrupt before it ever
  // looked at the memory needed.
  const uint32_t crc =
      lzma_crc32(reinterpret_cast<const uint8_t*>(data.data()) + header, headerSize - 4, 0);
  for (size_t i = 0; i < 4; ++i) {
    data[header + headerSize - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  }
  fs::create_directories(Dir / "out");
  { std::ofstream(Path("dict.tar.xz"), std::ios::binary) << data; }
  TReadError error;
  EXPECT_FALSE(UnpackTarXz(Path("dict.tar.xz"), Path("out") + "/", TArchiveLimits{}, error));
  EXPECT_NE(error.Message.find("more memory"), std::string::npos) << error.Message;
}

// A field of /proc/self/status in KiB; -1 when missing.
long StatusKiB(const std::string& Field) {
  // A line looks like "VmRSS:    1234 kB". The colon in the comparison keeps a longer field name
  // from matching, and stol skips the blanks and stops before the unit.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(Field + ":")) return std::stol(line.substr(Field.size() + 1));
  }
  return -1;
}

TEST_F(TarXzTest, AGigabyteOfZerosIsRefusedWithBoundedMemoryAndDisk) {
  // The fuzz target's seed: the project's root is two folders above the test data.
  const std::string bomb = (fs::path(QOR_TEST_DATA_DIR).parent_path().parent_path() /
                            "fuzz/corpus/tarxz_read/gigabyte-of-zeros.tar.xz")
                               .string();
  ASSERT_LT(fs::file_size(bomb), 200u * 1024);
  // Writing 5 to clear_refs restarts the peak resident size, so the peak is this unpack's.
  const bool peakReset = std::ofstream("/proc/self/clear_refs") << "5" && StatusKiB("VmHWM") > 0;
  // The peak counts the whole process, the test program included, so the size before the unpack is
  // kept to be subtracted from it.
  const long before = StatusKiB("VmRSS");
  fs::create_directories(Dir / "out");
  TReadError error;
  EXPECT_FALSE(UnpackTarXz(bomb, Path("out") + "/", TArchiveLimits{}, error));
  EXPECT_NE(error.Message.find("unpacks to more than"), std::string::npos) << error.Message;
  EXPECT_EQ(error.Kind, TReadErrorKind::TooLarge);
  // A refusal alone does not show how much was written before it, so the files left in the folder
  // are added up and held against the size limit.
  uintmax_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Dir / "out")) {
    if (entry.is_regular_file()) written += entry.file_size();
  }
  EXPECT_LE(written, TArchiveLimits{}.MaxTotalSize);
  // The skip comes after the checks of message, kind and disk, so these still run where the peak
  // cannot be reset.
  if (!peakReset) GTEST_SKIP() << "the peak resident size cannot be reset here";
  EXPECT_LT(StatusKiB("VmHWM") - before, 64 * 1024) << "KiB above the size before the unpack";
}

// A snapshot is written exactly when its read takes it: at a bound both go through, and one
// byte, line or entry less stops both, the write with the reason before anything is packed.
TEST_F(TarXzTest, ASnapshotIsWrittenOnlyWhenItsReadTakesIt) {
  auto source = MakeSnapshotConfig();
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = 0;
  ASSERT_TRUE(saver.SaveToFile(Path("whole.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  // The first save, made with the usual bounds, is measured here: the bytes of setup.xml, the
  // lines of setup.csv, and the entries and total bytes of the pack folder. The bounds in the
  // cases are derived from these figures.
  const std::string pack = saver.TarXzFormat().GetPackFolder();
  const uint64_t xmlBytes = fs::file_size(pack + "usr/local/etc/sorvo/setup.xml");
  const TFileReadResult csv = ReadRegularFile(pack + "Qor/setup.csv", uint64_t{1} << 20);
  ASSERT_TRUE(csv.Ok()) << csv.Message;
  const uint64_t csvLines = SplitLineViews(csv.Text).size();
  uint64_t bytes = 0;
  uint64_t entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(pack)) {
    ++entries;
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  using TBound = std::function<void(TTarXzFileFormat&, uint64_t)>;
  struct Case {
    // Sets one bound on a format to the number given. It is applied alike to the writer and to the
    // reader, so the two are compared under the same limit.
    TBound Bound;
    uint64_t Fits, Short;
    std::string Reason;  // what the refused write reports
  };
  const auto more = [](uint64_t Short) {
    return ", more than the " + std::to_string(Short) + " that reading a snapshot takes";
  };
  const Case cases[] = {
      {[](TTarXzFileFormat& f, uint64_t n) { f.XmlBounds.Bytes = n; }, xmlBytes, xmlBytes - 1,
       "The snapshot's /usr/local/etc/sorvo/setup.xml has " + std::to_string(xmlBytes) + " bytes" +
           more(xmlBytes - 1)},
      {[](TTarXzFileFormat& f, uint64_t n) { f.CsvBounds.Lines = n; }, csvLines, csvLines - 1,
       "The snapshot's /Qor/setup.csv has " + std::to_string(csvLines) + " lines" +
           more(csvLines - 1)},
      {[](TTarXzFileFormat& f, uint64_t n) { f.Limits.MaxEntries = n; }, entries, entries - 1,
       "The snapshot holds " + std::to_string(entries) + " files and folders" + more(entries - 1)},
      // The packed image differs by a few bytes from save to save (its time stamps): a margin.
      {[](TTarXzFileFormat& f, uint64_t n) { f.Limits.MaxTotalSize = n; }, bytes + 1000, bytes / 2,
       more(bytes / 2)},
  };
  for (const Case& c : cases) {
    for (const uint64_t bound : {c.Fits, c.Short}) {
      SCOPED_TRACE(c.Reason + (bound == c.Fits ? " (fits)" : ""));
      // Each save adds to the save history that the XML text carries: a fresh one for each.
      auto fresh = MakeSnapshotConfig();
      TConfLoaderSaver writer;
      Bind(writer, *fresh);
      c.Bound(writer.TarXzFormat(), bound);
      Errors.clear();
      // Removed first, so that its presence afterwards speaks for this save alone and not for the
      // one of the round before.
      fs::remove(Path("bounded.tar.xz"));
      kind = 0;
      EXPECT_EQ(writer.SaveToFile(Path("bounded.tar.xz"), kind), bound == c.Fits);
      EXPECT_EQ(fs::exists(Path("bounded.tar.xz")), bound == c.Fits);
      if (bound == c.Short) {
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find(c.Reason), std::string::npos) << Errors[0];
      }

      auto target = MakeDoc("KXH");
      TConfLoaderSaver reader;
      Bind(reader, *target);
      c.Bound(reader.TarXzFormat(), bound);
      Errors.clear();
      // Reads the archive saved under the usual bounds, not the one just written, because a
      // refused write has left no file that the reader could try.
      EXPECT_EQ(reader.LoadFromFile(Path("whole.tar.xz")), bound == c.Fits);
      EXPECT_EQ(Errors.empty(), bound == c.Fits) << ::testing::PrintToString(Errors);
    }
  }
}

// The program was asked to end: the write ends at once, says nothing and leaves the old archive.
TEST_F(TarXzTest, AQuitRequestEndsAWriteSilentlyAndLeavesTheOldArchive) {
  auto source = MakeSnapshotConfig();
  TConfLoaderSaver saver;
  Bind(saver, *source);
  int kind = 0;
  ASSERT_TRUE(saver.SaveToFile(Path("setup.tar.xz"), kind)) << ::testing::PrintToString(Errors);
  const std::string before = ReadRegularFile(Path("setup.tar.xz"), uint64_t{1} << 20).Text;
  ASSERT_FALSE(before.empty());
  TTarXzFileFormat& format = saver.TarXzFormat();
  {
    // The request holds only within this block. The save behind it must succeed again, which also
    // shows that the stopped write left the saver usable.
    test::TQuitRequest quit;
    // Asked while the folder is being written.
    TFileFormatEvents events;
    events.OnBeforeSave = [&quit](TFileFormatEventsI*) { quit.Raise(); };
    format.SetEvents(&events);
    EXPECT_FALSE(saver.SaveToFile(Path("setup.tar.xz"), kind));
    // The events object is local to this block, so the format gets its own events back before the
    // pointer to it would go stale.
    format.SetEvents(&format.OwnFileEvents());
    // Makes sure that the request really was raised during the save, so that the false result can
    // be put down to it.
    ASSERT_TRUE(QuitRequested());
    EXPECT_EQ(Errors, std::vector<std::string>{});
    EXPECT_EQ(ReadRegularFile(Path("setup.tar.xz"), uint64_t{1} << 20).Text, before);
    // Asked while the folder is being packed.
    std::string error;
    // Calls the packing directly and passes it the flag's address to watch. At this level the stop
    // does give a text, "stopped", whereas the save above added nothing to the errors.
    EXPECT_FALSE(
        PackFolderToTarXz(format.GetPackFolder(), Path("setup.tar.xz"), error, &QuitRequested()));
    EXPECT_EQ(error, "stopped");
    EXPECT_EQ(ReadRegularFile(Path("setup.tar.xz"), uint64_t{1} << 20).Text, before);
  }
  EXPECT_TRUE(saver.SaveToFile(Path("setup.tar.xz"), kind)) << ::testing::PrintToString(Errors);
}

// Each long part of a write gives up at a quit request, but only inside work that says it may.
TEST_F(TarXzTest, EachLongPartOfAWriteGivesUpAtAQuitRequest) {
  auto source = MakeSnapshotConfig();
  TConfLoaderSaver saver;
  Bind(saver, *source);
  TDravikXMLFileFormat& xml = saver.XmlFormat();
  std::string large(3 << 20, '\0');
  // A pattern computed from the index, so the data is the same on each run while its bytes keep
  // changing.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 9);
  // Packed before the request is raised, as the result that an undisturbed second run has to
  // equal.
  const std::string packed = BINCompress(large);
  struct Case {
    const char* Part;
    std::function<void()> Work;
  };
  const Case cases[] = {
      {"the BIN image's text", [&] { EXPECT_EQ(BINCompress(large), packed); }},
      // Of the document built before the request.
      {"the XML text",
       [&] {
         std::string text;
         xml.GetUTF8Text(text);
       }},
      {"the XML document", [&] { xml.BuildDocument(); }},
  };
  // The case for the XML text reads this document, so it must exist before the request. The case
  // that builds the document anew comes last for the same reason.
  xml.BuildDocument();
  test::TQuitRequest quit;
  quit.Raise();
  for (const Case& c : cases) {
    // The same work is run twice with the request raised. Outside long work it ignores the request
    // and finishes; within the lifetime of a TQuitCheck it throws. The check ends with the loop
    // body, so the next case starts outside long work again.
    EXPECT_NO_THROW(c.Work()) << c.Part << " outside long work";
    TQuitCheck check;
    EXPECT_THROW(c.Work(), EQuitRequested) << c.Part;
  }
  xml.ClearDocument();
}

TEST_F(TarXzTest, LimitsStopAnUnpackBeforeItFillsTheDisk) {
  {
    std::ofstream(Path("big.tar.xz"), std::ios::binary) << MakeArchive(
        {{"a", AE_IFREG, nullptr, -1}, {"b", AE_IFREG, nullptr, -1}, {"c", AE_IFREG, nullptr, -1}});
  }
  struct Case {
    TArchiveLimits Limits;
    bool Ok;
  };
  // The first number bounds the total size and the second the entries. The archive has three files
  // of one byte, so {3, 3} just fits, {2, 3} lacks a byte and {3, 2} lacks an entry.
  const Case cases[] = {{{3, 3}, true}, {{2, 3}, false}, {{3, 2}, false}};
  for (const Case& c : cases) {
    fs::remove_all(Dir / "out");
    fs::create_directories(Dir / "out");
    TReadError error;
    EXPECT_EQ(UnpackTarXz(Path("big.tar.xz"), Path("out") + "/", c.Limits, error), c.Ok)
        << error.Message;
    EXPECT_EQ(error.Kind, c.Ok ? TReadErrorKind::None : TReadErrorKind::TooLarge);
  }
}

TEST_F(TarXzTest, FoldersThatPathsImplyCountAsEntries) {
  // Two entries that make five folders and two files.
  {
    std::ofstream(Path("deep.tar.xz"), std::ios::binary)
        << MakeArchive({{"a/b/c/x", AE_IFREG, nullptr, -1}, {"a/d/e/y", AE_IFREG, nullptr, -1}});
  }
  // The folders are a, a/b, a/b/c, a/d and a/d/e, and with x and y they make seven. A bound of 7
  // passes and 6 does not, though the archive itself lists only two entries.
  for (const uint64_t entries : {7u, 6u}) {
    SCOPED_TRACE(entries);
    fs::remove_all(Dir / "out");
    fs::create_directories(Dir / "out");
    TReadError error;
    const bool ok =
        UnpackTarXz(Path("deep.tar.xz"), Path("out") + "/", {uint64_t{1} << 20, entries}, error);
    EXPECT_EQ(ok, entries == 7u) << error.Message;
    if (!ok) {
      EXPECT_NE(error.Message.find("more than 6 entries"), std::string::npos) << error.Message;
    }
  }
}

TEST_F(TarXzTest, TwoThousandLevelsDeepAreRefusedAtOnceWithTheEntrysName) {
  // The fuzz target's seed: 200 entries 2,000 folders deep, once 100 s to unpack.
  const fs::path deep = fs::path(QOR_TEST_DATA_DIR).parent_path().parent_path() /
                        "fuzz/corpus/tarxz_read/two-thousand-levels-deep.tar.xz";
  auto target = MakeDoc("KXH");
  TConfLoaderSaver loader;
  Bind(loader, *target);
  int kind = cFileKindTarXz;
  EXPECT_FALSE(loader.LoadFromFileAs(deep.string(), kind));
  // A single error is expected although the archive has many such entries, so the unpack has to
  // end at the first one. These paths break the depth rule as well, but the length is what gets
  // reported.
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("the entry \"a/a/a/"), std::string::npos) << Errors[0];
  EXPECT_NE(Errors[0].find("has a path longer than"), std::string::npos) << Errors[0];
}

}  // namespace
}  // namespace qor
