/*
 * Builds the command line for an external editor and moves a PLC project between a file, memory
 * and the object list of the configuration. A synchronisation loads the file, checks that the
 * variables fit, strips every POU's interface, keeps that bare text, adds the variables and saves.
 * Every save first drops the bare text, and only a completed synchronisation stores it again
 * together with the file's state, size and hash; the next synchronisation uses these to tell its
 * own output from an edited file. SetupData has to be set beforehand, since without a
 * configuration the POUs end up with no variables.
 */
#include "plc/bridge/plc_editor_bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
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

// inPart is kept apart from the text so that a pair of quotes with nothing between them still
// yields an empty argument, while runs of blanks yield none. Quotes may start or end inside a
// word: a "b c"d gives the two parts a and b cd. A quote left open groups everything up to the
// end.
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
      // A moved-from string has no specified content, so it is emptied before the next part grows
      // in it.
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

// Members are initialised in the order the class declares them, so DefaultProjectFile still reads
// ProgramFolderPath before ProgramFolder moves it away. Declaring ProgramFolder ahead of it would
// leave the default path without its folder.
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

// The search starts from the setting's name, not from Program, which an earlier call may have
// replaced with a path. When nothing is found Program goes back to that name.
bool TExternalPLCEditor2::IsPythonPresent() {
  const std::string found = AppSettings().FindProgram(FEditorProgram);
  Program = found.empty() ? FEditorProgram : found;
  return !found.empty();
}

TKXSetupData* TExternalPLCEditor2::Setup() const {
  return SetupData ? SetupData() : nullptr;
}

// The assignment happens only after Read has returned, so a read that throws leaves the previous
// Project bound; RestoreActiveProject depends on this.
void TExternalPLCEditor2::ReadProject(const std::function<tc6::IXMLProject()>& Read) {
  ClearLastError();
  try {
    Project = Read();
  } catch (const std::exception& error) {
    FailWith(ReadErrorOf(error, TReadErrorKind::Malformed));
    throw;
  }
}

// Without the default file neither the project nor the active file changes. If the save throws,
// the default project is already the one in memory.
void TExternalPLCEditor2::ResetToDefaultProject() {
  if (!std::filesystem::is_regular_file(DefaultProjectFile)) return;
  ReadProject([this] { return tc6::LoadProject(DefaultProjectFile); });
  SaveActiveProject();
}

namespace {

// A missing path or one that is not a regular file gives a state with Known false. Two such states
// compare equal, so callers must look at Known or rule the case out beforehand.
TExternalPLCEditor2::TFileState FileStateOf(const std::string& FileName) {
  TExternalPLCEditor2::TFileState state;
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return state;
  state.Known = true;
  state.Device = st.st_dev;
  state.Inode = st.st_ino;
  state.Size = st.st_size;
  // Seconds and nanoseconds become one 64-bit count: 2 s and 5 ns give 2000000005.
  state.Modified = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
  state.Changed = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
  return state;
}

}  // namespace

// The cheap tests come first: the file is read only when its state matches. The written text
// itself is not kept, so its size and hash stand in for it.
bool TExternalPLCEditor2::ActiveProjectIsAsWritten() const {
  if (FSkeleton.empty() || FileStateOf(ActiveProjectFile) != FWrittenState) return false;
  const TFileReadResult file = ReadRegularFile(ActiveProjectFile, tc6::kTC6MaxFileSize);
  return file.Ok() && file.Text.size() == FWrittenSize &&
         std::hash<std::string_view>()(file.Text) == FWrittenHash;
}

