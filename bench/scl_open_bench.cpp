// The SCL file that a configuration being opened names, without a cache entry: the part of the
// open that reads it (LoadUsed61850Models) with the SCL dialogs' reader registered, as the
// program runs it, offscreen. What the user feels is how long the window's thread serves no
// event: a timer on it notes the longest gap between its calls. The floor is that timer's
// longest gap while the thread only waits, measured in the same rounds; beside it the same read
// on the window's thread, as an open did it before. The file (about 40 MB) is written into a
// temporary folder at run time and removed.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "editor/helpers/qt_services.h"
#include "foundation/background_free.h"
#include "foundation/constants.h"
#include "foundation/folders.h"
#include "iec61850ui/iec61850ui.h"
#include "model/device.h"
#include "model/iec61850_list.h"
#include "model/setup_data.h"

#include "generated_scd.h"

namespace {

constexpr int kIEDs = 600;
// How often the window's timer asks for its turn.
constexpr int kTickMs = 5;

struct TSclOpenFixture {
  std::unique_ptr<QApplication> App;
  // The main-thread service that the reading thread reports to, as in the program.
  std::unique_ptr<qor::TQtServicesInstaller> Services;
  std::string Folder;
  std::string File;
  std::string Cache;
  size_t Bytes = 0;

  TSclOpenFixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_scl_open";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<QApplication>(argc, argv);
    Services = std::make_unique<qor::TQtServicesInstaller>();
    std::string pattern = qor::GetTempDir() + "qorsclopen.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Folder = pattern;
    File = Folder + "/station.scd";
    Cache = Folder + "/cache";
    std::filesystem::create_directories(Cache);
    const std::string text = qor::bench::GenerateSCD(kIEDs);
    Bytes = text.size();
    std::ofstream(File, std::ios::binary) << text;
  }
  ~TSclOpenFixture() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  TSclOpenFixture(const TSclOpenFixture&) = delete;
  TSclOpenFixture& operator=(const TSclOpenFixture&) = delete;
};

// The longest time the window's thread served no event while Work ran, and Work's time.
template <class TWork>
double LongestStallMs(TWork&& Work, double& WorkMs) {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(kTickMs);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start();
  clock.start();
  Work();
  const qint64 end = clock.nsecsElapsed();
  longest = std::max(longest, end - last);
  WorkMs = static_cast<double>(end) / 1e6;
  return static_cast<double>(longest) / 1e6;
}

// The open's read of the configuration's SCL file, the cache entry removed before.
double OpenStallMs(const TSclOpenFixture& F, double& ReadMs, size_t& Objects) {
  std::filesystem::remove_all(F.Cache);
  std::filesystem::create_directories(F.Cache);
  auto config = std::make_unique<qor::TKXSetupData>();
  config->GetProductSettings().SetProductCode("KXH");
  config->Clear();
  config->Get61850List()->SetCacheFolder(F.Cache);
  config->Get61850List()->SetXmlBackend(0);
  qor::Port* port = config->InsertPortsSilent(nullptr, -1, 1);
  port->SetProtocol(static_cast<uint8_t>(qor::prIec61850Down));
  qor::Device* dev = config->InsertDevicesSilent(nullptr, false, -1, 1);
  dev->PortIndex = port->Index;
  dev->Get61850Filter().FileName = F.File;
  const double stall = LongestStallMs([&] { config->LoadUsed61850Models(); }, ReadMs);
  if (config->Get61850List()->Count() != 1) {
    // The open leaves a file it cannot read aside: read it again for the reason.
    config->Get61850List()->ForgetRefusedFiles();
    config->Get61850List()->FindOrLoad(F.File, "");
    throw std::runtime_error("the file was not read");
  }
  Objects = static_cast<size_t>(config->Get61850List()->GetData(0)->Objects.Count());
  config.reset();
  qor::WaitForBackgroundFrees();
  return stall;
}

double IdleStallMs(double ForMs) {
  double ms = 0;
  return LongestStallMs(
      [&] {
        QEventLoop wait;
        QTimer::singleShot(static_cast<int>(ForMs), &wait, &QEventLoop::quit);
        wait.exec();
      },
      ms);
}

void BM_SclConfigurationOpen(benchmark::State& State) {
  static TSclOpenFixture fixture;
  double away = 1e300;
  double awayRead = 1e300;
  double inline_ = 1e300;
  double inlineRead = 1e300;
  double idle = 1e300;
  size_t objects = 0;
  for (auto _ : State) {
    double readMs = 0;
    {
      const auto none = qor::Register61850OpenReader({});
      inline_ = std::min(inline_, OpenStallMs(fixture, readMs, objects));
      inlineRead = std::min(inlineRead, readMs);
      qor::Register61850OpenReader(none);
    }
    const auto before = qor::Register61850OpenReader(&qor::ReadSCLFileOfOpenedConfiguration);
    away = std::min(away, OpenStallMs(fixture, readMs, objects));
    awayRead = std::min(awayRead, readMs);
    qor::Register61850OpenReader(before);
    idle = std::min(idle, IdleStallMs(300));
  }
  State.counters["MB"] = static_cast<double>(fixture.Bytes) / 1e6;
  State.counters["stall_ms"] = away;
  State.counters["idle_stall_ms"] = idle;
  State.counters["stall_ratio"] = away / idle;
  State.counters["inline_stall_ms"] = inline_;
  std::printf(
      "SCL file of an opened configuration, %.1f MB, %zu objects: the window's thread served no "
      "event for %.0f ms at most (%.1fx an idle loop's %.0f ms) in a read of %.0f ms; read on "
      "the window's thread: %.0f ms without an event in a read of %.0f ms\n",
      static_cast<double>(fixture.Bytes) / 1e6, objects, away, away / idle, idle, awayRead, inline_,
      inlineRead);
}
BENCHMARK(BM_SclConfigurationOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
