#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/setup_bridge.h"

namespace qor {
namespace {

class L2TPIPsecTest : public testing::Test {
 protected:
  void SetUp() override {
    Config.GetProductSettings().SetProductCode("KXP");
    Config.Clear();
    Linux = GetLinuxConf(Config);
    ASSERT_NE(Linux, nullptr);
    Net().Ethernet.GetItem(0)->SetAddress("192.168.1.1/24");
    Net().ClearWANInterfaces();
    Net().SetWANInterface("ppp0");
    Net().RebuildAddressMaps();
  }

  TLinuxConf_Network1& Net() { return Linux->Network(); }
  TLinuxConf_L2TP& L2TP() { return Linux->L2TP(); }
  TLinuxConf_IPsec& IPsec() { return Linux->IPsec(); }

  TLinuxConf_L2TP_LAC* AddExampleLAC() {
    TLinuxConf_L2TP_LAC* lac = L2TP().AddLAC();
    lac->SetUnit(1);
    lac->HostName = "gw1";
    lac->Password = "pw";
    lac->LNSAddress = "203.0.113.5";
    lac->Routes = "10.1.0.0/16";
    return lac;
  }

  TLinuxConf_IPsec_Item* AddTunnel(const std::string& Peer, const std::string& Key,
                                   const std::string& Entry) {
    TLinuxConf_IPsec_Item* tunnel = IPsec().Tunnels.AddItem();
    tunnel->Enabled = true;
    tunnel->RemotePeer = Peer;
    tunnel->PreSharedKey = Key;
    tunnel->SecurityAssociations = {Entry};
    tunnel->SecurityPolicies = {Entry};
    return tunnel;
  }

  std::vector<TLines> Files() {
    std::vector<TLines> files;
    for (TLinuxConfFile* file :
         {L2TP().GetXl2tpdConf(), L2TP().GetChapSecrets(), L2TP().GetDialerConf(),
          L2TP().GetUpScript(), L2TP().GetDownScript(), IPsec().GetRacoonConf(),
          IPsec().GetPskFile(), IPsec().GetUpScript(), IPsec().GetDownScript(),
          IPsec().GetToolsConf()}) {
      files.push_back(file->Lines());
    }
    for (int i = 0; i < L2TP().LACs().Count(); ++i) {
      files.push_back(L2TP().LACs().GetLAC(i)->GetOptionsFile()->Lines());
    }
    return files;
  }

  // L2TP (which writes the IPsec files too), then both read back and written again.
  void ExpectFixedPoint() {
    L2TP().Generate();
    const std::vector<TLines> first = Files();
    L2TP().Parse();
    IPsec().Parse();
    L2TP().Generate();
    EXPECT_EQ(Files(), first);
  }

