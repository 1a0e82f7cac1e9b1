#pragma once

// The Linux settings editors: the editor's Linux tab and the settings dialogs. They reach the open
// configuration and the editor's Linux tab through the context that the program's start-up
// registers; until then there is no configuration and no tab.

#include <functional>

namespace qor {

class TKXSetupData;
class TLinuxConf;
class TLinuxConfFrame;

struct TLinuxUIContext {
  std::function<TKXSetupData*()> SetupData;
  std::function<TLinuxConfFrame*()> Frame;
};

// Returns the context it replaces.
TLinuxUIContext SetLinuxUIContext(TLinuxUIContext Context);

// Null while no context gives one.
TKXSetupData* GetCurrentSetupData_UI();
TLinuxConf* GetCurrentLinuxConf_UI();
TLinuxConfFrame* GetLinuxConfFrame_UI();

// The context over the editor's accessors, each asked only once the editor exists: the editor's
// own construction refreshes its Linux tab, and asking for the configuration then would make a
// second editor.
TLinuxUIContext EditorContext(std::function<bool()> EditorExists,
                              std::function<TKXSetupData*()> SetupData,
                              std::function<TLinuxConfFrame*()> Frame);

// Sets the context and registers the Linux tab's frame with the editor.
void RegisterLinuxUI(TLinuxUIContext Context);

}  // namespace qor
