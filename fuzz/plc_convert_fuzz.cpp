// Reads arbitrary bytes as a PLCopen project and converts every POU's diagram into formula lines,
// then imports them into a configuration, as the PLC bridge does when the editor ends. What the
// conversion promises: a bad project or diagram is one of the binding's or the conversion's
// errors with a message, never a crash, a hang or a leak; the project is left as it was; every
// line it gives has a target and stays within its bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/core_init.h"
#include "foundation/text_utils.h"
#include "fuzz_check.h"
#include "model/setup_data.h"
#include "plc/bridge/plc_editor_bridge.h"

using qor::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::TExternalPLCEditor2 bridge("/nonexistent/", "/nonexistent/", "editor", "a.xml", "d.xml");
  try {
    bridge.LoadProjectFromText(text);
  } catch (const qor::EXmlError& error) {
    Check(error.what()[0] != '\0');
    return 0;
  }
  const std::string before = bridge.Project.XmlText();
  const qor::tc6::TXMLNode pous = bridge.Project.FindChildNode("types").FindChildNode("pous");
  for (int i = 0; pous && i < pous.ChildNodeCount(); ++i) {
    const qor::tc6::TXMLNode node = pous.ChildNode(i);
    if (!qor::tc6::IsTC6Element(node.DOMNode(), "pou")) continue;
    std::string lines;
    try {
      bridge.ConvertPOUToFormulas(qor::tc6::IXMLProject_types_pous_pou(node), lines);
    } catch (const qor::EPLCConversionError& error) {
      Check(error.what()[0] != '\0');
      continue;
    } catch (const qor::EXmlError& error) {
      Check(error.what()[0] != '\0');
      continue;
    }
    for (const std::string& line : qor::SplitLines(lines)) {
      Check(line.find("==") != std::string::npos);
      Check(line.size() <= 64 * 1024 + 16);
    }
  }
  Check(bridge.Project.XmlText() == before);

  qor::TKXSetupData setup;
  qor::TPLCImportHost host;
  host.SetupData = [&] { return &setup; };
  host.AddFormula = [&] {
    if (setup.GetFrmObjCount() >= 16) return false;
    setup.InsertFormulaObjectsSilent(nullptr, -1, 1);
    return true;
  };
  try {
    qor::ImportPLCFormulas(&bridge, host);
  } catch (const qor::EXmlError& error) {
    Check(error.what()[0] != '\0');
  }
  Check(setup.GetFrmObjCount() <= 16);
  return 0;
}
