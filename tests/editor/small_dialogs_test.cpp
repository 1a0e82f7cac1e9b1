/*
 * Drives the editor's small dialogs as a user would and checks their texts, limits and results. A
 * modal dialog blocks its caller inside exec(), so a test first arms WhenWidgetModal, then opens
 * the dialog, and the armed function presses keys or clicks buttons from within the dialog's own
 * event loop. Several forms are shared instances handed out by getter functions, so the tests
 * clear or detach what they leave in them. The PropView fixture gives its form settings in a
 * temporary folder, and AnswerHostKey wraps one host-key question from asking to answer.
 */
#include "editor/dialogs/small_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "editor/dialogs/log_form.h"
#include "foundation/settings.h"
#include "frames_access.h"
#include "modal_answer.h"
#include "test_access.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Sends the press and the release synchronously, so the widget has handled both when this returns,
// and it need not hold the keyboard focus. A line edit inserts Text, while keys such as Escape and
// Backspace work by Key alone and leave Text empty.
void PressMaskKey(QWidget* Target, int Key, const QString& Text = {}) {
  QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
  QApplication::sendEvent(Target, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
  QApplication::sendEvent(Target, &release);
}

// Does to the next modal window what a user would, once it is up.
void WhenWidgetModal(std::function<void(QWidget*)> Act) {
  // The zero timer fires only when an event loop runs, which is normally the loop inside exec().
  // That is why this is called before the dialog opens.
  QTimer::singleShot(0, [Act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      Act(modal);
    } else {
      // No modal window is up yet, so it arms itself again for the next turn of the loop. Each
      // call serves one modal window, and a test that opens a dialog twice must arm twice.
      WhenWidgetModal(Act);
    }
  });
}

TEST(LogForm, KeepsTheLast500LinesWithTimeAndTag) {
  TLogForm* log = GetLogForm();
  EXPECT_EQ(GetLogForm(), log);
  EXPECT_EQ(log->windowTitle(), "Log");
  EXPECT_TRUE(TLogFormTestAccess::RichEdit1(*log)->isReadOnly());
  // The log form is one shared instance, so lines added earlier in the process would spoil the
  // count.
  TLogFormTestAccess::RichEdit1(*log)->clear();
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  for (int i = 1; i <= 501; ++i) log->AddLine("OK", "line " + std::to_string(i));
  QTextDocument* doc = TLogFormTestAccess::RichEdit1(*log)->document();
  ASSERT_EQ(doc->blockCount(), 500);
  const QString first = doc->firstBlock().text();
  EXPECT_TRUE(first.endsWith(": [OK] line 2")) << first.toStdString();
  EXPECT_TRUE(doc->lastBlock().text().endsWith(": [OK] line 501"));
  // The short date, then a time with seconds.
  const QString stamp = first.left(first.indexOf(QStringLiteral(": [")));
  // Midnight may pass between taking today and adding the lines, so the date as it is now is
  // accepted as well.
  EXPECT_TRUE(stamp.startsWith(today + ' ') ||
              stamp.startsWith(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)))
      << stamp.toStdString();
  // Two colons mean hours, minutes and seconds. The stamp was cut before the \": [\" separator, so
  // that colon is not counted.
  EXPECT_EQ(stamp.count(':'), 2) << stamp.toStdString();
  // Windows-1252 bytes reach the window as their characters.
  log->AddLine("Error",
               "Gr\xfc\xdf"
               "e");
  // The literal above is split after \\xdf because a hex escape takes in every hex digit that
  // follows, and the letter e is one.
  EXPECT_TRUE(doc->lastBlock().text().endsWith(QString::fromUtf8(": [Error] Grüße")));
  // The new line pushed out another old one, so the count stays at the limit.
  EXPECT_EQ(doc->blockCount(), 500);
  // It opens large enough to read a line whole, and many of them.
  log->show();
  // The sizes are measured in the log's own font, so the check holds on displays with other fonts
  // or scaling.
  const QFontMetrics metrics(TLogFormTestAccess::RichEdit1(*log)->font());
  const QRect text = TLogFormTestAccess::RichEdit1(*log)->viewport()->rect();
  EXPECT_GE(text.width(), metrics.horizontalAdvance(doc->lastBlock().text() + " with more"));
  EXPECT_GE(text.height(), metrics.lineSpacing() * 20);
  log->hide();
}