  TKXSetupData Config;
  TLinuxConf* Linux = nullptr;
};

const TLines kHeader = {"#!/bin/sh",
                        "#    $1   Interface name                ppp0",
                        "#    $2   The tty                       ttyS1",
                        "#    $3   The link speed                38400",
                        "#    $4   Local IP number               12.34.56.78",
                        "#    $5   Peer  IP number               12.34.56.99",
                        "#    $6   Optional \"ipparam\" value      foo",
                        ""};

TLines Joined(TLines Head, const TLines& Tail) {
  Head.insert(Head.end(), Tail.begin(), Tail.end());
  return Head;
}

// --- L2TP -------------------------------------------------------------------------------------

TEST_F(L2TPIPsecTest, ClientConnectionOfTheExample) {
  AddExampleLAC();
  L2TP().Generate();
  EXPECT_EQ(L2TP().GetUpScript()->Lines(),
            Joined(kHeader, {"if [ \"$1\" = \"ppp1\" ]; then",
                             "    logger \"L2TP LAC up: if = $1,Local IP = $4,Peer IP = $5\"",
                             "    /sbin/ip route add 10.1.0.0/16 via $5", "else",
                             "    logger \"L2TP LAC | LNS up:$1,$2,$3,$4,$5,$6\"", "fi"}));
  EXPECT_EQ(L2TP().GetDownScript()->Lines(),
            Joined(kHeader, {"if [ \"$1\" = \"ppp1\" ]; then",
                             "    logger \"L2TP LAC down: if = $1,Local IP = $4,Peer IP = $5\"",
                             "    /bin/echo \"d lns1\" > /etc/l2tp/l2tp-control", "else",
                             "    logger \"L2TP LAC | LNS down:$1,$2,$3,$4,$5,$6\"", "fi"}));
  EXPECT_EQ(L2TP().GetChapSecrets()->Lines(), TLines{"gw1 * \"pw\" 203.0.113.5"});
  EXPECT_EQ(L2TP().GetDialerConf()->Lines(), TLines{"ppp1 lns1"});
  const TLines& conf = L2TP().GetXl2tpdConf()->Lines();
  ASSERT_GE(conf.size(), 9u);
  EXPECT_EQ(
      TLines(conf.begin(), conf.begin() + 9),
      (TLines{"[global]", "port = 1701", "auth file = /etc/l2tp/l2tp-secrets", "", "[lac lns1]",
              "lns=203.0.113.5", "hostname=gw1", "name=gw1", "pppoptfile=/etc/l2tp/ppp1_options"}));
  const TLinuxConf_L2TP_LAC& lac = *L2TP().LACs().GetLAC(0);
  EXPECT_EQ(lac.GetOptionsFile()->GetPath(), "etc\\l2tp\\ppp1_options");
  EXPECT_NE(IndexOfText(lac.GetOptionsFile()->Lines(), "unit 1"), -1);
  EXPECT_EQ(Linux->GetInterfaceIP("ppp1"), "");
  TLines names;
  Linux->GetAllInterfaceNames(names);
  EXPECT_NE(IndexOfText(names, "ppp1"), -1);

  L2TP().Parse();
  ASSERT_EQ(L2TP().LACs().Count(), 1);
  const TLinuxConf_L2TP_LAC& back = *L2TP().LACs().GetLAC(0);
  EXPECT_EQ(back.GetName(), "lns1");
  EXPECT_EQ(back.GetUnit(), 1);
  EXPECT_EQ(back.HostName, "gw1");
  EXPECT_EQ(back.Password, "pw");
  EXPECT_EQ(back.LNSAddress, "203.0.113.5");
  EXPECT_EQ(back.Routes, "10.1.0.0/16");
  ExpectFixedPoint();
}

TEST_F(L2TPIPsecTest, WithoutServerAndConnectionsNothingIsConditional) {
  L2TP().SetUseIPsec(true);
  EXPECT_FALSE(L2TP().UsesIPsec());
  L2TP().Generate();
  EXPECT_EQ(L2TP().GetXl2tpdConf()->Lines(),
            (TLines{"[global]", "port = 1701", "auth file = /etc/l2tp/l2tp-secrets", ""}));
  EXPECT_EQ(L2TP().GetUpScript()->Lines(),
            Joined(kHeader, {"    logger \"L2TP LAC | LNS up:$1,$2,$3,$4,$5,$6\""}));
  // Nothing enabled: ipsec-tools.conf keeps its text, the scripts their frame.
  IPsec().GetToolsConf()->AssignLines({"# edited"});
  IPsec().Generate();
  EXPECT_EQ(IPsec().GetToolsConf()->Lines(), TLines{"# edited"});
  EXPECT_EQ(IPsec().GetDownScript()->Lines(),
            (TLines{"#!/bin/sh", "# This script is called with the following arguments:",
                    "#    Arg  Name                          Example",
                    "#    $1   WAN Interface name            ppp0",
                    "#    $2   WAN IP                        12.34.56.78;", "",
                    "if [ \"$1\" = \"ppp0\" ]; then",
                    "    logger \"ipsec-ip-down: config for $1:$2\"", "fi"}));

  L2TP().GetXl2tpdConf()->AssignLines({"[global]", "port = many"});
  L2TP().Parse();
  EXPECT_EQ(L2TP().Port, 1701);
}

TEST_F(L2TPIPsecTest, ServerUsersAndL2TPOverIPsec) {
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
  Net().ManagementInterfaces = {"eth0", "pppX(anna)"};
  TLinuxConf_L2TP_LNS& lns = L2TP().LNS();
  lns.Enabled = true;
  lns.LocalIP = "192.168.100.1";
  lns.IPRange = "192.168.100.10-192.168.100.20";
  lns.IPsecKey = "all of us";
  lns.UserLines = {"anna * \"secret\" 192.168.100.11", "bob * \"other\" *"};
  lns.UserRoutes = {"192.168.100.11=10.5.0.0/16"};
  TLinuxConf_L2TP_LAC* lac = AddExampleLAC();
  lac->IPsecKey = "lacKey";
  L2TP().SetUseIPsec(true);
  EXPECT_TRUE(L2TP().UsesIPsec());
  L2TP().Generate();

  EXPECT_EQ(L2TP().GetDialerConf()->Lines(), TLines{"ppp1 lns1 203.0.113.5"});
  const TLines& up = L2TP().GetUpScript()->Lines();
  EXPECT_NE(IndexOfText(up, "elif [ \"$5\" = \"192.168.100.11\" ]; then"), -1);
  EXPECT_NE(IndexOfText(up, "    /sbin/ip route add 10.5.0.0/16 via $5"), -1);
  // A user without a fixed address has no condition; the other one gets its SSH rules.
  EXPECT_EQ(IndexOfText(up, "elif [ \"$5\" = \"*\" ]; then"), -1);
  EXPECT_NE(IndexOfText(up,
                        "    /usr/sbin/iptables -t filter -A INPUT -i $1 -s $5 -p tcp --dport "
                        "22 --sport 1024:65535 -m conntrack --ctstate NEW -j ACCEPT"),
            -1);
  EXPECT_EQ(IPsec().GetPskFile()->Lines(), (TLines{"203.0.113.5 lacKey", "* all of us"}));
  const TLines& racoon = IPsec().GetRacoonConf()->Lines();
  EXPECT_NE(IndexOfText(racoon, "remote 203.0.113.5 {"), -1);
  EXPECT_NE(IndexOfText(racoon, "remote anonymous {"), -1);
  EXPECT_NE(IndexOfText(racoon, "sainfo anonymous {"), -1);
  EXPECT_NE(IndexOfText(IPsec().GetUpScript()->Lines(),
                        "    /bin/echo \"spdadd $2/32 203.0.113.5/32 udp -P out ipsec "
                        "esp/transport//require;\" | /usr/sbin/setkey -c"),
            -1);
  TLines names;
  Linux->GetAllInterfaceNames(names);
  EXPECT_NE(IndexOfText(names, "pppX(anna)"), -1);
  EXPECT_EQ(IndexOfText(names, "pppX(bob)"), -1);
  EXPECT_EQ(Linux->GetInterfaceIP("pppX(anna)"), "192.168.100.11");

  // The WAN interface starts and stops the IPsec scripts.
  Net().ClearWANInterfaces();
  Net().SetWANInterface("eth0");
  Net().Generate();
  const TLines& s40 = Net().Scripts().GetItem(0)->Lines();
  EXPECT_NE(IndexOfText(s40, "/etc/racoon/ipsec-ip-up eth0 192.168.1.1"), -1);
  EXPECT_NE(IndexOfText(s40, "/etc/racoon/ipsec-ip-down eth0 192.168.1.1"), -1);

  L2TP().Parse();
  IPsec().Parse();
  EXPECT_TRUE(L2TP().UsesIPsec());
  EXPECT_EQ(L2TP().LNS().IPsecKey, "all of us");
  EXPECT_EQ(L2TP().LACs().GetLAC(0)->IPsecKey, "lacKey");
  EXPECT_EQ(L2TP().LNS().UserRoutes, TLines{"192.168.100.11=10.5.0.0/16"});
  EXPECT_EQ(L2TP().LNS().LocalIP, "192.168.100.1");
  // The L2TP sections of racoon.conf are no tunnels.
  EXPECT_EQ(IPsec().Tunnels.Count(), 0);
  ExpectFixedPoint();
}

TEST_F(L2TPIPsecTest, UnsafeConnectionsAreLeftOut) {
  TLinuxConf_L2TP_LAC* lac = AddExampleLAC();
  lac->Password = "pw\" ; reboot";
  lac->Routes = "10.1.0.0/16;reboot";
  L2TP().LNS().Enabled = true;
  L2TP().LNS().LocalIP = "192.168.100.1";
  L2TP().LNS().IPRange = "192.168.100.10-192.168.100.20";
  L2TP().LNS().UserLines = {"eve * \"x\" 10.0.0.1;reboot"};
  L2TP().Generate();
  for (TLinuxConfFile* file : {L2TP().GetXl2tpdConf(), L2TP().GetChapSecrets(),
                               L2TP().GetUpScript(), L2TP().GetDownScript()}) {
    for (const auto& line : file->Lines())
      EXPECT_EQ(line.find("reboot"), std::string::npos) << line;
  }
  EXPECT_NE(
      IndexOfText(L2TP().GetXl2tpdConf()->Lines(), "# L2TP connection 1 left out: invalid value"),
      -1);
}

// A connection that cannot be written is left out of xl2tpd.conf and so is not read back: it
// must count for nothing in the other files either, or they change on the next round.
TEST_F(L2TPIPsecTest, AConnectionLeftOutCountsForNothingElse) {
  for (const bool ipsec : {false, true}) {
    SCOPED_TRACE(ipsec ? "over IPsec" : "plain");
    Config.Clear();
    Linux->LocalTime = [] { return std::tm{}; };
    Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
    Net().Ethernet.GetItem(0)->SetAddress("192.168.1.1/24");
    Net().ClearWANInterfaces();
    Net().SetWANInterface("eth0");
    Linux->GenerateAll();
    // As a snapshot read from elsewhere may hold them: a section without a server.
    L2TP().GetXl2tpdConf()->SetText("[lac lns1]");
    if (ipsec) IPsec().GetRacoonConf()->SetText("sainfo anonymous\n{\n}\n");
    Linux->ParseAll();
    ASSERT_EQ(L2TP().LACs().Count(), 1);
    EXPECT_FALSE(L2TP().UsesIPsec());
    auto others = [&] {
      std::vector<TLines> files;
      for (TLinuxConfFile* file : Linux->GetFileList()->Items()) files.push_back(file->Lines());
      for (TLinuxConfFile* file :
           {L2TP().GetChapSecrets(), L2TP().GetDialerConf(), L2TP().GetUpScript(),
            L2TP().GetDownScript(), IPsec().GetRacoonConf(), IPsec().GetPskFile(),
            IPsec().GetUpScript(), IPsec().GetDownScript(), IPsec().GetToolsConf()}) {
        files.push_back(file->Lines());
      }
      return files;
    };
    Linux->GenerateAll();
    EXPECT_NE(
        IndexOfText(L2TP().GetXl2tpdConf()->Lines(), "# L2TP connection 1 left out: invalid value"),
        -1);
    EXPECT_EQ(L2TP().GeneratedCopies().Count(), 0);
    const std::vector<TLines> first = others();
    Linux->ParseAll();
    Linux->GenerateAll();
    EXPECT_EQ(L2TP().LACs().Count(), 0);
    EXPECT_EQ(others(), first);
  }
}

// --- IPsec ------------------------------------------------------------------------------------

TEST_F(L2TPIPsecTest, TunnelOfTheExample) {
  TLinuxConf_IPsec_Item* tunnel = AddTunnel("198.51.100.7", "s3cret", "192.168.1.0/24=10.0.0.0/8");
  tunnel->DPD = false;
  IPsec().Generate();
  EXPECT_EQ(IPsec().GetPskFile()->Lines(), TLines{"198.51.100.7 s3cret"});
  EXPECT_EQ(IPsec().GetRacoonConf()->Lines(),
            (TLines{"log info;",
                    "path pre_shared_key \"/etc/racoon/psk.txt\";",
                    "",
                    "remote 198.51.100.7 {",
                    "    ph1id 1;",
                    "",
                    "    exchange_mode main;",
                    "",
                    "    my_identifier address;",
                    "    peers_identifier address 198.51.100.7;",
                    "    verify_identifier on;",
                    "",
                    "    initial_contact on;",
                    "    passive off;",
                    "",
                    "    proposal_check obey;",
                    "",
                    "    nat_traversal on;",
                    "",
                    "    script \"/etc/racoon/phase1_tun\" phase1_up;",
                    "    script \"/etc/racoon/phase1_tun\" phase1_down;",
                    "    script \"/etc/racoon/phase1_tun\" phase1_dead;",
                    "",
                    "    proposal {",
                    "        lifetime time 43200 sec;",
                    "        encryption_algorithm aes 256;",
                    "        hash_algorithm sha1;",
                    "        dh_group 2;",
                    "        authentication_method pre_shared_key;",
                    "    }",
                    "}",
                    "",
                    "sainfo address 192.168.1.0/24 any address 10.0.0.0/8 any {",
                    "    remoteid 1;",
                    "    pfs_group 5;",
                    "    lifetime time 3600 sec;",
                    "    encryption_algorithm 3des;",
                    "    authentication_algorithm hmac_sha1;",
                    "    compression_algorithm deflate;",
                    "}",
                    ""}));
  const TLines& up = IPsec().GetUpScript()->Lines();
  EXPECT_EQ(TLines(up.end() - 7, up.end()),
            (TLines{"    # IPsec policy for peer 198.51.100.7 from local 192.168.1.0/24 to remote "
                    "10.0.0.0/8",
                    "    /bin/echo \"spddelete 192.168.1.0/24 10.0.0.0/8 any -P out ipsec "
                    "esp/tunnel/$2-198.51.100.7/unique;\" | /usr/sbin/setkey -c",
                    "    /bin/echo \"spddelete 10.0.0.0/8 192.168.1.0/24 any -P in ipsec "
                    "esp/tunnel/198.51.100.7-$2/unique;\" | /usr/sbin/setkey -c",
                    "    /bin/echo \"spdadd 192.168.1.0/24 10.0.0.0/8 any -P out ipsec "
                    "esp/tunnel/$2-198.51.100.7/unique;\" | /usr/sbin/setkey -c",
                    "    /bin/echo \"spdadd 10.0.0.0/8 192.168.1.0/24 any -P in ipsec "
                    "esp/tunnel/198.51.100.7-$2/unique;\" | /usr/sbin/setkey -c",
                    "", "fi"}));
  TLinuxConfFile tools("x", "IPSECTOOLSCONF");
  tools.SetConfiguration(&Config);
  tools.ReloadTemplate();
  EXPECT_EQ(IPsec().GetToolsConf()->Lines(), tools.Lines());

  IPsec().Parse();
  ASSERT_EQ(IPsec().Tunnels.Count(), 1);
  const TLinuxConf_IPsec_Item& back = *IPsec().Tunnels.GetItem(0);
  EXPECT_EQ(back.RemotePeer, "198.51.100.7");
  EXPECT_EQ(back.PreSharedKey, "s3cret");
  EXPECT_FALSE(back.DPD);
  // The local network is eth0's: it reads back as the interface.
  EXPECT_EQ(back.SecurityAssociations, TLines{"eth0=10.0.0.0/8"});
  EXPECT_EQ(back.SecurityPolicies, TLines{"eth0=10.0.0.0/8"});
  ExpectFixedPoint();
}

TEST_F(L2TPIPsecTest, PeersAndLNSAddressesMatchWhole) {
  AddTunnel("10.0.0.1", "one", "192.168.1.0/24=172.16.1.0/24");
  AddTunnel("10.0.0.11", "eleven", "192.168.1.0/24=172.16.11.0/24");
  // A connection to 10.0.0.111 over IPsec: its racoon section is no tunnel, the two others are.
  TLinuxConf_L2TP_LAC* lac = AddExampleLAC();
  lac->LNSAddress = "10.0.0.111";
  lac->IPsecKey = "k";
  L2TP().SetUseIPsec(true);
  L2TP().Generate();
  L2TP().Parse();
  IPsec().Parse();
  ASSERT_EQ(IPsec().Tunnels.Count(), 2);
  EXPECT_EQ(IPsec().Tunnels.GetItem(0)->RemotePeer, "10.0.0.1");
  EXPECT_EQ(IPsec().Tunnels.GetItem(0)->PreSharedKey, "one");
  EXPECT_EQ(IPsec().Tunnels.GetItem(0)->SecurityPolicies, TLines{"eth0=172.16.1.0/24"});
  EXPECT_EQ(IPsec().Tunnels.GetItem(1)->SecurityPolicies, TLines{"eth0=172.16.11.0/24"});
  ExpectFixedPoint();
}

TEST_F(L2TPIPsecTest, APolicyOfTwoTunnelsOfOnePeerIsWrittenOnce) {
  // Reading gives each tunnel of a peer all the peer's policies: written once a tunnel, they
  // would double on every read.
  AddTunnel("10.0.0.11", "k", "192.168.1.0/24=10.9.0.0/16");
  AddTunnel("10.0.0.11", "k", "192.168.1.0/24=10.9.0.0/16");
  Linux->GenerateAll();
  auto count = [this] {
    int n = 0;
    for (const auto& line : IPsec().GetUpScript()->Lines()) {
      n += line.find("# IPsec policy for peer 10.0.0.11") != std::string::npos ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(count(), 1);
  for (int round = 0; round < 2; ++round) {
    Linux->ParseAll();
    Linux->GenerateAll();
    EXPECT_EQ(count(), 1) << "round " << round;
  }
}

TEST_F(L2TPIPsecTest, AddRoutesForSelfStaysWithItsTunnel) {
  IPsec().Tunnels.AddItem()->RemotePeer = "10.9.9.9";  // disabled, not read back
  AddTunnel("198.51.100.7", "a", "eth0=10.0.0.0/8");
  TLinuxConf_IPsec_Item* third = AddTunnel("198.51.100.8", "b", "eth0=10.2.0.0/16");
  third->AddRoutesForSelf = true;
  Linux->GenerateAll();
  EXPECT_NE(IPsec().GetRacoonConf()->GetText().find("ph1id 3;"), std::string::npos);
  EXPECT_EQ(
      GetValue(Linux->GetRootFile(TLinuxConf::rfQorConf)->Lines(), "IPSec.2.AddRoutesForSelf"),
      "1");
  Linux->ParseAll();
  ASSERT_EQ(IPsec().Tunnels.Count(), 2);
  EXPECT_FALSE(IPsec().Tunnels.GetItem(0)->AddRoutesForSelf);
  EXPECT_TRUE(IPsec().Tunnels.GetItem(1)->AddRoutesForSelf);
  // Its routes go into the start script of its local side.
  Net().Generate();
  EXPECT_NE(IndexOfText(Net().Scripts().GetItem(0)->Lines(),
                        "ip route add to 10.2.0.0/16 via 192.168.1.1 src 192.168.1.1"),
            -1);
}

TEST_F(L2TPIPsecTest, ALocalSideWithoutAddressLeavesTheTunnelOut) {
  Net().Ethernet.GetItem(0)->Address.clear();
  Net().RebuildAddressMaps();
  AddTunnel("198.51.100.7", "s3cret", "eth0=10.0.0.0/8");
  AddTunnel("198.51.100.9", "k$(reboot)\nx", "192.168.5.0/24=10.9.0.0/16");
  IPsec().Generate();
  EXPECT_EQ(IPsec().GetWarnings(),
            (TLines{"IPsec tunnel 1 left out: its local side eth0 has no address",
                    "IPsec tunnel 2 left out: its key holds a line break"}));
  const std::string racoon = IPsec().GetRacoonConf()->GetText();
  EXPECT_EQ(racoon.find("remote 198.51.100.7"), std::string::npos);
  EXPECT_EQ(racoon.find("sainfo address  any"), std::string::npos);
  EXPECT_TRUE(IPsec().GetPskFile()->Lines().empty());
  EXPECT_EQ(IPsec().GetUpScript()->GetText().find("spdadd"), std::string::npos);
  // A tunnel left out counts nowhere else either: not in the program conf file, not as enabled.
  IPsec().Tunnels.GetItem(0)->AddRoutesForSelf = true;
  EXPECT_FALSE(IPsec().HasEnabledTunnel());
  Linux->GenerateQorConfFiles();
  EXPECT_EQ(
      IndexOfName(Linux->GetRootFile(TLinuxConf::rfQorConf)->Lines(), "IPSec.0.AddRoutesForSelf"),
      -1);
}

TEST_F(L2TPIPsecTest, RacoonBlocksReadLeniently) {
  IPsec().GetRacoonConf()->AssignLines({
      "log debug;",
      "remote 198.51.100.7 {",
      "    ph1id 4;",
      "    proposal {",
      "        encryption_algorithm aes 128, aes 256;",
      "        hash_algorithm sha256;",
      "        dh_group x;",
      "    }",
      "}",
      "sainfo address 192.168.7.0/24 any address 10.7.0.0/16 any {",
      "    remoteid 4;",
      "    encryption_algorithm 3des;",
      "    authentication_algorithm des;",
      "}",
      "sainfo address 192.168.8.0/24 any address 10.8.0.0/16 any {",
      "    remoteid 4;",
      "    encryption_algorithm 3des;",
      "    authentication_algorithm des;",
      "}",
      "remote anonymous {",
      "}",
  });
  IPsec().Parse();
  EXPECT_EQ(IPsec().GetLogLevel(), "debug");
  ASSERT_EQ(IPsec().Tunnels.Count(), 1);
  const TLinuxConf_IPsec_Item& t = *IPsec().Tunnels.GetItem(0);
  EXPECT_EQ(t.Encryption1, 4);
  EXPECT_EQ(t.Hash1, 2);
  EXPECT_EQ(t.DHGroup1, 5);
  EXPECT_FALSE(t.DPD);
  EXPECT_EQ(t.Encryption2, 1);
  EXPECT_EQ(t.Authentication2, 0);
  EXPECT_EQ(t.SecurityAssociations,
            (TLines{"192.168.7.0/24=10.7.0.0/16", "192.168.8.0/24=10.8.0.0/16"}));
}

// --- in the root ------------------------------------------------------------------------------

TEST_F(L2TPIPsecTest, TheRootSettlesAndCopiesTunnels) {
  Linux->LocalTime = [] { return std::tm{}; };
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
  Net().ClearWANInterfaces();
  Net().SetWANInterface("eth0");
  L2TP().LNS().Enabled = true;
  L2TP().LNS().LocalIP = "192.168.100.1";
  L2TP().LNS().IPRange = "192.168.100.10-192.168.100.20";
  L2TP().LNS().UserLines = {"anna * \"secret\" 192.168.100.11"};
  AddExampleLAC()->IPsecKey = "k";
  L2TP().SetUseIPsec(true);
  AddTunnel("198.51.100.7", "s3cret", "eth0=10.0.0.0/8")->AddRoutesForSelf = true;
  auto all = [](TLinuxConf& conf) {
    std::vector<TLines> files;
    for (TLinuxConfFile* file : conf.GetFileList()->Items()) files.push_back(file->Lines());
    for (TLinuxConfFile* file :
         {conf.L2TP().GetXl2tpdConf(), conf.L2TP().GetChapSecrets(), conf.L2TP().GetUpScript(),
          conf.IPsec().GetRacoonConf(), conf.IPsec().GetPskFile(), conf.IPsec().GetUpScript()}) {
      files.push_back(file->Lines());
    }
    return files;
  };
  Linux->GenerateAll();
  const std::vector<TLines> first = all(*Linux);
  Linux->ParseAll();
  Linux->GenerateAll();
  EXPECT_EQ(all(*Linux), first);

  TKXSetupData other;
  other.GetProductSettings().SetProductCode("KXP");
  other.Clear();
  TLinuxConf& copy = *GetLinuxConf(other);
  copy.LocalTime = Linux->LocalTime;
  copy.Assign(*Linux);
  EXPECT_TRUE(copy.L2TP().UsesIPsec());
  ASSERT_EQ(copy.L2TP().LACs().Count(), 1);
  EXPECT_EQ(copy.L2TP().LACs().GetLAC(0)->IPsecKey, "k");
  ASSERT_EQ(copy.IPsec().Tunnels.Count(), 1);
  EXPECT_TRUE(copy.IPsec().Tunnels.GetItem(0)->AddRoutesForSelf);
  copy.GenerateAll();
  EXPECT_EQ(all(copy), first);
  TLines names;
  GetInterfaceNames(other, names);
  EXPECT_NE(IndexOfText(names, "ipsec0:eth0"), -1);
  EXPECT_NE(IndexOfText(names, "ppp1"), -1);
  EXPECT_NE(IndexOfText(names, "pppX(anna)"), -1);
}

TEST_F(L2TPIPsecTest, TheUpScriptNamesTheWanTheFilesGiveBack) {
  // The current WAN may not be written: the up script names the first one that may, the one
  // the next read makes current, so a second round writes the same script.
  Net().ClearWANInterfaces();
  Net().SetWANInterface("a;b");
  Net().AddWANInterface("eth1");
  Net().AddWANInterface("eth2");
  AddTunnel("10.0.0.11", "k", "192.168.1.0/24=10.9.0.0/16");
  Linux->GenerateAll();
  EXPECT_NE(IndexOfText(IPsec().GetUpScript()->Lines(), "if [ \"$1\" = \"eth1\" ]; then"), -1);
  const TLines first = IPsec().GetUpScript()->Lines();
  Linux->ParseAll();
  Linux->GenerateAll();
  EXPECT_EQ(IPsec().GetUpScript()->Lines(), first);
}

}  // namespace
}  // namespace qor
