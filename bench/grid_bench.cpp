// The objects grid of a large configuration, offscreen: setting up its columns, storing every
// row's objects and fitting every column, then painting a 1280x1024 viewport at a random scroll
// position, beside the same at 1,000 objects (painting must not grow with the configuration).
// Then the table binders: the objects (grouped per device) and formula tables filled with their
// nodes restored, every group collapsed and then expanded again, and a paint with half of the
// groups collapsed.
// Last the editor form's own road on the same configuration, with the limits lifted: LoadFile
// with its refill, RefreshGrids of the port, device, objects and formula grids (tree mode,
// widths fitted), and a 1280x1024 paint of the device grid scrolled to column 4000, beside the
// same at 1,000 objects. The QJ and KXP I/O grids have no frames yet, so no figure holds them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>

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
#include "editor/form/editor_form.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_binder.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/file_road.h"
#include "formats/csv_format.h"
#include "foundation/settings.h"
#include "model/device.h"
#include "model/setup_data.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

class TBenchBinder : public qor::TDataToGridMainObj {
 public:
  TBenchBinder() = default;
};

// The objects table of the product types without a table of their own.
// clang-format off
const std::vector<qor::TKXObjectFields> kColumns = {
    qor::kx_ofEmpty,         qor::kx_ofDevnr,       qor::kx_ofObjnr,
    qor::kx_ofType,          qor::kx_ofSubTypeUp,   qor::kx_ofSubTypeDown,
    qor::kx_ofInvert,        qor::kx_ofFnCode,      qor::kx_ofInfonr,
    qor::kx_ofIndex,         qor::kx_ofObjAddrDown, qor::kx_of61850Dataset,
    qor::kx_of61850,         qor::kx_ofObjAddrUp,   qor::kx_ofComment,
    qor::kx_ofDB1Fs,         qor::kx_ofRawMin,      qor::kx_ofRawMax,
    qor::kx_ofScaleMin,      qor::kx_ofScaleMax,    qor::kx_ofForbPorts,
    qor::kx_ofCritMinFsOnEvNr, qor::kx_ofCritMaxFsOffEvNr, qor::kx_ofForbidCalling,
    qor::kx_ofChNr,          qor::kx_ofNoFlags,     qor::kx_ofNoCsvLog,
    qor::kx_ofNoMainLog};
// clang-format on

// The best of Rounds paints of the grid's cells (and its row header, with Header) at seeded random
// scroll positions.
double BestPaint(qor::TQorGrid& Grid, int Rounds, bool Header) {
  std::mt19937 random(20261215);
  QScrollBar* bar = Grid.View()->verticalScrollBar();
  double best = 1e300;
  for (int i = 0; i < Rounds; ++i) {
    bar->setValue(std::uniform_int_distribution<int>(0, std::max(0, bar->maximum()))(random));
    QApplication::processEvents();
    const auto start = TClock::now();
    Grid.View()->viewport()->repaint();
    if (Header) Grid.View()->verticalHeader()->viewport()->repaint();
    best = std::min(best, MsSince(start));
  }
  return best;
}

struct TShownConfiguration {
  std::unique_ptr<qor::TKXSetupData> Config;
  std::unique_ptr<qor::TQorGrid> Grid;
  std::unique_ptr<TBenchBinder> Binder;

  explicit TShownConfiguration(int Objects)
      : Config(qor::bench::BigConfiguration(Objects)),
        Grid(std::make_unique<qor::TQorGrid>()),
        Binder(qor::TDataToGridMain::Create<TBenchBinder>(Grid.get())) {
    Grid->SetFixedCols(1);
    Grid->resize(1280, 1024);
    Grid->show();
    Binder->SetConfiguration(Config.get());
  }

  // As the objects table fills: columns, every row's device and object, every column fitted.
  double Fill() {
    const auto start = TClock::now();
    Binder->UnhookGridEvents();
    Grid->BeginUpdate();
    Binder->SetColumns(kColumns);
    Binder->InitColumnCaptions();
    Binder->SetupColumns(Config->GetTotalObjectCount() + 1);
    int row = 1;
    for (int d = 0; d < Config->GetDevCount(); ++d) {
      qor::Device* dev = Config->GetDev(d);
      dev->MarkDuplicates();
      for (int i = 0; i < dev->GetObjectCount(); ++i) {
        Binder->SetRowObjects(row++, dev, dev->GetObject(i));
      }
    }
    Binder->HookGridEvents();
    Grid->EndUpdate();
    Grid->AutoSizeColumns(0);
    return MsSince(start);
  }

