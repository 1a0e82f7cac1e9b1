/*
 * Checks the validity colours of edit fields and the routing of action hints to the status bar. A
 * field's state lives in its Tag, with -1 for invalid, and its colour is worked out from the Tag
 * and the enabled state. The status bar test sends a hint the way a menu does and follows it to a
 * panel, to a handler or to the simple text.
 */
#include "editor/helpers/interposers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusTipEvent>

#include "editor/dialogs/status_bar.h"

namespace qor {
namespace {

// Base is the palette role that a line edit paints its background with.
QColor Background(const QLineEdit& Edit) {
  return Edit.palette().color(QPalette::Base);
}

TEST(Interposers, InvalidFieldStaysInvalidAcrossDisableAndEnable) {
  QLineEdit edit;
  TForm::SetEditValid(&edit, false);
  EXPECT_EQ(GetTag(&edit), -1);
  EXPECT_EQ(Background(edit), QColor(255, 110, 74));
  // Disabling gives the field the button colour but leaves the Tag at -1, so the invalid colour
  // can return once the field is enabled.
  edit.setEnabled(false);
  TForm::UpdateEditColor(&edit);
  EXPECT_EQ(Background(edit), QApplication::palette().color(QPalette::Button));
  edit.setEnabled(true);
  TForm::UpdateEditColor(&edit);
  EXPECT_EQ(Background(edit), QColor(255, 110, 74));
}

TEST(Interposers, ValidRestoresWindowTextAndWindowColour) {
  QLineEdit edit;
  // A font colour of the field's own, to show which call resets it: marking the field valid does,
  // marking it invalid does not.
  QPalette red = edit.palette();
  red.setColor(QPalette::Text, Qt::red);
  edit.setPalette(red);
  TForm::SetEditValid(&edit, false);
  // Invalid leaves the font colour alone.
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::red));
  TFrame::SetControlValid(&edit, true);
  EXPECT_EQ(GetTag(&edit), 1);
  EXPECT_EQ(edit.palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
  EXPECT_EQ(Background(edit), QApplication::palette().color(QPalette::Base));
}

TEST(Interposers, ControlValidSetsTheTagOnly) {
  QLineEdit edit;
  const QColor before = Background(edit);
  // The colour lags behind the Tag until RefreshEditValid or a similar call applies it.
  TForm::SetControlValid(&edit, false);
  EXPECT_EQ(GetTag(&edit), -1);
  EXPECT_EQ(Background(edit), before);
  // A Tag other than -1 counts as valid.
  SetTag(&edit, 7);
  TForm::RefreshEditValid(&edit);
  EXPECT_EQ(Background(edit), QApplication::palette().color(QPalette::Base));
}

TEST(StatusBar, ActionHintsGoToTheHintPanel) {
  QMainWindow window;
  auto* bar = new TCustStatsBar(&window);
  window.setCentralWidget(bar);
  bar->AddPanel("Status", 50);
  bar->AddPanel("Errors", 200);
  // Panels count from 0, so hints go to "Errors", while "Status" must keep its text.
  bar->AutoHintPanelNr = 1;
  bar->TakeHintsFrom(&window);
  QAction* about = window.menuBar()->addMenu("&Help")->addAction("&About...");
  // The part before the bar becomes the tool tip, the part after it the status tip.
  SetActionHint(about, "About|Shows information about this program");
  EXPECT_EQ(about->toolTip(), "About");
  EXPECT_EQ(about->statusTip(), "Shows information about this program");
  // What a menu sends while the mouse is on the item.
  about->showStatusText(window.menuBar());
  EXPECT_EQ(bar->PanelText(1), "Shows information about this program");
  EXPECT_EQ(bar->PanelText(0), "Status");

  // A handler that takes the hint, or AutoHint off, leaves the panel alone.
  bar->OnHint = [](const QString&) { return true; };
  EXPECT_FALSE(bar->ShowHint("x"));
  // The handler is removed first, so that AutoHint alone decides the next call.
  bar->OnHint = nullptr;
  bar->AutoHint = false;
  EXPECT_FALSE(bar->ShowHint("x"));
  EXPECT_EQ(bar->PanelText(1), "Shows information about this program");
  // A bar without panels shows it as its simple text.
  TCustStatsBar plain;
  EXPECT_TRUE(plain.ShowHint("plain"));
  EXPECT_EQ(plain.SimpleText(), "plain");
}

}  // namespace
}  // namespace qor
