/*
 * Checks the update query from address to offers: how the request is built, how ParseUpdateAnswer
 * sorts an XML answer into category lists, and how a whole check runs against a local HTTP server.
 * TServers swaps the addresses in the shared settings, so it has to exist before an address is
 * built. In UpdateCheckerTest the server answers from files in a temporary directory. Record
 * counts the checker's calls in the fixture, and Settle waits for late ones before an exact count
 * is checked.
 */
#include "comm/update_check.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/device_info.h"
#include "foundation/main_thread.h"
#include "foundation/settings.h"
#include "http_server.h"
#include "settle.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// The update servers of the settings, restored afterwards.
class TServers {
 public:
  TServers(std::string Internal, std::string Public)
      : FInternal(AppSettings().Internal.InternalUpdateUrl),
        FPublic(AppSettings().Internal.PublicUpdateUrl) {
    AppSettings().Internal.InternalUpdateUrl = std::move(Internal);
    AppSettings().Internal.PublicUpdateUrl = std::move(Public);
  }
  // Objects of this class may be nested, as in the test without a server: the inner one goes first
  // and puts back the outer one's addresses.
  ~TServers() {
    AppSettings().Internal.InternalUpdateUrl = FInternal;
    AppSettings().Internal.PublicUpdateUrl = FPublic;
  }

 private:
  std::string FInternal;
  std::string FPublic;
};

TLinuxDeviceInfo Device(const std::string& Product, const std::string& Version,
                        const std::string& Cpu) {
  TLinuxDeviceInfo info;
  info.LoadFromLines(
      {"dynmotd_qor=1", "product_name=" + Product, "version=" + Version, "cpu_board=" + Cpu});
  return info;
}

