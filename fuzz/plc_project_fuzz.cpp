// Reads arbitrary bytes as a PLCopen project through the typed binding and walks every element
// that is there through its class, from the root down through headers, data types, POUs, their
// bodies with every diagram object, reading each attribute getter. The walk is expanded from the
// binding's own table, so it follows every class; it visits only children that exist and reads
// attributes only (a getter of an absent child would make it). What the binding promises: a text
// that is no project or a value that does not convert is one of its errors with a message, never
// a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "plc/tc6/tc6.h"
#include "xml/text_encoding.h"

namespace {

using namespace qor;
using namespace qor::tc6;

// Bodies nest in actions and in diagrams again; the parse bounds the depth far above this.
constexpr int kMaxDepth = 100;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

template <typename TRead>
void Read(TRead&& Value) {
  try {
    Value();
  } catch (const ETC6Error& error) {
    Check(error.what()[0] != '\0');
  }
}

// Calls Visit with every child element Tag of Node.
template <typename TVisit>
void EachChild(const TXMLNode& Node, std::string_view Tag, int& Budget, TVisit&& Visit) {
  for (TXmlNode child = Node.DOMNode().FirstChild(); child && Budget > 0;
       child = child.NextSibling()) {
    if (IsTC6Element(child, Tag)) Visit(TXMLNode(Node.OwnerDocument(), child));
  }
}

bool HasChild(const TXMLNode& Node, std::string_view Tag) {
  for (TXmlNode child = Node.DOMNode().FirstChild(); child; child = child.NextSibling()) {
    if (IsTC6Element(child, Tag)) return true;
  }
  return false;
}

// Items are the children with the tag, the count stays, and the first index past it fails.
template <class TList>
void CheckList(const TList& List) {
  int count = List.Count();
  for (int i = 0; i < count; ++i) Check(List.Get_Item(i).IsElement());
  try {
    List.Get_Item(count);
    Check(false);
  } catch (const ETC6IndexError&) {
  }
  Check(List.Count() == count);
}

// A typed walk of a body's plain child list types each element of a registered tag.
template <class TBody>
void CheckObjects(const TBody& Body) {
  for (int i = 0; i < Body.ChildNodeCount(); ++i) {
    std::visit(
        [&](const auto& Object) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(Object)>, TXMLNode>) {
            Check(Object.IsElement());
          }
        },
        Body.ChildObject(i));
  }
}

void Walk(const TXMLNode&, int, int&) {}

#define TC6_ELEMENT(Class, Base) void Walk(TXML##Class Node, int Depth, int& Budget);
#define TC6_COLLECTION(Class, ItemGetter, ItemTag, Item) TC6_ELEMENT(Class, Node)
#define TC6_LIST_CLASS(Item)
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

#define TC6_ENTER()                              \
  if (Depth > kMaxDepth || --Budget < 0) return; \
  Check(Node.IsElement());
#define TC6_ELEMENT(Class, Base)                        \
  void Walk(TXML##Class Node, int Depth, int& Budget) { \
    TC6_ENTER()                                         \
    Walk(TXML##Base(Node), Depth, Budget);
#define TC6_COLLECTION(Class, ItemGetter, ItemTag, Item)                              \
  void Walk(TXML##Class Node, int Depth, int& Budget) {                               \
    TC6_ENTER()                                                                       \
    CheckList(Node);                                                                  \
    if (Node.Count() > 0) Check(Node.Get_##ItemGetter(0).SameNode(Node.Get_Item(0))); \
    EachChild(Node, ItemTag, Budget,                                                  \
              [&](const TXMLNode& Child) { Walk(TXML##Item(Child), Depth + 1, Budget); });
#define TC6_LIST_CLASS(Item)
#define TC6_END() }
#define TC6_TEXT(Accessor, Name) Node.Get_##Accessor();
#define TC6_BOOLEAN(Accessor, Name) Read([&] { Node.Get_##Accessor(); });
#define TC6_INT64(Accessor, Name) Read([&] { Node.Get_##Accessor(); });
#define TC6_INT32(Accessor, Name) Read([&] { Node.Get_##Accessor(); });
#define TC6_CHILD(Accessor, Tag, Class) \
  EachChild(Node, Tag, Budget,          \
            [&](const TXMLNode& Child) { Walk(TXML##Class(Child), Depth + 1, Budget); });
#define TC6_TEXT_CHILD(Accessor, Tag) \
  if (HasChild(Node, Tag)) Node.Get_##Accessor();
#define TC6_LIST(Accessor, Tag, Item) \
  CheckList(Node.Get_##Accessor());   \
  EachChild(Node, Tag, Budget,        \
            [&](const TXMLNode& Child) { Walk(TXML##Item(Child), Depth + 1, Budget); });
#define TC6_OBJECT_WALK(Objects) CheckObjects(Node);
#include "plc/tc6/tc6_schema.def"
#include "plc/tc6/tc6_schema_clear.h"
#undef TC6_ENTER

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
  Walk(project, 0, budget);
  // What the configuration keeps reads back as the same project, but for the characters that
  // Windows-1252 lacks, which its lines hold as '?' (in a name that is no longer XML).
  std::string original = project.XmlText();
  bool representable = Cp1252ToUtf8(Utf8ToCp1252(original)) == original;
  try {
    std::string again = LoadProjectFromLines(ProjectLines(project)).XmlText();
    Check(representable ? again == original : Utf8ToCp1252(again) == Utf8ToCp1252(original));
  } catch (const EXmlError&) {
    Check(!representable);
  }
  return 0;
}
