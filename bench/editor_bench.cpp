// Opening a large configuration in the editor window, offscreen: LoadFile with its grid refill
// and one paint of the window, beside the load alone (the loader/saver into a document of its
// own) and the refill alone. Two files: the largest configuration the normal limits allow (256
// ports, 256 devices, 4096 objects, 256 formulas) and the large one of the CSV benchmark
// (--objects N, 100,000 by default), which the editor opens with the limits lifted.
// A key typed into the formula window over --objects N objects: the object table built again,
// the text compiled and marked, the reference table refilled (goal: 50 ms).
// Editing one device of --objects N objects: a sort with the grid's row refresh beside a
// stable sort of the same keys; Confirm deleting every other object (marked red) and deleting
// the objects whose upward address is 0, each beside one erase-remove over a vector of as many
// objects.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_options.h"
#include "big_configuration.h"
#include "editor/dialogs/formula_help.h"
#include "editor/form/editor_form.h"
#include "editor/grids/grid_binder.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/file_road.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/settings.h"
#include "model/device.h"
#include "model/object_sort.h"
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
    Folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qor-editor-bench-XXXXXX";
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
    Editor->Session().GetProductSettings().SetProductCode("KXH");
    Editor->resize(1200, 800);
    Editor->ShowEditor();
    // Each grid's page once: every grid then has its view and fits its columns at each refresh,
    // as the figures have always counted.
    for (const char* page : {"deviceConfPage", "objectConfPage", "formulaConfPage"}) {
      Editor->Pages()->setCurrentWidget(Editor->findChild<QWidget*>(QString::fromLatin1(page)));
      QApplication::processEvents();
    }
    Editor->Pages()->setCurrentWidget(
        Editor->findChild<QWidget*>(QStringLiteral("objectConfPage")));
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
    const bool loaded = f.Editor->Session().FileRoad().LoadFile(file);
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
    f.Editor->Session().RefreshGrids();
    refillBest = std::min(refillBest, MsSince(refillStart));
    State.ResumeTiming();
  }
  State.counters["objects"] = f.Editor->Session().GetSetupData()->GetTotalObjectCount();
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

// One device of Objects objects (the status object included), upward addresses shuffled.
std::unique_ptr<qor::TKXSetupData> OneDevice(int Objects) {
  auto cfg = std::make_unique<qor::TKXSetupData>();
  cfg->GetProductSettings().SetProductCode("KXH");
  cfg->SetLimits(false);
  cfg->Clear();
  cfg->InsertDevicesSilent(nullptr, false, -1, 1);
  qor::Device* dev = cfg->GetDev(0);
  const int missing = Objects - dev->GetObjectCount();
  if (missing > 0) cfg->InsertObjectsSilent(0, nullptr, -1, missing);
  std::mt19937 random(7);
  for (int i = 1; i < dev->GetObjectCount(); ++i) {
    dev->GetObject(i)->SetAddressUp(1 + static_cast<int32_t>(random() % 1000000));
  }
  return cfg;
}

// Every other object of the device: marked red, or its upward address made 0.
enum class TDoomed { Marked, AddressZero };
void Doom(qor::Device& Dev, TDoomed How) {
  for (int i = 1; i < Dev.GetObjectCount(); i += 2) {
    if (How == TDoomed::Marked) {
      Dev.GetObject(i)->SetChangeMark(3);
    } else {
      Dev.GetObject(i)->SetAddressUp(0);
    }
  }
  if (How == TDoomed::Marked) Dev.SetPendingChanges(true);
}

// The floor: one erase-remove over a vector of as many objects, half of them doomed.
double EraseRemoveFloorMs(int Objects) {
  std::vector<std::unique_ptr<qor::Objekt>> objects;
  objects.reserve(static_cast<size_t>(Objects));
  for (int i = 0; i < Objects; ++i) {
    objects.push_back(qor::Objekt::Create());
    if (i % 2 == 1) objects.back()->SetChangeMark(3);
  }
  const auto start = TClock::now();
  objects.erase(std::remove_if(objects.begin(), objects.end(),
                               [](const auto& o) { return o->GetChangeMark() == 3; }),
                objects.end());
  const double ms = MsSince(start);
  benchmark::DoNotOptimize(objects.data());
  return ms;
}

