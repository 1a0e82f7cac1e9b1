/*
 * Checks the conversions between IPv4 text, 32-bit values, prefixes and netmasks, and the network
 * type built on them. TIPv4_Network takes an address with a prefix or mask in one text and derives
 * network, broadcast, host bounds and host count from it, so a change of address has to refresh
 * them together. Containment is then asked of the network that was set.
 */
#include "foundation/ipv4_network.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(StrToIPv4, ReadsOctetsLenientlyAndRaisesOnlyForTooFewParts) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  const Case cases[] = {
      {"10.1.2.3", 0x0A010203},        {"1.2.3.4.5", 0x01020304}, {"1.x.3.4", 0x01000304},
      {"300.1.1.1", 0x00010101},       {"-1.2.3.4", 0x00020304},  {"...", 0},
      {"255.255.255.255", 0xFFFFFFFF}, {"010.0.0.1", 0x0A000001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToIPv4(c.text), c.value) << c.text;
  }
  for (const char* bad : {"1.2.3", "", "1234"}) {
    try {
      StrToIPv4(bad);
      ADD_FAILURE() << bad << " did not raise";
    } catch (const EIPv4Error& e) {
      EXPECT_EQ(e.what(), std::string("'") + bad + "' is not a valid IPv4 address");
    }
  }
  EXPECT_EQ(TryStrToIPv4("1.2.3"), 0u);
  EXPECT_EQ(IPv4ToStr(0xC0A8010A), "192.168.1.10");
}

TEST(PrefixToNetmask, CoversZeroToThirtyTwoOnly) {
  EXPECT_EQ(PrefixToNetmask(0), "0.0.0.0");
  EXPECT_EQ(PrefixToNetmask(24), "255.255.255.0");
  EXPECT_EQ(PrefixToNetmask(32), "255.255.255.255");
  // A prefix out of range gives empty text, which NetmaskToPrefix in turn answers with -1.
  EXPECT_EQ(PrefixToNetmask(33), "");
  EXPECT_EQ(PrefixToNetmask(-1), "");
  EXPECT_EQ(NetmaskToPrefix("255.255.0.255"), 24);  // a mask with gaps keeps its bit count
  EXPECT_EQ(NetmaskToPrefix(""), -1);
  EXPECT_EQ(NetmaskToPrefix("1.2"), -1);
}

TEST(IPv4Network, DerivesEveryFieldFromAddressAndMask) {
  struct Case {
    const char* text;
    const char* network;
    const char* broadcast;
    const char* first;
    const char* last;
    int64_t hosts;
    const char* addressPrefix;
    const char* networkPrefix;
  };
  // Normally the network and broadcast addresses are not hosts, so /16 has 65536 - 2 = 65534. A
  // /31 and a /32 have none to spare and count both addresses or the only one. A mask is turned
  // into its prefix, and the unreadable "x" ends up as /24.
  const Case cases[] = {
      {"192.168.1.10/24", "192.168.1.0", "192.168.1.255", "192.168.1.1", "192.168.1.254", 254,
       "192.168.1.10/24", "192.168.1.0/24"},
      {"10.0.0.5/32", "10.0.0.5", "10.0.0.5", "10.0.0.5", "10.0.0.5", 1, "10.0.0.5/32",
       "10.0.0.5/32"},
      {"10.0.0.4/31", "10.0.0.4", "10.0.0.5", "10.0.0.4", "10.0.0.5", 2, "10.0.0.4/31",
       "10.0.0.4/31"},
      {"10.1.2.3/255.255.0.0", "10.1.0.0", "10.1.255.255", "10.1.0.1", "10.1.255.254", 65534,
       "10.1.2.3/16", "10.1.0.0/16"},
      {"10.1.2.3/16", "10.1.0.0", "10.1.255.255", "10.1.0.1", "10.1.255.254", 65534, "10.1.2.3/16",
       "10.1.0.0/16"},
      {"10.1.2.3/x", "10.1.2.0", "10.1.2.255", "10.1.2.1", "10.1.2.254", 254, "10.1.2.3/24",
       "10.1.2.0/24"},
      // /0 holds more hosts than a signed 32-bit count can.
      {"1.2.3.4/0", "0.0.0.0", "255.255.255.255", "0.0.0.1", "255.255.255.254", 4294967294LL,
       "1.2.3.4/0", "0.0.0.0/0"},
  };
  for (const auto& c : cases) {
    TIPv4_Network n;
    n.SetText(c.text);
    EXPECT_EQ(n.NetworkText, c.network) << c.text;
    EXPECT_EQ(n.BroadcastText, c.broadcast) << c.text;
    EXPECT_EQ(n.FirstHostText, c.first) << c.text;
    EXPECT_EQ(n.LastHostText, c.last) << c.text;
    EXPECT_EQ(n.HostCount, c.hosts) << c.text;
    EXPECT_EQ(n.AddressPrefixText, c.addressPrefix) << c.text;
    EXPECT_EQ(n.NetworkPrefixText, c.networkPrefix) << c.text;
  }
}

TEST(IPv4Network, ClearedAddressLeavesNoStaleDerivedFields) {
  // Text without exactly one slash does not raise but clears the address, and the fields derived
  // from the old one must go with it.
  for (const char* text : {"10.1.2.3", "a/b/c"}) {
    TIPv4_Network n;
    n.SetText("192.168.1.10/24");
    n.SetText(text);
    EXPECT_EQ(n.Address, 0u) << text;
    EXPECT_EQ(n.AddressText, "0.0.0.0") << text;
    EXPECT_EQ(n.NetworkText, "0.0.0.0") << text;
    EXPECT_EQ(n.AddressPrefixText, "0.0.0.0/24") << text;
  }
  TIPv4_Network n;
  n.SetText("192.168.1.10/24");
  n.SetAddressText("  ");
  EXPECT_EQ(n.AddressText, "0.0.0.0");
  EXPECT_EQ(n.BroadcastText, "0.0.0.255");
}

TEST(IPv4Network, MalformedAddressOrMaskRaises) {
  TIPv4_Network n;
  EXPECT_THROW(n.SetText("1.2.3/24"), EIPv4Error);
  EXPECT_THROW(n.SetText("1.2.3.4/255.255"), EIPv4Error);
  EXPECT_THROW(n.SetText("1.2.3.4/40"), EIPv4Error);  // no mask for a prefix above 32
}

TEST(IPv4Network, Containment) {
  TIPv4_Network net;
  net.SetText("10.0.0.0/8");
  EXPECT_TRUE(net.ContainsNetworkText("10.1.0.0/16"));
  EXPECT_FALSE(net.ContainsNetworkText("10.0.0.0/7"));
  EXPECT_FALSE(net.ContainsNetworkText("11.0.0.0/16"));
  // The flag says whether the network and broadcast addresses count as contained.
  EXPECT_TRUE(net.ContainsText("10.255.255.254", false));
  EXPECT_FALSE(net.ContainsText("10.255.255.255", false));
  EXPECT_TRUE(net.ContainsText("10.255.255.255", true));
  EXPECT_FALSE(net.ContainsText("10.0.0", true));  // conversion error answers false
  EXPECT_TRUE(net.Contains(0x0A000000, true));
  EXPECT_FALSE(net.Contains(0x0A000000, false));
}

}  // namespace
}  // namespace qor
