#pragma once

// The launcher with channel 1 on an outstation on 127.0.0.1, the settings file in the test's
// own folder and the message boxes recorded instead of shown. Settings, file and boxes are put
// back afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../comm/iec_outstation.h"
#include "comm/iec_channels.h"
#include "editor/entry/launcher.h"
#include "foundation/ini_file.h"
#include "foundation/main_thread.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"

namespace qor::test {

// Every box is noted as "caption: text" and answered with Answer (OK unless set).
class TBoxRecorder : public TUiServices {
 public:
  int ShowMessageBox(void* /*Owner*/, std::string_view Text, std::string_view Caption,
                     uint32_t /*Flags*/) override {
    Boxes.push_back(std::string(Caption) + ": " + std::string(Text));
    return Answer;
  }
  uint32_t ResolveColor(uint32_t Color) override { return Color; }
  std::vector<std::string> Boxes;
  int Answer = mb::IDOK;
};

class IecLinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("qor-ieclink-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir / "data");
    TSettings& settings = AppSettings();
    SavedIni = settings.IniFile;
    settings.IniFile = TIniFile((Dir / "concSetup.ini").string());
    settings.Communication.SaveTo(SavedCommIni);
    SavedDataFolder = settings.Options.DataFolder;
    settings.Options.DataFolder = (Dir / "data").string();
    PreviousUi = SetUiServices(&Recorder);
    DestroyForm2_main();
    Launcher = GetForm2_main();
    // The wait for a thread's stop keeps the program's bound (WaitStepMs): it ends at the stop.
    Launcher->IecLinkParams.WaitScale = 0.01;
  }
  void TearDown() override {
    Launcher->ShutdownIecLink();
    DestroyForm2_main();
    IecChannels().Access([](TIecTableData& data) { data.Channels[1] = TIecChannel{}; });
    // The module parameter image is process-wide: each test starts from a fresh one.
    RTUParamImage().Access([](TRTUParamImageData& image) { image = TRTUParamImageData{}; });
    SetUiServices(PreviousUi);
    TSettings& settings = AppSettings();
    settings.IniFile = SavedIni;
    settings.Communication.LoadFrom(SavedCommIni);
    settings.Options.DataFolder = SavedDataFolder;
    std::filesystem::remove_all(Dir);
  }

  // The settings file as the dialog reads it; loopback only.
  void WriteIni(const std::string& CommunicationKeys) {
    TIniFile ini((Dir / "concSetup.ini").string());
    ini.SetText("[Communication]\nNetworkIP=127.0.0.1\nUseSSH=False\n" + CommunicationKeys);
    ASSERT_TRUE(ini.Save());
  }
  std::string IniText() const {
    TIniFile ini((Dir / "concSetup.ini").string());
    ini.Load();
    return ini.GetText();
  }
  static TIecChannel Channel1() {
    return IecChannels().Access([](TIecTableData& data) { return data.Channels[1]; });
  }
  // Serves the main thread in short slices: a change in the table wakes no pump.
  static bool Pump(const std::function<bool()>& Done, int Ms = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MainThread()->PumpUntil([] { return false; }, 5);
    }
    return true;
  }
  bool Online() {
    return Pump([&] {
      Launcher->Timer3Timer();
      return Launcher->IecState == 2;
    });
  }

  std::filesystem::path Dir;
  TBoxRecorder Recorder;
  TForm2_main* Launcher = nullptr;

 private:
  TIniFile SavedIni;
  TIniFile SavedCommIni;
  std::string SavedDataFolder;
  TUiServices* PreviousUi = nullptr;
};

}  // namespace qor::test
