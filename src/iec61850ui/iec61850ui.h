#pragma once

// The SCL dialogs: each made once by its getter and kept until DestroyIec61850Dialogs. They reach
// the open configuration through the context that the program's start-up registers, each time
// they are shown; until then there is none and they show nothing of it.

#include <functional>
#include <string>
#include <vector>

#include "model/iec61850_list.h"

class QWidget;

namespace qor {

class TKXSetupData;

struct TIec61850UIContext {
  std::function<TKXSetupData*()> SetupData;
};

// Returns the context it replaces.
TIec61850UIContext SetIec61850UIContext(TIec61850UIContext Context);
// Null while no context gives one.
TKXSetupData* GetCurrentSetupData_61850();

// The choice of SCL files: the paths chosen, in the chooser's order; none when cancelled.
using TIec61850OpenFunc = std::function<std::vector<std::string>(QWidget* Owner)>;
// Returns the chooser it replaces; an empty one restores the file dialog.
TIec61850OpenFunc SetIec61850Open(TIec61850OpenFunc Open);
std::vector<std::string> iec61850Open(QWidget* Owner);

class T61850Data;

// Reads an SCL file into List as T61850DataList::LoadFile does, on a thread of its own: the
// window stays drawn, and a read that takes more than a moment shows a progress dialog with
// Cancel. The description, or null when the file is not found or the user cancelled (Cancelled,
// when given, tells which). Errors of the read pass to the caller.
T61850Data* Load61850File(QWidget* Owner, T61850DataList& List, const std::string& FileName,
                          bool* Cancelled = nullptr);

// The reader of the SCL files that a configuration being opened names (registered by
// RegisterIec61850UI): on the window's thread, as Load61850File reads, over the active window,
// with no window painted meanwhile, since their grids still point into what the open replaces.
// Elsewhere (another thread, no application) the file is read on the calling thread.
T61850DataList::TReadResult ReadSCLFileOfOpenedConfiguration(const T61850DataList& List,
                                                             const std::string& FileName,
                                                             bool& Cancelled);

// Sets the context and registers the getters with the editor's dialog entries.
void RegisterIec61850UI(TIec61850UIContext Context);
// Frees the dialogs made so far (before the application object goes).
void DestroyIec61850Dialogs();

}  // namespace qor

namespace qor {

class TForm_iec61850LoadForm;
class TForm_Compare61850Form;
class TForm_iec61850IEDPickForm;
class TBRCBConfForm;

// The single instances, made on first request.
TForm_iec61850LoadForm* GetForm_iec61850LoadForm();
TForm_Compare61850Form* GetForm_Compare61850Form();
TForm_iec61850IEDPickForm* GetForm_iec61850IEDPickForm();
TBRCBConfForm* GetBRCBConfForm();

}  // namespace qor
