// A cache file may be damaged, hand-edited or come from another installation: any text must be
// read or refused whole, and what is read must write and read back to the same lines, indexed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_utils.h"
#include "fuzz_folder.h"
#include "model/iec61850_cache.h"
#include "model/iec61850_list.h"

namespace {

using qor::T61850CSV;
using qor::T61850Data;

// TempFolder makes the folder at the first call and returns the same one after that, so each input
// overwrites one file in it.
const std::string& Folder() {
  return qor::fuzz::TempFolder("qor61850fuzz");
}

std::vector<std::string> Write(const T61850Data& d) {
  std::vector<std::string> lines;
  T61850CSV().WriteLines(lines, d);
  return lines;
}

// Walks down from the description to its IEDs, datasets and objects, checking that each link back
// up names its real parent. The counts must then add up: an IED with 2 own objects and datasets of
// 3 and 4 must list 9 objects, and the description the sum over its IEDs.
void CheckIndexed(const T61850Data& d) {
  int count = 0;
  for (const auto& ied : d.IEDs) {
    if (ied->Owner != &d) __builtin_trap();
    // Names are compared, not pointers, so a lookup may answer with another IED of the same name.
    if (!d.FindIED(ied->Name) || d.FindIED(ied->Name)->Name != ied->Name) __builtin_trap();
    int own = ied->OwnObjects.Count();
    for (const auto& ds : ied->Datasets) {
      if (ds->IED != ied.get()) __builtin_trap();
      for (const auto& o : ds->Objects) {
        if (o->Dataset != ds.get() || o->IED != ied.get() || o->IOA != 0) __builtin_trap();
      }
      own += ds->Objects.Count();
    }
    if (ied->Objects.Count() != own) __builtin_trap();
    count += own;
  }
  if (d.Objects.Count() != count) __builtin_trap();
  for (qor::T61850Obj* o : d.Objects) {
    qor::T61850Obj* found = nullptr;
    if (!d.FindObject(o->Ref, found) || found->Ref != o->Ref) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = qor::SplitLines(text);

  // Fields written again read back the same.
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = T61850CSV::SplitFields(line);
    const std::string joined = T61850CSV::JoinFields(fields);
    // The reader takes its text already cut into lines, so a break inside a field would split one
    // record in two.
    if (joined.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    if (T61850CSV::SplitFields(joined) != fields) __builtin_trap();
  }

  T61850Data d;
  bool whole = true;
  try {
    T61850CSV().ReadLines(lines, d);
  } catch (const qor::E61850CacheError&) {
    whole = false;
    // A refusal must leave nothing half read behind in the description.
    if (d.IEDs.Count() != 0 || !d.MD5.empty() || d.FromCache != 0) __builtin_trap();
  }
  std::vector<std::string> once;
  if (whole) {
    if (d.FromCache != 1 || !qor::IsValid61850MD5(d.MD5)) __builtin_trap();
    CheckIndexed(d);
    once = Write(d);
    T61850Data again;
    // No try surrounds this read: a refusal of the writer's own lines escapes and ends the run.
    T61850CSV().ReadLines(once, again);
    if (Write(again) != once) __builtin_trap();
    T61850Data header;
    // The header-only reader must agree with the full one on all five fields.
    T61850CSV().ReadHeaderLines(once, header);
    if (header.MD5 != d.MD5 || header.FileName != d.FileName || header.Version != d.Version ||
        header.ParserVersion != d.ParserVersion || header.ParserId != d.ParserId) {
      __builtin_trap();
    }
  }

  // Through a file and the description list: taken whole or not at all.
  const std::string file = Folder() + "input.cache.csv";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // LoadCache opens it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  qor::T61850DataList list;
  list.SetCacheFolder("");
  list.SetXmlBackend(0);
  bool headerWhole = true;
  try {
    T61850Data header;
    T61850CSV().ReadHeaderLines(lines, header);
  } catch (const qor::E61850CacheError&) {
    headerWhole = false;
  }
  // The list must take the file exactly when both readers accept its lines.
  const bool taken = whole && headerWhole;
  T61850Data* loaded = list.LoadCache(file, false);
  if ((loaded != nullptr) != taken || list.Count() != (taken ? 1 : 0)) __builtin_trap();
  // A loaded description implies that the full read succeeded, so d and once are filled here.
  if (loaded && (Write(*loaded) != once || list.FindByMD5(d.MD5) != loaded)) __builtin_trap();
  return 0;
}
