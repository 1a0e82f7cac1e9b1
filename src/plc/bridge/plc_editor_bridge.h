#pragma once

// The bridge to the external PLC editor: it keeps the active PLCopen project file in step with
// the configuration, writes every object with an upward address into each POU as a variable,
// runs the editor on the file and, once it has ended, turns the diagrams back into formulas.
//
// The active project lives in the program's private work folder; the default project ships
// beside the program. The editor is the setting PLCEditorCommand: a program and leading
// arguments, to which the active project's full path is added as one argument.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/external_app.h"
#include "foundation/read_error.h"
#include "plc/tc6/tc6.h"

namespace qor {

class TKXSetupData;

// A failure of the bridge that the user must see (a project that cannot be saved).
class EPLCBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A POU whose diagram cannot be converted (an id outside the tables, a formula grown too long):
// that POU yields no lines.
class EPLCConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The setting's text as a program and its arguments: split at blanks, double quotes grouping
// (and dropped); nothing else is interpreted.
std::vector<std::string> SplitEditorCommand(std::string_view Command);

// Keeps the error of the last project it read (LastError); the read raises it all the same.
class TExternalPLCEditor2 : public TExternalApp, public TReadErrorKeeper {
 public:
  // ProjectFile lies below WorkFolder, DefaultProjectFile below ProgramFolder; both folders end
  // with "/".
  TExternalPLCEditor2(std::string ProgramFolder, std::string WorkFolder, std::string EditorCommand,
                      const std::string& ProjectFile, const std::string& DefaultProjectFile);
  ~TExternalPLCEditor2() override;

  // Null until the first load; every load replaces it.
  tc6::IXMLProject Project;
  std::string ActiveProjectFile;
  std::string DefaultProjectFile;
  std::string ProgramFolder;
  bool UseVariableMap = false;
  bool MapOperators = false;
  // Variable name and "@" + address, names matched without regard to case; only while
  // UseVariableMap is set.
  std::unique_ptr<std::vector<std::pair<std::string, std::string>>> VariableMap;

  // The configuration whose objects become variables; the editor sets it.
  std::function<TKXSetupData*()> SetupData;

  // Whether the editor program is there and executable; its path is then what Start runs.
  bool IsPythonPresent();
  // The editor program as found, else as the setting names it.
  const std::string& EditorProgram() const { return Program; }

  // The default project, when its file is there, becomes the project and the active file.
  void ResetToDefaultProject();
  // The active file is loaded, its variables written anew from the configuration, and saved.
  // Raises EPLCBridgeError, leaving the file and the project as the file holds it, when the
  // variables would make a project larger than the load reads back.
  void SyncActiveProject();
  // Whether the active file still holds what the last synchronisation wrote, byte for byte: a
  // run of the editor that saved nothing.
  bool ActiveProjectIsAsWritten() const;
  // The active file, refused by a load, is written anew from the bound project, else from the
  // default project, else as an empty project.
  void RestoreActiveProject();
  // Every child of each POU's "interface" goes; a POU without one gets an empty one.
  void ClearPOUVariables();
  virtual void WriteObjectVariables();
  // ObjectIndex -1: the formula object with index DeviceIndex.
  void WriteObjectVariable(tc6::IXMLVarListPlain_variableList& VariableList, int DeviceIndex,
                           int ObjectIndex);
  // The project's root element, one element a line and no declaration, written atomically as
  // UTF-8; raises EPLCBridgeError when it cannot be written or would be larger than the load
  // reads back (the old file stays).
  void SaveActiveProject();
  void LoadProjectFromText(std::string_view Text);
  void LoadProjectFromLines(const std::vector<std::string>& Lines);
  // The project as the configuration keeps it; empty while none is bound.
  std::vector<std::string> GetProjectLines() const;
  // The default project in the same form; empty when its file cannot be read.
  std::vector<std::string> DefaultProjectLines() const;

  void SetUseVariableMap(bool Value);

  // What tells a file apart from a later one at its name.
  struct TFileState {
    bool Known = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t Modified = 0;  // ns
    std::int64_t Changed = 0;   // ns
    bool operator==(const TFileState&) const = default;
  };
  void SetMapOperators(bool Value) { MapOperators = Value; }

