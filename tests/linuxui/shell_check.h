#pragma once

// Whether a generated shell file passes "sh -n".

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qor::test {

// The file's lines, each ended by LF as the device keeps them.
inline void ExpectShellParses(const std::vector<std::string>& Lines, const std::string& Name) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("linuxui_shell_" + std::to_string(::getpid()) + ".sh");
  {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : Lines) out << line << "\n";
  }
  QProcess sh;
  sh.start("sh", {"-n", QString::fromStdString(path.string())});
  ASSERT_TRUE(sh.waitForFinished(10000));
  EXPECT_EQ(sh.exitCode(), 0) << Name << ": " << sh.readAllStandardError().toStdString();
  std::filesystem::remove(path);
}

}  // namespace qor::test
