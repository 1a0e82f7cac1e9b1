#pragma once

// The typed binding of IEC 61850-6 SCL files (edition 1 vocabulary): one class per schema type,
// named TXML and the type's name, with IXML... as its alias, expanded from the table
// scl_schema.def over the runtime of xml_binding.h. Accessors: Get_X / Set_X for attribute "x"
// (text, Boolean or unsigned 32-bit), Get_E for a single child "E" (made when absent) or for the
// list of a repeated child "E". Nothing is cached but the child lists; the binding validates
// nothing and never saves a document.
//
//   auto document = LoadXMLDocument(fileName);
//   auto scl = GetSCL(*document);   // "Interface not supported" unless the root is "SCL"
//   scl->Get_Header()->Get_Version();

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "iec61850/scl/xml_binding.h"

namespace qor::scl {

// The names of every class, their interface aliases and their "as" conversions.
#define SCL_ELEMENT(Class, Base)   \
  class TXML##Class;               \
  using IXML##Class = TXML##Class; \
  template <>                      \
  std::shared_ptr<TXML##Class> NodeAs<TXML##Class>(const std::shared_ptr<TXMLNode>& Node);
#define SCL_COLLECTION(Class, ItemGetter, ItemTag, ItemClass) SCL_ELEMENT(Class, NodeCollection)
#define SCL_LIST_CLASS(Class) \
  class TXML##Class##List;    \
  using IXML##Class##List = TXML##Class##List;
#define SCL_TEXT_ITEMS(Class) \
  class TXML##Class;          \
  using IXML##Class = TXML##Class;
#define SCL_END()
#define SCL_TEXT(Accessor, Name)
#define SCL_BOOLEAN(Accessor, Name)
#define SCL_UINT32(Accessor, Name)
#define SCL_COUNT(Accessor, Name)
#define SCL_ORD(Accessor, Name)
#define SCL_CHILD(Accessor, Tag, Class)
#define SCL_LIST(Accessor, Tag, Item)
#define SCL_TEXT_LIST(Accessor, Tag, ListClass)
#include "iec61850/scl/scl_schema.def"
#include "iec61850/scl/scl_schema_clear.h"

// The list classes, before the classes that hold them.
#define SCL_ELEMENT(Class, Base)
#define SCL_COLLECTION(Class, ItemGetter, ItemTag, ItemClass)
#define SCL_LIST_CLASS(Class)                                        \
  class TXML##Class##List final : public TXMLNodeList<TXML##Class> { \
   public:                                                           \
    using TXMLNodeList<TXML##Class>::TXMLNodeList;                   \
  };
#define SCL_TEXT_ITEMS(Class)                         \
  class TXML##Class final : public TXMLTextItemList { \
   public:                                            \
    using TXMLTextItemList::TXMLTextItemList;         \
  };
#define SCL_END()
#define SCL_TEXT(Accessor, Name)
#define SCL_BOOLEAN(Accessor, Name)
#define SCL_UINT32(Accessor, Name)
#define SCL_COUNT(Accessor, Name)
#define SCL_ORD(Accessor, Name)
#define SCL_CHILD(Accessor, Tag, Class)
#define SCL_LIST(Accessor, Tag, Item)
#define SCL_TEXT_LIST(Accessor, Tag, ListClass)
#include "iec61850/scl/scl_schema.def"
#include "iec61850/scl/scl_schema_clear.h"

// The element and collection classes with their accessors.
#define SCL_REGISTRATION_OVERRIDE                                                  \
 protected:                                                                        \
  const TXMLRegistration* Registration(std::string_view LocalName) const override; \
                                                                                   \
 public:
#define SCL_ELEMENT(Class, Base)          \
  class TXML##Class : public TXML##Base { \
   public:                                \
    using TXML##Base::TXML##Base;         \
    SCL_REGISTRATION_OVERRIDE
#define SCL_COLLECTION(Class, ItemGetter, ItemTag, ItemClass)                            \
  class TXML##Class : public TXMLNodeCollectionOf<TXML##ItemClass> {                     \
   public:                                                                               \
    TXML##Class(const std::shared_ptr<TXMLDocContext>& Context, const TXmlNode& Node)    \
        : TXMLNodeCollectionOf<TXML##ItemClass>(Context, Node, ItemTag) {}               \
    std::shared_ptr<TXML##ItemClass> Get_##ItemGetter(int Index) { return Item(Index); } \
    SCL_REGISTRATION_OVERRIDE
#define SCL_LIST_CLASS(Class)
#define SCL_TEXT_ITEMS(Class)
#define SCL_END() \
  }               \
  ;
#define SCL_TEXT(Accessor, Name)                \
  std::string Get_##Accessor() {                \
    return GetTextAttribute(Name);              \
  }                                             \
  void Set_##Accessor(std::string_view Value) { \
    SetTextAttribute(Name, Value);              \
  }
#define SCL_BOOLEAN(Accessor, Name)   \
  bool Get_##Accessor() {             \
    return GetBooleanAttribute(Name); \
  }                                   \
  void Set_##Accessor(bool Value) {   \
    SetBooleanAttribute(Name, Value); \
  }
#define SCL_UINT32(Accessor, Name)           \
  std::uint32_t Get_##Accessor() {           \
    return GetUInt32Attribute(Name);         \
  }                                          \
  void Set_##Accessor(std::uint32_t Value) { \
    SetUInt32Attribute(Name, Value);         \
  }
#define SCL_COUNT(Accessor, Name)                              \
  std::uint32_t Get_##Accessor() {                             \
    return GetUInt32Attribute(Name);                           \
  }                                                            \
  void Set_##Accessor(std::uint32_t Value) {                   \
    SetInt32Attribute(Name, static_cast<std::int32_t>(Value)); \
  }
#define SCL_ORD(Accessor, Name)                                  \
  std::int32_t Get_##Accessor() {                                \
    return GetInt32Attribute(Name);                              \
  }                                                              \
  void Set_##Accessor(std::int32_t Value) {                      \
    SetUInt32Attribute(Name, static_cast<std::uint32_t>(Value)); \
  }
#define SCL_CHILD(Accessor, Tag, Class)            \
  std::shared_ptr<TXML##Class> Get_##Accessor() {  \
    return NodeAs<TXML##Class>(ChildElement(Tag)); \
  }
#define SCL_LIST(Accessor, Tag, Item)                  \
  std::shared_ptr<TXML##Item##List> Get_##Accessor() { \
    return ListObject(FList##Accessor, Tag);           \
  }                                                    \
                                                       \
 private:                                              \
  std::unique_ptr<TXML##Item##List> FList##Accessor;   \
                                                       \
 public:
#define SCL_TEXT_LIST(Accessor, Tag, ListClass)       \
  std::shared_ptr<TXML##ListClass> Get_##Accessor() { \
    return ListObject(FList##Accessor, Tag);          \
  }                                                   \
                                                      \
 private:                                             \
  std::unique_ptr<TXML##ListClass> FList##Accessor;   \
                                                      \
 public:
#include "iec61850/scl/scl_schema.def"
#include "iec61850/scl/scl_schema_clear.h"
#undef SCL_REGISTRATION_OVERRIDE

// The root of a document bound as SCL (the document element named "SCL" in any namespace);
// "Interface not supported" when the document element has another name.
std::shared_ptr<TXMLSCL> GetSCL(TXMLDocument& Document);

}  // namespace qor::scl