TEST(UpdateUrlTest, QueryKeysInOrderEncodedAndOnlyWhenSet) {
  // One address ends in a slash and the other does not; both must lead to exactly one slash before
  // sw.
  TServers servers("http://int.example/", "https://pub.example");
  struct Case {
    const char* name;
    // Changes a freshly made url, so a row sets just what differs from the default. The order of
    // assignments does not matter: "all keys" sets the version first, yet currentversion comes
    // near the end.
    std::function<void(TKXUpdateURL&)> set;
    // In the encoded row the single byte E4 becomes %C3%A4, its UTF-8 form, so the value is
    // converted before it is encoded.
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
    {"default", [](TKXUpdateURL&) {}, "http://int.example/sw/api.php?format=xml"},
    {"public", [](TKXUpdateURL& u) { u.Internal = false; },
     "https://pub.example/sw/api.php?format=xml"},
    {"all keys", [](TKXUpdateURL& u) {
       u.CurrentVersion = "2.0"; u.Product = "P1"; u.Latest = true; u.Barcode = "B9";
       u.Category = 4; u.Cpu = "B3"; },
     "http://int.example/sw/api.php?format=xml&product=P1&cpu=B3&barcode=B9&category=experimental"
     "&currentversion=2.0&q=latest"},
    {"category 0 never sent", [](TKXUpdateURL& u) { u.Category = 0; u.Product = "P"; },
     "http://int.example/sw/api.php?format=xml&product=P"},
    {"feature", [](TKXUpdateURL& u) { u.Category = 1; },
     "http://int.example/sw/api.php?format=xml&category=feature"},
    {"next", [](TKXUpdateURL& u) { u.Category = 3; },
     "http://int.example/sw/api.php?format=xml&category=next"},
    {"out of range", [](TKXUpdateURL& u) { u.Category = 9; },
     "http://int.example/sw/api.php?format=xml"},
    {"encoded values", [](TKXUpdateURL& u) { u.Product = "A B&C=/?\xE4+%"; u.Cpu = "-_.~"; },
     "http://int.example/sw/api.php?format=xml&product=A%20B%26C%3D%2F%3F%C3%A4%2B%25&cpu=-_.~"},
    {"nothing but latest", [](TKXUpdateURL& u) { u.Format.clear(); u.Latest = true; },
     "http://int.example/sw/api.php?q=latest"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKXUpdateURL url;
    c.set(url);
    EXPECT_EQ(url.GetQueryURL(), c.expected);
    // Reset has to restore Internal and Format as well as clear the keys: the rows "public" and
    // "nothing but latest" changed those two.
    url.Reset();
    EXPECT_EQ(url.GetQueryURL(), "http://int.example/sw/api.php?format=xml");
  }
}

TEST(UpdateUrlTest, TheCheckerBuildsTheDeviceAndProgramQueries) {
  TServers servers("http://int.example", "");
  TKXUpdateChecker checker;
  checker.SetDeviceQuery(Device("P1", "2.0", "B3"), 2);
  EXPECT_EQ(checker.GetQueryURL(),
            "http://int.example/sw/api.php?format=xml&product=P1&cpu=B3&category=stable"
            "&currentversion=2.0");
  // The program query replaces the device query completely, so no cpu, category or version of P1
  // may be left in the address.
  checker.SetProgramQuery(0);
  EXPECT_EQ(checker.GetQueryURL(), "http://int.example/sw/api.php?format=xml&product=Qor&q=latest");
  // No public server set: nothing to ask.
  checker.Query().Internal = false;
  EXPECT_EQ(checker.GetQueryURL(), "");
}

std::string Update(const std::string& Inner) {
  return "<update>" + Inner + "</update>";
}

TEST(UpdateAnswerTest, ItemsSortedIntoTheirCategoriesInDocumentOrder) {
  const std::string answer =
      "<?xml version=\"1.0\"?><updates>" +
      Update("<category>stable</category><version>1.1</version><url>http://x/a.7z</url>") +
      "<other/>text" +
      Update("<category>Stable</category><version>1.2</version>") +  // no such name: 0
      Update("<category>experimental</category><version>2.0</version>") +
      Update("") +  // all fields empty
      Update(
          "<category>stable</category><version>1.3</version><product>P1</product>"
          "<board>B3</board><date>2026-01-02</date><time>10:00</time><brief>b</brief>"
          "<description>d<i>e</i><![CDATA[<f>]]></description><changelog>c</changelog>") +
      "</updates>";
  TKXUpdateCategoryList offers;
  EXPECT_EQ(ParseUpdateAnswer(answer, offers), "");
  // The update without any fields counts as an offer, whereas the foreign element and the loose
  // text are passed over.
  ASSERT_EQ(offers.Count(), 5);
  auto versions = [](const TKXUpdateList& List) {
    std::vector<std::string> out;
    for (int i = 0; i < List.Count(); ++i) out.push_back(List.GetItem(i)->Version);
    return out;
  };
  EXPECT_EQ(versions(offers), (std::vector<std::string>{"1.1", "1.2", "2.0", "", "1.3"}));
  // Category 0 collects items whose category is missing or unknown. Names are compared with case,
  // so "Stable" lands here and not in list 2.
  EXPECT_EQ(versions(*offers.GetCategory(0)), (std::vector<std::string>{"1.2", ""}));
  EXPECT_EQ(versions(*offers.GetCategory(1)), std::vector<std::string>{});
  EXPECT_EQ(versions(*offers.GetCategory(2)), (std::vector<std::string>{"1.1", "1.3"}));
  EXPECT_EQ(versions(*offers.GetCategory(4)), std::vector<std::string>{"2.0"});
  EXPECT_EQ(offers.GetCategory(5), nullptr);

  const TKXUpdateItem& full = *offers.GetItem(4);
  EXPECT_EQ(full.Product, "P1");
  EXPECT_EQ(full.Board, "B3");
  EXPECT_EQ(full.Date, "2026-01-02");
  EXPECT_EQ(full.Time, "10:00");
  EXPECT_EQ(full.Brief, "b");
  // The text is joined across the inner element and the CDATA part, whose angle brackets stay
  // plain characters.
  EXPECT_EQ(full.Description, "de<f>");
  EXPECT_EQ(full.Changelog, "c");
  EXPECT_EQ(offers.GetItem(0)->Url, "http://x/a.7z");
  EXPECT_EQ(GetUpdateCategoryName(full), "stable");
  EXPECT_EQ(GetUpdateCategoryName(*offers.GetItem(1)), "");

  // A copy outlives the next answer, which frees the offers' own items.
  const std::unique_ptr<TKXUpdateItem> copy = CopyUpdateItem(full);
  // From here on full refers to a freed item, so only copy may be read.
  EXPECT_EQ(ParseUpdateAnswer("<updates/>", offers), "");
  EXPECT_EQ(offers.Count(), 0);
  EXPECT_EQ(offers.GetCategory(2)->Count(), 0);
  EXPECT_EQ(copy->Version, "1.3");
  EXPECT_EQ(copy->Description, "de<f>");
  EXPECT_EQ(copy->Category, 2);
}

TEST(UpdateAnswerTest, AnswersWithoutUpdatesOrNotReadableGiveNoOffers) {
  struct Case {
    const char* name;
    std::string answer;
    // False means the answer is readable and merely holds no offers. The rows "entity" and "too
    // large" are well-formed XML and must be refused all the same, the latter because its tags
    // come on top of kUpdateAnswerMaxSize spaces.
    bool error;
  };
  // clang-format off
  const Case cases[] = {
    {"empty",              "", true},
    {"no updates element", "<list>" + Update("<version>1</version>") + "</list>", false},
    {"updates below",      "<a><updates>" + Update("") + "</updates></a>", false},
    {"no update children", "<updates><upd/></updates>", false},
    {"malformed",          "<updates>" + Update("<version>1</version>"), true},
    {"not XML",            "Bad gateway", true},
    {"entity",             "<!DOCTYPE u [<!ENTITY e \"x\">]><updates>&e;</updates>", true},
    {"too large",          "<updates>" + std::string(kUpdateAnswerMaxSize, ' ') + "</updates>", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKXUpdateCategoryList offers;
    // Put in beforehand so that the zero counts below prove the parser emptied the list, also when
    // it reports an error.
    offers.AddItem(std::make_unique<TKXUpdateItem>());
    EXPECT_EQ(ParseUpdateAnswer(c.answer, offers).empty(), !c.error);
    EXPECT_EQ(offers.Count(), 0);
    EXPECT_EQ(offers.GetCategory(0)->Count(), 0);
  }
}

class UpdateCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the skip: TearDown runs after a skipped SetUp too and takes the main thread away
    // again.
    SetMainThread(&FMain);
    if (!test::THttpServer::Available()) GTEST_SKIP() << "python3 is needed for the HTTP server";
    std::string pattern = (fs::temp_directory_path() / "qor_update_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    FServer = std::make_unique<test::THttpServer>(FMain, FDir);
    ASSERT_GT(FServer->Port(), 0);
    FServers = std::make_unique<TServers>(FServer->Url(""), "");
  }

  void TearDown() override {
    // The server stops before its directory is removed. After a skip the pointers are null and
    // FDir is empty, which is why the removal is guarded.
    FServers.reset();
    FServer.reset();
    if (!FDir.empty()) fs::remove_all(FDir);
    SetMainThread(nullptr);
  }

  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // query starts. A second call replaces the text.
  void Answer(const std::string& Text) { std::ofstream(FDir / "answer", std::ios::binary) << Text; }

  // Counts the progress calls and the ends.
  void Record(TKXUpdateChecker& Checker) {
    // The checker calls this one handler for progress and for the end; GetDownloadState tells them
    // apart. The offers are counted during the call, as a listener would find them.
    Checker.SetOnDone([this](TKXUpdateChecker& sender) {
      if (sender.GetDownloadState()) {
        ++FProgress;
      } else {
        ++FEnds;
        FOffersAtEnd = sender.Offers().Count();
      }
    });
  }

  bool WaitEnds(int Count) {
    // FEnds counts on from earlier queries, so a test passes 1, then 2. More ends than asked for
    // also satisfy this, hence the exact checks after Settle.
    return FMain.PumpUntil([&] { return FEnds >= Count; }, 30000);
  }
  // Every download is over and all it reported has been handled.
  bool Settle() { return test::SettleThreads(FMain, {FServer->Thread()}); }

  TPumpedMainThread FMain;
  fs::path FDir;
  std::unique_ptr<test::THttpServer> FServer;
  std::unique_ptr<TServers> FServers;
  int FProgress = 0;
  int FEnds = 0;
  // -1 means that no end has come yet, as 0 is a valid number of offers.
  int FOffersAtEnd = -1;
};

TEST_F(UpdateCheckerTest, AnAnswerReplacesTheOffersAndEndsOnce) {
  TKXUpdateChecker checker;
  Record(checker);
  Answer("<updates>" + Update("<category>stable</category><version>3.1</version>") + "</updates>");
  checker.SetDeviceQuery(Device("P 1", "2.0", "B3"), 0);
  checker.StartQuery(true);
  ASSERT_TRUE(WaitEnds(1));
  EXPECT_GT(FProgress, 0);
  EXPECT_EQ(FOffersAtEnd, 1);
  EXPECT_EQ(checker.Offers().GetCategory(2)->GetItem(0)->Version, "3.1");
  EXPECT_EQ(FServer->Queries(), "format=xml&product=P%201&cpu=B3&currentversion=2.0\n");

  Answer("<updates>" + Update("<version>a</version>") + Update("<version>b</version>") +
         "</updates>");
  checker.StartQuery(true);
  ASSERT_TRUE(WaitEnds(2));
  EXPECT_EQ(checker.Offers().Count(), 2);
  EXPECT_EQ(checker.Offers().GetCategory(2)->Count(), 0);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FEnds, 2);
}

