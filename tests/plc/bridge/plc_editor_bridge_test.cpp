/*
 * Checks how a configuration's objects get into a PLCopen project file and how the project comes
 * back as lines of text. Most tests fill the configuration, write an active file, synchronise, and
 * compare the project in memory with the text on disk, as the two have to agree after a success.
 * Others cover the editor's command line, the default project, and the state left by a read, save
 * or synchronisation that fails. The editor command sits in settings shared by the whole process,
 * so the test that changes it puts the old value back.
 */
#include "plc/bridge/plc_editor_bridge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/read_error.h"
#include "foundation/settings.h"
#include "plc_bridge_fixture.h"
#include "shared_data.h"
#include "tc6_xsd.h"
#include "xml/xml_dom.h"

namespace qor::test {
namespace {

// Quotes are dropped and may open in the middle of a word: a"b c"d is the one part "ab cd". An
// empty pair still yields an empty argument, and an unclosed quote runs to the end. Dollar signs,
// semicolons, single quotes and backticks stay plain characters, since no shell takes part.
TEST(PLCEditorCommand, SplitsAtBlanksWithDoubleQuotesGrouping) {
  struct Case {
    std::string command;
    std::vector<std::string> parts;
  };
  // clang-format off
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"python3", {"python3"}},
      {"  /usr/bin/python3   editor.py  ", {"/usr/bin/python3", "editor.py"}},
      {"\"/opt/my editor/run\" -x \"a b\"", {"/opt/my editor/run", "-x", "a b"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\" x", {"", "x"}},
      {"$HOME;rm 'x' `y`", {"$HOME;rm", "'x'", "`y`"}},
      {"\"open", {"open"}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(SplitEditorCommand(c.command), c.parts) << c.command;
}

// The first part of the command is the program. The remaining parts come before the project path,
// which the bridge appends itself.
TEST_F(PLCBridgeTest, TheEditorGetsItsLeadingArgumentsAndTheActiveProjectAsOneArgument) {
  EXPECT_EQ(Bridge->ActiveProjectFile, WorkFolder + "ActivePLC/qor_plc.xml");
  EXPECT_EQ(Bridge->DefaultProjectFile, ProgramFolder + "DefaultPLC/plc.xml");
  EXPECT_EQ(Bridge->Arguments,
            (std::vector<std::string>{"--project", WorkFolder + "ActivePLC/qor_plc.xml"}));

  EXPECT_FALSE(Bridge->IsPythonPresent()) << "no such program anywhere";
  EXPECT_EQ(Bridge->EditorProgram(), "no-such-plc-editor");

  // The blank in the name is why the command below has to quote the path.
  const fs::path program = Dir / "program" / "run editor";
  std::ofstream(program) << "#!/bin/sh\n";
  auto bridge = MakeBridge("\"" + program.string() + "\"");
  // Being there is not enough: the file was created without execute permission, and the same
  // bridge answers differently once chmod has set it, so the answer is not kept from the first
  // call.
  EXPECT_FALSE(bridge->IsPythonPresent()) << "not executable";
  ::chmod(program.c_str(), 0755);
  EXPECT_TRUE(bridge->IsPythonPresent());
  EXPECT_EQ(bridge->EditorProgram(), program.string());
  EXPECT_EQ(bridge->Arguments, (std::vector<std::string>{bridge->ActiveProjectFile}));
}

// The variables written into every POU, each "name address type", in order.
std::vector<std::string> VariablesOf(tc6::IXMLProject_types_pous_pou Pou) {
  std::vector<std::string> found;
  // Reads the first localVars list alone. A POU without such a list makes Get_Item(0) throw, so
  // call this after a synchronisation.
  auto variables = Pou.Get_Interface().Get_LocalVars().Get_Item(0).Get_Variable();
  for (int i = 0; i < variables.Count(); ++i) {
    auto variable = variables.Get_Item(i);
    // The type is the name of the element inside "type": <type><INT/></type> gives "INT".
    found.push_back(variable.GetAttribute("name") + " " + variable.GetAttribute("address") + " " +
                    variable.Get_Type().ChildNode(0).LocalName());
  }
  return found;
}

TEST_F(PLCBridgeTest, SyncWritesEveryObjectWithAnUpwardAddressIntoEachPOUDevicesFirst) {
  AddObjects({{kTypeDI, 17}, {kTypeAO, 5}, {kTypeCN, 0}, {kTypeAI, 9}});
  AddObjects({{kTypeDI, 17}, {kTypeDO, 3}});
  AddObjects({});
  AddFormula(kTypeAI, 30);
  AddFormula(kTypeAI, 0);
  AddFormula(kTypeDO, 31);
  // Devices come in their order, then the formulas. The CN object and the formula with address 0
  // are left out, the device without given objects adds nothing, and DI_17 appears twice because
  // equal names from two devices are not merged. DI and DO become BOOL, AI and AO become INT.
  const std::vector<std::string> expected = {"DI_17 17 BOOL", "AO_5 5 INT",  "AI_9 9 INT",
                                             "DI_17 17 BOOL", "DO_3 3 BOOL", "AI_30 30 INT",
                                             "DO_31 31 BOOL"};

  struct Case {
    const char* what;
    std::string pous;
  };
  // clang-format off
  const Case cases[] = {
      {"a POU without interface", "<pou name=\"a\" pouType=\"program\"/>"},
      {"the lists, the return type and more go",
       "<pou name=\"b\" pouType=\"function\"><interface><returnType><BOOL/></returnType>"
       "<inputVars><variable name=\"in\"><type><INT/></type></variable></inputVars>"
       "<outputVars/><localVars constant=\"true\"><variable name=\"old\"><type><INT/></type>"
       "</variable></localVars><localVars/><documentation/></interface></pou>"},
      {"the interface after the body comes first",
       "<pou name=\"c\" pouType=\"program\"><documentation/><body><ST/></body>"
       "<interface><localVars/></interface><addData/></pou>"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteActive(ProjectText(c.pous));
    Bridge->SyncActiveProject();
    auto pou = Bridge->Project.Get_Types().Get_Pous().Get_Pou(0);
    // Holds for an interface that was missing, one already in front and one found behind the body.
    ASSERT_TRUE(pou.ChildNode(0).SameNode(pou.Get_Interface()));
    auto interface = pou.Get_Interface();
    // One child left means that the return type, the input and output lists, the second localVars
    // and the documentation of case "b" are gone.
    EXPECT_EQ(interface.ChildNodeCount(), 1) << interface.XmlText();
    EXPECT_EQ(interface.Get_LocalVars().Count(), 1);
    // Case "b" had a constant list, so an attribute here would mean that the old list was refilled
    // instead of replaced.
    EXPECT_FALSE(interface.ChildNode(0).HasAttribute("constant"));
    EXPECT_EQ(VariablesOf(pou), expected);
    // Picks the third case, the one whose POU has siblings around the interface. They must keep
    // their order among themselves when it moves to the front.
    if (std::string(c.what).starts_with("the interface")) {
      std::vector<std::string> order;
      for (int i = 0; i < pou.ChildNodeCount(); ++i) order.push_back(pou.ChildNode(i).LocalName());
      EXPECT_EQ(order, (std::vector<std::string>{"interface", "documentation", "body", "addData"}));
    }
    // What was written is what the file holds.
    EXPECT_EQ(tc6::LoadProject(Bridge->ActiveProjectFile).XmlText(), Bridge->Project.XmlText());
  }

  // Two POUs get the same variables.
  WriteActive(
      ProjectText("<pou name=\"a\" pouType=\"program\"/><pou name=\"b\" pouType=\"program\"/>"));
  // The configuration is unchanged since the loop, so the same expected list applies. Looking at
  // the second POU shows that the first one does not use the variables up.
  Bridge->SyncActiveProject();
  EXPECT_EQ(VariablesOf(Bridge->Project.Get_Types().Get_Pous().Get_Pou(1)), expected);
}

// An object at address 0 gives no variable, yet the old inputVars still go and an empty localVars
// takes their place. With no POU at all, synchronising adds nothing to the project.
TEST_F(PLCBridgeTest, WithoutAddressesEachPOUKeepsOneEmptyListAndEmptyPousStayEmpty) {
  AddObjects({{kTypeDI, 0}});
  WriteActive(
      ProjectText("<pou name=\"a\" pouType=\"program\"><interface><inputVars/>"
                  "</interface></pou>"));
  Bridge->SyncActiveProject();
  EXPECT_EQ(Bridge->Project.Get_Types().Get_Pous().Get_Pou(0).Get_Interface().XmlText(),
            "<interface><localVars/></interface>");

  WriteActive(ProjectText(""));
  Bridge->SyncActiveProject();
  EXPECT_EQ(Bridge->Project.XmlText(), tc6::LoadProjectFromText(ProjectText("")).XmlText());
}

TEST_F(PLCBridgeTest, TheActiveFileIsTheRootElementOneElementALineWithoutDeclaration) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}});
  // Binds the default project first, so the synchronisation below has to take up a file that was
  // replaced after the bridge wrote it.
  Bridge->ResetToDefaultProject();
  WriteActive(ProjectText("<pou name=\"a\" pouType=\"program\"><body><FBD/></body></pou>"));
  Bridge->SyncActiveProject();
  const std::string text = ActiveText();
  EXPECT_TRUE(text.starts_with("<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\">\r\n  <"))
      << text;
  EXPECT_EQ(text.find("<?xml"), std::string::npos);
  // Twelve blanks are six levels of two: project, types, pous, pou, interface and localVars lie
  // above the variable.
  EXPECT_NE(text.find("\r\n            <variable name=\"DI_1\" address=\"1\">\r\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("</project>\r\n")) << text;

  REQUIRE_SHARED_DATA(tc6::test::kTC6Schema);
  std::string errors;
  EXPECT_TRUE(tc6::test::ValidatesAgainstTC6Schema(text, errors)) << errors << text;
}

TEST_F(PLCBridgeTest, TheDefaultProjectReplacesTheActiveOneOnlyWhenItIsThere) {
  // Moves the default project out of the bridge's reach. The reset then neither throws nor binds a
  // project, and it leaves no active file.
  fs::rename(Dir / "program" / "DefaultPLC" / "plc.xml", Dir / "program" / "plc.xml");
  Bridge->ResetToDefaultProject();
  EXPECT_FALSE(Bridge->Project);
  EXPECT_FALSE(fs::exists(Bridge->ActiveProjectFile));

  fs::rename(Dir / "program" / "plc.xml", Dir / "program" / "DefaultPLC" / "plc.xml");
  Bridge->ResetToDefaultProject();
  ASSERT_TRUE(Bridge->Project);
  EXPECT_EQ(Bridge->Project.Get_ContentHeader().GetAttribute("name"), "PLC");
  struct stat info {};
  // The reset had to create this folder, as SetUp makes just the work folder. The mask removes the
  // file type bits from the mode, and 0700 leaves access to the owner alone.
  ASSERT_EQ(::stat((WorkFolder + "ActivePLC").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "made private";

  REQUIRE_SHARED_DATA(tc6::test::kTC6Schema);
  std::string errors;
  const auto resource = FindResource("PLC_DEFAULTS", "PLC.XML");
  EXPECT_TRUE(tc6::test::ValidatesAgainstTC6Schema(*resource, errors)) << errors;
  EXPECT_TRUE(tc6::test::ValidatesAgainstTC6Schema(ActiveText(), errors)) << errors;
}

TEST_F(PLCBridgeTest, AFileThatCannotBeReadOrSavedRaises) {
  // The text ends inside "types", so the parser fails and can name a line.
  WriteActive("<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\"><types>");
  // Each read keeps its error in the readers' one shape.
  EXPECT_THROW(Bridge->SyncActiveProject(), EXmlParseError);
  EXPECT_EQ(Bridge->LastError().Kind, TReadErrorKind::Malformed);
  EXPECT_GT(Bridge->LastError().Line, 0);
  fs::remove(Bridge->ActiveProjectFile);
  EXPECT_THROW(Bridge->SyncActiveProject(), EXmlError);
  EXPECT_EQ(Bridge->LastError().Kind, TReadErrorKind::Unreadable);
  // Well-formed text with the wrong root is a third kind of error, told apart from broken XML and
  // from a file that cannot be opened.
  EXPECT_THROW(Bridge->LoadProjectFromText("<other/>"), EXmlError);
  EXPECT_EQ(Bridge->LastError().Kind, TReadErrorKind::NotAConfiguration);
  EXPECT_EQ(Bridge->LastError().Line, 1);

  // "ActivePLC" a plain file: nothing can be saved below it, whatever the user's rights.
  fs::remove_all(WorkFolder + "ActivePLC");
  std::ofstream(WorkFolder + "ActivePLC") << "in the way";
  Bridge->LoadProjectFromText(ProjectText(""));
  // A good read clears the error that "<other/>" left behind.
  EXPECT_FALSE(Bridge->LastError().Failed());
  try {
    Bridge->SaveActiveProject();
    ADD_FAILURE() << "saved";
  } catch (const EPLCBridgeError& Error) {
    // The message has to name the file, so that the user can tell which path could not be written.
    EXPECT_NE(std::string(Error.what()).find(Bridge->ActiveProjectFile), std::string::npos)
        << Error.what();
  }
  // The reset writes the active file too, so it meets the same obstacle even though the default
  // project can be read.
  EXPECT_THROW(Bridge->ResetToDefaultProject(), EPLCBridgeError);
}

// A refused active file is written anew from the last project read, else from the default
// project, else as an empty project; each can be synchronised again.
TEST_F(PLCBridgeTest, ARefusedActiveFileIsRestoredFromTheLastGoodProject) {
  struct Case {
    const char* What;
    bool Bound;
    bool Default;
    const char* Expected;  // in the restored file
  };
  const Case cases[] = {
      {"the bound project", true, true, "<pou name=\"last\""},
      {"the default project", false, true, "companyName=\"Dravik\""},
      {"an empty project", false, false, "<project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A new bridge per case, so that no project bound by the case before can serve as the source.
    Bridge = MakeBridge("no-such-plc-editor");
    if (c.Bound) {
      Bridge->LoadProjectFromText(
          ProjectText("<pou name=\"last\" pouType=\"program\"><body><FBD/></body></pou>"));
    }
    // The file is not put back, so the case without a default project has to stay last in the
    // table.
    if (!c.Default) fs::remove(Dir / "program" / "DefaultPLC" / "plc.xml");
    WriteActive("<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\"><types>");
    // The failed read must leave the earlier bound project in place, because the restore below
    // draws on it.
    EXPECT_THROW(Bridge->SyncActiveProject(), EXmlParseError);
    Bridge->RestoreActiveProject();
    EXPECT_NE(ActiveText().find(c.Expected), std::string::npos) << ActiveText();
    // The company name marks the default project. It may show up in the second case alone: a bound
    // project goes before the default, and the empty project carries no such name.
    EXPECT_EQ(ActiveText().find("Dravik") != std::string::npos, c.Default && !c.Bound);
    EXPECT_NO_THROW(Bridge->SyncActiveProject());
  }
}

// Follows one letter through both encodings: 0xFC in the lines becomes C3 BC in the file, and
// after a synchronisation that reads the file it is 0xFC again in the lines. The variable DI_4
// shows that the lines hold the synchronised project, not the one loaded at the start.
TEST_F(PLCBridgeTest, TheProjectTravelsWithTheConfigurationAsWindows1252Lines) {
  EXPECT_TRUE(Bridge->GetProjectLines().empty()) << "nothing bound yet";
  AddObjects({{kTypeDI, 4}});
  // A comment in the configuration's code page, "Schütz" with u-umlaut 0xFC.
  Bridge->LoadProjectFromLines(
      {ProjectText("<pou name=\"a\" pouType=\"program\"><documentation>"
                   "<xhtml:p xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">Sch\xFCtz</xhtml:p>"
                   "</documentation></pou>")});
  Bridge->SaveActiveProject();
  EXPECT_NE(ActiveText().find("Sch\xC3\xBCtz"), std::string::npos) << "UTF-8 in the file";
  Bridge->SyncActiveProject();
  const std::vector<std::string> lines = Bridge->GetProjectLines();
  // The whole project is one line here, while the active file has an element on each line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Sch\xFCtz"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("name=\"DI_4\""), std::string::npos) << lines[0];
}

TEST_F(PLCBridgeTest, TheConfiguredBridgeExistsOnlyWithACommandAndLivesInTheWorkFolder) {
  // A reference into the shared settings, so the assignments below take effect for the whole
  // process.
  std::string& command = AppSettings().Options.PLCEditorCommand;
  const std::string saved = command;
  command = "";
  EXPECT_EQ(CreateConfiguredPLCEditor(ProgramFolder, "ActivePLC/qor_plc.xml", "DefaultPLC/plc.xml"),
            nullptr);
  command = "\"my editor\" -a";
  auto bridge =
      CreateConfiguredPLCEditor(ProgramFolder, "ActivePLC/qor_plc.xml", "DefaultPLC/plc.xml");
  // Put back before the ASSERT, which leaves the test when it fails and would pass the changed
  // command on to later tests.
  command = saved;
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->EditorProgram(), "my editor");
  EXPECT_TRUE(bridge->ActiveProjectFile.ends_with("/ActivePLC/qor_plc.xml"));
  // No work folder is passed in, so the bridge has to choose one itself, unlike in the other
  // tests, where the fixture names it.
  EXPECT_NE(bridge->ActiveProjectFile.find("/RW/g"), std::string::npos)
      << "the private work folder: " << bridge->ActiveProjectFile;
  EXPECT_EQ(bridge->DefaultProjectFile, ProgramFolder + "DefaultPLC/plc.xml");
}

// Every POU gets every variable: a project of many POUs and a configuration of many objects
// would make a file the load refuses. Such a synchronisation is refused before anything is
// written, with the counts, and the file and the project stay as they were.
TEST_F(PLCBridgeTest, VariablesBeyondTheSizeTheLoadReadsAreRefusedBeforeAnythingIsWritten) {
  auto pous = [](int Count) {
    std::string text;
    for (int i = 0; i < Count; ++i) {
      text +=
          "<pou name=\"P" + std::to_string(i) + "\" pouType=\"program\"><body><FBD/></body></pou>";
    }
    return text;
  };
  struct Case {
    const char* what;
    int pous;
    int objects;
    bool refused;
  };
  // A million variables under the limit of 67108864 bytes leave about 67 bytes each, less than one
  // indented variable with its type needs. Ten thousand leave about 6710 each, which is plenty.
  const Case cases[] = {
      {"1,000 POUs of 1,000 objects", 1000, 1000, true},
      {"100 POUs of 100 objects", 100, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bridge stays the same and finds the new document through its callback.
    Doc = MakeDoc("KXH");
    Device* dev = AddDevice(*Doc, 0, "d");
    // The device already has an object of its own, so one fewer is inserted. The loop then gives
    // addresses from 1 up to the full count, that first object included.
    Doc->InsertObjectsSilent(Doc->GetDevCount() - 1, nullptr, -1, c.objects - 1);
    for (int i = 0; i < dev->GetObjectCount(); ++i) dev->GetObject(i)->SetAddressUp(i + 1);
    const std::string before = ProjectText(pous(c.pous));
    WriteActive(before);
    if (!c.refused) {
      Bridge->SyncActiveProject();
      EXPECT_EQ(tc6::LoadProject(Bridge->ActiveProjectFile).XmlText(), Bridge->Project.XmlText());
      continue;
    }
    try {
      Bridge->SyncActiveProject();
      ADD_FAILURE() << "synchronised";
    } catch (const EPLCBridgeError& Error) {
      // The whole text is compared, because the two counts and the limit tell the user what is too
      // large.
      EXPECT_EQ(std::string(Error.what()),
                "The PLC project \"" + Bridge->ActiveProjectFile +
                    "\" cannot take the configuration's variables: 1000 objects with an upward "
                    "address, written into each of its 1000 POUs, would make it larger than "
                    "67108864 bytes, the most the program reads back. It was left as it was.");
    }
    EXPECT_EQ(ActiveText(), before);
    // The file was read before the refusal, so the project in memory is the one from the file,
    // with no variable added.
    EXPECT_EQ(Bridge->Project.XmlText(), tc6::LoadProjectFromText(before).XmlText());
  }
}

// A synchronisation of a file the last one wrote reads that project without its variables
// instead of the whole file; whatever changed since, it gives what reading the file gives.
TEST_F(PLCBridgeTest, ASynchronisationAfterAnotherGivesWhatReadingTheFileGives) {
  AddObjects({{kTypeDI, 17}, {kTypeAO, 5}});
  const std::string body = "<pou name=\"a\" pouType=\"program\"><body><FBD/></body></pou>";
  struct Case {
    const char* what;
    std::function<void()> Between;
  };
  // Object 1 follows the device's own object and is the DI, so the second case turns DI_17 into
  // DI_6. That change stays for later cases, which does no harm, as both bridges read the same
  // document.
  const Case cases[] = {
      {"nothing changed", [] {}},
      {"an object changed",
       [this] { Doc->GetDev(Doc->GetDevCount() - 1)->GetObject(1)->SetAddressUp(6); }},
      {"the editor wrote the file",
       [&] {
         // Six is the length of "<FBD/>". The edit lies in the body, outside the variables, so a
         // bridge relying on what it remembers would lose it.
         std::string text = ActiveText();
         text.replace(text.find("<FBD/>"), 6, "<FBD><comment localId=\"1\"/></FBD>");
         WriteActive(text);
       }},
      {"the file went", [this] { fs::remove(Bridge->ActiveProjectFile); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts a plain file back, since the case before may have edited or removed it.
    WriteActive(ProjectText(body));
    Bridge->SyncActiveProject();
    c.Between();
    // What a synchronisation that reads the whole file, a copy of it, gives.
    fs::remove_all(Dir / "copy");
    // The copy has to be made before the second synchronisation, which writes the active file
    // again.
    fs::create_directories(Dir / "copy" / "ActivePLC");
    if (fs::exists(Bridge->ActiveProjectFile)) {
      fs::copy_file(Bridge->ActiveProjectFile, Dir / "copy" / "ActivePLC" / "qor_plc.xml");
    }
    // A bridge that has never synchronised has nothing remembered, so it must read its whole file.
    // Its result is the measure for the one under test.
    auto whole = std::make_unique<TExternalPLCEditor2>(
        ProgramFolder, (Dir / "copy").string() + "/", "no-such-plc-editor", "ActivePLC/qor_plc.xml",
        "DefaultPLC/plc.xml");
    whole->SetupData = [this] { return Doc.get(); };
    std::string expected;
    std::string wholeError;
    try {
      whole->SyncActiveProject();
      expected = whole->Project.XmlText();
    } catch (const std::exception& Error) {
      wholeError = Error.what();
    }
    if (!wholeError.empty()) {
      // With the file gone the remembered project must not stand in for it: both bridges have to
      // raise.
      EXPECT_THROW(Bridge->SyncActiveProject(), EXmlError);
      continue;
    }
    Bridge->SyncActiveProject();
    EXPECT_EQ(Bridge->Project.XmlText(), expected);
    std::ifstream copy(whole->ActiveProjectFile, std::ios::binary);
    // The bytes on disk are compared as well, so a different layout of an equal project would
    // fail.
    EXPECT_EQ(ActiveText(), std::string(std::istreambuf_iterator<char>(copy), {}));
  }
}

}  // namespace
}  // namespace qor::test
