#include "xml/libxml_dom.h"

#include <libxml/catalog.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>

#include <fmt/format.h>

#include "foundation/record_pool.h"
#include "foundation/sanitizers.h"
#include "foundation/vector_room.h"
#include "xml/xml_bounds.h"
#include "xml/xml_text_writer.h"

#ifdef QOR_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace qor {

namespace {

// ---------------------------------------------------------------------------------------------
// Document arenas
//
// libxml2 makes one small allocation per node, attribute and text. The heap's work on millions
// of them costs more than the parse, and a freed document leaves them on the heap's free lists,
// which the next large request sorts through at length. So a document's small blocks come from
// an arena it owns instead: handed out one after the other from chunks taken from the heap,
// freeing one does nothing, and the chunks go back to the heap with the document. Blocks that an
// edit replaces stay until then too. The arena is active on the thread only while it parses or
// changes its document; libxml2's allocator hooks are process-wide, so every other allocation
// goes to the heap as before. A free tells arena blocks from heap blocks by a map of the pages
// that arenas hold, which also keeps blocks allocated before the hooks were set correct.
// The larger blocks allocated while an arena is active come from the heap, and the arena keeps
// a list of those not yet freed. So the arena holds every block of its document, and freeing
// the document needs no walk over its tree, which would read every node once more.

constexpr unsigned kGranuleShift = 12;  // a page
constexpr size_t kGranule = size_t(1) << kGranuleShift;
constexpr unsigned kAddressBits = 47;
constexpr unsigned kLeafShift = 32;  // one leaf of the map covers 4 GiB
constexpr size_t kLeafWords = (size_t(1) << (kLeafShift - kGranuleShift)) / 64;
// Larger blocks (the parser's input and stacks, long texts) stay on the heap and are really freed.
constexpr size_t kLargestArenaBlock = 4096 - 64;
// Chunks grow so that a small document takes little. The small ones come from the heap; from
// kMappedChunk on they are mappings of their own, which go back to the system with the document:
// cut from the heap, the chunks of a large document would stay resident as free holes under
// whatever the heap handed out after them, for the rest of the process.
constexpr size_t kFirstChunk = 16 << 10;
constexpr size_t kMappedChunk = 256 << 10;
constexpr size_t kLargestChunk = 2 << 20;

struct TGranuleLeaf {
  std::atomic<uint64_t> Words[kLeafWords];
};
std::atomic<TGranuleLeaf*> gGranuleMap[size_t(1) << (kAddressBits - kLeafShift)];
std::mutex gGranuleMapLock;

size_t GranuleInLeaf(uintptr_t Address) {
  return (Address & ((uintptr_t(1) << kLeafShift) - 1)) >> kGranuleShift;
}

bool InArena(const void* Pointer) {
  const auto address = reinterpret_cast<uintptr_t>(Pointer);
  if ((address >> kAddressBits) != 0) return false;
  TGranuleLeaf* leaf = gGranuleMap[address >> kLeafShift].load(std::memory_order_acquire);
  if (leaf == nullptr) return false;
  const size_t granule = GranuleInLeaf(address);
  return (leaf->Words[granule / 64].load(std::memory_order_relaxed) >> (granule % 64)) & 1;
}

// Marks or clears the pages from Start to End (both page-aligned); false when they lie outside
// the mapped space or a leaf of the map cannot be made.
bool MarkGranules(uintptr_t Start, uintptr_t End, bool Set) {
  if (((End - 1) >> kAddressBits) != 0) return false;
  std::lock_guard<std::mutex> lock(gGranuleMapLock);
  for (uintptr_t address = Start; address < End; address += kGranule) {
    std::atomic<TGranuleLeaf*>& slot = gGranuleMap[address >> kLeafShift];
    TGranuleLeaf* leaf = slot.load(std::memory_order_relaxed);
    if (leaf == nullptr && !Set) continue;
    if (leaf == nullptr) {
      // Leaves stay for the program's life: 128 KiB for every 4 GiB of addresses ever used.
      leaf = new (std::nothrow) TGranuleLeaf{};
      if (leaf == nullptr) return false;
      slot.store(leaf, std::memory_order_release);
    }
    const size_t granule = GranuleInLeaf(address);
    const uint64_t bit = uint64_t(1) << (granule % 64);
    if (Set) {
      leaf->Words[granule / 64].fetch_or(bit, std::memory_order_relaxed);
    } else {
      leaf->Words[granule / 64].fetch_and(~bit, std::memory_order_relaxed);
    }
  }
  return true;
}

// The last large block libxml2 freed, kept for its next one: a parse copies its whole input
// into one, and fresh pages for it cost more than the copy.
constexpr size_t kSpareBlockMin = size_t(1) << 20;
std::atomic<void*> gSpareBlock{nullptr};

void* TakeSpareBlock(size_t Size) {
  void* spare = gSpareBlock.exchange(nullptr, std::memory_order_acquire);
  if (spare == nullptr) return nullptr;
  const size_t usable = malloc_usable_size(spare);
  if (usable >= Size && usable / 2 <= Size) {
    ASAN_UNPOISON_MEMORY_REGION(spare, usable);
    return spare;
  }
  std::free(spare);
  return nullptr;
}

void KeepSpareBlock(void* Block) {
  ASAN_POISON_MEMORY_REGION(Block, malloc_usable_size(Block));
  if (void* old = gSpareBlock.exchange(Block, std::memory_order_acq_rel)) {
    ASAN_UNPOISON_MEMORY_REGION(old, malloc_usable_size(old));
    std::free(old);
  }
}

// The heap's side of the hooks: large blocks may reuse the spare one.
void* HeapMalloc(size_t Size) {
  if (Size >= kSpareBlockMin) {
    if (void* block = TakeSpareBlock(Size)) return block;
  }
  return std::malloc(Size);
}

void HeapFree(void* Block) {
  if (malloc_usable_size(Block) >= kSpareBlockMin) {
    KeepSpareBlock(Block);
    return;
  }
  std::free(Block);
}

// Arenas of parses alive: the spare block is kept only while one is, so that no parse's large
// block stays resident after the last parsed document went. A document made empty (the frame a
// format keeps while a configuration is open) does not keep it: a 64 MiB copy of a file's text
// stayed resident for as long as the configuration it was read into.
std::atomic<int> gParseArenas{0};

class TXmlArena {
 public:
  explicit TXmlArena(bool Parse) : FParse(Parse) {
    if (FParse) gParseArenas.fetch_add(1, std::memory_order_relaxed);
  }
  TXmlArena(const TXmlArena&) = delete;
  TXmlArena& operator=(const TXmlArena&) = delete;
  ~TXmlArena() {
    for (void* block : FHeapBlocks) HeapFree(block);
    for (const TChunk& chunk : FChunks) {
      MarkGranules(chunk.Start, chunk.End, false);
      ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(chunk.Start), chunk.End - chunk.Start);
      if (chunk.Mapped) {
        ::munmap(chunk.Block, chunk.End - chunk.Start);
      } else {
        std::free(chunk.Block);
      }
    }
    if (FParse && gParseArenas.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      if (void* spare = gSpareBlock.exchange(nullptr, std::memory_order_acq_rel)) {
        ASAN_UNPOISON_MEMORY_REGION(spare, malloc_usable_size(spare));
        std::free(spare);
      }
    }
  }

