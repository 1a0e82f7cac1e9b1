#include "plc/bridge/plc_editor_bridge.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "formats/file_format.h"
#include "foundation/constants.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace qor {

std::vector<std::string> SplitEditorCommand(std::string_view Command) {
  std::vector<std::string> parts;
  std::string part;
  bool inPart = false;
  bool quoted = false;
  for (const char ch : Command) {
    if (ch == '"') {
      quoted = !quoted;
      inPart = true;
    } else if (ch == ' ' && !quoted) {
      if (inPart) parts.push_back(std::move(part));
      part.clear();
      inPart = false;
    } else {
      part += ch;
      inPart = true;
    }
  }
  if (inPart) parts.push_back(std::move(part));
  return parts;
}

TExternalPLCEditor2::TExternalPLCEditor2(std::string ProgramFolderPath, std::string WorkFolder,
                                         std::string EditorCommand, const std::string& ProjectFile,
                                         const std::string& DefaultProject)
    : ActiveProjectFile(std::move(WorkFolder) + ProjectFile),
      DefaultProjectFile(ProgramFolderPath + DefaultProject),
      ProgramFolder(std::move(ProgramFolderPath)) {
  std::vector<std::string> command = SplitEditorCommand(EditorCommand);
  if (!command.empty()) {
    FEditorProgram = command.front();
    command.erase(command.begin());
  }
  // The project is one argument of its own, never spliced into text.
  command.push_back(ActiveProjectFile);
  Program = FEditorProgram;
  Arguments = std::move(command);
  ShowMode = 1;
}

TExternalPLCEditor2::~TExternalPLCEditor2() {
  SetUseVariableMap(false);
}

bool TExternalPLCEditor2::IsPythonPresent() {
  const std::string found = AppSettings().FindProgram(FEditorProgram);
  Program = found.empty() ? FEditorProgram : found;
  return !found.empty();
}

TKXSetupData* TExternalPLCEditor2::Setup() const {
  return SetupData ? SetupData() : nullptr;
}

void TExternalPLCEditor2::ResetToDefaultProject() {
  if (!std::filesystem::is_regular_file(DefaultProjectFile)) return;
  Project = tc6::LoadProject(DefaultProjectFile);
  SaveActiveProject();
}

void TExternalPLCEditor2::SyncActiveProject() {
  Project = tc6::LoadProject(ActiveProjectFile);
  ClearPOUVariables();
  WriteObjectVariables();
  SaveActiveProject();
}

void TExternalPLCEditor2::ClearPOUVariables() {
  if (!Project) return;
  auto pous = Project.Get_Types().Get_Pous();
  for (int i = 0; i < pous.Count(); ++i) pous.Get_Pou(i).Get_Interface().ClearChildNodes();
}

void TExternalPLCEditor2::WriteObjectVariables() {
  if (!Project) return;
  TKXSetupData* setup = Setup();
  auto pous = Project.Get_Types().Get_Pous();
  for (int i = 0; i < pous.Count(); ++i) {
    auto pou = pous.Get_Pou(i);
    auto interface = pou.Get_Interface();
    auto lists = interface.Get_LocalVars();
    auto localVars = lists.Count() == 0 ? lists.Insert(0) : lists.Get_Item(0);
    auto variables = localVars.Get_Variable();
    if (setup != nullptr) {
      for (int dev = 0; dev < setup->GetDevCount(); ++dev) {
        const int count = setup->GetDev(dev)->GetObjectCount();
        for (int obj = 0; obj < count; ++obj) {
          if (setup->GetObj(dev, obj)->GetAddressUp() != 0) {
            WriteObjectVariable(variables, dev, obj);
          }
        }
      }
      for (int frm = 0; frm < setup->GetFrmObjCount(); ++frm) {
        if (setup->GetFrmObj(frm)->GetAddressUp() != 0) WriteObjectVariable(variables, frm, -1);
      }
    }
    // The interface first: every other child goes to the end, keeping its order.
    if (!pou.ChildNode(0).SameNode(interface)) {
      std::vector<TXmlNode> others;
      for (TXmlNode child = pou.DOMNode().FirstChild(); child; child = child.NextSibling()) {
        if (!(child == interface.DOMNode())) others.push_back(child);
      }
      for (TXmlNode& child : others) child.MoveToEnd();
    }
  }
}

void TExternalPLCEditor2::WriteObjectVariable(tc6::IXMLVarListPlain_variableList& VariableList,
                                              int DeviceIndex, int ObjectIndex) {
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  Objekt* object =
      ObjectIndex == -1 ? setup->GetFrmObj(DeviceIndex) : setup->GetObj(DeviceIndex, ObjectIndex);
  const uint8_t type = object->GetType();
  const std::string address = std::to_string(object->GetAddressUp());
  auto variable = VariableList.Add();
  variable.Set_Name(fmt::format("{}_{}", ObjectKindNames[type], address));
  variable.Set_Address(address);
  if (type == kTypeDI || type == kTypeDO) {
    variable.Get_Type().Get_BOOL();
  } else {
    variable.Get_Type().Get_INT();
  }
}

void TExternalPLCEditor2::SaveActiveProject() {
  if (!Project) return;
  const std::string text = Project.DOMNode().XmlText(true);
  const std::string folder = std::filesystem::path(ActiveProjectFile).parent_path().string();
  std::string error;
  if (!ForceFolder(folder)) {
    error = fmt::format("the folder \"{}\" cannot be made: {}", folder, std::strerror(errno));
  } else if (!WriteFileAtomically(ActiveProjectFile, text, true, &error) && error.empty()) {
    error = std::strerror(errno);
  }
  if (!error.empty()) {
    throw EPLCBridgeError(
        fmt::format("The PLC project \"{}\" cannot be saved: {}", ActiveProjectFile, error));
  }
}

void TExternalPLCEditor2::LoadProjectFromText(std::string_view Text) {
  Project = tc6::LoadProjectFromText(Text);
}

void TExternalPLCEditor2::LoadProjectFromLines(const std::vector<std::string>& Lines) {
  Project = tc6::LoadProjectFromLines(Lines);
}

std::vector<std::string> TExternalPLCEditor2::GetProjectLines() const {
  if (!Project) return {};
  return tc6::ProjectLines(Project);
}

void TExternalPLCEditor2::SetUseVariableMap(bool Value) {
  UseVariableMap = Value;
  if (Value) {
    VariableMap = std::make_unique<std::vector<std::pair<std::string, std::string>>>();
  } else {
    VariableMap.reset();
  }
}

std::unique_ptr<TExternalPLCEditor2> CreateConfiguredPLCEditor(
    const std::string& ProgramFolder, const std::string& ProjectFile,
    const std::string& DefaultProjectFile) {
  const std::string& command = AppSettings().Options.PLCEditorCommand;
  if (SplitEditorCommand(command).empty()) return nullptr;
  const std::string workFolder = TProcessWorkFolder::Instance().Path();
  if (workFolder.empty()) return nullptr;
  return std::make_unique<TExternalPLCEditor2>(ProgramFolder, workFolder, command, ProjectFile,
                                               DefaultProjectFile);
}

}  // namespace qor