TEST(ResetForm, TextsFirstCodeOnShowAndAControllerNumberOfAtMost255) {
  const auto owned = std::make_unique<TresetForm>();
  TresetForm* reset = owned.get();
  EXPECT_EQ(reset->windowTitle(), "Send Reset");
  EXPECT_EQ(TSmallDialogsTestAccess::GroupBox1(reset)->title(), "Reset Code and meaning");
  ASSERT_EQ(TSmallDialogsTestAccess::ComboBoxCode(reset)->count(), 3);
  EXPECT_EQ(TSmallDialogsTestAccess::ComboBoxCode(reset)->itemText(0), "1 - Reset");
  EXPECT_EQ(TSmallDialogsTestAccess::ComboBoxCode(reset)->itemText(1), "2 - Reset + Clear Buffers");
  EXPECT_EQ(TSmallDialogsTestAccess::ComboBoxCode(reset)->itemText(2), "3 - Reset + Clear Setup");
  EXPECT_EQ(TSmallDialogsTestAccess::Button_OK(reset)->text(), "OK");
  EXPECT_EQ(TSmallDialogsTestAccess::Button_Cancel(reset)->text(), "Cancel");
  EXPECT_EQ(TSmallDialogsTestAccess::Label_Controller(reset)->text(), "Controller:");

  // Every showing starts with the first code; OK gives the chosen one.
  TSmallDialogsTestAccess::ComboBoxCode(reset)->setCurrentIndex(2);
  // Armed before exec(), since exec() returns only after the dialog has been answered.
  WhenWidgetModal([](QWidget* w) {
    auto* form = static_cast<TresetForm*>(w);
    // Index 2 was selected before the showing, so a code of 1 proves that showing moved the choice
    // back to the first entry.
    EXPECT_EQ(form->Code(), 1);
    TSmallDialogsTestAccess::ComboBoxCode(form)->setCurrentIndex(1);
    TSmallDialogsTestAccess::Button_OK(form)->click();
  });
  EXPECT_EQ(reset->exec(), QDialog::Accepted);
  // The code is the index plus one, and it can still be read after the dialog has closed: index 1
  // gives 2.
  EXPECT_EQ(reset->Code(), 2);
  EXPECT_TRUE(TSmallDialogsTestAccess::MaskEdit1(reset)->isHidden());
  EXPECT_TRUE(TSmallDialogsTestAccess::Label_Controller(reset)->isHidden());
  WhenWidgetModal([](QWidget* w) {
    TSmallDialogsTestAccess::Button_Cancel(static_cast<TresetForm*>(w))->click();
  });
  EXPECT_EQ(reset->exec(), QDialog::Rejected);

  // Typed is sent one key at a time, and Expected is the whole field afterwards.
  struct Case {
    QString Typed;
    QString Expected;
  };
  // Typing 2, 5, 6 must end as 255, not 256. Letters and the minus sign drop out without stopping
  // the digits after them, so 2a5 leaves 25. The long run of nines is beyond a 64-bit integer and
  // must still end at 255.
  const Case cases[] = {
      {"25", "25"},   {"255", "255"}, {"256", "255"},
      {"300", "255"}, {"2a5", "25"},  {"99999999999999999999999", "255"},
      {"-7", "7"},
  };
  for (const Case& c : cases) {
    // The field keeps its text between cases, so each one has to start from empty.
    TSmallDialogsTestAccess::MaskEdit1(reset)->clear();
    // Qt's key codes for letters are those of the capitals, hence toUpper(). The text keeps the
    // character as typed, and digits and the minus sign are the same either way.
    for (QChar ch : c.Typed)
      PressMaskKey(TSmallDialogsTestAccess::MaskEdit1(reset), ch.toUpper().unicode(), QString(ch));
    EXPECT_EQ(TSmallDialogsTestAccess::MaskEdit1(reset)->text(), c.Expected)
        << c.Typed.toStdString();
  }
  // Backspace still edits.
  TSmallDialogsTestAccess::MaskEdit1(reset)->setText("255");
  PressMaskKey(TSmallDialogsTestAccess::MaskEdit1(reset), Qt::Key_Backspace);
  EXPECT_EQ(TSmallDialogsTestAccess::MaskEdit1(reset)->text(), "25");
}