  // Each block has its size and its arena's number in front of it, for realloc and for a free
  // while the arena is active; blocks are 8-aligned, enough for every structure of libxml2.
  void* Allocate(size_t Size) {
    Size = std::max(Size, sizeof(void*));
    const size_t rounded = (Size + 7) & ~size_t(7);
    if (void*& free = FFree[rounded / 8]; free != nullptr) {
      char* block = static_cast<char*>(free);
      ASAN_UNPOISON_MEMORY_REGION(block - kHeader, kHeader + Size);
      free = *reinterpret_cast<void**>(block);
      *reinterpret_cast<size_t*>(block - kHeader) = Header(Size);
      return block;
    }
    const size_t need = kHeader + rounded;
    if (static_cast<size_t>(FEnd - FNext) < need && !NewChunk()) return nullptr;
    char* block = FNext;
    FNext += need;
    ASAN_UNPOISON_MEMORY_REGION(block, kHeader + Size);
    *reinterpret_cast<size_t*>(block) = Header(Size);
    FLast = block + kHeader;
    return FLast;
  }

  // A block of this arena freed while it is active (a node discarded from its document) serves
  // the next one of its size; any other stays until the arena goes.
  bool Recycle(void* Block) {
    const size_t header = *reinterpret_cast<const size_t*>(static_cast<char*>(Block) - kHeader);
    if ((header >> 32) != FId) return false;
    if (Block == FLast) FLast = nullptr;
    const size_t rounded = ((header & 0xFFFFFFFFu) + 7) & ~size_t(7);
    *reinterpret_cast<void**>(Block) = FFree[rounded / 8];
    FFree[rounded / 8] = Block;
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(Block) - kHeader, kHeader + rounded);
    return true;
  }

  // The last block grows in place when its chunk has room.
  bool Grow(void* Block, size_t Size) {
    if (Block != FLast) return false;
    const size_t need = (Size + 7) & ~size_t(7);
    if (static_cast<size_t>(FEnd - FLast) < need) return false;
    ASAN_UNPOISON_MEMORY_REGION(FLast, Size);
    *reinterpret_cast<size_t*>(FLast - kHeader) = Header(Size);
    FNext = FLast + need;
    return true;
  }

  // A block beyond the arena's, held until it is freed or the arena goes.
  void* AllocateOnHeap(size_t Size) {
    void* block = HeapMalloc(Size);
    if (block == nullptr) return nullptr;
    try {
      FHeapBlocks.insert(block);
    } catch (const std::bad_alloc&) {
      HeapFree(block);
      return nullptr;
    }
    return block;
  }

  // A block from the heap, which the arena holds when it allocated it.
  void* ReallocOnHeap(void* Block, size_t Size) {
    auto held = FHeapBlocks.find(Block);
    void* moved = std::realloc(Block, Size);
    if (held == FHeapBlocks.end() || moved == Block) return moved;
    // Failed: the block stays where it was.
    if (moved == nullptr && Size != 0) return moved;
    // The entry is reused, so that keeping the moved block allocates nothing; a size of 0 freed
    // the block.
    auto entry = FHeapBlocks.extract(held);
    if (moved != nullptr) {
      entry.value() = moved;
      FHeapBlocks.insert(std::move(entry));
    }
    return moved;
  }

  void ForgetHeapBlock(void* Block) { FHeapBlocks.erase(Block); }

  static size_t SizeOf(const void* Block) {
    return *reinterpret_cast<const size_t*>(static_cast<const char*>(Block) - kHeader) &
           0xFFFFFFFFu;
  }

  static constexpr size_t kHeader = sizeof(size_t);

 private:
  struct TChunk {
    void* Block;      // as the heap or the mapping gave it
    uintptr_t Start;  // the whole pages inside it, the arena's part
    uintptr_t End;
    bool Mapped;
  };

  bool NewChunk() {
    const size_t size = std::min(FChunkSize, kLargestChunk);
    try {
      ReserveGrowing(FChunks, FChunks.size() + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const bool mapped = size >= kMappedChunk;
    void* block = nullptr;
    if (mapped) {
      block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) return false;
      AdviseHugePages(block, size);
    } else {
      block = std::malloc(size);
      if (block == nullptr) return false;
    }
    auto release = [&] {
      if (mapped) {
        ::munmap(block, size);
      } else {
        std::free(block);
      }
    };
    // Only whole pages: a page the map marks holds nothing of the heap's.
    const auto address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = (address + kGranule - 1) & ~(kGranule - 1);
    const uintptr_t end = (address + size) & ~(kGranule - 1);
    if (end <= start || !MarkGranules(start, end, true)) {
      if (end > start) MarkGranules(start, end, false);
      release();
      return false;
    }
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(start), end - start);
    FChunks.push_back({block, start, end, mapped});
    FChunkSize = std::min(size * 2, kLargestChunk);
    FNext = reinterpret_cast<char*>(start);
    FEnd = reinterpret_cast<char*>(end);
    FLast = nullptr;
    return true;
  }

  size_t Header(size_t Size) const { return Size | (FId << 32); }

  static size_t NewArenaId() {
    static std::atomic<uint32_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  const bool FParse;
  const size_t FId = NewArenaId();
  // Freed blocks by their rounded size in 8-byte steps.
  std::array<void*, kLargestArenaBlock / 8 + 1> FFree{};
  std::vector<TChunk> FChunks;
  std::unordered_set<void*> FHeapBlocks;
  size_t FChunkSize = kFirstChunk;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  char* FLast = nullptr;
};

// The arena of the document this thread parses or changes, if any.
thread_local TXmlArena* tXmlArena = nullptr;

void* ArenaMalloc(size_t Size) {
  TXmlArena* arena = tXmlArena;
  if (arena == nullptr) return HeapMalloc(Size);
  if (Size <= kLargestArenaBlock) {
    if (void* block = arena->Allocate(Size)) return block;
  }
  return arena->AllocateOnHeap(Size);
}

void ArenaFree(void* Block) {
  if (Block == nullptr) return;
  if (InArena(Block)) {
    if (tXmlArena != nullptr && tXmlArena->Recycle(Block)) return;
    // Kept until the arena goes; the sanitizer still reports a use after this free.
    ASAN_POISON_MEMORY_REGION(Block, TXmlArena::SizeOf(Block));
    return;
  }
  if (tXmlArena != nullptr) tXmlArena->ForgetHeapBlock(Block);
  HeapFree(Block);
}

void* ArenaRealloc(void* Block, size_t Size) {
  if (Block == nullptr) return ArenaMalloc(Size);
  if (!InArena(Block)) {
    return tXmlArena != nullptr ? tXmlArena->ReallocOnHeap(Block, Size) : std::realloc(Block, Size);
  }
  const size_t old = TXmlArena::SizeOf(Block);
  if (tXmlArena != nullptr && Size <= kLargestArenaBlock && tXmlArena->Grow(Block, Size)) {
    return Block;
  }
  void* moved = ArenaMalloc(Size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, Block, std::min(old, Size));
  ArenaFree(Block);
  return moved;
}

char* ArenaStrdup(const char* Text) {
  const size_t size = std::strlen(Text) + 1;
  auto* copy = static_cast<char*>(ArenaMalloc(size));
  if (copy != nullptr) std::memcpy(copy, Text, size);
  return copy;
}

// Makes this thread's libxml2 allocations come from Arena while it lives. Whatever the parse
// left in libxml2's per-thread last error is dropped before, since that outlives the arena.
class TArenaScope {
 public:
  explicit TArenaScope(TXmlArena* Arena) : FPrevious(tXmlArena) { tXmlArena = Arena; }
  ~TArenaScope() {
    xmlResetLastError();
    tXmlArena = FPrevious;
  }
  TArenaScope(const TArenaScope&) = delete;
  TArenaScope& operator=(const TArenaScope&) = delete;

 private:
  TXmlArena* FPrevious;
};

