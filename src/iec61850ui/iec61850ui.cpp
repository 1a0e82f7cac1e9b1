/*
 * Hooks the SCL dialogs into the editor and reads SCL files on a worker thread while the calling
 * thread runs an event loop. RegisterIec61850UI stores the context and registers the dialog
 * getters and the file reader; each getter makes its dialog on first request. Load61850File and
 * ReadSCLFileOfOpenedConfiguration share ReadAwayFromWindow: the first adds the result to the
 * list, the second hands it back to its caller.
 */
#include "iec61850ui/iec61850ui.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

#include "editor/helpers/dialog_entries.h"
#include "editor/helpers/qt_services.h"
#include "foundation/console_runner.h"
#include "iec61850ui/brcb_dialog.h"
#include "iec61850ui/compare_dialog.h"
#include "iec61850ui/ied_pick_dialog.h"
#include "iec61850ui/load_dialog.h"
#include "model/iec61850_list.h"

namespace qor {

namespace {

// A local static is built on first use, so it does not depend on the initialisation order of other
// statics.
TIec61850UIContext& Context() {
  static TIec61850UIContext context;
  return context;
}

std::vector<std::string> DialogOpen(QWidget* Owner) {
  QFileDialog dialog(Owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // "*.ICD" is an SCL file as much as "*.icd".
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  dialog.setNameFilters({QStringLiteral("ICD & SCD (*.icd *.scd)"), QStringLiteral("XML (*.xml)"),
                         QStringLiteral("All (*)")});
  std::vector<std::string> files;
  if (dialog.exec() != QDialog::Accepted) return files;
  for (const QString& file : dialog.selectedFiles()) files.push_back(QStringToAnsi(file));
  return files;
}

TIec61850OpenFunc& OpenFunc() {
  static TIec61850OpenFunc open;
  return open;
}

struct TDialogs {
  std::unique_ptr<TForm_iec61850LoadForm> Load;
  std::unique_ptr<TForm_Compare61850Form> Compare;
  std::unique_ptr<TForm_iec61850IEDPickForm> IEDPick;
  std::unique_ptr<TBRCBConfForm> BRCBConf;
};

// This static lives until the program exits, but widgets must not outlive the application object,
// so DestroyIec61850Dialogs has to empty it earlier.
TDialogs& Dialogs() {
  static TDialogs dialogs;
  return dialogs;
}

// The read of one SCL file, away from the window's thread.
class TSCLReadThread final : public TThread {
 public:
  // Keeps references to List and Control, so both must outlive the thread; the file name is
  // copied.
  TSCLReadThread(const T61850DataList& List, std::string FileName, T61850LoadControl& Control)
      : TThread("TSCLReadThread", sizeof(TSCLReadThread)),
        FList(List),
        FFileName(std::move(FileName)),
        FControl(Control) {}
  // The wait belongs in this destructor: by the time the base destructor runs, Result and Error,
  // which Execute writes, are already destroyed.
  ~TSCLReadThread() override { TerminateAndWait(); }

  // Written by the thread without a lock, so Result and Error may be read only after WaitFor.
  T61850DataList::TReadResult Result;
  std::exception_ptr Error;

 protected:
  void Execute() override {
    try {
      Result = FList.ReadFile(FFileName, &FControl);
    } catch (...) {
      // An exception leaving a thread cannot reach the caller, so it is stored and rethrown in
      // ReadAwayFromWindow.
      Error = std::current_exception();
    }
  }

 private:
  const T61850DataList& FList;
  const std::string FFileName;
  T61850LoadControl& FControl;
};

// A read shorter than this shows no progress dialog; meanwhile the window takes no input.
constexpr int kProgressAfterMs = 400;
// Completion is noticed at the next tick, so about this long after the read ends at the latest.
constexpr int kPollMs = 50;

// Keeps the visible windows from painting while it lives.
class TUnpaintedWindows {
 public:
  TUnpaintedWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      // Windows whose updates are already off are not recorded, so the destructor does not switch
      // on what someone else switched off.
      if (!window->isVisible() || !window->updatesEnabled()) continue;
      window->setUpdatesEnabled(false);
      FWindows.emplace_back(window);
    }
  }
  ~TUnpaintedWindows() {
    for (const QPointer<QWidget>& window : FWindows) {
      // The pointer is null if the window was destroyed in the meantime.
      if (window) window->setUpdatesEnabled(true);
    }
  }
  TUnpaintedWindows(const TUnpaintedWindows&) = delete;
  TUnpaintedWindows& operator=(const TUnpaintedWindows&) = delete;