// Neither dialog has a refusing answer: Escape and closing the window both count as OK, so exec()
// must return Accepted in each case.
TEST(SmallDialogs, EscapeEndsTheHintsAndTheAboutBoxWithOK) {
  ThelpForm* help = GetHelpForm();
  EXPECT_EQ(GetHelpForm(), help);
  EXPECT_EQ(help->windowTitle(), "General Hints");
  EXPECT_TRUE(TSmallDialogsTestAccess::Memo1(help)->isReadOnly());
  EXPECT_EQ(TSmallDialogsTestAccess::Memo1(help)->toPlainText(),
            "Tips:\n"
            "\n"
            "Copying and Pasting is achieved through Ctrl and Shift Keys.\n"
            "Shift + Left Click on a Object's value will copy it and Ctrl + Left Click\n"
            "will Paste it to another Object. Copying and Pasting is allowed only on\n"
            "indentical parameters, for example Copying some Object's SubTypeUp\n"
            "to another Object's SubTypeUp will succeed, but Copying some\n"
            "Object's SubTypeUp to another Object's SubTypeDown will fail.\n"
            "\n"
            "The small red triangle on some cells means there is a hint there, if you\n"
            "pause your mouse cursor on it for few seconds, the hint is displayed.");

  TAboutBox* about = GetAboutBox();
  EXPECT_EQ(GetAboutBox(), about);
  EXPECT_EQ(about->windowTitle(), "About");
  EXPECT_EQ(TSmallDialogsTestAccess::ProductName(about)->text(), "qor");
  EXPECT_EQ(TSmallDialogsTestAccess::Version(about)->text().toStdString(),
            AppSettings().ProgramVersion);
  EXPECT_EQ(TSmallDialogsTestAccess::Comments(about)->text(),
            "For Configuring KX/QJ/RTU Devices Only");
  EXPECT_EQ(TSmallDialogsTestAccess::OKButton(about)->text(), "OK");
  EXPECT_TRUE(TSmallDialogsTestAccess::OKButton(about)->isDefault());
  EXPECT_FALSE(TSmallDialogsTestAccess::ProgramIcon(about)->pixmap().isNull());

  // The casts give both pointers one type, which the braced list needs.
  for (QDialog* dialog : {static_cast<QDialog*>(help), static_cast<QDialog*>(about)}) {
    WhenWidgetModal([](QWidget* w) { PressMaskKey(w, Qt::Key_Escape); });
    EXPECT_EQ(dialog->exec(), QDialog::Accepted) << dialog->windowTitle().toStdString();
    EXPECT_FALSE(dialog->isVisible());
    // Second showing of the same instance, this time ended through the window's close instead of a
    // key.
    WhenWidgetModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(dialog->exec(), QDialog::Accepted) << dialog->windowTitle().toStdString();
  }
}

