#pragma once

// The configuration's list of loaded IEC 61850 descriptions, and a device's link into one of
// them. The list finds a description by file name, path or MD5, loads it from a cache when it
// can and from its SCL file otherwise, and keeps a cache file of every description it holds.
// The SCL readers belong to a higher layer, which registers them at start-up.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/constants.h"
#include "foundation/fast_string_list.h"
#include "model/iec61850_model.h"

namespace qor {

// Raised when an SCL file must be read and no reader is registered for the chosen back end.
class ENo61850Reader : public E61850Error {
 public:
  using E61850Error::E61850Error;
};

using T61850LoaderFactory = std::function<std::unique_ptr<T61850_Loader>()>;

// Registers the SCL reader of one XML back end; an empty factory removes it. Returns the factory
// it replaces.
T61850LoaderFactory Register61850Loader(TXMLParserType Kind, T61850LoaderFactory Factory);
// A new reader of that back end, or none when none is registered.
std::unique_ptr<T61850_Loader> Create61850Loader(TXMLParserType Kind);

class T61850DataList {
 public:
  // Change actions reported to the handler.
  static constexpr int ActionAdded = 0;
  static constexpr int ActionDeleted = 1;
  static constexpr int ActionExtracted = 2;
  using TChangeHandler = std::function<void(T61850DataList&, T61850Data*, int Action)>;

  T61850DataList() = default;
  T61850DataList(const T61850DataList&) = delete;
  T61850DataList& operator=(const T61850DataList&) = delete;
  ~T61850DataList();

  // The per-MD5 cache folder and the XML back end (1 the OXml reader, else the DOM reader).
  // Until set, they are the program's settings.
  void SetCacheFolder(std::string Folder) { FCacheFolder = std::move(Folder); }
  std::string GetCacheFolder() const;
  void SetXmlBackend(uint8_t Backend) { FXmlBackend = Backend; }
  uint8_t GetXmlBackend() const;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises std::out_of_range outside the list.
  T61850Data* GetData(int Index) const;
  int IndexOf(const T61850Data* Item) const;

  // Takes the description unless one with the same MD5 is held (the given one is then freed);
  // returns the held one. Writes its cache file, forced unless it was read from a cache.
  T61850Data* Add(std::unique_ptr<T61850Data> Description);
  T61850Data* FindOrAddCopy(const T61850Data& Description);
  // By file name, path or MD5 among the held ones, else from a cache, else from the SCL file,
  // which Reader reads when given (else this thread). None when nothing is found, and for a file
  // whose read failed or was cancelled here while it is unchanged: it is not read again for
  // every look-up. Errors of the SCL readers pass to the caller.
  struct TReadResult;
  using TFileReader = std::function<TReadResult(const T61850DataList& List, const std::string& Path,
                                                bool& Cancelled)>;
  T61850Data* FindOrLoad(std::string Path, std::string_view MD5, const TFileReader& Reader = {});
  // The files refused so far are read again when asked for (a configuration opened anew).
  void ForgetRefusedFiles() { FRefused.clear(); }
  // Raises ENo61850Reader when the file must be parsed and no SCL reader is registered.
  T61850Data* LoadFile(std::string Path);

  // What LoadFile reads, without changing the list, so that a worker thread may read while the
  // list stays as it is: a description held already (Held), one read from a cache or the SCL
  // file (Read), or neither when the file is not found.
  struct TReadResult {
    T61850Data* Held = nullptr;
    std::unique_ptr<T61850Data> Read;
    bool CacheWritten = false;  // the cache file of what the SCL file gave
  };
  // Reports to and stops by Control (when given) while the SCL file is parsed. The list must not
  // change until it returns. The cache file of a description parsed is written here, so that a
  // worker thread spares the list's thread that too.
  TReadResult ReadFile(std::string Path, T61850LoadControl* Control) const;
  // On the list's thread: what ReadFile found, added as LoadFile adds it.
  T61850Data* AddRead(TReadResult Result);
  // A cache that cannot be read or is malformed gives none. With ExpectedMD5, a cache standing
  // for another file gives none.
  T61850Data* LoadCache(const std::string& FileName, bool RejectOutdated,
                        std::string_view ExpectedMD5 = {});
  T61850Data* LoadCacheByMD5(std::string_view MD5);
  // Skipped silently when the folder is not set or missing, or the MD5 is no digest.
  void WriteCache(const T61850Data& Description, bool Force) const;
  // The cache file of an MD5 in the cache folder; empty without a folder or for a non-digest.
  std::string CacheFileOf(std::string_view MD5) const;

  T61850Data* FindByFullPath(std::string_view Path) const;
  T61850Data* FindByFileName(std::string_view Name) const;
  T61850Data* FindByMD5(std::string_view MD5) const;
  bool FindObjectByReference(std::string_view Reference, T61850Data*& Description,
                             T61850Obj*& Object) const;
  void ListFileNames(TFastStringList<T61850Data*>& Strings) const;

