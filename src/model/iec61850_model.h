#pragma once

// The in-memory tree of one IEC 61850 description (an SCL file): IEDs, their data sets and the
// data objects of both, with name indexes for fast look-up, and the selection of data sets that
// a device takes from an IED. The tree is filled by a loader: an SCL reader or the cache reader.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/fast_string_list.h"
#include "foundation/read_error.h"

namespace qor {

// Every error of the description model, the cache and the description list.
class E61850Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A load that its control asked to stop.
class E61850Cancelled : public E61850Error {
 public:
  using E61850Error::E61850Error;
};

// The link between a load on a worker thread and the window that waits for it: the load reports
// how far it has come and stops, with E61850Cancelled, once asked to. Safe from both threads.
class T61850LoadControl {
 public:
  void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
  // Raises E61850Cancelled once Cancel was called.
  void CheckCancelled() const;
  // The share done, 0 to 1; a share below the last one reported is ignored.
  void SetProgress(double Share);
  double Progress() const { return FPermille.load(std::memory_order_relaxed) / 1000.0; }

 private:
  std::atomic<bool> FCancelled{false};
  std::atomic<int> FPermille{0};
};

class T61850Data;
class TIEDItem;
class TDatasetItem;
class T61850DSObjectSelection;

// The version of the readers of this program: a description made by an older reader is outdated.
inline constexpr int32_t Current61850ParserVersion = 1;

// Object kinds, shared with the data objects of the configuration.
inline constexpr uint8_t k61850KindDI = 0;
inline constexpr uint8_t k61850KindAI = 1;
inline constexpr uint8_t k61850KindCN = 2;
inline constexpr uint8_t k61850KindDO = 100;
inline constexpr uint8_t k61850KindAO = 101;

class T61850Obj {
 public:
  uint8_t Kind = 0;
  std::string Desc;
  std::string Ref;
  uint16_t SubTypeUp = 0;
  uint16_t SubTypeDown = 0;
  TDatasetItem* Dataset = nullptr;  // none for an IED-level object
  TIEDItem* IED = nullptr;
  uint32_t IOA = 0;  // IEC 60870-5 information object address, 0 when none

  // Kind, description, reference and both sub-types; not the address nor the links.
  void Assign(const T61850Obj& Source);
};

// A list of objects in order. With Owned, the list owns its objects.
template <typename Ptr>
class T61850ObjListOf {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // Raises std::out_of_range outside the list.
  T61850Obj* GetItem(int Index) const;
  T61850Obj* GetLast() const { return FItems.empty() ? nullptr : &*FItems.back(); }
  int CountOfKind(uint8_t Kind) const {
    int n = 0;
    for (const auto& o : FItems) n += o->Kind == Kind ? 1 : 0;
    return n;
  }
  T61850Obj* Add(Ptr Object) {
    FItems.push_back(std::move(Object));
    return &*FItems.back();
  }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<Ptr> FItems;
};

using T61850ObjList = T61850ObjListOf<T61850Obj*>;
using T61850OwnedObjList = T61850ObjListOf<std::unique_ptr<T61850Obj>>;

// An owning list of IEDs or data sets.
template <typename T>
class T61850OwnedList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises std::out_of_range outside the list.
  T* GetItem(int Index) const;
  T* Add(std::unique_ptr<T> Item) {
    FItems.push_back(std::move(Item));
    return FItems.back().get();
  }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

class TDatasetItem {
 public:
  TDatasetItem() = default;
  TDatasetItem(const TDatasetItem&) = delete;
  TDatasetItem& operator=(const TDatasetItem&) = delete;

  std::string Desc;
  std::vector<std::string> ReportControls;  // the report control blocks that send this data set
  std::string Name;
  T61850OwnedObjList Objects;
  std::string Reference;  // logical node reference, "$", data set name
  TIEDItem* IED = nullptr;

  // Frees the objects: the owning IED's index must be rebuilt afterwards.
  void Clear();
  // Texts, report controls and a copy of every object, the copies pointing to this data set and
  // to this data set's IED.
  void Assign(const TDatasetItem& Source);
  // The reference after its first "/", empty when it has none.
  std::string GetShortName() const;
};

using TDatasetList = T61850OwnedList<TDatasetItem>;

class TIEDItem {
 public:
  TIEDItem() = default;
  TIEDItem(const TIEDItem&) = delete;
  TIEDItem& operator=(const TIEDItem&) = delete;

  T61850Data* Owner = nullptr;  // set by T61850Data::BuildIndex
  std::string Name;
  std::string Desc;
  TDatasetList Datasets;
  std::vector<std::string> ReportControls;
  T61850ObjList Objects;          // every object of the data sets, then OwnObjects (BuildIndex)
  T61850OwnedObjList OwnObjects;  // the objects of no data set: commands and set points
  std::string IP = "0.0.0.0";
  std::vector<std::string> DatasetRefs;  // filled by BuildIndex

