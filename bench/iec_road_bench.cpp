// The editor's serial read road beside the IEC master's own read of the same image of about
// 64,000 words, over IEC 104 on loopback, offscreen: the master's transfer alone (the floor), then
// the editor's read (the 500 ms polls, the copy to "read.bin", the load and the grid refill).
// The goal: the road adds at most one second to the master's transfer.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/iec_channels.h"
#include "comm/iec_com.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master.h"
#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/serial_road.h"
#include "editor/roads/status_road.h"
#include "formats/loader_saver.h"
#include "foundation/main_thread.h"
#include "foundation/settings.h"
#include "iec_fixture.h"
#include "iec_outstation.h"
#include "model/device.h"
#include "model/objekt.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t cTargetWords = 64000;

double Seconds(Clock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
}

// A configuration image of the product with Objects objects spread over 64 devices.
std::vector<uint16_t> ImageOf(int Objects) {
  qor::TKXSetupDataFile cfg;
  cfg.GetProductSettings().SetProductCode("KXF");
  cfg.SetLimits(false);
  cfg.Clear();
  constexpr int kDevices = 64;
  cfg.InsertDevicesSilent(nullptr, false, -1, kDevices);
  int address = 1;
  for (int d = 0; d < kDevices; ++d) {
    const int count = Objects / kDevices;
    if (count > 1) cfg.InsertObjectsSilent(d, nullptr, -1, count - 1);
    qor::Device* dev = cfg.GetDev(d);
    for (int i = 1; i < dev->GetObjectCount(); ++i) dev->GetObject(i)->SetAddressUp(address++);
  }
  std::vector<uint16_t> words;
  if (!cfg.Loader().SaveToImage(words, false, 3)) words.clear();
  return words;
}

// The largest image of whole device steps that stays within the target.
std::vector<uint16_t> TargetImage() {
  std::vector<uint16_t> best;
  int low = 64, high = 64 * 1024;
  while (low <= high) {
    const int mid = (low + high) / 2 / 64 * 64;
    std::vector<uint16_t> words = ImageOf(mid);
    if (!words.empty() && words.size() <= cTargetWords) {
      if (words.size() > best.size()) best = std::move(words);
      low = mid + 64;
    } else {
      high = mid - 64;
    }
  }
  return best;
}

// Serves the Qt loop, the core's timers among them, until Done.
bool Until(const std::function<bool()>& Done, int TimeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (Clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void BM_IecEditorRoad(benchmark::State& State) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_iec_road";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  qor::TQtServicesInstaller services;
  if (auto* cli = qor::AppSettings().CLIparams.get()) cli->unlimited = true;

  const std::vector<uint16_t> image = TargetImage();
  if (image.empty()) {
    State.SkipWithError("no image could be built");
    return;
  }
  qor::test::TIecOutstation station(qor::test::TIecOutstation::c104Tcp);
  station.SetGroupWords(36, image);
  qor::TIecTables& tables = qor::IecChannels();
  qor::test::SetUpChannel(tables, qor::test::cRoad104, station.Port());
  double master = 0, road = 0;
  {
    qor::comm_IEC_acq thread(tables, 1, qor::TIecLinkParams{});
    // The launcher's one-second tick.
    const auto tick = qor::MainThread()->StartTimer(1000, true, [&] { tables.Tick(); });
    thread.Start();
    const bool online = Until(
        [&] {
          return qor::test::StateOf(tables) == qor::cIecStateOnline &&
                 qor::test::OnChannel(tables, [](qor::TIecChannel& ch) {
                   return ch.Controllers[1].InterrogationDone == 1;
                 });
        },
        30000);
    qor::TMainform_kxd* editor = qor::GetMainform_kxd();
    editor->Session().GetProductSettings().SetProductCode("KXF");
    editor->ShowEditor();
    for (auto _ : State) {
      if (!online) {
        State.SkipWithError("the master did not come online");
        break;
      }
      // The master's own read, its end seen at once.
      auto start = Clock::now();
      tables.PostReadRequest(1, 1);
      const bool masterDone = Until(
          [&] {
            return qor::test::OnChannel(tables, [](qor::TIecChannel& ch) {
                     return ch.TransferState;
                   }) == qor::cIecTransferReadEnded;
          },
          600000);
      master = Seconds(Clock::now() - start);

      // The editor's road, from the command to the refilled grids.
      start = Clock::now();
      editor->Session().SerialRoad().ReadConfiguration1Click();
      const bool roadDone = Until(
          [&] {
            return !editor->Session().SerialRoad().IecCom().PollTimerEnabled() &&
                   editor->ObjectGrid()->isEnabled();
          },
          600000);
      road = Seconds(Clock::now() - start);
      const bool loaded =
          editor->Session().StatusRoad().StatusPanelText(1) == QStringLiteral("Success") &&
          editor->Session().GetSetupData()->GetTotalObjectCount() > 0;
      if (!masterDone || !roadDone || !loaded) {
        State.SkipWithError(!masterDone ? "the master's read failed" : "the editor's read failed");
        break;
      }
      State.SetIterationTime(road);
    }
    qor::MainThread()->StopTimer(tick);
    thread.Stop();
    qor::DestroyMainform_kxd();
  }
  tables.Access([](qor::TIecTableData& Data) { Data.Channels[1] = qor::TIecChannel{}; });
  std::printf("image %zu words: master %.3f s, editor road %.3f s, added %.3f s (goal <= 1 s)\n",
              image.size(), master, road, road - master);
  State.counters["words"] = static_cast<double>(image.size());
  State.counters["master_s"] = master;
  State.counters["road_s"] = road;
  State.counters["added_s"] = road - master;
  State.counters["ratio_to_floor"] = master > 0 ? road / master : 0;
}
BENCHMARK(BM_IecEditorRoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