  // Hands the description over without freeing it; none when it is not held.
  std::unique_ptr<T61850Data> Remove(T61850Data* Item);
  // The former index, -1 when it was not held.
  int RemoveAndFree(T61850Data* Item);
  void DeleteAll();
  // The given held descriptions first, in the given order; the others after them, in theirs.
  void MoveToFront(const std::vector<T61850Data*>& Order);
  void RebuildIndexes();
  void CopyFrom(const T61850DataList& Other);

  // Folders tried, in order, when a file is not found under its own name.
  void AddSearchFolder(std::string_view Folder);
  void ClearSearchFolders() { FSearchFolders.clear(); }
  const std::vector<std::string>& SearchFolders() const { return FSearchFolders; }
  void SetOnChange(TChangeHandler Handler) { FOnChange = std::move(Handler); }

  // A blank name is not found; else the name itself, then each search folder with the name
  // appended: the first regular file is the answer (Name is replaced by it).
  bool ResolveFile(std::string& Name) const;

 private:
  TReadResult ReadWith(std::string FileName, T61850_Loader& Reader, bool TryMD5Cache,
                       bool RejectOutdated, std::string_view ExpectedMD5) const;
  // The cache file read, or none when it cannot be read or stands for another file.
  std::unique_ptr<T61850Data> ReadCache(const std::string& FileName, bool RejectOutdated,
                                        std::string_view ExpectedMD5) const;
  // Add, writing the cache file only when asked to.
  T61850Data* AddWithCache(std::unique_ptr<T61850Data> Description, bool WriteItsCache);
  void AddToIndexes(T61850Data* Item);
  void Notify(T61850Data* Item, int Action);
  // A file whose read failed or was cancelled, as it was then.
  struct TRefusedFile {
    std::string Path;
    long long Size = -1;
    long long ModifiedNs = -1;
  };
  static TRefusedFile RefusedFileOf(const std::string& Path);
  bool IsRefused(const std::string& Path) const;
  void NoteRefused(const std::string& Path);

  std::vector<std::unique_ptr<T61850Data>> FItems;
  TFastStringList<T61850Data*> FPathIndex{true, TDuplicates::dupIgnore};
  TFastStringList<T61850Data*> FNameIndex{true, TDuplicates::dupIgnore};
  TFastStringList<T61850Data*> FMD5Index{true, TDuplicates::dupIgnore};
  std::vector<std::string> FSearchFolders;
  TChangeHandler FOnChange;
  std::optional<std::string> FCacheFolder;
  std::optional<uint8_t> FXmlBackend;
  std::vector<TRefusedFile> FRefused;
};

// How the SCL files a configuration names are read when it is opened: the user interface reads
// them away from its window's thread behind a progress dialog with Cancel, setting Cancelled when
// the user stopped; without one registered they are read on the calling thread. Returns the
// reader it replaces; an empty one removes it.
T61850DataList::TFileReader Register61850OpenReader(T61850DataList::TFileReader Reader);
const T61850DataList::TFileReader& Registered61850OpenReader();

// A device's link to a description: the SCL file, the IED and the selection it is built from.
class T61850Filter {
 public:
  T61850Filter() : Selection(std::make_unique<T61850DSObjectSelection>()) {}
  T61850Filter(const T61850Filter&) = delete;
  T61850Filter& operator=(const T61850Filter&) = delete;

  std::string FileName;  // the SCL file's path
  std::string MD5;
  std::string IEDName;
  T61850Data* Data = nullptr;  // not owned; none until resolved
  TIEDItem* IED = nullptr;     // not owned; none until resolved
  std::unique_ptr<T61850DSObjectSelection> Selection;

  // Links the description of the file (found or loaded through the list) and its IED.
  void Resolve(T61850DataList& List);
  bool IsResolved() const { return Data && IED; }
  void Unlink() {
    Data = nullptr;
    IED = nullptr;
  }
  // With both given, the texts are taken from them; otherwise the texts are cleared.
  void SetSource(T61850Data* Description, TIEDItem* Item);

  bool FindObject(std::string_view Reference, T61850Obj*& Object) const;
  // The short name of the data set holding the object, empty when none.
  std::string GetObjectDataset(std::string_view Reference) const;
  void ListSelectedObjects(TFastStringList<T61850Obj*>& List,
                           const T61850DSObjectSelection* Selected) const;
  void ListObjects(TFastStringList<T61850Obj*>& List, bool SelectedOnly) const;
  void ListObjectsOfKind(TFastStringList<T61850Obj*>& Strings, uint8_t Kind) const;

  // "path->IED->selection"; the short forms use the file name without its folder.
  std::string ToText() const;
  std::string ToShortText() const;
  std::string GetSourceText() const;
  std::string GetShortSourceText() const;
  // Pieces between "->" (and line breaks): the path, then when present the IED name, then when
  // present the selection. The MD5 stays; the links are dropped.
  void FromText(std::string_view Text);
};

}  // namespace qor
