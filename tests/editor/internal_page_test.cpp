/*
 * Checks the editor's internal page against a local HTTP server: when its tab appears, which
 * address it opens and how it treats links and device lines. The fixture points the application's
 * settings at the server, and ShowWithTestPage sets the test address, shows the editor and waits
 * until the reachability check has ended. After that the tests hand over device info, ask the page
 * to update and read its address and browser text. The settings are shared by the whole process,
 * so they are saved before the first change and put back at the end.
 */
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTextBrowser>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../comm/http_server.h"
#include "comm/url_check.h"
#include "editor/dialogs/internal_page.h"
#include "editor/editor_fixture.h"
#include "editor/form/editor_form.h"
#include "foundation/device_info.h"
#include "foundation/settings.h"
#include "test_access.h"

namespace qor {
namespace {

using test::Control;
using test::EditorTest;

// The editor with the internal server's settings put back after each test.
class InternalPage : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const TQorInternalIni& internal = AppSettings().Internal;
    // Saved before the skip below, because GoogleTest runs TearDown for a skipped test too and
    // would otherwise write back empty values.
    FSaved = {internal.InternalTestUrl, internal.InternalDocUrl, internal.AutoInternalTab};
    if (!test::THttpServer::Available()) GTEST_SKIP() << "python3 is needed for the HTTP server";
    Server = std::make_unique<test::THttpServer>(*MainThread(), Dir.string());
    ASSERT_GT(Server->Port(), 0);
    AppSettings().Internal.InternalDocUrl = Server->Url("/");
    AppSettings().Internal.AutoInternalTab = true;
  }
  void TearDown() override {
    // The server was built on MainThread(), so it goes before the base fixture is torn down.
    Server.reset();
    EditorTest::TearDown();
    TQorInternalIni& internal = AppSettings().Internal;
    internal.InternalTestUrl = FSaved.TestUrl;
    internal.InternalDocUrl = FSaved.DocUrl;
    internal.AutoInternalTab = FSaved.AutoTab;
  }

  // Shows the editor with the test page answering Status and waits for the check's end.
  void ShowWithTestPage(int Status) {
    // The address has to be in the settings before ShowFor, as the check waited for below reads it
    // from there.
    AppSettings().Internal.InternalTestUrl = Server->Url("/status/" + std::to_string(Status));
    ShowFor("KXH");
    ASSERT_TRUE(MainThread()->PumpUntil(
        [&] { return !Editor->Session().InternalCheck().Running(); }, 8000));
  }
  bool InternalTabVisible() const {
    auto* pages = Control<QTabWidget>(Editor, "confPages");
    // isTabVisible tells whether the tab is offered at all, not whether it is the current one.
    return pages->isTabVisible(pages->indexOf(Page("TabSheet_Internal")));
  }
  QTextBrowser* Browser() const {
    return TInternalPageTestAccess::WebBrowser1(Editor->Session().InternalPage());
  }

  std::unique_ptr<test::THttpServer> Server;

 private:
  // Holds the three settings that SetUp and the tests change.
  struct TSaved {
    std::string TestUrl;
    std::string DocUrl;
    bool AutoTab = true;
  } FSaved;
};

TEST_F(InternalPage, OnlyAnAnsweringTestPageShowsTheTabAndDeveloperMode) {
  struct TCase {
    int Status;
    bool Shown;
  };
  // The 404 case comes first, so the 200 case also shows that a failed check does not stick.
  for (const TCase c : {TCase{404, false}, TCase{200, true}}) {
    SCOPED_TRACE(c.Status);
    ShowWithTestPage(c.Status);
    EXPECT_EQ(Editor->Session().InternalReachable(), c.Shown);
    EXPECT_EQ(InternalTabVisible(), c.Shown);
    EXPECT_EQ(Editor->Session().IsDeveloperMode(), c.Shown);
    // Hidden so that the next round shows the editor afresh and checks again.
    Editor->hide();
  }
}

TEST_F(InternalPage, TheProductIdSelectsItsWikiPageAndLinksGoToTheSystemBrowser) {
  // The server answers /wiki/P7 with this file from its directory.
  std::ofstream(Dir / "wiki_P7") << "<h1>P7 manual</h1><a href=\"other\">next</a>";
  ShowWithTestPage(200);
  ASSERT_TRUE(InternalTabVisible());
  TLinuxDeviceInfo info;
  // The blanks around P7 must be trimmed, since the address expected below has none.
  info.LoadFromLines({"product_name=X", "product_id= P7 ", "QueryDone=1"});
  Editor->Session().SetDeviceInfo(&info);
  Editor->Session().InternalPage().UpdateInternalPage(Editor->Session().InternalReachable());
  EXPECT_EQ(Editor->Session().InternalPage().Address(), Server->Url("/wiki/P7"));
  EXPECT_EQ(Control<QTabWidget>(Editor, "confPages")->currentWidget(), Page("TabSheet_Internal"));
  ASSERT_TRUE(MainThread()->PumpUntil(
      [&] { return Browser()->toPlainText().contains(QStringLiteral("P7 manual")); }, 8000));

  std::vector<QUrl> opened;
  // Records the addresses instead of starting a browser.
  Editor->Session().InternalPage().SetUrlOpener([&](const QUrl& Url) {
    opened.push_back(Url);
    return true;
  });
  // The relative link is resolved against /wiki/P7 and becomes /wiki/other. The file: link must
  // not reach the opener, so one entry is expected after two clicks.
  emit Browser()->anchorClicked(QUrl(QStringLiteral("other")));
  emit Browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString().toStdString(), Server->Url("/wiki/other"));
  // Takes the info away again before the local object goes out of scope.
  Editor->Session().SetDeviceInfo(nullptr);
}

TEST_F(InternalPage, WithoutProductIdTheDeviceLinesShowLiterallyWithTheKeyInRed) {
  ShowWithTestPage(200);
  TLinuxDeviceInfo info;
  // The markup in the name must come out as plain characters: had the browser read it as HTML, the
  // tags would be absent from toPlainText.
  info.LoadFromLines({"product_name=<b>bold</b> & co", "product_id=", "QueryDone=1"});
  Editor->Session().SetDeviceInfo(&info);
  Editor->Session().InternalPage().UpdateInternalPage(Editor->Session().InternalReachable());
  EXPECT_EQ(Editor->Session().InternalPage().Address(), "about:blank");
  const QString text = Browser()->toPlainText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("No product id found!"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("product_name=<b>bold</b> & co"))) << text.toStdString();
  EXPECT_TRUE(Browser()->toHtml().contains(QStringLiteral("color:#ff0000;\">product_id=")))
      << Browser()->toHtml().toStdString();
  Editor->Session().SetDeviceInfo(nullptr);
}

}  // namespace
}  // namespace qor
