// A device's filter text comes from a configuration file: any text must parse, and the text
// written from it must parse back to the same filter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/iec61850_list.h"

namespace {

// One description held in memory, so that resolving never reads a file.
qor::T61850DataList& List() {
  static qor::T61850DataList* list = [] {
    auto* l = new qor::T61850DataList();
    l->SetCacheFolder("");
    l->SetXmlBackend(0);
    auto d = std::make_unique<qor::T61850Data>();
    d->FileName = "/scl/Station.icd";
    d->MD5 = "0123456789ABCDEF0123456789ABCDEF";
    for (const char* name : {"IED1", "IED2"}) {
      qor::TIEDItem* ied = d->IEDs.Add(std::make_unique<qor::TIEDItem>());
      ied->Name = name;
      auto ds = std::make_unique<qor::TDatasetItem>();
      ds->IED = ied;
      ds->Name = "DS1";
      ds->Reference = std::string(name) + "LD0/LLN0$DS1";
      auto o = std::make_unique<qor::T61850Obj>();
      o->Ref = std::string(name) + "LD0/GGIO1$ST$Ind$stVal";
      o->IED = ied;
      o->Dataset = ds.get();
      ds->Objects.Add(std::move(o));
      ied->Datasets.Add(std::move(ds));
      auto c = std::make_unique<qor::T61850Obj>();
      c->Kind = 100;
      c->Ref = std::string(name) + "LD0/CSWI1$CO$Pos";
      c->IED = ied;
      ied->OwnObjects.Add(std::move(c));
    }
    d->BuildIndex();
    l->Add(std::move(d));
    return l;
  }();
  return *list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::T61850Filter f;
  f.FromText(text);
  const std::string once = f.ToText();
  qor::T61850Filter g;
  g.FromText(once);
  if (g.FileName != f.FileName || g.IEDName != f.IEDName) __builtin_trap();
  // An empty selection is written as nothing, which reads back as the new filter's "<ALL>": the
  // same meaning.
  if (f.Selection->Count() == 0) {
    if (g.Selection->GetText() != "<ALL>") __builtin_trap();
  } else if (g.Selection->GetText() != f.Selection->GetText() || g.ToText() != once) {
    __builtin_trap();
  }
  if (f.GetShortSourceText().size() > f.GetSourceText().size()) __builtin_trap();

  // The selection's text is stable and "<ALL>" or nothing selects everything.
  qor::T61850DSObjectSelection s;
  s.SetText(text);
  const std::string selection = s.GetText();
  qor::T61850DSObjectSelection t;
  t.SetText(selection);
  if (t.GetText() != selection) __builtin_trap();
  if (s.IsAll() && !s.IsSelected("anything")) __builtin_trap();
  bool holdsAll = false;
  for (int i = 0; i < s.Count(); ++i) holdsAll = holdsAll || s.Strings(i) == "<ALL>";
  if (s.IsAll() != (s.Count() == 0 || holdsAll)) __builtin_trap();

  // Resolving only against the description held in memory.
  qor::T61850DataList& list = List();
  if (list.FindByFileName(f.FileName) || list.FindByFullPath(f.FileName)) {
    f.Resolve(list);
    if (!f.Data) __builtin_trap();
    if (f.IsResolved() != (f.Data->FindIED(f.IEDName) != nullptr)) __builtin_trap();
    qor::TFastStringList<qor::T61850Obj*> all, selected;
    f.ListObjects(all, false);
    f.ListObjects(selected, true);
    if (selected.Count() > all.Count()) __builtin_trap();
    for (int i = 0; i < selected.Count(); ++i) {
      if (all.IndexOf(selected.Strings(i)) < 0) __builtin_trap();
    }
  }
  return 0;
}
