/*
 * Owns the loaded descriptions and answers look-ups through three lower-cased indexes: path, file
 * name and MD5. Reading and adding are separate steps: ReadFile and ReadWith are const and yield a
 * TReadResult, and AddRead then puts it into the list, so a read can run on a worker thread.
 * ReadWith takes the header first, because its MD5 may lead to a held description or a cache file
 * and spare the parse. Each addition or removal updates the indexes before the change handler
 * runs. T61850Filter keeps texts plus unowned pointers into a description, which Resolve sets
 * again from the texts.
 */
#include "model/iec61850_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "foundation/app_log.h"
#include "foundation/digest.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "model/iec61850_cache.h"

namespace qor {

namespace {

// Slot 1 holds the factory for xml_oxml, slot 0 the one for any other kind. A function-local
// static is built at first use, so a registration made during start-up of another unit finds it
// ready.
std::array<T61850LoaderFactory, 2>& LoaderRegistry() {
  static std::array<T61850LoaderFactory, 2> registry;
  return registry;
}

T61850DataList::TFileReader& OpenReaderRegistry() {
  static T61850DataList::TFileReader reader;
  return reader;
}

bool IsRegularFile(const std::string& Path) {
  struct stat st {};
  return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& Path) {
  struct stat st {};
  return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsBlank(std::string_view Text) {
  return Trim(Text).empty();
}

// Stands in for the SCL reader while none is registered: the identification of a file is enough
// to find its description among the held ones or in the cache folder; parsing it is not possible.
class TNoSCLReader : public T61850_Loader {
 public:
  // Keeps the id of the back end that was asked for, so that LoadHeader can stamp it on the
  // description.
  explicit TNoSCLReader(uint8_t ParserId) : FParserId(ParserId) {}

  // Fills in what ReadWith needs to look for a held description or a cache. If the absolute path
  // cannot be formed, the name is kept as given instead of raising an error.
  void LoadHeader(const std::string& FileName, T61850Data& Description) override {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(FileName, ec);
    Description.FileName = ec ? FileName : full.lexically_normal().string();
    Description.MD5 = FileMD5(FileName);
    Description.ParserVersion = Current61850ParserVersion;
    Description.ParserId = FParserId;
  }

  // Reached when neither a held description nor a cache matched the header. FindOrLoad treats this
  // exception type apart from other read failures.
  void LoadData(const std::string& FileName, T61850Data&) override {
    throw ENo61850Reader(fmt::format("No SCL reader is available to load \"{}\"", FileName));
  }

 private:
  uint8_t FParserId;
};

}  // namespace

T61850LoaderFactory Register61850Loader(TXMLParserType Kind, T61850LoaderFactory Factory) {
  // The old factory goes back to the caller, who can register it again later.
  return std::exchange(LoaderRegistry().at(Kind == xml_oxml ? 1 : 0), std::move(Factory));
}

std::unique_ptr<T61850_Loader> Create61850Loader(TXMLParserType Kind) {
  const T61850LoaderFactory& factory = LoaderRegistry().at(Kind == xml_oxml ? 1 : 0);
  // Calling an empty std::function would throw, so a missing factory becomes a null reader, which
  // ReadFile answers with TNoSCLReader.
  return factory ? factory() : nullptr;
}

// ---- T61850DataList ----

T61850DataList::~T61850DataList() = default;

std::string T61850DataList::GetCacheFolder() const {
  // The optional tells "never set" from "set to empty": an empty folder that was set overrides the
  // settings, and CacheFileOf then gives no file, which turns the cache folder off.
  return FCacheFolder ? *FCacheFolder : AppSettings().CacheFolder;
}

uint8_t T61850DataList::GetXmlBackend() const {
  if (FXmlBackend) return *FXmlBackend;
  const TSettings& settings = AppSettings();
  // CLIparams may be null; the DOM reader is then the default.
  return settings.CLIparams ? settings.CLIparams->xml : xml_msdom;
}

T61850Data* T61850DataList::GetData(int Index) const {
  if (Index < 0 || Index >= Count()) {
    throw std::out_of_range(fmt::format("List index out of bounds ({})", Index));
  }
  return FItems[static_cast<size_t>(Index)].get();
}

int T61850DataList::IndexOf(const T61850Data* Item) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == Item) return static_cast<int>(i);
  }
  return -1;
}

