/*
 * Exercises what the editor does when its product code changes, by a conversion, a fresh
 * selection, the order code dialog or the code a connected device reports. A test opens the editor
 * with ShowFor, edits the configuration held by the session, calls the product views or clicks the
 * real actions, and then compares configuration text, object identity and widget state. Message
 * boxes are answered by a TModalAnswer and the order code dialog by WhenDialogShown. Both are
 * armed before the call that may open a window, because that call does not return until the window
 * is closed. Configurations are compared as CSV text, so a difference anywhere in the compared
 * sections fails the test.
 */
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "editor/dialogs/order_code_dialog.h"
#include "editor/grids/grid.h"
#include "editor/helpers/interposers.h"
#include "editor/roads/file_road.h"
#include "editor/roads/product_view.h"
#include "editor_fixture.h"
#include "formats/csv_format.h"
#include "foundation/device_info.h"
#include "foundation/display_values.h"
#include "menu_walk.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "test_access.h"

namespace qor::test {
namespace {

// The editor's configuration as CSV, without the header that names the product and the file.
std::string ConfigurationText(TMainform_kxd& Editor) {
  // The version text is fixed and the clock returns a zeroed time, so two calls on equal
  // configurations give equal text whenever they run. A failed write gives an empty string.
  TCSVFormat csv;
  csv.SetSetupData(Editor.Session().GetSetupData());
  csv.SetProgramVersionText("1.0");
  csv.SetNowSource([] { return std::tm{}; });
  TCSVFormat::TLines lines;
  if (!csv.WriteToLines(lines, false, 0)) return {};
  std::string text;
  bool body = false;
  for (const std::string& line : lines) {
    // Once a line starts with "#Port" the flag stays set, so later sections are kept as well. The
    // "#History" check comes before the append, which leaves that line and what follows it out of
    // the text.
    body = body || line.starts_with("#Port");
    if (line.starts_with("#History")) break;
    if (body) text += line + "\n";
  }
  return text;
}

// Must be called before the action that opens the dialog: the zero timer fires only when an event
// loop runs, and during the action that is the modal dialog's own loop. Until a TForm_Code is the
// active modal widget, each firing posts another. The callback is captured by value because this
// function has long returned when it runs.
void WhenDialogShown(std::function<void(TForm_Code&)> Act) {
  QTimer::singleShot(0, [Act] {
    if (auto* dialog = dynamic_cast<TForm_Code*>(QApplication::activeModalWidget())) {
      Act(*dialog);
    } else {
      WhenDialogShown(Act);
    }
  });
}

class ProductConversionTest : public EditorTest {
 protected:
  // Looks the widget or action up by object name. A miss is recorded as a failure but does not
  // stop the test, since GoogleTest's fatal assertions need a function returning void; the caller
  // then holds a null pointer.
  template <typename T>
  T* Find(const char* Name) {
    T* found = Editor->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
  std::string Code() { return Editor->Session().GetProductSettings().GetProductCode(); }
  // Asked from the session on each use, not kept, because a conversion can put another
  // configuration object in its place.
  TKXSetupData* Config() { return Editor->Session().GetSetupData(); }
  // Yields the widget the toolbar made for the action, which is where the tint is painted; the
  // action itself has no palette.
  QWidget* ToolButton(const char* Name) {
    return Find<QToolBar>("ToolBar_Main")->widgetForAction(Find<QAction>(Name));
  }
  // The device of the SSH session answered with these lines.
  void ConnectDevice(std::vector<std::string> Lines) {
    // Appended to each answer, so that a test names only the lines it is about.
    Lines.emplace_back("QueryDone=1");
    Device.LoadFromLines(std::move(Lines));
    Editor->Session().SetDeviceInfo(&Device);
    // The product state and the convert menus are brought up to date explicitly after the device
    // is set, so the checks that follow see widgets matching the new answer.
    Editor->Session().ProductViews().ApplyProductState();
    Editor->Session().ProductViews().UpdateConvertMenus();
  }
  TLinuxDeviceInfo Device;
};

TEST_F(ProductConversionTest, AnUnmodifiedConfigurationStartsFromTheNewProductsDefaults) {
  ShowFor("KXH");
  // Ports the user never touched: the configuration is still new.
  Config()->InsertPortsSilent(nullptr, -1, 3);
  ASSERT_TRUE(Config()->IsNew());
  TModalAnswer answer;
  // Armed only as a detector: had the conversion asked anything, Seen would be true.
  answer.Arm(QMessageBox::Cancel);
  Editor->Session().ProductViews().ChangeProduct("KXP-C1-D");
  EXPECT_FALSE(answer.Seen);
  EXPECT_EQ(Code(), "KXP-C1-D");
  const std::string converted = ConfigurationText(*Editor);
  // Starts a new configuration for the product just selected. Equal text before and after means
  // the conversion already gave that product's defaults and did not carry the three inserted ports
  // over.
  Editor->Session().FileRoad().New1Click();
  EXPECT_EQ(ConfigurationText(*Editor), converted);
  EXPECT_EQ(Editor->Session().GetPreviousSetupData(), nullptr);
}

TEST_F(ProductConversionTest, AModifiedConfigurationIsKeptUnderTheNewCode) {
  ShowFor("KXH");
  // Unlike InsertPortsSilent in the test above, this marks the configuration as modified, which
  // makes the conversion ask about saving and keep the content.
  Config()->InsertPorts(nullptr, -1, 2);
  qor::Device* dev = Config()->InsertDevicesSilent(nullptr, false, -1, 2);
  Config()->InsertObjectsSilent(dev->Index, nullptr, -1, 3);
  Config()->InsertFormulaObjectsSilent(nullptr, -1, 2);
  Config()->GetGeneralConf().DisableKxXmlGeneration = 0;
  ASSERT_NE(Config()->GetLinuxConf(), nullptr);
  Config()->GetLinuxConf()->SetChatFileText("ABORT BUSY\n");
  // Read back through the getter, so the later comparison does not assume that the text is stored
  // exactly as it was passed in.
  const std::string chat = Config()->GetLinuxConf()->GetChatFileText();
  ASSERT_TRUE(Config()->IsModified());
  // The grids have shown what was inserted, as the user saw it.
  Editor->Session().RefreshGrids();
  const std::string before = ConfigurationText(*Editor);
  const int ports = Config()->Ports().Count();
  // Kept for its address only; it is not dereferenced after the conversion, which replaces the
  // object.
  TKXSetupData* old = Config();

  TModalAnswer answer;
  // No declines the saving but lets the conversion go on; Cancel, tested further down, stops it.
  answer.Arm(QMessageBox::No);
  Editor->Session().ProductViews().ChangeProduct("KXH-1112-R211-C0");
  EXPECT_TRUE(answer.Seen);
  EXPECT_EQ(answer.Text, "Configuration has been changed. Do you want to save changes?");
  EXPECT_EQ(Code(), "KXH-1112-R211-C0");
  EXPECT_NE(Config(), old);
  EXPECT_EQ(Editor->Session().GetPreviousSetupData(), nullptr);
  EXPECT_EQ(ConfigurationText(*Editor), before);
  EXPECT_EQ(Config()->GetGeneralConf().DisableKxXmlGeneration, 0);
  EXPECT_EQ(Config()->GetLinuxConf()->GetChatFileText(), chat);
  // Compares addresses: the new configuration must refer to the session's own product settings,
  // not to a copy of them.
  EXPECT_EQ(&Config()->GetProductSettings(), &Editor->Session().GetProductSettings());
  // The port grid shows the copied ports, one column each.
  EXPECT_EQ(Find<TQorGrid>("portConf")->ColCount(), ports + 1);
}

// Ports whose protocol the new product lacks are listed when the conversion ends; they stay.
TEST_F(ProductConversionTest, TheConversionListsThePortsTheNewProductDoesNotSupport) {
  ShowFor("KXH");
  // The count before the insertion is also the zero-based index of the first new port, as the new
  // ports go to the end. The message counts from one: with first = 2, indexes 2, 3 and 4 are
  // listed as Port 3, 4 and 5, with comments IED 1, 2 and 3.
  const int first = Config()->GetPrtCount();
  Config()->InsertPorts(nullptr, -1, 3);
  for (int i = first; i < first + 3; ++i) {
    Config()->Ports().GetItem(i)->SetProtocol(prIec61850Down);
    Config()->Ports().GetItem(i)->SetComment("IED " + std::to_string(i - first + 1));
  }
  // Without this the question about saving would come up first and the armed answer would record
  // that box, not the report.
  Config()->ClearModified();
  TModalAnswer box;
  box.Arm(QMessageBox::Ok);
  Editor->Session().ProductViews().ChangeProduct("KXP-C1-D");
  ASSERT_TRUE(box.Seen);
  EXPECT_EQ(box.Caption, "Converted to KXP-C1-D");
  QStringList expected{"KXP-C1-D does not support these ports' protocols:"};
  for (int i = 0; i < 3; ++i) {
    expected
        << QStringLiteral("Port %1 (IED %2): protocol [61850 v]").arg(first + i + 1).arg(i + 1);
  }
  // Compares the heading and the three port lines; any text after the fourth line is left open.
  EXPECT_EQ(box.Text.split('\n').mid(0, 4), expected) << box.Text.toStdString();
  EXPECT_EQ(Config()->GetPrtCount(), first + 3);

  // A product that has every protocol says nothing.
  TModalAnswer none;
  none.Arm(QMessageBox::Ok);
  Config()->Ports().GetItem(first)->SetComment("changed");
  Config()->ClearModified();
  for (int i = first; i < first + 3; ++i) Config()->Ports().GetItem(i)->SetProtocol(prIec60870Up);
  Editor->Session().ProductViews().ChangeProduct("KXH");
  // Gives a report that was only queued up to 50 ms to appear, so that Seen being false also
  // covers a box opened late.
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(Code(), "KXH");
  EXPECT_FALSE(none.Seen);
}

TEST_F(ProductConversionTest, AnUnknownCodeOrCancelChangesNothing) {
  ShowFor("KXH");
  Config()->InsertPorts(nullptr, -1, 1);
  TKXSetupData* old = Config();
  {
    // The inner scope ends this answer's life before the next one is armed.
    TModalAnswer unasked;
    unasked.Arm(QMessageBox::Cancel);
    // Neither an unknown code nor the current one leads to a question, although the configuration
    // is modified at this point.
    Editor->Session().ProductViews().ChangeProduct("KXZ-1");
    Editor->Session().ProductViews().ChangeProduct("KXH");
    EXPECT_FALSE(unasked.Seen);
  }

  TModalAnswer answer;
  answer.Arm(QMessageBox::Cancel);
  Editor->Session().ProductViews().ChangeProduct("KXF");
  EXPECT_TRUE(answer.Seen);
  EXPECT_EQ(Code(), "KXH");
  // The same object as before, still marked modified: Cancel leaves the user's unsaved work in
  // place.
  EXPECT_EQ(Config(), old);
  EXPECT_TRUE(Config()->IsModified());
}

TEST_F(ProductConversionTest, NoProductOrAnUnknownOneKeepsTheProductAndStartsANewConfiguration) {
  ShowFor("KXH");
  const std::string defaults = ConfigurationText(*Editor);
  for (const char* code : {"", "nonsense"}) {
    SCOPED_TRACE(code);
    // Ports are added again in each pass, so that equality with the defaults shows a new
    // configuration was started and not merely that nothing happened.
    Config()->InsertPortsSilent(nullptr, -1, 2);
    Editor->Session().ProductViews().SelectProduct(code, true);
    EXPECT_EQ(Code(), "KXH");
    EXPECT_EQ(ConfigurationText(*Editor), defaults);
  }
}

TEST_F(ProductConversionTest, BeforeAReadTheDevicesProductIsSelectedWhenKnownAndAnother) {
  ShowFor("KXH");
  Config()->InsertPortsSilent(nullptr, -1, 2);
  const std::string withPorts = ConfigurationText(*Editor);
  // The same product, an unrecognized name and an empty code each leave both the product and the
  // inserted ports alone.
  for (const char* code : {"KXH", "Unknown", ""}) {
    Editor->Session().ProductViews().SwitchToDeviceProduct(code);
    EXPECT_EQ(Code(), "KXH") << code;
  }
  EXPECT_EQ(ConfigurationText(*Editor), withPorts);
  Editor->Session().ProductViews().SwitchToDeviceProduct("KXF");
  EXPECT_EQ(Code(), "KXF");
  EXPECT_NE(ConfigurationText(*Editor), withPorts);
}

TEST_F(ProductConversionTest, ConvertToAsksForTheCodeInTheOrderCodeDialog) {
  ShowFor("KXH");
  QString shown;
  // Registered before trigger(), which returns only after the dialog closes. That is also why
  // capturing shown by reference works: it is filled while this function is still waiting in
  // trigger(). The typed code is then cancelled and must have no effect.
  WhenDialogShown([&shown](TForm_Code& D) {
    shown = TOrderCodeDialogTestAccess::Edit_PC(D)->text();
    TOrderCodeDialogTestAccess::Edit_PC(D)->setText(QStringLiteral("kxp-c1-d"));
    TOrderCodeDialogTestAccess::Button_Cancel(D)->click();
  });
  Find<QAction>("menuConvertTo")->trigger();
  EXPECT_EQ(shown, "KXH");
  EXPECT_EQ(Code(), "KXH");

  WhenDialogShown([](TForm_Code& D) {
    // Typed in lower case on purpose; the code selected afterwards is in upper case.
    TOrderCodeDialogTestAccess::Edit_PC(D)->setText(QStringLiteral("kxp-c1-d"));
    TOrderCodeDialogTestAccess::Button_OK(D)->click();
  });
  Find<QAction>("menuConvertTo")->trigger();
  EXPECT_EQ(Code(), "KXP-C1-D");
}

TEST_F(ProductConversionTest, ADeviceOfAnotherProductIsOfferedAndTintsTheSshButtons) {
  ShowFor("KXH");
  const QColor orange(255, 183, 82);
  // An invalid color stands for a button without a fill, so the checks below use isValid() to tell
  // that the tint is gone.
  auto fill = [](QWidget* Button) {
    return Button->autoFillBackground() ? Button->palette().color(QPalette::Window) : QColor();
  };
  ConnectDevice({"order_code=KXP-C1-D"});
  auto* deviceCode = Find<QToolButton>("menuDevCode");
  // isVisibleTo asks whether the button would show if the editor did, so the result does not
  // depend on the window being on screen.
  EXPECT_TRUE(deviceCode->isVisibleTo(Editor));
  EXPECT_EQ(deviceCode->text(), " Convert to KXP-C1-D");
  EXPECT_TRUE(Find<QAction>("menuConvertToCode")->isVisible());
  EXPECT_EQ(ShownText(Find<QAction>("menuConvertToCode")->text()), "Convert to KXP-C1-D");
  EXPECT_EQ(Find<QToolButton>("menuCode")->text(), "KXH");
  EXPECT_EQ(fill(ToolButton("ToolButton_SSHWrite")), orange);
  EXPECT_EQ(fill(ToolButton("ToolButton_SSHUpdate")), orange);

  // The mismatch bar's button converts to the device's product.
  Find<QPushButton>("BitBtn_convert")->click();
  EXPECT_EQ(Code(), "KXP-C1-D");
  EXPECT_FALSE(deviceCode->isVisibleTo(Editor));
  EXPECT_FALSE(Find<QAction>("menuConvertToCode")->isVisible());
  EXPECT_FALSE(fill(ToolButton("ToolButton_SSHWrite")).isValid());
  EXPECT_FALSE(fill(ToolButton("ToolButton_SSHUpdate")).isValid());

  // A P701 board marks the update button.
  ConnectDevice({"order_code=KXP-C1-D", "cpu_board=P701"});
  EXPECT_EQ(fill(ToolButton("ToolButton_SSHUpdate")), orange);
  EXPECT_FALSE(fill(ToolButton("ToolButton_SSHWrite")).isValid());
}

TEST_F(ProductConversionTest, TheCommonMenuAndThePagesFollowTheProduct) {
  // The items of the Common menu in the order of the table below.
  const char* const items[] = {"DirectProtocolTranslation1",
                               "IntervalGroups1",
                               "ModemSettings1",
                               "menuVPN1",
                               "menuComtrade1",
                               "menuIPsec",
                               "Timezonecustomization1",
                               "menuL2TP1",
                               "menuStaticRouting1",
                               "menuSNMP1",
                               "menuTransparentConnections1",
                               "ReadConfiguration1",
                               "WriteConfiguration1",
                               "CancelActiveTransfer1",
                               "SendReset1"};
  struct Case {
    const char* Code;
    const char* Shown;  // one letter per item above, then the SSH menu
    bool Formulas;
    bool Grouped;
    bool QJButtons;
  };
  // Adjacent literals join into one string of 16 characters, 15 items plus the SSH menu. For
  // KXD/QJ, "011000000001111" shows IntervalGroups1, ModemSettings1 and the last four items, and
  // the final "0" hides SSH1. A new item needs a digit at the same position in each row.
  const Case cases[] = {
      {"KXD/QJ",
       "011000000001111"
       "0",
       true, true, true},
      {"KXH",
       "100111111110000"
       "1",
       true, true, false},
      {"KXQ",
       "101101111110000"
       "1",
       true, true, false},
      {"KXP",
       "101101111110000"
       "1",
       false, false, false},
      {"KXP-C1-D",
       "101101111110000"
       "1",
       true, true, false},
      {"QJN",
       "000000100011111"
       "1",
       true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    ShowFor(c.Code);
    ASSERT_EQ(Code(), c.Code);
    auto shown = [&] {
      std::string text;
      for (const char* item : items) text += Find<QAction>(item)->isVisible() ? '1' : '0';
      return text + (Find<QMenu>("SSH1")->menuAction()->isVisible() ? '1' : '0');
    };
    // Already before the menu first opens, so that a hidden item's shortcut does nothing.
    EXPECT_EQ(shown(), c.Shown);
    // Emits the signal the menu sends when opening, so its handler runs without a popup; the
    // visibility must not change by it.
    emit Find<QMenu>("KXD1")->aboutToShow();
    EXPECT_EQ(shown(), c.Shown);
    auto* pages = Find<QTabWidget>("confPages");
    EXPECT_EQ(pages->isTabVisible(pages->indexOf(Find<QWidget>("formulaConfPage"))), c.Formulas);
    EXPECT_EQ(Editor->Session().ProductViews().GroupObjects(), c.Grouped);
    auto* qj = Find<QTabWidget>("PageControlQJIO");
    for (const char* sheet : {"TabSheetExMMB", "TabSheetExM1", "TabSheetExM2"}) {
      EXPECT_EQ(qj->isTabVisible(qj->indexOf(Find<QWidget>(sheet))), c.QJButtons) << sheet;
    }
    // This sheet stays visible for each product in the table, whatever QJButtons says.
    EXPECT_TRUE(qj->isTabVisible(qj->indexOf(Find<QWidget>("TabSheetExMM"))));
  }
}

TEST_F(ProductConversionTest, CtrlQUPSwitchesDeveloperModeOn) {
  ShowFor("KXH");
  struct Key {
    Qt::Key Code;
    bool Ctrl;
  };
  // Each key pressed and released on Target, passed up to its parents as far as they ignore it.
  auto type = [](QWidget* Target, std::initializer_list<Key> Keys) {
    for (const Key& k : Keys) {
      const Qt::KeyboardModifiers mods = k.Ctrl ? Qt::ControlModifier : Qt::NoModifier;
      QKeyEvent press(QEvent::KeyPress, k.Code, mods);
      QApplication::sendEvent(Target, &press);
      QKeyEvent release(QEvent::KeyRelease, k.Code, mods);
      QApplication::sendEvent(Target, &release);
    }
  };
  auto* debug = Find<QAction>("ToolButton_Debug");
  auto* vexcal = Find<QAction>("ToolButton_VX");
  QWidget* grid = Find<TQorGrid>("portConf")->View()->viewport();
  // A letter between them spoils the sequence until a key comes without Ctrl, even the right
  // letters after it.
  type(Editor, {{Qt::Key_Q, true}, {Qt::Key_B, true}, {Qt::Key_U, true}, {Qt::Key_P, true}});
  EXPECT_FALSE(Editor->Session().IsDeveloperMode());
  type(Editor, {{Qt::Key_Q, true}, {Qt::Key_U, true}, {Qt::Key_P, true}});
  EXPECT_FALSE(Editor->Session().IsDeveloperMode());
  // A key without Ctrl starts the sequence again, also in its middle and in a grid.
  type(grid, {{Qt::Key_Right, false}, {Qt::Key_Q, true}, {Qt::Key_U, true}});
  // Drops the Q and U already matched, so the P that follows is not enough by itself.
  type(grid, {{Qt::Key_Down, false}});
  type(grid, {{Qt::Key_P, true}});
  EXPECT_FALSE(Editor->Session().IsDeveloperMode());
  EXPECT_FALSE(debug->isVisible());
  // Only the letters A to W count: X, Y and Z leave the sequence as it was. Keys typed in a
  // grid count once, however far up they travel.
  type(grid, {{Qt::Key_Down, false},
              {Qt::Key_Q, true},
              {Qt::Key_X, true},
              {Qt::Key_U, true},
              {Qt::Key_P, true}});
  EXPECT_TRUE(Editor->Session().IsDeveloperMode());
  EXPECT_TRUE(debug->isVisible());
  EXPECT_TRUE(vexcal->isVisible());
  EXPECT_TRUE(Editor->Session().GetProductSettings().HasFeature(7));
  EXPECT_TRUE(Editor->Session().GetProductSettings().HasFeature(27));
  // Another product keeps the features of developer mode.
  Editor->Session().ProductViews().SelectProduct("KXQ", true);
  EXPECT_TRUE(Editor->Session().GetProductSettings().HasFeature(7));
  EXPECT_TRUE(Editor->Session().GetProductSettings().HasFeature(27));
  // The application takes its keyboard modifiers from the last key pressed: one without Ctrl,
  // so that the tests after this one do not run as if Ctrl were held.
  type(Find<TQorGrid>("portConf")->View()->viewport(), {{Qt::Key_Down, false}});
  EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

TEST_F(ProductConversionTest, TheProductCodeStandsAtTheMenuBarsRightEnd) {
  ShowFor("KXQ");
  QWidget* corner = Editor->menuBar()->cornerWidget(Qt::TopRightCorner);
  ASSERT_NE(corner, nullptr);
  auto* code = Find<QToolButton>("menuCode");
  auto* spacer = Find<QWidget>("menuRightSpacer");
  EXPECT_EQ(code->parentWidget(), corner);
  EXPECT_EQ(code->text(), "KXQ");
  EXPECT_EQ(spacer->width(), 50);
  EXPECT_LT(code->geometry().right(), spacer->geometry().left());

  // A longer code after a conversion, then the offer of a device of another product beside it:
  // both whole, side by side, inside the bar and clear of its menus.
  auto* offer = Find<QToolButton>("menuDevCode");
  // Pending events are processed first so that layout changes caused by a new text take effect
  // before anything is measured. Positions are mapped into the menu bar's coordinates, the ones
  // its rect and actionGeometry use. A width of at least the size hint means the text is not cut
  // off, and hidden buttons are skipped.
  auto check = [&](const char* What) {
    SCOPED_TRACE(What);
    QApplication::processEvents();
    const QRect bar = Editor->menuBar()->rect();
    const QRect lastMenu = Editor->menuBar()->actionGeometry(Editor->menuBar()->actions().last());
    for (QToolButton* button : {code, offer}) {
      if (!button->isVisibleTo(Editor)) continue;
      const QRect place(button->mapTo(Editor->menuBar(), QPoint(0, 0)), button->size());
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
      EXPECT_TRUE(bar.contains(place)) << button->text().toStdString();
      EXPECT_FALSE(place.intersects(lastMenu)) << button->text().toStdString();
    }
    if (offer->isVisibleTo(Editor)) EXPECT_LT(offer->geometry().right(), code->geometry().left());
  };
  Config()->InsertPorts(nullptr, -1, 1);
  // Keeps the question about saving away, as no answer is armed in this test.
  Config()->ClearModified();
  Editor->Session().ProductViews().ChangeProduct("KXH-1112-R211-C0");
  EXPECT_EQ(code->text(), "KXH-1112-R211-C0");
  check("converted");
  ConnectDevice({"order_code=KXP-C1-D"});
  EXPECT_EQ(offer->text(), " Convert to KXP-C1-D");
  check("a device of another product");
  ConnectDevice({"order_code=KXH-1112-R211-C0"});
  check("the device of the product");
}

}  // namespace
}  // namespace qor::test
