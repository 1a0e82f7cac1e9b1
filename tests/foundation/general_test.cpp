/*
 * Checks the general helpers: file kinds, host names and addresses, the packed network settings,
 * size, time and colour arithmetic, digests, progress, logging, message boxes, resources and
 * folders. Pure functions are run against tables of inputs and expected results. Tests that touch
 * the disk use a fixture with a temporary folder of its own. The temporary folder resolver, the
 * deletable roots, the installed UI services and TMPDIR belong to the whole process, so what a
 * test changes has to be put back before the next one runs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/app_log.h"
#include "foundation/digest.h"
#include "foundation/display_values.h"
#include "foundation/folders.h"
#include "foundation/progress.h"
#include "foundation/resources.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "foundation/validators.h"
#include "scoped_registration.h"
#include "unprivileged.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// A private folder of the test's own, removed afterwards; the folder services are reset.
class GeneralFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "general_test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    // Resolvers set by the tests capture the fixture or its paths, so they must be gone before the
    // fixture is.
    SetAppTempFolderResolver(nullptr);
    ClearDeletableRoots();
    std::error_code ec;
    // Write permission is added back in case a test took it away, and the error code overloads
    // keep a failed cleanup from throwing.
    fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FDir, ec);
  }
  std::string Path(const std::string& relative) const { return FDir + "/" + relative; }
  void WriteFile(const std::string& relative, const std::string& content) const {
    std::ofstream(Path(relative), std::ios::binary) << content;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    // A path that cannot be examined gives 0, which fails a comparison with 0700.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  std::string FDir;
};

TEST(ConfFileKind, ReadsExtensionsCaseSensitivelyWithTmpAndTarXz) {
  struct Case {
    const char* name;
    const char* ext;
    int kind;
  };
  // ".tmp" is kept in the extension but does not change the kind: "a.csv.tmp" has kind 1 like
  // "a.csv". ".tar.xz" counts as one extension, while ".xz" or ".tmp" alone has kind 0. A dot in a
  // folder name such as "dir.csv" is not taken for the file's.
  const Case cases[] = {
      {"setup.tar.xz.tmp", ".tar.xz.tmp", 3},
      {"setup.tar.xz", ".tar.xz", 3},
      {"a.csv.tmp", ".csv.tmp", 1},
      {"a.csv", ".csv", 1},
      {"kxSetup.bin", ".bin", 2},
      {"a.xml", ".xml", 6},
      {"a.XML", ".XML", 0},
      {"a.CSV", ".CSV", 0},
      {"a.xz", ".xz", 0},
      {"a.tmp", ".tmp", 0},
      {"a.TMP", ".TMP", 0},
      {"noext", "", 0},
      {"/home/u/dir.csv/file", "", 0},
      {"/home/u/conf.d/a.bin.tmp", ".bin.tmp", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetConfFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(GetConfFileKind(c.name), c.kind) << c.name;
  }
}

TEST(BuildFileFilter, JoinsTheChosenKindsInKindOrder) {
  // The bit numbers are the kinds that GetConfFileKind returns: bits 1 and 6 here choose CSV and
  // XML, and bit 3 below chooses ".tar.xz".
  EXPECT_EQ(BuildFileFilter(0b1000010), "Comma Separated Values (*.csv)|*.csv|XML(*.xml)|*.xml");
  EXPECT_EQ(BuildFileFilter(0b00011000), "Compressed Setup(*.tar.xz)|*.tar.xz|All Files (*.*)|*");
  EXPECT_EQ(BuildFileFilter(0), "");
}

TEST(CollapseBackslashes, MakesEachPairOne) {
  // The literals are escaped, so the input holds a pair and then a single backslash. Pairs are
  // taken from left to right in one pass: three backslashes give two, and four also give two, not
  // one.
  EXPECT_EQ(CollapseBackslashes("C:\\\\a\\b"), "C:\\a\\b");
  EXPECT_EQ(CollapseBackslashes("\\\\\\"), "\\\\");
  EXPECT_EQ(CollapseBackslashes("\\\\\\\\"), "\\\\");
}

TEST(IsValidHostName, AcceptsLowerCaseLabelsOnly) {
  std::string label63(63, 'a');
  std::string label64(64, 'a');
  struct Case {
    std::string text;
    bool valid;
  };
  // A label starts with a lower case letter, ends with a letter or digit and has at most 63
  // characters; empty labels are refused, so a dot may not come first, last or twice in a row.
  const Case cases[] = {
      {"rtu-1.local", true}, {"a", true},     {"a1", true},
      {"x.y.z9", true},      {label63, true}, {label63 + ".b", true},
      {"Rtu1", false},       {"1rtu", false}, {"a-", false},
      {"-a", false},         {"a..b", false}, {"a.", false},
      {".a", false},         {"", false},     {label64, false},
      {"a_b", false},        {"a b", false},  {"r\xe9seau", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidHostName(c.text), c.valid) << c.text;
  std::string longName;
  // 64 times 4 characters make 256, and dropping the last dot leaves 255. The "d" added below
  // makes a valid label "abcd", so only the total length can refuse that name.
  for (int i = 0; i < 64; ++i) longName += "abc.";
  longName.pop_back();  // 255 characters
  EXPECT_TRUE(IsValidHostName(longName));
  EXPECT_FALSE(IsValidHostName(longName + "d"));
}

TEST(IsValidIPv4, RequiresTheCanonicalDottedForm) {
  struct Case {
    const char* text;
    bool plain;
    int mode;  // for IsValidIPv4WithPrefix
    bool withPrefix;
  };
  // Mode 0 refuses a prefix, mode 1 requires one and mode 2 accepts one. The prefix may be 8 or 31
  // but not 0 or 32. Octets with a leading zero are refused, since some parsers read them as
  // octal.
  const Case cases[] = {
      {"10.0.0.1", true, 0, true},      {"010.0.0.1", false, 2, false},
      {"1.2.3", false, 2, false},       {" 1.2.3.4", false, 2, false},
      {"1.2.3.4 ", false, 2, false},    {"256.1.1.1", false, 2, false},
      {"1.2.3.4.5", false, 2, false},   {"", false, 2, false},
      {"10.0.0.1/8", false, 0, false},  {"10.0.0.1/8", false, 1, true},
      {"10.0.0.1/8", false, 2, true},   {"10.0.0.1", true, 1, false},
      {"10.0.0.1/32", false, 2, false}, {"10.0.0.1/0", false, 2, false},
      {"10.0.0.1/31", false, 2, true},  {"10.0.0.1/8/8", false, 2, false},
      {"10.0.0.1/", false, 2, false},   {"10.0.0.1/x", false, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidIPv4(c.text), c.plain) << c.text;
    EXPECT_EQ(IsValidIPv4WithPrefix(c.text, c.mode), c.withPrefix) << c.text << " " << c.mode;
  }
}

TEST(IsValidAddress, MatchesAnyRequestedKind) {
  struct Case {
    const char* text;
    int kinds;
    bool valid;
  };
  const Case cases[] = {
      {"10.0.0.0/8", 4, true},     {"10.0.0.1/8", 4, false},
      {"10.0.0.1/8", 2, true},     {"10.0.0.1/8", 1, false},
      {"10.0.0.1", 1, true},       {"10.0.0.1", 6, false},
      {"10.0.0.1/8", 7, true},     {"10.0.0.0/255.0.0.0", 6, false},
      {"10.0.0.1/08", 2, false},   {"1.2/8", 6, false},
      {"10.0.0.1/1.2", 6, false},  {"", 7, false},
      {"192.168.1.0/24", 5, true}, {"10.0.0.1", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidAddress(c.text, c.kinds), c.valid) << c.text;

  // An empty list is valid although an empty address is not. The trailing comma further down makes
  // an empty item, and that is refused, as is a blank after a comma.
  EXPECT_TRUE(IsValidAddressList("", 1));
  EXPECT_TRUE(IsValidAddressList("10.0.0.1,10.1.0.0/16", 5));
  EXPECT_FALSE(IsValidAddressList("10.0.0.1,", 1));
  EXPECT_FALSE(IsValidAddressList("10.0.0.1, 10.0.0.2", 1));

  EXPECT_EQ(FirstValidAddress("x;10.0.0.1/8;10.0.0.2", ';', 1), "10.0.0.2");
  EXPECT_EQ(FirstValidAddress("x;y", ';', 7), "");
  EXPECT_EQ(FirstValidAddressInList({"", "bad", "10.0.0.0/8"}, 4), "10.0.0.0/8");
}

TEST(IsValidNetmask, AcceptsPrefixNumbersAndContiguousCanonicalMasks) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"255.255.255.0", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"128.0.0.0", true},
      {"24", true},
      {"1", true},
      {"32", true},
      {"0", false},
      {"33", false},
      {"08", false},
      {" 8", false},
      {"$8", false},
      {"255.0.255.0", false},
      {"255.255.255.1", false},
      {"255.255.255.00", false},
      {"", false},
      {"-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidNetmask(c.text), c.valid) << c.text;
}

TEST(IsValidPort, TakesOneTo65534WithoutSurroundingBlanks) {
  struct Case {
    const char* text;
    bool valid;
  };
  // A leading zero is accepted here, unlike in an address octet or a prefix.
  const Case cases[] = {
      {"80", true},     {"080", true}, {"1", true},    {"65534", true},
      {"65535", false}, {"0", false},  {" 80", false}, {"80 ", false},
      {"", false},      {"8o", false}, {"-80", false}, {"\t80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidPort(c.text), c.valid) << c.text;
  // The general range check takes the leading blank that IsValidPort refuses, and its upper bound
  // belongs to the range.
  EXPECT_TRUE(IsIntTextInRange(" 5", 1, 5));
  EXPECT_FALSE(IsIntTextInRange("6", 1, 5));
  EXPECT_FALSE(IsIntTextInRange("x", -10, 10));
}

TEST(AddressText, ConvertsBothWays) {
  struct Case {
    int32_t value;
    int format;
    int bytes;
    const char* text;
  };
  // 66051 is 0x00010203. Format 1 writes bytes in decimal and format 2 in lower case hex, and the
  // byte count picks the lowest ones: 2 gives "2-3", while 0 gives the same as 4. In the other
  // formats shown the number is written as it is and the byte count has no effect.
  const Case cases[] = {
      {66051, 1, 3, "1-2-3"},        {66051, 1, 2, "2-3"},     {66051, 1, 1, "3"},
      {66051, 1, 4, "0-1-2-3"},      {66051, 1, 0, "0-1-2-3"}, {0x0A0BFF01, 2, 4, "0a-0b-ff-01"},
      {65281, 2, 2, "ff-01"},        {66051, 0, 3, "66051"},   {-5, 7, 2, "-5"},
      {-1, 1, 4, "255-255-255-255"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddressToText(c.value, c.format, c.bytes), c.text) << c.value;
  }

  struct Back {
    const char* text;
    int format;
    int32_t value;
  };
  // A part that is empty, no number or above 255 counts as 0 but keeps its place: "1-x-3" is 1 *
  // 65536 + 0 * 256 + 3 = 65539. Of five parts the last four remain. "255-0-0-0" sets the top bit,
  // so the signed result is negative.
  const Back backs[] = {
      {"1-2-3", 1, 66051}, {"ff-01", 2, 65281}, {"FF-01", 2, 65281},
      {"1-x-3", 1, 65539}, {"256-1", 1, 1},     {"5-1-2-3-4", 1, 0x01020304},
      {"", 1, 0},          {"1--3", 1, 65539},  {"66051", 0, 66051},
      {"abc", 0, 0},       {"-1", 0, -1},       {"255-0-0-0", 1, -16777216},
  };
  for (const auto& b : backs) {
    EXPECT_EQ(TextToAddress(b.text, b.format), b.value) << b.text << " " << b.format;
  }
}

TEST(StrToInAddr, GivesNetworkOrderAndAllOnesForUnparsableText) {
  // Looks at the bytes as they lie in memory, so the expected order is the same on hosts of either
  // byte order.
  auto bytes = [](uint32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(bytes(StrToInAddr("192.168.0.1")), (std::vector<int>{192, 168, 0, 1}));
  EXPECT_EQ(StrToInAddr("x"), 0xFFFFFFFFu);
  EXPECT_EQ(StrToInAddr(""), 0xFFFFFFFFu);
  // This valid address has the same value as the error result, so the value alone cannot tell the
  // two apart.
  EXPECT_EQ(StrToInAddr("255.255.255.255"), 0xFFFFFFFFu);
  EXPECT_EQ(StrToInAddr(std::string_view("1.2.3.4\0junk", 12)), 0xFFFFFFFFu);
}

TEST(TcpIpConf, KeepsTheTwelveByteLayout) {
  TPortTcpIpConf conf;
  // Leaves something in the bytes, so that the clear below has work to do.
  TcpIpConfSetWord(conf, 3, 0xBEEF);
  TcpIpConfClear(conf);
  EXPECT_EQ(conf.Bytes, (std::array<uint8_t, 12>{}));

  TcpIpConfSetMaskBits(conf, 24);
  TcpIpConfSetPortNr(conf, 7);
  TcpIpConfSetIP(conf, "192.168.0.1");
  TcpIpConfSetGateway(conf, " 192.168. 0.254 ");
  TcpIpConfSetPort(conf, 2404);
  // Byte 0 holds the mask bits, byte 1 the port number set by TcpIpConfSetPortNr, bytes 2 to 5 the
  // address, 6 to 9 the gateway and 10 to 11 the port with its low byte first: 2404 is 0x0964,
  // stored as 0x64, 0x09. Blanks around and inside the gateway text are dropped.
  const std::array<uint8_t, 12> expected = {24, 7, 192, 168, 0, 1, 192, 168, 0, 254, 0x64, 0x09};
  EXPECT_EQ(conf.Bytes, expected);
  // Words have their low byte first too: 24 is 0x18 and 7 is the high byte, which gives 0x0718.
  EXPECT_EQ(TcpIpConfGetWord(conf, 0), 0x0718);
  EXPECT_EQ(TcpIpConfGetWord(conf, 5), 2404);
  EXPECT_EQ(TcpIpConfGetEndpoint(conf), "192.168.0.1:2404");
  EXPECT_EQ(TcpIpConfGetGateway(conf), "192.168.0.254");
  EXPECT_EQ(TcpIpConfGetMaskText(conf), "255.255.255.0");
  EXPECT_EQ(TcpIpConfGetMaskBits(conf), 24);
  EXPECT_EQ(TcpIpConfGetPortNr(conf), 7);
  EXPECT_EQ(TcpIpConfWordCount(), 6);

  // Blank text clears the address, while text that cannot be parsed gives the all-ones value that
  // StrToInAddr returns for it.
  TcpIpConfSetIP(conf, "   ");
  EXPECT_EQ(TcpIpConfGetIP(conf), "0.0.0.0");
  TcpIpConfSetIP(conf, "not an address");
  EXPECT_EQ(TcpIpConfGetIP(conf), "255.255.255.255");
  // 40 is more than the 32 bits of an address, so there is no mask to write.
  TcpIpConfSetMaskBits(conf, 40);
  EXPECT_EQ(TcpIpConfGetMaskText(conf), "");

  auto before = conf.Bytes;
  // Twelve bytes make words 0 to 5. Writing outside them changes nothing, and reading word 6 gives
  // 0.
  TcpIpConfSetWord(conf, 6, 1);
  TcpIpConfSetWord(conf, -1, 1);
  EXPECT_EQ(conf.Bytes, before);
  EXPECT_EQ(TcpIpConfGetWord(conf, 6), 0);
}

TEST(FormatByteSize, UsesBinaryOrDecimalPrefixes) {
  struct Case {
    int mode;
    int64_t count;
    const char* text;
  };
  // Mode 0 divides by 1024 and mode 1 by 1000. The unit is chosen before rounding: 999999 is below
  // a million, so it stays in kB and 999.999 is then written as 1000.0. INT64_MAX is just under 8
  // EiB and rounds up in the same way. A negative count is written in plain bytes.
  const Case cases[] = {
      {0, 0, "0 B"},
      {0, 1023, "1023 B"},
      {1, 999, "999 B"},
      {0, 1024, "1.0 KiB"},
      {0, 1536, "1.5 KiB"},
      {1, 1536, "1.5 kB"},
      {1, 1000, "1.0 kB"},
      {0, 1048576, "1.0 MiB"},
      {1, 1000000, "1.0 MB"},
      {1, 999999, "1000.0 kB"},
      {1, 1000000000000000000, "1.0 EB"},
      {0, INT64_MAX, "8.0 EiB"},
      {0, -5, "-5 B"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.mode, c.count), c.text) << c.count;
}

TEST(HoursDiffer, ComparesTheHourOfDayOnly) {
  // Times are counted in days, so an hour is a 24th and the whole part is the date.
  const double hour = 1.0 / 24;
  EXPECT_FALSE(HoursDiffer(45000 + 10 * hour, 45001 + 10.99 * hour));
  EXPECT_TRUE(HoursDiffer(45000 + 10 * hour, 45000 + 11 * hour));
  EXPECT_TRUE(HoursDiffer(45000 + 10.9999 * hour, 45000 + 11.0001 * hour));
  // 59:59.9996 rounds to the next millisecond, which is the next hour.
  EXPECT_TRUE(HoursDiffer(45000 + 2 * hour - 0.0004 / 86400, 45000 + 1.5 * hour));
  // Before 1899-12-30 the time of day is the absolute fraction.
  EXPECT_FALSE(HoursDiffer(-1.25, 0.25));
}

TEST(TextHelpers, NormalizeBlanksAndPickDelimitedItems) {
  // Runs of blanks shrink to one and those at the ends go, but quoted text keeps its blanks, even
  // where the quote opens inside a word. A quote that is not closed protects the rest of the line.
  std::vector<std::string> lines = {"  127.0.0.1   localhost  rtu ",
                                    "a  \"b   c\"  'd  e' f\"g  h\"i", "", "   ", "x \"open   end"};
  NormalizeLineBlanks(lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"127.0.0.1 localhost rtu", "a \"b   c\" 'd  e' f\"g  h\"i",
                                      "", "", "x \"open   end"}));

  // Items count from 0 and keep their blanks. An item past the end gives the same empty text as an
  // empty item.
  EXPECT_EQ(GetDelimitedItem("a; b;;c", 1, ';'), " b");
  EXPECT_EQ(GetDelimitedItem("a; b;;c", 2, ';'), "");
  EXPECT_EQ(GetDelimitedItem("a; b;;c", 3, ';'), "c");
  EXPECT_EQ(GetDelimitedItem("a; b;;c", 4, ';'), "");
  EXPECT_EQ(GetDelimitedItem("", 0, ';'), "");
}

TEST(BlendColor, MixesEachChannelRoundingDown) {
  EXPECT_EQ(BlendColor(0x0000FF, 0x000000, 128), 0x00007Fu);
  EXPECT_EQ(BlendColor(0x000000, 0x0000FF, 128), 0x00007Fu);  // 255 - 127.5 rounds down
  // The third argument is the weight of the first colour out of 256, so 0 leaves just the second.
  EXPECT_EQ(BlendColor(0x123456, 0xABCDEF, 0), 0xABCDEFu);
  // The channels are mixed one by one: (0x50 + 0xF0) / 2 is 0xA0, (0xDF + 0xF0) / 2 is 231.5 and
  // becomes 0xE7, and (0x71 + 0xF0) / 2 is 176.5 and becomes 0xB0.
  EXPECT_EQ(BlendColor(0x50DF71, 0xF0F0F0, 128), 0xA0E7B0u);
  // In the two upper channels 255 * 26 / 256 is 25.9, which becomes 25, or 0x19.
  EXPECT_EQ(BlendColor(0x0000FF, 0xFFFFFF, 230), 0x1919FFu);
}

TEST(Digests, GiveUpperCaseMd5) {
  // RFC 1321's suite, the padding's edges (55, 56 and 64 bytes), an embedded zero and many blocks.
  const std::pair<std::string, const char*> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {std::string(55, 'q'), "C932E1B1A97DE537D13E0DDDD96DA42B"},
      {std::string(56, 'q'), "266EA7B18061F04EBE140D63CE648567"},
      {std::string(64, 'q'), "40BFC24C764552CB38083A62855664AA"},
      {std::string("a\0b", 3), "70350F6027BCE3713F6B76473084309B"},
      {std::string(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21"},
  };
  for (const auto& [text, md5] : cases) {
    EXPECT_EQ(StrMD5(text), md5) << text.size() << " bytes";
  }
  std::string digits;
  // 80 characters run over the 64 bytes of an MD5 block, so the state has to carry into a second
  // one.
  for (int i = 0; i < 8; ++i) digits += "1234567890";
  EXPECT_EQ(StrMD5(digits), "57EDF4A22BE3C955AC49DA2E2107B67A");
}

// Large inputs are digested by libcrypto, small ones by the own MD5: both give the same digest of
// every length around a block's edges, across the size where the library takes over, and of
// bytes of every value.
TEST(Digests, TheLibraryAndTheOwnMd5Agree) {
  // A known digest comes first, since the comparisons below would not notice both sides being
  // wrong alike. An empty result means that the library could not be loaded.
  const std::string library = CryptoLibraryMD5("abc");
  if (library.empty()) GTEST_SKIP() << "libcrypto cannot be loaded here";
  EXPECT_EQ(library, "900150983CD24FB0D6963F7D28E17F72");
  std::string bytes(300000, '\0');
  uint32_t seed = 12345;
  for (char& c : bytes) {
    // A fixed seed makes the bytes the same in each run. The top byte is used because the low bits
    // of such a generator repeat after a short period.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  // The padding needs 9 bytes, one marker and eight for the length: 55 bytes still fit into a
  // block of 64, while 56 need another. 119 and 120 are the same edge one block later.
  for (size_t size :
       {size_t{0}, size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65},
        size_t{119}, size_t{120}, size_t{65535}, size_t{65536}, size_t{65537}, bytes.size()}) {
    const std::string_view text(bytes.data(), size);
    const std::string own = OwnMD5(text);
    EXPECT_EQ(CryptoLibraryMD5(text), own) << size << " bytes";
    EXPECT_EQ(StrMD5(text), own) << size << " bytes";
  }
}

TEST_F(GeneralFolders, FileMd5ReadsTheWholeFileAndIsEmptyWhenUnreadable) {
  std::string big(200000, 'x');
  WriteFile("big", big);
  // Read in several parts.
  EXPECT_EQ(FileMD5(Path("big")), "4B98146705D4B0B98B758A78FF6FB73F");
  WriteFile("abc", "abc");
  EXPECT_EQ(FileMD5(Path("abc")), "900150983CD24FB0D6963F7D28E17F72");
  // Failure gives empty text, which cannot be mistaken for an empty file, since that has a digest
  // of its own.
  EXPECT_EQ(FileMD5(Path("missing")), "");
  EXPECT_EQ(FileMD5(FDir), "");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(FileMD5(Path("fifo")), "");  // returns instead of waiting for a writer
}

TEST(ProgressUpdater, ReportsEveryPositionAndTheUnfinishedState) {
  TProgressUpdater progress;
  std::vector<float> positions;
  progress.OnProgress = [&](TProgressUpdater* sender, float position) {
    EXPECT_EQ(sender, &progress);
    positions.push_back(position);
  };
  EXPECT_TRUE(progress.IsUnfinished());
  // Four steps up to 1.0 make a step size of 0.25.
  progress.SetStep(4, 1.0f);
  progress.Start();
  for (int i = 0; i < 5; ++i) progress.Step();
  EXPECT_TRUE(progress.IsUnfinished());
  progress.Finish();
  EXPECT_FALSE(progress.IsUnfinished());
  // Start reports the first 0, the five steps report 0.25 to 1 and then 1 again because the
  // position stops there, and Finish reports the last 0.
  EXPECT_EQ(positions, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 1, 0}));

  // With a count of 0 there is nothing to divide by, and the step size is the given 0.5 itself.
  progress.SetStep(0, 0.5f);
  EXPECT_FLOAT_EQ(progress.StepSize(), 0.5f);
  progress.Step();
  EXPECT_TRUE(progress.IsUnfinished());
  // 3 lies beyond the end and is cut to 1.
  progress.SetPosition(3);
  EXPECT_FLOAT_EQ(progress.Position(), 1.0f);
  progress.OnProgress = nullptr;
  progress.SetPosition(0.3f);  // without a handler
  EXPECT_FLOAT_EQ(progress.Position(), 0.3f);
}

TEST(AppLogFile, IsOneObjectUsableFromAnyThread) {
  EXPECT_EQ(&AppLogFile(), &AppLogFile());
  std::thread worker([] { AppLogFile().LogError("Title", "from a worker"); });
  AppLogFile().LogInfo("LOG", "main");
  // The thread must be joined before its object is destroyed, or the program would be terminated.
  worker.join();
}

TEST(UiServices, HeadlessDefaultAnswersTheDefaultButton) {
  using namespace mb;
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_OK), IDOK);
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  // OK and Cancel have no third button, so the default falls back to the first.
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_OKCANCEL | MB_DEFBUTTON3), IDOK);

  // Its two answers differ from the default's, which shows below which services are in use.
  struct Always : TUiServices {
    int ShowMessageBox(void*, std::string_view, std::string_view, uint32_t) override {
      return IDABORT;
    }
    uint32_t ResolveColor(uint32_t) override { return 0x123456; }
  } always;
  {
    // The registration lasts until the end of the block, and the object is declared outside it so
    // that it outlives its registration.
    test::TScopedRegistration installed(SetUiServices, &always);
    EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_OK), IDABORT);
  }
  // The colour comes back unchanged instead of as 0x123456, so the default services are in place
  // again.
  EXPECT_EQ(UiServices().ResolveColor(0x00102030), 0x00102030u);
}

TEST_F(GeneralFolders, ForceFolderCreatesPrivateParents) {
  std::string deep = Path("a/b/c/");
  EXPECT_TRUE(ForceFolder(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  // The parents made on the way get the private mode as well, not just the last folder.
  EXPECT_EQ(Mode(Path("a")), 0700u);
  EXPECT_EQ(Mode(Path("a/b/c")), 0700u);
  EXPECT_TRUE(ForceFolder(deep));  // already there
  WriteFile("file", "x");
  // An existing file neither counts as the folder nor can be the parent of one.
  EXPECT_FALSE(ForceFolder(Path("file")));
  EXPECT_FALSE(ForceFolder(Path("file/sub")));
  EXPECT_FALSE(ForceFolder(""));
}

TEST_F(GeneralFolders, ListsFilesFoldersAndSizes) {
  ASSERT_TRUE(ForceFolder(Path("t/sub/deeper")));
  ASSERT_TRUE(ForceFolder(Path("t/.hidden")));
  ASSERT_TRUE(ForceFolder(Path("outside")));
  // The sizes differ, so a total tells which files were counted: 5, 1, 3, 7 and 10 bytes inside
  // the tree, and 1000 outside it behind two links.
  WriteFile("t/b.txt", "12345");
  WriteFile("t/.a", "1");
  WriteFile("t/sub/c", "123");
  WriteFile("t/sub/deeper/d", "1234567");
  WriteFile("t/.hidden/e", "1234567890");
  WriteFile("outside/big", std::string(1000, 'x'));
  fs::create_directory_symlink(Path("outside"), Path("t/sub/link"));
  fs::create_symlink(Path("outside/big"), Path("t/filelink"));

  // ListFiles appends to what the list holds, and what it adds is sorted by path.
  std::vector<std::string> files = {"kept"};
  ListFiles(Path("t"), false, files);
  EXPECT_EQ(files,
            (std::vector<std::string>{"kept", Path("t/.a"), Path("t/b.txt"), Path("t/filelink")}));
  files.clear();
  ListFiles(Path("t/"), true, files);
  // Hidden folders are entered, but the link to a folder is not: "outside/big" is missing here,
  // although the link to that file is listed under its own name.
  EXPECT_EQ(files, (std::vector<std::string>{Path("t/.a"), Path("t/.hidden/e"), Path("t/b.txt"),
                                             Path("t/filelink"), Path("t/sub/c"),
                                             Path("t/sub/deeper/d")}));

  std::vector<std::string> folders;
  // With true the bare names are given, with false the full paths.
  ListFolders(Path("t"), folders, true);
  EXPECT_EQ(folders, (std::vector<std::string>{".hidden", "sub"}));
  folders.clear();
  ListFolders(Path("t/sub"), folders, false);
  // The link to a folder is listed as a folder, though ListFiles does not go through it.
  EXPECT_EQ(folders, (std::vector<std::string>{Path("t/sub/deeper"), Path("t/sub/link")}));

  // 5 for "b.txt" and 1 for ".a"; the 1000 bytes behind "filelink" do not count. With subfolders 3
  // and 7 are added, which makes 16.
  EXPECT_EQ(GetFolderSize(Path("t"), false), 6);
  EXPECT_EQ(GetFolderSize(Path("t"), true), 16);  // not .hidden, not through the link
  EXPECT_EQ(GetFolderSize(Path("missing"), true), 0);
  files.clear();
  ListFiles(Path("missing"), true, files);
  EXPECT_TRUE(files.empty());
}

TEST_F(GeneralFolders, GetFolderSizeSumsBeyondThirtyTwoBits) {
  int fd = open(Path("sparse").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // The file is extended without writing its data, so it needs hardly any disk space. 5000000000
  // is more than 2 to the power of 32, and a 32-bit sum would give 705032704.
  ASSERT_EQ(ftruncate(fd, 5'000'000'000), 0);
  close(fd);
  EXPECT_EQ(GetFolderSize(FDir, false), 5'000'000'000);
}

TEST_F(GeneralFolders, DeleteFolderStaysInsideItsRootsAndNeverFollowsLinks) {
  ASSERT_TRUE(ForceFolder(Path("root/work/sub")));
  ASSERT_TRUE(ForceFolder(Path("outside/inner")));
  WriteFile("outside/keep", "k");
  WriteFile("root/work/sub/f", "f");
  WriteFile("root/work/.dot", "d");
  fs::create_directory_symlink(Path("outside"), Path("root/work/dirlink"));
  fs::create_symlink(Path("outside/keep"), Path("root/work/filelink"));
  fs::create_directory_symlink(Path("outside"), Path("root/link"));
  RegisterDeletableRoot(Path("root"));

  // Refusals.
  EXPECT_FALSE(DeleteFolder("/a", true));
  EXPECT_FALSE(DeleteFolder("  ab  ", true));
  EXPECT_FALSE(DeleteFolder(Path("outside"), true));
  // A root allows deletion below itself but not of itself.
  EXPECT_FALSE(DeleteFolder(Path("root"), true));
  // Compared as plain text this path would begin with the root, so the ".." has to be resolved
  // first.
  EXPECT_FALSE(DeleteFolder(Path("root/../outside"), true));
  EXPECT_FALSE(DeleteFolder(Path("root/link/inner"), true));  // resolves outside the root
  EXPECT_FALSE(DeleteFolder(Path("root/missing"), true));
  // Cut at the zero byte, the name would be "root/work", which may be deleted. The next check
  // shows that the folder is still there.
  EXPECT_FALSE(DeleteFolder(Path("root/work") + std::string(1, '\0') + "x", true));
  EXPECT_TRUE(fs::is_directory(Path("root/work")));
  EXPECT_TRUE(fs::is_directory(Path("outside/inner")));

  // Not recursive: only an empty folder goes.
  EXPECT_FALSE(DeleteFolder(Path("root/work/sub"), false));
  EXPECT_TRUE(fs::exists(Path("root/work/sub/f")));

  EXPECT_TRUE(DeleteFolder(Path("root/work/"), true));
  // symlink_status looks at the name itself, so a link left under it would be found even if its
  // target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("root/work"))));
  // The deleted folder held links to this file and to its folder; removing the links must leave
  // both alone.
  EXPECT_EQ(ReadFile(Path("outside/keep")), "k");
  EXPECT_TRUE(fs::is_directory(Path("outside/inner")));

  // A link named as the folder is removed itself.
  EXPECT_TRUE(DeleteFolder(Path("root/link"), true));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("root/link"))));
  EXPECT_TRUE(fs::is_directory(Path("outside/inner")));

  ASSERT_TRUE(ForceFolder(Path("root/empty")));
  EXPECT_TRUE(DeleteFolder(Path("root/empty"), false));
  ClearDeletableRoots();
  ASSERT_TRUE(ForceFolder(Path("root/empty")));
  // Deletion depends on the registered roots: the same call succeeded before they were cleared.
  EXPECT_FALSE(DeleteFolder(Path("root/empty"), false));
}

TEST_F(GeneralFolders, ARootThatIsALinkOrAStrangersFolderAllowsNoDeletion) {
  ASSERT_TRUE(ForceFolder(Path("elsewhere/victim")));
  fs::create_directory_symlink(Path("elsewhere"), Path("linkroot"));
  // A trailing slash makes a path lookup go through a link, so it must not hide that the root is
  // one.
  RegisterDeletableRoot(Path("linkroot/"));
  EXPECT_FALSE(DeleteFolder(Path("linkroot/victim"), true));
  // Registering the link has not made the folder behind it a root either.
  EXPECT_FALSE(DeleteFolder(Path("elsewhere/victim"), true));
  EXPECT_TRUE(fs::is_directory(Path("elsewhere/victim")));

  // The same folder registered under its own name is a root.
  RegisterDeletableRoot(Path("elsewhere"));
  // The path still goes through the link, but it resolves to a place below a root that is a real
  // folder.
  EXPECT_TRUE(DeleteFolder(Path("linkroot/victim"), true));
  EXPECT_FALSE(fs::exists(Path("elsewhere/victim")));

  // Another user's folder and link; only root can make them.
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to fake another owner";
  ClearDeletableRoots();
  ASSERT_TRUE(ForceFolder(Path("strange/victim")));
  // lchown changes the named entry itself. That matters for the link further down, where the link
  // has a strange owner while the folder behind it does not.
  ASSERT_EQ(lchown(Path("strange").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  RegisterDeletableRoot(Path("strange"));
  EXPECT_FALSE(DeleteFolder(Path("strange/victim"), true));
  EXPECT_TRUE(fs::is_directory(Path("strange/victim")));

  ASSERT_TRUE(ForceFolder(Path("mine/victim")));
  fs::create_directory_symlink(Path("mine"), Path("strangelink"));
  ASSERT_EQ(lchown(Path("strangelink").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  RegisterDeletableRoot(Path("strangelink"));
  EXPECT_FALSE(DeleteFolder(Path("strangelink/victim"), true));
  EXPECT_TRUE(fs::is_directory(Path("mine/victim")));
}

TEST_F(GeneralFolders, DeleteFolderStopsAtTheFirstFailure) {
  test::RunUnprivileged([](const std::string& Folder) {
    const std::string locked = Folder + "/root/w/locked";
    ASSERT_TRUE(ForceFolder(locked));
    std::ofstream(locked + "/f") << "f";
    RegisterDeletableRoot(Folder + "/root");
    // The folder can be listed and entered, but without write permission the file in it cannot be
    // removed.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // For root, access grants writing whatever the mode is, and the deletion would then not fail.
    if (access(locked.c_str(), W_OK) == 0) {
      GTEST_SKIP() << "this user writes into read-only folders";
    }
    EXPECT_FALSE(DeleteFolder(Folder + "/root/w", true));
    EXPECT_TRUE(fs::exists(locked + "/f"));
  });
}

TEST_F(GeneralFolders, AppTempFolderIsPrivateAndDeletableBelow) {
  SetAppTempFolderResolver([this] { return Path("app"); });
  EXPECT_EQ(GetAppTempFolder(), Path("app/"));
  EXPECT_EQ(Mode(Path("app")), 0700u);
  // The next call has to narrow the mode again, not just set it when the folder is made.
  chmod(Path("app").c_str(), 0755);
  EXPECT_EQ(GetAppTempFolder(), Path("app/"));
  EXPECT_EQ(Mode(Path("app")), 0700u);

  ASSERT_TRUE(ForceFolder(Path("app/RW/g1")));
  EXPECT_TRUE(DeleteFolder(Path("app/RW"), true));  // no registration needed

  // A path that is no folder of ours gives a private folder of its own.
  WriteFile("notafolder", "");
  const char* oldTmp = std::getenv("TMPDIR");
  // Copied because setenv below may change or release the text that getenv points to.
  std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
  // Sends the replacement folder into the test's own folder, where TearDown removes it.
  setenv("TMPDIR", FDir.c_str(), 1);
  SetAppTempFolderResolver([this] { return Path("notafolder"); });
  std::string fallback = GetAppTempFolder();
  EXPECT_EQ(fallback.rfind(Path("DravikQor-"), 0), 0u) << fallback;
  EXPECT_EQ(Mode(fallback), 0700u);
  // A second call gives the same replacement instead of making another one.
  EXPECT_EQ(GetAppTempFolder(), fallback);
  ASSERT_TRUE(ForceFolder(fallback + "x"));
  EXPECT_TRUE(DeleteFolder(fallback + "x", true));

  // No private folder can be made either: no folder at all rather than the refused one.
  fs::remove_all(fallback);
  setenv("TMPDIR", Path("missing").c_str(), 1);
  EXPECT_EQ(GetAppTempFolder(), "");
  setenv("TMPDIR", FDir.c_str(), 1);

  // An empty answer from the resolver means the default folder below the temporary one.
  SetAppTempFolderResolver([] { return std::string(); });
  EXPECT_EQ(GetAppTempFolder(), Path("DravikQor/"));
  if (oldTmp != nullptr) {
    setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST_F(GeneralFolders, LeftoversOfEndedProcessesGoThoseOfRunningOnesStay) {
  SetAppTempFolderResolver([this] { return Path("app"); });
  // A process that has ended: its id names no process for now.
  const pid_t child = fork();
  // _exit leaves at once, so the child does not go on with the tests or run the parent's exit
  // handlers.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child still holds its id, and the process would seem to
  // exist.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(getpid());
  ASSERT_TRUE(ForceFolder(Path("app/RW/g" + dead + "-a1B2c3/RW")));
  // This process is running, so what bears its id has to stay.
  ASSERT_TRUE(ForceFolder(Path("app/RW/g" + self + "-x9Y8z7")));
  ASSERT_TRUE(ForceFolder(Path("app/backup")));
  // The last five come close to the pattern but lack a part of it: "sshpw-g-0" has no id, "gx1" is
  // no number, the name that ends with the id has no counter, and the other two do not start with
  // "sshpw-g".
  const std::vector<std::string> files = {"app/sshpw-g" + dead + "-0",
                                          "app/sshpw-g" + dead + "-12",
                                          "app/sshpw-g" + self + "-0",
                                          "app/RW/g" + dead + "-a1B2c3/RW/setup.tar.xz",
                                          "app/sshpw-g-0",
                                          "app/sshpw-gx1-0",
                                          "app/sshpw-g" + dead,
                                          "app/g" + dead + "-0",
                                          "kept"};
  for (const std::string& name : files) WriteFile(name, "x");
  // A link in a leftover's name is not followed, nor removed as a file.
  fs::create_symlink(Path("kept"), Path("app/sshpw-g" + dead + "-7"));

  // Two password files and one folder of the ended process; the folder counts once, whatever it
  // holds.
  EXPECT_EQ(RemoveLeftoversOfEndedProcesses(), 3);
  struct Case {
    std::string Name;
    bool Stays;
  };
  // clang-format off
  const Case cases[] = {
      {"app/sshpw-g" + dead + "-0", false},  {"app/sshpw-g" + dead + "-12", false},
      {"app/RW/g" + dead + "-a1B2c3", false}, {"app/sshpw-g" + self + "-0", true},
      {"app/RW/g" + self + "-x9Y8z7", true},  {"app/sshpw-g-0", true},
      {"app/sshpw-gx1-0", true},              {"app/sshpw-g" + dead, true},
      {"app/g" + dead + "-0", true},          {"app/sshpw-g" + dead + "-7", true},
      {"app/backup", true},                   {"kept", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // symlink_status asks about the link itself, since following it would find "kept" even for
    // another reason than the link staying.
    EXPECT_EQ(fs::exists(fs::symlink_status(Path(c.Name))), c.Stays) << c.Name;
  }
  // What stays is not counted, so a second run finds nothing to do.
  EXPECT_EQ(RemoveLeftoversOfEndedProcesses(), 0);
}

TEST(GetTempDir, UsesAnAbsoluteTmpdirOrTmp) {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(GetTempDir(), "/var/tmp/");
  // A slash that is already there is not doubled.
  setenv("TMPDIR", "/x/", 1);
  EXPECT_EQ(GetTempDir(), "/x/");
  // A relative folder would depend on the working directory, so it is passed over for /tmp.
  setenv("TMPDIR", "relative", 1);
  EXPECT_EQ(GetTempDir(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempDir(), "/tmp/");
  // If the variable was not set before, it is already removed at this point.
  if (old != nullptr) setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(GeneralFolders, ResourcesLoadAsLinesAndSaveWhole) {
  EXPECT_EQ(LoadResourceText("KXDERRORS", "A"), "0=err_NoError\r\n");
  // Upper and lower case make no difference in either argument.
  EXPECT_EQ(LoadResourceText("kxderrors", "a"), "0=err_NoError\r\n");
  EXPECT_EQ(LoadResourceText("NOSUCH", "A"), "");
  // As text, an empty resource looks the same as a missing one. The lines below tell them apart: a
  // missing one leaves the list as it was, an empty one clears it.
  EXPECT_EQ(LoadResourceText("QORBUILDS", "A"), "");

  std::vector<std::string> lines = {"old"};
  LoadResourceLines("NOSUCH", "A", lines);
  EXPECT_EQ(lines, std::vector<std::string>{"old"});
  LoadResourceLines("KXDERRORS", "A", lines);
  // The line end is taken off, and the earlier "old" is replaced, not added to.
  EXPECT_EQ(lines, std::vector<std::string>{"0=err_NoError"});
  LoadResourceLines("QORBUILDS", "A", lines);
  EXPECT_TRUE(lines.empty());

  // Longer than the resource, so old text would remain at the end if the file were not replaced or
  // cut.
  WriteFile("target", "previous content that is longer");
  EXPECT_TRUE(SaveResourceToFile("KXDERRORS", "A", Path("target")));
  // FindResource takes the two names in the opposite order to the load and save functions.
  EXPECT_EQ(ReadFile(Path("target")), std::string(*FindResource("A", "KXDERRORS")));
  EXPECT_FALSE(SaveResourceToFile("NOSUCH", "A", Path("other")));
  EXPECT_FALSE(fs::exists(Path("other")));
  EXPECT_FALSE(SaveResourceToFile("KXDERRORS", "A", Path("missing/target")));
  // Only "target" is in the folder, so neither the successful save nor the failed ones left a file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);

  ExtractExeResource("plink");  // nothing to extract
}

}  // namespace
}  // namespace qor