T61850Data* T61850DataList::Add(std::unique_ptr<T61850Data> Description) {
  return AddWithCache(std::move(Description), true);
}

// Takes ownership in every case. When the MD5 is already held, the given description is freed on
// return, so callers must go on with the returned pointer. A blank MD5 matches nothing, so such
// descriptions are not merged.
T61850Data* T61850DataList::AddWithCache(std::unique_ptr<T61850Data> Description,
                                         bool WriteItsCache) {
  if (!Description) return nullptr;
  if (T61850Data* held = FindByMD5(Description->MD5)) return held;
  T61850Data* item = Description.get();
  FItems.push_back(std::move(Description));
  AddToIndexes(item);
  Notify(item, ActionAdded);
  // A freshly parsed description (FromCache 0) overwrites its cache file; one that came from a
  // cache is written only if the folder has no file for it yet.
  if (WriteItsCache) WriteCache(*item, item->FromCache == 0);
  return item;
}

T61850Data* T61850DataList::FindOrAddCopy(const T61850Data& Description) {
  if (T61850Data* held = FindByMD5(Description.MD5)) return held;
  auto copy = std::make_unique<T61850Data>();
  copy->Assign(Description);
  return Add(std::move(copy));
}

T61850DataList::TFileReader Register61850OpenReader(T61850DataList::TFileReader Reader) {
  return std::exchange(OpenReaderRegistry(), std::move(Reader));
}

const T61850DataList::TFileReader& Registered61850OpenReader() {
  return OpenReaderRegistry();
}

// Goes from cheap to costly: held descriptions, a cache file found by name, then the file itself.
// Since FindByFileName also tries the bare name, a request for "/a/st.scd" is met by a held
// "/b/st.scd" before the MD5 is compared.
T61850Data* T61850DataList::FindOrLoad(std::string Path, std::string_view MD5,
                                       const TFileReader& Reader) {
  if (IsBlank(Path)) return nullptr;
  if (T61850Data* d = FindByFileName(Path)) return d;
  if (T61850Data* d = FindByFullPath(Path)) return d;
  if (!MD5.empty()) {
    if (T61850Data* d = FindByMD5(MD5)) return d;
  }
  std::string cacheFile = Extract61850FileName(Path) + ".cache.csv";
  // Replaces Path with the place where the file was found, so the refusal record and the read
  // below use the same resolved path.
  const bool exists = ResolveFile(Path);
  if (ResolveFile(cacheFile)) {
    // A cache found by name stands for the SCL file: when that file is there, the cache must
    // describe its present content.
    const std::string expected = exists ? FileMD5(Path) : std::string();
    // With the SCL file present, an outdated cache is rejected because the file can be parsed
    // again. Without it, expected is empty and even an outdated cache is accepted.
    if (T61850Data* d = LoadCache(cacheFile, exists, expected)) return d;
  }
  // A file that failed would otherwise be read again at every look-up of its devices, which the
  // grids make as they paint.
  if (exists && IsRefused(Path)) return nullptr;
  bool cancelled = false;
  TReadResult read;
  try {
    read = Reader ? Reader(*this, Path, cancelled) : ReadFile(Path, nullptr);
  } catch (const ENo61850Reader&) {
    // Not noted as refused: the file itself did not fail, and registering a reader later must let
    // the next look-up read it. This handler has to stay ahead of the catch-all.
    throw;
  } catch (...) {
    // The first failure reaches the caller; later look-ups of the unchanged file return null at
    // the IsRefused test.
    if (exists) NoteRefused(Path);
    throw;
  }
  if (cancelled) {
    if (exists) NoteRefused(Path);
    return nullptr;
  }
  return AddRead(std::move(read));
}

