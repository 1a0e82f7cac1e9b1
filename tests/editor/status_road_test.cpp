#include <QMainWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/dialogs/status_bar.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/status_road.h"
#include "foundation/product_conf.h"
#include "foundation/progress.h"
#include "foundation/ui_services.h"
#include "model/setup_data.h"
#include "quiet_session.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

// The road alone, on a stand-in document: the questions before a deletion go to the document,
// and the caption names the document's file.
struct StatusRoadAlone : ::testing::Test {
  StatusRoadAlone() {
    View.Window = &Window;
    View.StatusBar1 = &StatusBar;
  }

  // Members are constructed in this order, so Road has to stay last: its initializer uses four of
  // those above it.
  TStandInDocument Document;
  TProductConfSettings Product;
  TProgressUpdater Progress;
  QMainWindow Window;
  TCustStatsBar StatusBar;
  TEditorView View;
  TQuietSession Session;
  TStatusRoad Road{Document, Product, View, Session};
};

TEST_F(StatusRoadAlone, ADeletionAsksTheDocumentAndTakesItsAnswer) {
  struct Case {
    int Kind;
    int Count;
    int First;
    int Answer;
    bool Allowed;
    const char* Question;  // null: nothing asked
  };
  // First counts from zero, the question from one: First 2 with Count 1 asks about Port 3, First 4
  // with Count 2 about Devices 5,6. The last two rows ask nothing, and their answers are set
  // against the result: zero objects are refused despite a Yes, formulas allowed despite a No.
  const Case cases[] = {
      {kx_ckPorts, 1, 2, mb::IDYES, true, "Port 3 is about to be deleted. Are you sure?"},
      {kx_ckPorts, 3, 0, mb::IDNO, false, "Ports 1..3 are about to be deleted. Are you sure?"},
      {kx_ckDevices, 2, 4, mb::IDYES, true,
       "Devices 5,6 and all their objects are about to be deleted. Are you sure?"},
      {kx_ckObjects, 1, 0, mb::IDNO, false, "About to erase 1 Object. Are You Sure?"},
      {kx_ckObjects, 7, 0, mb::IDYES, true, "About to erase 7 Objects. Are You Sure?"},
      {kx_ckObjects, 0, 0, mb::IDYES, false, nullptr},
      {kx_ckFormulas, 2, 0, mb::IDNO, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Question != nullptr ? c.Question : "no question");
    // One document serves the whole loop, so the previous case's question must go before the exact
    // comparison below.
    Document.Messages.clear();
    Document.Answer = c.Answer;
    EXPECT_EQ(Road.ConfirmDeletion(c.Kind, c.Count, c.First), c.Allowed);
    const std::vector<std::string> asked =
        c.Question != nullptr ? std::vector<std::string>{c.Question} : std::vector<std::string>{};
    EXPECT_EQ(Document.Messages, asked);
  }
}

TEST_F(StatusRoadAlone, TheCaptionNamesTheDocumentsFileAndMarksAModifiedOne) {
  Product.SetProductCode("KXD");
  Road.UpdateCaption("/tmp/a.kxc");
  EXPECT_EQ(Document.FileName, "/tmp/a.kxc");
  EXPECT_EQ(Window.windowTitle().toStdString(), "KXD Setup - /tmp/a.kxc");
  EXPECT_EQ(Road.ApplicationTitle().toStdString(), "KXD Setup");

  // No name keeps the document's own.
  Document.Setup->SetModified(true);
  Road.UpdateCaption();
  EXPECT_EQ(Window.windowTitle().toStdString(), "KXD Setup - /tmp/a.kxc *");
}

}  // namespace
}  // namespace qor::test
