#include "editor/dialogs/options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/dialogs/settings_dialogs.h"
#include "editor/roads/serial_road.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/ini_file.h"
#include "foundation/settings.h"
#include "model/port.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "stand_in_document.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Matches object name and class together, so a control that keeps its name but changes its class
// counts as missing too. The failed expectation does not stop the caller, which still receives the
// null pointer.
template <class T>
T* OptionsControl(QWidget* Dialog, const char* Name) {
  T* control = Dialog->findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(control, nullptr) << Name;
  return control;
}

class OptionsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string and Dir
    // can be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "qor-options-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    // Bind receives the member's address, so the file object is given its path first and stays in
    // place for the whole test.
    IniFile = TIniFile((Dir / "concSetup.ini").string());
    Ini.Bind(&IniFile);
    // The expected values throughout build on this starting pair: code 59 for the list separator
    // and 44 for the decimal one.
    Ini.ListSeparator = ';';
    Ini.DecimalSeparator = ',';
    Doc.Setup->GetProductSettings().SetProductCode("KXF");
    Doc.Setup->Clear();
    LoaderSaver.SetData(Doc.Setup.get());
    Doc.Setup->InsertPorts(nullptr, -1, 1);
    // The comment contains several separator candidates and quotes, so the write-and-read test
    // fails if a field holding the separator itself is not protected.
    Doc.Setup->GetPrt(Doc.Setup->GetPrtCount() - 1)->SetComment("a;b,c\t|d \"e\"");
  }
  void TearDown() override { fs::remove_all(Dir); }

  TCSVFormat& Format() { return LoaderSaver.CsvFormat(); }
  // The owner hands out the same form on each call, so a loop that calls this again works on the
  // form its previous round left.
  TOptionsForm* Shown() {
    TOptionsForm* form = Dialogs.GetOptionsForm();
    form->show();
    return form;
  }
  // Sets a group's mode and edit without running the switch.
  void Set(TOptionsForm* Form, bool List, bool CharMode, const QString& Text) {
    // The control names are put together from the group and the mode: a decimal code, for
    // instance, checks "dCharCode" and fills "dCharCodeEdit".
    const char* prefix = List ? "char" : "dChar";
    const std::string radio = std::string(prefix) + (CharMode ? "B" : "Code");
    const std::string edit = std::string(prefix) + (CharMode ? "Edit" : "CodeEdit");
    // setChecked moves the radio button without the clicked signal, whereas the switch test uses
    // click() to get the checks that go with a switch.
    OptionsControl<QRadioButton>(Form, radio.c_str())->setChecked(true);
    OptionsControl<QLineEdit>(Form, edit.c_str())->setText(Text);
  }
  QString Edit(TOptionsForm* Form, const char* Name) {
    return OptionsControl<QLineEdit>(Form, Name)->text();
  }
  // Gives an empty string when nothing was said, so a comparison fails normally instead of reading
  // the back of an empty list.
  std::string LastMessage() const { return Doc.Messages.empty() ? "" : Doc.Messages.back(); }

  TStandInDocument Doc;
  fs::path Dir;
  TIniFile IniFile;
  TQorOptionsIni Ini;
  TConfLoaderSaver LoaderSaver;
  // Built from Doc, Ini and a callback into LoaderSaver, so it has to be declared after them and
  // is destroyed before them.
  TSettingsDialogs Dialogs{Doc, nullptr, [this]() -> TCSVFormat* { return &Format(); }, Ini};
  TRecordedQuestions Questions;
  // Declared after Questions, so the registration ends while the recorder still exists.
  TScopedRegistration<TUiServices*> QuestionsGuard{SetUiServices, &Questions};
};

