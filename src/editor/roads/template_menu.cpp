// The device template menu of the Add drop-down and the insertion of a template.

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/document/editor_document.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/external_editor_lock.h"
#include "editor/roads/tools_road.h"
#include "formats/archive.h"
#include "formats/csv_format.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "foundation/folders.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Puts the device templates into a menu and copies a chosen one into the open configuration. At
// the start, ExtractTemplatesAfterFirstPaint lets a detached thread unpack the built-in templates
// into the temp folder. Each time the menu opens, it is built anew from that folder and from the
// user's template folder, and FTemplateList keeps the path behind each item's tag. A click reads
// the file into a configuration of its own, and only a read without problems goes on to
// InsertTemplate, which maps ports first because the devices need the new port indexes.
constexpr int kTemplateDepth = 3;

// Closes the update bracket also when an insertion raises.
class TUpdateBracket {
 public:
  explicit TUpdateBracket(TKXSetupData& Config) : FConfig(Config) { FConfig.BeginUpdate(); }
  ~TUpdateBracket() { FConfig.EndUpdate(); }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  TKXSetupData& FConfig;
};

std::string FileNameOf(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Counts the unpackings asked for and not yet ended, including a thread that still waits for the
// mutex. It is atomic because the threads lower it while others read it.
std::atomic<int> gUnpackings{0};

// The problems of a template's read, one a line; a long list ends with how many more there are.
std::string TemplateProblemLines(const std::vector<std::string>& Problems) {
  // With 15 problems the text holds the first 12 and then "... and 3 more"; with exactly 12 there
  // is no closing line.
  constexpr size_t kShown = 12;
  std::string text;
  for (size_t i = 0; i < Problems.size() && i < kShown; ++i) {
    text += (i == 0 ? "" : "\r\n") + Problems[i];
  }
  if (Problems.size() > kShown)
    text += fmt::format("\r\n... and {} more", Problems.size() - kShown);
  return text;
}

// Starts the unpacking on the turn of the event loop after the window's first paint, and goes.
class TAfterFirstPaint final : public QObject {
 public:
  // The window owns the filter, so a window that is destroyed before it was ever painted takes the
  // filter along.
  explicit TAfterFirstPaint(QWidget& Window) : QObject(&Window) { Window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Paint || Watched != parent()) return false;
    // Taken off at once, so that a second paint before the deferred delete cannot start another
    // unpacking.
    Watched->removeEventFilter(this);
    // The window is the timer's context: if it is gone before the event loop turns, nothing
    // starts.
    QTimer::singleShot(0, parent(), [] { ExtractTemplates(); });
    deleteLater();
    // The filter sees the paint before the window does; false lets it through, so the window is
    // still drawn.
    return false;
  }
};

}  // namespace

void ExtractTemplatesAfterFirstPaint(QWidget& Window) {
  new TAfterFirstPaint(Window);
}

bool TemplatesUnpacking() {
  return gUnpackings.load() > 0;
}

bool ExtractTemplates() {
  const std::string temp = GetAppTempFolder();
  if (temp.empty()) return false;
  // The archive is written and unpacked beside the editor's start, which waits for neither.
  ++gUnpackings;
  // The thread gets its own copies of both paths, since it is detached and may outlive this call.
  // The count was raised before the start, so TemplatesUnpacking tells true as soon as this
  // function returns.
  std::thread([archive = temp + "templates.7z", folder = temp + "templates/"] {
    // Two editors made at once would otherwise write the same files together.
    static std::mutex unpacking;
    const std::lock_guard<std::mutex> lock(unpacking);
    // Lowers the count on each way out of the thread, the early return included.
    struct TDone {
      ~TDone() { --gUnpackings; }
    } done;
    std::error_code ignored;
    // With the old archive gone, the check for existence below can only find what this run wrote.
    // A missing file is normal here, so the error is ignored.
    std::filesystem::remove(archive, ignored);
    if (!SaveResourceToFile("TEMPLATESB", "A", archive) || !std::filesystem::exists(archive)) {
      return;
    }
    TArchiveLimits limits;
    // 16 shifted left by 20 bits is 16,777,216 bytes, the most the unpacked files may take
    // together.
    limits.MaxTotalSize = uint64_t{16} << 20;
    limits.MaxEntries = 1000;
    std::string error;
    std::error_code failed;
    // A folder left from an earlier start is no error for create_directory, so the unpacking goes
    // on into it.
    std::filesystem::create_directory(folder, failed);
    if (!failed) {
      // Replace sets exactly the owner's rights (0700), also on a folder that already existed with
      // wider ones.
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, failed);
    }
    // Nobody waits: a refused archive only leaves the built-in part of the menu short.
    if (!failed) Unpack7z(archive, folder, limits, error);
  }).detach();
  return false;
}

