// The project of our own with every kind of body, POU transitions and the instances branch,
// taken through the bridge as the editor takes it: the active file synced with the configuration,
// its lines kept with the configuration, loaded back from them and saved again.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plc/bridge/plc_editor_bridge.h"
#include "plc_bridge_fixture.h"
#include "shared_data.h"
#include "tc6_xsd.h"

namespace qor::test {
namespace {

std::string FixtureText() {
  std::ifstream in(std::string(QOR_TEST_DATA_DIR) + "/plcopen/full_project.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The project as text with every interface emptied: what the bridge may not change.
std::string WithoutInterfaces(tc6::IXMLProject Project) {
  auto pous = Project.Get_Types().Get_Pous();
  for (int i = 0; i < pous.Count(); ++i) pous.Get_Pou(i).Get_Interface().ClearChildNodes();
  return Project.XmlText();
}

TEST_F(PLCBridgeTest, EveryBodyTransitionAndInstanceSurvivesSyncLinesAndReload) {
  const std::string fixture = FixtureText();
  ASSERT_FALSE(fixture.empty());
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}, {kTypeAO, 10}});

  WriteActive(fixture);
  Bridge->SyncActiveProject();
  // What the configuration keeps before it is written, and what a loaded configuration restores.
  const std::vector<std::string> lines = Bridge->GetProjectLines();
  ASSERT_EQ(lines.size(), 1u);
  Bridge->LoadProjectFromLines(lines);
  Bridge->SaveActiveProject();

  const std::string saved = ActiveText();
  tc6::IXMLProject reloaded = tc6::LoadProject(Bridge->ActiveProjectFile);
  auto pous = reloaded.Get_Types().Get_Pous();
  ASSERT_EQ(pous.Count(), 3);
  // Each interface holds the configuration's objects, whatever it declared before.
  for (int i = 0; i < pous.Count(); ++i) {
    EXPECT_EQ(pous.Get_Pou(i).Get_Interface().XmlText(),
              "<interface><localVars>"
              "<variable name=\"DI_1\" address=\"1\"><type><BOOL/></type></variable>"
              "<variable name=\"AI_2\" address=\"2\"><type><INT/></type></variable>"
              "<variable name=\"AO_10\" address=\"10\"><type><INT/></type></variable>"
              "</localVars></interface>")
        << pous.Get_Pou(i).Get_Name();
  }
  EXPECT_EQ(WithoutInterfaces(reloaded), WithoutInterfaces(tc6::LoadProjectFromText(fixture)));
  // Not an empty comparison: the ladder, the chart's inline condition and the instances are there.
  for (const char* part : {"<coil localId=\"4\" height=\"15\" width=\"21\" storage=\"set\">",
                           "DI_1 AND NOT DI_2", "<transition name=\"T2\">",
                           "<configVariable instancePathAndName=\"Config.R1.Main.AO_10\""}) {
    EXPECT_NE(saved.find(part), std::string::npos) << part;
  }

  REQUIRE_SHARED_DATA(tc6::test::kTC6Schema);
  std::string errors;
  EXPECT_TRUE(tc6::test::ValidatesAgainstTC6Schema(saved, errors)) << errors << saved;
}

TEST_F(PLCBridgeTest, OnlyTheFunctionBlockDiagramOfTheWholeProjectConverts) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}, {kTypeAO, 10}});
  WriteActive(FixtureText());
  Bridge->SyncActiveProject();
  const std::string before = Bridge->Project.XmlText();

  std::string all;
  auto pous = Bridge->Project.Get_Types().Get_Pous();
  for (int i = 0; i < pous.Count(); ++i) {
    std::string text;
    Bridge->ConvertPOUToFormulas(pous.Get_Pou(i), text);
    all += text;
  }
  EXPECT_EQ(all, "@1+@2==@10\r\n");
  EXPECT_EQ(Bridge->Project.XmlText(), before) << "the conversion changed the project";

  // The import stores that one formula and hands the same project back to the configuration.
  Doc->ClearFormulaObjects();
  std::vector<std::string> messages;
  TPLCImportHost host;
  host.SetupData = [this] { return Doc.get(); };
  host.AddFormula = [this] {
    Doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
    return true;
  };
  host.ShowMessage = [&messages](const std::string& Text) { messages.push_back(Text); };
  ImportPLCFormulas(Bridge.get(), host);
  ASSERT_EQ(Doc->GetFrmObjCount(), 1);
  EXPECT_EQ(Doc->GetFormulaObject(0)->GetFormula(), "@1+@2");
  EXPECT_EQ(Doc->GetFormulaObject(0)->GetAddressUp(), 10);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(Bridge->Project.XmlText(), before);
  EXPECT_EQ(Doc->PlcProject(), tc6::ProjectLines(Bridge->Project));
}

}  // namespace
}  // namespace qor::test