void TExternalPLCEditor2::SyncActiveProject() {
  // A file that is still the one the last synchronisation wrote holds that project's text and
  // its variables, which go again: the text without them is read instead of the whole file. Its
  // bytes decide, since a change within the file system's clock tick keeps the times.
  const bool ours = ActiveProjectIsAsWritten();
  ReadProject([&] {
    return ours ? tc6::LoadProjectFromText(FSkeleton, ActiveProjectFile)
                : tc6::LoadProject(ActiveProjectFile);
  });
  // Refused before anything changes: the project stays as the file holds it.
  FVariables.clear();
  CheckVariablesFit();
  try {
    ClearPOUVariables();
    // Taken between clearing and writing, the one moment when the project holds no object
    // variables. Taken later, the next synchronisation would start from text that already contains
    // them.
    std::string skeleton = Project.XmlText();
    FSkeletonSize = skeleton.size();
    WriteObjectVariables();
    SaveActiveProject();
    // SaveActiveProject empties FSkeleton, so it can be filled only afterwards. A save that throws
    // never gets here, and the next synchronisation then reads the whole file.
    FSkeleton = std::move(skeleton);
    FWrittenState = FileStateOf(ActiveProjectFile);
    // An unknown state would equal another unknown one, so the skeleton is dropped and
    // ActiveProjectIsAsWritten answers false.
    if (!FWrittenState.Known) FSkeleton.clear();
  } catch (const EPLCBridgeError&) {
    // The file was not written: the project goes back to what it holds.
    FVariables.clear();
    Project = tc6::LoadProject(ActiveProjectFile);
    throw;
  }
}

namespace {

// The POUs of a project ("pou" items of "types"/"pous", made when absent) in document order,
// walked once.
template <class TVisit>
void ForEachPOU(const tc6::IXMLProject& Project, TVisit&& Visit) {
  tc6::IXMLProject project = Project;
  const tc6::TXMLNode pous = project.Get_Types().Get_Pous();
  // The next sibling is asked for after Visit, so a visitor may change a POU's children but must
  // not remove or move the POU itself.
  for (TXmlNode pou = pous.DOMNode().FirstChild(); pou; pou = pou.NextSibling()) {
    if (tc6::IsTC6Element(pou, "pou")) {
      Visit(tc6::IXMLProject_types_pous_pou(tc6::TXMLNode(pous.OwnerDocument(), pou)));
    }
  }
}

}  // namespace

// Loads here bypass ReadProject, so the error kept from the refused file survives the repair.
void TExternalPLCEditor2::RestoreActiveProject() {
  // A failed load leaves the project bound before it.
  if (!Project) {
    Project = std::filesystem::is_regular_file(DefaultProjectFile)
                  ? tc6::LoadProject(DefaultProjectFile)
                  : tc6::NewProject();
  }
  SaveActiveProject();
}

void TExternalPLCEditor2::ClearPOUVariables() {
  if (!Project) return;
  ForEachPOU(Project,
             [](tc6::IXMLProject_types_pous_pou Pou) { Pou.Get_Interface().ClearChildNodes(); });
}

// Address 0 means no upward address and is left out. The name joins the kind's name, an underscore
// and the address, so address 12 ends in _12. Digital inputs and outputs become BOOL, other types
// INT.
std::vector<TExternalPLCEditor2::TObjectVariable> TExternalPLCEditor2::ObjectVariables() {
  std::vector<TObjectVariable> variables;
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return variables;
  auto add = [&](Objekt* Object) {
    if (Object->GetAddressUp() == 0) return;
    const uint8_t type = Object->GetType();
    TObjectVariable& variable = variables.emplace_back();
    variable.Address = std::to_string(Object->GetAddressUp());
    variable.Name.append(ObjectKindNames[type]).append("_").append(variable.Address);
    variable.Bool = type == kTypeDI || type == kTypeDO;
  };
  for (int dev = 0; dev < setup->GetDevCount(); ++dev) {
    const int count = setup->GetDev(dev)->GetObjectCount();
    for (int obj = 0; obj < count; ++obj) add(setup->GetObj(dev, obj));
  }
  for (int frm = 0; frm < setup->GetFrmObjCount(); ++frm) add(setup->GetFrmObj(frm));
  return variables;
}

