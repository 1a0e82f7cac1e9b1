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
      if (line.find_first_not_of(" \t") != std::string::npos &&
          line.substr(line.find_first_not_of(" \t")) == Line)
        return true;
    }
  }
  return false;
}

void ExpectScriptsParse(const TLinuxConf& Linux) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("linuxui_sh_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (TLinuxConfFile* script : Linux.Network().Scripts().Items()) {
    const std::filesystem::path path = folder / script->GetFileName();
    {
      std::ofstream out(path, std::ios::binary);
      for (const std::string& line : script->Lines()) out << line << "\n";
    }
    QProcess sh;
    sh.start("sh", {"-n", QString::fromStdString(path.string())});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(sh.exitCode(), 0) << script->GetFileName() << ": "
                                << sh.readAllStandardError().toStdString();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace qor::test
