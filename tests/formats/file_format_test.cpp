/*
 * Drives the base file format by calling its Do... steps directly, without reading or writing a
 * real file, and checks what each step does to the bound configuration, the event sets and the
 * process-wide work folder. The format tests follow one path: bind a configuration, run the
 * "before" step, imitate a read or a save, run the "after" step, then compare port and device
 * counts. The work folder tests use temporary roots that delete themselves. The folder that
 * formats share is a singleton, so the test that moves its root also has to move it away again.
 */
#include "formats/file_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "foundation/progress.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

#include "../model/document_fixtures.h"

namespace qor {
namespace {

using test::AddDevice;
using test::AddPort;
using test::MakeDoc;

namespace fs = std::filesystem;

// Exposes the protected parts and records the order of hooks and events.
class TProbeFormat : public TFileFormat {
 public:
  using TFileFormat::DoMessage;
  using TFileFormat::SetFormatName;
  // Not owned. While it is null the hooks write nothing, which lets a test tell a format's hook
  // lines from its event lines.
  std::vector<std::string>* Log = nullptr;

 protected:
  // Writes its line before handing on to the base, so the log shows whether the hook runs ahead of
  // the event handler.
  void BeforeLoad() override {
    if (Log != nullptr) Log->push_back("hook BeforeLoad");
    TFileFormat::BeforeLoad();
  }
  void AfterSave() override {
    if (Log != nullptr) Log->push_back("hook AfterSave");
    TFileFormat::AfterSave();
  }
};

// A uniquely named folder that lives as long as the object. Path ends with a slash, so tests
// append names to it directly.
class TempRoot {
 public:
  TempRoot() {
    std::string pattern = GetTempDir() + "qor-ffb-XXXXXX";
    // mkdtemp replaces the X characters inside the string itself, so pattern holds the real folder
    // name afterwards. EXPECT is used because the fatal ASSERT macros cannot be used in a
    // constructor.
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    Path = pattern + "/";
  }
  ~TempRoot() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor. A
    // folder that is already gone is no error.
    fs::remove_all(Path, ec);
  }
  std::string Path;
};

// Takes the expected value from the setter and getter, so the tests compare with whatever the
// settings class reports after an empty code is set.
std::string EmptyProductCode() {
  TProductConfSettings empty;
  empty.SetProductCode("");
  return empty.GetProductCode();
}

// Points the GPS choice of the product at port 0.
bool EnableGPSOnFirstPort(TKXSetupData& doc) {
  // Takes the first of the codes 0 to 3 that maps to port index 0. If none does, the configuration
  // stays unchanged and the caller must check the false result.
  for (int code = 0; code < 4; ++code) {
    if (doc.GetProductSettings().GetGPSPortIndex(code) == 0) {
      doc.SetGPS(true, static_cast<uint8_t>(code));
      return true;
    }
  }
  return false;
}

TEST(FileFormatEvents, SharedSetFiresForEveryFormatAndNullRestoresTheOwnSet) {
  std::vector<std::string> log;
  TFileFormatEvents shared;
  shared.SetOnBeforeLoad([&](TFileFormatEventsI* s) {
    // The downcast holds because the senders in this test are all formats.
    log.push_back("BeforeLoad " + static_cast<TFileFormat*>(s)->GetFormatName());
  });
  shared.SetOnAfterSave([&](TFileFormatEventsI* s) {
    log.push_back("AfterSave " + static_cast<TFileFormat*>(s)->GetFormatName());
  });
  TProbeFormat a;
  TProbeFormat b;
  a.SetFormatName("a");
  b.SetFormatName("b");
  // b gets no log, so its hook stays silent and "BeforeLoad b" appears below without a hook line
  // before it.
  a.Log = &log;
  a.SetEvents(&shared);
  b.SetEvents(&shared);
  EXPECT_EQ(a.GetFileEvents(), &shared);

  a.DoBeforeLoad();
  b.DoBeforeLoad();
  a.DoAfterSave();
  a.DoBeforeSave();  // no handler assigned for these two: nothing fires
  a.DoAfterLoad();
  EXPECT_EQ(log, (std::vector<std::string>{"hook BeforeLoad", "BeforeLoad a", "BeforeLoad b",
                                           "hook AfterSave", "AfterSave a"}));

  log.clear();
  // SetEvents takes either kind of event set, so a bare nullptr would be ambiguous. The cast picks
  // the file-event overload.
  a.SetEvents(static_cast<TFileFormatEvents*>(nullptr));
  EXPECT_EQ(a.GetFileEvents(), &a.OwnFileEvents());
  a.DoBeforeLoad();
  b.DoBeforeLoad();
  // a still runs its hook, but its own set has no handler yet. b stays bound to the shared set and
  // fires as before.
  EXPECT_EQ(log, (std::vector<std::string>{"hook BeforeLoad", "BeforeLoad b"}));
  EXPECT_TRUE(shared.OnBeforeLoad);  // the shared set is left alone

  // The own set fires too, and the task-event set is a separate choice.
  int own = 0;
  // The sum checks count and sender together: one call from a gives 1, a second call would give 2,
  // and a wrong sender would add 100.
  a.OwnFileEvents().SetOnAfterLoad([&](TFileFormatEventsI* s) { own += s == &a ? 1 : 100; });
  a.DoAfterLoad();
  EXPECT_EQ(own, 1);
  TTaskEvents task;
  a.SetEvents(&task);
  EXPECT_EQ(a.GetEvents(), &task);
  EXPECT_EQ(a.GetFileEvents(), &a.OwnFileEvents());
}

TEST(FileFormat, BaseFormatAnswersFalseAndLeavesTheConfigurationAlone) {
  TProbeFormat format;
  EXPECT_EQ(format.GetKind(), cFileKindNone);
  EXPECT_EQ(format.GetFormatName(), "TFileFormat");
  EXPECT_EQ(format.GetSetupData(), nullptr);
  EXPECT_EQ(format.GetWorkFolderName(), "g" + std::to_string(getpid()));
  EXPECT_TRUE(format.GetProgress().IsUnfinished());

  // Unbound: no operation needs a configuration.
  format.GetFileProductSettings().SetProductCode("KXF");
  EXPECT_FALSE(format.ReadFileInfo("x.csv"));
  EXPECT_FALSE(format.SaveToFile("x.csv"));
  EXPECT_FALSE(format.LoadFromFile("x.csv"));
  EXPECT_EQ(format.GetFileProductSettings().GetProductCode(), EmptyProductCode());
  format.DoBeforeLoad();
  format.DoAfterLoad();
  format.DoBeforeSave();
  format.DoAfterSave();
  EXPECT_FALSE(format.IsGprsPortAdded());

  auto doc = MakeDoc("KXP-C1-E");
  AddPort(*doc, 17, "Modem");
  format.SetSetupData(doc.get());
  // Set again so that LoadFromFile alone must clear it. The refused load resets the file's
  // settings, while the bound configuration keeps its one port and its new state.
  format.GetFileProductSettings().SetProductCode("KXF");
  EXPECT_FALSE(format.LoadFromFile("x.csv"));
  EXPECT_EQ(format.GetFileProductSettings().GetProductCode(), EmptyProductCode());
  EXPECT_EQ(doc->GetPrtCount(), 1);
  EXPECT_TRUE(doc->IsNew());
  EXPECT_EQ(format.GetSetupData(), doc.get());
}

TEST(FileFormat, MessagesReachTheHandlerAndUnansweredQuestionsContinue) {
  TProbeFormat format;
  EXPECT_EQ(format.DoMessage(cFormatMsgQuestion, "Go on?", "Question"), 0);

  struct Seen {
    TFileFormat* sender;
    int code;
    std::string text, caption;
    // The answer as the handler receives it, before it writes its own. It must start at 0, the
    // value DoMessage returns when nobody answers.
    int answerIn;
  };
  std::vector<Seen> seen;
  format.SetOnMessage([&](TFileFormat* s, int code, const std::string& text,
                          const std::string& caption, int& answer) {
    seen.push_back({s, code, text, caption, answer});
    // Errors are left unanswered, so the second DoMessage must return 0 and not the cancel answer
    // of the question before it.
    if (code == cFormatMsgQuestion) answer = cFormatAnswerCancel;
  });
  EXPECT_EQ(format.DoMessage(cFormatMsgQuestion, "Go on?", "Question"), cFormatAnswerCancel);
  EXPECT_EQ(format.DoMessage(cFormatMsgError, "Bad line"), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].sender, &format);
  EXPECT_EQ(seen[0].caption, "Question");
  EXPECT_EQ(seen[0].answerIn, 0);
  EXPECT_EQ(seen[1].code, 101);
  EXPECT_EQ(seen[1].text, "Bad line");
  EXPECT_EQ(seen[1].caption, "");
}