// Gives the property form a fresh settings object whose ini file lies in a private temporary
// folder. The form is shared and outlives each test, while the settings belong to the fixture.
class PropView : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    Dir = fs::temp_directory_path() / ("qor-propview-" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same process id would bring in an old ini file.
    fs::remove_all(Dir);
    fs::create_directories(Dir / "config");
    TSettings::Environment env;
    env.ExeName = (Dir / "qor").string();
    env.ConfigFolder = (Dir / "config").string() + "/";
    env.SystemTempFolder = Dir.string() + "/";
    Settings = std::make_unique<TSettings>(env);
    Settings->LoadIni();
    Form = GetPropViewForm();
    Form->SetSettings(Settings.get());
  }
  void TearDown() override {
    // The form holds a plain pointer to the settings, so it must let go of them before the
    // fixture's destructor frees them.
    Form->SetSettings(nullptr);
    fs::remove_all(Dir);
  }
  // Reads the whole file in binary mode, so line ends stay as written. A file that cannot be
  // opened gives an empty string, and a search in it then finds nothing.
  std::string Ini() const {
    std::ifstream in(Settings->IniFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Looks under the named section only, comparing column 0, and gives nullptr when nothing
  // matches. The tests use the result at once, so they must name a key that exists.
  QTreeWidgetItem* Row(const QString& Section, const QString& Key) const {
    for (int i = 0; i < TSmallDialogsTestAccess::JvInspector1(Form)->topLevelItemCount(); ++i) {
      QTreeWidgetItem* category = TSmallDialogsTestAccess::JvInspector1(Form)->topLevelItem(i);
      if (category->text(0) != Section) continue;
      for (int k = 0; k < category->childCount(); ++k) {
        if (category->child(k)->text(0) == Key) return category->child(k);
      }
    }
    return nullptr;
  }

  fs::path Dir;
  std::unique_ptr<TSettings> Settings;
  // Not owned: it comes from GetPropViewForm().
  TForm_PropView* Form = nullptr;
};

TEST_F(PropView, ShowsEveryIniKeyAndClosingWritesTheIni) {
  EXPECT_EQ(GetPropViewForm(), Form);
  EXPECT_EQ(Form->windowTitle(), "Form_PropView");
  Form->show();
  QTreeWidget* tree = TSmallDialogsTestAccess::JvInspector1(Form);
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  const TDravikIni* sections[] = {&Settings->Communication, &Settings->Options,
                                  &Settings->Internal};
  const char* names[] = {"Communication", "Options", "Internal"};
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* category = tree->topLevelItem(i);
    EXPECT_EQ(category->text(0), names[i]);
    EXPECT_TRUE(category->isExpanded()) << names[i];
    const auto& keys = sections[i]->Keys();
    // Must stop the test on a mismatch, because the loop below indexes keys by the row number.
    ASSERT_EQ(category->childCount(), static_cast<int>(keys.size())) << names[i];
    for (int k = 0; k < category->childCount(); ++k) {
      EXPECT_EQ(category->child(k)->text(0).toStdString(), keys[static_cast<size_t>(k)].Name);
      // The rows match Keys() one for one, so this also holds the key lists themselves to names
      // without a password in them.
      EXPECT_FALSE(category->child(k)->text(0).contains("pw", Qt::CaseInsensitive));
      EXPECT_FALSE(category->child(k)->text(0).contains("password", Qt::CaseInsensitive));
    }
  }
  EXPECT_EQ(Row("Communication", "BaudRate")->text(1), "9600");

  // Typed values reach the settings; what does not read as the key's kind is not taken.
  Row("Communication", "NetworkPort")->setText(1, "2405");
  EXPECT_EQ(Settings->Communication.NetworkPort, 2405);
  Row("Communication", "BaudRate")->setText(1, "fast");
  EXPECT_EQ(Settings->Communication.BaudRate, 9600);
  // The refused text is also taken back from the cell, so the row and the setting stay in step.
  EXPECT_EQ(Row("Communication", "BaudRate")->text(1), "9600");
  // A yes-or-no key is edited by the check box in the value column, not by text.
  Row("Communication", "UseSSH")->setCheckState(1, Qt::Unchecked);
  EXPECT_FALSE(Settings->Communication.UseSSH);
  Row("Options", "ListSeparator")->setText(1, ";");
  EXPECT_EQ(Settings->Options.ListSeparator, ';');
  Row("Communication", "NetworkIP")->setText(1, "10.0.0.7");
  EXPECT_EQ(Settings->Communication.NetworkIP, "10.0.0.7");

  // Editing changes the settings in memory only, and the file first appears when the form closes.
  ASSERT_FALSE(fs::exists(Settings->IniFileName));
  Form->close();
  const std::string ini = Ini();
  EXPECT_NE(ini.find("NetworkPort=2405"), std::string::npos) << ini;
  EXPECT_NE(ini.find("UseSSH=False"), std::string::npos) << ini;
  EXPECT_NE(ini.find("NetworkIP=10.0.0.7"), std::string::npos) << ini;

  // Closed without a change, it writes again; showing again shows what was saved.
  fs::remove(Settings->IniFileName);
  // The file was just removed, so whatever is found in it next was written by this closing, which
  // goes through Escape and exec() rather than close().
  WhenWidgetModal([](QWidget* w) { PressMaskKey(w, Qt::Key_Escape); });
  Form->exec();
  EXPECT_NE(Ini().find("NetworkPort=2405"), std::string::npos);
  Form->show();
  EXPECT_EQ(Row("Communication", "NetworkPort")->text(1), "2405");
  Form->close();
}

