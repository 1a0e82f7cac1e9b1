#include "editor/entry/command_line_ui.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "editor/form/editor_form.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/automatic_run.h"
#include "editor/roads/file_road.h"
#include "editor/roads/status_road.h"
#include "formats/bin_format.h"
#include "formats/loader_saver.h"
#include "foundation/command_line.h"
#include "foundation/folders.h"
#include "foundation/product_conf.h"
#include "foundation/read_error.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

constexpr uint8_t cNoProduct = 8;
constexpr uint8_t cUnknownProduct = 9;

bool FileExists(const std::string& FileName) {
  struct stat info {};
  return !FileName.empty() && ::stat(FileName.c_str(), &info) == 0;
}

}  // namespace

void ReadProductCodeFromFile(const std::string& FileName, std::string& Code, TReadError* Why) {
  TKXSetupDataFile data;
  int kind = GetConfFileKind(FileName);
  Code.clear();
  bool read = false;
  try {
    read = data.Loader().ReadOrderCode(FileName, Code, kind);
  } catch (const std::exception& error) {
    if (Why != nullptr) *Why = ReadErrorOf(error, TReadErrorKind::Unreadable);
    return;
  }
  // An image names its product in its XML part, which only the products of type 0 leave out:
  // the editor's open takes its window's product there, a start without a window takes theirs.
  // (An image that names nothing reads as the code "Unknown()", not as an empty one.)
  if (read && kind == cFileKindBIN && !data.Loader().BinFormat().InfoHadXmlPart() &&
      !IsKnownProductCode(Code))
    Code = std::string(cBINProductWithoutXmlPart);
  if (Why != nullptr) *Why = data.Loader().LastError();
}

bool OpenEditorForProduct(const TProductConfSettings& Settings) {
  if (Settings.ProductType == cNoProduct) return false;
  TMainform_kxd* editor = GetMainform_kxd();
  if (!editor->CloseQuery()) return false;
  editor->CloseEditor();
  // Read before the change: Settings may be the editor's own.
  const std::string code = Settings.GetProductCode();
  editor->Session().GetProductSettings().SetProductCode(code);
  editor->ShowEditor();
  return true;
}

bool OpenEditorForProductCode(const std::string& Code) {
  TProductConfSettings settings;
  settings.SetProductCode(Code);
  return OpenEditorForProduct(settings);
}

bool OpenFileInEditor(const std::string& FileName, QWidget* MessageParent) {
  if (!FileExists(FileName)) return false;
  TMainform_kxd* editor = GetMainform_kxd();
  if (!editor->CloseQuery()) return false;
  editor->CloseEditor();
  std::string code;
  TReadError why;
  ReadProductCodeFromFile(FileName, code, &why);
  TProductConfSettings& product = editor->Session().GetProductSettings();
  product.SetProductCode(code);
  if (product.ProductType == cNoProduct || product.ProductType == cUnknownProduct) {
    // The editor's own box for a file it does not read: the name as the user sees it, in the
    // texts' code page, why as far as a box can show it, then what to do.
    const std::string shown = QStringToAnsi(QFile::decodeName(QByteArray::fromStdString(FileName)));
    const std::string reason = DisplayableReason(why.Message);
    ShowMessageBox(MessageParent,
                   "File not read.\r\n" + shown + (reason.empty() ? "" : "\r\n" + reason) +
                       "\r\nProduct code not found in file, please use menu to choose correct "
                       "device.",
                   "Not configuration file?", mb::MB_OK | mb::MB_ICONWARNING);
    return false;
  }
  OpenEditorForProduct(product);
  return editor->Session().FileRoad().LoadFile(FileName);
}

void StartFromCommandLine(QWidget* MessageParent) {
  const auto& cli = AppSettings().CLIparams;
  if (!cli) return;
  const bool automatic = cli->read_ssh || cli->write_ssh;
  // Nobody watches an automatic run, from the load of its file on.
  if (automatic) SetUnattended(true);
  // What the command line asks for and cannot have is named, before anything says the start
  // went well.
  std::vector<std::string> refused;
  const bool product = !cli->setup_form.empty() && IsKnownProductCode(cli->setup_form);
  if (!cli->setup_form.empty() && !product) {
    refused.push_back(fmt::format(
        "--setup-form {}: no product has this code (a model name such as KXF or QJN, or an "
        "order code such as KXH-1112-R211-C0 or KXP-C1-D)",
        cli->setup_form));
  }
  const std::string file = cli->setup_file;
  bool fileUsable = false;
  if (!file.empty()) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
      refused.push_back(fmt::format("--setup-file {}: there is no such file", file));
    } else if (!S_ISREG(info.st_mode)) {
      refused.push_back(fmt::format("--setup-file {}: this is no regular file", file));
    } else {
      fileUsable = true;
    }
  }
  if (automatic && !refused.empty()) {
    for (const std::string& line : refused) ReportUnattended("Automatic SSH run failed", line);
    QCoreApplication::exit(2);
    return;
  }
  bool loaded = true;
  if (product) {
    OpenEditorForProductCode(cli->setup_form);
    // A failed load is not reported here: the editor's log has it.
    if (fileUsable) loaded = GetMainform_kxd()->Session().FileRoad().LoadFile(file);
  } else if (fileUsable) {
    loaded = OpenFileInEditor(file, MessageParent);
  }
  if (!refused.empty()) {
    std::string text;
    for (const std::string& line : refused) text += (text.empty() ? "" : "\r\n") + line;
    QWidget* parent = MessageParent;
    if (Mainform_kxdExists() && GetMainform_kxd()->isVisible()) {
      parent = GetMainform_kxd();
      // The status bar says what went wrong, not that the start went well.
      GetMainform_kxd()->Session().StatusRoad().Log("ERROR", refused.front());
    }
    ShowMessageBox(parent, text, "Can't open", mb::MB_OK | mb::MB_ICONWARNING);
  }
  if (!Mainform_kxdExists() ||
      GetMainform_kxd()->Session().GetProductSettings().ProductType == cNoProduct) {
    if (automatic) {
      // Else the program would wait for ever for a run that cannot start.
      ReportUnattended("Automatic SSH run failed",
                       "No configuration editor: --setup-form names no product and --setup-file "
                       "gives none");
      QCoreApplication::exit(2);
    }
    return;
  }
  TMainform_kxd* editor = GetMainform_kxd();
  editor->Session().AutomaticRun().SSHTestRWTimer.stop();
  if (automatic) editor->Session().AutomaticRun().StartAutomaticRun(loaded);
}

}  // namespace qor