TEST(FileFormat, SpecialPortsAreListedOnlyWhileTypes5And6AreWritten) {
  struct Case {
    const char* code;
    bool special;
  };
  for (const Case& c : {Case{"KXP-C1-E", true}, Case{"KXQ", true}, Case{"KXF", false}}) {
    SCOPED_TRACE(c.code);
    auto doc = MakeDoc(c.code);
    uint8_t type = doc->GetProductType();
    // Checks the table's flag against the product type, so a changed type mapping fails here and
    // not in the port counts below.
    EXPECT_EQ(type == 5 || type == 6, c.special);
    bool io = doc->GetProductSettings().HasKXP2IO();
    doc->GetGeneralConf().GPRSInUse = 1;
    AddPort(*doc, 0, "Uplink");
    AddDevice(*doc, 0, "Station");
    TFileFormat format;
    format.SetSetupData(doc.get());

    format.DoBeforeSave();
    EXPECT_EQ(format.IsGprsPortAdded(), c.special);
    EXPECT_EQ(format.IsIoModulePortAdded(), c.special && io);
    // Expected extra entries: a special product with the IO module gives 1 + 1 = 2, so 3 ports and
    // 3 devices in all. One without it gives 1, and KXF gives 0.
    int added = (c.special ? 1 : 0) + (c.special && io ? 1 : 0);
    EXPECT_EQ(doc->GetPrtCount(), 1 + added);
    EXPECT_EQ(doc->GetDevCount(), 1 + added);
    if (c.special) {
      // Compares pointers: the list holds the configuration's own GPRS port object, placed after
      // the existing "Uplink".
      EXPECT_EQ(doc->Ports().GetItem(1), doc->GetGprsPort().GetOwnPort());
    }

    format.DoAfterSave();
    EXPECT_EQ(doc->GetPrtCount(), 1);
    EXPECT_EQ(doc->GetDevCount(), 1);
    EXPECT_EQ(doc->GetDev(0)->GetPort()->GetComment(), "Uplink");
  }
}

