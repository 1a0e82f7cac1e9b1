#include "model/iec61850_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/digest.h"
#include "foundation/text_utils.h"
#include "iec61850_test_helpers.h"
#include "model/iec61850_cache.h"
#include "scoped_registration.h"

namespace qor {
namespace {

using test61850::MakeSample;
using test61850::ReadText;
using test61850::Refs;
using test61850::TempFolder;
using Lines = std::vector<std::string>;

// Both readers count into one instance. LoadData calls LoadHeader, so a full read raises both
// counters, while a header read raises just the first.
struct LoaderStats {
  int headers = 0;
  int data = 0;
};

// Stands in for the SCL readers of the import subsystem: the file's first line names its only
// IED; a file holding "bad" is refused as the real readers refuse a broken document.
class TTestSCLLoader : public T61850_Loader {
 public:
  TTestSCLLoader(uint8_t id, LoaderStats* stats) : id_(id), stats_(stats) {}

  void LoadHeader(const std::string& FileName, T61850Data& d) override {
    ++stats_->headers;
    d.FileName = FileName;
    d.MD5 = FileMD5(FileName);
    d.ParserVersion = Current61850ParserVersion;
    d.ParserId = id_;
  }

  void LoadData(const std::string& FileName, T61850Data& d) override {
    LoadHeader(FileName, d);
    // Counted before the content is examined, so a refused file still counts as one read. The test
    // of refused files relies on that to see whether the file was opened a second time.
    ++stats_->data;
    const Lines lines = SplitLines(ReadText(FileName));
    if (lines.empty() || lines[0] == "bad") throw E61850Error("not an SCL document");
    d.Clear();
    TIEDItem* ied = d.IEDs.Add(std::make_unique<TIEDItem>());
    ied->Name = lines[0];
    // With the first line "IED1" the dataset becomes "IED1LD0/LLN0$DS" and its one object
    // "IED1LD0/GGIO1$ST$Ind$stVal", the reference the cache test looks up later.
    TDatasetItem* ds = test61850::AddDataset(ied, "DS", lines[0] + "LD0/LLN0$DS");
    test61850::AddObject(ds->Objects, ied, ds, 0, lines[0] + "LD0/GGIO1$ST$Ind$stVal", 0, 0, "", 9);
    // Has to come last, because the look-ups by IED name and reference are built from the tree as
    // it stands at this call.
    d.BuildIndex();
  }

