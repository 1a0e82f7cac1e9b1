#pragma once

// The typed binding of PLCopen TC6 XML v2.01 projects: one class per schema type, named TXML and
// the type's name, with IXML... as its alias, expanded from the table tc6_schema.def over the
// handles of tc6_node.h. Accessors: Get_X / Set_X for attribute "x" (text, Boolean or integer),
// Get_E for a single child "E" (appended when absent), Get_E / Set_E for a child read as its
// text, Get_E for the list of a repeated child "E". The binding validates nothing.
//
//   IXMLProject project = LoadProject(fileName);
//   auto pou = project.Get_Types().Get_Pous().Get_Pou(0);
//   pou.Get_Interface().Get_LocalVars().Count();

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "plc/tc6/tc6_node.h"

namespace qor::tc6 {

// The objects a graphical body holds, in the schema's order: accessor, tag, class.
#define TC6_FBD_OBJECTS(X)                         \
  X(Comment, "comment", Comment)                   \
  X(Error, "error", Error)                         \
  X(Connector, "connector", Connector)             \
  X(Continuation, "continuation", Continuation)    \
  X(ActionBlock, "actionBlock", ActionBlock)       \
  X(VendorElement, "vendorElement", VendorElement) \
  X(Block, "block", Block)                         \
  X(InVariable, "inVariable", InVariable)          \
  X(OutVariable, "outVariable", OutVariable)       \
  X(InOutVariable, "inOutVariable", InOutVariable) \
  X(Label, "label", Label_)                        \
  X(Jump, "jump", Jump)                            \
  X(Return, "return", Return)
#define TC6_LD_OBJECTS(X)                             \
  TC6_FBD_OBJECTS(X)                                  \
  X(LeftPowerRail, "leftPowerRail", LeftPowerRail)    \
  X(RightPowerRail, "rightPowerRail", RightPowerRail) \
  X(Coil, "coil", Coil)                               \
  X(Contact, "contact", Contact)
#define TC6_SFC_OBJECTS(X)                                                    \
  TC6_LD_OBJECTS(X)                                                           \
  X(Step, "step", Step)                                                       \
  X(MacroStep, "macroStep", MacroStep)                                        \
  X(JumpStep, "jumpStep", JumpStep)                                           \
  X(Transition, "transition", Transition)                                     \
  X(SelectionDivergence, "selectionDivergence", SelectionDivergence)          \
  X(SelectionConvergence, "selectionConvergence", SelectionConvergence)       \
  X(SimultaneousDivergence, "simultaneousDivergence", SimultaneousDivergence) \
  X(SimultaneousConvergence, "simultaneousConvergence", SimultaneousConvergence)

// A child of the plain child list typed as its class, or a plain node for any other child.
#define TC6_OBJECT_ALTERNATIVE(Accessor, Tag, Class) , TXML##Class
#define TC6_OBJECT_CASE(Accessor, Tag, Class)               \
  if (IsTC6Element(child.DOMNode(), Tag)) {                 \
    return TObject(std::in_place_type<TXML##Class>, child); \
  }

// The names of every class and their interface aliases.
#define TC6_ELEMENT(Class, Base) \
  class TXML##Class;             \
  using IXML##Class = TXML##Class;
#define TC6_COLLECTION(Class, ItemGetter, ItemTag, Item) TC6_ELEMENT(Class, Node)
#define TC6_LIST_CLASS(Item) \
  class TXML##Item##List;    \
  using IXML##Item##List = TXML##Item##List;
#define TC6_END()
#define TC6_TEXT(Accessor, Name)
#define TC6_BOOLEAN(Accessor, Name)
#define TC6_INT64(Accessor, Name)
#define TC6_INT32(Accessor, Name)
#define TC6_CHILD(Accessor, Tag, Class)
#define TC6_TEXT_CHILD(Accessor, Tag)
#define TC6_LIST(Accessor, Tag, Item)
#define TC6_OBJECT_WALK(Objects)
#include "plc/tc6/tc6_schema.def"
#include "plc/tc6/tc6_schema_clear.h"

// The list classes: views over their owner's children with the item tag the owner names.
#define TC6_ELEMENT(Class, Base)
#define TC6_COLLECTION(Class, ItemGetter, ItemTag, Item)
#define TC6_LIST_CLASS(Item)                                       \
  class TXML##Item##List final : public TXMLNodeList<TXML##Item> { \
   public:                                                         \
    using TXMLNodeList<TXML##Item>::TXMLNodeList;                  \
  };
#define TC6_END()
#define TC6_TEXT(Accessor, Name)
#define TC6_BOOLEAN(Accessor, Name)
#define TC6_INT64(Accessor, Name)
#define TC6_INT32(Accessor, Name)
#define TC6_CHILD(Accessor, Tag, Class)
#define TC6_TEXT_CHILD(Accessor, Tag)
#define TC6_LIST(Accessor, Tag, Item)
#define TC6_OBJECT_WALK(Objects)
#include "plc/tc6/tc6_schema.def"
#include "plc/tc6/tc6_schema_clear.h"

// The element and collection classes with their accessors. Getters of children are templates
// only so that a class may name one defined further down; they are called as plain functions.
#define TC6_ELEMENT(Class, Base)          \
  class TXML##Class : public TXML##Base { \
   public:                                \
    TXML##Class() = default;              \
    explicit TXML##Class(const TXMLNode& Node) : TXML##Base(Node) {}
#define TC6_COLLECTION(Class, ItemGetter, ItemTag, Item)                                    \
  class TXML##Class : public TXMLNodeList<TXML##Item> {                                     \
   public:                                                                                  \
    TXML##Class() = default;                                                                \
    explicit TXML##Class(const TXMLNode& Node) : TXMLNodeList<TXML##Item>(Node, ItemTag) {} \
    template <class TItem = TXML##Item>                                                     \
    TItem Get_##ItemGetter(int Index) const {                                               \
      return TItem(ItemAt(Index));                                                          \
    }