TEST_F(OptionsDialog, ShowingTakesTheIniSeparatorsIntoTheFormat) {
  TOptionsForm* form = Shown();
  EXPECT_EQ(form, Dialogs.GetOptionsForm());
  EXPECT_EQ(Format().GetFieldSeparator(), ';');
  EXPECT_EQ(Format().GetDecimalSeparator(), ',');
  EXPECT_EQ(Edit(form, "charEdit"), ";");
  EXPECT_EQ(Edit(form, "charCodeEdit"), "59");
  EXPECT_EQ(Edit(form, "dCharEdit"), ",");
  EXPECT_EQ(Edit(form, "dCharCodeEdit"), "44");
  // The expected values come from the system functions themselves, so the test holds under any
  // regional setting.
  OptionsControl<QPushButton>(form, "RegionalDef")->click();
  EXPECT_EQ(Edit(form, "charEdit"), QString(QChar(CSVSystemListSeparator())));
  // The cast to unsigned char keeps a separator above 127 from being expected as a negative code.
  OptionsControl<QPushButton>(form, "decRegionDef")->click();
  EXPECT_EQ(Edit(form, "dCharCodeEdit"),
            QString::number(static_cast<unsigned char>(CSVSystemDecimalSeparator())));
}

// The ini file holds ";" and ",". A refused separator is named and keeps the ini file's; the
// other one is saved.
// clang-format off
struct TOKCase {
  // The flags choose the character edit or the code edit, and the strings are the text typed
  // there. Named is searched for inside the question, so a row may give just the telling part of
  // it. The stored pair is what both the format and the ini file hold at the end.
  bool ListChar; const char* List; bool DecimalChar; const char* Decimal;
  const char* Named;  // null: nothing asked
  char StoredList; char StoredDecimal;
};
// Each side falls back on its own. With list code 13 and decimal ".", the list returns to ";"
// while the period is saved, giving ";" and ".". With "." and code 0, the decimal returns to ","
// and the list becomes ".". The accepted row with ".x" shows that the first character of the edit
// counts.
const TOKCase kOKCases[] = {
  {true,  ";",   true,  ";",  "Options: decimal separator \";\" is the list separator too; the "
                              "settings file keeps ,",                                 ';', ','},
  {true,  ";",   false, "0",  "Options: decimal separator code \"0\" is no whole number in "
                              "1..255; the settings file keeps 44",                    ';', ','},
  {true,  ";",   false, "59", "decimal separator code \"59\" is the list separator too", ';', ','},
  {true,  ";",   false, "x",  "decimal separator code \"x\" is no whole number",      ';', ','},
  {false, "256", true,  ",",  "Options: list separator code \"256\" is no whole number in "
                              "1..255; the settings file keeps 59",                    ';', ','},
  {false, "44",  true,  ",",  "list separator code \"44\" is the decimal separator too", ';', ','},
  {false, "x",   true,  ",",  "list separator code \"x\" is no whole number",         ';', ','},
  {false, "0",   false, "44", "list separator code \"0\" is no whole number",         ';', ','},
  {false, "59",  false, "59", "decimal separator code \"59\" is the list separator too", ';', ','},
  // No character, one the file encoding lacks, or one the CSV reader cannot read back.
  {true,  "",    true,  ",",  "Options: list separator \"\" is empty; the settings file keeps ;",
                                                                                        ';', ','},
  {true,  ";",   true,  "",   "decimal separator \"\" is empty",                      ';', ','},
  {true,  "\u03A9", true, ",", "holds characters the files cannot carry: U+03A9",    ';', ','},
  {false, "34",  true,  ",",  "list separator code \"34\" cannot separate the columns of the CSV "
                              "file; the settings file keeps 59",                      ';', ','},
  {false, "13",  true,  ".",  "list separator code \"13\" cannot separate",           ';', '.'},
  {true,  "'",   true,  ".",  "list separator \"'\" cannot separate",                 ';', '.'},
  {true,  ";",   true,  "5",  "decimal separator \"5\" cannot be the decimal separator of the "
                              "CSV file",                                              ';', ','},
  {true,  ";",   false, "45", "decimal separator code \"45\" cannot be the decimal",  ';', ','},
  {false, "32",  false, "46", "list separator code \"32\" cannot separate",           ';', '.'},
  {true,  "\u00E9", true, ",", "cannot separate the columns",                         ';', ','},
  // Both changed to one character: both keep theirs.
  {true,  "|",   true,  "|",  "list separator \"|\" is the decimal separator too",    ';', ','},
  // The decimal keeps "," as the ini file holds it, which the list may not take then.
  {true,  ",",   false, "0",  "list separator \",\" is the decimal separator too",    ';', ','},
  // Accepted: the pair is checked as it is saved.
  {true,  ".",   false, "0",  "decimal separator code \"0\" is no whole number",      '.', ','},
  {true,  ",",   true,  ";",  nullptr,                                                ',', ';'},
  {false, "9",   true,  ",",  nullptr,                                                '\t', ','},
  {true,  "|",   true,  ".x", nullptr,                                                '|', '.'},
  {false, "59",  false, "44", nullptr,                                                ';', ','},
};
// clang-format on

