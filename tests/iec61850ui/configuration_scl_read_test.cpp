// The SCL files that a configuration being opened names: read away from the window's thread,
// behind a progress dialog with Cancel, the windows not painted meanwhile.

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "foundation/constants.h"
#include "model/device.h"
#include "model/iec61850_list.h"
#include "model/iec61850_test_helpers.h"
#include "scl_dialog_fixture.h"

namespace qor::test {
namespace {

struct TStandInReads {
  bool WaitForCancel = false;
  int Count = 0;
  std::thread::id Thread;
};

// Stands in for the SCL reader: one IED at once, or a read that lasts until it is cancelled.
class TStandInSCLLoader : public T61850_Loader {
 public:
  explicit TStandInSCLLoader(TStandInReads& Reads) : FReads(Reads) {}

  void LoadHeader(const std::string& FileName, T61850Data& Data) override {
    Data.FileName = FileName;
    Data.MD5 = "0123456789ABCDEF0123456789ABCDEF";
    Data.ParserVersion = Current61850ParserVersion;
  }
  void LoadData(const std::string& FileName, T61850Data& Data) override {
    LoadHeader(FileName, Data);
    ++FReads.Count;
    FReads.Thread = std::this_thread::get_id();
    while (FReads.WaitForCancel) {
      if (LoadControl() == nullptr) throw E61850Error("read without a control");
      LoadControl()->CheckCancelled();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Data.IEDs.Add(std::make_unique<TIEDItem>())->Name = "IED1";
    Data.BuildIndex();
  }

 private:
  TStandInReads& FReads;
};

class ConfigurationSclRead : public SclDialogTest {
 protected:
  ConfigurationSclRead() {
    List().SetCacheFolder("");
    List().SetXmlBackend(0);
    Dev = AddDevice(prIec61850Down, 0);
    // Each call of Get61850Filter links the device when it can.
    T61850Filter& filter = Dev->Get61850Filter();
    filter.FileName = Folder.Write("Station.icd", "<SCL/>");
    filter.IEDName = "IED1";
    Window.show();
    Window.activateWindow();
  }
  T61850DataList& List() { return *Config.Get61850List(); }

  TStandInReads Reads;
  test61850::TempFolder Folder;
  Device* Dev = nullptr;
  QWidget Window;
  TScopedRegistration<T61850LoaderFactory> Loader{
      [](T61850LoaderFactory Factory) {
        return Register61850Loader(xml_msdom, std::move(Factory));
      },
      [this] { return std::make_unique<TStandInSCLLoader>(Reads); }};
  TScopedRegistration<T61850DataList::TFileReader> OpenReader{&Register61850OpenReader,
                                                              &ReadSCLFileOfOpenedConfiguration};
};

TEST_F(ConfigurationSclRead, IsReadOnAThreadOfItsOwnAndLinksTheDevices) {
  Config.LoadUsed61850Models();
  EXPECT_EQ(Reads.Count, 1);
  EXPECT_NE(Reads.Thread, std::this_thread::get_id());
  ASSERT_EQ(List().Count(), 1);
  EXPECT_TRUE(Dev->Get61850Filter().IsResolved());
  EXPECT_TRUE(Window.updatesEnabled());
}

// A read that lasts shows the progress dialog; Cancel leaves the devices unlinked, and their
// look-ups do not read the file again on the window's thread.
TEST_F(ConfigurationSclRead, ALongReadShowsItsProgressAndCancelLeavesTheDevicesUnlinked) {
  Reads.WaitForCancel = true;
  bool shown = false;
  bool windowPainted = true;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<QProgressDialog*>(window);
      if (shown || progress == nullptr || !progress->isVisible() ||
          progress->objectName() != "SCLReadProgress") {
        continue;
      }
      shown = true;
      windowPainted = Window.updatesEnabled();
      QPushButton* cancel = progress->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      cancel->click();
    }
  });
  poll.start();
  Config.LoadUsed61850Models();
  poll.stop();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(windowPainted);
  EXPECT_TRUE(Window.updatesEnabled());
  EXPECT_EQ(Reads.Count, 1);
  EXPECT_EQ(List().Count(), 0);
  EXPECT_FALSE(Dev->Get61850Filter().IsResolved());
  EXPECT_EQ(Reads.Count, 1);
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace qor::test