void InitLibXml() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before anything of libxml2 runs, as its documentation asks.
    xmlMemSetup(ArenaFree, ArenaMalloc, ArenaRealloc, ArenaStrdup);
    xmlInitParser();
#ifdef LIBXML_CATALOG_ENABLED
    // A catalog processing instruction in a document would set up libxml2's global catalog
    // inside that document's arena, which goes with the document; documents name no catalogs.
    xmlCatalogSetDefaults(XML_CATA_ALLOW_NONE);
#endif
  });
}

const xmlChar* XmlChars(const char* Text) {
  return reinterpret_cast<const xmlChar*>(Text);
}

std::string_view View(const xmlChar* Text) {
  return Text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(Text));
}

xmlNodePtr AsNode(const void* Node) {
  return static_cast<xmlNodePtr>(const_cast<void*>(Node));
}

int LengthOf(std::string_view Text) {
  if (Text.size() > static_cast<size_t>(INT_MAX)) throw EXmlError("The text is too long for XML");
  return static_cast<int>(Text.size());
}

// Names keep their prefix: "p:a" for the element a of the namespace declared with prefix p.
std::string_view QualifiedName(const xmlNs* Ns, const xmlChar* Local, std::string& Buffer) {
  if (Ns == nullptr || Ns->prefix == nullptr) return View(Local);
  Buffer = View(Ns->prefix);
  Buffer += ':';
  Buffer += View(Local);
  return Buffer;
}

// Whether the NUL-terminated Text starts with Part; byte by byte, without measuring Text first,
// since most names differ at their first byte.
bool StartsWith(const xmlChar* Text, std::string_view Part, size_t& Length) {
  size_t i = 0;
  for (; i < Part.size(); ++i) {
    if (Text[i] == 0 || Text[i] != static_cast<xmlChar>(Part[i])) return false;
  }
  Length = i;
  return true;
}

bool QualifiedNameIs(const xmlNs* Ns, const xmlChar* Local, std::string_view Name) {
  size_t length = 0;
  if (Ns == nullptr || Ns->prefix == nullptr) {
    return StartsWith(Local, Name, length) && Local[length] == 0;
  }
  const size_t colon = Name.find(':');
  if (colon == std::string_view::npos) return false;
  return StartsWith(Ns->prefix, Name.substr(0, colon), length) && Ns->prefix[length] == 0 &&
         StartsWith(Local, Name.substr(colon + 1), length) && Local[length] == 0;
}

// "xmlns" declares the default namespace (Prefix empty), "xmlns:p" the prefix p.
bool IsNamespaceDeclaration(std::string_view Name, std::string_view& Prefix) {
  if (Name == "xmlns") {
    Prefix = {};
    return true;
  }
  if (!Name.starts_with("xmlns:")) return false;
  Prefix = Name.substr(6);
  return true;
}

xmlNsPtr FindNamespaceDeclaration(xmlNodePtr Element, std::string_view Prefix) {
  for (xmlNsPtr ns = Element->nsDef; ns != nullptr; ns = ns->next) {
    if (View(ns->prefix) == Prefix) return ns;
  }
  return nullptr;
}

xmlAttrPtr FindAttribute(xmlNodePtr Element, std::string_view Name) {
  for (xmlAttrPtr attribute = Element->properties; attribute != nullptr;
       attribute = attribute->next) {
    if (QualifiedNameIs(attribute->ns, attribute->name, Name)) return attribute;
  }
  return nullptr;
}

// Linking by hand: xmlAddChild would merge a text node into the one before it and free it,
// and xmlUnlinkNode also detaches a document type from its document.
void LinkLast(xmlNodePtr Parent, xmlNodePtr Node) {
  Node->parent = Parent;
  Node->next = nullptr;
  Node->prev = Parent->last;
  if (Parent->last != nullptr) {
    Parent->last->next = Node;
  } else {
    Parent->children = Node;
  }
  Parent->last = Node;
}

void LinkFirst(xmlNodePtr Parent, xmlNodePtr Node) {
  Node->parent = Parent;
  Node->prev = nullptr;
  Node->next = Parent->children;
  if (Parent->children != nullptr) {
    Parent->children->prev = Node;
  } else {
    Parent->last = Node;
  }
  Parent->children = Node;
}

void LinkBefore(xmlNodePtr Before, xmlNodePtr Node) {
  Node->parent = Before->parent;
  Node->next = Before;
  Node->prev = Before->prev;
  if (Before->prev != nullptr) {
    Before->prev->next = Node;
  } else {
    Before->parent->children = Node;
  }
  Before->prev = Node;
}

void Unlink(xmlNodePtr Node) {
  xmlNodePtr parent = Node->parent;
  if (Node->prev != nullptr) {
    Node->prev->next = Node->next;
  } else {
    parent->children = Node->next;
  }
  if (Node->next != nullptr) {
    Node->next->prev = Node->prev;
  } else {
    parent->last = Node->prev;
  }
  Node->prev = nullptr;
  Node->next = nullptr;
}

bool IsBlankText(const xmlNode* Node) {
  if (Node->type != XML_TEXT_NODE) return false;
  for (const xmlChar* c = Node->content; c != nullptr && *c != 0; ++c) {
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
  }
  return true;
}

void DropNode(xmlNodePtr Node) {
  Unlink(Node);
  Node->parent = nullptr;
  xmlFreeNode(Node);
}

// Blank texts beside child elements are the layout of an indented text, not content: they go
// while the tree is built, so that no later walk over the whole tree is needed. libxml2's own
// XML_PARSE_NOBLANKS guesses by what follows and also drops a blank text before a CDATA section.
// A text is whole once a sibling element starts or its parent ends (the parser joins the pieces
// of one text, such as "  &amp;  ", into one node before either), so the texts after the
// parent's last child element are judged then: all of them when an element follows, and at the
// parent's end only when it has a child element.
void DropLayoutAfterLastElement(xmlNodePtr Parent, bool ElementFollows) {
  if (Parent == nullptr) return;
  xmlNodePtr node = Parent->last;
  if (!ElementFollows) {
    xmlNodePtr element = node;
    while (element != nullptr && element->type != XML_ELEMENT_NODE) element = element->prev;
    if (element == nullptr) return;
  }
  while (node != nullptr && node->type != XML_ELEMENT_NODE) {
    xmlNodePtr prev = node->prev;
    if (IsBlankText(node)) DropNode(node);
    node = prev;
  }
}

// Texts and CDATA sections below, in document order. An entity reference is not followed: its
// declaration may stand for an exponentially large text.
void AppendDescendantText(const xmlNode* Node, std::string& Out) {
  for (const xmlNode* child = Node->children; child != nullptr; child = child->next) {
    switch (child->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        Out += View(child->content);
        break;
      case XML_ELEMENT_NODE:
        AppendDescendantText(child, Out);
        break;
      default:
        break;
    }
  }
}

class TLibXmlDocument final : public TXmlDocument {
 public:
  TLibXmlDocument() = default;
  // Every block of the document, the nodes taken out and the dictionary among them, was
  // allocated while its arena was active, so the arena frees them all.
  ~TLibXmlDocument() override = default;

  // Takes Doc over, and the arena its parse allocated from; names of new nodes go into its
  // dictionary, which it gets when it has none.
  void Attach(xmlDocPtr Doc, std::unique_ptr<TXmlArena> Arena, bool BlankTexts, int Depth) {
    FDoc = Doc;
    FArena = std::move(Arena);
    FBlankTexts = BlankTexts;
    FParsedDepth = Depth;
    if (FDoc->dict == nullptr) {
      FDoc->dict = xmlDictCreate();
      if (FDoc->dict == nullptr) throw std::bad_alloc();
    }
    if (FDoc->version != nullptr) SetParsedVersion(View(FDoc->version));
  }

