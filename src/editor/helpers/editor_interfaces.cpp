/*
 * Keeps the registered factories and dialog getters in function-local statics, which are built on
 * first use, so a registration made during static initialisation already finds its slot.
 * Registering swaps the new callable in and returns the old one, and each request looks up
 * whatever is registered at that moment.
 */
#include "editor/helpers/editor_interfaces.h"

#include "plc/bridge/plc_editor_bridge.h"

#include <array>
#include <utility>

namespace qor {

namespace {

TLinuxConfFrameFactory& FrameFactory() {
  static TLinuxConfFrameFactory factory;
  return factory;
}

// Indexed by the number of a TLinuxDialog value without a range check, so the size must grow with
// that enum.
std::array<TDialogGetter, 10>& DialogGetters() {
  static std::array<TDialogGetter, 10> getters;
  return getters;
}

TPLCBridgeFactory& BridgeFactory() {
  static TPLCBridgeFactory factory;
  return factory;
}

}  // namespace

TLinuxConfFrameFactory RegisterLinuxConfFrameFactory(TLinuxConfFrameFactory Factory) {
  return std::exchange(FrameFactory(), std::move(Factory));
}

TLinuxConfFrame* CreateLinuxConfFrame(QWidget* Parent) {
  // An empty std::function throws when called, hence the test first.
  if (FrameFactory()) return FrameFactory()(Parent);
  return new TLinuxConfFrame(Parent);
}

TDialogGetter RegisterLinuxDialogGetter(TLinuxDialog Which, TDialogGetter Getter) {
  return std::exchange(DialogGetters()[static_cast<size_t>(Which)], std::move(Getter));
}

QDialog* GetLinuxDialog(TLinuxDialog Which) {
  const TDialogGetter& getter = DialogGetters()[static_cast<size_t>(Which)];
  return getter ? getter() : nullptr;
}

bool HasLinuxDialog(TLinuxDialog Which) {
  return static_cast<bool>(DialogGetters()[static_cast<size_t>(Which)]);
}

TPLCBridgeFactory RegisterPLCBridgeFactory(TPLCBridgeFactory Factory) {
  return std::exchange(BridgeFactory(), std::move(Factory));
}

std::unique_ptr<TExternalPLCEditor2> CreatePLCBridge(const std::string& ProgramFolder) {
  if (!BridgeFactory()) return nullptr;
  return BridgeFactory()(ProgramFolder, "ActivePLC/qor_plc.xml", "DefaultPLC/plc.xml");
}

}  // namespace qor