 private:
  uint8_t id_;
  // Not owned. It points at the fixture's counter, which has to outlive every reader made by the
  // factories.
  LoaderStats* stats_;
};

class IEC61850List : public ::testing::Test {
 protected:
  // The SCL file has to be written before its digest is taken, and the readers registered before a
  // test loads anything. Tests use md5 both as the expected content of cache lines and, in
  // capitals, as the name of the cache file.
  void SetUp() override {
    RegisterTestLoaders();
    // The list writes no cache into a folder that does not exist, so it is made here.
    std::filesystem::create_directories(CacheFolder());
    Configure(list);
    scl = tmp.Write("scl/Station.icd", "IED1\n");
    md5 = FileMD5(scl);
  }
  // Gives TScopedRegistration a function that registers a factory under one parser kind and passes
  // back what Register61850Loader returns. The kind is captured by value because the function is
  // used after this call has returned.
  static auto LoaderSetter(TXMLParserType kind) {
    return [kind](T61850LoaderFactory factory) {
      return Register61850Loader(kind, std::move(factory));
    };
  }
  void RegisterTestLoaders() {
    // The ids 0 and 1 end up in ParserId and show which reader was chosen. The factories capture
    // the fixture, so they must be unregistered before it goes.
    msdomLoader.emplace(LoaderSetter(xml_msdom),
                        [this] { return std::make_unique<TTestSCLLoader>(0, &stats); });
    oxmlLoader.emplace(LoaderSetter(xml_oxml),
                       [this] { return std::make_unique<TTestSCLLoader>(1, &stats); });
  }
  // Ends the registrations in the reverse order of RegisterTestLoaders. Anything that needs a
  // parse, CacheText included, has to be done before this call.
  void RemoveTestLoaders() {
    oxmlLoader.reset();
    msdomLoader.reset();
  }
  // The path of the temporary folder already ends in a separator, so names are appended to it
  // directly.
  std::string CacheFolder() const { return tmp.Path() + "cache"; }
  void Configure(T61850DataList& l) const {
    l.SetCacheFolder(CacheFolder());
    l.SetXmlBackend(0);
  }
  // Gives an empty list with the same settings as the fixture's. The two share the cache folder
  // and the registered readers but no descriptions, so whatever the new list knows came from disk.
  std::unique_ptr<T61850DataList> NewList() const {
    auto l = std::make_unique<T61850DataList>();
    Configure(*l);
    return l;
  }
  // A cache of the SCL file made by a list of its own, then changed line by line.
  std::string CacheText(const std::vector<std::pair<size_t, std::string>>& changes = {}) {
    auto l = NewList();
    // Without a cache folder the text comes from a fresh parse and no per-MD5 file is left behind.
    // The parse raises the data counter by one, so tests that count reads reset the counter after
    // calling this.
    l->SetCacheFolder("");
    Lines lines;
    T61850CSV().WriteLines(lines, *l->LoadFile(scl));
    // Indexes count from 0: 0 is the FNAME line, 1 MD5, 3 PARSER, 4 the IED and 5 its dataset. An
    // index past the end throws instead of silently changing nothing.
    for (const auto& [index, text] : changes) lines.at(index) = text;
    return Join(lines, "\r\n") + "\r\n";
  }

