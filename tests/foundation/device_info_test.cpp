/*
 * Loads key=value lines into TLinuxDeviceInfo and reads them back by number as text, flag or
 * integer. Loading also fills in a missing board from the hardware line, and a missing product
 * from the board, and the product code is then taken from the best source at hand. The cases
 * therefore show which source wins and what remains when none is there.
 */
#include "foundation/device_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor {
namespace {

TEST(LinuxDeviceInfo, DerivesBoardProductAndCode) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* board;
    const char* product;
    const char* code;
  };
  // The code comes from the order code if there is one, else from the product family, else it is
  // "Unknown" once the query is done and empty before that. "Acme P701 rev 2" gives board P701,
  // then product Sorvo-QJN, then code QJN. The family is not always the code itself: Sorvo-KXP
  // gives KXQ.
  const Case cases[] = {
      {"order code wins over product name",
       {"product_name=Sorvo-KXF", "order_code=KXH-1112-R211-C0", "QueryDone=1"},
       "",
       "Sorvo-KXF",
       "KXH-1112-R211-C0"},
      {"P701 board of an old device", {"cpu_hardware=Acme P701 rev 2"}, "P701", "Sorvo-QJN", "QJN"},
      {"P701 board with query done",
       {"cpu_hardware=Acme P701 rev 2", "QueryDone=1"},
       "P701",
       "Sorvo-QJN",
       "QJN"},
      {"P702 is looked for before P701", {"cpu_hardware=P701/P702"}, "P702", "Sorvo-QJN", "QJN"},
      {"PXA270 is looked for first", {"cpu_hardware=VMX51 PXA270"}, "PXA270", "Sorvo-KXF", "KXF"},
      {"VMX board names no product", {"cpu_hardware=VMX53", "QueryDone=1"}, "VMX53", "", "Unknown"},
      {"board search is case-sensitive", {"cpu_hardware=p701"}, "", "", ""},
      {"reported board is kept",
       {"cpu_board=VMX25", "cpu_hardware=P701", "QueryDone=yes"},
       "VMX25",
       "",
       "Unknown"},
      {"blank board is derived", {"cpu_board=  ", "cpu_hardware=P702"}, "P702", "Sorvo-QJN", "QJN"},
      {"order code keeps the derived board from naming a product",
       {"cpu_hardware=P701", "order_code=QJW-1"},
       "P701",
       "",
       "QJW-1"},
      {"KXP family is product KXQ", {"product_name=Sorvo-KXP"}, "", "Sorvo-KXP", "KXQ"},
      {"KXH family", {"product_name=Sorvo-KXH"}, "", "Sorvo-KXH", "KXH"},
      {"QJW family", {"product_name=Sorvo-QJW"}, "", "Sorvo-QJW", "QJW"},
      {"family compared after trimming", {"product_name= Sorvo-KXF \r"}, "", "Sorvo-KXF", "KXF"},
      {"family compared exactly",
       {"product_name=sorvo-kxf", "QueryDone=1"},
       "",
       "sorvo-kxf",
       "Unknown"},
      {"nothing known, query done", {"hostname=x", "QueryDone=1"}, "", "", "Unknown"},
      {"nothing known, no answer", {"hostname=x"}, "", "", ""},
      {"empty query done is no answer", {"QueryDone="}, "", "", ""},
      {"empty listing", {}, "", "", ""},
  };
  for (const auto& c : cases) {
    TLinuxDeviceInfo info;
    info.LoadFromLines(c.lines);
    EXPECT_EQ(info.GetValue(6), c.board) << c.name;
    // Numbers 6 and 9 must both give the board, whether it was reported or derived.
    EXPECT_EQ(info.GetValue(9), c.board) << c.name;
    EXPECT_EQ(info.GetValue(4), c.product) << c.name;
    EXPECT_EQ(info.GetProductCode(), c.code) << c.name;
  }
}

TEST(LinuxDeviceInfo, LookUpsTrimAndReadLeniently) {
  TLinuxDeviceInfo info;
  // The listing holds hostname twice, and the first line wins: value 2 below is "gw-1" and not
  // "second".
  info.LoadFromLines({"dynmotd_qor= 1", "md5sum=1 ", "hostname=  gw-1\t", "MAC=11", "=ghost",
                      "boot_count=  42 ", "app_start_count=0x10", "board_rev=abc", "ram_total=512M",
                      "ram_free=100M", "flash_used=1M", "hostname=second", "VERSION=2.1"});
  // A flag is set when the trimmed value is exactly "1", with the blank on either side, so "11"
  // does not count.
  EXPECT_TRUE(info.GetFlag(0));
  EXPECT_TRUE(info.GetFlag(1));
  EXPECT_FALSE(info.GetFlag(7));   // "11"
  EXPECT_FALSE(info.GetFlag(10));  // absent
  EXPECT_EQ(info.GetValue(2), "gw-1");
  EXPECT_EQ(info.GetValue(3), "2.1");
  EXPECT_EQ(info.GetValue(8), "");  // no key: a line starting with "=" is not its value
  EXPECT_EQ(info.GetValue(-1), "");
  EXPECT_EQ(info.GetValue(24), "");
  EXPECT_EQ(info.GetInt(20), 42);
  // Integers may be written in hexadecimal: 0x10 reads as 16. A result of -1 means that no number
  // could be read.
  EXPECT_EQ(info.GetInt(21), 16);
  EXPECT_EQ(info.GetInt(23), -1);
  EXPECT_EQ(info.GetInt(19), -1);
  EXPECT_EQ(info.GetInt(24), -1);
  // The listing has no value for the part between total and free. It stays empty but keeps its
  // separators, hence the two blanks in a row.
  EXPECT_EQ(info.GetRamText(), "512M /  / 100M");
  EXPECT_EQ(info.GetFlashText(), "");  // no total
  EXPECT_FALSE(info.IsQueryDone());
}

TEST(LinuxDeviceInfo, LoadReplacesTheListing) {
  TLinuxDeviceInfo info;
  info.LoadFromLines({"order_code=KXF-1", "QueryDone=1", "flash_total=1G"});
  info.LoadFromLines({"cpu_hardware=P701"});
  // Nothing may be left from the first listing: if its order code had stayed, the product code
  // below would be KXF-1.
  EXPECT_FALSE(info.IsQueryDone());
  EXPECT_EQ(info.GetFlashText(), "");
  EXPECT_EQ(info.GetProductCode(), "QJN");
  // Derived values are appended to the listing as lines of their own, the board first because the
  // product follows from it.
  EXPECT_EQ(info.Lines(), (std::vector<std::string>{"cpu_hardware=P701", "cpu_board=P701",
                                                    "product_name=Sorvo-QJN"}));
}

}  // namespace
}  // namespace qor