  int ParsedDepth() const { return FParsedDepth; }
  void TakeEntityReference(TXmlEntityReference Reference) { FEntity = std::move(Reference); }
  const TXmlEntityReference& EntityReference() const { return FEntity; }

 protected:
  void* RootNode() const override { return reinterpret_cast<xmlNodePtr>(FDoc); }

  TXmlNodeKind KindOf(const void* Node) const override {
    switch (AsNode(Node)->type) {
      case XML_DOCUMENT_NODE:
        return TXmlNodeKind::xnDocument;
      case XML_ELEMENT_NODE:
        return TXmlNodeKind::xnElement;
      case XML_TEXT_NODE:
        return TXmlNodeKind::xnText;
      case XML_CDATA_SECTION_NODE:
        return TXmlNodeKind::xnCData;
      case XML_COMMENT_NODE:
        return TXmlNodeKind::xnComment;
      case XML_PI_NODE:
        return TXmlNodeKind::xnProcessingInstruction;
      case XML_ENTITY_REF_NODE:
        return TXmlNodeKind::xnEntityReference;
      case XML_DTD_NODE:
        return TXmlNodeKind::xnDocumentType;
      default:
        return TXmlNodeKind::xnOther;
    }
  }

  void AppendNameOf(const void* Node, std::string& Out) const override {
    xmlNodePtr node = AsNode(Node);
    if (node->type == XML_ELEMENT_NODE) {
      std::string buffer;
      Out += QualifiedName(node->ns, node->name, buffer);
    } else if (node->type == XML_PI_NODE) {
      Out += View(node->name);
    }
  }

  void* ParentOf(const void* Node) const override { return AsNode(Node)->parent; }

  void* FirstChildOf(const void* Node) const override {
    xmlNodePtr node = AsNode(Node);
    // An entity reference's child is its declaration, a document type's its declarations.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE) return nullptr;
    return node->children;
  }

  void* NextSiblingOf(const void* Node) const override { return AsNode(Node)->next; }

  void* FindChildOf(const void* Node, std::string_view Name) const override {
    for (auto* child = static_cast<xmlNodePtr>(FirstChildOf(Node)); child != nullptr;
         child = child->next) {
      if (child->type == XML_ELEMENT_NODE && QualifiedNameIs(child->ns, child->name, Name)) {
        return child;
      }
    }
    return nullptr;
  }

  void* NewChild(void* Parent, std::string_view Name, bool First) override {
    TArenaScope scope(FArena.get());
    FParsedDepth = -1;
    xmlNodePtr parent = AsNode(Parent);
    if (parent->type == XML_DOCUMENT_NODE) CheckNoRoot(parent, Name);
    xmlNodePtr node =
        xmlNewDocNodeEatName(FDoc, nullptr, const_cast<xmlChar*>(DictName(Name)), nullptr);
    if (node == nullptr) throw std::bad_alloc();
    if (First) {
      LinkFirst(parent, node);
    } else {
      LinkLast(parent, node);
    }
    return node;
  }

  void MoveToEndOf(void* Node) override {
    xmlNodePtr node = AsNode(Node);
    xmlNodePtr parent = node->parent;
    if (parent->last == node) return;
    Unlink(node);
    LinkLast(parent, node);
  }

  void AppendCDataTo(void* Element, std::string_view Text) override {
    TArenaScope scope(FArena.get());
    xmlNodePtr node = xmlNewCDataBlock(FDoc, XmlChars(Text.data()), LengthOf(Text));
    if (node == nullptr) throw std::bad_alloc();
    LinkLast(AsNode(Element), node);
  }

  void SetAttributeOf(void* Element, std::string_view Name, std::string_view Value) override {
    TArenaScope scope(FArena.get());
    xmlNodePtr element = AsNode(Element);
    std::string_view prefix;
    if (IsNamespaceDeclaration(Name, prefix)) {
      if (xmlNsPtr ns = FindNamespaceDeclaration(element, prefix)) {
        xmlChar* href = xmlStrndup(XmlChars(Value.data()), LengthOf(Value));
        if (href == nullptr) throw std::bad_alloc();
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = href;
        return;
      }
    }
    // The new value first, so that running out of memory leaves the old one.
    xmlNodePtr text = Value.empty() ? nullptr : NewText(Value);
    xmlAttrPtr attribute = FindAttribute(element, Name);
    if (attribute == nullptr) {
      attribute =
          xmlNewNsPropEatName(element, nullptr, const_cast<xmlChar*>(DictName(Name)), nullptr);
      if (attribute == nullptr) {
        xmlFreeNode(text);
        throw std::bad_alloc();
      }
    } else {
      xmlFreeNodeList(attribute->children);
    }
    attribute->children = text;
    attribute->last = text;
    if (text != nullptr) text->parent = reinterpret_cast<xmlNodePtr>(attribute);
  }