  TempFolder tmp;
  // The readers keep the address of this object, so tests reset it by assigning to it.
  LoaderStats stats;
  T61850DataList list;
  std::string scl;
  std::string md5;
  // Last, so that what the readers use outlives them.
  std::optional<test::TScopedRegistration<T61850LoaderFactory>> msdomLoader;
  std::optional<test::TScopedRegistration<T61850LoaderFactory>> oxmlLoader;
};

TEST_F(IEC61850List, LoadingTheSameFileOrACopyOfItGivesTheHeldDescription) {
  T61850Data* d = list.LoadFile(scl);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(stats.data, 1);
  EXPECT_EQ(d->ParserId, 0);
  EXPECT_EQ(d->FromCache, 0);
  ASSERT_NE(d->FindIED("IED1"), nullptr);
  EXPECT_EQ(list.LoadFile(scl), d);
  // Same content under another path and name gives the same MD5, so the list returns the
  // description it holds. The read count stays at 1 and nothing is added.
  const std::string copy = tmp.Write("other/Renamed.icd", "IED1\n");
  EXPECT_EQ(list.LoadFile(copy), d);
  EXPECT_EQ(list.FindOrLoad(copy, ""), d);
  EXPECT_EQ(stats.data, 1);
  EXPECT_EQ(list.Count(), 1);
  // A missing file gives null, not an exception, unlike a file that the reader refuses.
  EXPECT_EQ(list.LoadFile(tmp.Path() + "scl/Missing.icd"), nullptr);

  // The per-MD5 cache file is written once, under the digest in capitals.
  EXPECT_EQ(tmp.Files("cache"), Lines{UpperCase(md5)});
  const Lines cached = SplitLines(ReadText(list.CacheFileOf(md5)));
  ASSERT_GE(cached.size(), 4u);
  EXPECT_EQ(cached[0], "FNAME;" + scl);
  EXPECT_EQ(cached[1], "MD5;" + md5);
  EXPECT_EQ(cached[3], "PARSER;1;dxml");
}

TEST_F(IEC61850List, LooksUpByPathFileNameAndMD5IgnoringCase) {
  T61850Data* d = list.LoadFile(scl);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(list.FindByFullPath(UpperCase(scl)), d);
  // The whole path counts here: an equal file name in another folder is no match.
  EXPECT_EQ(list.FindByFullPath(tmp.Path() + "elsewhere/Station.icd"), nullptr);
  EXPECT_EQ(list.FindByFileName("station.ICD"), d);
  // The folder part is dropped whether the path uses backslashes or slashes, so a path saved on
  // another system still leads to the held file.
  EXPECT_EQ(list.FindByFileName("C:\\Projects\\STATION.icd"), d);
  EXPECT_EQ(list.FindByFileName("/other/station.icd"), d);
  EXPECT_EQ(list.FindByMD5(LowerCase(md5)), d);
  EXPECT_EQ(list.FindByMD5(UpperCase(md5)), d);
  EXPECT_EQ(list.FindByFileName(""), nullptr);
  EXPECT_EQ(list.FindByFullPath(" "), nullptr);
  EXPECT_EQ(list.FindByMD5(""), nullptr);
  // A blank filter path links to nothing, not to a description without a file.
  auto bare = MakeSample();
  bare->FileName.clear();
  list.Add(std::move(bare));
  EXPECT_EQ(list.FindOrLoad("", ""), nullptr);
}

TEST_F(IEC61850List, AnotherListLoadsTheDescriptionFromItsMD5CacheWithoutParsing) {
  ASSERT_NE(list.LoadFile(scl), nullptr);
  auto other = NewList();
  T61850Data* d = other->LoadFile(scl);
  ASSERT_NE(d, nullptr);
  // Still the one read of the first list. The second computed the digest of the file and found the
  // cache written under it.
  EXPECT_EQ(stats.data, 1);
  EXPECT_EQ(d->FromCache, 1);
  EXPECT_EQ(d->FileName, scl);
  T61850Obj* o = nullptr;
  ASSERT_TRUE(d->FindObject("IED1LD0/GGIO1$ST$Ind$stVal", o));
  EXPECT_EQ(o->IOA, 0u);  // addresses are not cached
}

TEST_F(IEC61850List, AnMD5CacheIsUsedOnlyWhenCurrentWholeAndForThatFile) {
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, std::string>> changes;
    std::string whole;  // replaces the text when set
  };
  // Each case spoils one thing in an otherwise good cache: its parser version, its digest line,
  // the fields of one record, or the whole text. The last one is a single space, because an empty
  // string here means that the text is built from the changes.
  const Case cases[] = {
      {"outdated", {{3, "PARSER;0;dxml"}}, ""},
      {"another file's digest", {{1, "MD5;FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}}, ""},
      {"short record", {{5, "DS;only"}}, ""},
      {"digest that is a path", {{1, "MD5;../../../../tmp/x"}}, ""},
      {"not a cache", {}, "\x01\x02garbage;\"\r\n"},
      {"empty", {}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.whole.empty() ? CacheText(c.changes) : c.whole;
    tmp.Write("cache/" + UpperCase(md5), text);
    // Reset after CacheText, whose own parse would otherwise be counted, making the expected 1 a
    // 2.
    stats = {};
    // A new list for each case, since one that already held the description would return it
    // without looking at the cache.
    auto l = NewList();
    T61850Data* d = l->LoadFile(scl);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(stats.data, 1);  // the SCL file was parsed instead
    EXPECT_EQ(d->FromCache, 0);
    EXPECT_EQ(l->Count(), 1);
    // ... and the cache replaced by a sound one.
    const Lines cached = SplitLines(ReadText(l->CacheFileOf(md5)));
    ASSERT_GE(cached.size(), 4u);
    EXPECT_EQ(cached[1], "MD5;" + md5);
    EXPECT_EQ(cached[3], "PARSER;1;dxml");
    // One file under the right digest means that no temporary file and no second cache stayed in
    // the folder.
    EXPECT_EQ(tmp.Files("cache"), Lines{UpperCase(md5)});
  }
}

TEST_F(IEC61850List, ACacheFoundByNameMustMatchThePresentSCLFile) {
  // Turns the per-MD5 cache off, so that only the cache in the search folder can spare a parse.
  list.SetCacheFolder("");
  list.AddSearchFolder(tmp.Path() + "caches");
  struct Case {
    const char* what;
    std::string md5Line;
    std::string parserLine;
    bool used;
  };
  // The matching case has its digest in small letters and names the other parser, though backend 0
  // is set: neither stops the cache from being used. A wrong digest or an old parser version does.
  const Case cases[] = {
      {"matching", "MD5;" + LowerCase(md5), "PARSER;1;oxml", true},
      {"stale", "MD5;FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "PARSER;1;oxml", false},
      {"outdated", "MD5;" + md5, "PARSER;0;oxml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The description held from the previous case would otherwise be returned before any cache is
    // looked at.
    list.DeleteAll();
    // The cache is named after the SCL file with ".cache.csv" appended. Its IED is renamed to
    // FromCache, a name the SCL file does not contain, so finding it proves where the description
    // came from.
    tmp.Write("caches/Station.icd.cache.csv",
              CacheText({{1, c.md5Line}, {3, c.parserLine}, {4, "IED;FromCache;;"}}));
    stats = {};
    T61850Data* d = list.FindOrLoad(scl, "");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(stats.data, c.used ? 0 : 1);
    EXPECT_EQ(d->FromCache, c.used ? 1 : 0);
    EXPECT_EQ(d->FindIED("FromCache") != nullptr, c.used);
  }
}

TEST_F(IEC61850List, WithoutAReaderSCLFilesAreReportedAndCachesStillLoad) {
  // Taken while the readers are still registered, because CacheText has to parse the SCL file.
  const std::string goodCache = CacheText();
  RemoveTestLoaders();  // the model alone has no reader
  EXPECT_EQ(Create61850Loader(xml_msdom), nullptr);

  // Caught by hand, not with EXPECT_THROW, so that the text of the message can be compared too.
  try {
    list.LoadFile(scl);
    ADD_FAILURE() << "no exception";
  } catch (const ENo61850Reader& e) {
    EXPECT_EQ(std::string(e.what()), "No SCL reader is available to load \"" + scl + "\"");
  }
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(tmp.Files("cache").empty());
  EXPECT_EQ(list.FindOrLoad(tmp.Path() + "nowhere/None.icd", ""), nullptr);  // no file: none

  // The per-MD5 cache of a present file.
  tmp.Write("cache/" + UpperCase(md5), goodCache);
  // The same call threw a moment ago. With a current cache under the file's digest no reader is
  // needed.
  T61850Data* d = list.LoadFile(scl);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->FromCache, 1);

  // The cache of a missing file, found by name in a search folder; outdated is good enough.
  auto gone = MakeSample();
  gone->FileName = "C:\\Station\\Gone.icd";
  gone->ParserVersion = 0;
  std::filesystem::create_directories(tmp.Path() + "caches");
  T61850CSV().SaveToFile(tmp.Path() + "caches/Gone.icd.cache.csv", *gone);
  list.AddSearchFolder(tmp.Path() + "caches");
  // The SCL file does not exist, so there is no digest to compare with and the old parser version
  // is accepted. For a file that is present, the same version 0 leads to a new parse.
  T61850Data* g = list.FindOrLoad("C:\\Station\\Gone.icd", "");
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->FindIED("IED1"), nullptr);
  // The folder and the case of the name differ, yet the description now held is returned.
  EXPECT_EQ(list.FindOrLoad("/other/folder/gone.icd", ""), g);  // by file name now
}

TEST_F(IEC61850List, AReaderErrorPassesToTheCallerAndNothingIsAdded) {
  const std::string bad = tmp.Write("scl/Bad.icd", "bad\n");
  EXPECT_THROW(list.LoadFile(bad), E61850Error);
  EXPECT_EQ(list.Count(), 0);
  // A refused file leaves no cache either, so a later load cannot mistake it for a good one.
  EXPECT_TRUE(tmp.Files("cache").empty());
}

// A file whose read failed or was cancelled is not read again at each look-up (the grids look up
// their devices' files as they paint) until it changes or the list forgets its refusals; the
// reader given reads it, and says when the user cancelled.
TEST_F(IEC61850List, ARefusedFileIsNotReadAgainUntilItChangesOrIsAskedForAnew) {
  const std::string bad = tmp.Write("scl/Bad.icd", "bad\n");
  EXPECT_THROW(list.FindOrLoad(bad, ""), E61850Error);
  EXPECT_EQ(stats.data, 1);
  // The first look-up throws, the repeated one gives null and leaves the read count at 1.
  EXPECT_EQ(list.FindOrLoad(bad, ""), nullptr);
  EXPECT_EQ(stats.data, 1);
  // New content under the same path lifts the refusal, so the next look-up reads the file again.
  tmp.Write("scl/Bad.icd", "IED7\n");
  T61850Data* mended = list.FindOrLoad(bad, "");
  ASSERT_NE(mended, nullptr);
  EXPECT_NE(mended->FindIED("IED7"), nullptr);
  EXPECT_EQ(stats.data, 2);

  int reads = 0;
  bool cancel = true;
  // Plays a user who first cancels and later lets the file load. On cancelling it sets the flag
  // and returns an empty result; otherwise it hands the work to the list's own ReadFile.
  const T61850DataList::TFileReader reader = [&](const T61850DataList& List,
                                                 const std::string& Path, bool& Cancelled) {
    ++reads;
    Cancelled = cancel;
    return cancel ? T61850DataList::TReadResult{} : List.ReadFile(Path, nullptr);
  };
  EXPECT_EQ(list.FindOrLoad(scl, "", reader), nullptr);
  EXPECT_EQ(list.FindOrLoad(scl, "", reader), nullptr);
  // The refusal belongs to the file, not to the reader: the default reader is not tried either,
  // although it could read this file.
  EXPECT_EQ(list.FindOrLoad(scl, ""), nullptr);
  EXPECT_EQ(reads, 1);
  // The one description is the mended Bad.icd; the cancelled file added nothing.
  EXPECT_EQ(list.Count(), 1);
  list.ForgetRefusedFiles();
  cancel = false;
  T61850Data* read = list.FindOrLoad(scl, "", reader);
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read->FindIED("IED1"), nullptr);
  EXPECT_EQ(reads, 2);
}

TEST_F(IEC61850List, TheBackendSettingPicksTheRegisteredReader) {
  struct Case {
    uint8_t backend;
    uint8_t parserId;
  };
  // Backend 7 has no reader of its own and falls back to the one with id 0.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{7, 0}}) {
    auto l = NewList();
    // With a cache folder, the file written in the first round would serve the later ones and hide
    // which reader was picked.
    l->SetCacheFolder("");
    l->SetXmlBackend(c.backend);
    T61850Data* d = l->LoadFile(scl);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ParserId, c.parserId) << int(c.backend);
  }
}

TEST_F(IEC61850List, CacheFilesAreWrittenOnlyIntoAnExistingFolderUnderADigest) {
  auto d = MakeSample();
  const std::string file = CacheFolder() + "/" + d->MD5;

  // An empty folder setting and a missing folder both write nothing, even with the overwrite flag
  // set, and the missing folder is not created.
  list.SetCacheFolder("");
  list.WriteCache(*d, true);
  list.SetCacheFolder(tmp.Path() + "missing");
  list.WriteCache(*d, true);
  list.SetCacheFolder(CacheFolder());
  EXPECT_EQ(tmp.Files(), (Lines{"cache", "scl"}));
  EXPECT_TRUE(tmp.Files("cache").empty());

  // With false a cache is written when there is none and an existing one is left as it is; with
  // true it is replaced. The text "kept" makes the difference visible.
  list.WriteCache(*d, false);
  EXPECT_EQ(tmp.Files("cache"), Lines{d->MD5});
  tmp.Write("cache/" + d->MD5, "kept");
  list.WriteCache(*d, false);
  EXPECT_EQ(ReadText(file), "kept");
  list.WriteCache(*d, true);
  EXPECT_EQ(SplitLines(ReadText(file)).size(), 16u);
  EXPECT_EQ(tmp.Files("cache"), Lines{d->MD5});  // no temporary file left behind

  // The last digest has the right length of 32 characters, but its final one is a slash, so
  // checking the length alone would let it through as a file name.
  for (const char* digest : {"../../escaped", "", "0123456789ABCDEF0123456789ABCDE/"}) {
    d->MD5 = digest;
    list.WriteCache(*d, true);
    EXPECT_EQ(list.CacheFileOf(digest), "");
  }
  EXPECT_EQ(tmp.Files(), (Lines{"cache", "scl"}));
  EXPECT_EQ(tmp.Files("cache").size(), 1u);
}

TEST_F(IEC61850List, ManagesItsDescriptionsAndReportsChanges) {
  list.SetCacheFolder("");
  std::vector<std::pair<std::string, int>> events;
  // Copies the path out of the description, which may be freed before the events are compared at
  // the end.
  list.SetOnChange([&](T61850DataList&, T61850Data* d, int action) {
    events.emplace_back(d->FileName, action);
  });
  auto a = MakeSample();
  a->FileName = "/scl/A.icd";
  auto b = MakeSample();
  b->FileName = "/scl/B.icd";
  // Needs a digest of its own, as the list holds one description for each MD5.
  b->MD5 = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  b->FindIED("IED1")->Name = "IEDB";
  b->BuildIndex();
  T61850Data* pa = list.Add(std::move(a));
  T61850Data* pb = list.Add(std::move(b));
  auto sameMD5 = MakeSample();
  // An equal MD5 gives back the held description; the new one is not added and no event is raised.
  EXPECT_EQ(list.Add(std::move(sameMD5)), pa);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetData(1), pb);
  EXPECT_THROW(list.GetData(2), std::out_of_range);

