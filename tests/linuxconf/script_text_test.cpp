#include "linuxconf/script_text.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(ScriptText, QuotesAndFilters) {
  EXPECT_EQ(StripQuotes("\"a \"\"b\"\" c\""), "a b c");
  EXPECT_EQ(FilterChars("eth10:5x", "0123456789"), "105");
  EXPECT_EQ(FilterChars("abc", ""), "");
}

TEST(ScriptText, CollapseBlanksTrimsAndKeepsTabs) {
  EXPECT_EQ(CollapseBlanks("  one   two three "), "one two three");
  EXPECT_EQ(CollapseBlanks("\tone\t \ttwo\t"), "one\t \ttwo");
  EXPECT_EQ(CollapseBlanks("   "), "");
  TLines lines = {" a  = b ", "", "[lac  west]"};
  CollapseBlanksInLines(lines);
  EXPECT_EQ(lines, (TLines{"a = b", "", "[lac west]"}));
}

TEST(ScriptText, SplitQuotedWordsKeepsQuotedBlanks) {
  struct Case {
    std::string text;
    TLines words;
  };
  const Case cases[] = {
      {"server 1.2.3.4 \"a  b\"", {"server", "1.2.3.4", "\"a  b\""}},
      {"   a    b   ", {"a", "b"}},
      {"user * \"se cret\" *", {"user", "*", "\"se cret\"", "*"}},
      {"x\"y z\"w v", {"x\"y z\"w", "v"}},
      {"a\tb", {"a\tb"}},  // only the blank separates
      {"", {}},
  };
  TLines words = {"stale"};
  for (const auto& c : cases) {
    SplitQuotedWords(c.text, words);
    EXPECT_EQ(words, c.words) << c.text;
  }
}

TEST(ScriptText, ParseIpCommandGivesOverlappingPairs) {
  struct Case {
    std::string text;
    TLines pairs;
  };
  const Case cases[] = {
      {"ip address add dev eth0 local 10.0.0.1/24 label eth0:1",
       {"address=add", "add=dev", "dev=eth0", "eth0=local", "local=10.0.0.1/24",
        "10.0.0.1/24=label", "label=eth0:1"}},
      {"link add link eth0", {"link=add", "add=link", "link=eth0"}},
      {"ip   route\tadd  default   via 1.2.3.4",
       {"route=add", "add=default", "default=via", "via=1.2.3.4"}},
      {"ip link set \"my dev\" up", {"link=set", "set=my dev", "my dev=up"}},
      {"IP link set", {"IP=link", "link=set"}},  // the prefix is case-sensitive
      {"ip link", {}},
      {"ip ", {}},
      {"", {}},
  };
  TLines pairs = {"stale=1"};
  for (const auto& c : cases) {
    ParseIpCommand(c.text, pairs);
    EXPECT_EQ(pairs, c.pairs) << c.text;
  }
  ParseIpCommand("ip address add dev eth0 local 10.0.0.1/24 dev eth1", pairs);
  EXPECT_EQ(GetValue(pairs, "dev"), "eth0");  // the first pair wins
  EXPECT_EQ(GetValue(pairs, "local"), "10.0.0.1/24");
}

TEST(ScriptText, ParseWordPairsSplitsAtSeparator) {
  TLines pairs;
  ParseWordPairs(" a;b;;  ;c ", pairs, ";");
  EXPECT_EQ(pairs, (TLines{"a=b", "b=c"}));
  ParseWordPairs("key::value", pairs, "::");
  EXPECT_EQ(pairs, (TLines{"key=value"}));
  ParseWordPairs("single", pairs, ",");
  EXPECT_TRUE(pairs.empty());
}