  bool GetAttributeOf(const void* Node, std::string_view Name, std::string* Value) const override {
    xmlNodePtr node = AsNode(Node);
    if (node->type != XML_ELEMENT_NODE) return false;
    std::string_view prefix;
    if (IsNamespaceDeclaration(Name, prefix)) {
      if (xmlNsPtr ns = FindNamespaceDeclaration(node, prefix)) {
        if (Value != nullptr) *Value += View(ns->href);
        return true;
      }
    }
    xmlAttrPtr attribute = FindAttribute(node, Name);
    if (attribute == nullptr) return false;
    if (Value != nullptr) {
      for (xmlNodePtr child = attribute->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE) *Value += View(child->content);
      }
    }
    return true;
  }

  void AppendTextOf(const void* Node, std::string& Out) const override {
    xmlNodePtr node = AsNode(Node);
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        Out += View(node->content);
        break;
      case XML_ELEMENT_NODE:
      case XML_DOCUMENT_NODE:
        AppendDescendantText(node, Out);
        break;
      default:
        break;
    }
  }

  void SetTextOf(void* Element, std::string_view Text) override {
    TArenaScope scope(FArena.get());
    FBlankTexts = true;
    xmlNodePtr element = AsNode(Element);
    xmlNodePtr only = element->children;
    if (!Text.empty() && only != nullptr && only == element->last && only->type == XML_TEXT_NODE) {
      xmlNodeSetContentLen(only, XmlChars(Text.data()), LengthOf(Text));
      return;
    }
    xmlNodePtr text = Text.empty() ? nullptr : NewText(Text);
    TakeOutChildren(element);
    if (text != nullptr) LinkLast(element, text);
  }

  void WriteNode(const void* Node, TXmlTextWriter& Writer) const override {
    Write(AsNode(Node), Writer);
  }

  void AppendNamespaceOf(const void* Node, std::string& Out) const override {
    xmlNodePtr node = AsNode(Node);
    if (node->type == XML_ELEMENT_NODE && node->ns != nullptr) Out += View(node->ns->href);
  }

  int LineOf(const void* Node) const override {
    long line = xmlGetLineNo(AsNode(Node));
    return line > 0 && line <= INT_MAX ? static_cast<int>(line) : 0;
  }

  void* NewElementBefore(void* Parent, std::string_view Name, std::string_view NamespaceURI,
                         void* Before) override {
    TArenaScope scope(FArena.get());
    FParsedDepth = -1;
    xmlNodePtr parent = AsNode(Parent);
    if (parent->type == XML_DOCUMENT_NODE) CheckNoRoot(parent, Name);
    size_t colon = Name.find(':');
    std::string prefix(colon == std::string_view::npos ? std::string_view()
                                                       : Name.substr(0, colon));
    std::string_view local = colon == std::string_view::npos ? Name : Name.substr(colon + 1);
    if (NamespaceURI.empty() && !prefix.empty()) {
      throw EXmlError(fmt::format("The prefix of \"{}\" needs a namespace", Name));
    }
    xmlNodePtr node =
        xmlNewDocNodeEatName(FDoc, nullptr, const_cast<xmlChar*>(DictName(local)), nullptr);
    if (node == nullptr) throw std::bad_alloc();
    if (!NamespaceURI.empty()) {
      const xmlChar* prefixChars = prefix.empty() ? nullptr : XmlChars(prefix.c_str());
      // The parent's own binding is the one in scope for its prefix: no search up the tree.
      xmlNsPtr ns = parent->type == XML_ELEMENT_NODE && parent->ns != nullptr &&
                            View(parent->ns->prefix) == prefix
                        ? parent->ns
                        : nullptr;
      if (ns == nullptr && parent->type == XML_ELEMENT_NODE) {
        ns = xmlSearchNs(FDoc, parent, prefixChars);
      }
      if (ns == nullptr || View(ns->href) != NamespaceURI) {
        std::string uri(NamespaceURI);
        ns = xmlNewNs(node, XmlChars(uri.c_str()), prefixChars);
        if (ns == nullptr) {
          xmlFreeNode(node);
          throw EXmlError(fmt::format("Cannot declare the namespace of \"{}\"", Name));
        }
      }
      xmlSetNs(node, ns);
    }
    if (Before != nullptr) {
      LinkBefore(AsNode(Before), node);
    } else {
      LinkLast(parent, node);
    }
    return node;
  }

  void* AppendElementOf(void* Element, std::string_view LocalName) override {
    TArenaScope scope(FArena.get());
    FParsedDepth = -1;
    xmlNodePtr parent = AsNode(Element);
    // The parent's binding is the one in scope for its prefix.
    xmlNodePtr node =
        xmlNewDocNodeEatName(FDoc, parent->ns, const_cast<xmlChar*>(DictName(LocalName)), nullptr);
    if (node == nullptr) throw std::bad_alloc();
    LinkLast(parent, node);
    return node;
  }

  void AppendTextTo(void* Element, std::string_view Text) override {
    TArenaScope scope(FArena.get());
    FBlankTexts = true;
    LinkLast(AsNode(Element), Text.empty() ? NewText("") : NewText(Text));
  }

  // Its blocks go back to the arena for the document's next nodes.
  void DiscardNode(void* Node) override {
    TArenaScope scope(FArena.get());
    xmlNodePtr node = AsNode(Node);
    if (node->parent != nullptr) Unlink(node);
    node->parent = nullptr;
    xmlFreeNode(node);
  }

  // The node lives on in the arena, so that handles to it stay valid.
  void RemoveNode(void* Node) override {
    xmlNodePtr node = AsNode(Node);
    Unlink(node);
    node->parent = nullptr;
  }

  void DropBlankTextsBelow(void* Node) override {
    if (FBlankTexts) DropBlankTextNodes(AsNode(Node));
  }

  // Views of names and values (defined at the end of the file).
  std::string_view LocalNameOf(const void* Node) const override;
  std::string_view PrefixOf(const void* Node) const override;
  std::string_view NamespaceViewOf(const void* Node) const override;
  std::string_view AttributeViewOf(const void* Node, std::string_view Name,
                                   std::string& Scratch) const override;

  // Every blank text below, also an element's only child. They live on with the document, as
  // removed nodes do, since handles may point to them.
  void DropBlankTextNodes(xmlNodePtr Node) {
    for (xmlNodePtr child = Node->children, next = nullptr; child != nullptr; child = next) {
      next = child->next;
      if (child->type == XML_ELEMENT_NODE) {
        DropBlankTextNodes(child);
      } else if (IsBlankText(child)) {
        RemoveNode(child);
      }
    }
  }

 private:
  static void CheckNoRoot(xmlNodePtr Document, std::string_view Name) {
    for (xmlNodePtr child = Document->children; child != nullptr; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) {
        throw EXmlError(
            fmt::format("A document has one root element: \"{}\" cannot stand beside \"{}\"", Name,
                        View(child->name)));
      }
    }
  }

  const xmlChar* DictName(std::string_view Name) {
    const xmlChar* name = xmlDictLookup(FDoc->dict, XmlChars(Name.data()), LengthOf(Name));
    if (name == nullptr) throw std::bad_alloc();
    return name;
  }

  // A text node holding Text as it is (xmlNodeSetContent would read entity references in it).
  xmlNodePtr NewText(std::string_view Text) {
    xmlNodePtr node = xmlNewDocTextLen(FDoc, XmlChars(Text.data()), LengthOf(Text));
    if (node == nullptr) throw std::bad_alloc();
    return node;
  }

  // The children leave the tree but live on in the arena, so that handles to them stay valid.
  static void TakeOutChildren(xmlNodePtr Element) {
    for (xmlNodePtr child = Element->children, next = nullptr; child != nullptr; child = next) {
      next = child->next;
      child->parent = nullptr;
      child->prev = nullptr;
      child->next = nullptr;
    }
    Element->children = nullptr;
    Element->last = nullptr;
  }

  void Write(xmlNodePtr Node, TXmlTextWriter& Writer) const {
    switch (Node->type) {
      case XML_DOCUMENT_NODE:
        for (xmlNodePtr child = Node->children; child != nullptr; child = child->next) {
          Write(child, Writer);
        }
        break;
      case XML_ELEMENT_NODE:
        WriteElement(Node, Writer);
        break;
      case XML_TEXT_NODE:
        Writer.Text(View(Node->content));
        break;
      case XML_CDATA_SECTION_NODE:
        Writer.CData(View(Node->content));
        break;
      case XML_ENTITY_REF_NODE:
        Writer.EntityReference(View(Node->name));
        break;
      case XML_COMMENT_NODE:
        Writer.Comment(View(Node->content));
        break;
      case XML_PI_NODE:
        Writer.ProcessingInstruction(View(Node->name), View(Node->content));
        break;
      case XML_DTD_NODE: {
        std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(),
                                                                    xmlBufferFree);
        if (buffer == nullptr) throw std::bad_alloc();
        xmlNodeDump(buffer.get(), FDoc, Node, 0, 0);
        Writer.Markup(View(xmlBufferContent(buffer.get())));
        break;
      }
      default:
        break;
    }
  }

  void WriteAttributesOf(const void* Node, TXmlTextWriter& Writer) const override {
    xmlNodePtr Element = AsNode(Node);
    for (xmlNsPtr ns = Element->nsDef; ns != nullptr; ns = ns->next) {
      if (ns->prefix == nullptr) {
        Writer.Attribute("xmlns", View(ns->href));
      } else {
        Writer.Attribute(std::string("xmlns:").append(View(ns->prefix)), View(ns->href));
      }
    }
    std::string attributeBuffer;
    for (xmlAttrPtr attribute = Element->properties; attribute != nullptr;
         attribute = attribute->next) {
      Writer.StartAttribute(QualifiedName(attribute->ns, attribute->name, attributeBuffer));
      for (xmlNodePtr piece = attribute->children; piece != nullptr; piece = piece->next) {
        if (piece->type == XML_TEXT_NODE) {
          Writer.AttributeText(View(piece->content));
        } else if (piece->type == XML_ENTITY_REF_NODE) {
          Writer.AttributeEntityReference(View(piece->name));
        }
      }
      Writer.EndAttribute();
    }
  }

  void WriteElement(xmlNodePtr Element, TXmlTextWriter& Writer) const {
    std::string nameBuffer;
    std::string_view name = QualifiedName(Element->ns, Element->name, nameBuffer);
    Writer.StartElement(name);
    WriteAttributesOf(Element, Writer);
    if (Element->children == nullptr) {
      Writer.EndEmptyElement();
      return;
    }
    bool inlineContent = false;
    for (xmlNodePtr child = Element->children; child != nullptr && !inlineContent;
         child = child->next) {
      inlineContent = child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
                      child->type == XML_ENTITY_REF_NODE;
    }
    Writer.EndStartTag(inlineContent);
    for (xmlNodePtr child = Element->children; child != nullptr; child = child->next) {
      Write(child, Writer);
    }
    Writer.EndElement(name);
  }

  // Holds every block of FDoc.
  std::unique_ptr<TXmlArena> FArena;
  xmlDocPtr FDoc = nullptr;
  // False while the tree surely holds no blank text, so that dropping them needs no walk.
  bool FBlankTexts = true;
  // How deep the parsed elements nest; -1 once an element was added.
  int FParsedDepth = -1;
  TXmlEntityReference FEntity;
};