TEST(FileFormat, SaveRemovesOnlyTheSpecialPortsItAdded) {
  auto doc = MakeDoc("KXP-C1-E");
  doc->GetGeneralConf().GPRSInUse = 1;
  ASSERT_TRUE(doc->AddGprsSpecialPort());  // already listed by someone else
  TFileFormat format;
  format.SetSetupData(doc.get());
  format.DoBeforeSave();
  EXPECT_FALSE(format.IsGprsPortAdded());
  EXPECT_TRUE(format.IsIoModulePortAdded());
  // The GPRS port listed beforehand plus the IO module port that the format added. The save step
  // takes back the second and leaves the first.
  ASSERT_EQ(doc->GetPrtCount(), 2);
  format.DoAfterSave();
  ASSERT_EQ(doc->GetPrtCount(), 1);
  EXPECT_EQ(doc->Ports().GetItem(0), doc->GetGprsPort().GetOwnPort());
}

TEST(FileFormat, AfterLoadAdoptsSpecialDevicesMarksGPSAndEndsTheNewState) {
  struct Case {
    const char* code;
    bool special;
  };
  for (const Case& c : {Case{"KXP-C1-E", true}, Case{"KXH", false}}) {
    SCOPED_TRACE(c.code);
    auto doc = MakeDoc(c.code);
    TFileFormat format;
    format.SetSetupData(doc.get());
    format.DoBeforeLoad();
    EXPECT_EQ(format.IsGprsPortAdded(), c.special);
    EXPECT_EQ(format.IsIoModulePortAdded(), c.special);

    // What a read (complete or broken off) left behind.
    AddPort(*doc, 0, "Uplink");
    AddPort(*doc, 17, "Modem");
    AddPort(*doc, 1, "Field");
    AddPort(*doc, 0, "Second uplink");
    AddPort(*doc, 1, "KXPIO");
    // The address is a marker: for the special product it must turn up as GPRSStatusAddress after
    // the device itself has left the list.
    AddDevice(*doc, 1, "Modem device")->GetObject(0)->SetAddressUp(4711);
    AddDevice(*doc, 4, "KXPIO");
    ASSERT_TRUE(EnableGPSOnFirstPort(*doc));
    ASSERT_TRUE(doc->IsNew());

    format.DoAfterLoad();
    // For the special product three of the five ports added above remain. "Second uplink" moves
    // from fourth place to index 2, because one port before it and the one after it are gone. KXH
    // keeps all five ports and both devices.
    EXPECT_EQ(doc->GetPrtCount(), c.special ? 3 : 5);
    EXPECT_EQ(doc->GetDevCount(), c.special ? 0 : 2);
    EXPECT_EQ(doc->GetPrt(0)->GetProtocol(), prGps);
    EXPECT_FALSE(doc->IsNew());
    if (c.special) {
      EXPECT_EQ(doc->GetPrt(2)->GetComment(), "Second uplink");
      EXPECT_EQ(doc->GetGeneralConf().GPRSInUse, 1);
      EXPECT_EQ(doc->GetGeneralConf().GPRSStatusAddress, 4711);
    }
  }
}

bool IsPrivateFolder(const std::string& Path) {
  // lstat looks at the entry itself, so a link to a private folder does not pass. The mode must be
  // exactly 0700.
  struct stat st {};
  return lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700;
}