// The editor shows a configuration of one large device on its Objects page.
qor::Device& ShowOneDevice(TEditorFixture& F) {
  F.Editor->Session().SetConfiguration(OneDevice(qor::bench::ObjectCount()));
  F.Editor->Session().RefreshGrids();
  F.Editor->Pages()->setCurrentWidget(
      F.Editor->findChild<QWidget*>(QStringLiteral("objectConfPage")));
  // The deletions' question is answered yes: the benchmark times the deletion, not the box.
  F.Editor->Session().GetSetupData()->SetOnQueryChange(
      [](int, int, int, bool& Allow) { Allow = true; });
  return *F.Editor->Session().GetSetupData()->GetDev(0);
}

// Sorts through the editor's command, grid refresh included.
double SortCommandMs(TEditorFixture& F, qor::Device& Dev, qor::TKXObjectFields Field) {
  F.Editor->Session().GridSettings().ClickedCell.Clear();
  F.Editor->Session().GridSettings().ClickedCell.Dev = &Dev;
  F.Editor->Session().GridSettings().ClickedField = Field;
  auto* sort = F.Editor->findChild<QAction*>(QStringLiteral("ToolButton_sortA"));
  sort->setEnabled(true);
  const auto start = TClock::now();
  sort->trigger();
  return MsSince(start);
}

// The user sorts by one column, then by another. The first sort after the texts changed
// measures every column again for the fit; the ones after reuse the measures (reported apart).
void BM_EditorSortLarge(benchmark::State& State) {
  TEditorFixture& f = Fixture();
  qor::Device& dev = ShowOneDevice(f);
  std::mt19937 random(11);
  for (int i = 1; i < dev.GetObjectCount(); ++i) {
    dev.GetObject(i)->SetAddressUp(1 + static_cast<int32_t>(random() % 1000000));
    dev.GetObject(i)->SetObjAddrDown(static_cast<uint16_t>(random()));
  }
  f.Editor->ObjectGrid()->RepaintAll();
  const double afterChange = SortCommandMs(f, dev, qor::kx_ofObjAddrDown);
  double sortBest = 1e300;
  double modelBest = 1e300;
  double floorBest = 1e300;
  auto alone = OneDevice(qor::bench::ObjectCount());
  for (auto _ : State) {
    State.PauseTiming();
    SortCommandMs(f, dev, qor::kx_ofObjAddrDown);
    // What any sort of the list must move: each key with its object.
    std::vector<std::pair<int32_t, qor::Objekt*>> keys;
    keys.reserve(static_cast<size_t>(dev.GetObjectCount()));
    for (int i = 1; i < dev.GetObjectCount(); ++i) {
      keys.emplace_back(dev.GetObject(i)->GetAddressUp(), dev.GetObject(i));
    }
    State.ResumeTiming();

    sortBest = std::min(sortBest, SortCommandMs(f, dev, qor::kx_ofObjAddrUp));

    State.PauseTiming();
    const auto floorStart = TClock::now();
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    floorBest = std::min(floorBest, MsSince(floorStart));
    benchmark::DoNotOptimize(keys.data());
    // The list's sort alone, without the grid.
    qor::Device& other = *alone->GetDev(0);
    for (int i = 1; i < other.GetObjectCount(); ++i) {
      other.GetObject(i)->SetAddressUp(1 + static_cast<int32_t>(random() % 1000000));
    }
    const auto modelStart = TClock::now();
    qor::SortObjectsByField(other.Objects(), qor::kx_ofObjAddrUp, false, true);
    modelBest = std::min(modelBest, MsSince(modelStart));
    if (dev.GetObject(1)->GetAddressUp() != keys.front().first) {
      State.SkipWithError("the sort did not order the objects");
      return;
    }
    State.ResumeTiming();
  }
  State.counters["objects"] = dev.GetObjectCount();
  State.counters["sort_best_ms"] = sortBest;
  State.counters["sort_after_change_ms"] = afterChange;
  State.counters["list_sort_alone_best_ms"] = modelBest;
  State.counters["stable_sort_floor_ms"] = floorBest;
  State.counters["ratio_to_floor"] = sortBest / floorBest;
  State.counters["after_change_ratio"] = afterChange / floorBest;
}