  T61850Data* found = nullptr;
  T61850Obj* object = nullptr;
  // Both descriptions come from the same sample and contain this reference, so list order decides.
  // The failed search further down also resets the found description to null.
  ASSERT_TRUE(list.FindObjectByReference("IED1LD0/CSWI1$CO$Pos", found, object));
  EXPECT_EQ(found, pa);  // the first in list order
  EXPECT_EQ(object->IED->Owner, pa);
  EXPECT_FALSE(list.FindObjectByReference("none", found, object));
  EXPECT_EQ(found, nullptr);

  TFastStringList<T61850Data*> names(false);
  list.ListFileNames(names);
  EXPECT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Strings(1), "B.icd");
  EXPECT_EQ(names.Objects(1), pb);

  EXPECT_EQ(list.FindOrAddCopy(*pb), pb);
  T61850DataList other;
  other.SetCacheFolder("");
  list.AddSearchFolder("/x/");
  // Folders are compared without regard to case or a closing separator, so this one equals "/x/"
  // and the first spelling stays. The blank one is ignored.
  list.AddSearchFolder("/X");
  list.AddSearchFolder(" ");
  EXPECT_EQ(list.SearchFolders(), Lines{"/x/"});
  other.CopyFrom(list);
  ASSERT_EQ(other.Count(), 2);
  // The copies are new objects, and the owner links inside them lead to the copy, not to the
  // source list.
  EXPECT_NE(other.GetData(0), pa);
  EXPECT_EQ(other.FindByFileName("b.icd")->FindIED("IEDB")->Owner, other.GetData(1));
  EXPECT_EQ(other.SearchFolders(), Lines{"/x/"});

