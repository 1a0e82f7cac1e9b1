#include "linuxconf/safe_values.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

TEST(SafeValues, EachCheckRefusesWhatCouldEscapeItsPlace) {
  struct Case {
    bool (*check)(std::string_view);
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {IsSafeLineValue, "plain value", true},
      {IsSafeLineValue, "a\nb", false},
      {IsSafeLineValue, "a\rb", false},
      {IsSafeLineValue, std::string("a\0b", 3), false},
      {IsSafeInterfaceName, "eth0.5", true},
      {IsSafeInterfaceName, "eth0:1", true},
      {IsSafeInterfaceName, "br-lan_2", true},
      {IsSafeInterfaceName, "", false},
      {IsSafeInterfaceName, "eth0;reboot", false},
      {IsSafeInterfaceName, "eth 0", false},
      {IsSafeInterfaceName, "abcdefghijklmnop", false},  // 16 characters
      {IsSafeShellQuoted, "internet.apn", true},
      {IsSafeShellQuoted, "a\"b", false},
      {IsSafeShellQuoted, "$(reboot)", false},
      {IsSafeShellQuoted, "`id`", false},
      {IsSafeShellQuoted, "a\\", false},
      {IsSafeIPv4, "10.0.5.1", true},
      {IsSafeIPv4, "10.0.5.1/24", false},
      {IsSafeIPv4, "10.0.5.1 ; x", false},
      {IsSafeIPv4WithPrefix, "10.0.5.1/24", true},
      {IsSafeIPv4WithPrefix, "10.0.5.1/33", false},
      {IsSafeIPv4WithPrefix, "10.0.5.1/", false},
      {IsSafeIPv4WithPrefix, "10.0.5.1/24 x", false},
      {IsSafeAbsoluteFolder, "/mnt/COMTRADE", true},
      {IsSafeAbsoluteFolder, "COMTRADE", false},
      {IsSafeAbsoluteFolder, "/mnt/../etc", false},
      {IsSafeAbsoluteFolder, "/mnt/..x", true},
      {IsSafeAbsoluteFolder, "/mnt/\"x", false},
      {IsSafeAbsoluteFolder, "/mnt/a\nb", false},
      {IsSafeHostName, "gateway-1", true},
      {IsSafeHostName, "gw;reboot", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check(c.text), c.ok) << c.text;
}

TEST(SafeValues, LeftOutLineIsOneCommentLine) {
  EXPECT_EQ(LeftOutLine("VLAN 5 of eth0"), "# VLAN 5 of eth0 left out: invalid value");
  EXPECT_EQ(LeftOutLine("name a\nb"), "# name a?b left out: invalid value");
}

}  // namespace
}  // namespace qor