TEST_F(OptionsDialog, OKNamesARefusedSeparatorAndStoresTheRest) {
  for (const TOKCase& c : kOKCases) {
    const std::string what = std::string(c.List) + " / " + c.Decimal;
    // An earlier row may have saved another pair, so each row puts the starting pair back in the
    // file before the form is shown again.
    Ini.ListSeparator = ';';
    Ini.DecimalSeparator = ',';
    ASSERT_TRUE(Ini.Save());
    TOptionsForm* form = Shown();
    Questions.Asked.clear();
    Questions.Answer = mb::IDNO;
    Set(form, true, c.ListChar, QString::fromUtf8(c.List));
    Set(form, false, c.DecimalChar, QString::fromUtf8(c.Decimal));
    // Returns four characters: list and decimal of the format, then list and decimal of the file.
    // The file is read again from disk through fresh objects, so a value changed just in memory
    // does not pass as saved. The untouched state reads ";,;,".
    auto stored = [this] {
      TQorOptionsIni again;
      TIniFile file((Dir / "concSetup.ini").string());
      file.Load();
      again.LoadFrom(file);
      return std::string{Format().GetFieldSeparator(), Format().GetDecimalSeparator(),
                         again.ListSeparator, again.DecimalSeparator};
    };
    OptionsControl<QPushButton>(form, "OK")->click();
    if (c.Named != nullptr) {
      // No: the dialog stays open with what was typed and nothing is stored.
      ASSERT_EQ(Questions.Asked.size(), 1U) << what;
      EXPECT_NE(Questions.Asked[0].find(c.Named), std::string::npos)
          << what << ": " << Questions.Asked[0];
      EXPECT_TRUE(form->isVisible()) << what;
      EXPECT_EQ(stored(), ";,;,") << what;
      // The same input is confirmed a second time, now with Yes: the dialog closes, the refused
      // separator keeps its old value and the other is stored.
      Questions.Answer = mb::IDYES;
      OptionsControl<QPushButton>(form, "OK")->click();
    } else {
      // Comparing with an empty list, rather than testing for emptiness, prints the unexpected
      // questions on failure.
      EXPECT_EQ(Questions.Asked, std::vector<std::string>{}) << what;
    }
    EXPECT_FALSE(form->isVisible()) << what;
    EXPECT_TRUE(Doc.Messages.empty()) << what << ": " << LastMessage();
    // The parentheses around the braces are needed: without them the macro would split the
    // initializer at its commas.
    EXPECT_EQ(stored(), std::string({c.StoredList, c.StoredDecimal, c.StoredList, c.StoredDecimal}))
        << what;
  }
}

