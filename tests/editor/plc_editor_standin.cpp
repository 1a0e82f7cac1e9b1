// A stand-in for the external PLC editor, run by the editor's tests as the PLC editor command:
//   plc_editor_standin <scenario> <project file>
// It notes its arguments in "<project file>.args", one a line, and its process id in
// "<project file>.pid", then plays the scenario:
//   add      adds a POU "Sum" whose diagram adds DI_1 and AI_2 into AO_10
//   nothing  changes nothing
//   broken   leaves the project as XML that is not well-formed
//   broken-then-add   "broken" on its first run, "add" on the runs after it
//   wait     changes nothing and runs until it is ended by a signal

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kSumPou =
    "<pou name=\"Sum\" pouType=\"program\"><interface><localVars/></interface><body><FBD>"
    "<inVariable localId=\"1\" height=\"30\" width=\"50\"><position x=\"10\" y=\"10\"/>"
    "<connectionPointOut><relPosition x=\"50\" y=\"15\"/></connectionPointOut>"
    "<expression>DI_1</expression></inVariable>"
    "<inVariable localId=\"2\" height=\"30\" width=\"50\"><position x=\"10\" y=\"60\"/>"
    "<connectionPointOut><relPosition x=\"50\" y=\"15\"/></connectionPointOut>"
    "<expression>AI_2</expression></inVariable>"
    "<block localId=\"3\" width=\"60\" height=\"80\" typeName=\"ADD\"><position x=\"100\" "
    "y=\"10\"/>"
    "<inputVariables><variable formalParameter=\"IN1\"><connectionPointIn>"
    "<relPosition x=\"0\" y=\"30\"/><connection refLocalId=\"1\"><position x=\"100\" y=\"40\"/>"
    "<position x=\"60\" y=\"25\"/></connection></connectionPointIn></variable>"
    "<variable formalParameter=\"IN2\"><connectionPointIn><relPosition x=\"0\" y=\"60\"/>"
    "<connection refLocalId=\"2\"/></connectionPointIn></variable></inputVariables>"
    "<inOutVariables/><outputVariables><variable formalParameter=\"OUT\"><connectionPointOut>"
    "<relPosition x=\"60\" y=\"30\"/></connectionPointOut></variable></outputVariables></block>"
    "<outVariable localId=\"4\" height=\"30\" width=\"60\"><position x=\"200\" y=\"25\"/>"
    "<connectionPointIn><relPosition x=\"0\" y=\"15\"/>"
    "<connection refLocalId=\"3\" formalParameter=\"OUT\"/></connectionPointIn>"
    "<expression>AO_10</expression></outVariable>"
    "</FBD></body></pou>";

std::string Read(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Write(const std::string& File, const std::string& Text) {
  std::ofstream out(File, std::ios::binary | std::ios::trunc);
  out << Text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";
  if (argc != 3) {
    std::cerr << "usage: plc_editor_standin <add|nothing|broken|broken-then-add|wait> <project "
                 "file>\n";
    return 2;
  }
  std::string scenario = argv[1];
  const std::string project = argv[2];
  if (scenario == "broken-then-add") {
    const std::string mark = project + ".broken-done";
    scenario = Read(mark).empty() ? "broken" : "add";
    if (!Write(mark, "1")) return 3;
  }
  if (!Write(project + ".args", args)) return 3;
  if (!Write(project + ".pid", std::to_string(::getpid()))) return 3;

  if (scenario == "add") {
    std::string text = Read(project);
    std::string::size_type at = text.find("</pous>");
    if (at != std::string::npos) {
      text.insert(at, kSumPou);
    } else if ((at = text.find("<pous/>")) != std::string::npos) {
      text.replace(at, 7, std::string("<pous>") + kSumPou + "</pous>");
    } else {
      return 4;
    }
    return Write(project, text) ? 0 : 5;
  }
  if (scenario == "nothing") return 0;
  if (scenario == "broken") return Write(project, "<project xmlns=\"x\"><types>") ? 0 : 5;
  if (scenario == "wait") {
    for (;;) ::pause();
  }
  std::cerr << "unknown scenario " << scenario << "\n";
  return 2;
}