// Answers the next host-key question and returns what the asker got.
std::string AnswerHostKey(bool Changed, const std::function<void(QMessageBox*)>& Act,
                          QString* Text = nullptr, QMessageBox::Icon* Icon = nullptr) {
  // Capturing by reference works because the asking call below returns only once the box is
  // answered, while these locals still exist.
  WhenWidgetModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    // Text and icon are copied before Act runs, since Act closes the box.
    if (Text) *Text = box->text();
    if (Icon) *Icon = box->icon();
    Act(box);
  });
  // A marker that no button gives, so an answer the asker left untouched differs from one it
  // emptied.
  std::string answer = "unset";
  if (Changed) {
    AskUpdateHostKey("ssh-ed25519 255 SHA256:abc", answer);
  } else {
    AskStoreHostKey("ssh-ed25519 255 SHA256:abc", answer);
  }
  return answer;
}

TEST(HostKeyQuestions, TextsWholeAndTheAnswerOfEachButton) {
  const std::string store = StoreHostKeyText("FP");
  EXPECT_EQ(store,
            "The server's host key is not cached in the registry.\r\n"
            "You have no guarantee that the server isthe computer you think it is.\r\n"
            "The server's rsa2 key fingerprint is:  FP \r\n"
            "[Yes] If you trust this host and to add the key to PuTTY's cache and carry on "
            "connecting.\r\n"
            "[No] If you want to carry on connecting just once, without adding the key to the "
            "cache.\r\n"
            "[Cancel] If you do not trust this host and to abandon the connection.");
  const std::string update = UpdateHostKeyText("FP");
  EXPECT_EQ(update,
            "WARNING - POTENTIAL SECURITY BREACH! \r\n"
            "The server's host key does not match the one PuTTY has cached in the registry. This "
            "means that either the server administrator has changed the host key, or you have "
            "actually connected to another computer pretending to be the server. \r\n"
            "The new rsa2 key fingerprint is: FP\r\n"
            "If you were expecting this change and trust the new key, \r\n"
            "[Yes] update PuTTY's cache and continue connecting. \r\n"
            "[No] if you want to carry on connecting but without updating the cache. \r\n"
            "[Cancel] if you want to abandon the connection completely.  Cancel is the ONLY "
            "guaranteed safe choice.");

  // Without the dialogs nobody trusts a key.
  THostKeyQuestions* previous = SetHostKeyQuestions(nullptr);
  std::string answer = "unset";
  AskStoreHostKey("FP", answer);
  EXPECT_EQ(answer, "");
  // Set back, so that the second question has to clear the answer by itself.
  answer = "unset";
  AskUpdateHostKey("FP", answer);
  EXPECT_EQ(answer, "");

  // Lives on this test's stack while registered for the whole process, so the previous object must
  // be put back before the test returns.
  TQtHostKeyQuestions dialogs;
  SetHostKeyQuestions(&dialogs);
  const std::string fingerprint = "ssh-ed25519 255 SHA256:abc";
  // Makes an action for one button. Button is captured by value, as the returned function is
  // called after press has ended.
  auto press = [](QMessageBox::StandardButton Button) {
    return [Button](QMessageBox* box) { box->button(Button)->click(); };
  };
  struct Case {
    const char* Name;
    std::function<void(QMessageBox*)> Act;
    std::string Expected;
  };
  const Case cases[] = {
      {"Yes", press(QMessageBox::Yes), "y"},
      {"No", press(QMessageBox::No), "n"},
      {"Cancel", press(QMessageBox::Cancel), ""},
      {"Escape", [](QMessageBox* box) { PressMaskKey(box, Qt::Key_Escape); }, ""},
      {"close", [](QMessageBox* box) { box->close(); }, ""},
  };
  // Both questions go through the same five endings. Escape and closing the window must give the
  // empty answer, as Cancel does, and never a yes or a no.
  for (bool changed : {false, true}) {
    for (const Case& c : cases) {
      QString text;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      EXPECT_EQ(AnswerHostKey(changed, c.Act, &text, &icon), c.Expected) << c.Name << changed;
      std::string expected =
          changed ? UpdateHostKeyText(fingerprint) : StoreHostKeyText(fingerprint);
      // CR LF is one line break on the screen.
      for (std::size_t p; (p = expected.find("\r\n")) != std::string::npos;) expected.erase(p, 1);
      // The loop above erases only the CR of each pair, so the LF stays and the search ends when
      // no pair is left.
      EXPECT_EQ(text.toStdString(), expected) << c.Name;
      // The changed-key warning carries the same icon as the first-time question.
      EXPECT_EQ(icon, QMessageBox::Information);
    }
  }
  SetHostKeyQuestions(previous);
}

}  // namespace
}  // namespace qor