TEST_F(OptionsDialog, SwitchesRefuseInvalidCodesAndClashes) {
  TOptionsForm* form = Shown();
  auto* listChar = OptionsControl<QRadioButton>(form, "charB");
  auto* listCode = OptionsControl<QRadioButton>(form, "charCode");
  auto* decChar = OptionsControl<QRadioButton>(form, "dCharB");
  auto* decCode = OptionsControl<QRadioButton>(form, "dCharCode");
  // To code mode: the character's code is shown.
  listCode->click();
  EXPECT_TRUE(Doc.Messages.empty());
  EXPECT_TRUE(listCode->isChecked());
  EXPECT_EQ(Edit(form, "charCodeEdit"), "59");
  EXPECT_FALSE(OptionsControl<QLineEdit>(form, "charEdit")->isEnabled());
  struct Case {
    const char* Code;
    const char* Message;
  };
  for (const Case& c : {Case{"0", kOptListRangeMsg}, Case{"256", kOptListRangeMsg},
                        Case{"x", kOptListInvalidMsg}, Case{"44", kOptListClashMsg}}) {
    OptionsControl<QLineEdit>(form, "charCodeEdit")->setText(QString::fromLatin1(c.Code));
    // A refused switch puts the code button back, which is why the next round can click the
    // character button again and have it count as a switch.
    listChar->click();
    EXPECT_EQ(LastMessage(), c.Message) << c.Code;
    EXPECT_TRUE(listCode->isChecked()) << c.Code;
    EXPECT_TRUE(OptionsControl<QLineEdit>(form, "charCodeEdit")->isEnabled()) << c.Code;
  }
  // The refusals above left their messages, so they are removed before checking that code 9, a
  // tab, is accepted silently.
  Doc.Messages.clear();
  OptionsControl<QLineEdit>(form, "charCodeEdit")->setText(QStringLiteral("9"));
  listChar->click();
  EXPECT_TRUE(Doc.Messages.empty());
  EXPECT_TRUE(listChar->isChecked());
  EXPECT_EQ(Edit(form, "charEdit"), "\t");
  // The decimal group the same way, clashing with the list character.
  decCode->click();
  EXPECT_EQ(Edit(form, "dCharCodeEdit"), "44");
  // The clash is judged against the other group's current text, not the saved value: 124 is the
  // code of "|", which stands just in this edit.
  OptionsControl<QLineEdit>(form, "charEdit")->setText(QStringLiteral("|"));
  // A tab is a list separator only.
  for (const Case& c : {Case{"0", kOptDecimalRangeMsg}, Case{"x", kOptDecimalInvalidMsg},
                        Case{"9", kOptDecimalInvalidMsg}, Case{"124", kOptDecimalClashMsg}}) {
    OptionsControl<QLineEdit>(form, "dCharCodeEdit")->setText(QString::fromLatin1(c.Code));
    decChar->click();
    EXPECT_EQ(LastMessage(), c.Message) << c.Code;
    EXPECT_TRUE(decCode->isChecked()) << c.Code;
  }
  // Back to code mode refused while the characters clash.
  OptionsControl<QLineEdit>(form, "dCharCodeEdit")->setText(QStringLiteral("46"));
  decChar->click();
  // Code 46 has just become "." in the decimal edit. Typing the same character here runs no check
  // yet; the clash shows up at the next switch of either group.
  OptionsControl<QLineEdit>(form, "charEdit")->setText(QStringLiteral("."));
  Doc.Messages.clear();
  listCode->click();
  EXPECT_EQ(LastMessage(), kOptListClashMsg);
  EXPECT_TRUE(listChar->isChecked());
  decCode->click();
  EXPECT_EQ(LastMessage(), kOptDecimalClashMsg);
  EXPECT_TRUE(decChar->isChecked());
  form->reject();
}

// Escape restores what was shown, the reset tick included; OK keeps the tick for the run.
TEST_F(OptionsDialog, EscapeRestoresAndTheTickReachesTheSerialRoad) {
  TSettingsDialogs owner(
      Doc, nullptr, [this]() -> TCSVFormat* { return &Format(); }, Ini);
  const TResetAfterSerialWriteOption before = RegisterResetAfterSerialWrite(nullptr);
  RegisterResetAfterSerialWrite(before);
  {
    owner.RegisterEntries(&RegisterResetAfterSerialWrite);
    // Registering returns the entry that was in place, so passing null and putting the result back
    // reads the current entry without changing it. Here that is the one the owner has just
    // registered.
    const TResetAfterSerialWriteOption option = RegisterResetAfterSerialWrite(nullptr);
    RegisterResetAfterSerialWrite(option);
    ASSERT_TRUE(option);
    EXPECT_TRUE(option());
    TOptionsForm* form = owner.GetOptionsForm();
    form->show();
    auto* reset = OptionsControl<QCheckBox>(form, "CheckBox_Reset");
    EXPECT_TRUE(reset->isChecked());
    reset->setChecked(false);
    OptionsControl<QLineEdit>(form, "charEdit")->setText(QStringLiteral("|"));
    // The key goes to the line edit, which does not use Escape, so it passes up to the dialog as
    // it would for a user typing there. sendEvent returns after delivery, so the effects can be
    // checked at once.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(OptionsControl<QLineEdit>(form, "charEdit"), &escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(reset->isChecked());
    EXPECT_EQ(Edit(form, "charEdit"), ";");
    EXPECT_TRUE(option());
    form->show();
    reset->setChecked(false);
    OptionsControl<QPushButton>(form, "OK")->click();
    EXPECT_FALSE(option());
    // Cancel returns to what this showing began with, the unticked state accepted by OK, and not
    // to the initial tick.
    form->show();
    OptionsControl<QPushButton>(form, "Cancel")->click();
    EXPECT_FALSE(option());
  }
}

