// The conversion of a POU's function block diagram into formula lines, and their import into the
// configuration's formula objects.
//
// The diagram is read without adding anything to the project: an absent element or attribute
// reads as empty, so converting leaves the project as it was.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/setup_data.h"
#include "plc/bridge/plc_editor_bridge.h"

namespace qor {

namespace {

// ConvertFBD indexes its tables by localId and gives them kMaxLocalId + 1 slots. TableId turns
// away other numbers, so an id it returned can serve as an index without a further check.
constexpr int kMaxLocalId = 255;
// Far beyond the longest formula the compiler takes; substitution can double a line at each
// level of a diagram, and this stops it before it exhausts memory.
constexpr std::size_t kMaxLineLength = 64 * 1024;

bool IsElement(const tc6::TXMLNode& Node, std::string_view Tag) {
  return tc6::IsTC6Element(Node.DOMNode(), Tag);
}

// The first child element Tag, or null: nothing is added.
tc6::TXMLNode Find(const tc6::TXMLNode& Node, std::string_view Tag) {
  // An empty node is accepted, so calls can be nested: Find(Find(Node, "connectionPointIn"),
  // "connection") comes out empty when either level is absent.
  if (!Node) return {};
  for (int i = 0; i < Node.ChildNodeCount(); ++i) {
    tc6::TXMLNode child = Node.ChildNode(i);
    if (IsElement(child, Tag)) return child;
  }
  return {};
}

std::string Trimmed(std::string_view Text) {
  while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.front()))) {
    Text.remove_prefix(1);
  }
  while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.back()))) {
    Text.remove_suffix(1);
  }
  return std::string(Text);
}

// A whole decimal number; nothing for any other text.
std::optional<std::int64_t> ReadInteger(std::string_view Text) {
  const std::string text = Trimmed(Text);
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars reads a minus sign but no plus sign, so a leading plus is stepped over first.
  // For "+12" the digits start at the second character.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The end check refuses a number with text behind it: "12a" stops at the "a" and gives nothing.
  // A value too large for 64 bits is reported through error.
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

// A "localId" or "refLocalId" that the tables hold.
int TableId(const tc6::TXMLNode& Node, std::string_view Attribute) {
  const std::string text = Node.GetAttribute(Attribute);
  const auto value = ReadInteger(text);
  // The error names the attribute, the element and its line in the XML. ImportPLCFormulas catches
  // this exception type for each POU, so a bad id costs that POU its formulas while the following
  // POUs are still read.
  if (!value || *value < 0 || *value > kMaxLocalId) {
    throw EPLCConversionError(
        fmt::format("{} \"{}\" of the \"{}\" in line {} is not a number "
                    "from 0 to {}",
                    Attribute, text, Node.LocalName(), Node.Line(), kMaxLocalId));
  }
  return static_cast<int>(*value);
}

// The "refLocalId" of the first connection of the node's "connectionPointIn"; -1 without one.
int ConnectionRef(const tc6::TXMLNode& Node) {
  tc6::TXMLNode connection = Find(Find(Node, "connectionPointIn"), "connection");
  // A missing wire is an ordinary case that the callers handle through -1. A wire with an unusable
  // id is not: TableId raises for it.
  if (!connection || !connection.HasAttribute("refLocalId")) return -1;
  return TableId(connection, "refLocalId");
}

// The underscores on both sides keep ids apart during text replacement: "_1_" does not occur in
// "_12_" or "_11_", so replacing object 1 leaves those alone.
std::string Placeholder(int Id) {
  return fmt::format("_{}_", Id);
}
// The brackets keep a block's expression together once it is put in place of the placeholder: with
// "a+b" for object 3, "(_3_)*(_4_)" becomes "(a+b)*(_4_)". ConvertFBD drops them again for plain
// variables.
std::string Operand(int Id) {
  return fmt::format("(_{}_)", Id);
}

// Comparisons the formula language lacks, written with the ones it has.
std::string Comparison(std::string_view TypeName, const std::string& A, const std::string& B) {
  // With the operands "(_1_)" and "(_2_)" this gives "not((_1_)<(_2_))". The callers ask
  // IsRewrittenComparison first, so the last return is reached for EQ alone. NE and EQ write each
  // operand twice: ten of them nested through one operand repeat the innermost text 2^10 = 1024
  // times, which is the growth kMaxLineLength limits.
  if (TypeName == "GE") return "not(" + A + "<" + B + ")";
  if (TypeName == "LE") return "not(" + A + ">" + B + ")";
  if (TypeName == "NE") return A + "<" + B + "or" + A + ">" + B;
  return "not(" + A + "<" + B + "or" + A + ">" + B + ")";  // EQ
}

bool IsRewrittenComparison(std::string_view TypeName) {
  return TypeName == "GE" || TypeName == "LE" || TypeName == "NE" || TypeName == "EQ";
}

}  // namespace