// Confirm (marked red) or "obj.upAddr=0" (address 0): the whole command in the editor, grid
// refill included, and the configuration's deletion pass alone on a copy of its shape.
void Delete(benchmark::State& State, TDoomed How) {
  TEditorFixture& f = Fixture();
  const int n = qor::bench::ObjectCount();
  double wholeBest = 1e300;
  double passBest = 1e300;
  double floorBest = 1e300;
  int left = 0;
  for (auto _ : State) {
    State.PauseTiming();
    qor::Device& dev = ShowOneDevice(f);
    Doom(dev, How);
    auto* confirm = f.Editor->findChild<QAction*>(QStringLiteral("ToolButton_Confirm"));
    State.ResumeTiming();

    const auto start = TClock::now();
    if (How == TDoomed::Marked) {
      confirm->setEnabled(true);
      confirm->trigger();
    } else {
      f.Editor->Session().EditingRoad().UpAddrZeroClick(nullptr);
    }
    wholeBest = std::min(wholeBest, MsSince(start));
    left = f.Editor->Session().GetSetupData()->GetDev(0)->GetObjectCount();

    State.PauseTiming();
    {
      auto alone = OneDevice(n);
      Doom(*alone->GetDev(0), How);
      const auto passStart = TClock::now();
      if (How == TDoomed::Marked) {
        alone->DeleteMarkedObjects(3);
      } else {
        alone->DeleteObjectsWhere([](const qor::Objekt& O) { return O.GetAddressUp() == 0; });
      }
      passBest = std::min(passBest, MsSince(passStart));
    }
    floorBest = std::min(floorBest, EraseRemoveFloorMs(n));
    State.ResumeTiming();
  }
  if (left != n - n / 2) State.SkipWithError("the command did not delete every other object");
  State.counters["objects"] = n;
  State.counters["whole_best_ms"] = wholeBest;
  State.counters["deletion_pass_best_ms"] = passBest;
  State.counters["erase_remove_floor_ms"] = floorBest;
  State.counters["ratio_to_floor"] = passBest / floorBest;
}

void BM_EditorConfirmLarge(benchmark::State& State) {
  Delete(State, TDoomed::Marked);
}

void BM_EditorUpAddrZeroLarge(benchmark::State& State) {
  Delete(State, TDoomed::AddressZero);
}

}  // namespace

void BM_FormulaKeyLarge(benchmark::State& State) {
  TEditorFixture& f = Fixture();
  f.Editor->Session().SetConfiguration(qor::bench::BigConfiguration(qor::bench::ObjectCount()));
  f.Editor->Session().RefreshGrids();
  qor::TFormulaHelpForm* form = qor::GetFormulaHelpForm(f.Editor->Session(), f.Editor);
  form->SetFormula("@1+@500+@99999+@77777777");
  form->show();
  auto* edit = form->findChild<QTextEdit*>(QStringLiteral("FormulaEdit"));
  edit->moveCursor(QTextCursor::End);
  double best = 1e300;
  double worst = 0;
  bool add = true;
  for (auto _ : State) {
    // A digit typed, then taken back: every key changes the text.
    const int key = add ? Qt::Key_1 : Qt::Key_Backspace;
    const QString text = add ? QStringLiteral("1") : QString();
    const auto start = TClock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
    const double ms = MsSince(start);
    best = std::min(best, ms);
    worst = std::max(worst, ms);
    add = !add;
  }
  form->hide();
  if (form->ObjectTable().size() < static_cast<size_t>(qor::bench::ObjectCount())) {
    State.SkipWithError("the object table misses objects");
  }
  State.counters["objects"] = f.Editor->Session().GetSetupData()->GetTotalObjectCount();
  State.counters["key_best_ms"] = best;
  State.counters["key_worst_ms"] = worst;
}

BENCHMARK(BM_FormulaKeyLarge)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorSortLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorConfirmLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorUpAddrZeroLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorOpenAtLimits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorOpenLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