// Counts only the variables' own text, a lower bound for the file; SaveActiveProject still
// measures the finished text. The list stays in FVariables so that the write need not collect it
// again.
void TExternalPLCEditor2::CheckVariablesFit() {
  if (!Project) return;
  std::uint64_t pous = 0;
  ForEachPOU(Project, [&](const tc6::IXMLProject_types_pous_pou&) { ++pous; });
  FVariables = ObjectVariables();
  const std::vector<TObjectVariable>& variables = FVariables;
  // One variable as the indented text writes it: five lines below a POU's variable list.
  std::uint64_t perPOU = 0;
  for (const TObjectVariable& variable : variables) {
    // The fixed text is 137 bytes, and BOOL is one letter longer than INT. A BOOL variable with a
    // 5-letter name and a 2-digit address counts 137 + 5 + 2 + 1 = 145.
    perPOU += std::string_view(
                  "            <variable name=\"\" address=\"\">\r\n"
                  "              <type>\r\n"
                  "                <INT/>\r\n"
                  "              </type>\r\n"
                  "            </variable>\r\n")
                  .size() +
              variable.Name.size() + variable.Address.size() + (variable.Bool ? 1 : 0);
  }
  // Dividing the limit avoids a product that could overflow, and the test for 0 guards the
  // division. With a limit of 1000 and 3 POUs the quotient is 333: 333 bytes each make 999 and
  // fit, 334 make 1002 and do not.
  if (pous == 0 || perPOU <= tc6::kTC6MaxFileSize / pous) {
    FVariablesSize = pous * perPOU;
    return;
  }
  throw EPLCBridgeError(fmt::format(
      "The PLC project \"{}\" cannot take the configuration's variables: {} objects with an "
      "upward address, written into each of its {} POUs, would make it larger than {} bytes, the "
      "most the program reads back. It was left as it was.",
      ActiveProjectFile, variables.size(), pous, tc6::kTC6MaxFileSize));
}

void TExternalPLCEditor2::WriteObjectVariables() {
  if (!Project) return;
  // Those the size check of this synchronisation listed, else the configuration's now.
  const std::vector<TObjectVariable> variables =
      FVariables.empty() ? ObjectVariables() : std::move(FVariables);
  // The list serves one write only; emptied, it makes a later call list the configuration afresh.
  FVariables.clear();
  ForEachPOU(Project, [&](tc6::IXMLProject_types_pous_pou pou) {
    auto interface = pou.Get_Interface();
    auto lists = interface.Get_LocalVars();
    // An existing first list is extended, not replaced, so calling this without ClearPOUVariables
    // before it would add the variables a second time.
    auto localVars = lists.Count() == 0 ? lists.Insert(0) : lists.Get_Item(0);
    TXmlNode list = localVars.DOMNode();
    for (const TObjectVariable& variable : variables) AppendVariable(list, variable);
    // The interface first: every other child goes to the end, keeping its order.
    if (!pou.ChildNode(0).SameNode(interface)) {
      // The siblings are collected first because moving them during the walk would change the
      // chain being followed. Body, interface, documentation becomes interface, body,
      // documentation.
      std::vector<TXmlNode> others;
      for (TXmlNode child = pou.DOMNode().FirstChild(); child; child = child.NextSibling()) {
        if (!(child == interface.DOMNode())) others.push_back(child);
      }
      for (TXmlNode& child : others) child.MoveToEnd();
    }
  });
}

// CheckVariablesFit counts exactly this shape of element, so a change here needs the same change
// there.
void TExternalPLCEditor2::AppendVariable(TXmlNode& List, const TObjectVariable& Variable) {
  TXmlNode element = List.AppendElement("variable");
  element.SetAttribute("name", Variable.Name);
  element.SetAttribute("address", Variable.Address);
  element.AppendElement("type").AppendElement(Variable.Bool ? "BOOL" : "INT");
}