// Replaces a block's type name by the formula operator, ignoring case. A name without an entry
// comes back in upper case, not as it was passed. The signs for GE, LE, NE and EQ do not reach the
// text ConvertFBD builds, as it writes those blocks through Comparison.
void TExternalPLCEditor2::MapOperatorName(std::string& Name) {
  struct TEntry {
    std::string_view Block;
    std::string_view Formula;
  };
  // clang-format off
  static constexpr TEntry kOperators[] = {
      {"GT", ">"}, {"GE", ">="}, {"EQ", "="}, {"LT", "<"}, {"LE", "<="}, {"NE", "<>"},
      {"AND", "and"}, {"OR", "or"}, {"XOR", "xor"}, {"NOT", "not"},
      {"SQRT", "sqrt"}, {"SIN", "sin"}, {"COS", "cos"}, {"TAN", "tan"},
      {"ASIN", "arcsin"}, {"ACOS", "arccos"}, {"ATAN", "arctan"},
      {"ADD", "+"}, {"MUL", "*"}, {"SUB", "-"}, {"DIV", "/"},
  };
  // clang-format on
  Name = UpperCase(Name);
  for (const auto& entry : kOperators) {
    if (Name == entry.Block) {
      Name = entry.Formula;
      return;
    }
  }
}

// Reads an address out of a name, with 0 meaning that there is none. "@17" gives 17 as a whole
// number. "AO_10" is no number, so it is split at the underscore and gives 10. A name in three
// parts, such as "A_B_3", gives 0.
int TExternalPLCEditor2::AddressFromName(const std::string& Name) {
  std::string rest = Name;
  rest.erase(std::remove(rest.begin(), rest.end(), '@'), rest.end());
  if (const auto value = TryStrToInt(rest); value && *value != 0) return *value;
  const std::vector<std::string> parts = SplitDelimited(Name, '_');
  if (parts.size() == 2) return StrToIntDef(parts[1], 0);
  return 0;
}