  double Paint(int Rounds) { return BestPaint(*Grid, Rounds, false); }
};

// The application is made once and never destroyed: Qt's own globals made after it (the input
// devices of the first shown window) are gone at the exit before its destructor would run.
void StartApp() {
  [[maybe_unused]] static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_grid";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
}

void BM_ObjectsGridFill(benchmark::State& State) {
  StartApp();
  TShownConfiguration shown(qor::bench::ObjectCount());
  double best = 1e300;
  for (auto _ : State) best = std::min(best, shown.Fill());
  State.counters["objects"] = shown.Config->GetTotalObjectCount();
  State.counters["fill_best_ms"] = best;
  State.counters["goal_ms"] = 600;
}

// The best paints of a large grid and of one of 1,000 objects, side by side.
template <class TShown>
void CountPaints(benchmark::State& State, TShown& Large, TShown& Small) {
  double largeBest = 1e300;
  double smallBest = 1e300;
  for (auto _ : State) {
    largeBest = std::min(largeBest, Large.Paint(10));
    smallBest = std::min(smallBest, Small.Paint(10));
  }
  State.counters["objects"] = Large.Config->GetTotalObjectCount();
  State.counters["paint_best_ms"] = largeBest;
  State.counters["paint_1000_best_ms"] = smallBest;
  State.counters["ratio"] = smallBest > 0 ? largeBest / smallBest : 0;
  State.counters["goal_ms"] = 16;
}

void BM_ObjectsGridPaint(benchmark::State& State) {
  StartApp();
  TShownConfiguration large(qor::bench::ObjectCount());
  TShownConfiguration small(1000);
  large.Fill();
  small.Fill();
  CountPaints(State, large, small);
}

// The objects and formula tables as the editor fills them, each in its own grid.
struct TTables {
  std::unique_ptr<qor::TKXSetupData> Config;
  std::unique_ptr<qor::TQorGrid> ObjectsGrid;
  std::unique_ptr<qor::TQorGrid> FormulasGrid;
  std::unique_ptr<qor::TDataToGridObjects> Objects;
  std::unique_ptr<qor::TDataToGridFormulas> Formulas;

  explicit TTables(int ObjectCount)
      : Config(qor::bench::BigConfiguration(ObjectCount)),
        ObjectsGrid(std::make_unique<qor::TQorGrid>()),
        FormulasGrid(std::make_unique<qor::TQorGrid>()),
        Objects(qor::TDataToGridMain::Create<qor::TDataToGridObjects>(ObjectsGrid.get())),
        Formulas(qor::TDataToGridMain::Create<qor::TDataToGridFormulas>(FormulasGrid.get())) {
    for (qor::TQorGrid* grid : {ObjectsGrid.get(), FormulasGrid.get()}) {
      grid->SetFixedCols(1);
      grid->resize(1280, 1024);
      grid->show();
    }
    Formulas->SetSharedSettings(&Objects->GetCommonSettings());
  }

  // Both tables filled and fitted, the groups restored.
  double Refresh() {
    const auto start = TClock::now();
    Objects->Fill(*Config);
    Formulas->Fill(*Config);
    Objects->RestoreNodes();
    QApplication::processEvents();
    return MsSince(start);
  }

  void SetGroups(bool Expanded, int Every = 1) {
    for (int d = 0; d < Config->GetDevCount(); ++d) {
      Objects->SetNodeExpanded(*Config->GetDev(d), d % Every == 0 ? Expanded : !Expanded);
    }
  }

  double Restore() {
    const auto start = TClock::now();
    Objects->RestoreNodes();
    QApplication::processEvents();
    return MsSince(start);
  }

  double Paint(int Rounds) { return BestPaint(*ObjectsGrid, Rounds, true); }
};