  void Clear();
  // Name, description, IP address, report controls, copies of the data sets and of the own
  // objects. The index is not built: the description's BuildIndex does that.
  void Assign(const TIEDItem& Source);
  // Reference -> object of every object, or with a selection of the selected data sets' objects
  // and, when "<DO>" or "<AO>" is selected, of the matching own objects.
  void ListSelectedObjects(TFastStringList<T61850Obj*>& List,
                           const T61850DSObjectSelection* Selection) const;
};

using TIEDList = T61850OwnedList<TIEDItem>;

class T61850Data {
 public:
  T61850Data() = default;
  T61850Data(const T61850Data&) = delete;
  T61850Data& operator=(const T61850Data&) = delete;

  std::string Version;  // the SCL header's version attribute
  TIEDList IEDs;
  std::vector<std::string> ReportControls;  // filled by BuildIndex
  T61850ObjList Objects;                    // every object of every IED (BuildIndex)
  std::vector<std::string> DatasetRefs;     // filled by BuildIndex
  std::string FileName;                     // full path of the SCL file
  std::string MD5;                          // MD5 of the SCL file as text
  int32_t ParserVersion = 0;
  uint8_t ParserId = 0;  // 0 "dxml", 1 "oxml"
  uint8_t FromCache = 0;

  // Frees every IED and empties the derived lists and indexes; the file texts, version and
  // parser fields stay.
  void Clear();
  // A copy of the file path, MD5, version and tree, indexed; the parser fields and the
  // from-cache flag are not copied.
  void Assign(const T61850Data& Source);
  // Derives owners, object lists, reference lists and both indexes from the IEDs, data sets and
  // own objects. Running it again gives the same result.
  void BuildIndex();

  TIEDItem* FindIED(std::string_view Name) const;
  bool FindObject(std::string_view Reference, T61850Obj*& Object) const;
  std::string GetFileName() const;
  void ListIEDNames(TFastStringList<TIEDItem*>& Strings) const;
  bool IsParserOutdated() const { return ParserVersion < Current61850ParserVersion; }

 private:
  TFastStringList<TIEDItem*> FIEDIndex{true, TDuplicates::dupIgnore};
  TFastStringList<T61850Obj*> FObjectIndex{true, TDuplicates::dupAccept};
};

// The data sets, commands and set points a device takes from its IED: data-set short names and
// the special names "<ALL>", "<DO>" and "<AO>". Sorted by character codes, duplicates ignored.
class T61850DSObjectSelection {
 public:
  static constexpr std::string_view All = "<ALL>";
  static constexpr std::string_view DO = "<DO>";
  static constexpr std::string_view AO = "<AO>";

  T61850DSObjectSelection() { FItems.Add(All); }

  void Clear() { FItems.Clear(); }
  bool IsAll() const { return FItems.Count() == 0 || FItems.IndexOf(All) >= 0; }
  bool IsSelected(std::string_view Name) const { return IsAll() || FItems.IndexOf(Name) >= 0; }
  bool IsDOSelected() const { return IsSelected(DO); }
  bool IsAOSelected() const { return IsSelected(AO); }
  void SetSelected(std::string_view Name, bool On);
  void SetDOSelected(bool On) { SetSelected(DO, On); }
  void SetAOSelected(bool On) { SetSelected(AO, On); }
  // Adds "<ALL>" when Flag is set; nothing otherwise.
  void SelectAll(bool Flag) {
    if (Flag) FItems.Add(All);
  }

  // The names joined by "+", and the reverse: only "+" separates; empty pieces are dropped.
  std::string GetText() const;
  void SetText(std::string_view Text);
  int Count() const { return FItems.Count(); }
  const std::string& Strings(int Index) const { return FItems.Strings(Index); }

 private:
  TFastStringList<> FItems{true, TDuplicates::dupIgnore};
};

// A reader of one description. LoadHeader fills only the identification (path, MD5, parser
// version and kind); LoadData the whole tree, ending with BuildIndex. The description list keeps
// the error that ended a load in the reader (LastError).
class T61850_Loader : public TReadErrorKeeper {
 public:
  virtual ~T61850_Loader() = default;
  virtual void LoadHeader(const std::string& FileName, T61850Data& Description) = 0;
  virtual void LoadData(const std::string& FileName, T61850Data& Description) = 0;
  // The control the next loads report to and stop by; none by default.
  void SetLoadControl(T61850LoadControl* Control) { FControl = Control; }

 protected:
  T61850LoadControl* LoadControl() const { return FControl; }

 private:
  T61850LoadControl* FControl = nullptr;
};

// The file name of a path; "/" and "\" both separate, so paths from Windows configurations work.
std::string Extract61850FileName(std::string_view Path);

template <typename Ptr>
T61850Obj* T61850ObjListOf<Ptr>::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  }
  return &*FItems[static_cast<size_t>(Index)];
}

template <typename T>
T* T61850OwnedList<T>::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  }
  return FItems[static_cast<size_t>(Index)].get();
}

}  // namespace qor
