#include "model/iec61850_model.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/fast_string_list.h"
#include "foundation/text_utils.h"

namespace qor {

void T61850Obj::Assign(const T61850Obj& Source) {
  Kind = Source.Kind;
  Desc = Source.Desc;
  Ref = Source.Ref;
  SubTypeUp = Source.SubTypeUp;
  SubTypeDown = Source.SubTypeDown;
}

// ---- TDatasetItem ----

void TDatasetItem::Clear() {
  Objects.Clear();
  ReportControls.clear();
}

void TDatasetItem::Assign(const TDatasetItem& Source) {
  Clear();
  Desc = Source.Desc;
  ReportControls = Source.ReportControls;
  Name = Source.Name;
  Reference = Source.Reference;
  for (const auto& source : Source.Objects) {
    auto copy = std::make_unique<T61850Obj>();
    copy->Assign(*source);
    copy->Dataset = this;
    copy->IED = IED;
    Objects.Add(std::move(copy));
  }
}

std::string TDatasetItem::GetShortName() const {
  size_t slash = Reference.find('/');
  return slash == std::string::npos ? std::string() : Reference.substr(slash + 1);
}

// ---- TIEDItem ----

void TIEDItem::Clear() {
  // The derived list points into the data sets: empty it before they go.
  Objects.Clear();
  DatasetRefs.clear();
  Datasets.Clear();
  OwnObjects.Clear();
  ReportControls.clear();
}

void TIEDItem::Assign(const TIEDItem& Source) {
  Clear();
  Name = Source.Name;
  Desc = Source.Desc;
  IP = Source.IP;
  ReportControls = Source.ReportControls;
  for (const auto& source : Source.Datasets) {
    auto copy = std::make_unique<TDatasetItem>();
    copy->IED = this;
    copy->Assign(*source);
    Datasets.Add(std::move(copy));
  }
  for (const auto& source : Source.OwnObjects) {
    auto copy = std::make_unique<T61850Obj>();
    copy->Assign(*source);
    copy->IED = this;
    OwnObjects.Add(std::move(copy));
  }
}

void TIEDItem::ListSelectedObjects(TFastStringList<T61850Obj*>& List,
                                   const T61850DSObjectSelection* Selection) const {
  if (!Selection) {
    for (T61850Obj* o : Objects) List.AddObject(o->Ref, o);
    return;
  }
  for (const auto& ds : Datasets) {
    if (!Selection->IsSelected(ds->GetShortName())) continue;
    for (const auto& o : ds->Objects) List.AddObject(o->Ref, o.get());
  }
  const bool withDO = Selection->IsDOSelected();
  const bool withAO = Selection->IsAOSelected();
  if (!withDO && !withAO) return;
  for (const auto& o : OwnObjects) {
    if ((o->Kind == k61850KindDO && withDO) || (o->Kind == k61850KindAO && withAO) ||
        o->Kind <= k61850KindCN) {
      List.AddObject(o->Ref, o.get());
    }
  }
}

// ---- T61850Data ----

void T61850Data::Clear() {
  Objects.Clear();
  FIEDIndex.Clear();
  FObjectIndex.Clear();
  IEDs.Clear();
  ReportControls.clear();
  DatasetRefs.clear();
}

void T61850Data::Assign(const T61850Data& Source) {
  if (&Source == this) return;
  Clear();
  FileName = Source.FileName;
  MD5 = Source.MD5;
  Version = Source.Version;
  for (const auto& source : Source.IEDs) {
    IEDs.Add(std::make_unique<TIEDItem>())->Assign(*source);
  }
  BuildIndex();
}

void T61850LoadControl::CheckCancelled() const {
  if (Cancelled()) throw E61850Cancelled("The load was cancelled");
}

void T61850LoadControl::SetProgress(double Share) {
  const int permille = static_cast<int>(std::clamp(Share, 0.0, 1.0) * 1000);
  int known = FPermille.load(std::memory_order_relaxed);
  while (permille > known &&
         !FPermille.compare_exchange_weak(known, permille, std::memory_order_relaxed)) {
  }
}

void T61850Data::BuildIndex() {
  ReportControls.clear();
  DatasetRefs.clear();
  Objects.Clear();
  FIEDIndex.Clear();
  FObjectIndex.Clear();
  // Sorted once, as the object index below: a sorted insert an IED grew with the square of them.
  // Equal names keep their order, so the first IED of a name is the one found.
  FIEDIndex.SetSorted(false);
  for (const auto& ied : IEDs) {
    ied->Owner = this;
    ied->Objects.Clear();
    ied->DatasetRefs.clear();
    ReportControls.insert(ReportControls.end(), ied->ReportControls.begin(),
                          ied->ReportControls.end());
    for (const auto& ds : ied->Datasets) {
      DatasetRefs.push_back(ds->Reference);
      ied->DatasetRefs.push_back(ds->Reference);
      for (const auto& o : ds->Objects) ied->Objects.Add(o.get());
    }
    for (const auto& o : ied->OwnObjects) ied->Objects.Add(o.get());
    for (T61850Obj* o : ied->Objects) Objects.Add(o);
    FIEDIndex.AddObject(ied->Name, ied.get());
  }
  FIEDIndex.SetSorted(true);
  // One sort instead of an insert a reference, which grew with the square of the objects. A
  // sorted list puts a later equal reference before the earlier ones, so the references go in
  // backwards and the stable sort keeps that order among equals.
  FObjectIndex.SetSorted(false);
  for (int i = Objects.Count() - 1; i >= 0; --i) {
    T61850Obj* o = Objects.GetItem(i);
    FObjectIndex.AddObject(o->Ref, o);
  }
  FObjectIndex.SetSorted(true);
}

TIEDItem* T61850Data::FindIED(std::string_view Name) const {
  int index = 0;
  return FIEDIndex.Find(Name, index) ? FIEDIndex.Objects(index) : nullptr;
}

bool T61850Data::FindObject(std::string_view Reference, T61850Obj*& Object) const {
  int index = 0;
  if (!FObjectIndex.Find(Reference, index)) {
    Object = nullptr;
    return false;
  }
  Object = FObjectIndex.Objects(index);
  return true;
}

std::string T61850Data::GetFileName() const {
  return Extract61850FileName(FileName);
}

void T61850Data::ListIEDNames(TFastStringList<TIEDItem*>& Strings) const {
  for (const auto& ied : IEDs) Strings.AddObject(ied->Name, ied.get());
}

// ---- T61850DSObjectSelection ----

void T61850DSObjectSelection::SetSelected(std::string_view Name, bool On) {
  if (On) {
    if (!Name.empty()) FItems.Add(Name);
    return;
  }
  int index = FItems.IndexOf(Name);
  if (index >= 0) FItems.Delete(index);
}

std::string T61850DSObjectSelection::GetText() const {
  std::string text;
  for (int i = 0; i < FItems.Count(); ++i) {
    if (i > 0) text += '+';
    text += FItems.Strings(i);
  }
  return text;
}

void T61850DSObjectSelection::SetText(std::string_view Text) {
  FItems.Clear();
  // In the list's own order, so that each name joins at its end: a long selection takes time in
  // proportion to its names, not to their square.
  std::vector<std::string> names = SplitDelimited(Text, '+');
  std::stable_sort(names.begin(), names.end(), [](const std::string& A, const std::string& B) {
    return CompareOrdinal(A, B) < 0;
  });
  // An empty name would be written as nothing and could not be read back.
  for (const std::string& name : names) {
    if (!name.empty()) FItems.Add(name);
  }
}

std::string Extract61850FileName(std::string_view Path) {
  size_t sep = Path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? Path : Path.substr(sep + 1));
}

}  // namespace qor
