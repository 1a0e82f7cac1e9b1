/*
 * Gives each test a temporary directory with a program and a work folder, a configuration in
 * memory and a bridge joined to it by a callback. AddObjects and AddFormula fill the
 * configuration, while WriteActive and ActiveText touch the active file behind the bridge's back,
 * as an outside editor would. The callback looks at Doc when it is called, so a test may replace
 * the document and keep its bridge.
 */
#pragma once

// A bridge over a private program folder (with the shipped default project) and work folder, and
// a configuration of a KXH whose objects the bridge writes as variables.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "../../model/document_fixtures.h"
#include "foundation/resources.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "plc/bridge/plc_editor_bridge.h"

namespace qor::test {

namespace fs = std::filesystem;

// A project of the published schema around the given "pous" children.
inline std::string ProjectText(std::string_view Pous) {
  // Pous is pasted in unescaped, so it has to be well-formed XML with its own markup escaped.
  return std::string(
             "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\">"
             "<fileHeader companyName=\"c\" productName=\"p\" productVersion=\"1\" "
             "creationDateTime=\"2010-07-22T09:11:41\"/>"
             "<contentHeader name=\"PLC\"><coordinateInfo>"
             "<fbd><scaling x=\"0\" y=\"0\"/></fbd><ld><scaling x=\"0\" y=\"0\"/></ld>"
             "<sfc><scaling x=\"0\" y=\"0\"/></sfc></coordinateInfo></contentHeader>"
             "<types><dataTypes/><pous>") +
         std::string(Pous) + "</pous></types><instances><configurations/></instances></project>";
}

class PLCBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qor_plc_bridge_XXXXXX").string();
    // mkdtemp writes the real name over the six X's, so pattern is a path to use only after this
    // call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    // The slash at the end is needed: the tests append names such as "ActivePLC/qor_plc.xml"
    // directly.
    ProgramFolder = (Dir / "program").string() + "/";
    WorkFolder = (Dir / "work").string() + "/";
    fs::create_directories(Dir / "program" / "DefaultPLC");
    fs::create_directories(Dir / "work");
    const auto resource = FindResource("PLC_DEFAULTS", "PLC.XML");
    ASSERT_TRUE(resource.has_value());
    std::ofstream(Dir / "program" / "DefaultPLC" / "plc.xml", std::ios::binary) << *resource;
    Doc = MakeDoc("KXH");
    Bridge = MakeBridge("no-such-plc-editor --project");
  }
  void TearDown() override {
    // The bridge goes first, while the document its callback reads and the folder of its files
    // still exist.
    Bridge.reset();
    fs::remove_all(Dir);
  }

  std::unique_ptr<TExternalPLCEditor2> MakeBridge(const std::string& Command) {
    auto bridge = std::make_unique<TExternalPLCEditor2>(
        ProgramFolder, WorkFolder, Command, "ActivePLC/qor_plc.xml", "DefaultPLC/plc.xml");
    bridge->SetupData = [this] { return Doc.get(); };
    return bridge;
  }

  std::string ActiveText() const {
    std::ifstream in(Bridge->ActiveProjectFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteActive(std::string_view Text) const {
    fs::create_directories(fs::path(Bridge->ActiveProjectFile).parent_path());
    std::ofstream(Bridge->ActiveProjectFile, std::ios::binary) << Text;
  }

  // A device with one object per kind and upward address given; its status object has none.
  Device* AddObjects(std::initializer_list<std::pair<TObjectKind, int>> Objects) {
    Device* dev = AddDevice(*Doc, 0, "d");
    // Zero stands for no upward address, and such an object gets no variable.
    for (int i = 0; i < dev->GetObjectCount(); ++i) dev->GetObject(i)->SetAddressUp(0);
    Doc->InsertObjectsSilent(Doc->GetDevCount() - 1, nullptr, -1, static_cast<int>(Objects.size()));
    // The given objects are the last ones: with three given and one that the device had, filling
    // starts at 4 - 3 = 1.
    int i = dev->GetObjectCount() - static_cast<int>(Objects.size());
    for (const auto& [kind, address] : Objects) {
      dev->GetObject(i)->SetTypeRaw(kind);
      dev->GetObject(i)->SetAddressUp(address);
      ++i;
    }
    return dev;
  }
  ObjektFrm* AddFormula(TObjectKind Kind, int Address, std::string_view Text = {}) {
    ObjektFrm* formula = Doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
    formula->SetTypeRaw(Kind);
    formula->SetAddressUp(Address);
    formula->SetFormula(Text);
    return formula;
  }

  fs::path Dir;
  std::string ProgramFolder;
  std::string WorkFolder;
  // Declared before Bridge and so destroyed after it, since the bridge's callback hands out this
  // pointer.
  std::unique_ptr<TKXSetupData> Doc;
  std::unique_ptr<TExternalPLCEditor2> Bridge;
};

}  // namespace qor::test
