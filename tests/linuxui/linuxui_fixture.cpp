/*
 * Gathers the start scripts of a Linux configuration for assertions: as one text, as a search for
 * a single line, and as a syntax check. The check writes the lines to a temporary file and runs
 * "sh -n" on it, which parses without executing; a non-zero exit becomes a test failure with the
 * shell's own message.
 */
#include "linuxui_fixture.h"

#include <QProcess>

#include <filesystem>
#include <fstream>

#include "linuxconf/linux_conf_file.h"
#include "linuxui/settings_dialog.h"

namespace qor::test {

std::string ScriptText(const TLinuxConf& Linux) {
  std::string text;
  for (TLinuxConfFile* script : Linux.Network().Scripts().Items()) text += script->GetText();
  return text;
}

bool HasLine(const TLinuxConf& Linux, const std::string& Line) {
  for (TLinuxConfFile* script : Linux.Network().Scripts().Items()) {
    for (const std::string& line : script->Lines()) {
      // Only leading blanks and tabs are dropped. A blank line is skipped first, since
      // substr(npos) would throw.
      if (line.find_first_not_of(" \t") != std::string::npos &&
          line.substr(line.find_first_not_of(" \t")) == Line)
        return true;
    }
  }
  return false;
}

void ExpectShellParses(const std::vector<std::string>& Lines, const std::string& Name) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("linuxui_sh_" + std::to_string(::getpid()) + ".sh");
  {
    // The inner block closes the stream, so the whole text is written out before sh reads it.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : Lines) out << line << "\n";
  }
  QProcess sh;
  sh.start("sh", {"-n", QString::fromStdString(path.string())});
  ASSERT_TRUE(sh.waitForFinished(10000));
  EXPECT_EQ(sh.exitCode(), 0) << Name << ": " << sh.readAllStandardError().toStdString();
  std::filesystem::remove(path);
}

void ExpectShellParses(const TLinuxConfFile& File) {
  ExpectShellParses(File.Lines(), File.GetDevicePath());
}

void ExpectScriptsParse(const TLinuxConf& Linux) {
  for (TLinuxConfFile* script : Linux.Network().Scripts().Items()) ExpectShellParses(*script);
}

}  // namespace qor::test