TEST_F(UpdateCheckerTest, ASecondStartWhileOneRunsIsIgnored) {
  TKXUpdateChecker checker;
  Record(checker);
  Answer("<updates>" + Update("") + "</updates>");
  // The delay keeps the first download running while the second start comes in.
  std::ofstream(FDir / "answer_delay") << "500";
  checker.SetProgramQuery(0);
  checker.StartQuery(true);
  checker.SetProgramQuery(1);
  checker.StartQuery(true);
  ASSERT_TRUE(WaitEnds(1));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FEnds, 1);
  EXPECT_EQ(FServer->Queries(), "format=xml&product=Qor&q=latest\n");
}

TEST_F(UpdateCheckerTest, FailedOrOversizedAnswersLeaveNoOffers) {
  struct Case {
    const char* name;
    std::string answer;  // none: the server answers 404
    bool present;
  };
  const std::string good = "<updates>" + Update("") + "</updates>";
  const Case cases[] = {
      {"404", "", false},
      {"2 MiB", "<updates>" + std::string(2 << 20, ' ') + Update("") + "</updates>", true},
      {"malformed", "<updates>" + Update(""), true},
      {"empty body", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKXUpdateChecker checker;
    Record(checker);
    FEnds = 0;
    // Offers of an earlier answer go with the failed one.
    Answer(good);
    checker.StartQuery(true);
    ASSERT_TRUE(WaitEnds(1));
    ASSERT_EQ(checker.Offers().Count(), 1);
    fs::remove(FDir / "answer");
    if (c.present) Answer(c.answer);
    checker.StartQuery(true);
    ASSERT_TRUE(WaitEnds(2));
    // It was 1 after the good answer, so 0 proves the old offers were gone when the end was
    // reported.
    EXPECT_EQ(FOffersAtEnd, 0);
    EXPECT_FALSE(checker.LastError().empty());
  }
}

TEST_F(UpdateCheckerTest, WithoutAServerNothingIsAskedAndTheCheckEndsAtOnce) {
  TServers none("", "");
  TKXUpdateChecker checker;
  Record(checker);
  checker.SetDeviceQuery(Device("P1", "2.0", "B3"), 2);
  for (const bool internal : {true, false}) {
    FEnds = 0;
    checker.StartQuery(internal);
    // Nothing has been pumped, so the handler must have run inside StartQuery itself.
    EXPECT_EQ(FEnds, 1);
    EXPECT_EQ(FProgress, 0);
    EXPECT_EQ(FOffersAtEnd, 0);
  }
  // A download would have run on a thread: none did, and the server was asked nothing.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FServer->Queries(), "");
}

TEST_F(UpdateCheckerTest, DestroyingTheCheckerDuringADownloadCallsNothingMore) {
  Answer("<updates/>");
  // An empty file is enough to make the server hold the answer, but it has to exist before the
  // request is sent.
  std::ofstream(FDir / "answer_hold");
  {
    TKXUpdateChecker checker;
    Record(checker);
    checker.StartQuery(true);
    // The server has the request and holds the answer back.
    ASSERT_TRUE(test::PumpUntilSeen(FMain, [&] { return FServer->Held("answer"); }));
  }
  // Released after the checker is gone, so the answer finds no receiver. The fixture is still
  // alive and would count a late call.
  FServer->Release("answer");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FEnds, 0);
}

}  // namespace
}  // namespace qor