// Turns a variable name into an address text, in falling order of preference: the address declared
// in the POU's interface, the number within the name, then "@?". An "@?" as a target is later
// refused by PLCTargetAddress, so ImportPLCFormulas reports it instead of storing the formula.
void TExternalPLCEditor2::ResolveVariable(std::string& Name) {
  int index = -1;
  // The index is used only for the very list it was built from and at the size that list had then;
  // any other list is searched item by item below. Code that changes the entries of the list has
  // to rebuild the index with it.
  if (VariableMap && FVariableIndexOf == VariableMap.get() &&
      FVariableIndexSize == VariableMap->size()) {
    // Every POU lists every object: a search a name would grow with their square.
    const auto found = FVariableIndex.find(UpperCase(Name));
    if (found != FVariableIndex.end()) index = static_cast<int>(found->second);
  } else if (VariableMap) {
    for (std::size_t i = 0; i < VariableMap->size(); ++i) {
      if (SameText((*VariableMap)[i].first, Name)) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  // Read before the next line overwrites Name, which is both the input and the result.
  const int address = AddressFromName(Name);
  Name = "@?";
  if (index >= 0) {
    Name = (*VariableMap)[static_cast<std::size_t>(index)].second;
  } else if (address > 0) {
    Name = "@" + std::to_string(address);
  }
}

// Converts with operators and variable names translated for the formula language. Both switches
// are off afterwards, also when the conversion raises, whatever they were before the call.
void TExternalPLCEditor2::ConvertPOUToFormulas(const tc6::IXMLProject_types_pous_pou& POU,
                                               std::string& Text) {
  SetMapOperators(true);
  SetUseVariableMap(true);
  try {
    ConvertPOU(POU, Text);
  } catch (...) {
    SetMapOperators(false);
    SetUseVariableMap(false);
    throw;
  }
  SetMapOperators(false);
  SetUseVariableMap(false);
}

void TExternalPLCEditor2::ConvertPOU(const tc6::IXMLProject_types_pous_pou& POU,
                                     std::string& Text) {
  Text.clear();
  // The map has to be filled before ConvertFBD runs, because ResolveVariable reads it for each
  // variable of the diagram. It is cleared first, so names of the previous POU cannot resolve in
  // this one.
  if (VariableMap) {
    VariableMap->clear();
    tc6::TXMLNode interface = Find(POU, "interface");
    for (int i = 0; interface && i < interface.ChildNodeCount(); ++i) {
      tc6::TXMLNode list = interface.ChildNode(i);
      if (!list.IsElement()) continue;
      for (int j = 0; j < list.ChildNodeCount(); ++j) {
        tc6::TXMLNode variable = list.ChildNode(j);
        // A variable without an address stays out of the map; ResolveVariable then falls back on
        // the number in its name.
        if (variable.IsElement() && variable.HasAttribute("name") &&
            variable.HasAttribute("address")) {
          VariableMap->emplace_back(variable.GetAttribute("name"),
                                    "@" + variable.GetAttribute("address"));
        }
      }
    }
    FVariableIndex.clear();
    for (std::size_t i = 0; i < VariableMap->size(); ++i) {
      // try_emplace keeps the first of several names that differ in case alone, which is also the
      // one the item-by-item search in ResolveVariable would find.
      FVariableIndex.try_emplace(UpperCase((*VariableMap)[i].first), i);
    }
    FVariableIndexOf = VariableMap.get();
    FVariableIndexSize = VariableMap->size();
  }
  // The first body; a POU without one raises the list's index error.
  tc6::TXMLBody body = POU.Get_Body().Get_Item(0);
  tc6::TXMLNode language;
  for (int i = 0; i < body.ChildNodeCount(); ++i) {
    tc6::TXMLNode child = body.ChildNode(i);
    // White space between the tags counts as a text node. Without this test the indentation before
    // the diagram would be taken for the language element.
    const bool layout =
        (child.NodeType() == TXmlNodeKind::xnText) && Trimmed(child.NodeValue()).empty();
    if (!layout) {
      language = child;
      break;
    }
  }
  // A body in another language is no error: Text stays empty and the POU yields no formulas.
  if (!language || !IsElement(language, "FBD")) return;
  ConvertFBD(tc6::TXMLBody_FBD(language), Text);
}

// Works in passes over tables indexed by localId: write each object's text with placeholders for
// its inputs, give unread results the target @0, replace the placeholders, and keep the lines that
// have a target. Say inputs 1 and 2 resolve to @3 and @4, block 3 is an AND and output 4 resolves
// to @9. The texts are "@3", "@4", "(_1_)and(_2_)" and "_3_==@9", and the one line left is
// "@3and@4==@9".
void TExternalPLCEditor2::ConvertFBD(const tc6::IXMLBody_FBD& FBD, std::string& Text) {
  constexpr std::size_t kTableSize = kMaxLocalId + 1;
  std::array<std::string, kTableSize> text{};
  std::array<std::string, kTableSize> varText{};
  std::array<bool, kTableSize> referenced{};
  // Tells how other objects read this one: 1 for an input variable, whose text is put in; 2 for an
  // in-out variable, whose varText is put in; 0 for the rest, whose whole line is put in.
  std::array<int, kTableSize> kind{};
  int maxId = 0;

  for (int index = 0; index < FBD.ChildNodeCount(); ++index) {
    const tc6::TXMLNode object = FBD.ChildNode(index);
    if (!object.IsElement() || !object.HasAttribute("localId")) continue;
    const int id = TableId(object, "localId");
    maxId = std::max(maxId, id);
    const auto slot = static_cast<std::size_t>(id);
    if (IsElement(object, "block")) {
      const std::string typeName = object.GetAttribute("typeName");
      std::string op = typeName;
      if (MapOperators) MapOperatorName(op);
      // Kept beside op because the special cases below depend on the block's type, which can no
      // longer be told once MapOperatorName has replaced it by a sign.
      const std::string upper = UpperCase(typeName);
      std::vector<tc6::TXMLNode> inputs;
      const tc6::TXMLNode inputVariables = Find(object, "inputVariables");
      for (int i = 0; inputVariables && i < inputVariables.ChildNodeCount(); ++i) {
        tc6::TXMLNode input = inputVariables.ChildNode(i);
        if (input.IsElement()) inputs.push_back(input);
      }
      if (inputs.size() == 1) {
        const int r = ConnectionRef(inputs[0]);
        if (r < 0) {
          // The question mark stands for a missing operand. As the text is not empty, the block
          // still yields a line, or passes the mark on to the objects that read it.
          text[slot] = "?";
          continue;
        }
        referenced[static_cast<std::size_t>(r)] = true;
        // A type conversion such as INT_TO_REAL has no counterpart in the text: the block becomes
        // its input's placeholder and so passes the value through.
        if (typeName.find("_TO_") != std::string::npos) {
          text[slot] = Placeholder(r);
        } else if (MapOperators && upper == "EXP") {
          // The formula language has a power but no exp.
          text[slot] = "2.7182817^(" + Operand(r) + ")";
        } else if (MapOperators && IsRewrittenComparison(upper)) {
          // A comparison with a single input is compared with 1, as the last branch below does for
          // other operators: GE on object 5 gives "not((_5_)<(1))".
          text[slot] = Comparison(upper, Operand(r), "(1)");
        } else if (typeName == "NOT" || typeName == "SQRT" || typeName == "EXP" ||
                   typeName == "SIN" || typeName == "COS" || typeName == "TAN" ||
                   typeName == "ASIN" || typeName == "ACOS" || typeName == "ATAN") {
          // EXP arrives here only while operators are not mapped, and then keeps its own name:
          // "EXP((_1_))". With mapping on, the power above has already taken it.
          text[slot] = op + "(" + Operand(r) + ")";
        } else {
          text[slot] = Operand(r) + op + "(1)";
        }
        continue;
      }
      std::vector<std::string> operands;
      bool unconnected = false;
      for (std::size_t j = 0; j < inputs.size(); ++j) {
        if (!IsElement(inputs[j], "variable")) continue;
        const int r = ConnectionRef(inputs[j]);
        if (r < 0) {
          // The loop goes on after a missing wire so that the other inputs are still marked as
          // referenced; otherwise they would get "==@0" lines of their own. The block's text is
          // replaced by "?" after the loop.
          unconnected = true;
          continue;
        }
        referenced[static_cast<std::size_t>(r)] = true;
        if (MapOperators && IsRewrittenComparison(upper)) {
          operands.push_back(Operand(r));
        } else {
          // Operands are joined in the order of the inputs: an ADD of objects 1, 2 and 3 gives
          // "(_1_)+(_2_)+(_3_)".
          text[slot] = j == 0 ? Operand(r) : text[slot] + op + Operand(r);
        }
      }
      if (MapOperators && IsRewrittenComparison(upper) && operands.size() >= 2) {
        // A chain of comparisons holds when each neighbouring pair holds.
        std::string chain;
        for (std::size_t j = 1; j < operands.size(); ++j) {
          // For GE on objects 1, 2 and 3 this builds "not((_1_)<(_2_))andnot((_2_)<(_3_))".
          chain += (j == 1 ? "" : "and") + Comparison(upper, operands[j - 1], operands[j]);
        }
        text[slot] = chain;
      }
      if (unconnected) text[slot] = "?";
    } else if (IsElement(object, "inVariable")) {
      text[slot] = Find(object, "expression").NodeValue();
      kind[slot] = 1;
      if (UseVariableMap) ResolveVariable(text[slot]);
    } else if (IsElement(object, "outVariable") || IsElement(object, "inOutVariable")) {
      const int r = ConnectionRef(object);
      // An output without a wire has nothing to write: its slot stays empty and no line comes of
      // it.
      if (r < 0) continue;
      referenced[static_cast<std::size_t>(r)] = true;
      std::string target = Find(object, "expression").NodeValue();
      if (UseVariableMap) ResolveVariable(target);
      // No brackets here, as the placeholder is the whole left side. This is why the substitution
      // below looks for the bare form as well as the bracketed one.
      text[slot] = Placeholder(r) + "==" + target;
      if (IsElement(object, "inOutVariable")) {
        // The slot's text is already an assignment, so an object that reads this variable is given
        // the target's address from varText instead.
        varText[slot] = target;
        kind[slot] = 2;
      }
    }
  }

  maxId = std::min(maxId, kMaxLocalId);
  for (int id = 0; id <= maxId; ++id) {
    const auto slot = static_cast<std::size_t>(id);
    // A block or input variable that nobody reads would be lost, as lines without "==" are dropped
    // at the end. The target @0 keeps it, and ImportPLCFormulas stores it as a formula without an
    // address.
    if (!text[slot].empty() && text[slot].find("==") == std::string::npos && !referenced[slot]) {
      text[slot] += "==@0";
    }
  }

  struct TLine {
    std::string Text;
    int Id;
  };
  std::vector<TLine> lines;
  for (int id = 0; id <= maxId; ++id) {
    if (!text[static_cast<std::size_t>(id)].empty()) {
      lines.push_back({text[static_cast<std::size_t>(id)], id});
    }
  }

  for (std::size_t p = 0; p < lines.size(); ++p) {
    const int id = lines[p].Id;
    const auto slot = static_cast<std::size_t>(id);
    if (!referenced[slot]) continue;
    for (auto& line : lines) {
      if (kind[slot] == 1 || kind[slot] == 2) {
        const std::string& value = kind[slot] == 1 ? text[slot] : varText[slot];
        // The bracketed form goes first. In the other order "(_1_)" would turn into "(@3)", and
        // the brackets a single address does not need would remain.
        line.Text = ReplaceAll(ReplaceAll(line.Text, Operand(id), value), Placeholder(id), value);
      } else {
        line.Text = ReplaceAll(line.Text, Placeholder(id), lines[p].Text);
      }
      // Checked after each replacement, not once at the end, so a growing line is stopped before
      // it is copied into further lines.
      if (line.Text.size() > kMaxLineLength) {
        throw EPLCConversionError(fmt::format("the formula of object {} grows beyond {} KiB",
                                              line.Id, kMaxLineLength / 1024));
      }
    }
  }

  Text.clear();
  for (const auto& line : lines) {
    // Lines without a target are intermediate results, whose text has by now been put into the
    // lines that read them.
    if (line.Text.find("==") != std::string::npos) Text += line.Text + "\r\n";
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Whether the target stands for a number (an AI, CN or AO object: an INT variable) rather than
// a bit, by the object of the configuration with that upward address.
bool IsAnalogTarget(TKXSetupData& Setup, int AddressUp) {
  for (int dev = 0; dev < Setup.GetDevCount(); ++dev) {
    const int count = Setup.GetDev(dev)->GetObjectCount();
    for (int obj = 0; obj < count; ++obj) {
      const Objekt* object = Setup.GetObj(dev, obj);
      // The first object with this address decides, in device order; an address no object has
      // counts as a bit.
      if (object->GetAddressUp() != AddressUp) continue;
      const uint8_t type = object->GetType();
      return type == Objekt::kTypeAI || type == Objekt::kTypeCN || type == Objekt::kTypeAO;
    }
  }
  return false;
}

// For each address an output variable of the POU's diagrams writes, whether its name
// ("AO_10") names a number (AI, CN, AO) rather than a bit (DI, DO); names of no kind are left out.
std::map<int, bool> AnalogTargetsByName(const tc6::TXMLNode& POU) {
  std::map<int, bool> analog;
  for (int b = 0; POU && b < POU.ChildNodeCount(); ++b) {
    const tc6::TXMLNode fbd = Find(POU.ChildNode(b), "FBD");
    if (!IsElement(POU.ChildNode(b), "body") || !fbd) continue;
    for (int i = 0; i < fbd.ChildNodeCount(); ++i) {
      const tc6::TXMLNode object = fbd.ChildNode(i);
      if (!IsElement(object, "outVariable") && !IsElement(object, "inOutVariable")) continue;
      // Upper case makes "ao_10" and "AO_10" the same kind.
      const std::string name = UpperCase(Trimmed(Find(object, "expression").NodeValue()));
      const int address = TExternalPLCEditor2::AddressFromName(name);
      // Without an underscore find gives npos and the whole name is taken, so "@10" matches no
      // kind and is left to IsAnalogTarget.
      const std::string kind = name.substr(0, name.find('_'));
      if (address <= 0) continue;
      if (kind == "AI" || kind == "CN" || kind == "AO") analog[address] = true;
      if (kind == "DI" || kind == "DO") analog[address] = false;
    }
  }
  return analog;
}

// A formula object computes a bit (DI) or a number (AI); set as the formula grid sets AI.
void MakeAnalogFormula(ObjektFrm& Formula) {
  // A formula that is already a number keeps its subtype, group and log settings.
  if (Formula.GetType() == Objekt::kTypeAI) return;
  Formula.SetType(Objekt::kTypeAI);
  Formula.SetSubTypeDown(0);
  Formula.SetAnalogGroup(0);
  Formula.SetNoMainLog(1);
  Formula.SetNoCsvLog(1);
}

// The address a formula line writes to: 0 for none (no text, or 0), nothing for a text that
// names no address a formula object can hold.
std::optional<int32_t> PLCTargetAddress(std::string_view Text) {
  Text = Trim(Text);
  if (Text.empty()) return 0;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // Reading straight into 32 bits makes an overflow an error instead of a wrong address. "10"
  // gives 10, while "?", "1.5", "-3" and "3000000000" give nothing.
  if (error != std::errc() || end != Text.data() + Text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

void SetFormulaObject(TKXSetupData& Setup, int Index, const std::string& Formula,
                      const std::string& Comment, int AddressUp) {
  ObjektFrm* formula = Setup.GetFormulaObject(Index);
  if (formula == nullptr) return;
  formula->SetAddressUp(AddressUp);
  formula->SetFormula(Formula);
  formula->SetComment(Comment);
}

// Converts the project's POUs and stores their formulas between the host's begin and end of
// update, then compiles what was stored and shows the collected problems in one message. Without a
// bridge of the right type, a project or setup data it returns before anything is changed.
void ImportPLCFormulas(TExternalApp* App, const TPLCImportHost& Host) {
  auto* bridge = dynamic_cast<TExternalPLCEditor2*>(App);
  if (bridge == nullptr || !bridge->Project) return;
  TKXSetupData* setup = Host.SetupData ? Host.SetupData() : nullptr;
  if (setup == nullptr) return;

  std::vector<std::string> problems;
  int skipped = 0;
  bool limitReached = false;
  // The formula objects stored, to be compiled once each, with the POU that stored them last.
  std::map<int, std::string> stored;

  // A new formula object at the end; none once the limit was met (the box shows once).
  auto addFormula = [&]() -> int {
    // The index returned relies on the host appending the new object at the end. A host without
    // AddFormula is treated like a reached limit, so each formula that needs a new object is
    // counted as skipped.
    if (!limitReached && Host.AddFormula && Host.AddFormula()) return setup->GetFrmObjCount() - 1;
    limitReached = true;
    ++skipped;
    return -1;
  };

  if (Host.BeginFormulaUpdate) Host.BeginFormulaUpdate();
  // Runs after success and after an error alike, so the begun update is ended either way. Formulas
  // stored before an error stay. The project lines are set before RefreshGrids, which makes use of
  // them.
  auto finish = [&] {
    // The edited project is what the refresh hands back to the bridge.
    setup->PlcProject() = bridge->GetProjectLines();
    if (Host.EndFormulaUpdate) Host.EndFormulaUpdate();
    if (Host.RefreshGrids) Host.RefreshGrids();
  };
  try {
    const tc6::TXMLNode pous = Find(Find(bridge->Project, "types"), "pous");
    for (int p = 0; pous && p < pous.ChildNodeCount(); ++p) {
      const tc6::TXMLNode node = pous.ChildNode(p);
      if (!IsElement(node, "pou")) continue;
      const tc6::IXMLProject_types_pous_pou pou(node);
      const std::string name = pou.GetAttribute("name");
      std::string text;
      // Taken from the diagram itself, because the converted text holds plain addresses: "AO_10"
      // has become "@10" there and its kind can no longer be seen.
      const std::map<int, bool> analogByName = AnalogTargetsByName(node);
      try {
        bridge->ConvertPOUToFormulas(pou, text);
      } catch (const EPLCConversionError& Error) {
        problems.push_back(fmt::format("POU \"{}\": {}", name, Error.what()));
        continue;
      }
      for (const std::string& line : SplitLines(text)) {
        std::vector<std::string> parts;
        std::string::size_type from = 0;
        for (std::string::size_type at; (at = line.find("==", from)) != std::string::npos;
             from = at + 2) {
          parts.push_back(line.substr(from, at - from));
        }
        parts.push_back(line.substr(from));
        // A line may hold several targets when an output is read by another one. "@3==@5==@6"
        // splits into three parts and gives two formulas: "@3" for address 5, then "@5" for
        // address 6.
        for (std::size_t k = 1; k < parts.size(); ++k) {
          const std::string& formula = parts[k - 1];
          std::string targetText = parts[k];
          if (const auto at = targetText.find('@'); at != std::string::npos)
            targetText.erase(at, 1);
          const std::optional<int32_t> address = PLCTargetAddress(targetText);
          if (!address) {
            // Put to 0, the formula would land on no address or on another's text.
            problems.push_back(fmt::format(
                "POU \"{}\": \"{}\" is no address from 0 to {}; its formula \"{}\" is not "
                "imported",
                name, parts[k], std::numeric_limits<int32_t>::max(), formula));
            continue;
          }
          const int target = *address;
          if (target > 0) {
            bool found = false;
            for (int i = 0; i < setup->GetFrmObjCount(); ++i) {
              // The search does not stop at the first match: every formula object with this
              // address gets the new text and loses its comment. Importing again thus updates
              // formulas instead of adding them, and a later line for the same address replaces an
              // earlier one.
              if (setup->GetFrmObj(i)->GetAddressUp() == target) {
                SetFormulaObject(*setup, i, formula, "", target);
                stored[i] = name;
                found = true;
              }
            }
            if (!found) {
              if (const int index = addFormula(); index >= 0) {
                SetFormulaObject(*setup, index, formula, "", target);
                const auto named = analogByName.find(target);
                // The kind in the name comes before the configuration's objects. It is applied to
                // new formula objects; one found by its address above keeps its type.
                if (named != analogByName.end() ? named->second : IsAnalogTarget(*setup, target)) {
                  MakeAnalogFormula(*setup->GetFormulaObject(index));
                }
                stored[index] = name;
              }
            }
          } else {
            bool exists = false;
            for (int i = 0; i < setup->GetFrmObjCount() && !exists; ++i) {
              // Without an address the text is all that identifies a formula, so an equal one is
              // not added a second time when the project is imported again.
              exists = setup->GetFormulaObject(i)->GetFormula() == formula;
            }
            if (!exists) {
              if (const int index = addFormula(); index >= 0) {
                SetFormulaObject(*setup, index, formula, "", 0);
                stored[index] = name;
              }
            }
          }
        }
      }
    }
    setup->SetModified(true);
  } catch (...) {
    finish();
    throw;
  }
  finish();

  // Compiling waits until every POU is stored, so a formula that several lines wrote is compiled
  // and reported with its final text.
  for (const auto& [index, pouName] : stored) {
    ObjektFrm* formula = setup->GetFormulaObject(index);
    if (formula == nullptr) continue;
    std::string message;
    const bool ok = setup->CompileFormulaObject(*formula, message);
    if (const auto& report = setup->GetOnFormulaResult()) {
      report(*formula, ok ? "OK" : "Error", ok ? "Formula OK" : message);
    }
    if (!ok) {
      problems.push_back(fmt::format("POU \"{}\", formula \"{}\" for @{}: {}", pouName,
                                     formula->GetFormula(), formula->GetAddressUp(), message));
    }
  }
  if (skipped > 0) {
    problems.push_back(
        fmt::format("{} formula(s) not imported: the maximum number of formulas "
                    "is reached",
                    skipped));
  }
  if (!problems.empty() && Host.ShowMessage) {
    std::string text = "The PLC import left these for you to check:";
    for (const std::string& problem : problems) text += "\r\n" + problem;
    Host.ShowMessage(text);
  }
}

}  // namespace qor