// ---------------------------------------------------------------------------------------------
// The parse

struct TFirstError {
  bool Set = false;
  int Code = 0;
  std::string Message;
  int Line = 0;
  int Column = 0;
  long Consumed = -1;
};

void RecordError(TFirstError& First, const xmlError* Error, long Consumed) {
  First.Set = true;
  First.Code = Error->code;
  First.Message = Error->message != nullptr ? Error->message : "";
  while (!First.Message.empty() && (First.Message.back() == '\n' || First.Message.back() == '\r')) {
    First.Message.pop_back();
  }
  First.Line = Error->line;
  First.Column = Error->int2;
  First.Consumed = Consumed;
}

// A bound passed, where the parse found it.
struct TBoundError {
  int Line = 0;
  int Column = 0;
  std::string Reason;
};

// What a parse keeps beside libxml2's context, reached through its _private. The parses of an
// entity's replacement text share it: they run in contexts of their own that take it over.
struct TParseState {
  TFirstError First;
  // Whether a blank piece of text went into the tree; without one no blank text can be there.
  bool BlankTextBuilt = false;
  int Depth = 0;
  startElementNsSAX2Func StartElement = nullptr;
  endElementNsSAX2Func EndElement = nullptr;
  charactersSAXFunc Characters = nullptr;
  attributeDeclSAXFunc AttributeDecl = nullptr;
  getEntitySAXFunc GetEntity = nullptr;
  // The attributes of the text, of the attribute lists its document type declares (by element
  // name, which the context's dictionary holds once) and of the entities it refers to.
  TXmlAttributeCount Attributes;
  std::unordered_map<const xmlChar*, int> Declared;
  std::unordered_set<const void*> CountedEntities;
  std::optional<TBoundError> Bound;
  xmlParserCtxtPtr Main = nullptr;
  TXmlEntityReference Entity;
  // The namespace declarations of each element the parse is in, and their sum.
  std::vector<int> Namespaces;
  int NamespacesInScope = 0;
  // The thread's watch, the elements met and the text's size, for its reports.
  const TXmlParseWatch* Watch = nullptr;
  std::uint64_t Elements = 0;
  size_t TextSize = 0;
  bool Cancelled = false;
};

TParseState& StateOf(void* Context) {
  return *static_cast<TParseState*>(static_cast<xmlParserCtxtPtr>(Context)->_private);
}

// libxml2 2.12 made the error const; the template takes either form.
template <typename TError>
void ErrorSink(void* UserData, TError Error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(UserData);
  if (ctxt == nullptr || Error == nullptr || Error->level < XML_ERR_ERROR) return;
  auto* state = static_cast<TParseState*>(ctxt->_private);
  if (state == nullptr || state->First.Set) return;
  RecordError(state->First, Error, xmlByteConsumed(ctxt));
}

// Ends the parse beyond a bound, at the place the document's own context has reached. A failed
// lookup falls back on the document's entities only while the context is well-formed.
void StopAtBound(void* Context, std::string Reason) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(Context);
  TParseState& state = StateOf(Context);
  const xmlParserInputPtr input = state.Main->input;
  state.Bound = TBoundError{input != nullptr ? input->line : 0, input != nullptr ? input->col : 0,
                            std::move(Reason)};
  ctxt->wellFormed = 0;
  state.Main->wellFormed = 0;
  xmlStopParser(ctxt);
}

// The tree builder's own handlers, with the layout beside the element dropped first; the
// context's node is the parent when an element starts and the element itself when it ends.
void StartElementWithoutLayout(void* Context, const xmlChar* LocalName, const xmlChar* Prefix,
                               const xmlChar* URI, int NamespaceCount, const xmlChar** Namespaces,
                               int AttributeCount, int DefaultedCount, const xmlChar** Attributes) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(Context);
  DropLayoutAfterLastElement(ctxt->node, true);
  TParseState& state = StateOf(Context);
  state.StartElement(Context, LocalName, Prefix, URI, NamespaceCount, Namespaces, AttributeCount,
                     DefaultedCount, Attributes);
  if (state.Watch != nullptr && (++state.Elements & 4095) == 0 && state.Main->input != nullptr &&
      state.TextSize > 0) {
    const xmlParserInputPtr input = state.Main->input;
    const double read = static_cast<double>(input->cur - input->base);
    if (!state.Watch->Report(read / static_cast<double>(state.TextSize))) {
      state.Cancelled = true;
      ctxt->wellFormed = 0;
      state.Main->wellFormed = 0;
      xmlStopParser(ctxt);
    }
  }
  // The builder's stack holds the element and the elements it lies in.
  state.Depth = std::max(state.Depth, ctxt->nodeNr);
  // Declarations a document type adds count too. Beyond the bound the parse ends before a name
  // after this element is looked up through them.
  state.Namespaces.push_back(NamespaceCount);
  state.NamespacesInScope += NamespaceCount;
  if (state.NamespacesInScope > kXmlMaxNamespacesInScope && !state.Bound) {
    std::string name(View(LocalName));
    if (Prefix != nullptr) name = std::string(View(Prefix)) + ":" + name;
    StopAtBound(Context, NamespaceScopeReason(name));
  }
}

void EndElementWithoutLayout(void* Context, const xmlChar* LocalName, const xmlChar* Prefix,
                             const xmlChar* URI) {
  DropLayoutAfterLastElement(static_cast<xmlParserCtxtPtr>(Context)->node, false);
  TParseState& state = StateOf(Context);
  state.EndElement(Context, LocalName, Prefix, URI);
  if (!state.Namespaces.empty()) {
    state.NamespacesInScope -= state.Namespaces.back();
    state.Namespaces.pop_back();
  }
}

// Declared attributes take the parser's time as written ones do, and those with a default are
// added to every element of the name.
void AttributeDeclBounded(void* Context, const xmlChar* Element, const xmlChar* Name, int Type,
                          int Default, const xmlChar* DefaultValue, xmlEnumerationPtr Tree) {
  TParseState& state = StateOf(Context);
  if (!state.Bound) {
    if (std::optional<std::string> reason =
            state.Attributes.CountDeclared(View(Element), ++state.Declared[Element])) {
      StopAtBound(Context, std::move(*reason));
    }
  }
  if (state.Bound) {
    if (Tree != nullptr) xmlFreeEnumeration(Tree);
    return;
  }
  state.AttributeDecl(Context, Element, Name, Type, Default, DefaultValue, Tree);
}

