// Opening a large configuration in the editor window, offscreen: LoadFile with its grid refill
// and one paint of the window, beside the load alone (the loader/saver into a document of its
// own) and the refill alone. Two files: the largest configuration the normal limits allow (256
// ports, 256 devices, 4096 objects, 256 formulas) and the large one of the CSV benchmark
// (--objects N, 100,000 by default), which the editor opens with the limits lifted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_options.h"
#include "big_configuration.h"
#include "editor/editor_form.h"
#include "editor/qt_services.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/settings.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

// 256 ports, 256 devices of 16 objects (4096 in all), 256 formulas.
std::unique_ptr<qor::TKXSetupData> LimitsConfiguration() {
  auto cfg = std::make_unique<qor::TKXSetupData>();
  cfg->GetProductSettings().SetProductCode("KXH");
  cfg->SetLimits(true);
  cfg->Clear();
  cfg->InsertPortsSilent(nullptr, -1, 256);
  cfg->InsertDevicesSilent(nullptr, false, -1, 256);
  int address = 1;
  for (int d = 0; d < 256; ++d) {
    qor::Device* dev = cfg->GetDev(d);
    const int missing = 16 - dev->GetObjectCount();
    if (missing > 0) cfg->InsertObjectsSilent(d, nullptr, -1, missing);
    for (int i = 1; i < dev->GetObjectCount(); ++i) {
      qor::Objekt* o = dev->GetObject(i);
      o->SetAddressUp(address++);
      o->SetComment("Object " + std::to_string(i));
    }
  }
  cfg->InsertFormulaObjectsSilent(nullptr, -1, 256);
  return cfg;
}

struct TEditorFixture {
  std::string Folder;
  std::string LimitsFile;
  std::string BigFile;
  int BigObjects = 0;
  std::unique_ptr<QApplication> App;
  std::unique_ptr<qor::TQtServicesInstaller> Services;
  qor::TMainform_kxd* Editor = nullptr;

  TEditorFixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_editor";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<QApplication>(argc, argv);
    Services = std::make_unique<qor::TQtServicesInstaller>();

    const char* tmp = std::getenv("TMPDIR");
    Folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qor-editor-bench-XXXXXX";
    if (mkdtemp(Folder.data()) == nullptr) Folder = "/tmp";
    LimitsFile = Folder + "/limits.csv";
    BigFile = Folder + "/big.csv";
    Save(*LimitsConfiguration(), LimitsFile);
    auto big = qor::bench::BigConfiguration(qor::bench::ObjectCount());
    BigObjects = big->GetTotalObjectCount();
    Save(*big, BigFile);

    // The large file goes beyond the normal limits, as with --unlimited.
    if (auto* cli = qor::AppSettings().CLIparams.get()) cli->unlimited = true;
    Editor = qor::GetMainform_kxd();
    Editor->GetProductSettings().SetProductCode("KXH");
    Editor->resize(1200, 800);
    Editor->ShowEditor();
    Editor->confPages->setCurrentWidget(Editor->objectConfPage);
  }

  ~TEditorFixture() {
    qor::DestroyMainform_kxd();
    std::remove(LimitsFile.c_str());
    std::remove(BigFile.c_str());
    rmdir(Folder.c_str());
  }

  static void Save(qor::TKXSetupData& Cfg, const std::string& File) {
    qor::TCSVFileFormat format;
    format.SetSetupData(&Cfg);
    format.SaveToFile(File);
  }
};

TEditorFixture& Fixture() {
  static TEditorFixture fixture;
  return fixture;
}

void Open(benchmark::State& State, bool Big) {
  TEditorFixture& f = Fixture();
  const std::string& file = Big ? f.BigFile : f.LimitsFile;
  double wholeBest = 1e300;
  double loadBest = 1e300;
  double refillBest = 1e300;
  double paintBest = 1e300;
  for (auto _ : State) {
    const auto start = TClock::now();
    const bool loaded = f.Editor->LoadFile(file);
    const auto painted = TClock::now();
    f.Editor->repaint();
    const double paint = MsSince(painted);
    const double whole = MsSince(start);
    if (!loaded) {
      State.SkipWithError("the editor did not load the file");
      return;
    }
    wholeBest = std::min(wholeBest, whole);
    paintBest = std::min(paintBest, paint);

    State.PauseTiming();
    {
      qor::TKXSetupDataFile doc;
      doc.SetLimits(!Big);
      const auto loadStart = TClock::now();
      doc.Loader().OpenFile(file, "KXH");
      loadBest = std::min(loadBest, MsSince(loadStart));
    }
    const auto refillStart = TClock::now();
    f.Editor->RefreshGrids();
    refillBest = std::min(refillBest, MsSince(refillStart));
    State.ResumeTiming();
  }
  State.counters["objects"] = f.Editor->GetSetupData()->GetTotalObjectCount();
  State.counters["whole_best_ms"] = wholeBest;
  State.counters["load_alone_best_ms"] = loadBest;
  State.counters["refill_alone_best_ms"] = refillBest;
  State.counters["paint_best_ms"] = paintBest;
}

void BM_EditorOpenAtLimits(benchmark::State& State) {
  Open(State, false);
}

void BM_EditorOpenLarge(benchmark::State& State) {
  Open(State, true);
}

}  // namespace

BENCHMARK(BM_EditorOpenAtLimits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorOpenLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