// Copies ports, then devices, then formulas, and stops at the first limit met. What went in before
// stays in Config; the result carries the counts and the name of the limit, which is empty when
// everything fitted.
TTemplateInsertion InsertTemplate(TKXSetupData& Config, TKXSetupData& Template) {
  TTemplateInsertion result;
  TUpdateBracket bracket(Config);
  // The index each template port maps to in Config.
  std::vector<int> portMap(static_cast<size_t>(Template.GetPrtCount()), -1);
  for (int i = 0; i < Template.GetPrtCount(); ++i) {
    Port* prt = Template.GetPrt(i);
    Port* target = nullptr;
    // A required port is matched by protocol to one Config already has, and is then not counted as
    // inserted. Only without a match is it inserted like other ports.
    if (prt->IsRequiredPort()) target = Config.FindPortByProtocol(prt->GetProtocol());
    if (target == nullptr && !prt->IsTemporaryPort()) {
      target = Config.InsertPorts(prt, -1, 1);
      if (target == nullptr) {
        result.LimitMet = "port";
        return result;
      }
      ++result.Ports;
    }
    // A temporary port without a match is not copied; its devices go to the first master port.
    // Example: port 0 matches Config's port 0 and port 1 is inserted as port 5, so the map is {0,
    // 5} and a device on template port 1 lands on port 5.
    portMap[static_cast<size_t>(i)] =
        target != nullptr ? target->Index : Config.GetFirstMasterPortIndex();
  }
  for (int i = 0; i < Template.GetDevCount(); ++i) {
    Device* dev = Template.GetDev(i);
    // Checked before the copy, so a device goes in whole or not at all. With a limit of 1000 and
    // 990 objects present, a device with 10 objects fits and one with 11 ends the insertion.
    if (Config.GetTotalObjectCount() + dev->GetObjectCount() > Config.GetObjectLimit()) {
      result.LimitMet = "object";
      return result;
    }
    Device* copy = Config.InsertDevices(dev, true, -1, 1);
    if (copy == nullptr) {
      result.LimitMet = "device";
      return result;
    }
    ++result.Devices;
    result.Objects += copy->GetObjectCount();
    // The virtual port is no entry of the port list, so its index is carried over as it is and
    // must not go through portMap.
    if (dev->PortIndex == kVirtualPortIndex) {
      copy->PortIndex = kVirtualPortIndex;
    } else if (Template.GetPrtCount() == 0) {
      copy->PortIndex = Config.GetFirstMasterPortIndex();
    } else if (dev->PortIndex >= 0 && dev->PortIndex < Template.GetPrtCount()) {
      copy->PortIndex = portMap[static_cast<size_t>(dev->PortIndex)];
    }
  }
  for (int i = 0; i < Template.GetFrmObjCount(); ++i) {
    if (Config.GetFrmObjCount() >= Config.GetFormulaObjectLimit() ||
        Config.InsertFormulaObjects(Template.GetFormulaObject(i), -1, 1) == nullptr) {
      result.LimitMet = "formula";
      return result;
    }
    ++result.Formulas;
  }
  return result;
}

void TToolsRoad::SetDeviceTemplatesMenu(QMenu& Menu) {
  FDeviceTemplatesMenu = &Menu;
  connect(&Menu, &QMenu::aboutToShow, this, [this] { PopupMenu_DeviceTemplatesPopup(); });
}

void TToolsRoad::PopupMenu_DeviceTemplatesPopup() {
  QMenu* menu = FDeviceTemplatesMenu;
  if (menu == nullptr) return;
  FDocument.FinishGridEdits();
  FTemplateList.clear();
  menu->clear();
  // Clearing the menu removes the actions, but the submenus are child objects and would pile up
  // with each opening. Direct children are enough, as deeper menus go with their parents.
  for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
    old->deleteLater();
  }
  if (Setup() != nullptr && Setup()->GetDevCount() > 0) {
    QAction* create = menu->addAction(QStringLiteral("Create Template"));
    create->setObjectName(QStringLiteral("MenuItem_DeviceTemplateCreate"));
    connect(create, &QAction::triggered, this, [this] { FSession.ShowTemplateMaker(); });
    menu->addSeparator();
  }
  const std::string temp = GetAppTempFolder();
  if (!temp.empty()) BuildTemplateMenu(temp + "templates/templatesb", menu, kTemplateDepth);
  menu->addSeparator();
  // Trailing slashes are cut, so "/a/b//" becomes "/a/b" and the joined paths get single slashes;
  // a lone "/" is kept.
  std::string folder = AppSettings().TemplateFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!folder.empty()) BuildTemplateMenu(folder, menu, kTemplateDepth);
}