T61850DataList::TRefusedFile T61850DataList::RefusedFileOf(const std::string& Path) {
  TRefusedFile file{Path};
  struct stat st {};
  // When stat fails, size and time keep their -1 defaults.
  if (stat(Path.c_str(), &st) == 0) {
    file.Size = static_cast<long long>(st.st_size);
    // Seconds and nanoseconds are joined into one number, so 5 s and 7 ns give 5000000007 and two
    // writes within one second can still differ.
    file.ModifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return file;
}

bool T61850DataList::IsRefused(const std::string& Path) const {
  // Compares the file as it is now with its record, so a changed size or modification time lifts
  // the refusal without any call to ForgetRefusedFiles.
  const TRefusedFile now = RefusedFileOf(Path);
  return std::any_of(FRefused.begin(), FRefused.end(), [&](const TRefusedFile& refused) {
    return refused.Path == now.Path && refused.Size == now.Size &&
           refused.ModifiedNs == now.ModifiedNs;
  });
}

void T61850DataList::NoteRefused(const std::string& Path) {
  // Keeps one record per path, so a file that fails again after a change replaces its old state.
  std::erase_if(FRefused, [&](const TRefusedFile& refused) { return refused.Path == Path; });
  FRefused.push_back(RefusedFileOf(Path));
}

T61850Data* T61850DataList::LoadFile(std::string Path) {
  return AddRead(ReadFile(std::move(Path), nullptr));
}

T61850DataList::TReadResult T61850DataList::ReadFile(std::string Path,
                                                     T61850LoadControl* Control) const {
  const TXMLParserType kind = GetXmlBackend() == 1 ? xml_oxml : xml_msdom;
  if (std::unique_ptr<T61850_Loader> reader = Create61850Loader(kind)) {
    reader->SetLoadControl(Control);
    TReadResult result = ReadWith(std::move(Path), *reader, true, false, {});
    // FromCache 0 means the SCL file was parsed. CacheWritten then tells AddRead not to write the
    // same cache file a second time.
    if (result.Read && result.Read->FromCache == 0) {
      WriteCache(*result.Read, true);
      result.CacheWritten = true;
    }
    return result;
  }
  TNoSCLReader none(kind);
  return ReadWith(std::move(Path), none, true, false, {});
}

// A result with neither Held nor Read gives null. The MD5 is looked up again while adding, which
// covers a description that joined the list between the read and this call.
T61850Data* T61850DataList::AddRead(TReadResult Result) {
  if (Result.Held != nullptr) return Result.Held;
  return AddWithCache(std::move(Result.Read), !Result.CacheWritten);
}

std::unique_ptr<T61850Data> T61850DataList::ReadCache(const std::string& FileName,
                                                      bool RejectOutdated,
                                                      std::string_view ExpectedMD5) const {
  T61850CSV reader;
  try {
    // TryMD5Cache is false here because ReadWith itself calls ReadCache for the MD5 cache; with
    // true, reading a cache could lead back into reading a cache.
    return ReadWith(FileName, reader, false, RejectOutdated, ExpectedMD5).Read;
  } catch (const E61850CacheError& e) {
    // A broken cache is only a lost shortcut: the caller falls back to the SCL file.
    AppLogFile().LogError("IEC 61850 cache", fmt::format("{}: {}", FileName, e.what()));
    return nullptr;
  }
}

T61850Data* T61850DataList::LoadCache(const std::string& FileName, bool RejectOutdated,
                                      std::string_view ExpectedMD5) {
  // CacheWritten is false, so a cache found elsewhere by name also gets its copy in the cache
  // folder when none is there.
  return AddRead({nullptr, ReadCache(FileName, RejectOutdated, ExpectedMD5), false});
}

T61850Data* T61850DataList::LoadCacheByMD5(std::string_view MD5) {
  const std::string file = CacheFileOf(MD5);
  if (file.empty() || !IsRegularFile(file)) return nullptr;
  return LoadCache(file, true, MD5);
}

std::string T61850DataList::CacheFileOf(std::string_view MD5) const {
  std::string folder = GetCacheFolder();
  if (folder.empty() || !IsValid61850MD5(MD5)) return {};
  if (folder.back() != '/') folder += '/';
  // The digest in upper case is the whole file name, without extension, so both spellings of a
  // digest lead to one file.
  return folder + UpperCase(MD5);
}

void T61850DataList::WriteCache(const T61850Data& Description, bool Force) const {
  const std::string file = CacheFileOf(Description.MD5);
  if (file.empty() || !IsFolder(GetCacheFolder())) return;
  struct stat st {};
  // lstat does not follow links, so even a dangling link counts as an existing cache file and is
  // left alone unless Force is set.
  if (!Force && lstat(file.c_str(), &st) == 0) return;
  std::vector<std::string> lines;
  T61850CSV().WriteLines(lines, Description);
  // A failed write is logged and not raised: the description stays usable and is merely parsed
  // again next time.
  if (!Write61850CacheLines(file, lines)) {
    AppLogFile().LogError("IEC 61850 cache", fmt::format("Cannot write \"{}\"", file));
  }
}

// The shared path for SCL files and caches. Returning early with an empty result means "not found,
// not the expected content or outdated"; a failed read leaves by exception.
T61850DataList::TReadResult T61850DataList::ReadWith(std::string FileName, T61850_Loader& Reader,
                                                     bool TryMD5Cache, bool RejectOutdated,
                                                     std::string_view ExpectedMD5) const {
  Reader.ClearLastError();
  TReadResult result;
  if (!ResolveFile(FileName)) return result;
  auto d = std::make_unique<T61850Data>();
  try {
    Reader.LoadHeader(FileName, *d);
    // Tested before the held look-up, so a cache that stands for other content cannot yield a
    // description the caller did not ask for.
    if (!ExpectedMD5.empty() && !SameText(d->MD5, ExpectedMD5)) return result;
    if (!d->MD5.empty()) {
      if (T61850Data* held = FindByMD5(d->MD5)) {
        result.Held = held;
        return result;
      }
      if (TryMD5Cache) {
        const std::string file = CacheFileOf(d->MD5);
        if (!file.empty() && IsRegularFile(file)) {
          // A cache that is broken or outdated gives null, and the parse below goes ahead.
          result.Read = ReadCache(file, true, d->MD5);
          if (result.Read) return result;
        }
      }
    }
    if (RejectOutdated && d->IsParserOutdated()) return result;
    Reader.LoadData(FileName, *d);
  } catch (const std::exception& error) {
    // The reader records the error for whoever inspects it afterwards, and the exception still
    // travels on to the caller.
    Reader.FailWith(ReadErrorOf(error, TReadErrorKind::Malformed));
    throw;
  }
  result.Read = std::move(d);
  return result;
}

T61850Data* T61850DataList::FindByFullPath(std::string_view Path) const {
  if (IsBlank(Path)) return nullptr;
  int index = 0;
  if (FPathIndex.Find(LowerCase(Path), index)) return FPathIndex.Objects(index);
  // The second try uses the bare name against stored paths, so it matches a description whose
  // FileName has no folder.
  if (FPathIndex.Find(LowerCase(Extract61850FileName(Path)), index)) {
    return FPathIndex.Objects(index);
  }
  return nullptr;
}

T61850Data* T61850DataList::FindByFileName(std::string_view Name) const {
  if (IsBlank(Name)) return nullptr;
  int index = 0;
  if (FNameIndex.Find(LowerCase(Name), index)) return FNameIndex.Objects(index);
  // Lets a caller pass a full path: "/a/St.scd" is looked up as "st.scd".
  if (FNameIndex.Find(LowerCase(Extract61850FileName(Name)), index)) {
    return FNameIndex.Objects(index);
  }
  return nullptr;
}

T61850Data* T61850DataList::FindByMD5(std::string_view MD5) const {
  // Blank digests must not match each other, or two descriptions without an MD5 would count as the
  // same file.
  if (IsBlank(MD5)) return nullptr;
  int index = 0;
  return FMD5Index.Find(LowerCase(MD5), index) ? FMD5Index.Objects(index) : nullptr;
}

// The first description in list order that knows the reference wins, so MoveToFront can change the
// answer.
bool T61850DataList::FindObjectByReference(std::string_view Reference, T61850Data*& Description,
                                           T61850Obj*& Object) const {
  for (const auto& d : FItems) {
    if (d->FindObject(Reference, Object)) {
      Description = d.get();
      return true;
    }
  }
  Description = nullptr;
  Object = nullptr;
  return false;
}

void T61850DataList::ListFileNames(TFastStringList<T61850Data*>& Strings) const {
  for (const auto& d : FItems) Strings.AddObject(d->GetFileName(), d.get());
}

std::unique_ptr<T61850Data> T61850DataList::Remove(T61850Data* Item) {
  int index = IndexOf(Item);
  if (index < 0) return nullptr;
  std::unique_ptr<T61850Data> taken = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  // Done before the handler runs, so that a look-up made from it no longer finds the item. A full
  // rebuild also brings back a description whose equal name the dupIgnore index had left out.
  RebuildIndexes();
  Notify(taken.get(), ActionExtracted);
  return taken;
}

int T61850DataList::RemoveAndFree(T61850Data* Item) {
  int index = IndexOf(Item);
  if (index < 0) return -1;
  std::unique_ptr<T61850Data> taken = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  RebuildIndexes();
  // The description is still alive during this call and freed on return, so the handler is the
  // last chance to drop pointers to it, such as those in a T61850Filter.
  Notify(taken.get(), ActionDeleted);
  return index;
}

void T61850DataList::DeleteAll() {
  // The indexes hold raw pointers and are emptied before the first description is freed. Search
  // folders and refused files are kept.
  FPathIndex.Clear();
  FNameIndex.Clear();
  FMD5Index.Clear();
  while (!FItems.empty()) {
    std::unique_ptr<T61850Data> taken = std::move(FItems.back());
    FItems.pop_back();
    Notify(taken.get(), ActionDeleted);
  }
}

void T61850DataList::MoveToFront(const std::vector<T61850Data*>& Order) {
  std::vector<std::unique_ptr<T61850Data>> items;
  items.reserve(FItems.size());
  for (T61850Data* wanted : Order) {
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [wanted](const auto& item) { return item.get() == wanted; });
    // Items already moved leave a null slot. A null or repeated entry in Order finds such a slot
    // or nothing and is skipped: with A, B, C held, the order C, C, A gives C, A, B.
    if (found != FItems.end() && *found) items.push_back(std::move(*found));
  }
  for (auto& item : FItems) {
    if (item) items.push_back(std::move(item));
  }
  // The indexes map to the descriptions and not to positions, so they stay valid without a
  // rebuild.
  FItems = std::move(items);
}