  // Hands ownership back to the caller, so pa stays valid while it is out of the list and can be
  // added again as the same object. RemoveAndFree destroys its description, and pb must not be
  // followed after it.
  std::unique_ptr<T61850Data> removed = list.Remove(pa);
  EXPECT_EQ(removed.get(), pa);
  EXPECT_EQ(list.FindByFileName("A.icd"), nullptr);
  EXPECT_EQ(list.Remove(pa), nullptr);
  EXPECT_EQ(list.Add(std::move(removed)), pa);
  EXPECT_EQ(list.RemoveAndFree(pb), 0);
  EXPECT_EQ(list.FindByMD5("ffffffffffffffffffffffffffffffff"), nullptr);
  list.Add(MakeSample());  // same MD5 as A: not taken
  auto c = MakeSample();
  c->MD5 = "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE";
  c->FileName = "/scl/C.icd";
  list.Add(std::move(c));
  list.DeleteAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FindByFileName("C.icd"), nullptr);
  // Action 0 is an addition, 1 a removal that frees, and 2 a removal that hands the description
  // back. DeleteAll works from the end: the list is A, C by then, and C is reported before A.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, int>>{{"/scl/A.icd", 0},
                                                              {"/scl/B.icd", 0},
                                                              {"/scl/A.icd", 2},
                                                              {"/scl/A.icd", 0},
                                                              {"/scl/B.icd", 1},
                                                              {"/scl/C.icd", 0},
                                                              {"/scl/C.icd", 1},
                                                              {"/scl/A.icd", 1}}));
}