TEST_F(OptionsDialog, TheLinkOpensTheCodeTableThroughTheOpener) {
  TOptionsForm* form = Shown();
  std::vector<QUrl> opened;
  // The replacement records the address instead of starting a browser, and returns true to report
  // success.
  form->SetUrlOpener([&opened](const QUrl& Url) {
    opened.push_back(Url);
    return true;
  });
  auto* link = OptionsControl<QLabel>(form, "Label2");
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  // The link text passed here differs from the expected address, which shows that the dialog opens
  // its own constant and ignores the signal's argument.
  emit link->linkActivated(QStringLiteral("x"));
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(kAsciiTableUrl)));
  form->reject();
}

// Every list separator the dialog takes, by its code, writes a file that reads back the same.
TEST_F(OptionsDialog, EveryAcceptedSeparatorSurvivesAWriteAndARead) {
  std::string accepted;
  for (int code = 1; code <= 255; ++code) {
    TOptionsForm* form = Shown();
    Doc.Messages.clear();
    // The decimal must differ from the candidate, or code 46 would be refused for the clash and
    // not for itself; it is paired with a comma instead.
    const char decimal = code == '.' ? ',' : '.';
    Set(form, true, false, QString::number(code));
    Set(form, false, true, QString(QChar(decimal)));
    Questions.Asked.clear();
    OptionsControl<QPushButton>(form, "OK")->click();
    // A question means the code was refused, so there is nothing to write and the form is closed
    // for the next round.
    if (!Questions.Asked.empty()) {
      form->reject();
      continue;
    }
    // Both sides are plain char, so codes above 127 compare equal whether char is signed or not.
    ASSERT_EQ(Format().GetFieldSeparator(), static_cast<char>(code));
    std::vector<std::string> lines;
    ASSERT_TRUE(Format().WriteToLines(lines, false, 0)) << code;
    // Reading uses new data and a new loader that is not told the separator, so it has to work
    // from the lines alone.
    TKXSetupData copy;
    copy.GetProductSettings().SetProductCode("KXF");
    copy.Clear();
    TConfLoaderSaver reader;
    reader.SetData(&copy);
    std::string said;
    accepted.push_back(static_cast<char>(code));
    reader.SetOnMessage([&said](TFileFormat*, int, const std::string& Text, const std::string&,
                                int&) { said += Text + "|"; });
    ASSERT_TRUE(reader.CsvFormat().ReadFromLines(lines)) << code << ": " << said;
    // Equal port counts make the last index valid on both sides for the comparison below.
    ASSERT_EQ(copy.GetPrtCount(), Doc.Setup->GetPrtCount()) << code;
    const int last = copy.GetPrtCount() - 1;
    EXPECT_EQ(copy.GetPrt(last)->GetComment(), Doc.Setup->GetPrt(last)->GetComment()) << code;
  }
  // These two checks keep the loop honest at both ends: characters that would confuse the reader
  // must have been refused, and the usual separators must have been accepted, so refusing
  // everything would fail.
  EXPECT_EQ(accepted.find_first_of("\r\n\"' 0aZ#\xE9"), std::string::npos) << accepted;
  for (char c : std::string("\t;,|.:")) EXPECT_NE(accepted.find(c), std::string::npos) << c;
}

}  // namespace
}  // namespace qor::test