void T61850DataList::RebuildIndexes() {
  FPathIndex.Clear();
  FNameIndex.Clear();
  FMD5Index.Clear();
  for (const auto& d : FItems) AddToIndexes(d.get());
}

void T61850DataList::CopyFrom(const T61850DataList& Other) {
  // Without this test, DeleteAll would empty the source as well.
  if (&Other == this) return;
  DeleteAll();
  for (const auto& d : Other.FItems) FindOrAddCopy(*d);
  FSearchFolders = Other.FSearchFolders;
}

void T61850DataList::AddSearchFolder(std::string_view Folder) {
  if (IsBlank(Folder)) return;
  std::string folder(Folder);
  // ResolveFile joins folder and name by plain appending, so the slash must be there. The blank
  // test above makes back() valid.
  if (folder.back() != '/') folder += '/';
  for (const std::string& held : FSearchFolders) {
    if (SameText(held, folder)) return;
  }
  FSearchFolders.push_back(std::move(folder));
}

bool T61850DataList::ResolveFile(std::string& Name) const {
  if (IsBlank(Name)) return false;
  if (IsRegularFile(Name)) return true;
  for (const std::string& folder : FSearchFolders) {
    // The name is appended with any folder it carries: "/scl/" and "sub/a.scd" give
    // "/scl/sub/a.scd". Name changes only on a hit.
    std::string candidate = folder + Name;
    if (IsRegularFile(candidate)) {
      Name = std::move(candidate);
      return true;
    }
  }
  return false;
}