void BM_TableGridsRefresh(benchmark::State& State) {
  StartApp();
  TTables tables(qor::bench::ObjectCount());
  double best = 1e300;
  for (auto _ : State) best = std::min(best, tables.Refresh());
  State.counters["objects"] = tables.Config->GetTotalObjectCount();
  State.counters["devices"] = tables.Config->GetDevCount();
  State.counters["formulas"] = tables.Config->GetFrmObjCount();
  State.counters["refresh_best_ms"] = best;
  State.counters["goal_ms"] = 800;
}

void BM_TableGridsRestoreNodes(benchmark::State& State) {
  StartApp();
  TTables tables(qor::bench::ObjectCount());
  tables.Refresh();
  double collapse = 1e300;
  double expand = 1e300;
  for (auto _ : State) {
    tables.SetGroups(false);
    collapse = std::min(collapse, tables.Restore());
    tables.SetGroups(true);
    expand = std::min(expand, tables.Restore());
  }
  State.counters["objects"] = tables.Config->GetTotalObjectCount();
  State.counters["collapse_all_best_ms"] = collapse;
  State.counters["expand_all_best_ms"] = expand;
  State.counters["goal_ms"] = 100;
}

void BM_TableGridsPaintHalfCollapsed(benchmark::State& State) {
  StartApp();
  TTables large(qor::bench::ObjectCount());
  TTables small(1000);
  for (TTables* tables : {&large, &small}) {
    tables->Refresh();
    tables->SetGroups(false, 2);
    tables->Restore();
  }
  CountPaints(State, large, small);
  State.counters["shown_rows"] = large.ObjectsGrid->Model()->rowCount();
}

// The editor form with two saved configurations: the large one and one of 1,000 objects.
struct TEditorRoad {
  std::unique_ptr<qor::TQtServicesInstaller> Services;
  std::string Folder;
  std::string LargeFile;
  std::string SmallFile;
  qor::TMainform_kxd* Editor = nullptr;

  TEditorRoad() {
    StartApp();
    Services = std::make_unique<qor::TQtServicesInstaller>();
    const char* tmp = std::getenv("TMPDIR");
    Folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qor-grid-bench-XXXXXX";
    if (mkdtemp(Folder.data()) == nullptr) Folder = "/tmp";
    LargeFile = Folder + "/large.csv";
    SmallFile = Folder + "/small.csv";
    Save(*qor::bench::BigConfiguration(qor::bench::ObjectCount()), LargeFile);
    Save(*qor::bench::BigConfiguration(1000), SmallFile);

    if (auto* cli = qor::AppSettings().CLIparams.get()) cli->unlimited = true;
    Editor = qor::GetMainform_kxd();
    Editor->Session().GetProductSettings().SetProductCode("KXH");
    Editor->ShowEditor();
    // Each grid's page once: every grid then has its view and fits its columns at each refresh,
    // as the figures have always counted.
    for (const char* page : {"deviceConfPage", "objectConfPage", "formulaConfPage"}) {
      Editor->Pages()->setCurrentWidget(Editor->findChild<QWidget*>(QString::fromLatin1(page)));
      QApplication::processEvents();
    }
    Editor->Pages()->setCurrentWidget(
        Editor->findChild<QWidget*>(QStringLiteral("deviceConfPage")));
    QApplication::processEvents();
    // The device grid itself 1280x1024.
    Editor->resize(Editor->size() + QSize(1280, 1024) - Editor->DeviceGrid()->size());
    QApplication::processEvents();
  }

  ~TEditorRoad() {
    qor::DestroyMainform_kxd();
    std::remove(LargeFile.c_str());
    std::remove(SmallFile.c_str());
    rmdir(Folder.c_str());
  }

  static void Save(qor::TKXSetupData& Cfg, const std::string& File) {
    qor::TCSVFileFormat format;
    format.SetSetupData(&Cfg);
    format.SaveToFile(File);
  }

  // Negative when the file was not loaded.
  double Load(const std::string& File) {
    const auto start = TClock::now();
    const bool loaded = Editor->Session().FileRoad().LoadFile(File);
    QApplication::processEvents();
    return loaded ? MsSince(start) : -1;
  }

  double Refresh() {
    const auto start = TClock::now();
    Editor->Session().RefreshGrids();
    QApplication::processEvents();
    return MsSince(start);
  }