  // The conversion of a POU's diagram into formula lines, each an expression, "==", a target
  // ("@" and an upward address, "@?" or "@0") and CR LF. It adds nothing to the project; an
  // object or reference whose "localId" is no number from 0 to 255, or a line beyond 64 KiB,
  // raises EPLCConversionError.
  void ConvertPOUToFormulas(const tc6::IXMLProject_types_pous_pou& POU, std::string& Text);
  void ConvertPOU(const tc6::IXMLProject_types_pous_pou& POU, std::string& Text);
  void ConvertFBD(const tc6::IXMLBody_FBD& FBD, std::string& Text);
  void ResolveVariable(std::string& Name);
  static int AddressFromName(const std::string& Name);
  // Upper-cased, and replaced by the formula's operator where it has one. Comparisons the
  // formula language lacks are rewritten by the conversion, and MOD keeps its name.
  static void MapOperatorName(std::string& Name);

 private:
  // The variable of one object, as every POU gets it.
  struct TObjectVariable {
    std::string Name;
    std::string Address;
    bool Bool = false;
  };
  TKXSetupData* Setup() const;
  // The variables of the configuration's objects with an upward address, devices first.
  std::vector<TObjectVariable> ObjectVariables();
  // Raises EPLCBridgeError when the variables, written into every POU, alone would make the
  // project larger than the load reads back, before anything is written.
  void CheckVariablesFit();
  static void AppendVariable(TXmlNode& List, const TObjectVariable& Variable);
  // Project becomes what Read gives; its error is kept before it passes on.
  void ReadProject(const std::function<tc6::IXMLProject()>& Read);

  std::string FEditorProgram;  // as the setting names it
  // The project the last synchronisation wrote, without the object variables, and the state of
  // the file it wrote; empty once anything else writes the file.
  std::string FSkeleton;
  TFileState FWrittenState;
  std::size_t FWrittenSize = 0;
  std::size_t FWrittenHash = 0;
  // What the synchronisation under way expects to write: the variables' indented text and the
  // compact text of the rest.
  std::uint64_t FVariablesSize = 0;
  std::uint64_t FSkeletonSize = 0;
  // VariableMap's names, upper-cased, to their first entry; valid for the map and size noted.
  std::unordered_map<std::string, std::size_t> FVariableIndex;
  const void* FVariableIndexOf = nullptr;
  std::size_t FVariableIndexSize = 0;
  // The variables the size check listed, for the write that follows it.
  std::vector<TObjectVariable> FVariables;
};

// What the import asks of the editor.
struct TPLCImportHost {
  std::function<TKXSetupData*()> SetupData;
  // Appends an empty formula object; false (after telling the user) at the limit.
  std::function<bool()> AddFormula;
  std::function<void()> BeginFormulaUpdate;
  std::function<void()> EndFormulaUpdate;
  // Applies the configuration to the editor and refills every grid.
  std::function<void()> RefreshGrids;
  // The closing message: POUs not converted, formulas that do not compile, lines skipped.
  std::function<void(const std::string& Text)> ShowMessage;
};

// Upward address, formula and comment of the formula object Index, in this order.
void SetFormulaObject(TKXSetupData& Setup, int Index, const std::string& Formula,
                      const std::string& Comment, int AddressUp);
// When App is a bridge with a project: converts each POU and stores its formulas, in the formula
// objects of the target address or new ones (an expression without target only when no formula
// object has the same text), compiles them, and marks the configuration modified. The redraw of
// the formulas and the closing refresh happen also when an error ends it, which then raises.
void ImportPLCFormulas(TExternalApp* App, const TPLCImportHost& Host);

// The bridge the settings ask for: null while PLCEditorCommand is empty or the private work
// folder cannot be made. The editor registers this as its bridge factory.
std::unique_ptr<TExternalPLCEditor2> CreateConfiguredPLCEditor(
    const std::string& ProgramFolder, const std::string& ProjectFile,
    const std::string& DefaultProjectFile);

}  // namespace qor