// Keys are lower-cased here and in each look-up, and the two must stay alike. They are copies, so
// a changed FileName or MD5 of a held item needs RebuildIndexes.
void T61850DataList::AddToIndexes(T61850Data* Item) {
  FPathIndex.AddObject(LowerCase(Item->FileName), Item);
  FNameIndex.AddObject(LowerCase(Item->GetFileName()), Item);
  FMD5Index.AddObject(LowerCase(Item->MD5), Item);
}

void T61850DataList::Notify(T61850Data* Item, int Action) {
  if (FOnChange) FOnChange(*this, Item, Action);
}

// ---- T61850Filter ----

void T61850Filter::Resolve(T61850DataList& List) {
  // Dropped first, so a look-up that finds nothing or throws leaves no stale pointers behind.
  Unlink();
  T61850Data* found = List.FindOrLoad(FileName, MD5);
  if (!found) return;
  Data = found;
  // May be null when the description has no IED of that name; Data is then set but IsResolved
  // stays false.
  IED = found->FindIED(IEDName);
}

void T61850Filter::SetSource(T61850Data* Description, TIEDItem* Item) {
  if (Description && Item) {
    FileName = Description->FileName;
    MD5 = Description->MD5;
    IEDName = Item->Name;
  } else {
    FileName.clear();
    MD5.clear();
    IEDName.clear();
  }
  Data = Description;
  IED = Item;
}