  // The best of Rounds paints of the device grid with Col its first scrolled column (or as
  // far as it scrolls).
  double PaintDevices(int Col, int Rounds) {
    qor::TQorGrid* grid = Editor->DeviceGrid();
    QTableView* view = grid->View();
    const int section = std::max(0, Col - grid->FixedCols());
    view->horizontalScrollBar()->setValue(view->horizontalScrollMode() ==
                                                  QAbstractItemView::ScrollPerItem
                                              ? section
                                              : view->horizontalHeader()->sectionPosition(section));
    QApplication::processEvents();
    double best = 1e300;
    for (int i = 0; i < Rounds; ++i) {
      const auto start = TClock::now();
      view->viewport()->repaint();
      view->horizontalHeader()->viewport()->repaint();
      view->verticalHeader()->viewport()->repaint();
      best = std::min(best, MsSince(start));
    }
    return best;
  }

  int FirstShownColumn() const {
    const qor::TQorGrid* grid = Editor->DeviceGrid();
    return grid->View()->horizontalHeader()->logicalIndexAt(0) + grid->FixedCols();
  }
};

TEditorRoad& EditorRoad() {
  static TEditorRoad road;
  return road;
}

void BM_EditorRefreshGrids(benchmark::State& State) {
  TEditorRoad& road = EditorRoad();
  double load = 1e300;
  double refresh = 1e300;
  for (auto _ : State) {
    const double loaded = road.Load(road.LargeFile);
    if (loaded < 0) {
      State.SkipWithError("the editor did not load the file");
      return;
    }
    load = std::min(load, loaded);
    refresh = std::min(refresh, road.Refresh());
  }
  const qor::TKXSetupData& cfg = *road.Editor->Session().GetSetupData();
  State.SetLabel("QJ and KXP I/O grids: no frames yet, not in the figure");
  State.counters["ports"] = cfg.GetPrtCount();
  State.counters["devices"] = cfg.GetDevCount();
  State.counters["objects"] = cfg.GetTotalObjectCount();
  State.counters["formulas"] = cfg.GetFrmObjCount();
  State.counters["tree_mode"] = road.Editor->Session().ObjectsBinder()->TreeMode ? 1 : 0;
  State.counters["refresh_best_ms"] = refresh;
  State.counters["refresh_goal_ms"] = 800;
  State.counters["refresh_ratio_to_goal"] = refresh / 800;
  State.counters["load_refill_best_ms"] = load;
  State.counters["load_refill_goal_ms"] = 1000;
  State.counters["load_refill_ratio_to_goal"] = load / 1000;
}

void BM_DeviceGridPaint(benchmark::State& State) {
  TEditorRoad& road = EditorRoad();
  constexpr int kColumn = 4000;
  double largeBest = 1e300;
  double smallBest = 1e300;
  int devices = 0;
  int firstColumn = 0;
  for (auto _ : State) {
    if (road.Load(road.LargeFile) < 0 || road.Load(road.SmallFile) < 0) {
      State.SkipWithError("the editor did not load the file");
      return;
    }
    smallBest = std::min(smallBest, road.PaintDevices(kColumn, 10));
    road.Load(road.LargeFile);
    largeBest = std::min(largeBest, road.PaintDevices(kColumn, 10));
    devices = road.Editor->Session().GetSetupData()->GetDevCount();
    firstColumn = road.FirstShownColumn();
  }
  const QWidget* grid = road.Editor->DeviceGrid();
  State.counters["devices"] = devices;
  State.counters["first_column"] = firstColumn;
  State.counters["grid_width"] = grid->width();
  State.counters["grid_height"] = grid->height();
  State.counters["paint_best_ms"] = largeBest;
  State.counters["paint_1000_best_ms"] = smallBest;
  State.counters["goal_ms"] = 16;
  State.counters["ratio_to_goal"] = largeBest / 16;
  State.counters["ratio"] = smallBest > 0 ? largeBest / smallBest : 0;
  State.counters["ratio_goal"] = 1.5;
}

}  // namespace

BENCHMARK(BM_TableGridsRefresh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableGridsRestoreNodes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableGridsPaintHalfCollapsed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjectsGridFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjectsGridPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditorRefreshGrids)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeviceGridPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