// libxml2 parses the replacement text of an internal entity when the document first refers to
// it, to check that it is well-formed: its start tags are counted at its first lookup, which
// its declaration makes already.
xmlEntityPtr GetEntityBounded(void* Context, const xmlChar* Name) {
  TParseState& state = StateOf(Context);
  if (state.Bound) return nullptr;
  // The document's own references, not those of its declarations or inside its entities; the
  // parser stands after the reference's ';'.
  auto* ctxt = static_cast<xmlParserCtxtPtr>(Context);
  if (ctxt == state.Main && ctxt->inSubset == 0 && state.Entity.Name.empty() &&
      ctxt->input != nullptr) {
    const int length = static_cast<int>(std::min<size_t>(View(Name).size(), INT_MAX - 2));
    state.Entity = {std::string(View(Name)), ctxt->input->line,
                    std::max(1, ctxt->input->col - length - 2)};
  }
  xmlEntityPtr entity = state.GetEntity(Context, Name);
  if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY ||
      entity->content == nullptr || !state.CountedEntities.insert(entity).second) {
    return entity;
  }
  if (std::optional<TXmlBoundProblem> problem = state.Attributes.Count(View(entity->content))) {
    StopAtBound(Context, fmt::format("{}, in the entity '{}'", problem->Reason, View(Name)));
    return nullptr;
  }
  return entity;
}

bool IsBlankChars(const xmlChar* Text, int Length) {
  for (int i = 0; i < Length; ++i) {
    if (Text[i] != ' ' && Text[i] != '\t' && Text[i] != '\n' && Text[i] != '\r') return false;
  }
  return true;
}

// Most layout is never built: a blank piece of text that the parser hands on right before a tag
// is a whole text when no text stands before it in its parent (which it would be joined to),
// and layout when its parent already has a child element or an element starts next. Every other
// text is built and judged by the handlers above.
void CharactersWithoutLayout(void* Context, const xmlChar* Text, int Length) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(Context);
  xmlNodePtr parent = ctxt->node;
  const xmlChar* next = ctxt->input != nullptr ? ctxt->input->cur : nullptr;
  if (parent != nullptr && next != nullptr && next[0] == '<' && IsBlankChars(Text, Length)) {
    xmlNodePtr last = parent->last;
    bool textBefore = last != nullptr && last->type == XML_TEXT_NODE;
    bool elementBeside = (last != nullptr && last->type == XML_ELEMENT_NODE) ||
                         (next[1] != '/' && next[1] != '!' && next[1] != '?' && next[1] != 0);
    if (!textBefore && elementBeside) return;
  }
  TParseState& state = StateOf(Context);
  if (!state.BlankTextBuilt && IsBlankChars(Text, Length)) state.BlankTextBuilt = true;
  state.Characters(Context, Text, Length);
}

// The encoding the declaration at the start of Text names, in capitals; empty when none.
std::string DeclaredEncoding(std::string_view Text) {
  std::string encoding;
  if (!Text.starts_with("<?xml") || Text.size() < 6 ||
      !IsBlankChars(XmlChars(Text.data() + 5), 1)) {
    return encoding;
  }
  const std::string_view declaration = Text.substr(0, Text.find("?>"));
  const size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return encoding;
  const size_t open = declaration.find_first_of("\"'", key);
  if (open == std::string_view::npos) return encoding;
  const size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return encoding;
  for (char c : declaration.substr(open + 1, close - open - 1)) {
    encoding += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return encoding;
}

// Encodings in which every byte below 0x80 is the ASCII character, so that the markup of the
// file's own bytes is the markup libxml2 reads.
bool KeepsAscii(std::string_view Encoding) {
  for (std::string_view name : {"UTF-8", "UTF8", "US-ASCII", "ASCII", "UTF-16", "UTF16"}) {
    if (Encoding == name) return true;
  }
  for (std::string_view family :
       {"ISO-8859-", "ISO8859-", "ISO_8859-", "ISO-LATIN-", "LATIN", "WINDOWS-125", "CP125"}) {
    if (Encoding.starts_with(family)) return true;
  }
  return false;
}

// A file's text as the attribute count reads it, with libxml2's choice of its encoding: the
// bytes themselves where ASCII characters are single bytes, else the UTF-16 code units narrowed
// to one byte each (one beyond ASCII becomes an 'x', which means nothing to markup). Encodings
// in which other characters may look like ASCII are refused, as the markup libxml2 would see
// could not be counted. Byte Skip + Width * i of Text is the one at i in the result.
std::string_view CountedFileText(std::string_view Text, std::string_view SourceName,
                                 std::string& Narrowed, std::int64_t& Skip, int& Width) {
  const auto* b = reinterpret_cast<const unsigned char*>(Text.data());
  auto startsWith = [&](std::initializer_list<unsigned char> Bytes) {
    if (Text.size() < Bytes.size()) return false;
    size_t i = 0;
    for (unsigned char byte : Bytes) {
      if (b[i++] != byte) return false;
    }
    return true;
  };
  auto refuse = [&](std::string_view Encoding) {
    return EXmlParseError(SourceName, 1, 1, 0, XML_ERR_UNSUPPORTED_ENCODING,
                          fmt::format("Unsupported encoding {}", Encoding));
  };
  Skip = 0;
  Width = 1;
  bool bigEndian = false;
  if (startsWith({0, 0, 0, 0x3C}) || startsWith({0x3C, 0, 0, 0}) || startsWith({0, 0, 0x3C, 0}) ||
      startsWith({0, 0x3C, 0, 0})) {
    throw refuse("UCS-4");
  }
  if (startsWith({0x4C, 0x6F, 0xA7, 0x94})) throw refuse("EBCDIC");
  if (startsWith({0, 0x3C, 0, 0x3F}) || startsWith({0xFE, 0xFF})) {
    Width = 2;
    bigEndian = true;
  } else if (startsWith({0x3C, 0, 0x3F, 0}) || startsWith({0xFF, 0xFE})) {
    Width = 2;
  }
  std::string_view counted = Text;
  if (Width == 2) {
    Skip = b[0] == 0xFE || b[0] == 0xFF ? 2 : 0;
    const size_t units = (Text.size() - static_cast<size_t>(Skip)) / 2;
    Narrowed.resize(units);
    for (size_t i = 0; i < units; ++i) {
      const unsigned char* unit = b + Skip + 2 * i;
      const unsigned high = bigEndian ? unit[0] : unit[1];
      const unsigned low = bigEndian ? unit[1] : unit[0];
      const unsigned value = (high << 8) | low;
      Narrowed[i] = value < 0x80 ? static_cast<char>(value) : 'x';
    }
    counted = Narrowed;
  }
  // A declaration naming another encoding makes libxml2 read the rest of the text in it.
  const std::string declared = DeclaredEncoding(counted);
  const bool kept =
      declared.empty() || (Width == 1 ? KeepsAscii(declared)
                                      : declared == "UTF-16" || declared == "UTF16" ||
                                            declared == "UTF-8" || declared == "UTF8");
  if (!kept) throw refuse(declared);
  return counted;
}

// A text taken as UTF-8 whatever it declares needs the encoding named only when its first bytes
// would make libxml2 guess another one; else it reads the text as it is, where naming UTF-8 would
// copy it through a converter first.
const char* ForcedEncoding(std::string_view Text, bool EncodingFromText) {
  if (EncodingFromText) return nullptr;
  const auto* start = reinterpret_cast<const unsigned char*>(Text.data());
  xmlCharEncoding guess =
      Text.size() < 4 ? XML_CHAR_ENCODING_NONE : xmlDetectCharEncoding(start, 4);
  return guess == XML_CHAR_ENCODING_NONE || guess == XML_CHAR_ENCODING_UTF8 ? nullptr : "UTF-8";
}

class TLibXmlDom final : public TXmlDom {
 public:
  std::string_view Name() const override { return "libxml2"; }

  std::unique_ptr<TXmlDocument> NewDocument() const override {
    InitLibXml();
    auto document = std::make_unique<TLibXmlDocument>();
    auto arena = std::make_unique<TXmlArena>(false);
    TArenaScope scope(arena.get());
    xmlDocPtr doc = xmlNewDoc(XmlChars("1.0"));
    if (doc == nullptr) throw std::bad_alloc();
    document->Attach(doc, std::move(arena), false, 0);
    return document;
  }

 protected:
  std::unique_ptr<TXmlDocument> Parse(std::string_view Text, std::string_view SourceName,
                                      bool EncodingFromText) const override {
    InitLibXml();
    if (Text.size() > static_cast<size_t>(INT_MAX)) {
      throw EXmlParseError(SourceName, 0, 0, -1, XML_ERR_INTERNAL_ERROR, "Document too large");
    }
    TParseState state;
    state.Watch = TXmlParseWatch::Current();
    state.TextSize = Text.size();
    std::string narrowed;
    std::int64_t skip = 0;
    int width = 1;
    const std::string_view counted =
        EncodingFromText ? CountedFileText(Text, SourceName, narrowed, skip, width) : Text;
    // A caller that walked the text already hands over its count.
    if (std::optional<TXmlAttributeCount> before = TXmlCountedText::Take(counted)) {
      state.Attributes = *before;
    } else if (std::optional<TXmlBoundProblem> problem = state.Attributes.Count(counted)) {
      throw XmlBoundError(SourceName, counted, *problem,
                          skip + width * static_cast<std::int64_t>(problem->Offset));
    }
    narrowed = std::string();
    auto document = std::make_unique<TLibXmlDocument>();
    auto arena = std::make_unique<TXmlArena>(true);
    TFirstError& first = state.First;
    {
      TArenaScope scope(arena.get());
      // The context too: its dictionary holds the names of the document.
      std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                        xmlFreeParserCtxt);
      if (ctxt == nullptr) throw std::bad_alloc();
      ctxt->_private = &state;
      state.Main = ctxt.get();
      ctxt->sax->serror = ErrorSink;
      state.AttributeDecl = ctxt->sax->attributeDecl;
      state.GetEntity = ctxt->sax->getEntity;
      ctxt->sax->attributeDecl = AttributeDeclBounded;
      ctxt->sax->getEntity = GetEntityBounded;
      state.StartElement = ctxt->sax->startElementNs;
      state.EndElement = ctxt->sax->endElementNs;
      ctxt->sax->startElementNs = StartElementWithoutLayout;
      ctxt->sax->endElementNs = EndElementWithoutLayout;
      // Blank texts reach the same handler whatever libxml2 guesses of them.
      state.Characters = ctxt->sax->characters;
      ctxt->sax->characters = CharactersWithoutLayout;
      ctxt->sax->ignorableWhitespace = CharactersWithoutLayout;
      // Without XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR and XML_PARSE_DTDVALID
      // nothing outside the text is read and no entity is expanded; XML_PARSE_HUGE stays off, so
      // libxml2's limits on depth and text size hold.
      // XML_PARSE_BIG_LINES: line numbers above 65535 are kept for error messages of callers.
      // XML_PARSE_COMPACT: short texts and attribute values are stored in their node, saving an
      // allocation each.
      int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                    XML_PARSE_BIG_LINES | XML_PARSE_COMPACT;
      if (!EncodingFromText) options |= XML_PARSE_IGNORE_ENC;
      const char* data = Text.data() != nullptr ? Text.data() : "";
      xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(Text.size()), nullptr,
                                        ForcedEncoding(Text, EncodingFromText), options);
      if (doc != nullptr && ctxt->wellFormed != 0 && ctxt->nsWellFormed != 0) {
        document->Attach(doc, std::move(arena), state.BlankTextBuilt, state.Depth);
        document->TakeEntityReference(std::move(state.Entity));
        return document;
      }
      if (doc != nullptr) xmlFreeDoc(doc);
      if (state.Cancelled)
        throw EXmlParseCancelled(fmt::format("{}: the parse was cancelled", SourceName));
      if (state.Bound) {
        throw EXmlParseError(SourceName, state.Bound->Line, state.Bound->Column, -1,
                             kXmlBoundExceeded, std::move(state.Bound->Reason));
      }
      if (!first.Set) {
        const xmlError* last = xmlCtxtGetLastError(ctxt.get());
        if (last != nullptr && last->code != XML_ERR_OK) {
          RecordError(first, last, -1);
        } else {
          first.Message = "Document is not well-formed";
        }
      }
    }
    throw EXmlParseError(SourceName, first.Line, first.Column, first.Consumed, first.Code,
                         std::move(first.Message));
  }
};

}  // namespace

