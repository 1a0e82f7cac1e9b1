/*
 * Generates, from the table scl_schema.def, the bodies of the conversions and Registration
 * overrides that scl.h declares. An element or collection entry opens a Registration function, its
 * child and list entries each add a tag test, and SCL_END closes it by asking the base class. The
 * runtime calls Registration to learn which class a child element gets.
 */
#include "iec61850/scl/scl.h"

namespace qor::scl {

// The "as" conversions and the registrations of the child tags, each class chaining to its base.
#define SCL_AS(Class)                                                                       \
  template <>                                                                               \
  std::shared_ptr<TXML##Class> NodeAs<TXML##Class>(const std::shared_ptr<TXMLNode>& Node) { \
    std::shared_ptr<TXML##Class> typed = std::dynamic_pointer_cast<TXML##Class>(Node);      \
    if (!typed) ThrowInterfaceNotSupported(Node.get());                                     \
    return typed;                                                                           \
  }
// The static record is built at the first match and keeps its address, so child tables can hold
// plain pointers to it.
#define SCL_REGISTER(Tag, Factory)                                       \
  if (LocalName == Tag) {                                                \
    static const TXMLRegistration registration{Tag, &MakeNode<Factory>}; \
    return &registration;                                                \
  }
// The function stays open on purpose: the entries up to SCL_END become its body. TBaseClass lets
// SCL_END chain without knowing the base.
#define SCL_ELEMENT(Class, Base)                                                        \
  SCL_AS(Class)                                                                         \
  const TXMLRegistration* TXML##Class::Registration(std::string_view LocalName) const { \
    using TBaseClass = TXML##Base;
#define SCL_COLLECTION(Class, ItemGetter, ItemTag, ItemClass)                           \
  SCL_AS(Class)                                                                         \
  const TXMLRegistration* TXML##Class::Registration(std::string_view LocalName) const { \
    using TBaseClass = TXMLNodeCollectionOf<TXML##ItemClass>;                           \
    SCL_REGISTER(ItemTag, TXML##ItemClass)
#define SCL_LIST_CLASS(Class)
#define SCL_TEXT_ITEMS(Class)
#define SCL_END()                             \
  return TBaseClass::Registration(LocalName); \
  }
// Attributes need no registration, so their entries expand to nothing.
#define SCL_TEXT(Accessor, Name)
#define SCL_BOOLEAN(Accessor, Name)
#define SCL_UINT32(Accessor, Name)
#define SCL_COUNT(Accessor, Name)
#define SCL_ORD(Accessor, Name)
#define SCL_CHILD(Accessor, Tag, Class) SCL_REGISTER(Tag, TXML##Class)
// Registers the item class, not the list: each repeated child becomes one item object.
#define SCL_LIST(Accessor, Tag, Item) SCL_REGISTER(Tag, TXML##Item)
// Text items are plain nodes.
#define SCL_TEXT_LIST(Accessor, Tag, ListClass) SCL_REGISTER(Tag, TXMLNode)
#include "iec61850/scl/scl_schema.def"
#include "iec61850/scl/scl_schema_clear.h"
#undef SCL_AS
#undef SCL_REGISTER

// A root of another name is bound as a plain node, which NodeAs then refuses.
std::shared_ptr<TXMLSCL> GetSCL(TXMLDocument& Document) {
  return NodeAs<TXMLSCL>(GetDocBinding<TXMLSCL>(Document, "SCL"));
}

}  // namespace qor::scl
