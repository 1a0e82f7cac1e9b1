// Reads arbitrary bytes as a PLCopen project through the typed binding and walks what is there:
// headers, data types, POUs with their interfaces and variables, reading every kind of value. The
// walk visits only children that exist and reads attributes only (a getter of a child would make
// it). What the binding promises: a text that is no project or a value that does not convert is
// one of its errors with a message, never a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plc/tc6/tc6.h"

namespace {

using namespace qor;
using namespace qor::tc6;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

template <typename TRead>
void Read(TRead&& Value) {
  try {
    Value();
  } catch (const EXmlError& error) {
    Check(error.what()[0] != '\0');
  }
}

// Calls Visit with every child element Tag of Node, wrapped in T.
template <class T, typename TVisit>
void EachChild(const TXMLNode& Node, std::string_view Tag, int& Budget, TVisit&& Visit) {
  for (int i = 0; i < Node.ChildNodeCount() && --Budget > 0; ++i) {
    TXMLNode child = Node.ChildNode(i);
    if (IsTC6Element(child.DOMNode(), Tag)) Visit(T(child));
  }
}

template <class TList>
void CheckList(TList List) {
  int count = List.Count();
  for (int i = 0; i < count; ++i) Check(List.Get_Item(i).IsElement());
  Read([&] { List.Get_Item(count); });
}

void WalkDataType(TXMLDataType Type, int Depth, int& Budget) {
  if (Depth > 50) return;
  EachChild<TXMLDerived>(Type, "derived", Budget, [&](TXMLDerived Derived) { Derived.Get_Name(); });
  EachChild<TXMLString_>(Type, "string", Budget, [&](TXMLString_ Text) { Text.Get_Length(); });
  EachChild<TXMLArray_>(Type, "array", Budget, [&](TXMLArray_ Array) {
    CheckList(Array.Get_Dimension());
    EachChild<TXMLRangeSigned>(Array, "dimension", Budget, [&](TXMLRangeSigned Range) {
      Range.Get_Lower();
      Range.Get_Upper();
    });
    EachChild<TXMLDataType>(Array, "baseType", Budget,
                            [&](TXMLDataType Base) { WalkDataType(Base, Depth + 1, Budget); });
  });
  EachChild<TXMLPointer>(Type, "pointer", Budget, [&](TXMLPointer Pointer) {
    EachChild<TXMLDataType>(Pointer, "baseType", Budget,
                            [&](TXMLDataType Base) { WalkDataType(Base, Depth + 1, Budget); });
  });
}

void WalkVarList(TXMLVarList List, int& Budget) {
  List.Get_Name();
  Read([&] { List.Get_Constant(); });
  Read([&] { List.Get_Retain(); });
  Read([&] { List.Get_Nonretain(); });
  Read([&] { List.Get_Persistent(); });
  Read([&] { List.Get_Nonpersistent(); });
  CheckList(List.Get_Variable());
  EachChild<TXMLVarListPlain_variable>(
      List, "variable", Budget, [&](TXMLVarListPlain_variable Variable) {
        Variable.Get_Name();
        Variable.Get_Address();
        Variable.Get_GlobalId();
        EachChild<TXMLDataType>(Variable, "type", Budget,
                                [&](TXMLDataType Type) { WalkDataType(Type, 0, Budget); });
      });
}

void WalkProject(IXMLProject Project, int& Budget) {
  EachChild<TXMLProject_fileHeader>(Project, "fileHeader", Budget,
                                    [&](TXMLProject_fileHeader Header) {
                                      Header.Get_CompanyName();
                                      Header.Get_CreationDateTime();
                                    });
  EachChild<TXMLProject_types>(Project, "types", Budget, [&](TXMLProject_types Types) {
    EachChild<TXMLProject_types_dataTypes>(Types, "dataTypes", Budget, [&](auto DataTypes) {
      CheckList(DataTypes);
      EachChild<TXMLProject_types_dataTypes_dataType>(
          DataTypes, "dataType", Budget, [&](auto Type) {
            Type.Get_Name();
            EachChild<TXMLDataType>(Type, "baseType", Budget,
                                    [&](TXMLDataType Base) { WalkDataType(Base, 0, Budget); });
          });
    });
    EachChild<TXMLProject_types_pous>(Types, "pous", Budget, [&](TXMLProject_types_pous Pous) {
      CheckList(Pous);
      EachChild<TXMLProject_types_pous_pou>(Pous, "pou", Budget, [&](auto Pou) {
        Pou.Get_Name();
        Pou.Get_PouType();
        EachChild<TXMLProject_types_pous_pou_interface>(Pou, "interface", Budget, [&](auto Face) {
          CheckList(Face.Get_LocalVars());
          CheckList(Face.Get_InputVars());
          CheckList(Face.Get_AccessVars());
          for (std::string_view tag : {"localVars", "tempVars", "inputVars", "outputVars",
                                       "inOutVars", "externalVars", "globalVars", "accessVars"}) {
            EachChild<TXMLVarList>(Face, tag, Budget,
                                   [&](TXMLVarList List) { WalkVarList(List, Budget); });
          }
        });
      });
    });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IXMLProject project;
  try {
    project = LoadProjectFromText(text, "fuzz.xml");
  } catch (const EXmlError& error) {
    Check(error.what()[0] != '\0');
    return 0;
  }
  int budget = 20000;
  WalkProject(project, budget);
  // What the configuration keeps reads back as the same project.
  Check(LoadProjectFromLines(ProjectLines(project)).XmlText() == project.XmlText());
  return 0;
}