void RunInLibXmlArena(const std::function<void()>& Work) {
  InitLibXml();
  TXmlArena arena(true);
  TArenaScope scope(&arena);
  Work();
}

const TXmlDom& LibXmlDom() {
  static const TLibXmlDom dom;
  return dom;
}

int ParsedElementDepth(const TXmlDocument& Document) {
  const auto* document = dynamic_cast<const TLibXmlDocument*>(&Document);
  return document != nullptr ? document->ParsedDepth() : -1;
}

TXmlEntityReference ParsedEntityReference(const TXmlDocument& Document) {
  const auto* document = dynamic_cast<const TLibXmlDocument*>(&Document);
  return document != nullptr ? document->EntityReference() : TXmlEntityReference{};
}

// ---------------------------------------------------------------------------------------------
// Views of names and values

namespace {

// An element made without a namespace keeps a prefix in its name, as Name() reads it.
std::string_view TLibXmlDocument::LocalNameOf(const void* Node) const {
  xmlNodePtr node = AsNode(Node);
  if (node->type != XML_ELEMENT_NODE) return {};
  std::string_view name = View(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr) return name;
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view TLibXmlDocument::PrefixOf(const void* Node) const {
  xmlNodePtr node = AsNode(Node);
  if (node->type != XML_ELEMENT_NODE) return {};
  if (node->ns != nullptr && node->ns->prefix != nullptr) return View(node->ns->prefix);
  std::string_view name = View(node->name);
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view TLibXmlDocument::NamespaceViewOf(const void* Node) const {
  xmlNodePtr node = AsNode(Node);
  if (node->type != XML_ELEMENT_NODE || node->ns == nullptr) return {};
  return View(node->ns->href);
}

std::string_view TLibXmlDocument::AttributeViewOf(const void* Node, std::string_view Name,
                                                  std::string& Scratch) const {
  xmlNodePtr node = AsNode(Node);
  if (node->type != XML_ELEMENT_NODE) return {};
  std::string_view prefix;
  if (IsNamespaceDeclaration(Name, prefix)) {
    if (xmlNsPtr ns = FindNamespaceDeclaration(node, prefix)) {
      return ns->href != nullptr ? View(ns->href) : std::string_view("");
    }
  }
  xmlAttrPtr attribute = FindAttribute(node, Name);
  if (attribute == nullptr) return {};
  xmlNodePtr first = attribute->children;
  // Most values are one text node; entity references split a value into pieces.
  if (first == nullptr) return std::string_view("");
  if (first->next == nullptr && first->type == XML_TEXT_NODE && first->content != nullptr) {
    return View(first->content);
  }
  Scratch.clear();
  for (xmlNodePtr child = first; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) Scratch += View(child->content);
  }
  return std::string_view(Scratch.data(), Scratch.size());
}

}  // namespace

}  // namespace qor