TEST(ScriptText, JoinCommandLinesJoinsContinuations) {
  const TLines script = {
      "#!/bin/sh",
      "  brctl addbr br0 \\",
      "     stp \\",
      "   on",
      "echo done",
      "brctl addif br0 eth0",
      "ip link set eth0 up",
      "brctl setfd br0 \\",
      "\\",
      "15",
      "brctl stp br0 \\",  // continued at the end of the file
  };
  TLines result = {"stale"};
  JoinBrctlLines(script, result);
  EXPECT_EQ(result, (TLines{"brctl addbr br0 stp on", "brctl addif br0 eth0", "brctl setfd br0 15",
                            "brctl stp br0"}));

  JoinIpLines({"ip address add \\", "  dev eth0 local 10.0.0.1/24", "iptables -F", "ipsec setup"},
              result);
  EXPECT_EQ(result,
            (TLines{"ip address add dev eth0 local 10.0.0.1/24", "iptables -F", "ipsec setup"}));
}

TEST(ScriptText, ContinuationStartingWithTheWordKeepsABlank) {
  TLines result;
  JoinIpLines({"ip route add \\", "ip-gw via 1.2.3.4"}, result);
  EXPECT_EQ(result, TLines{"ip route add ip-gw via 1.2.3.4"});
}

TEST(ScriptText, ReplaceMarkedBlockReplacesTheWholeBlock) {
  const TLines original = {"start", "# ETH0 BEGIN", "old 1", "old 2", "# ETH0 END", "stop"};
  const TLines shorter = {"# ETH0 BEGIN", "new", "# ETH0 END"};
  const TLines longer = {"# ETH0 BEGIN", "n1", "n2", "n3", "n4", "# ETH0 END"};
  for (const TLines* block : {&shorter, &longer}) {
    TLines lines = original;
    EXPECT_TRUE(ReplaceMarkedBlock(lines, *block, "ETH0"));
    TLines expected = {"start"};
    expected.insert(expected.end(), block->begin(), block->end());
    expected.push_back("stop");
    EXPECT_EQ(lines, expected);
    // The block carries its markers, so it is found and replaced again.
    EXPECT_TRUE(ReplaceMarkedBlock(lines, *block, "eth0"));
    EXPECT_EQ(lines, expected);
  }
}

TEST(ScriptText, ReplaceMarkedBlockNeedsBeginBeforeEnd) {
  const TLines cases[] = {
      {"# ETH0 END", "x", "# ETH0 BEGIN"},
      {"# ETH0 BEGIN", "x"},
      {"x", "# ETH0 END"},
      {"#  ETH0 BEGIN", "# ETH0 END"},
  };
  for (const auto& c : cases) {
    TLines lines = c;
    EXPECT_FALSE(ReplaceMarkedBlock(lines, {"new"}, "ETH0"));
    EXPECT_EQ(lines, c);
  }
  TLines lines = {"# A BEGIN", "# A END"};
  EXPECT_TRUE(ReplaceMarkedLines(lines, {}, "# A BEGIN", "# A END"));
  EXPECT_TRUE(lines.empty());
}

TEST(ScriptText, ReplaceLineWithLines) {
  TLines lines = {"stop() {", "#STOPCONFIG", "}"};
  EXPECT_TRUE(ReplaceLineWithLines(lines, {"a", "b"}, "#stopconfig"));
  EXPECT_EQ(lines, (TLines{"stop() {", "a", "b", "}"}));
  EXPECT_FALSE(ReplaceLineWithLines(lines, {"c"}, "#STOPCONFIG"));
  EXPECT_EQ(lines.size(), 4u);

  lines = {"x", "    # GENERATION", "y"};
  EXPECT_TRUE(ReplaceLineWithLines(lines, {}, "    # GENERATION"));
  EXPECT_EQ(lines, (TLines{"x", "y"}));
}

TEST(ScriptText, ClearObjectListFreesEverything) {
  struct Counted {
    explicit Counted(int& Count) : FCount(Count) { ++FCount; }
    ~Counted() { --FCount; }
    int& FCount;
  };
  int alive = 0;
  std::vector<std::unique_ptr<Counted>> list;
  for (int i = 0; i < 3; ++i) list.push_back(std::make_unique<Counted>(alive));
  ClearObjectList(list);
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace qor