// Adds the folder's templates to Parent, subfolders first, and tells whether there was something
// to show. Started with a depth of 3, it reads the folder, its subfolders at 2 and theirs at 1,
// where only files are listed.
bool TToolsRoad::BuildTemplateMenu(const std::string& Folder, QMenu* Parent, int Depth) {
  if (Depth <= 0) return false;
  bool found = false;
  if (Depth > 1) {
    std::vector<std::string> folders;
    ListFolders(Folder, folders, true);
    for (const std::string& name : folders) {
      // While the pointer owns the submenu, a fruitless folder's menu is deleted and leaves its
      // parent. Once released, it belongs to Parent alone.
      auto sub = std::make_unique<QMenu>(AnsiToQString(name), Parent);
      if (BuildTemplateMenu(Folder + "/" + name, sub.get(), Depth - 1)) {
        Parent->addMenu(sub.release());
        found = true;
      }
    }
  }
  std::vector<std::string> files;
  ListFiles(Folder, false, files);
  found = found || !files.empty();
  for (const std::string& file : files) {
    const std::string name = FileNameOf(file);
    // A file named just ".csv" would leave an empty item text, so the name must be longer than the
    // ending.
    if (name.size() <= 4 || !EndsWith(name, ".csv")) continue;
    // The tag is the list's size before the path is added, so it is the path's index: the first
    // file gets 0.
    const int tag = static_cast<int>(FTemplateList.size());
    FTemplateList.push_back(file);
    QAction* item = Parent->addAction(AnsiToQString(name.substr(0, name.size() - 4)));
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, tag] { MenuItem_DeviceTemplateClick(tag); });
  }
  return found;
}

void TToolsRoad::MenuItem_DeviceTemplateClick(int Tag) {
  TKXSetupData* setup = Setup();
  if (setup == nullptr || Tag < 0 || Tag >= static_cast<int>(FTemplateList.size())) return;
  // A copy, so the path holds even if the menu is opened again and refills the list.
  const std::string file = FTemplateList[static_cast<size_t>(Tag)];
  auto templ = std::make_unique<TKXSetupDataFile>();
  // Set before the read, so the template has the product code of the open configuration while its
  // lines are taken in.
  templ->GetProductSettings().SetProductCode(setup->GetProductSettings().GetProductCode());
  TCSVFileFormat& csv = templ->GetCSVFormat();
  // What the read could not take as the file says: a value it put to a default, a line or a
  // device it left out. A template with any of them is not inserted.
  std::vector<std::string> problems;
  csv.SetOnMessage([this, &problems](TFileFormat*, int Code, const std::string& Text,
                                     const std::string& Caption, int& Answer) {
    if (Code == cFormatMsgError || Code == cFormatMsgWarning) {
      problems.push_back(Text);
    } else if (Code == cFormatMsgQuestion) {
      // The user's answer goes back to the reader through the reference, and the read continues by
      // it. Messages of other codes are dropped.
      Answer = FDocument.MessageBox(Text, Caption, mb::MB_ICONWARNING | mb::MB_OKCANCEL);
    }
  });
  bool read = false;
  std::string why;
  try {
    read = csv.LoadFromFile(file);
    if (!read) why = csv.LastError().Message;
  } catch (const std::exception& error) {
    // An exception leaves read false, so it ends in the same refusal as a failed read. The open
    // configuration has not been touched up to here.
    why = error.what();
  }
  if (!read || !problems.empty()) {
    if (read) {
      why = TemplateProblemLines(problems);
    } else if (why.empty()) {
      why = "it is no configuration";
    }
    FDocument.Log("Error", "Template " + file + " not inserted: " + why);
    FDocument.MessageBox(fmt::format("{}\r\n{}\r\n{}", cTemplateNotInserted, file, why),
                         cTemplateCaption, mb::MB_OK | mb::MB_ICONWARNING);
    return;
  }
  const TTemplateInsertion inserted = InsertTemplate(*setup, *templ);
  if (!inserted.LimitMet.empty()) {
    FDocument.MessageBox(
        fmt::format("The template was inserted only in part: {} ports, {} devices with {} objects "
                    "and {} formulas went in before the {} limit was met.",
                    inserted.Ports, inserted.Devices, inserted.Objects, inserted.Formulas,
                    inserted.LimitMet),
        cTemplateCaption, mb::MB_OK | mb::MB_ICONWARNING);
  }
}

}  // namespace qor