// Unlike ObjectVariables this does not skip address 0, and the indexes are passed on unchecked, so
// the caller must supply valid ones.
void TExternalPLCEditor2::WriteObjectVariable(tc6::IXMLVarListPlain_variableList& VariableList,
                                              int DeviceIndex, int ObjectIndex) {
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  Objekt* object =
      ObjectIndex == -1 ? setup->GetFrmObj(DeviceIndex) : setup->GetObj(DeviceIndex, ObjectIndex);
  const uint8_t type = object->GetType();
  TObjectVariable variable;
  variable.Address = std::to_string(object->GetAddressUp());
  variable.Name = fmt::format("{}_{}", ObjectKindNames[type], variable.Address);
  variable.Bool = type == kTypeDI || type == kTypeDO;
  TXmlNode list = VariableList.DOMNode();
  AppendVariable(list, variable);
}

void TExternalPLCEditor2::SaveActiveProject() {
  if (!Project) return;
  // From here on the file no longer counts as the last synchronisation's output, whether or not
  // the save succeeds.
  FSkeleton.clear();
  // Room for the whole text at once: a text grown step by step is copied and its pages touched
  // anew at every step.
  std::string text;
  // Twice the compact size leaves room for indentation: 1000 bytes of variables and a skeleton of
  // 400 reserve 1800. It is only an estimate, and the text may still outgrow it.
  text.reserve(std::min<std::uint64_t>(FVariablesSize + FSkeletonSize * 2, tc6::kTC6MaxFileSize));
  FVariablesSize = 0;
  Project.DOMNode().AppendXmlText(text, true);
  // Noted before the write can fail; FSkeleton is empty by now, so after a failure these values
  // are not consulted.
  FWrittenSize = text.size();
  FWrittenHash = std::hash<std::string_view>()(text);
  // What the load refuses is never written: the old file stays.
  if (text.size() > tc6::kTC6MaxFileSize) {
    throw EPLCBridgeError(fmt::format(
        "The PLC project \"{}\" would be {} bytes, more than the {} bytes the program reads "
        "back; it was not saved.",
        ActiveProjectFile, text.size(), tc6::kTC6MaxFileSize));
  }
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

// Replaces the project in memory only; the active file changes with the next save.
void TExternalPLCEditor2::LoadProjectFromText(std::string_view Text) {
  ReadProject([Text] { return tc6::LoadProjectFromText(Text); });
}

void TExternalPLCEditor2::LoadProjectFromLines(const std::vector<std::string>& Lines) {
  ReadProject([&Lines] { return tc6::LoadProjectFromLines(Lines); });
}

std::vector<std::string> TExternalPLCEditor2::GetProjectLines() const {
  if (!Project) return {};
  return tc6::ProjectLines(Project);
}

// Reads past ReadProject, so neither the bound project nor the kept error changes.
std::vector<std::string> TExternalPLCEditor2::DefaultProjectLines() const {
  if (!std::filesystem::is_regular_file(DefaultProjectFile)) return {};
  try {
    return tc6::ProjectLines(tc6::LoadProject(DefaultProjectFile));
  } catch (const std::exception&) {
    return {};
  }
}

// Switching on always starts with an empty map, even when one was in use. The index is forgotten
// as well, because a new map can lie at the address of a freed one and would pass for it.
void TExternalPLCEditor2::SetUseVariableMap(bool Value) {
  UseVariableMap = Value;
  FVariableIndex.clear();
  FVariableIndexOf = nullptr;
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
  // A command of nothing but blanks counts as no editor, and the work folder is then not asked
  // for.
  if (SplitEditorCommand(command).empty()) return nullptr;
  const std::string workFolder = TProcessWorkFolder::Instance().Path();
  if (workFolder.empty()) return nullptr;
  return std::make_unique<TExternalPLCEditor2>(ProgramFolder, workFolder, command, ProjectFile,
                                               DefaultProjectFile);
}

}  // namespace qor