TEST(ProcessWorkFolder, MadePrivateOnRequestAndRemovedWithItsContents) {
  TempRoot root;
  std::string path;
  {
    TProcessWorkFolder owner(root.Path);
    // Current reports the folder without making one, whereas Path creates it on demand.
    EXPECT_EQ(owner.Current(), "");
    EXPECT_FALSE(fs::exists(root.Path + "RW"));  // nothing before the first request
    path = owner.Path();
    ASSERT_FALSE(path.empty());
    std::string prefix = root.Path + "RW/g" + std::to_string(getpid()) + "-";
    EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    EXPECT_EQ(path.back(), '/');
    EXPECT_TRUE(IsPrivateFolder(path));
    EXPECT_TRUE(IsPrivateFolder(root.Path + "RW"));
    EXPECT_EQ(owner.Path(), path);
    fs::create_directories(path + "sub");
    // A file in a subfolder makes sure that removal is recursive.
    std::ofstream(path + "sub/kxSetup.bin") << "x";

    // A vanished folder is made again, under a new name.
    owner.Remove();
    EXPECT_FALSE(fs::exists(path));
    path = owner.Path();
    ASSERT_FALSE(path.empty());
    // Deleted behind the owner's back, so the next Path call has to notice that its remembered
    // folder is missing.
    fs::remove(path);
    std::string again = owner.Path();
    EXPECT_NE(again, path);
    EXPECT_TRUE(IsPrivateFolder(again));
    path = again;

    TempRoot other;
    owner.SetRoot(other.Path);
    // Changing the root removes the current folder at once. The next Path call makes one under the
    // new root.
    EXPECT_FALSE(fs::exists(path));
    path = owner.Path();
    EXPECT_EQ(path.compare(0, other.Path.size(), other.Path), 0);
    // Leaves scope before the owner: the owner finds nothing left to remove.
  }
  {
    TProcessWorkFolder owner(root.Path);
    path = owner.Path();
    std::ofstream(path + "setup.tar.xz") << "x";
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(root.Path + "RW"));
}

TEST(ProcessWorkFolder, ALinkPutInPlaceOfTheFolderIsNotFollowed) {
  TempRoot root;
  TempRoot victim;
  std::ofstream(victim.Path + "keep.txt") << "x";
  TProcessWorkFolder owner(root.Path);
  std::string path = owner.Path();
  ASSERT_FALSE(path.empty());
  // Without the trailing slash the name means the entry itself. With it, the path would resolve
  // through the link to the victim folder.
  std::string bare = path.substr(0, path.size() - 1);
  fs::remove(bare);
  fs::create_directory_symlink(victim.Path, bare);
  owner.Remove();
  EXPECT_TRUE(fs::exists(victim.Path + "keep.txt"));
  EXPECT_TRUE(fs::is_symlink(bare));

  // Nor is it used: a new private folder is made.
  std::string next = owner.Path();
  EXPECT_NE(next, path);
  EXPECT_TRUE(IsPrivateFolder(next));
}

TEST(ProcessWorkFolder, UnusableRootGivesNoFolder) {
  TempRoot root;
  // Occupies the name of the parent folder with a regular file, so no folder can be made beneath
  // it. The result is an empty path, not an exception.
  std::ofstream(root.Path + "RW") << "a file, not a folder";
  TProcessWorkFolder owner(root.Path);
  EXPECT_EQ(owner.Path(), "");
  EXPECT_EQ(owner.Current(), "");
}

TEST(ProcessWorkFolder, FormatsShareTheProcessFolderRemovedAtExit) {
  TempRoot root;
  TProcessWorkFolder::Instance().SetRoot(root.Path);
  TFileFormat a;
  TFileFormat b;
  std::string path = a.GetWorkFolder();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(b.GetWorkFolder(), path);
  EXPECT_EQ(path.compare(0, root.Path.size(), root.Path), 0);
  // Removes the shared folder now and takes the singleton off a root that is deleted when this
  // test ends.
  TProcessWorkFolder::Instance().SetRoot("");
  EXPECT_FALSE(fs::exists(path));

  // A child that makes the folder and ends normally leaves nothing behind.
  EXPECT_EXIT(
      {
        TProcessWorkFolder::Instance().SetRoot(root.Path);
        std::string child = TFileFormat().GetWorkFolder();
        std::ofstream(child + "f") << "x";
        std::exit(child.empty() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  // The parent's folder went with the root change above, so anything left here would be the
  // child's. std::exit runs the exit-time cleanup, and the child's exit code 0 shows that it did
  // get a folder.
  EXPECT_TRUE(fs::is_empty(root.Path + "RW"));
}

}  // namespace
}  // namespace qor