// ---- The device filter ----

struct FilterState {
  std::string path, ied, selection;
};

TEST(IEC61850Filter, FromTextReplacesOnlyThePartsPresent) {
  struct Case {
    const char* text;
    FilterState expected;
  };
  const Case cases[] = {
      {"q", {"q", "I", "X"}},
      {"q->J", {"q", "J", "X"}},
      {"q->J-><ALL>+LLN0$DS1", {"q", "J", "<ALL>+LLN0$DS1"}},
      {"q->J->", {"q", "J", "X"}},
      {"q->->Y", {"q", "", "Y"}},
      {"->->", {"", "", "X"}},
      {"", {"", "I", "X"}},
      {"a\r\nb", {"a", "b", "X"}},
      {"C:\\scl\\A.icd->IED 1->LLN0$DS2+<DO>->extra", {"C:\\scl\\A.icd", "IED 1", "<DO>+LLN0$DS2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    T61850Filter f;
    f.FromText("p->I->X");
    f.MD5 = "kept";
    // These two only supply addresses that are not null. FromText has to drop both links, as they
    // belong to the source named by the former text.
    TIEDItem ied;
    T61850Data data;
    f.Data = &data;
    f.IED = &ied;
    f.FromText(c.text);
    EXPECT_EQ(f.FileName, c.expected.path);
    EXPECT_EQ(f.IEDName, c.expected.ied);
    EXPECT_EQ(f.Selection->GetText(), c.expected.selection);
    EXPECT_EQ(f.MD5, "kept");
    EXPECT_EQ(f.Data, nullptr);
    EXPECT_EQ(f.IED, nullptr);
  }
  T61850Filter fresh;
  fresh.FromText("/a/b.icd");
  EXPECT_EQ(fresh.IEDName, "");
  EXPECT_TRUE(fresh.Selection->IsAll());
  fresh.FromText("q->J-><ALL>+LLN0$DS1");
  EXPECT_TRUE(fresh.Selection->IsAll());
  EXPECT_TRUE(fresh.Selection->IsSelected("LLN0$DS1"));
}

TEST(IEC61850Filter, TextFormsWithPathOrFileName) {
  for (const char* path : {"/scl/Station.icd", "C:\\Projects\\Station.icd"}) {
    SCOPED_TRACE(path);
    T61850Filter f;
    f.FromText(std::string(path) + "->IED1->LLN0$DS1+<DO>");
    // The selection comes back sorted, with "<DO>" before the dataset name whatever the order in
    // the input.
    EXPECT_EQ(f.ToText(), std::string(path) + "->IED1-><DO>+LLN0$DS1");
    EXPECT_EQ(f.ToShortText(), "Station.icd->IED1-><DO>+LLN0$DS1");
    EXPECT_EQ(f.GetSourceText(), std::string(path) + "->IED1");
    EXPECT_EQ(f.GetShortSourceText(), "Station.icd->IED1");
    T61850Filter again;
    again.FromText(f.ToText());
    EXPECT_EQ(again.ToText(), f.ToText());
  }
  EXPECT_EQ(T61850Filter().ToText(), "->-><ALL>");
}

TEST(IEC61850Filter, ResolvesAgainstTheListAndAnswersFromItsIED) {
  T61850DataList list;
  list.SetCacheFolder("");
  list.SetXmlBackend(0);
  T61850Data* d = list.Add(MakeSample());

  T61850Filter f;
  EXPECT_FALSE(f.IsResolved());
  T61850Obj* o = nullptr;
  EXPECT_FALSE(f.FindObject("IED1LD0/CSWI1$CO$Pos", o));
  TFastStringList<T61850Obj*> none;
  // An unresolved filter adds nothing to the lists and does not fail.
  f.ListObjects(none, false);
  f.ListObjectsOfKind(none, 0);
  EXPECT_EQ(none.Count(), 0);

  // The sample's path is /scl/Station.icd, so this one can match by file name alone.
  f.FromText("D:\\old\\Station.icd->IED1->LLN0$DS1");
  f.Resolve(list);
  ASSERT_TRUE(f.IsResolved());
  EXPECT_EQ(f.Data, d);
  EXPECT_EQ(f.IED, d->FindIED("IED1"));
  EXPECT_EQ(f.GetObjectDataset("IED1LD0/XCBR1$ST$Pos$stVal"), "LLN0$DS1");
  // An object outside the datasets gives the same empty answer as an unknown reference.
  EXPECT_EQ(f.GetObjectDataset("IED1LD0/CSWI1$CO$Pos"), "");
  EXPECT_EQ(f.GetObjectDataset("missing"), "");

  TFastStringList<T61850Obj*> selected(false);
  f.ListObjects(selected, true);
  EXPECT_EQ(Refs(selected), (Lines{"IED1LD0/XCBR1$ST$Pos$stVal", "IED1LD0/MMTR1$ST$TotWh$actVal"}));
  TFastStringList<T61850Obj*> all;
  f.ListObjects(all, false);
  EXPECT_EQ(all.Count(), 6);
  TFastStringList<T61850Obj*> di(false);
  // Goes by kind across the whole IED and ignores the selection: the GGIO1 object is in no
  // dataset, let alone in the selected LLN0$DS1.
  f.ListObjectsOfKind(di, 0);
  EXPECT_EQ(Refs(di), (Lines{"IED1LD0/XCBR1$ST$Pos$stVal", "IED1LD0/GGIO1$ST$Ind$stVal"}));

  // Drops the links but keeps the text, so the filter can be resolved again.
  f.Unlink();
  EXPECT_FALSE(f.IsResolved());
  EXPECT_EQ(f.GetSourceText(), "D:\\old\\Station.icd->IED1");

  f.SetSource(d, d->FindIED("IED2"));
  EXPECT_EQ(f.GetSourceText(), "/scl/Station.icd->IED2");
  EXPECT_EQ(f.MD5, d->MD5);
  EXPECT_TRUE(f.IsResolved());
  // Without a description the path, IED name and MD5 become empty, although the IED link itself is
  // taken as given.
  f.SetSource(nullptr, d->FindIED("IED1"));
  EXPECT_EQ(f.GetSourceText(), "->");
  EXPECT_EQ(f.MD5, "");
  EXPECT_EQ(f.IED, d->FindIED("IED1"));

  f.FromText("/scl/Station.icd->NoSuchIED");
  // The file is found but the IED is not. The description stays linked, yet the filter does not
  // count as resolved.
  f.Resolve(list);
  EXPECT_EQ(f.Data, d);
  EXPECT_FALSE(f.IsResolved());
}

}  // namespace
}  // namespace qor