 private:
  std::vector<QPointer<QWidget>> FWindows;
};

// The read of Load61850File without adding what it read: Cancelled tells whether the user
// stopped it.
T61850DataList::TReadResult ReadAwayFromWindow(QWidget* Owner, const T61850DataList& List,
                                               const std::string& FileName, bool& Cancelled) {
  Cancelled = false;
  // Declared before the thread so that it is destroyed after it.
  T61850LoadControl control;
  TSCLReadThread thread(List, FileName, control);
  thread.Start();
  QEventLoop wait;
  QTimer poll;
  poll.setInterval(kPollMs);
  // The first wait ends when the read is finished or at kProgressAfterMs, whichever comes first: a
  // read of 120 ms ends it at the tick near 150 ms and shows no dialog, one of 2 s ends it at 400
  // ms.
  QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
    if (thread.Finished()) wait.quit();
  });
  poll.start();
  QTimer::singleShot(kProgressAfterMs, &wait, [&] { wait.quit(); });
  // User input is held back rather than discarded; Qt delivers it once events are processed
  // without this flag.
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  if (!thread.Finished()) {
    QProgressDialog progress(
        QStringLiteral("Reading %1").arg(AnsiToQString(Extract61850FileName(FileName))),
        QStringLiteral("Cancel"), 0, 1000, Owner);
    progress.setObjectName(QStringLiteral("SCLReadProgress"));
    progress.setWindowTitle(QStringLiteral("Load ICD/SCD"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // With the automatic close and reset, reaching the maximum would end the dialog although the
    // thread might still be running; the poll below closes it instead.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
      // Only asks the read to stop; WaitFor below still waits until the thread has ended.
      control.Cancel();
      progress.setLabelText(QStringLiteral("Cancelling ..."));
    });
    // The timer goes on running but now serves the dialog. Using progress as the context object
    // ends the new connection with the dialog that the lambda refers to.
    QObject::disconnect(&poll, nullptr, &wait, nullptr);
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
      // A progress of 0.25 shows as 250 of 1000.
      progress.setValue(static_cast<int>(control.Progress() * 1000));
      if (thread.Finished()) progress.done(QDialog::Accepted);
    });
    progress.exec();
  }
  thread.WaitFor();
  if (thread.Error) {
    // Only the cancel exception becomes a flag; any other error passes to the caller. A read that
    // completes before it notices the request throws nothing, so it counts as not cancelled and
    // its result is used.
    try {
      std::rethrow_exception(thread.Error);
    } catch (const E61850Cancelled&) {
      Cancelled = true;
      return {};
    }
  }
  return std::move(thread.Result);
}

}  // namespace

// The list changes only in AddRead, on the calling thread after the worker has ended, so a
// cancelled or failed read adds nothing. If the read throws, Cancelled is not written.
T61850Data* Load61850File(QWidget* Owner, T61850DataList& List, const std::string& FileName,
                          bool* Cancelled) {
  bool cancelled = false;
  T61850DataList::TReadResult read = ReadAwayFromWindow(Owner, List, FileName, cancelled);
  if (Cancelled != nullptr) *Cancelled = cancelled;
  if (cancelled) return nullptr;
  return List.AddRead(std::move(read));
}

T61850DataList::TReadResult ReadSCLFileOfOpenedConfiguration(const T61850DataList& List,
                                                             const std::string& FileName,
                                                             bool& Cancelled) {
  Cancelled = false;
  const QCoreApplication* application = QCoreApplication::instance();
  // The cast also fails on a null or non-GUI application. An event loop with widgets needs the
  // application's own thread, so in the other cases the file is read directly, without progress or
  // cancelling.
  if (qobject_cast<const QApplication*>(application) == nullptr ||
      QThread::currentThread() != application->thread()) {
    return List.ReadFile(FileName, nullptr);
  }
  // Lives until the read has returned or thrown, and then lets the windows paint again. The
  // progress dialog is made later, so it is not among the windows held.
  TUnpaintedWindows unpainted;
  return ReadAwayFromWindow(QApplication::activeWindow(), List, FileName, Cancelled);
}

TIec61850UIContext SetIec61850UIContext(TIec61850UIContext Context_) {
  return std::exchange(Context(), std::move(Context_));
}

TKXSetupData* GetCurrentSetupData_61850() {
  // Calling an empty std::function would throw, hence the test; iec61850Open tests its chooser
  // likewise.
  return Context().SetupData ? Context().SetupData() : nullptr;
}

TIec61850OpenFunc SetIec61850Open(TIec61850OpenFunc Open) {
  return std::exchange(OpenFunc(), std::move(Open));
}

std::vector<std::string> iec61850Open(QWidget* Owner) {
  return OpenFunc() ? OpenFunc()(Owner) : DialogOpen(Owner);
}

// The pointer stays owned by Dialogs() and is invalid after DestroyIec61850Dialogs; callers must
// not delete it. The same holds for the other getters.
TForm_iec61850LoadForm* GetForm_iec61850LoadForm() {
  if (!Dialogs().Load) Dialogs().Load = std::make_unique<TForm_iec61850LoadForm>();
  return Dialogs().Load.get();
}

TForm_Compare61850Form* GetForm_Compare61850Form() {
  if (!Dialogs().Compare) Dialogs().Compare = std::make_unique<TForm_Compare61850Form>();
  return Dialogs().Compare.get();
}

TForm_iec61850IEDPickForm* GetForm_iec61850IEDPickForm() {
  if (!Dialogs().IEDPick) Dialogs().IEDPick = std::make_unique<TForm_iec61850IEDPickForm>();
  return Dialogs().IEDPick.get();
}

TBRCBConfForm* GetBRCBConfForm() {
  if (!Dialogs().BRCBConf) Dialogs().BRCBConf = std::make_unique<TBRCBConfForm>();
  return Dialogs().BRCBConf.get();
}

void RegisterIec61850UI(TIec61850UIContext Context_) {
  SetIec61850UIContext(std::move(Context_));
  // Only functions are stored, so no dialog is made until the editor asks for one.
  TEditorDialogGetters& getters = EditorDialogGetters();
  getters.Load61850 = []() -> QDialog* { return GetForm_iec61850LoadForm(); };
  getters.Compare61850 = []() -> TForm_Compare61850* { return GetForm_Compare61850Form(); };
  getters.IEDPick = []() -> TForm_iec61850IEDPick* { return GetForm_iec61850IEDPickForm(); };
  getters.BRCBConf = []() -> TBRCBConf* { return GetBRCBConfForm(); };
  Register61850OpenReader(&ReadSCLFileOfOpenedConfiguration);
}

// May be called repeatedly, since resetting an empty pointer does nothing. The getters stay
// registered, so a later request would make a new dialog that needs another call here.
void DestroyIec61850Dialogs() {
  Dialogs().BRCBConf.reset();
  Dialogs().IEDPick.reset();
  Dialogs().Compare.reset();
  Dialogs().Load.reset();
}

}  // namespace qor