#define TC6_LIST_CLASS(Item)
#define TC6_END() \
  }               \
  ;
#define TC6_TEXT(Accessor, Name)                \
  std::string Get_##Accessor() {                \
    return GetTextAttribute(Name);              \
  }                                             \
  void Set_##Accessor(std::string_view Value) { \
    SetTextAttribute(Name, Value);              \
  }
#define TC6_BOOLEAN(Accessor, Name)   \
  bool Get_##Accessor() {             \
    return GetBooleanAttribute(Name); \
  }                                   \
  void Set_##Accessor(bool Value) {   \
    SetBooleanAttribute(Name, Value); \
  }
#define TC6_INT64(Accessor, Name)           \
  std::int64_t Get_##Accessor() {           \
    return GetInt64Attribute(Name);         \
  }                                         \
  void Set_##Accessor(std::int64_t Value) { \
    SetInt64Attribute(Name, Value);         \
  }
#define TC6_INT32(Accessor, Name)           \
  std::int32_t Get_##Accessor() {           \
    return GetInt32Attribute(Name);         \
  }                                         \
  void Set_##Accessor(std::int32_t Value) { \
    SetInt32Attribute(Name, Value);         \
  }
#define TC6_CHILD(Accessor, Tag, Class) \
  template <class TChild = TXML##Class> \
  TChild Get_##Accessor() {             \
    return TChild(ChildElement(Tag));   \
  }
#define TC6_TEXT_CHILD(Accessor, Tag)           \
  std::string Get_##Accessor() {                \
    return GetTextChild(Tag);                   \
  }                                             \
  void Set_##Accessor(std::string_view Value) { \
    SetTextChild(Tag, Value);                   \
  }
#define TC6_LIST(Accessor, Tag, Item)       \
  template <class TList = TXML##Item##List> \
  TList Get_##Accessor() const {            \
    return TList(*this, Tag);               \
  }
#define TC6_OBJECT_WALK(Objects)                                                    \
  template <class TObject = std::variant<TXMLNode Objects(TC6_OBJECT_ALTERNATIVE)>> \
  TObject ChildObject(int Index) const {                                            \
    TXMLNode child = ChildNode(Index);                                              \
    Objects(TC6_OBJECT_CASE) return TObject(std::in_place_type<TXMLNode>, child);   \
  }
#include "plc/tc6/tc6_schema.def"
#include "plc/tc6/tc6_schema_clear.h"

// What ChildObject gives for a child of "FBD", "LD" and "SFC".
using TFBDObject = std::variant<TXMLNode TC6_FBD_OBJECTS(TC6_OBJECT_ALTERNATIVE)>;
using TLDObject = std::variant<TXMLNode TC6_LD_OBJECTS(TC6_OBJECT_ALTERNATIVE)>;
using TSFCObject = std::variant<TXMLNode TC6_SFC_OBJECTS(TC6_OBJECT_ALTERNATIVE)>;

// Loading binds the document element "project" of the TC6 namespace as TXMLProject; a document
// without an element (an empty or blank text) gets a new, empty "project". Another root, or
// "project" in another namespace, raises ETC6Error; a text that is no well-formed XML raises
// EXmlParseError, a file that cannot be read EReadError. Documents come from the program's one
// safe parse; texts of nothing but blanks between elements are dropped.
IXMLProject LoadProject(const std::string& FileName);
// From UTF-8 text in memory.
IXMLProject LoadProjectFromText(std::string_view Text, std::string_view SourceName = "PLC project");
// From the lines of the configuration's PLC project (Windows-1252), joined by line breaks.
IXMLProject LoadProjectFromLines(const std::vector<std::string>& Lines,
                                 std::string_view SourceName = "PLC project");
// A new document holding an empty "project".
IXMLProject NewProject();
// The project's text as the configuration keeps it: one Windows-1252 line with the root element's
// compact text.
std::vector<std::string> ProjectLines(const IXMLProject& Project);

}  // namespace qor::tc6