bool T61850Filter::FindObject(std::string_view Reference, T61850Obj*& Object) const {
  Object = nullptr;
  // Searches the whole description, not just the linked IED.
  return Data && Data->FindObject(Reference, Object);
}

std::string T61850Filter::GetObjectDataset(std::string_view Reference) const {
  T61850Obj* object = nullptr;
  // An object outside any data set has no Dataset and gives an empty text. For a data set
  // "LD0/LLN0.ds1" the result is "LLN0.ds1".
  if (!FindObject(Reference, object) || !object->Dataset) return {};
  return object->Dataset->GetShortName();
}

void T61850Filter::ListSelectedObjects(TFastStringList<T61850Obj*>& List,
                                       const T61850DSObjectSelection* Selected) const {
  if (IED) IED->ListSelectedObjects(List, Selected);
}

void T61850Filter::ListObjects(TFastStringList<T61850Obj*>& List, bool SelectedOnly) const {
  // A null selection lists every object of the IED. Entries are added to List without clearing it.
  if (IED) IED->ListSelectedObjects(List, SelectedOnly ? Selection.get() : nullptr);
}

void T61850Filter::ListObjectsOfKind(TFastStringList<T61850Obj*>& Strings, uint8_t Kind) const {
  if (!IED) return;
  for (T61850Obj* o : IED->Objects) {
    if (o->Kind == Kind) Strings.AddObject(o->Ref, o);
  }
}

std::string T61850Filter::ToText() const {
  return fmt::format("{}->{}->{}", FileName, IEDName, Selection->GetText());
}

std::string T61850Filter::ToShortText() const {
  return fmt::format("{}->{}->{}", Extract61850FileName(FileName), IEDName, Selection->GetText());
}

std::string T61850Filter::GetSourceText() const {
  return fmt::format("{}->{}", FileName, IEDName);
}

std::string T61850Filter::GetShortSourceText() const {
  return fmt::format("{}->{}", Extract61850FileName(FileName), IEDName);
}

void T61850Filter::FromText(std::string_view Text) {
  // Turning each arrow into a line break makes one split do: "a.scd->IED1->x+y" gives three
  // pieces, and any beyond the third are ignored.
  const std::vector<std::string> lines = SplitLines(ReplaceAll(Text, "->", "\n"));
  FileName = lines.empty() ? std::string() : lines[0];
  // A missing piece leaves the present IED name or selection as it was, while the file name is
  // replaced in every case.
  if (lines.size() > 1) IEDName = lines[1];
  if (lines.size() > 2) Selection->SetText(lines[2]);
  // The pointers still belong to the former texts; Resolve must run before the filter can find
  // objects again.
  Unlink();
}

}  // namespace qor
